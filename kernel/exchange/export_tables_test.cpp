// Tests of the export and font tables read through their logical names, and
// of the printable-text helpers.

#include "kernel/exchange/export_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/ruletypes/colour_entries.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Checks the three table readers end to end by writing small tables to disk and reading them back
// by logical name. The helper table() writes a text file and points the environment variable of
// the logical name at it, so the readers find it as they would in normal use. Each test then walks
// the returned list and frees it. The variables belong to the whole process, so TearDown removes
// them before the base class cleans up.
class ExportTables : public CommandDocTest {
protected:
    void TearDown() override
    {
        for (const char* v : {"DXFOUTDEF", "TBLFONT", "TBLSTYDF"})
            unsetenv(v);
        CommandDocTest::TearDown();
    }
    void table(const char* logical, const std::string& text)
    {
        std::string p = path(std::string(logical) + ".txt");
        std::ofstream(p, std::ios::binary) << text;
        setenv(logical, p.c_str(), 1);
    }
};

TEST_F(ExportTables, DxfOutputTableEndsAtAMissingWord)
{
    // Four pairs are given, but the third lacks its output layer, so the pair starting "3 Y" must
    // not show up.
    table("DXFOUTDEF", "1 S\n5 CONT CUT\n* *\n-1 * CREASE_LAYER\n2 X\n7 DASHED\n3 Y\n1 A B\n");
    zdxfoutdef* list = dxfoutdef_read();
    ASSERT_NE(list, nullptr);
    zdxfoutdef* e = list;
    EXPECT_EQ(e->in_code, 1);
    EXPECT_STREQ(e->in_layer, "S");
    EXPECT_EQ(e->out_colour, 5);
    EXPECT_STREQ(e->out_line_type, "CONT");
    EXPECT_STREQ(e->out_layer, "CUT");
    e = e->next;
    ASSERT_NE(e, nullptr);
    // "*" and a written -1 arrive as the same value, as in_code and out_colour of this pair show.
    EXPECT_EQ(e->in_code, -1);
    EXPECT_STREQ(e->in_layer, "*");
    EXPECT_EQ(e->out_colour, -1);
    EXPECT_STREQ(e->out_layer, "CREASE_LAYER");   // only input layers read "_" as blank
    e = e->next;
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->out_line_type, "DASHED");
    EXPECT_STREQ(e->out_layer, "");   // the pair without an output layer is the last
    EXPECT_EQ(e->next, nullptr);
    dxfoutdef_free(&list);
    EXPECT_EQ(list, nullptr);

    // The command's TUNE names the table.
    unsetenv("DXFOUTDEF");
    EXPECT_EQ(dxfoutdef_read(), nullptr);
}

TEST_F(ExportTables, FontTableUsesIndentedLinesInReverseOrder)
{
    std::string longface(51, 'F');
    // Just three of these lines qualify. The others start in column 1, begin with "^", have one
    // word, are empty, or carry a face name of 51 characters, which is too long for an entry.
    table("TBLFONT", "HEADER words here\n arial.ttf Arial_Narrow\n ^skip Me\n one\n\n"
                     " first.ttf Same_Face\n second.ttf Same_Face\n x.ttf " +
                         longface + "\nWORD in_column_one\n");
    zfontentry* list = tblfont_read();
    ASSERT_NE(list, nullptr);
    // The last usable line comes first, and two files sharing one face name both stay in the list.
    EXPECT_STREQ(list->file_name.data(), "second.ttf");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->file_name.data(), "first.ttf");
    EXPECT_STREQ(list->next->face_name.data(), "Same Face");
    ASSERT_NE(list->next->next, nullptr);
    EXPECT_STREQ(list->next->next->face_name.data(), "Arial Narrow");
    EXPECT_EQ(list->next->next->next, nullptr);
    tblfont_free(&list);
}

TEST_F(ExportTables, StyleColoursNumberedAfterTheGivenColours)
{
    std::string text = "HEAD ONE\nHEAD TWO\n";
    // With 25 style lines and no "T" in column 2, the line limit alone has to end the table.
    for (int i = 0; i < 25; ++i)
        text += " S" + std::to_string(i) + " Style " + std::to_string(i) + "\n";
    table("TBLSTYDF", text);
    zcolourentry* list = nullptr;
    // One colour stands in the list beforehand, which moves the first number from 1001 to 1002.
    colour_record_new(&list);
    int first = 0, last = 0;
    tblstydf_read(&list, &first, &last);
    EXPECT_EQ(first, 1002);
    EXPECT_EQ(last, 17);
    int n = 0;
    for (zcolourentry* c = list->link; c != nullptr; c = c->link, ++n) {
        if (n == 0) {
            EXPECT_EQ(std::string(c->name.data()), "*Style 0" + std::string(12, ' '));
        }
        EXPECT_EQ(c->black, 100.0f);
    }
    EXPECT_EQ(n, 19);
    colour_list_free(&list);

    // A "T" in the second column ends the table after that line; an empty
    // style text ends it before.
    table("TBLSTYDF", "h\nh\n A one\n T two\n A three\n");
    first = last = 0;
    tblstydf_read(&list, &first, &last);
    // The list is empty again after the free, so numbering starts at 1001.
    EXPECT_EQ(first, 1001);
    n = 0;
    for (zcolourentry* c = list; c != nullptr; c = c->link)
        ++n;
    EXPECT_EQ(n, 2);
    colour_list_free(&list);
    // " B" has a first word but no style text, so "A one" stays the sole colour and " C three" is
    // not reached.
    table("TBLSTYDF", "h\nh\n A one\n B\n C three\n");
    tblstydf_read(&list, &first, &last);
    n = 0;
    for (zcolourentry* c = list; c != nullptr; c = c->link)
        ++n;
    EXPECT_EQ(n, 1);
    // Ending at a bad line must leave the global message code alone.
    EXPECT_TRUE(msgcode_ok());
    colour_list_free(&list);
}

}  // namespace
