// Tests of READTABLE: menus and cascades, data blocks padded to NXDATA,
// definitions by form letter, and the early ends of a table.

#include "kernel/menus/menu_table.h"

#include <fstream>

#include "kernel/lang/parser_numbers.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/model/varname.h"
#include "kernel/runtime/channels.h"

namespace {

class MenuTable : public MenuFixture {
protected:
    void TearDown() override
    {
        if (zstate->channels[1].state != CHANNEL_CLOSED)
            output_channel_close(1);
        std::remove(path_.c_str());
        MenuFixture::TearDown();
    }

    // Writes the table, opens it on channel 1 and runs READTABLE VARiable T.
    void read(const std::string& table)
    {
        path_ = temp_path("table");
        std::ofstream(path_) << table;
        iostat* s = nullptr;
        newiostat(&s);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(path_.c_str(), 1, s, status);
        openio(1, 0, 0, 0, s, status);
        zstate->channels[1].handle = s;
        zstate->channels[1].state = CHANNEL_READING;
        command(cmdno::C_READTABLE);
        zvarname name{};
        varname_parse_member("T.", &name);
        zstate->stmt_names[1] = name;
        zstate->stmt_name_count = 1;
        msgcode_clear();
        readtable_cmd();
    }
    float real(const char* name)
    {
        float v = -12345;
        var_get_real(doc_, name, &v);
        return v;
    }
    std::string text(const char* name)
    {
        char buf[4097] = {};
        var_get_string(doc_, name, buf);
        return buf;
    }
    std::string exit_text() { return std::string(zstate->exit_text.data() + 1, zstate->exit_text_len); }
    std::string path_;
};

TEST_F(MenuTable, OneMenuWithDataPaddedToNxdata)
{
    var_define(doc_, "T.");
    var_set_string(doc_, "T.NAME$", "Main menu");
    var_set_real(doc_, "T.NXDATA", 5);
    read("Menu: Main_menu\n"
         "box Plain_box Draws_a_box\n"
         "first data line\n"
         "\n"
         "-\n"
         "lid Lid\n"
         "-\n"
         "-----\n");
    expect_code(nullptr);
    EXPECT_EQ(real("T.NUMNOD"), 1);
    EXPECT_EQ(real("T.R1.NUMREC"), 2);
    EXPECT_EQ(text("T.R1.TITLE$"), "Main menu");
    EXPECT_EQ(text("T.R1.N1.DES$"), "Plain box");
    EXPECT_EQ(text("T.R1.N1.HLP$"), "Draws a box");
    EXPECT_EQ(text("T.R1.N1.TER$"), "box");
    EXPECT_EQ(real("T.R1.N1.NXT"), -1);
    EXPECT_EQ(real("T.R1.N1.ZDATA.NDAT"), 2);
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC1$"), "first data line");
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC2$"), "");
    EXPECT_TRUE(var_exists(doc_, "T.R1.N1.ZDATA.REC5$"));
    EXPECT_FALSE(var_exists(doc_, "T.R1.N1.ZDATA.REC6$"));
    EXPECT_EQ(text("T.R1.N2.HLP$"), "");
}

TEST_F(MenuTable, CascadeMatchesUnderscoredHeaderAndDefinitionsByForm)
{
    var_define(doc_, "T.");
    var_set_string(doc_, "T.NAME$", "Top");
    read("Menu: Top\n"
         "^ Sub_one help\n"
         "-----\n"
         "Menu: Sub_one\n"
         "end End\n"
         "Definitions\n"
         "Width R 12.5\n"
         "Count I - 10 3\n"
         "Pic P file.bmp\n"
         "-\n"
         "-----\n");
    expect_code(nullptr);
    EXPECT_EQ(real("T.NUMNOD"), 2);
    EXPECT_EQ(real("T.R1.N1.NXT"), 2);
    EXPECT_EQ(text("T.R1.N1.TER$"), "^");
    EXPECT_EQ(text("T.R2.TITLE$"), "Sub one");
    EXPECT_EQ(real("T.R2.PREV"), 1);
    EXPECT_EQ(real("T.R2.NUMREC"), 1);
    EXPECT_EQ(real("T.R2.N1.ZDATA.NDAT"), 0);
    EXPECT_EQ(real("T.R2.N1.DEF.NDEFS"), 3);
    EXPECT_EQ(real("T.R2.N1.DEF.D1.VALUE"), 12.5f);
    EXPECT_EQ(real("T.R2.N1.DEF.D2.MIN"), -9999999.0f);
    EXPECT_EQ(real("T.R2.N1.DEF.D2.MAX"), 10);
    EXPECT_EQ(real("T.R2.N1.DEF.D2.VALUE"), 3);
    EXPECT_EQ(text("T.R2.N1.DEF.D3.FILE$"), "file.bmp");
}

TEST_F(MenuTable, EarlyEndsAndWrongHeaders)
{
    struct Case {
        const char* table;
        const char* exit;
    };
    const Case cases[] = {
        // End of file inside a data block ends it; the menu then lacks its closing line.
        {"Menu: Top\nx X\nline\n", "Unexpected eof reading menu entries 1"},
        // "Menu" alone is no header.
        {"Menu Top\n", "Unexpected eof looking for menu header 1"},
        {"Menu: Other\n-----\n", "End of file looking for menu 1"},
    };
    var_define(doc_, "T.");
    for (const Case& c : cases) {
        var_set_string(doc_, "T.NAME$", "Top");
        read(c.table);
        expect_code("ZMEXIT");
        EXPECT_EQ(exit_text(), c.exit);
        output_channel_close(1);
        std::remove(path_.c_str());
        msgcode_clear();
    }
}

TEST_F(MenuTable, RefusesWithoutAnInputChannel)
{
    command(cmdno::C_READTABLE);
    zvarname name{};
    varname_parse_member("T.", &name);
    zstate->stmt_names[1] = name;
    zstate->stmt_name_count = 1;
    msgcode_clear();
    readtable_cmd();
    expect_code("UFROPN");
}

}  // namespace

namespace {

TEST_F(MenuTable, LongLinesAreCutAndTheLineAfterStillReads)
{
    var_define(doc_, "T.");
    var_set_string(doc_, "T.NAME$", "Top");
    std::string many;
    for (int i = 0; i < 45; ++i)
        many += "w" + std::to_string(i) + " ";
    read("Menu: Top\n"
         "x " + many + "\n" +
         std::string(200, 'a') + "\n"
         "second\n"
         "-\n"
         "-----\n");
    expect_code(nullptr);
    EXPECT_EQ(text("T.R1.N1.DES$"), "w0");
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC1$"), std::string(132, 'a'));
    EXPECT_EQ(text("T.R1.N1.ZDATA.REC2$"), "second");
    EXPECT_EQ(real("T.R1.N1.ZDATA.NDAT"), 2);
}

}  // namespace
