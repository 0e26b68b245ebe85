// Tests of the extra fold lines collected from a flat design's notch rules:
// side lines moved into the one panel beside them (with the design's line),
// doubles dropped, crossing side lines trimmed by their overhang, and the
// print item's overlay and mate sections in the collection's filter.

#include "kernel/foldgeom/fold_line_collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kernel/fold/fold_test_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/filter.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

class FoldLineCollectTest : public FlatDesignTest {
protected:
    void SetUp() override
    {
        FlatDesignTest::SetUp();
        // Rule 41: a notch of the left side of its line, 2 wide; rule 42 the
        // same for the right side; rule 43 a notch of no side.
        zruletype* prev = doc_->ruletypes;
        for (int16_t code : {43, 42, 41}) {
            zruletype* r = ruletype_entry_new();
            r->code = code;
            r->kind = RTK_NOTCH;
            r->width = 2.0f;
            r->p3.half[0] = code == 43 ? 0 : 1;
            r->p2.half[1] = code == 42 ? 1 : 0;
            r->next = prev;
            prev = r;
        }
        doc_->ruletypes = prev;
    }
    void TearDown() override
    {
        itemlist_free(&markers_);
        itemlist_free(&got_);
        FlatDesignTest::TearDown();
    }
    zitemtree* region(zitem* items)
    {
        zitemtree* r = nullptr;
        section_build(doc_, items, 0, &r);
        section_name_insert(r, "R", 500, doc_->root);
        return r;
    }
    void collect(zitemtree* r)
    {
        zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
        got_ = fold_lines_collect(nullptr, doc_, &gap, r, &markers_);
    }
    // The region's items of the type, as copies.
    zitem* region_lines(zitemtree* r, int type)
    {
        zitem* all = section_curve_list(r);
        zitem* out = itemlist_copy_type(static_cast<int16_t>(type), all);
        itemlist_free(&all);
        return out;
    }
    // Three cut sides of a 100 x 50 panel centred on x = 0 (so that the
    // mirror of a negative "SIDE" finds it again); the top side `top` drawn
    // from right to left (the panel on its left).
    static zitem* open_panel(zitem* top)
    {
        zitem* l = nullptr;
        itemlist_append(&l, line_item(-50, 50, -50, 0));
        itemlist_append(&l, line_item(-50, 0, 50, 0));
        itemlist_append(&l, line_item(50, 0, 50, 50));
        itemlist_concat(top, &l);
        return l;
    }
    zitem* markers_ = nullptr;
    zitem* got_ = nullptr;
};


TEST_F(FoldLineCollectTest, SideLineMovesIntoItsPanelWithTheDesignLine)
{
    struct zcase {
        const char* what;
        int type;
        bool side_negative;
        float y;          // where the line ends
        int16_t pointage;
    };
    const zcase cases[] = {
        {"panel on the rule's side", 41, false, 48, 1},
        {"panel on the other side", 42, false, 50, 2},
        {"negative SIDE flips the rule", 42, true, 48, 1},
        {"no side flag", 43, false, 50, 2},
    };
    for (const zcase& c : cases) {
        TearDown();
        SetUp();
        if (c.side_negative)
            real("SIDE", -1);
        zitemtree* r = region(open_panel(line_item(50, 50, -50, 50, c.type)));
        collect(r);
        ASSERT_NE(got_, nullptr) << c.what;
        EXPECT_EQ(got_->link, nullptr) << c.what;
        EXPECT_FLOAT_EQ(item_start_point_val(got_).y, c.y) << c.what;
        EXPECT_FLOAT_EQ(item_end_point_val(got_).y, c.y) << c.what;
        EXPECT_EQ(got_->pointage, c.pointage) << c.what;
        zitem* mine = region_lines(r, c.type);
        ASSERT_NE(mine, nullptr) << c.what;
        EXPECT_FLOAT_EQ(item_start_point_val(mine).y, c.y) << c.what;
        EXPECT_LE(r->extent.ymin, 0.0f) << c.what;
        itemlist_free(&mine);
        // The moved ends stay on the cut sides: nothing to join.
        EXPECT_EQ(markers_, nullptr) << c.what;
        EXPECT_EQ(section_find_child(doc_, r, "JOIN"), nullptr) << c.what;
    }
}

// A cut from (0, 0) ending on the side line's middle splits it there (more
// than 0.005 from both its ends) and the panel in two; each half has its
// panel on the rule's side and moves 2 into it, to y = 48.
TEST_F(FoldLineCollectTest, CutEndingOnASideLineSplitsItAndBothHalvesMove)
{
    zitem* items = open_panel(line_item(50, 50, -50, 50, 41));
    itemlist_append(&items, line_item(0, 0, 0, 50));
    zitemtree* r = region(items);
    collect(r);
    ASSERT_EQ(itemlist_count(got_), 2);
    float xs[4];
    int k = 0;
    for (zitem* it = got_; it; it = it->link) {
        EXPECT_EQ(it->type, 41);
        EXPECT_FLOAT_EQ(item_start_point_val(it).y, 48.0f);
        EXPECT_FLOAT_EQ(item_end_point_val(it).y, 48.0f);
        xs[k++] = item_start_point_val(it).x;
        xs[k++] = item_end_point_val(it).x;
    }
    std::sort(xs, xs + 4);
    EXPECT_NEAR(xs[0], -50.0f, 1e-3f);
    EXPECT_NEAR(xs[1], 0.0f, 1e-3f);
    EXPECT_NEAR(xs[2], 0.0f, 1e-3f);
    EXPECT_NEAR(xs[3], 50.0f, 1e-3f);
}

TEST_F(FoldLineCollectTest, FreeEndIsJoinedToTheNearestCut)
{
    // The side line stops 1 short of the right side: once moved, its end is
    // joined to that side by a cut line of the section "JOIN", marked by a
    // circle.
    zitemtree* r = region(open_panel(line_item(49, 50, -50, 50, 41)));
    collect(r);
    ASSERT_NE(got_, nullptr);
    EXPECT_FLOAT_EQ(item_start_point_val(got_).y, 48.0f);
    zitemtree* join = section_find_child(doc_, r, "JOIN");
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->first, 401);  // after the region's last line, 400
    zitem* lines = section_curve_list(join);
    ASSERT_EQ(itemlist_count(lines), 1);
    EXPECT_EQ(lines->type, 1);
    EXPECT_NEAR(item_length(lines), 1.0f, 1e-4);
    itemlist_free(&lines);
    ASSERT_EQ(itemlist_count(markers_), 1);
    EXPECT_EQ(markers_->kind, TLINE);
}

TEST_F(FoldLineCollectTest, JoinGoesAfterTheLastLineAndNotPastIt)
{
    // A crease (not collected) numbered 29999 or 30000 closes the region:
    // the join takes line 30000 after the first and is not made after the
    // second, nor marked; the side line is collected either way.
    for (int last : {29999, 30000}) {
        SCOPED_TRACE(last);
        TearDown();
        SetUp();
        zitemtree* r = region(open_panel(line_item(49, 50, -50, 50, 41)));
        zitem* crease = line_item(0, 10, 1, 10, 2);
        crease->line = static_cast<int16_t>(last);
        itemtree_insert_item(doc_, &crease, r);
        collect(r);
        ASSERT_NE(got_, nullptr);
        EXPECT_FLOAT_EQ(item_start_point_val(got_).y, 48.0f);
        zitemtree* join = section_find_child(doc_, r, "JOIN");
        if (last == 29999) {
            ASSERT_NE(join, nullptr);
            EXPECT_EQ(join->first, 30000);
            EXPECT_EQ(itemlist_count(markers_), 1);
        } else {
            EXPECT_EQ(join, nullptr);
            EXPECT_EQ(markers_, nullptr);
            EXPECT_EQ(itemtree_last_line(r), 30000);
        }
        EXPECT_TRUE(msgcode_ok());
    }
}

TEST_F(FoldLineCollectTest, DoubledSideLinesCollapseToOne)
{
    zitem* top = line_item(50, 50, -50, 50, 41);
    itemlist_append(&top, line_item(50, 50, -50, 50, 41));
    collect(region(open_panel(top)));
    ASSERT_NE(got_, nullptr);
    EXPECT_EQ(itemlist_count(got_), 1);
}

TEST_F(FoldLineCollectTest, CrossingSideLinesTrimmedByTheirOverhang)
{
    // Inside a closed panel (a panel on both sides: they do not move) a
    // horizontal and a vertical side line cross at (50, 20); the vertical
    // one overhangs by 0.05, the horizontal one by `over`.
    for (float over : {0.05f, 0.2f}) {
        TearDown();
        SetUp();
        zitem* l = nullptr;
        itemlist_append(&l, line_item(0, 0, 100, 0));
        itemlist_append(&l, line_item(100, 0, 100, 50));
        itemlist_append(&l, line_item(100, 50, 0, 50));
        itemlist_append(&l, line_item(0, 50, 0, 0));
        itemlist_append(&l, line_item(10, 20, 50 + over, 20, 41));
        itemlist_append(&l, line_item(50, 10, 50, 20.05f, 41));
        zitemtree* r = region(l);
        collect(r);
        ASSERT_EQ(itemlist_count(got_), 2) << over;
        const bool trimmed = over > 0.1f;
        EXPECT_NEAR(item_end_point_val(got_).x, trimmed ? 50.0f : 50 + over, 1e-4) << over;
        EXPECT_NEAR(item_end_point_val(got_->link).y, trimmed ? 20.0f : 20.05f, 1e-4) << over;
        zitem* mine = region_lines(r, 41);
        float xmax = 0;
        for (zitem* it = mine; it; it = it->link)
            xmax = std::max({xmax, item_start_point_val(it).x, item_end_point_val(it).x});
        EXPECT_NEAR(xmax, trimmed ? 50.0f : 50 + over, 1e-4) << over;
        itemlist_free(&mine);
    }
}

TEST_F(FoldLineCollectTest, LinesOutsideTheOverlayOfThePrintItemAreNotCollected)
{
    // The plain notch line sits in a section at order 700; an overlay
    // selection of orders 500 to 600 leaves it out, 500 to 700 takes it.
    zitemtree* r = region(open_panel(line_item(50, 50, -50, 50, 1)));
    zitemtree* other = add_section(doc_->root, "N", 700);
    add_line(other, 100, 20, 10, 80, 10, 43);
    for (const char* sel : {"500..600", "500..700"}) {
        text("STATE.OVSON$", sel);
        collect(r);
        EXPECT_EQ(got_ != nullptr, std::strcmp(sel, "500..700") == 0) << sel;
        itemlist_free(&got_);
    }
}

TEST_F(FoldLineCollectTest, MateSectionsJoinTheLineCriterion)
{
    real("FOLDA.NFOLDS", 1);
    real("FOLDA.NMATE", 3);
    text("FOLDA.MI1$", "(MATE,1.00)");
    text("FOLDA.MI2$", "(LONGERTHANNINE,1.00)");
    text("FOLDA.MI3$", "(NOSEP");
    add_section(doc_->root, "MATE", 800);
    add_section(doc_->root, "LONGERTHANNINE", 900);
    zseldata f;
    filter_init(&f);
    filter_add_mates(doc_, &f);
    EXPECT_EQ(f.criteria, nullptr);  // no line criterion to extend
    f.criteria = range_list_parse("500..600", CK_LINES);
    filter_add_mates(doc_, &f);
    EXPECT_TRUE(filter_has_int_range(&f, CK_LINES, 800));
    EXPECT_FALSE(filter_has_int_range(&f, CK_LINES, 900));
    criteria_release(&f.criteria);

    // The print item's criterion goes in front of the filter's own.
    text("STATE.OVSON$", "300..400");
    filter_init(&f);
    f.criteria = range_list_parse("0..2", CK_CLASS);
    filter_add_print_item(doc_, &f);
    ASSERT_NE(f.criteria, nullptr);
    EXPECT_EQ(f.criteria->key, CK_LINES);
    EXPECT_TRUE(filter_has_int_range(&f, CK_LINES, 800));
    EXPECT_NE(filter_find_key(&f, CK_CLASS), nullptr);
    criteria_release(&f.criteria);
}

TEST_F(FoldLineCollectTest, CurrentPrintItemNeedsBothCounts)
{
    EXPECT_EQ(printitem_current(doc_), 1);
    real("TYPES.CITEM", 3.6f);
    EXPECT_EQ(printitem_current(doc_), 1);
    real("TYPES.NITEMS", 4);
    EXPECT_EQ(printitem_current(doc_), 4);
}

TEST_F(FoldLineCollectTest, BridgesBecomeGapItemsWithinTheirLine)
{
    // A 20 long cut line with bridges 1 wide at 5 and at 19.9 (the second
    // piece stops at the line's end), and one of its own width 2 at 10.
    zitem* line = line_item(0, 0, 20, 0, 1);
    line->pointage = 3;
    zbridgework work{};
    work.kind = 3;
    work.count = 3;
    work.per_width = 1;
    const float pos[] = {5, 10, 19.9f}, widths[] = {1, 2, 1};
    for (int i = 0; i < 3; i++) {
        work.pos[i] = pos[i];
        work.widths[i] = widths[i];
    }
    work.width = 1;
    bridge_pattern_intern(&work, line);
    zcontour* c = contour_new();
    c->items = line;
    zitem* gaps = bridge_gap_items(c);
    const float want[][2] = {{4.35f, 5.65f}, {8.85f, 11.15f}, {19.25f, 20}};
    ASSERT_EQ(itemlist_count(gaps), 3);
    int k = 0;
    for (zitem* g = gaps; g; g = g->link, k++) {
        EXPECT_EQ(g->type, 206);
        EXPECT_EQ(g->pointage, 0);
        EXPECT_EQ(item_as_line(g)->bridges, nullptr);
        EXPECT_NEAR(item_start_point_val(g).x, want[k][0], 1e-4) << k;
        EXPECT_NEAR(item_end_point_val(g).x, want[k][1], 1e-4) << k;
        EXPECT_NEAR(item_length(g), want[k][1] - want[k][0], 1e-4) << k;
    }
    itemlist_free(&gaps);
    contourlist_free(&c);
}

TEST_F(FoldLineCollectTest, NearestCutWithinTheRuleWidth)
{
    // A notch line (rule 41, 2 wide) along y = 0 and, at x = 5, cut lines
    // 1 above and 3 below it, a crease 0.2 above and a cut line lying on it.
    zitem* l = nullptr;
    itemlist_append(&l, line_item(0, 0, 10, 0, 41));
    itemlist_append(&l, line_item(5, 1, 5, 10, 1));
    itemlist_append(&l, line_item(5, -3, 5, -10, 1));
    itemlist_append(&l, line_item(4, 0.2f, 6, 0.2f, 2));
    itemlist_append(&l, line_item(0, 0, 10, 0, 1));
    zitemtree* r = region(l);
    zitem* notch = region_lines(r, 41);
    zcoord_tag at{};
    zitem* got = line_nearest_cut(doc_, r, nullptr, notch, zcoord_tag{5, 0}, &at);
    ASSERT_NE(got, nullptr);
    EXPECT_FLOAT_EQ(item_start_point_val(got).y, 1.0f);
    EXPECT_NEAR(at.x, 5.0f, 1e-5);
    EXPECT_NEAR(at.y, 1.0f, 1e-5);
    // A nearer cut line of the list wins; one 2 away is out of reach.
    zitem* extra = line_item(5, -0.5f, 5, -4, 1);
    EXPECT_EQ(line_nearest_cut(doc_, r, extra, notch, zcoord_tag{5, 0}, &at), extra);
    EXPECT_NEAR(at.y, -0.5f, 1e-5);
    EXPECT_EQ(line_nearest_cut(doc_, nullptr, nullptr, notch, zcoord_tag{5, 0}, &at), nullptr);
    itemlist_free(&extra);
    extra = line_item(5, -2, 5, -4, 1);
    EXPECT_EQ(line_nearest_cut(doc_, nullptr, extra, notch, zcoord_tag{5, 0}, &at), nullptr);
    itemlist_free(&extra);
    itemlist_free(&notch);
}

TEST_F(FoldLineCollectTest, TearTapesPairATearLineWithTheSideLineBesideIt)
{
    // A tear line (type 9) from (0, 0) to (10, 0) and a side line (type 4)
    // `apart` above it, `side` long, drawn either way; connectors (type 205)
    // close both ends, the right one drawn downwards.
    struct zcase {
        const char* what;
        float apart;
        float side;
        bool reversed;
        bool tape;
    };
    const zcase cases[] = {
        {"3 apart", 3, 10, false, true},
        {"side line drawn the other way", 3, 10, true, true},
        {"11 apart: farther than the tear line is long", 11, 10, false, false},
        {"side line under 0.6 of the tear line", 3, 5.5f, false, false},
    };
    for (const zcase& c : cases) {
        zitem* items = nullptr;
        itemlist_append(&items, line_item(0, 0, 10, 0, 9));
        itemlist_append(&items, c.reversed ? line_item(c.side, c.apart, 0, c.apart, 4)
                                           : line_item(0, c.apart, c.side, c.apart, 4));
        itemlist_append(&items, line_item(0, c.apart, 0, 0, 205));
        itemlist_append(&items, line_item(10, c.apart, 10, 0, 205));
        zcontour* tapes = tear_tape_pairs(&items);
        int nines = 0, fours = 0, connectors = 0;
        for (zitem* it = items; it; it = it->link) {
            nines += it->type == 9;
            fours += it->type == 4;
            connectors += it->type == 205;
        }
        EXPECT_EQ(fours, 1) << c.what;
        if (!c.tape) {
            EXPECT_EQ(tapes, nullptr) << c.what;
            EXPECT_EQ(nines, 1) << c.what;
            EXPECT_EQ(connectors, 2) << c.what;
        } else {
            ASSERT_NE(tapes, nullptr) << c.what;
            EXPECT_EQ(tapes->next, nullptr) << c.what;
            EXPECT_EQ(nines, 0) << c.what;
            if (c.side == 10) {
                // Both connectors close the tape: side start, tear line, side end.
                EXPECT_EQ(connectors, 0) << c.what;
                ASSERT_EQ(itemlist_count(tapes->items), 3) << c.what;
                zcoord_tag at = item_start_point_val(tapes->items);
                EXPECT_NEAR(at.y, c.apart, 1e-4) << c.what;
                for (zitem* it = tapes->items; it; it = it->link) {
                    EXPECT_EQ(it->type, 107) << c.what;
                    const zcoord_tag s = item_start_point_val(it);
                    EXPECT_TRUE(point_same(&s, &at)) << c.what;
                    at = item_end_point_val(it);
                }
                EXPECT_NEAR(at.y, c.apart, 1e-4) << c.what;
            }
        }
        contourlist_free(&tapes);
        itemlist_free(&items);
    }
}

// Three tear lines at once: the first has its side line 3 above and a
// connector at its start drawn from the tear line up (flipped to lead from
// the side line in); the second's side line is 12.8 away (beyond 12.71); the
// third pair is 4.9 long (not above 5). One tape; the other two tear lines
// and all three side lines stay in the list.
TEST_F(FoldLineCollectTest, OnlyTheTearLineWithinReachAndLengthBecomesATape)
{
    zitem* items = nullptr;
    itemlist_append(&items, line_item(0, 0, 20, 0, 9));
    itemlist_append(&items, line_item(20, 3, 0, 3, 4));
    itemlist_append(&items, line_item(0, 0, 0, 3, 205));
    itemlist_append(&items, line_item(20, 0, 20, 3, 205));
    itemlist_append(&items, line_item(0, 40, 20, 40, 9));
    itemlist_append(&items, line_item(0, 52.8f, 20, 52.8f, 4));
    itemlist_append(&items, line_item(0, 80, 4.9f, 80, 9));
    itemlist_append(&items, line_item(0, 82, 4.9f, 82, 4));
    zcontour* tapes = tear_tape_pairs(&items);
    ASSERT_NE(tapes, nullptr);
    EXPECT_EQ(tapes->next, nullptr);
    ASSERT_EQ(itemlist_count(tapes->items), 3);
    const zcoord_tag s = item_start_point_val(tapes->items), e = item_end_point_val(tapes->items);
    EXPECT_NEAR(s.y, 3.0f, 1e-5f);
    EXPECT_NEAR(e.y, 0.0f, 1e-5f);
    int nines = 0, fours = 0, connectors = 0;
    for (zitem* it = items; it; it = it->link) {
        nines += it->type == 9;
        fours += it->type == 4;
        connectors += it->type == 205;
    }
    EXPECT_EQ(nines, 2);
    EXPECT_EQ(fours, 3);
    EXPECT_EQ(connectors, 0);
    contourlist_free(&tapes);
    itemlist_free(&items);
}

TEST_F(FoldLineCollectTest, TearLinesWithoutSideLinesStayInTheList)
{
    zitem* items = line_item(0, 0, 10, 0, 9);
    itemlist_append(&items, line_item(0, 3, 0, 0, 205));
    EXPECT_EQ(tear_tape_pairs(&items), nullptr);
    ASSERT_EQ(itemlist_count(items), 2);
    EXPECT_EQ(items->type + items->link->type, 9 + 205);
    itemlist_free(&items);
}

}  // namespace
