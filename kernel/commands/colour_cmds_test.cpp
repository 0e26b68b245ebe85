// BACKCOLOR, CMYK and COLOR run as command lines on a small design of
// graphic sections.

#include "kernel/commands/colour_cmds.h"

#include <array>
#include <cstdio>
#include <fstream>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/colour_table.h"

namespace {

// Runs BACKCOLOR, CMYK, COLOR and DESCOLOR as command lines on a fresh design and checks the code
// that run gives back, then the state left behind: the colour roles, the colour table, variables,
// or the class and stroke in section headers. The colour roles are global, so the fixture copies
// them before each test and puts them back afterwards. Tests build their input with graphic or
// square first and read numbers back through real.
class ColourCmdTest : public EditCmdTest {
protected:
    void SetUp() override
    {
        EditCmdTest::SetUp();
        saved_roles_ = colour_roles;
    }
    void TearDown() override
    {
        // The roles do not belong to the document, so without this a BACKCOLOR test would change
        // the colours seen by later tests.
        colour_roles = saved_roles_;
        EditCmdTest::TearDown();
    }
    // Makes a section whose header carries the class (1000 + colour) and the stroke code, with one
    // line inside so that it is not empty. A parent nests it in another section.
    zitemtree* graphic(int line, const char* name, int cls, int stroke, zitemtree* parent = nullptr)
    {
        zitemtree* n = put_section(line, name, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        n->header->stroke = static_cast<int16_t>(stroke);
        put_line(100, 0, 0, 10, 0, n);
        return n;
    }
    float real(const char* name)
    {
        // A failed read does not stop the test, so the start value of -1 keeps an unset variable
        // from passing for a genuine 0.
        float v = -1;
        EXPECT_TRUE(var_get_real(doc_, name, &v)) << name;
        return v;
    }
    std::array<int32_t, COLOUR_ROLE_COUNT> saved_roles_{};
};

TEST_F(ColourCmdTest, BackcolorRoundsAndUsesTheFirstEight)
{
    // 2.5 rounds up to entry 3 and 2.4 down to 2, while 0 and 26 are the two ends of the cube. The
    // four 1s fill roles 4 to 7, which makes the 5 the ninth number.
    ASSERT_EQ(run("BACKCOLOR 2.5 2.4 0 26 1 1 1 1 5"), "");
    EXPECT_EQ(colour_roles[0], colour_table[3]);
    EXPECT_EQ(colour_roles[1], colour_table[2]);
    EXPECT_EQ(colour_roles[2], colour_table[0]);
    EXPECT_EQ(colour_roles[3], colour_table[26]);
    EXPECT_EQ(colour_roles[8], saved_roles_[8]);   // the ninth number is not used
}

TEST_F(ColourCmdTest, BackcolorOutsideTheCubeChangesNoRole)
{
    // The first two lines start with a valid number, so a role set before the whole line is
    // checked would show. 26.5 lies past the last entry and would round to 27.
    for (const char* cmd : {"BACKCOLOR 3 27", "BACKCOLOR 4 -1", "BACKCOLOR 26.5"}) {
        EXPECT_EQ(run(cmd), "UIDVAL") << cmd;
        EXPECT_EQ(colour_roles, saved_roles_) << cmd;
    }
}

TEST_F(ColourCmdTest, BackcolorLeavesNoValueForTheNextCommand)
{
    put_line(100, 0, 0, 1, 0);
    put_line(200, 0, 0, 1, 0);
    // DL without lines refuses; a value left by BACKCOLOR would delete one.
    ASSERT_EQ(run("BACKCOLOR 2.5"), "");
    EXPECT_EQ(run("DL"), "UIKMSL");
    const std::string path = std::string(::testing::TempDir()) + "backcolor.cmd";
    {
        // The inner block closes the stream, so both commands are on disk before EXE reads them.
        std::ofstream f(path);
        f << "BACKCOLOR 2.5\nDL\n";
    }
    EXPECT_EQ(run(("EXE " + path).c_str()), "UIKMSL");
    std::remove(path.c_str());
    EXPECT_EQ(items_of(doc_->root).size(), 2u);
}

TEST_F(ColourCmdTest, CmykAddsOnceAndReusesANearColour)
{
    ASSERT_EQ(run("CMYK 10 20 30 40"), "");
    int16_t v[4];
    colour_get_cmyk(doc_, 1, v);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[3], 40);
    // The same colour again must give number 1. The different colour below then gets 2, which
    // shows that the repeat added no entry.
    ASSERT_EQ(run("CMYK 10 20 30 40 VARiable N"), "");
    EXPECT_FLOAT_EQ(real("N"), 1.0f);
    ASSERT_EQ(run("CMYK 0 100 0 0 VARiable N"), "");
    EXPECT_FLOAT_EQ(real("N"), 2.0f);
}

TEST_F(ColourCmdTest, CmykWithThreeVariablesConvertsAndAddsNothing)
{
    // One variable receives the colour's number; three receive red, green and blue, and the table
    // is left alone.
    ASSERT_EQ(run("CMYK 100 0 0 0 VARiable R G B"), "");
    float r, g, b;
    cmyk_model(100, 0, 0, 0, &r, &g, &b);
    EXPECT_FLOAT_EQ(real("R"), r);
    EXPECT_FLOAT_EQ(real("G"), g);
    EXPECT_FLOAT_EQ(real("B"), b);
    int16_t v[4];
    colour_get_cmyk(doc_, 1, v);
    EXPECT_EQ(v[0], -1);   // no colour in the table
}

TEST_F(ColourCmdTest, ColorAppendTakesTheColoursOfAFileOnlyWhenAllAreInRange)
{
    const std::string path = std::string(::testing::TempDir()) + "COLAPP.KVD";
    struct Case {
        float magenta;
        const char* code;
        int colours;   // in the table afterwards
    };
    // 100 is the highest percentage allowed. The bad value sits in the second colour, so the valid
    // first one must be dropped along with it.
    const Case cases[] = {{100.0f, "", 2}, {250.0f, "UIDVAL", 0}, {-5.0f, "UIDVAL", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magenta);
        // Each case needs its own empty document. The calls stay paired, because the framework's
        // SetUp precedes the first TearDown here and its TearDown follows the last SetUp.
        TearDown();
        SetUp();
        colour_define(doc_, 1, 10, 20, 30, 40, "RED");
        colour_define(doc_, 2, 0, c.magenta, 0, 0, "");
        std::remove(path.c_str());
        ASSERT_EQ(run(("SAVe '" + path + "' KEEp").c_str()), "");
        // A second fresh document, so that colours found after the append can only come from the
        // file.
        TearDown();
        SetUp();
        EXPECT_EQ(run(("COLOR APPend '" + path + "'").c_str()), c.code);
        int16_t v[4];
        colour_get_cmyk(doc_, 1, v);
        EXPECT_EQ(v[0], c.colours > 0 ? 10 : -1);
        // After a good file this reads colour 2, whose magenta is 100; after a refused one the
        // same slot must read -1.
        colour_get_cmyk(doc_, c.colours > 0 ? c.colours : 2, v);
        EXPECT_EQ(v[1], c.colours > 0 ? 100 : -1);
    }
    std::remove(path.c_str());
}

TEST_F(ColourCmdTest, ColorNeedsAnAction)
{
    EXPECT_EQ(run("COLOR"), "UIDMIS");
    // FILL only narrows the choice of sections and does not count as an action.
    EXPECT_EQ(run("COLOR FILL"), "UIDMIS");
}

TEST_F(ColourCmdTest, ColorRecoloursGraphicSectionsButNotClipGroups)
{
    zitemtree* a = graphic(100, "A", 1005, 0);
    zitemtree* b = graphic(200, "B", 1007, 10);
    zitemtree* none = graphic(300, "C", 1000, 0);
    zitemtree* clip = graphic(400, "CLIP", 992, 0);
    zitemtree* inner = graphic(500, "D", 1005, 0, clip);
    zitemtree* plain = put_section(600, "E");
    // Colour 2234 ends up as class 1234, that is 1000 + 234.
    ASSERT_EQ(run("COLOR CLA 2234"), "");
    EXPECT_EQ(a->header->sclass, 1234);
    EXPECT_EQ(b->header->sclass, 1234);
    EXPECT_EQ(none->header->sclass, 1234);   // inside the range the whole design opens
    EXPECT_EQ(inner->header->sclass, 1005);  // class 992 is never entered
    EXPECT_EQ(plain->header->sclass, 0);
    // COLOR 234 limits the change to sections of that colour, which A has from the command before.
    ASSERT_EQ(run("COLOR CLA 9 COLOR 234"), "");
    EXPECT_EQ(a->header->sclass, 1009);
}

TEST_F(ColourCmdTest, ColorFillAndStrokeChooseTheirSections)
{
    zitemtree* filled = graphic(100, "A", 1005, 10);
    zitemtree* stroked = graphic(200, "B", 1006, 2);
    // The check for 1007 comes after both commands, so it shows that neither FILL nor STROKE
    // reached this section.
    zitemtree* inside = graphic(100, "P1", 1007, 20, stroked);
    ASSERT_EQ(run("COLOR CLA 8 FILL"), "");
    EXPECT_EQ(filled->header->sclass, 1008);
    EXPECT_EQ(stroked->header->sclass, 1006);
    ASSERT_EQ(run("COLOR CLA 9 STROKE"), "");
    EXPECT_EQ(stroked->header->sclass, 1009);
    EXPECT_EQ(inside->header->sclass, 1007);   // a stroked section's content is skipped
    EXPECT_EQ(filled->header->sclass, 1008);
}

TEST_F(ColourCmdTest, ColorFillWithoutFilledSectionsTakesEveryOne)
{
    zitemtree* a = graphic(100, "A", 1005, 0);
    zitemtree* b = graphic(200, "B", 1006, 1);
    // Stroke codes 0 and 1 are not fills, so the first pass finds nothing and a second takes every
    // section.
    ASSERT_EQ(run("COLOR CLA 3 FILL"), "");
    EXPECT_EQ(a->header->sclass, 1003);
    EXPECT_EQ(b->header->sclass, 1003);
    // With COLOR there is no second pass.
    ASSERT_EQ(run("COLOR CLA 4 FILL COLOR 3"), "");
    EXPECT_EQ(a->header->sclass, 1003);
}

TEST_F(ColourCmdTest, ColorLevelLimitsTheDepth)
{
    zitemtree* a = graphic(100, "A", 1005, 0);
    zitemtree* inner = graphic(200, "IN", 1005, 0, a);
    zitemtree* b = graphic(200, "B", 1006, 0);
    zitemtree* c = graphic(300, "C", 1007, 0);
    struct {
        const char* cmd;
        // 1 means the section becomes 1009, 0 that it keeps its class from before. At level 1 only
        // the nested section keeps it.
        std::array<int, 4> changed;   // a, inner, b, c
    } cases[] = {
        {"COLOR CLA 9 LEVel 1", {1, 0, 1, 1}},
    };
    zitemtree* nodes[4] = {a, inner, b, c};
    const int before[4] = {1005, 1005, 1006, 1007};
    for (const auto& k : cases) {
        for (int i = 0; i < 4; ++i)
            nodes[i]->header->sclass = static_cast<int16_t>(before[i]);
        ASSERT_EQ(run(k.cmd), "") << k.cmd;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(nodes[i]->header->sclass, k.changed[static_cast<size_t>(i)] ? 1009 : before[i])
                << k.cmd << " section " << i;
    }
}

TEST_F(ColourCmdTest, ColorVariableQueriesTheFirstColour)
{
    ASSERT_EQ(run("COLOR VAR N"), "");
    EXPECT_FLOAT_EQ(real("N"), 0.0f);
    graphic(100, "A", 1000, 0);
    zitemtree* b = graphic(200, "B", 1012, 0);
    // Class 1000 is colour 0 and is passed over, so the answer comes from B: 1012 - 1000 = 12.
    ASSERT_EQ(run("COLOR VAR N"), "");
    EXPECT_FLOAT_EQ(real("N"), 12.0f);
    EXPECT_EQ(b->header->sclass, 1012);
}

class DescolorTest : public ColourCmdTest {
protected:
    // Draws a closed outline of four lines, each starting where the last one ended. They take
    // line, line + 100, + 200 and + 300, so a second square after 100 can start at 500.
    void square(int line, float x, float y, float side)
    {
        put_line(line, x, y, x + side, y);
        put_line(line + 100, x + side, y, x + side, y + side);
        put_line(line + 200, x + side, y + side, x, y + side);
        put_line(line + 300, x, y + side, x, y);
    }
};

TEST_F(DescolorTest, TwoOuterOutlinesGiveTwoFilledPieces)
{
    square(100, 0, 0, 10);
    square(500, 20, 0, 10);
    ASSERT_EQ(run("DESCOLOR COLOR 5 ITEMREF (:,50)"), "");
    zitemtree* bg = section_find_line(doc_->root, 5000);
    ASSERT_TRUE(bg && bg->header);
    // The blank after the name is compared too, so that a longer name such as BG500 would not
    // match.
    EXPECT_EQ(std::string(bg->header->name, 5), "BG50 ");
    // The container holds colour 0; the colour asked for is on the pieces.
    EXPECT_EQ(bg->header->sclass, 1000);
    zitemtree* p1 = section_find_line(bg, 100);
    // Pieces are 10 apart, so P1 is at 100 and P2 at 110.
    zitemtree* p2 = section_find_line(bg, 110);
    ASSERT_TRUE(p1 && p1->header && p2 && p2->header);
    EXPECT_EQ(std::string(p1->header->name, 3), "P1 ");
    EXPECT_EQ(p1->header->sclass, 1005);
    EXPECT_EQ(p2->header->stroke, 10);
    EXPECT_EQ(items_of(p1).size(), 4u);
    EXPECT_EQ(view_.cur_line, 5100);
}

TEST_F(DescolorTest, OneOutlineGivesOneFilledSectionReplacingTheEntry)
{
    square(100, 0, 0, 10);
    // This line occupies the target. The header check shows that a section took its place, and the
    // count of 4 that only the square's lines went in.
    put_line(5000, 50, 50, 60, 50);
    ASSERT_EQ(run("DESCOLOR COLOR 7 ITEMREF (:,50)"), "");
    zitemtree* bg = section_find_line(doc_->root, 5000);
    ASSERT_TRUE(bg && bg->header);
    EXPECT_EQ(bg->header->sclass, 1007);
    EXPECT_EQ(bg->header->stroke, 10);
    EXPECT_EQ(items_of(bg).size(), 4u);
}

TEST_F(DescolorTest, OnlyCutLinesOfTheChosenItemsMakeTheOutline)
{
    square(100, 0, 0, 10);
    square(500, 20, 0, 10);
    // A crease square (rule type 2) is no outline.
    for (int i = 0; i < 4; ++i) {
        // Side i runs from corner i to corner i + 1; the fifth corner repeats the first to close
        // the square.
        const float x[5] = {40, 50, 50, 40, 40}, y[5] = {0, 0, 10, 10, 0};
        put(line_item(900 + 100 * i, x[i], y[i], x[i + 1], y[i + 1], 2));
    }
    // Items 1 to 4 are the first square's lines, at 100 to 400.
    ASSERT_EQ(run("DESCOLOR COLOR 5 ITEMREF (:,60) ITEms 1..4"), "");
    zitemtree* bg = section_find_line(doc_->root, 6000);
    ASSERT_TRUE(bg && bg->header);
    EXPECT_EQ(bg->header->sclass, 1005);   // one outline: a single filled section
    EXPECT_EQ(items_of(bg).size(), 4u);
    ASSERT_EQ(run("DESCOLOR COLOR 6 ITEMREF (:,61)"), "");
    bg = section_find_line(doc_->root, 6100);
    ASSERT_TRUE(bg && bg->header);
    EXPECT_EQ(bg->header->sclass, 1000);   // the two cut squares, not the crease one
    EXPECT_TRUE(section_find_line(bg, 110));
    // A third piece would stand at 120, so its absence shows that the crease square was left out.
    EXPECT_FALSE(section_find_line(bg, 120));
}

TEST_F(DescolorTest, WithoutLinesOrLoopsNothingIsMade)
{
    // The design is empty here as well, so the missing colour is reported ahead of the missing
    // lines.
    EXPECT_EQ(run("DESCOLOR ITEMREF (:,50)"), "UIDMIS");
    EXPECT_EQ(run("DESCOLOR COLOR 5 ITEMREF (:,50)"), "");   // a warning: no lines
    EXPECT_FALSE(section_find_line(doc_->root, 5000));
    // Two lines that meet at (10, 0) but never close: there are lines to work on, yet no loop.
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    EXPECT_EQ(run("DESCOLOR COLOR 5 ITEMREF (:,50)"), "UKFEND");
    EXPECT_FALSE(section_find_line(doc_->root, 5000));
}

}  // namespace
