// Tests of ELCEDE files: units, placements inlined or kept, arcs by the sign
// of their radius, texts, a design written and read back, and the limits of
// the design table and of nesting.

#include "kernel/exchange/elcede.h"
#include "kernel/core/file_numbers.h"

#include "kernel/core/import_skips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/exchange/import_restore.h"
#include "kernel/model/command_doc_fixture.h"
#include "kernel/readers/dxf_read.h"

namespace {

// Each test feeds ELCEDE text through read(), then looks at the design table, the style list and
// the unit flag left by that read. The item lists belong to the fixture, so pointers obtained from
// items() hold only until the next read() or free_all().
class Elcede : public CommandDocTest {
protected:
    void TearDown() override
    {
        free_all();
        CommandDocTest::TearDown();
    }
    // Lists are freed through the address of their head. styles_ is reset nowhere else, so a
    // repeated call relies on itemlist_free leaving an empty head.
    void free_all()
    {
        for (zdxfdesign& d : designs_)
            itemlist_free(&d.items);
        itemlist_free(&styles_);
    }
    int read(const std::string& text)
    {
        // This must come before the assign, which overwrites the heads of the lists from the
        // previous read and would leak them.
        free_all();
        designs_.assign(DXF_DESIGNS, zdxfdesign{});
        std::string p = path("T.ELC");
        // The temporary stream is destroyed at the end of this statement, so the text is flushed
        // and the file closed before elcede_read opens it. Binary mode keeps the line ends exactly
        // as the test gives them.
        std::ofstream(p, std::ios::binary) << text;
        return elcede_read(p.c_str(), designs_.data(), &count_, &styles_, &inch_);
    }
    // Walks only the design's own list, in list order, so indexes in the tests follow the order of
    // the items there. Items of a placed design are found under that design's index, not under the
    // one that places it.
    std::vector<zitem*> items(int d, zitemtype kind) const
    {
        std::vector<zitem*> v;
        for (zitem* it = designs_[static_cast<size_t>(d)].items; it != nullptr; it = it->link)
            if (it->kind == kind)
                v.push_back(it);
        return v;
    }
    std::vector<zdxfdesign> designs_ = std::vector<zdxfdesign>(DXF_DESIGNS);
    int32_t count_ = 0;
    zitem* styles_ = nullptr;
    bool inch_ = false;
};

// Records of letters the reader does not know are passed over, counted by
// their letter; the records around them are read.
TEST_F(Elcede, UnknownRecordsAreCountedAsPassedOver)
{
    // The tally is shared by the whole program, so it is cleared before the read, and again at the
    // end to leave nothing for later tests.
    import_skips_reset(&import_skips);
    ASSERT_EQ(read("U]M]\nQ]1]\nL]1]1]0]2]0]1]2]0]0]\nQ]2]\nZ]\n"), 1);
    EXPECT_EQ(items(0, TLINE).size(), 1u);
    char text[128];
    import_skips_text(&import_skips, text, sizeof text);
    EXPECT_STREQ(text, "2 record Q, 1 record Z");
    import_skips_reset(&import_skips);
}

TEST_F(Elcede, InchFilesScaleEveryLength)
{
    // The line runs from x = 1 to x = 2 inches, which must arrive as 25.4 and 50.8 mm.
    ASSERT_EQ(read("U]I]\nL]1]1]0]2]0]1]2]0]0]\n"), 1);
    EXPECT_TRUE(inch_);
    std::vector<zitem*> l = items(0, TLINE);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NEAR(item_as_line(l[0])->seg.start.x, 25.4f, 1e-4);
    EXPECT_NEAR(item_as_line(l[0])->seg.end.x, 50.8f, 1e-4);
    // An item's type is not the rule type itself but a 1-based position in the style list, so it
    // has to be looked up there.
    EXPECT_EQ(elcede_style_code(styles_, l[0]->type), 1);
    ASSERT_EQ(read("U]M]\nL]1]1]0]2]0]4]2]0]0]\n"), 1);
    EXPECT_FALSE(inch_);
    // The file's type 4 becomes rule type 5, whereas type 1 above stayed 1, so the two numberings
    // differ. The second read has freed the items in l, hence the fresh call to items().
    EXPECT_EQ(elcede_style_code(styles_, items(0, TLINE)[0]->type), 5);
}

TEST_F(Elcede, PlacementsWithoutTransformAreInlined)
{
    // The first two blocks share the name SUB and are placed with a shift, the second also with a
    // turn of 90. The third has empty shift and angle fields and scales of 1, so its line can be
    // merged. That leaves three designs: the main one, SUB, and the second SUB renamed SUB1.
    const char* text = "D]201216]T]\nU]M]\n"
                       "S]1]]1]SUB]1]1]0]0]5]0]1]\nI]1]10]20]0]1]1]\nL]1]0]0]5]0]1]2]0]0]\n*]\n"
                       "S]2]]1]SUB]1]1]0]0]5]0]1]\nI]1]30]0]90]1]1]\nL]1]0]0]0]5]2]2]0]0]\n*]\n"
                       "S]3]]1]D1]1]1]0]0]0]5]1]\nI]1]]]]1]1]\nL]1]0]0]0]5]1]2]0]0]\n*]\n*]\n";
    ASSERT_EQ(read(text), 1);
    ASSERT_EQ(count_, 3);
    EXPECT_STREQ(designs_[0].name, "T.ELC");
    EXPECT_STREQ(designs_[1].name, "SUB");
    EXPECT_STREQ(designs_[2].name, "SUB1");
    // D1 joined the main design; the two subs stay placed.
    EXPECT_EQ(items(0, TLINE).size(), 1u);
    std::vector<zitem*> inc = items(0, TSECTION);
    ASSERT_EQ(inc.size(), 2u);
    EXPECT_STREQ(item_as_section(inc[0])->path, "SUB");
    EXPECT_NEAR(item_as_section(inc[0])->placement.tx, 10.0f, 1e-5);
    EXPECT_STREQ(item_as_section(inc[1])->path, "SUB1");
    // The turn of 90 gives b = -sin 90 = -1, which fixes the sign convention of the placement.
    EXPECT_NEAR(item_as_section(inc[1])->placement.b, -1.0f, 1e-5);
}

TEST_F(Elcede, RecordsWithValuesOutOfRangeArePassedOverAndCounted)
{
    import_skips_reset(&import_skips);
    // Four of the six records are refused: 1e39 is beyond the largest float, about 3.4e38, and
    // 40000 fits an int but not a signed 16-bit value, whose limit is 32767. The good lines stand
    // first and last to show that reading goes on after a refusal.
    ASSERT_EQ(read("L]1]0]0]5]0]1]2]0]0]\n"
                   "A]2]5]0]0]5]2]27777777777777771]2]0]0]]]0]0]1]\n"   // a pointage past any int
                   "L]3]1e39]0]5]0]1]2]0]0]\n"                           // a coordinate past any drawing
                   "L]4]0]0]5]0]99999999999]2]0]0]\n"                    // a type past an int
                   "L]5]0]0]5]0]1]40000]0]0]\n"                          // a pointage past 16 bits
                   "L]6]0]0]7]0]1]2]0]0]\n"),
              1);
    EXPECT_EQ(file_values_refused(), 4);
    std::vector<zitem*> l = items(0, TLINE);
    ASSERT_EQ(l.size(), 2u);
    // The lengths 5 and 7 identify the survivors as records 1 and 6.
    EXPECT_FLOAT_EQ(item_as_line(l[0])->seg.length, 5.0f);
    EXPECT_FLOAT_EQ(item_as_line(l[1])->seg.length, 7.0f);
    EXPECT_EQ(l[1]->pointage, 2);
}

TEST_F(Elcede, TheSignOfTheRadiusGivesTheDirection)
{
    // Both arcs go from (10, 0) to (0, 10) about the origin and differ only in the sign of the
    // last field. Radius 10 gives the quarter turn, +pi/2; -10 gives the other way round, -3pi/2 =
    // -4.712389. The stored radius stays positive.
    ASSERT_EQ(read("A]1]10]0]0]10]1]2]0]0]]]0]0]10]\nA]2]10]0]0]10]1]2]0]0]]]0]0]-10]\n"), 1);
    std::vector<zitem*> a = items(0, TLINE);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(item_as_line(a[0])->seg.sweep, 1.5707963f, 1e-4);
    EXPECT_NEAR(item_as_line(a[1])->seg.sweep, -4.712389f, 1e-4);
    EXPECT_NEAR(item_as_line(a[1])->seg.radius, 10.0f, 1e-4);
}

TEST_F(Elcede, ADesignWrittenReadsBackWithinTheFieldPrecision)
{
    zitem* l = line_item(100, 1.23456f, 2.5f, 40.0f, 2.5f, 13);
    l->pointage = 2;
    itemtree_insert_item(doc_, &l, doc_->root);
    zitem* a = line_item(200, 10, 0, 0, 10, 1);
    zgeomline_tag& s = item_as_line(a)->seg;
    // The arc fields are set by hand and must agree with each other and with the end points:
    // length = radius * |sweep| = 10 * 4.712389 = 47.12389.
    s.centre = {0, 0};
    s.radius = 10;
    s.sweep = -4.712389f;
    s.length = 47.12389f;
    itemtree_insert_item(doc_, &a, doc_->root);
    std::string p = path("OUT.ELC");
    ASSERT_EQ(elcede_write(doc_, p.c_str()), 1);
    std::ifstream in(p);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(read(all), 1);
    ASSERT_EQ(count_, 1);
    std::vector<zitem*> v = items(0, TLINE);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(item_as_line(v[0])->seg.start.x, 1.23456f, 1e-4);
    // Type 13 passes through the mapping on writing and its inverse on reading, so getting 13 back
    // checks the pair.
    EXPECT_EQ(elcede_style_code(styles_, v[0]->type), 13);
    EXPECT_EQ(v[0]->pointage, 2);
    EXPECT_NEAR(item_as_line(v[1])->seg.sweep, -4.712389f, 1e-3);
    // The writer does not create missing directories, so the file cannot be created.
    EXPECT_EQ(elcede_write(doc_, path("no/such/dir/X.ELC").c_str()), -1);
}

// The main design is written as its processed scan gives it (mode 9): there
// a line of type 99 outside print items is a cut, rule type 1, which ELCEDE
// writes as its type 1 (a plain walk of the tree wrote type 0).
TEST_F(Elcede, TheMainDesignIsWrittenAsItsProcessedScanGivesIt)
{
    zitem* l = line_item(100, 0, 0, 50, 0, 99);
    itemtree_insert_item(doc_, &l, doc_->root);
    std::string p = path("SCAN.ELC");
    ASSERT_EQ(elcede_write(doc_, p.c_str()), 1);
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("L]", 0) == 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    // L]n]x1]y1]x2]y2]type]...: the seventh field.
    size_t at = 0;
    // Each pass moves just past the next "]"; six passes skip the letter, the number and four
    // coordinates.
    for (int k = 0; k < 6; ++k)
        at = lines[0].find(']', at) + 1;
    EXPECT_EQ(lines[0].substr(at, lines[0].find(']', at) - at), "1") << lines[0];
}

TEST_F(Elcede, LimitsOfTheTableAndOfNesting)
{
    std::string many;
    for (int i = 0; i < 10001; ++i)
        many += "S]1]]1]X]1]1]0]0]1]1]1]\nL]1]0]0]1]0]1]2]0]0]\n*]\n";
    EXPECT_EQ(read(many), -3);
    std::string deep;
    // One more than ELCEDE_STACK, and no block is closed, so each opens inside the one before.
    for (int i = 0; i < 51; ++i)
        deep += "S]1]]1]X]1]1]0]0]1]1]1]\nI]1]1]1]0]1]1]\nL]1]0]0]1]0]1]2]0]0]\n";
    // The result is not checked: excess nesting is reported through the message code.
    read(deep);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    free_all();
    // This call bypasses read(), so the test must itself supply the zeroed table elcede_read
    // requires, after freeing the old lists.
    designs_.assign(DXF_DESIGNS, zdxfdesign{});
    EXPECT_EQ(elcede_read(path("NONE.ELC").c_str(), designs_.data(), &count_, &styles_, &inch_), -1);
    EXPECT_EQ(read(""), -2);
}

TEST_F(Elcede, TheDriverReportsTooManyDesigns)
{
    std::string many;
    for (int i = 0; i < 10001; ++i)
        many += "S]1]]1]X]1]1]0]0]1]1]1]\nL]1]0]0]1]0]1]2]0]0]\n*]\n";
    std::string p = path("MANY.ELC");
    std::ofstream(p, std::ios::binary) << many;
    // The driver takes the file to import from the document's name.
    std::snprintf(doc_->name, DOC_NAME_LEN, "%s", p.c_str());
    import_restore_cad(doc_, 10, nullptr, "", 0);
    EXPECT_EQ(code(), "ELMANY");
    msgcode_clear();
    std::string one = path("ONE.ELC");
    std::ofstream(one, std::ios::binary) << "U]I]\nL]1]0]0]1]0]1]2]0]0]\n";
    std::snprintf(doc_->name, DOC_NAME_LEN, "%s", one.c_str());
    import_restore_cad(doc_, 10, nullptr, "", 0);
    EXPECT_TRUE(msgcode_ok()) << code();
    // The inch flag of the file reaches the document as a unit of 25.4, and as "I" in UNI$.
    EXPECT_FLOAT_EQ(doc_->unit, 25.4f);
    char uni[4097] = "";
    var_get_string(doc_, "UNI$", uni);
    EXPECT_STREQ(uni, "I");
    EXPECT_FLOAT_EQ(real("ELC.NATTR"), 1.0f);
}

// The driver tells a missing file from one that leaves no drawing, in words
// of reading.
TEST_F(Elcede, TheDriverReportsAFileItCannotRead)
{
    struct {
        const char* name;
        const char* text;   // null: no file
        const char* code;
    } cases[] = {
        {"NONE.ELC", nullptr, "UFANEX"},
        {"HEAD.ELC", "D]201217]HEAD]\nU]M]\n", "ELCBAD"},
        {"ODD.ELC", "Q]1]2]\nZ]]]\n", "ELCBAD"},
    };
    for (const auto& c : cases) {
        msgcode_clear();
        const std::string p = path(c.name);
        if (c.text != nullptr)
            std::ofstream(p, std::ios::binary) << c.text;
        std::snprintf(doc_->name, DOC_NAME_LEN, "%s", p.c_str());
        // The same root pointer afterwards shows that a failed import did not replace the
        // document's tree.
        zitemtree* before = doc_->root;
        import_restore_cad(doc_, 10, nullptr, "", 0);
        EXPECT_EQ(code(), c.code) << c.name;
        EXPECT_EQ(doc_->root, before) << c.name;
    }
    msgcode_clear();
}

}  // namespace
