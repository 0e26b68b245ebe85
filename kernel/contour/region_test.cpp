// Tests of the region booleans, the join of pieces into loops, the union of
// many regions, the classification helpers and clipping by regions.

#include "kernel/contour/region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_classify.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

using namespace contour_test;

namespace {

zitem* square(float x0, float y0, float x1, float y1)
{
    return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

std::vector<double> areas(const zloop* l)
{
    std::vector<double> v;
    for (; l != nullptr; l = l->next) v.push_back(std::fabs(path_signed_area(l->items)));
    return v;
}

std::vector<double> boolean(zitem* a, zitem* b, int16_t mode)
{
    zloop* loops = nullptr;
    region_boolean(a, b, nullptr, mode, &loops);
    std::vector<double> v = areas(loops);
    for (const zloop* l = loops; l != nullptr; l = l->next) {
        zcoord_tag s, e;
        chain_end_points(l->items, &s, &e);
        EXPECT_TRUE(point_same(&s, &e));
        EXPECT_EQ(l->group, 1000);
        EXPECT_EQ(std::string(l->name, 10), "H         ");
    }
    looplist_free(&loops);
    return v;
}

}  // namespace

TEST(RegionBoolean, FourModesOfTwoOverlappingSquares)
{
    state_scope state;
    const double want[4] = {25.0, 75.0, 75.0, 175.0};
    for (int16_t mode = 0; mode < 4; ++mode) {
        zitem* a = square(0, 0, 10, 10);
        std::vector<double> got = boolean(a, square(5, 5, 15, 15), mode);
        ASSERT_EQ(got.size(), 1u) << mode;
        EXPECT_NEAR(got[0], want[mode], 1e-2) << mode;
        itemlist_free(&a);
    }
}

TEST(RegionBoolean, SharedEdgeUnitesIntoOneRectangle)
{
    state_scope state;
    zitem* a = square(0, 0, 10, 10);
    std::vector<double> got = boolean(a, square(10, 0, 20, 10), REGION_OR);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0], 200.0, 1e-2);
    // A shares part of B's edge: still one outline.
    got = boolean(a, square(10, 2, 15, 6), REGION_OR);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0], 120.0, 1e-2);
    itemlist_free(&a);
}

TEST(RegionBoolean, CombineWithoutCrossings)
{
    state_scope state;
    zitem* a = square(0, 0, 10, 10);
    zitemtree* at = loop_tree_build(a);
    zloop* loops = nullptr;
    zitem* b = square(2, 2, 4, 4);
    zitem* b_first = b;
    region_combine(a, at, b, nullptr, REGION_AND, &loops);
    ASSERT_EQ(looplist_count(loops), 1);
    EXPECT_EQ(loops->items, b_first);   // B itself, unchanged
    EXPECT_NEAR(path_signed_area(loops->items), 4.0, 1e-4);
    looplist_free(&loops);
    region_combine(a, at, square(2, 2, 4, 4), nullptr, REGION_B_MINUS_A, &loops);
    EXPECT_EQ(loops, nullptr);
    // Disjoint: nothing in mode 0, B in mode 2.
    region_combine(a, at, square(20, 0, 24, 4), nullptr, REGION_AND, &loops);
    EXPECT_EQ(loops, nullptr);
    region_combine(a, at, square(20, 0, 24, 4), nullptr, REGION_B_MINUS_A, &loops);
    ASSERT_EQ(looplist_count(loops), 1);
    EXPECT_NEAR(path_signed_area(loops->items), 16.0, 1e-4);
    looplist_free(&loops);
    // A inside B in mode 0 gives a copy of A.
    region_combine(a, at, square(-1, -1, 11, 11), nullptr, REGION_AND, &loops);
    ASSERT_EQ(looplist_count(loops), 1);
    EXPECT_NEAR(path_signed_area(loops->items), 100.0, 1e-3);
    looplist_free(&loops);
    // Crossing regions in mode 2: the rest of B, nested and grouped.
    region_combine(a, at, square(5, 5, 15, 15), nullptr, REGION_B_MINUS_A, &loops);
    ASSERT_EQ(looplist_count(loops), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(loops->items)), 75.0, 1e-2);
    looplist_free(&loops);
    itemtree_free(&at);
}

TEST(RegionBoolean, HoleResultIsNestedAndJoined)
{
    state_scope state;
    zitem* a = square(0, 0, 10, 10);
    zitemtree* at = loop_tree_build(a);
    zloop* loops = nullptr;
    // B is A with a crossing notch; A minus a small square that touches nothing
    // goes through the boolean when asked for the union.
    region_combine(a, at, square(4, 4, 6, 6), nullptr, REGION_OR, &loops);
    ASSERT_EQ(looplist_count(loops), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(loops->items)), 100.0, 1e-2);
    looplist_free(&loops);
    itemtree_free(&at);
}

TEST(PiecesBuildLoops, GapsAndBridgesAndSlivers)
{
    state_scope state;
    auto run = [](zitem* p1, zitem* p2, zitem* bridge) {
        zchainpiece* wanted = nullptr;
        zchainpiece* bridging = nullptr;
        chainpiece_append(p1, &wanted);
        chainpiece_append(p2, &wanted);
        if (bridge != nullptr) chainpiece_append(bridge, &bridging);
        zloop* loops = nullptr;
        pieces_build_loops(&wanted, &bridging, true, 1, &loops);
        std::vector<double> v = areas(loops);
        looplist_free(&loops);
        return v;
    };
    // A gap of 0.01 closes by the search radius.
    std::vector<double> got = run(polyline({{0, 0}, {10, 0}, {10, 10}}, false),
                                  polyline({{9.99f, 10}, {0, 10}, {0, 0}}, false), nullptr);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0], 100.0, 0.2);
    // A gap of 0.03 does not, unless a boundary piece bridges it.
    got = run(polyline({{0, 0}, {10, 0}, {10, 10}}, false), polyline({{9.97f, 10}, {0, 10}, {0, 0}}, false),
              nullptr);
    EXPECT_TRUE(got.empty());
    got = run(polyline({{0, 0}, {10, 0}, {10, 10}}, false), polyline({{9.97f, 10}, {0, 10}, {0, 0}}, false),
              line(10.5f, 10, 9, 10));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0], 100.0, 0.2);

    // Slivers: area below 0.75 * 0.005 per unit of length goes.
    auto closed = [](float h) {
        zchainpiece* wanted = nullptr;
        zchainpiece* bridging = nullptr;
        chainpiece_append(square(0, 0, 10, h), &wanted);
        zloop* loops = nullptr;
        pieces_build_loops(&wanted, &bridging, true, 1, &loops);
        const int n = looplist_count(loops);
        looplist_free(&loops);
        return n;
    };
    EXPECT_EQ(closed(0.005f), 0);
    EXPECT_EQ(closed(0.01f), 1);
}

// Bridge mode 0: where no bridging piece (nor a combination of two) leads
// from the chain's end to a wanted piece, a bridging piece that leads to the
// start of another bridging piece is taken, and so on along a run of them.
TEST(PiecesBuildLoops, BridgesChainThroughOtherBridgesInModeZero)
{
    state_scope state;
    for (const int run_length : {1, 2, 3, 4}) {
        zchainpiece* wanted = nullptr;
        zchainpiece* bridging = nullptr;
        chainpiece_append(line(0, 0, 10, 0), &wanted);
        chainpiece_append(polyline({{10, 12}, {0, 12}, {0, 0}}, false), &wanted);
        const float step = 12.0f / static_cast<float>(run_length);
        for (int i = 0; i < run_length; ++i)
            chainpiece_append(line(10, i * step, 10, (i + 1) * step), &bridging);
        zloop* loops = nullptr;
        pieces_build_loops(&wanted, &bridging, true, 0, &loops);
        std::vector<double> got = areas(loops);
        looplist_free(&loops);
        ASSERT_EQ(got.size(), 1u) << run_length;
        EXPECT_NEAR(got[0], 120.0, 0.01) << run_length;
    }
}

TEST(PiecesBuildLoops, TakeBackBeyondManyPiecesCutsAtTheRightTail)
{
    state_scope state;
    // A staircase of 400 one-item pieces that never closes, then a piece that
    // turns away: every take-back must cut where its piece began.
    zchainpiece* wanted = nullptr;
    zchainpiece* bridging = nullptr;
    for (int i = 0; i < 400; ++i) chainpiece_append(line(i * 0.1f, 0, (i + 1) * 0.1f, 0), &wanted);
    chainpiece_append(line(100, 100, 101, 100), &bridging);
    zloop* loops = nullptr;
    pieces_build_loops(&wanted, &bridging, true, 1, &loops);
    EXPECT_EQ(loops, nullptr);   // nothing closes; nothing leaks or breaks
}

TEST(RegionUnion, InnerRegionDisappears)
{
    state_scope state;
    zregionnode* regions = nullptr;
    region_node_close(square(0, 0, 10, 10), &regions);
    region_node_close(square(2, 2, 4, 4), &regions);
    region_node_close(square(8, 8, 14, 14), &regions);
    zloop* loops = nullptr;
    int16_t count = 0;
    regionlist_union(&regions, false, true, true, false, 1, &loops, &count);
    EXPECT_EQ(regions, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(std::fabs(path_signed_area(loops->items)), 132.0, 1e-2);
    looplist_free(&loops);
}

TEST(RegionClassify, DuplicatesAndTwinBridges)
{
    state_scope state;
    zchainpiece* kept = nullptr;
    zchainpiece* list = nullptr;
    chainpiece_append(square(0, 0, 1, 1), &list);                                 // no partner: freed
    chainpiece_append(line(5, 5, 6, 6), &list);                                    // open: stays
    chainpiece_append(square(2, 0, 3, 1), &list);                                  // same sense twice: one kept
    chainpiece_append(square(2, 0, 3, 1), &list);
    chainpiece_append(polyline({{7, 0}, {8, 0}, {8, 1}, {7, 1}}, true), &list);    // opposite sense: both go
    chainpiece_append(polyline({{7, 0}, {7, 1}, {8, 1}, {8, 0}}, true), &list);
    pieces_drop_duplicate_loops(&kept, &list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(itemlist_count(list->items), 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_NEAR(path_signed_area(kept->items), 1.0, 1e-5);
    chainpiece_list_free(&kept);
    chainpiece_list_free(&list);

    zitem* c = chain({line(0, 0, 1, 0, 99), line(1, 0, 0, 0, 99), line(2, 0, 3, 0, 99), line(2, 0, 3, 0, 99)});
    chain_mark_twin_bridges(c);
    std::vector<int16_t> types;
    for (zitem* it = c; it != nullptr; it = it->link) types.push_back(it->type);
    EXPECT_EQ(types, (std::vector<int16_t>{32767, 32767, 99, 99}));
    itemlist_free(&c);
}

TEST(RegionClassify, SlitLineBetweenOppositeBoundaries)
{
    state_scope state;
    // A square with a slit cut in from the right: the slit's two sides are
    // opposite lines 0.02 apart; a line along the slit's middle lies inside.
    zitem* region = polyline({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {10, 5}, {10, 10}, {0, 10}}, true);
    zitemtree* rt = loop_tree_build(region);
    zitem* probe = line(6, 5, 9, 5);
    chain_classify_by_region(rt, false, probe);
    EXPECT_EQ(probe->line, SIDE_INSIDE);
    item_free(&probe);
    itemtree_free(&rt);
}

TEST(RegionClip, SidesAndRetyping)
{
    state_scope state;
    zitem* region = square(0, 0, 10, 10);
    {
        zitem* c = line(-5, 5, 15, 5);
        items_clip_by_region(region, nullptr, 0, 0, 0, &c);
        ASSERT_EQ(itemlist_count(c), 1);
        EXPECT_NEAR(item_length(c), 10.0f, 0.02f);
        itemlist_free(&c);
        c = line(-5, 5, 15, 5);
        items_clip_by_region(region, nullptr, 1, 0, 0, &c);
        ASSERT_EQ(itemlist_count(c), 2);
        EXPECT_NEAR(itemlist_length(c), 10.0f, 0.04f);
        itemlist_free(&c);
    }
    {   // Without re-typing a crease on the boundary stays, a cut goes.
        zitem* c = chain({line(0, 0, 10, 0, 2), line(10, 0, 10, 10, 1)});
        items_clip_by_region(region, nullptr, 0, 0, 0, &c);
        ASSERT_EQ(itemlist_count(c), 1);
        EXPECT_EQ(c->type, 2);
        itemlist_free(&c);
    }
    {   // Re-typing: outside cut 34, outside crease 31, 31 stays, a cut on the boundary goes.
        zitem* c = chain({line(20, 0, 30, 0, 1), line(20, 5, 30, 5, 2), line(20, 8, 30, 8, 31),
                          line(10, 0, 10, 10, 1), line(2, 2, 3, 3, 1)});
        items_clip_by_region(region, nullptr, 0, 1, 0, &c);
        std::vector<int16_t> types;
        for (zitem* it = c; it != nullptr; it = it->link) types.push_back(it->type);
        EXPECT_EQ(types, (std::vector<int16_t>{34, 31, 31, 1}));
        itemlist_free(&c);
    }
    {   // A new type 5 for the unwanted side spares type 102.
        zitem* c = chain({line(20, 0, 30, 0, 1), line(20, 5, 30, 5, 102), line(2, 2, 3, 3, 1)});
        items_clip_by_region(region, nullptr, 0, 1, 5, &c);
        std::vector<int16_t> types;
        for (zitem* it = c; it != nullptr; it = it->link) types.push_back(it->type);
        EXPECT_EQ(types, (std::vector<int16_t>{5, 102, 1}));
        itemlist_free(&c);
    }
    {   // Keep-boundary keeps a cut on the boundary.
        zitem* c = line(10, 0, 10, 10, 1);
        items_clip_by_region_ex(zclipargs{region, nullptr, 0, 0, 0, 1, &c});
        EXPECT_EQ(itemlist_count(c), 1);
        itemlist_free(&c);
    }
    itemlist_free(&region);
}

TEST(RegionClip, ChainRegionsWithAHole)
{
    state_scope state;
    zitem* region = square(0, 0, 10, 10);
    itemlist_concat(square(3, 3, 7, 7), &region);
    zitem* c = chain({line(-5, 5, 15, 5), line(1, 1, 2, 1), line(4, 4, 5, 4)});
    items_clip_by_chain_regions(region, 0, 0, &c);
    // Inside the outline but not in the hole: 0..3 and 7..10 of the long line, and the small line at y = 1.
    EXPECT_NEAR(itemlist_length(c), 7.0f, 0.1f);
    itemlist_free(&c);
    itemlist_free(&region);
}

TEST(RegionClip, StraightBeziersBecomeLines)
{
    zitem* c = chain({bezier({0, 0}, {1, 0}, {2, 0}, {3, 0}), bezier({0, 0}, {1, 0.01f}, {2, 0}, {3, 0})});
    chain_beziers_to_lines(&c);
    EXPECT_EQ(c->kind, TLINE);
    EXPECT_EQ(c->link->kind, TBEZIER);
    itemlist_free(&c);
}

TEST(RegionUnion, SectionRegionsUniteIntoTheTarget)
{
    state_scope state;
    zitemtree* target = tree_over(square(0, 0, 10, 10));
    zitemtree* source = tree_over(square(5, 5, 15, 15));
    section_union_regions(zunionargs{0, source, nullptr, 0, target});
    zitem* list = nullptr;
    section_item_list(target, &list);
    zitem* copy = itemlist_copy(list);
    EXPECT_NEAR(std::fabs(path_signed_area(copy)), 175.0, 1e-2);
    itemlist_free(&copy);
    itemtree_free(&target);
}
