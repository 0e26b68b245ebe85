// Waste regions of a layout sheet: one-ups placed in "L1" of a layout with a
// "SHEET" and stripping rules in "STRIP"; regions cut, merged and classified,
// the sheet box and the stripping lines of an outline, and the neighbour and
// stripping-hole rules on small hand-made regions.

#include "kernel/tooling/waste_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/tooling/waste_classify.h"
#include "kernel/tooling/waste_region.h"
#include "kernel/tooling/waste_split.h"
#include "kernel/tooling/rect_union_oracle.h"
#include "kernel/tooling/tooling_test_fixture.h"
#include "kernel/tooling/waste_strips.h"

namespace {

zwasteregion* square_region(float x0, float y0, float x1, float y1);
void share(zwasteregion* a, zwasteregion* b, int32_t kind);

class WasteRegions : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        sheet_ = add_section(d_->root, "SHEET", 20000);
        outline_add(d_, sheet_, 100, 100, 14, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
        strip_ = add_section(d_->root, "STRIP", 20100);
        embed("BOX.KVD", 40, 40);
        msgcode_clear();
    }
    void rule(float x0, float y0, float x1, float y1, int type = 93)
    {
        add_line(d_, strip_, next_line_, x0, y0, x1, y1, type);
        next_line_ += 10;
    }
    void board(zitemtree* section, std::initializer_list<float> box, int type)
    {
        auto b = box.begin();
        const float x0 = b[0], y0 = b[1], x1 = b[2], y1 = b[3];
        outline_add(d_, section, next_line_, 1, type, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
        next_line_ += 10;
    }
    struct Region {
        double area;
        int32_t state;
        int joins;   // items of rule type 99
        int cuts;    // items of rule type 93
    };
    // The regions of the build, each checked closed with a positive area.
    std::vector<Region> build(int mode)
    {
        zwasteregion* list = region_build(d_, mode, 0.0f, 0);
        std::vector<Region> out;
        for (zwasteregion* r = list; r; r = r->next) {
            EXPECT_EQ(r->edges, nullptr);
            zcoord_tag s{}, e{};
            chain_end_points(r->outline, &s, &e);
            EXPECT_NEAR(s.x, e.x, 0.01f);
            EXPECT_NEAR(s.y, e.y, 0.01f);
            const double a = path_signed_area(r->outline);
            EXPECT_GT(a, 0.0);
            Region g{a, r->state, 0, 0};
            for (zitem* it = r->outline; it; it = it->link) {
                g.joins += it->type == 99;
                g.cuts += it->type == 93;
                // A joining line has its partner, reversed, in the same outline.
                if (it->type != 99)
                    continue;
                const zcoord_tag js = item_start_point_val(it), je = item_end_point_val(it);
                bool partnered = false;
                for (zitem* o = r->outline; o && !partnered; o = o->link) {
                    const zcoord_tag os = item_start_point_val(o), oe = item_end_point_val(o);
                    partnered = o != it && o->type == 99 && point_same(&os, &je) && point_same(&oe, &js);
                }
                EXPECT_TRUE(partnered) << "joining line (" << js.x << "," << js.y << ") alone";
            }
            out.push_back(g);
        }
        wasteregion_list_free(&list);
        std::sort(out.begin(), out.end(), [](const Region& a, const Region& b) { return a.area < b.area; });
        return out;
    }
    // A fresh layout for every case of a table but the first.
    void next_case(bool* first)
    {
        if (!*first) {
            TearDown();
            SetUp();
        }
        *first = false;
    }

    zitemtree* sheet_ = nullptr;
    zitemtree* strip_ = nullptr;
    int next_line_ = 100;
};

TEST_F(WasteRegions, WithoutRulesTheWasteIsOneEdgeRegionJoinedToEveryOneUp)
{
    place("BOX.KVD", 100, 20, 20);
    place("BOX.KVD", 200, 120, 40);
    auto regions = build(WASTE_BUILD_RUBBER);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_NEAR(regions[0].area, 200.0 * 100.0 - 2 * 1600.0, 0.05);
    EXPECT_EQ(regions[0].state, WASTE_FRAME);
    EXPECT_EQ(regions[0].joins, 4);   // a joining line and its partner per one-up
}

TEST_F(WasteRegions, MissingSectionsGiveNoRegionsAndNoCode)
{
    // A design has no "L1", "SHEET" or "STRIP".
    zdoc_tag* design = embed("PLAIN.KVD", 10, 10);
    EXPECT_EQ(region_build(design, WASTE_BUILD_TOOLS, 0.0f, 0), nullptr);
    EXPECT_EQ(code(), "      ");
    zsize_tag box{};
    EXPECT_FALSE(sheet_box_get(design, &box));
    EXPECT_TRUE(extent_is_empty(&box));
}

TEST_F(WasteRegions, RulesFromAOneUpToTheFrameCutTheWasteInTwo)
{
    // A one-up in the middle; a rule from its bottom to the frame and one
    // from its top towards the frame, stretched when it ends within 20 and
    // points at it.
    struct Case {
        float x1, y1;
        size_t regions;
    } cases[] = {
        {100, 100, 2},   // reaches the frame
        {100, 85, 2},    // 15 short, pointing at it: stretched
        {100, 80, 1},    // 20 short: left as it is
        {110, 85, 1},    // pointing aside (cosine 0.83)
    };
    bool first = true;
    for (const Case& c : cases) {
        next_case(&first);
        place("BOX.KVD", 100, 80, 30);
        rule(100, 30, 100, 0);
        rule(100, 70, c.x1, c.y1);
        auto regions = build(WASTE_BUILD_RUBBER);
        ASSERT_EQ(regions.size(), c.regions) << c.x1 << " " << c.y1;
        double sum = 0.0;
        for (const Region& r : regions)
            sum += r.area;
        EXPECT_NEAR(sum, 20000.0 - 1600.0, 0.1);
        if (c.regions == 2) {
            EXPECT_NEAR(regions[0].area, 9200.0, 0.1);
            EXPECT_EQ(regions[0].cuts, 2);
            EXPECT_EQ(regions[1].cuts, 2);
        }
    }
}

// A rule from the one-up back to it, crossing the joining line from the
// one-up's start (the middle of its right side, (120,50)) to the frame: it
// cannot be the joining cut (its far end is on the one-up, not yet on the
// sheet region), so the joining line is a plain one that splits the rule
// where it crosses it, and the rule still cuts off its pocket of
// 0.5 x 28 x 30 = 420, stripped as bordered by one one-up and rules.
TEST_F(WasteRegions, ARuleAcrossTheJoiningLineIsSplitByItAndStillCuts)
{
    place("BOX.KVD", 100, 80, 30);
    rule(120, 36, 150, 56);
    rule(150, 56, 120, 64);
    auto regions = build(WASTE_BUILD_RUBBER);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NEAR(regions[0].area, 420.0, 0.05);
    EXPECT_EQ(regions[0].state, WASTE_ENCLOSED);
    EXPECT_NEAR(regions[1].area, 20000.0 - 1600.0 - 420.0, 0.1);
    EXPECT_EQ(regions[1].state, WASTE_FRAME);
}

// A rule that ends in the sheet's corner, where the frame's boundary piece
// starts: with another rule already splitting the frame, the corner splits
// nothing, and the two rules still cut the waste in two.
TEST_F(WasteRegions, ARuleIntoTheSheetCornerSplitsTheFrameNowhere)
{
    bool first = true;
    for (bool corner_first : {false, true}) {
        next_case(&first);
        place("BOX.KVD", 100, 80, 30);
        if (corner_first)
            rule(80, 30, 0, 0);
        rule(100, 30, 100, 0);
        if (!corner_first)
            rule(80, 30, 0, 0);
        auto regions = build(WASTE_BUILD_RUBBER);
        ASSERT_EQ(regions.size(), 2u) << corner_first;
        EXPECT_NEAR(regions[0].area, 0.5 * (100.0 + 20.0) * 30.0, 0.05) << corner_first;
        EXPECT_NEAR(regions[0].area + regions[1].area, 20000.0 - 1600.0, 0.1) << corner_first;
    }
}

TEST_F(WasteRegions, APocketBorderedByOneOneUpAndRulesIsStripped)
{
    place("BOX.KVD", 100, 80, 30);
    rule(80, 60, 70, 60);
    rule(70, 60, 70, 40);
    rule(70, 40, 80, 40);
    auto regions = build(WASTE_BUILD_RUBBER);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NEAR(regions[0].area, 200.0, 0.05);
    EXPECT_EQ(regions[0].state, WASTE_ENCLOSED);
    EXPECT_EQ(regions[1].state, WASTE_FRAME);
}

TEST_F(WasteRegions, RulesInsideAOneUpsWindowCutItForStrippingOnly)
{
    window_design();
    place("WIN.KVD", 100, 20, 20);
    rule(40, 35, 40, 45);   // across the window
    for (int mode : {WASTE_BUILD_TOOLS, WASTE_BUILD_RUBBER}) {
        auto regions = build(mode);
        std::vector<double> small;
        for (const Region& r : regions)
            if (r.area < 1000.0)
                small.push_back(r.area);
        if (mode == WASTE_BUILD_TOOLS) {
            ASSERT_EQ(small.size(), 2u);
            EXPECT_NEAR(small[0], 50.0, 0.01);
            EXPECT_NEAR(small[1], 50.0, 0.01);
        } else {
            ASSERT_EQ(small.size(), 1u);
            EXPECT_NEAR(small[0], 100.0, 0.01);
        }
    }
}

TEST_F(WasteRegions, ASliverRegionIsDropped)
{
    // Rules at both ends of a one-up 0.02 above the frame cut off a sliver
    // of 40 by 0.02: its area is below 0.01 times its outline.
    place("BOX.KVD", 100, 80, 0.02f);
    rule(80, 0.02f, 80, 0);
    rule(120, 0.02f, 120, 0);
    auto regions = build(WASTE_BUILD_RUBBER);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_NEAR(regions[0].area, 20000.0 - 1600.0 - 0.8, 0.05);
}

TEST_F(WasteRegions, UsableBoxReachingAnEdgeMovesItOut)
{
    zitemtree* usable = add_section(sheet_, "USABLE", 200);
    add_line(d_, usable, 100, 10, 0, 190, 0, 14);
    add_line(d_, usable, 200, 190, 0, 190, 90, 14);
    add_line(d_, usable, 300, 190, 90, 10, 90, 14);
    add_line(d_, usable, 400, 10, 90, 10, 0, 14);
    zsize_tag box{};
    ASSERT_TRUE(sheet_box_get(d_, &box));
    EXPECT_FLOAT_EQ(box.xmin, 0.0f);
    EXPECT_FLOAT_EQ(box.xmax, 200.0f);
    EXPECT_FLOAT_EQ(box.ymin, -1.0f);
    EXPECT_FLOAT_EQ(box.ymax, 100.0f);
}

TEST_F(WasteRegions, StripLinesInsideAnOutline)
{
    rule(10, 10, 30, 10, 94);    // carrier inside
    rule(10, 10, 30, 10, 94);    // drawn twice
    rule(10, 20, 30, 20, 93);    // stripping rule inside
    rule(60, 10, 80, 10, 94);    // outside
    rule(10, 30, 10.05f, 30, 94);   // too short
    zitemtree* outline = itemtree_node_new();
    add_line(d_, outline, 100, 0, 0, 50, 0);
    add_line(d_, outline, 200, 50, 0, 50, 50);
    add_line(d_, outline, 300, 50, 50, 0, 50);
    add_line(d_, outline, 400, 0, 50, 0, 0);
    zitem* carriers = strip_lines_in_outline(d_, outline, false);
    EXPECT_EQ(itemlist_count(carriers), 1);
    zitem* all = strip_lines_in_outline(d_, outline, true);
    EXPECT_EQ(itemlist_count(all), 2);
    itemlist_free(&carriers);
    itemlist_free(&all);
    itemtree_free(&outline);
}

class WasteRegionsOracle : public WasteRegions, public ::testing::WithParamInterface<int> {};

TEST_P(WasteRegionsOracle, RegionsCoverTheSheetLessTheOneUps)
{
    embed("R.KVD", 30, 20);
    std::mt19937 rng(GetParam());
    std::uniform_real_distribution<float> ax(5.0f, 150.0f), ay(5.0f, 50.0f);
    std::vector<OracleRect> rects;
    for (int i = 0; i < 12; ++i) {
        const bool box = i % 2 == 0;
        const float w = box ? 40.0f : 30.0f, hgt = box ? 40.0f : 20.0f;
        const float x = std::round(ax(rng) * 8.0f) / 8.0f, y = std::round(ay(rng) * 8.0f) / 8.0f;
        place(box ? "BOX.KVD" : "R.KVD", 100 * (i + 1), x, y);
        rects.push_back({x, y, w, hgt});
    }
    const double covered = rect_union(rects).area;
    zwasteregion* list = region_build(d_, WASTE_BUILD_RUBBER, 0.0f, 0);
    ASSERT_NE(list, nullptr);
    double area = 0.0, perimeter = 0.0;
    for (zwasteregion* r = list; r; r = r->next) {
        EXPECT_GT(path_signed_area(r->outline), 0.0);
        area += path_signed_area(r->outline);
        perimeter += itemlist_length(r->outline);
    }
    EXPECT_NEAR(area, 20000.0 - covered, perimeter * 0.005);
    wasteregion_list_free(&list);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WasteRegionsOracle, ::testing::Values(3, 7, 19, 42));

TEST_F(WasteRegions, FrameStripDistanceFromTheSlotWidth)
{
    struct Case {
        float slotw, gloff, width, slot, distance;
    } cases[] = {
        {4, 0, 0, 4, 4},             // 2.005 raised to the minimum 4
        {10, 1, 0, 10, 6.005f},
        {4, 3, 19.055f, 19.055f, 9.5325f},   // a caller's width leaves the glue offset out
        {NAN, INFINITY, 0, 0, 4},            // values that are no numbers count as 0
    };
    var_define(d_, "MSTRP.");
    for (const Case& c : cases) {
        var_set_real(d_, "MSTRP.SLOTW", c.slotw);
        var_set_real(d_, "MSTRP.GLOFF", c.gloff);
        float slot = 0, distance = 0;
        frame_strip_distance(d_, c.width, &slot, &distance);
        EXPECT_NEAR(slot, c.slot, 1e-4f);
        EXPECT_NEAR(distance, c.distance, 1e-4f);
    }
}

TEST(WasteStrips, TheThirdOffsetTryIsTheSmallest)
{
    // A square of side 7.84 shrinks by 3.8728 (0.9682 x 4) but not by 4 or 4.12.
    zitem* sq = chain_from_corners(0, 0, 7.84f, 7.84f);
    chain_reverse(&sq);
    float used = 0;
    zitem* off = frame_strip_offset(sq, 4.0f, &used);
    ASSERT_NE(off, nullptr);
    EXPECT_NEAR(used, 0.9682f * 4.0f, 1e-4f);
    itemlist_free(&off);
    itemlist_free(&sq);
}

TEST_F(WasteRegions, CarrierRulesCutFrameRegionsOnly)
{
    // Carriers: one across the frame region, one ending short of its outline.
    rule(50, 0, 50, 50, 94);
    rule(150, 0, 150, 30, 94);
    zwasteregion* list = wasteregion_new();
    list->outline = chain_from_corners(0, 0, 200, 50);
    for (zitem* it = list->outline; it; it = it->link)
        it->type = 14;
    extent_init(&list->box);
    itemlist_extent(list->outline, &list->box);
    zwasteregion* inner = square_region(60, 60, 80, 80);   // touches no frame
    for (zitem* it = inner->outline; it; it = it->link)
        it->type = 1;
    wasteregion_append(inner, &list);
    regions_cut_frame_strips(d_, WASTE_BUILD_TOOLS, 19.055f, nullptr, &list);
    ASSERT_EQ(wasteregion_list_count(list), 3);
    EXPECT_EQ(list->origin, WASTE_ORIGIN_FRAME);
    EXPECT_NEAR(path_signed_area(list->outline), 7500.0, 0.01);
    EXPECT_EQ(list->next->origin, 0u);
    EXPECT_NEAR(path_signed_area(list->next->outline), 400.0, 0.01);
    zwasteregion* cut = list->next->next;
    EXPECT_EQ(cut->origin, WASTE_ORIGIN_FRAME);   // made by the cut, then visited: it holds frame lines
    EXPECT_EQ(cut->state, WASTE_FRAME);
    EXPECT_NEAR(path_signed_area(cut->outline), 2500.0, 0.01);
    wasteregion_list_free(&list);
}

// Two chains across a 200 by 50 region at x = 50 and x = 150, with a fixed
// lower board reaching x = 120: each cuts off its shorter side; the piece
// 0..50 lies on the board (state 5), the piece 150..200 off it (state 3),
// and the region keeps 50..150.
TEST_F(WasteRegions, ChainsCutOffTheirShorterSideAndOffBoardPiecesAreHoles)
{
    zitemtree* fstrip = add_section(d_->root, "FSTRIP", 20200);
    zitemtree* fixed = add_section(add_section(add_section(fstrip, "STRIPOUT", 100), "DIE", 100), "FIXED", 300);
    board(fixed, {-10, -10, 120, 60}, 175);
    zwasteregion* r = wasteregion_new();
    r->outline = chain_from_corners(0, 0, 200, 50);
    extent_init(&r->box);
    itemlist_extent(r->outline, &r->box);
    std::vector<zitem*> chains{item_new_line_xy(50, 50, 50, 0), item_new_line_xy(150, 0, 150, 50)};
    zwasteregion* fresh = nullptr;
    region_split_by_chains(d_, chains, 0.0f, r, &fresh);
    EXPECT_NEAR(path_signed_area(r->outline), 5000.0, 0.01);
    EXPECT_NEAR(r->box.xmin, 50.0f, 1e-3f);
    EXPECT_NEAR(r->box.xmax, 150.0f, 1e-3f);
    ASSERT_EQ(wasteregion_list_count(fresh), 2);
    EXPECT_NEAR(fresh->box.xmax, 50.0f, 1e-3f);
    EXPECT_EQ(fresh->state, WASTE_FRAME);
    EXPECT_NEAR(path_signed_area(fresh->outline), 2500.0, 0.01);
    EXPECT_NEAR(fresh->next->box.xmin, 150.0f, 1e-3f);
    EXPECT_EQ(fresh->next->state, WASTE_LOWER_HOLE);
    wasteregion_list_free(&fresh);
    wasteregion_free(&r);
}

// ---- Classification on hand-made regions


TEST_F(WasteRegions, AStrippingHoleTakesTheRegionWithSixTenthsOfItsOutline)
{
    zitemtree* fstrip = add_section(d_->root, "FSTRIP", 20200);
    board(fstrip, {-5, -5, 7, 15}, 176);      // 24 of the first square's 40 inside
    board(fstrip, {95, -5, 106.9f, 15}, 176);  // 23.8 of the second's
    zwasteregion* list = square_region(0, 0, 10, 10);
    wasteregion_append(square_region(100, 0, 110, 10), &list);
    EXPECT_EQ(regions_classify_tools(d_, false, &list), nullptr);
    ASSERT_EQ(wasteregion_list_count(list), 2);
    EXPECT_EQ(list->state, WASTE_LOWER_HOLE);
    EXPECT_EQ(list->next->state, WASTE_UNSET);
    wasteregion_list_free(&list);
}

TEST_F(WasteRegions, EdgeWasteOnTheLowestEdgeStaysInTheFrame)
{
    // Three in a row, one above: the lowest-edge ones 5, the upper one 8;
    // with upper-board tooling anywhere every edge region is 5 (or 4).
    for (bool upper : {false, true}) {
        zwasteregion* list = square_region(0, 0, 10, 10);
        wasteregion_append(square_region(10, 0, 20, 10), &list);
        wasteregion_append(square_region(0, 20, 20, 30), &list);
        if (upper) {
            zitemtree* mstrip = add_section(d_->root, "MSTRIP", 20300);
            board(mstrip, {2, 22, 5, 25}, 92);
        }
        zwasteregion* decided = regions_classify_tools(d_, true, &list);
        EXPECT_EQ(list, nullptr);
        ASSERT_EQ(wasteregion_list_count(decided), 3);
        EXPECT_EQ(decided->state, WASTE_FRAME);
        EXPECT_EQ(decided->next->state, WASTE_FRAME);
        EXPECT_EQ(decided->next->next->state, upper ? WASTE_UPPER_TOOL : WASTE_EDGE);
        EXPECT_TRUE(decided->fixed);
        wasteregion_list_free(&decided);
    }
}

TEST_F(WasteRegions, StatesSpreadFromTheEdgeAcrossCutsConflictsAndUnreachedGoLast)
{
    // A: the edge region round everything. B across a cut from A, C across a
    // cut from B, E across a cut from A and a joining line from C, F across
    // a cut from C; D touches nothing.
    zwasteregion* a = square_region(0, 0, 100, 100);
    zwasteregion* b = square_region(10, 10, 20, 20);
    zwasteregion* c = square_region(30, 30, 40, 40);
    zwasteregion* e = square_region(50, 5, 60, 8);
    zwasteregion* f = square_region(70, 70, 80, 80);
    zwasteregion* dd = square_region(85, 85, 90, 90);
    share(a, b, EDGE_CUT);
    share(b, c, EDGE_CUT);
    share(a, e, EDGE_CUT);
    share(c, e, EDGE_JOIN);
    share(c, f, EDGE_CUT);
    zwasteregion* list = nullptr;
    for (zwasteregion* r : {dd, f, e, c, b, a})
        wasteregion_append(r, &list);
    regions_order_states(d_, &list);
    std::vector<zwasteregion*> order;
    for (zwasteregion* r = list; r; r = r->next)
        order.push_back(r);
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order.front(), a);
    EXPECT_EQ(a->state, WASTE_FRAME);
    EXPECT_EQ(b->state, WASTE_ENCLOSED);   // across a cut from frame waste
    EXPECT_EQ(e->state, WASTE_ENCLOSED);
    EXPECT_EQ(c->state, WASTE_CONFLICT);   // B wants it framed, E (by the joining line) stripped
    EXPECT_EQ(order.back(), c);
    EXPECT_EQ(dd->state, WASTE_UNSET);     // never reached
    EXPECT_EQ(f->state, WASTE_UNSET);
    wasteregion_list_free(&list);
}

// A region whose boundary is one frame piece round the square.
zwasteregion* framed_square(float x0, float y0, float x1, float y1)
{
    zwasteregion* r = wasteregion_new();
    r->edges = regionedge_new();
    r->edges->kind = EDGE_FRAME;
    r->edges->chain = chain_from_corners(x0, y0, x1, y1);
    wasteregion_edges_update(r);
    return r;
}

zregionedge* loose_line(float x0, float y0, float x1, float y1)
{
    zregionedge* e = regionedge_new();
    e->kind = EDGE_JOIN;
    e->chain = item_new_line_xy(x0, y0, x1, y1);
    regionedge_box_update(e);
    return e;
}

TEST(WasteSplit, ARuleAcrossARegionCutsItInTwoWithAPartneredPair)
{
    struct Case {
        float x0, y0, x1, y1;
        int regions;
        bool stays_loose;
    } cases[] = {
        {5, 0, 5, 10, 2, false},       // both ends on the boundary
        {5, 10, 5, 0, 2, false},       // drawn the other way
        {5, 0, 5, 6, 1, false},        // one end only: dropped
        {5, 2, 5, 6, 1, true},         // no end on it: left for later
        {5, 0, 5, 0.004f, 1, true},    // too short
    };
    for (const Case& c : cases) {
        zwasteregion* list = framed_square(0, 0, 10, 10);
        zregionedge* loose = loose_line(c.x0, c.y0, c.x1, c.y1);
        regions_split_by_strip_edges(&loose, &list);
        ASSERT_EQ(wasteregion_list_count(list), c.regions) << c.y1;
        EXPECT_EQ(loose != nullptr, c.stays_loose) << c.y1;
        if (c.regions == 2) {
            for (zwasteregion* r = list; r; r = r->next) {
                zitem* outline = wasteregion_outline_copy(r);
                EXPECT_NEAR(path_signed_area(outline), 50.0, 1e-3);
                itemlist_free(&outline);
                int cuts = 0;
                for (zregionedge* e = r->edges; e; e = e->next)
                    if (e->kind == EDGE_CUT) {
                        ++cuts;
                        ASSERT_NE(e->partner, nullptr);
                        EXPECT_EQ(e->partner->partner, e);
                        EXPECT_NE(e->partner->owner, r);
                    }
                EXPECT_EQ(cuts, 1);
            }
        }
        regionedge_list_free(&loose);
        wasteregion_list_free(&list);
    }
}

// Two rules crossing in the middle of a square: the first cut splits the
// second at the crossing, and its halves cut the halves into quarters.
TEST(WasteSplit, CrossingRulesCutASquareIntoQuarters)
{
    zwasteregion* list = framed_square(0, 0, 10, 10);
    zregionedge* loose = loose_line(5, 0, 5, 10);
    loose->next = loose_line(0, 5, 10, 5);
    regions_split_by_strip_edges(&loose, &list);
    EXPECT_EQ(loose, nullptr);
    ASSERT_EQ(wasteregion_list_count(list), 4);
    for (zwasteregion* r = list; r; r = r->next) {
        zitem* outline = wasteregion_outline_copy(r);
        EXPECT_NEAR(path_signed_area(outline), 25.0, 1e-3);
        itemlist_free(&outline);
    }
    regionedge_list_free(&loose);
    wasteregion_list_free(&list);
}

// An item crossing the head piece at its very start and the next piece in
// its middle: the head stays whole and first, the next piece is cut in two.
TEST(WasteSplit, AnItemThroughAPieceStartSplitsOnlyTheOthers)
{
    zregionedge* list = loose_line(0, 0, 10, 0);
    zregionedge* head = list;
    list->next = loose_line(-5, 2, 5, 2);
    regionedge_box_update(list->next);
    zitem* cutter = item_new_line_xy(0, -5, 0, 5);
    edges_split_by_item(cutter, &list);
    std::vector<zregionedge*> order;
    for (zregionedge* e = list; e; e = e->next)
        order.push_back(e);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], head);
    EXPECT_NEAR(itemlist_length(order[0]->chain), 10.0, 1e-4);
    EXPECT_NEAR(itemlist_length(order[1]->chain), 5.0, 1e-3);
    EXPECT_NEAR(itemlist_length(order[2]->chain), 5.0, 1e-3);
    item_free(&cutter);
    regionedge_list_free(&list);
}

// Two regions sharing a pair of pieces of the kind.
void share(zwasteregion* a, zwasteregion* b, int32_t kind)
{
    zregionedge* p = regionedge_new();
    zregionedge* q = regionedge_new();
    p->kind = q->kind = kind;
    p->chain = item_new_line_xy(0, 0, 1, 0);
    q->chain = item_new_line_xy(1, 0, 0, 0);
    p->partner = q;
    q->partner = p;
    p->owner = a;
    q->owner = b;
    p->next = a->edges;
    a->edges = p;
    q->next = b->edges;
    b->edges = q;
}

TEST(WasteNeighbours, StatesAlternateAcrossCutsAndConflictsShow)
{
    struct Case {
        int32_t from;
        std::vector<int32_t> kinds;
        bool conflict;
        int32_t moved;
    } cases[] = {
        {WASTE_ENCLOSED, {EDGE_CUT}, false, WASTE_FRAME},
        {WASTE_ENCLOSED, {EDGE_JOIN}, false, WASTE_ENCLOSED},
        {WASTE_FRAME, {EDGE_CUT}, false, WASTE_ENCLOSED},
        {WASTE_LOWER_HOLE, {EDGE_CUT, EDGE_JOIN}, true, WASTE_ENCLOSED},
    };
    for (const Case& c : cases) {
        zwasteregion* r = wasteregion_new();
        zwasteregion* s = wasteregion_new();
        r->state = c.from;
        for (int32_t k : c.kinds)
            share(r, s, k);
        zwasteregion* list = s;
        EXPECT_EQ(region_neighbours_propagate(r, true, &list, nullptr), c.conflict);
        if (!c.conflict) {
            zwasteregion* queue = nullptr;
            region_neighbours_propagate(r, false, &list, &queue);
            EXPECT_EQ(list, nullptr);
            ASSERT_EQ(queue, s);
            EXPECT_EQ(s->state, c.moved);
            // A neighbour already of the other class conflicts.
            s->state = c.moved == WASTE_FRAME ? WASTE_ENCLOSED : WASTE_FRAME;
            list = s;
            EXPECT_TRUE(region_neighbours_propagate(r, true, &list, nullptr));
        }
        wasteregion_free(&r);
        wasteregion_free(&s);
    }
}

// A conflict region X at the head of a corridor X -cut- A -cut- B -join- C:
// X goes to the end with the corridor behind it, A in state 7 (the kind
// towards it is a cut), B in 6 after the cut, C in 6 after the joining line.
TEST(WasteNeighbours, AConflictRestatesTheCorridorBehindIt)
{
    zwasteregion* x = wasteregion_new();
    zwasteregion* a = wasteregion_new();
    zwasteregion* b = wasteregion_new();
    zwasteregion* c = wasteregion_new();
    share(x, a, EDGE_CUT);
    share(a, b, EDGE_CUT);
    share(b, c, EDGE_JOIN);
    x->state = WASTE_CONFLICT;
    zwasteregion* list = nullptr;
    for (zwasteregion* r : {x, a, b, c}) {
        r->state = r == x ? WASTE_CONFLICT : WASTE_UNSET;
        wasteregion_append(r, &list);
    }
    regions_resolve_conflicts(&list);
    std::vector<zwasteregion*> order;
    for (zwasteregion* r = list; r; r = r->next)
        order.push_back(r);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], x);
    EXPECT_EQ(order[1], a);
    EXPECT_EQ(order[2], b);
    EXPECT_EQ(order[3], c);
    EXPECT_EQ(x->state, WASTE_CONFLICT);
    EXPECT_EQ(a->state, WASTE_ALTERNATE);
    EXPECT_EQ(b->state, WASTE_CONFLICT);
    EXPECT_EQ(c->state, WASTE_CONFLICT);
    wasteregion_list_free(&list);
}

TEST(WasteSplit, RegionsThatOnlyAJoiningLinePartsBecomeOne)
{
    zwasteregion* a = square_region(0, 0, 10, 10);
    zwasteregion* b = square_region(10, 0, 20, 10);
    share(a, b, EDGE_JOIN);
    share(a, b, EDGE_CUT);
    zwasteregion* list = a;
    wasteregion_append(b, &list);
    regions_merge_virtual(&list);
    ASSERT_EQ(wasteregion_list_count(list), 1);
    int joins = 0, cuts = 0;
    for (zregionedge* e = list->edges; e; e = e->next) {
        joins += e->kind == EDGE_JOIN;
        cuts += e->kind == EDGE_CUT;
        EXPECT_EQ(e->owner, list);
    }
    EXPECT_EQ(joins, 0);
    EXPECT_EQ(cuts, 2);   // the cut pair now lies inside the one region
    wasteregion_list_free(&list);
}

zwasteregion* square_region(float x0, float y0, float x1, float y1)
{
    zwasteregion* r = wasteregion_new();
    r->outline = chain_from_corners(x0, y0, x1, y1);
    extent_init(&r->box);
    itemlist_extent(r->outline, &r->box);
    return r;
}

TEST_F(WasteRegions, ANarrowSlotBesideTheFrameIsCutOffAsAStrip)
{
    // A corner region (two rules from the one-up to the frame) reaches into a
    // notch of the one-up: 5 wide it is narrower than twice the strip
    // distance 4 and becomes a region of its own; 10 wide it stays.
    struct Case {
        const char* name;
        float notch;
        size_t regions;
    } cases[] = {{"N5.KVD", 5, 3}, {"N10.KVD", 10, 2}};
    bool first = true;
    for (const Case& c : cases) {
        next_case(&first);
        var_define(d_, "MSTRP.");
        var_set_real(d_, "MSTRP.SLOTW", 4);
        zdoc_tag* n = embed(c.name, 40, 40);
        zitemtree* s = section_find_line(n->root, 100);
        ASSERT_NE(s, nullptr);
        section_delete_line(s, 100);   // the bottom side gets the notch
        const float a = 15, b = 15 + c.notch;
        add_line(n, s, 100, 0, 0, a, 0);
        add_line(n, s, 110, a, 0, a, 20);
        add_line(n, s, 120, a, 20, b, 20);
        add_line(n, s, 130, b, 20, b, 0);
        add_line(n, s, 140, b, 0, 40, 0);
        place(c.name, 100, 20, 20);
        rule(50 + c.notch - 5, 20, 50 + c.notch - 5, 0);
        rule(20, 50, 0, 50);
        auto regions = build(WASTE_BUILD_TOOLS);
        ASSERT_EQ(regions.size(), c.regions) << c.name;
        if (c.regions == 3) {
            EXPECT_NEAR(regions[0].area, 100.0, 0.5);
            EXPECT_EQ(regions[0].state, WASTE_FRAME);
        }
    }
}

TEST_F(WasteRegions, AGapBesideAOneUpJoinedToTheFrameIsCutOffAndTheRestStaysWhole)
{
    // Rules above and below the left one-up part the waste; the right half
    // holds the one-up joined to the frame. A gap narrower than twice the
    // strip distance 4 between the two one-ups is cut off; what is left round
    // the joined one-up stays one region, without the joining pair.
    struct Case {
        const char* name;
        float x;
        std::vector<double> areas;
        std::vector<int> joins;
    } cases[] = {
        {"gap 5", 125, {200, 7400, 9200}, {0, 0, 0}},
        {"gap 10", 130, {7600, 9200}, {2, 0}},
    };
    bool first = true;
    for (const Case& c : cases) {
        next_case(&first);
        var_define(d_, "MSTRP.");
        var_set_real(d_, "MSTRP.SLOTW", 4);
        place("BOX.KVD", 100, 80, 30);
        place("BOX.KVD", 200, c.x, 30);
        rule(100, 30, 100, 0);
        rule(100, 70, 100, 100);
        auto regions = build(WASTE_BUILD_TOOLS);
        ASSERT_EQ(regions.size(), c.areas.size()) << c.name;
        for (size_t i = 0; i < regions.size(); ++i) {
            EXPECT_NEAR(regions[i].area, c.areas[i], 0.5) << c.name;
            EXPECT_EQ(regions[i].joins, c.joins[i]) << c.name;
            EXPECT_EQ(regions[i].state, WASTE_FRAME) << c.name;
        }
    }
}

TEST(WasteStrips, CloseCornersMeetsTrimsOrBridges)
{
    struct Item {
        float x0, y0, x1, y1;
        float sweep;   // 0: a line; else an arc of that sweep (radians)
    };
    auto make = [](const std::vector<Item>& items, int16_t type) {
        zitem* chain = nullptr;
        for (const Item& i : items) {
            const zcoord_tag a{i.x0, i.y0}, b{i.x1, i.y1};
            zitem* it = item_new_line_typed(&a, &b, type, 0);
            if (i.sweep != 0.0f) {
                arc_from_chord(&item_as_line(it)->seg, &a, &b, i.sweep);
            }
            itemlist_append(&chain, it);
        }
        return chain;
    };
    const float arc_a = static_cast<float>(240.0 * M_PI / 180.0), arc_b = static_cast<float>(300.0 * M_PI / 180.0);
    const float ax = 10 + 5 * std::cos(arc_a), ay = 3 + 5 * std::sin(arc_a);
    const float bx = 10 + 5 * std::cos(arc_b), by = 3 + 5 * std::sin(arc_b);
    struct Case {
        const char* name;
        bool closing;
        std::vector<Item> in;
        std::vector<std::pair<float, float>> points;   // start of every item, then the last end
        int16_t bridge_type;                            // rule type of an inserted line, 0: none
    } cases[] = {
        {"short of the corner: both extended", false,
         {{0, 0, 10, 0, 0}, {12, 2, 12, 10, 0}}, {{0, 0}, {12, 0}, {12, 10}}, 0},
        {"past the corner: both trimmed", false,
         {{0, 0, 14, 0, 0}, {12, -2, 12, 10, 0}}, {{0, 0}, {12, 0}, {12, 10}}, 0},
        {"the first would turn back: the one before it meets the second", false,
         {{0, 0, 10, 0, 0}, {10, 0, 10, 2, 0}, {12, -4, 20, -12, 0}}, {{0, 0}, {8, 0}, {20, -12}}, 0},
        {"the second would turn back: the first meets the one after it", false,
         {{0, 0, 10, 0, 0}, {12, 5, 12, 3, 0}, {12, 3, 16, -1, 0}}, {{0, 0}, {15, 0}, {16, -1}}, 0},
        {"parallel: a connecting line, a stripping rule's as type 1", false,
         {{0, 0, 10, 0, 0}, {10, 5, 0, 5, 0}}, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, 1},
        {"closing: the last meets the first", true,
         {{0, 0, 10, 0, 0}, {10, 0, 10, 10, 0}, {10, 10, 0, 10, 0}, {0, 8, 0, 2, 0}},
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 0},
        {"a line and an arc: the meeting that leaves less length", false,
         {{0, 0, 8, 0, 0}, {ax, ay, bx, by, arc_b - arc_a}}, {{0, 0}, {6, 0}, {bx, by}}, 0},
    };
    for (const Case& c : cases) {
        zitem* chain = make(c.in, 93);
        chain_close_corners(c.closing, &chain);
        std::vector<std::pair<float, float>> got;
        int16_t bridge = 0;
        for (zitem* it = chain; it; it = it->link) {
            const zcoord_tag s = item_start_point_val(it);
            got.emplace_back(s.x, s.y);
            if (it->type != 93)
                bridge = it->type;
            EXPECT_GE(item_length(it), 0.005f) << c.name;
        }
        zcoord_tag s{}, e{};
        chain_end_points(chain, &s, &e);
        got.emplace_back(e.x, e.y);
        ASSERT_EQ(got.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.points[i].first, 1e-3f) << c.name << " point " << i;
            EXPECT_NEAR(got[i].second, c.points[i].second, 1e-3f) << c.name << " point " << i;
        }
        EXPECT_EQ(bridge, c.bridge_type) << c.name;
        // Every item ends where the next starts and its length is its own.
        for (zitem* it = chain; it && it->link; it = it->link) {
            const zcoord_tag ie = item_end_point_val(it), ns = item_start_point_val(it->link);
            EXPECT_TRUE(point_same(&ie, &ns)) << c.name;
            zitem* one = item_copy(it);
            one->link = nullptr;
            const float kept = item_length(one);
            item_seg_recompute(one);
            EXPECT_NEAR(item_length(one), kept, 1e-3f) << c.name;
            item_free(&one);
        }
        itemlist_free(&chain);
    }
}

TEST(WasteStrips, ThinPiecesAreTestedWithTheirHoles)
{
    // A 20 by 20 square with a 10 by 10 hole, one of the two made of offset
    // sides (rule type 101): as one piece, it is narrow only when the offset
    // sides are the outer loop, and then goes whole.
    auto square = [](float x0, float y0, float x1, float y1, int16_t type, bool hole) {
        zitem* c = chain_from_corners(x0, y0, x1, y1);
        if (hole)
            chain_reverse(&c);
        for (zitem* it = c; it; it = it->link)
            it->type = type;
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c;
        return l;
    };
    struct Case {
        const char* name;
        int16_t outer, inner;
        int kept;   // loops left
    } cases[] = {
        {"offset sides round the hole: kept with its hole", 1, 101, 2},
        {"offset sides outside: narrow, dropped with its hole", 101, 1, 0},
    };
    for (const Case& c : cases) {
        zloop* hole = square(5, 5, 15, 15, c.inner, true);
        zloop* list = hole;   // the hole first: grouping does not hang on the order
        hole->next = square(0, 0, 20, 20, c.outer, false);
        section_drop_thin_pieces(3.0f, nullptr, &list);
        int n = 0;
        for (zloop* l = list; l; l = l->next)
            ++n;
        EXPECT_EQ(n, c.kept) << c.name;
        looplist_free(&list);
    }
}

}  // namespace
