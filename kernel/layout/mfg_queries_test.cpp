// Tests of the manufacturing-document queries: embedded designs and their
// print items, stations and their positions, the design-line getter for
// lines and arcs, the text point, and the 10,000-line limit of the cut-rule
// scans.

#include "kernel/layout/mfg_queries.h"

#include "KVDLib/free_functions.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_expand.h"

#include <utility>

namespace {

class MfgQueries : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        add_section(d_->root, "SHEET", 50);
        var_set_real(d_, "LAY.N1UPS", 2);
        var_define(d_, "LAY.FIL1.");
        var_define(d_, "LAY.FIL2.");
        var_set_string(d_, "LAY.FIL1.NAME$", "A.KVD");
        var_set_string(d_, "LAY.FIL2.NAME$", "B.KVD");
        a_ = embed("A.KVD", 100, 50, 2);
        b_ = embed("B.KVD", 40, 30);
        msgcode_clear();
    }
    zdoc_tag* a_ = nullptr;
    zdoc_tag* b_ = nullptr;
};

TEST_F(MfgQueries, DesignsItemsAndStations)
{
    EXPECT_EQ(mfg_emb_design_count(d_), 2);
    EXPECT_EQ(mfg_emb_design_doc(d_, 0), d_);
    EXPECT_EQ(mfg_emb_design_doc(d_, 2), b_);
    EXPECT_EQ(mfg_emb_design_doc(d_, 3), nullptr);
    char name[DOC_NAME_LEN];
    EXPECT_EQ(layout_oneup_file_name(d_, 2, name), 5);
    EXPECT_STREQ(name, "B.KVD");
    EXPECT_EQ(layout_oneup_file_name(d_, 3, name), 0);
    EXPECT_EQ(mfg_design_item_count(d_, 1), 2);
    // A design without print items reports one, named after its file.
    EXPECT_EQ(mfg_design_item_count(d_, 2), 1);
    ASSERT_EQ(mfg_design_item_name(d_, 2, 1, name), 1);
    EXPECT_STREQ(name, "B");
    ASSERT_EQ(mfg_design_item_name(d_, 1, 2, name), 1);
    EXPECT_STREQ(name, "Item 2");

    place("A.KVD", 100, 10, 20, 1);
    place("A.KVD", 200, 120, 20, 2);
    place("B.KVD", 300, 10, 80, 0);
    EXPECT_EQ(mfg_station_count(d_), 3);
    EXPECT_EQ(mfg_design_number_up(d_, 1, 0), 2);
    EXPECT_EQ(mfg_design_number_up(d_, 1, 1), 1);
    EXPECT_EQ(mfg_design_number_up(d_, 2, 1), 1);
    int file, copies, negate;
    float x, y, angle;
    ASSERT_EQ(mfg_station_position(d_, 2, &file, &copies, &x, &y, &angle, &negate), 1);
    EXPECT_EQ(file, 1);
    EXPECT_EQ(copies, 2);
    EXPECT_FLOAT_EQ(x, 120.0f);
    EXPECT_FLOAT_EQ(y, 20.0f);
    EXPECT_EQ(negate, 0);
    ASSERT_EQ(mfg_station_position(d_, 3, &file, &copies, &x, &y, &angle, &negate), 1);
    EXPECT_EQ(file, 2);
    EXPECT_EQ(copies, 1);   // key 0 counts as one copy
    EXPECT_EQ(mfg_station_position(d_, 4, &file, &copies, &x, &y, &angle, &negate), 0);

    zdoc_tag* design = a_;
    EXPECT_EQ(mfg_station_count(design), -1);
    EXPECT_EQ(mfg_emb_design_count(design), -1);
}

TEST_F(MfgQueries, LineGetterReportsLinesArcsAndBeziers)
{
    zitem* arc = line_item(100, 100, 0, 0, 100);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, 0};
    s.radius = 100.0f;
    s.sweep = -1.5707963f;
    zitem* line = line_item(200, 0, 0, 5, 0, 3);
    arc->link = line;
    zitem* list = arc;
    int kind, type;
    float x1, y1, x2, y2, cx, cy, r, sw;
    ASSERT_EQ(mfg_next_design_line(&list, &kind, &type, &x1, &y1, &x2, &y2, &cx, &cy, &r, &sw), 1);
    EXPECT_EQ(kind, 2);
    EXPECT_NEAR(sw, -90.0f, 1e-3);
    EXPECT_FLOAT_EQ(r, 100.0f);
    ASSERT_EQ(mfg_next_design_line(&list, &kind, &type, &x1, &y1, &x2, &y2, &cx, &cy, &r, &sw), 1);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(type, 3);
    EXPECT_FLOAT_EQ(x2, 5.0f);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(mfg_next_design_line(&list, &kind, &type, &x1, &y1, &x2, &y2, &cx, &cy, &r, &sw), 0);
}

TEST_F(MfgQueries, TextPointMatchesTheExportedOffset)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->size = 10.0f;
    t->angle = 0.5f;
    t->pos = {3, 4};
    t->width = 40.0f;
    textblk_new("AB", 2, &t->text);
    zcoord_tag want = KVDLib::FudgeTextPos(t);
    zitem* list = it;
    float x, y, size, angle, width;
    int code, just;
    char font[16];
    char text[4097];
    ASSERT_EQ(mfg_next_design_text(&list, &x, &y, &size, &code, &angle, font, &just, text, &width), 1);
    EXPECT_FLOAT_EQ(x, want.x);
    EXPECT_FLOAT_EQ(y, want.y);
    EXPECT_NEAR(size, 10.0f / 0.254f, 1e-3);
    EXPECT_STREQ(font, "Tessoran");
    EXPECT_STREQ(text, "AB");
    EXPECT_FLOAT_EQ(width, 35.0f);
    EXPECT_EQ(list, nullptr);
}

TEST_F(MfgQueries, CutRuleScanAboveTenThousandLinesGivesNothing)
{
    zdoc_tag* big = embed("C.KVD", 10, 10);
    zitemtree* s = add_section(big->root, "D", 200);
    for (int i = 0; i < 10001; ++i) add_line(big, s, 1 + i, 0, 2.0f * i, 1, 2.0f * i, 11);
    zitem* list = nullptr;
    EXPECT_EQ(mfg_design_lines(d_, 3, 0, 1, &list), 0);
    EXPECT_EQ(list, nullptr);
    // Type 2 takes the cut rules of the rectangle.
    EXPECT_EQ(mfg_design_lines(d_, 3, 0, 2, &list), 4);
    itemlist_free(&list);
}

// The text point worked from the text: size 10 at 0.5 rad from (3, 4) moves
// 3.1 along and 3.5 across: (3 + 3.1 cos - 3.5 sin, 4 + 3.5 cos + 3.1 sin).
TEST_F(MfgQueries, TextPointByHand)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->size = 10.0f;
    t->angle = 0.5f;
    t->pos = {3, 4};
    zitem* list = it;
    float x, y, size, angle, width;
    int code, just;
    char font[16];
    char text[4097];
    ASSERT_EQ(mfg_next_design_text(&list, &x, &y, &size, &code, &angle, font, &just, text, &width), 1);
    EXPECT_NEAR(x, 4.042517f, 1e-4);
    EXPECT_NEAR(y, 8.557759f, 1e-4);
    EXPECT_NEAR(angle, 28.64789f, 1e-3);
    EXPECT_EQ(mfg_next_design_text(&list, &x, &y, &size, &code, &angle, font, &just, text, &width), 0);
}

// A back-side layout (SIDE 1) mirrors its sheet of width 1000 and the placed
// design takes its side: the station at (10, 20) reports x = 1000 - 10, and
// two mirrors out of three leave negate-x off.
TEST_F(MfgQueries, StationOnTheBackSide)
{
    zitemtree* sheet = section_find_line(d_->root, 50);
    ASSERT_NE(sheet, nullptr);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 700);
    var_set_real(d_, "SIDE", 1);
    msgcode_clear();
    place("A.KVD", 100, 10, 20, 1);
    int file, copies, negate;
    float x, y, angle;
    ASSERT_EQ(mfg_station_position(d_, 1, &file, &copies, &x, &y, &angle, &negate), 1);
    EXPECT_EQ(file, 1);
    EXPECT_NEAR(x, 990.0f, 1e-3);
    EXPECT_NEAR(y, 20.0f, 1e-3);
    EXPECT_EQ(negate, 0);
}

// The station is the ":L1" entry at 100 times its number, whatever the
// number: a one-up at line 30100 is station 301, its key 0 counts as one
// copy. Station 328 would lie past the last line number: none.
TEST_F(MfgQueries, StationsPastThreeHundred)
{
    place("B.KVD", 30100, 15, 25, 0);
    int file, copies, negate;
    float x, y, angle;
    ASSERT_EQ(mfg_station_position(d_, 301, &file, &copies, &x, &y, &angle, &negate), 1);
    EXPECT_EQ(file, 2);
    EXPECT_EQ(copies, 1);
    EXPECT_NEAR(x, 15.0f, 1e-4);
    EXPECT_NEAR(y, 25.0f, 1e-4);
    EXPECT_EQ(mfg_station_position(d_, 300, &file, &copies, &x, &y, &angle, &negate), 0);
    EXPECT_EQ(mfg_station_position(d_, 328, &file, &copies, &x, &y, &angle, &negate), 0);
    EXPECT_TRUE(msgcode_ok());
}

// Layer lines and texts of a named section of the layout: lines of the
// scan type's codes; texts with lines of the text codes in mode 1, texts
// alone otherwise; an empty or unknown name gives 0.
TEST_F(MfgQueries, LayerLinesAndTexts)
{
    zitemtree* die = add_section(d_->root, "DIE", 60);
    add_line(d_, die, 100, 0, 0, 10, 0);
    add_line(d_, die, 200, 10, 0, 10, 10);
    add_line(d_, die, 300, 0, 0, 0, 7, 20);
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    it->line = 400;
    item_as_text(it)->size = 5.0f;
    textblk_new("DIE", 3, &item_as_text(it)->text);
    itemtree_insert_item(d_, &it, die);
    zitem* list = nullptr;
    EXPECT_EQ(mfg_layer_lines(d_, "DIE", 2, &list), 2);
    EXPECT_EQ(list != nullptr && list->link != nullptr && list->link->link == nullptr, true);
    itemlist_free(&list);
    EXPECT_EQ(mfg_layer_lines(d_, "", 2, &list), 0);
    EXPECT_EQ(mfg_layer_lines(d_, "NONE", 2, &list), 0);
    zitem* lines = nullptr;
    zitem* texts = nullptr;
    EXPECT_EQ(mfg_layer_texts(d_, "DIE", 1, &lines, &texts), 2);
    ASSERT_NE(texts, nullptr);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->type, 20);
    itemlist_free(&lines);
    itemlist_free(&texts);
    EXPECT_EQ(mfg_layer_texts(d_, "DIE", 2, &lines, &texts), 1);
    EXPECT_EQ(lines, nullptr);
    itemlist_free(&texts);
    EXPECT_EQ(mfg_layer_texts(d_, "NONE", 1, &lines, &texts), 0);
    // The design's own texts: its rectangle has none.
    EXPECT_EQ(mfg_design_texts(d_, 1, 0, 2, &lines, &texts), 0);
    EXPECT_EQ(mfg_design_texts(d_, 9, 0, 2, &lines, &texts), -1);
    EXPECT_TRUE(msgcode_ok());
}

// A design line of a special rule type (41, a perforation: cut 6, gap 2,
// land 3) is handed out as its pieces, as the special-rule expansion makes
// them from the line, not as one line of type 41.
TEST_F(MfgQueries, DesignLinesExpandSpecialRules)
{
    zdoc_tag* c = embed("C.KVD", 10, 10);
    const std::pair<const char*, float> members[] = {
        {"TCODE", 41}, {"GENTP", 3}, {"RULHT", 23.8f}, {"CUT", 6}, {"GAP", 2}, {"LAND", 3}, {"GAPTP", 0}};
    var_define(c, "TYPES.TP1.");
    for (const auto& m : members) {
        char name[40];
        std::snprintf(name, sizeof name, "TYPES.TP1.%s", m.first);
        var_define(c, name);
        var_set_real(c, name, m.second);
    }
    var_define(c, "TYPES.TP1.NAME$");
    var_set_string(c, "TYPES.TP1.NAME$", "PERF");
    var_define(c, "TYPES.NTYPE");
    var_set_real(c, "TYPES.NTYPE", 1);
    msgcode_clear();
    zitemtree* s = add_section(c->root, "P", 200);
    add_line(c, s, 100, 0, 20, 50, 20, 41);
    zitem* want = line_item(100, 0, 20, 50, 20, 41);
    special_rules_expand_backend(c, false, &want);
    int pieces = 0;
    for (const zitem* it = want; it; it = it->link) ++pieces;
    ASSERT_GT(pieces, 1);
    itemlist_free(&want);

    zitem* list = nullptr;
    // Scan type 3 takes cut rules and the user codes 41..79: the rectangle's
    // four lines and the perforation's pieces.
    EXPECT_EQ(mfg_design_lines(d_, 3, 0, 3, &list), 4 + pieces);
    int count = 0;
    for (const zitem* it = list; it; it = it->link) {
        EXPECT_NE(it->type, 41);
        ++count;
    }
    EXPECT_EQ(count, 4 + pieces);
    itemlist_free(&list);
    ruletypes_table_free(c);
    EXPECT_TRUE(msgcode_ok());
}

}  // namespace
