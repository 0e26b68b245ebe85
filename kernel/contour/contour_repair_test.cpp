// Contour repairs: the nearest open ends joined (turning chains round, a
// bridge for a gap), nothing joined past the limit, small own gaps closed.

#include "kernel/contour/contour_repair.h"

#include <gtest/gtest.h>

#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"

#include <array>
#include <cmath>
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/chain.h"

namespace {

using contour_test::polyline;

// A record from the free list keeps the fields of the contour it was; the
// gap closing reads the state, so the test fills it as a maker does.
zcontour* contour_of(zitem* chain)
{
    zcontour* c = contour_new();
    c->items = chain;
    c->state = 0;
    return c;
}

TEST(ContoursJoinNearest, NearestEndsMeetAndTheResultCloses)
{
    // Two halves of a 10 x 10 square, the second drawn backwards, 0.2 apart
    // at one joint and 0.05 at the other.
    zcontour* list = nullptr;
    contourlist_append(contour_of(polyline({{0, 0}, {10, 0}, {10, 10}}, false)), &list);
    contourlist_append(contour_of(polyline({{0, 0.05f}, {0, 10}, {9.8f, 10}}, false)), &list);
    EXPECT_TRUE(contours_join_nearest(0.3f, &list));
    ASSERT_EQ(contourlist_count(list), 1);
    zitem* c = list->items;
    zcoord_tag s{}, e{};
    chain_end_points(c, &s, &e);
    EXPECT_NEAR(s.x, e.x, 1e-4);
    EXPECT_NEAR(s.y, e.y, 1e-4);
    EXPECT_NEAR(std::fabs(path_signed_area(c)), 100.0, 0.5);
    contourlist_free(&list);
}

TEST(ContoursJoinNearest, EndsFartherThanTheLimitStayApart)
{
    zcontour* list = nullptr;
    contourlist_append(contour_of(polyline({{0, 0}, {10, 0}}, false)), &list);
    contourlist_append(contour_of(polyline({{10.5f, 0}, {20, 0}}, false)), &list);
    EXPECT_FALSE(contours_join_nearest(0.3f, &list));
    EXPECT_EQ(contourlist_count(list), 2);
    contourlist_free(&list);
}

TEST(ChainCloseSmallGap, OnlyGapsBelowTheLimitAndTheLengthShareClose)
{
    const struct {
        float gap, limit, factor;
        bool closes;
    } cases[] = {{0.2f, 0.3f, 0.1f, true}, {0.2f, 0.1f, 0.1f, false}, {0.2f, 0.3f, 0.005f, false}};
    for (const auto& k : cases) {
        zitem* c = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, k.gap}}, false);
        int before = itemlist_count(c);
        EXPECT_FALSE(chain_close_small_gap(k.limit, k.factor, &c));
        EXPECT_EQ(itemlist_count(c), before + (k.closes ? 1 : 0));
        itemlist_free(&c);
    }
}

}  // namespace

namespace {

TEST(ContoursCloseGaps, EndsJoinEndsOrSplitTheContourTheyReach)
{
    // Two collinear cut lines 0.3 apart become one chain with a bridge; a
    // third line ending 0.2 below the middle of a fourth splits it there.
    zcontour* list = nullptr;
    contourlist_append(contour_of(polyline({{0, 0}, {10, 0}}, false)), &list);
    contourlist_append(contour_of(polyline({{10.3f, 0}, {20, 0}}, false)), &list);
    contourlist_append(contour_of(polyline({{5, 20}, {5, 10.2f}}, false)), &list);
    contourlist_append(contour_of(polyline({{0, 10}, {10, 10}}, false)), &list);
    contours_close_gaps(0.5f, nullptr, &list);
    ASSERT_EQ(contourlist_count(list), 4);
    EXPECT_EQ(itemlist_count(list->items), 3);
    EXPECT_NEAR(itemlist_length(list->items), 20.0f, 1e-4);
    zcoord_tag s{}, e{};
    chain_end_points(list->next->items, &s, &e);
    EXPECT_NEAR(e.y, 10.0f, 1e-5);   // the third line reaches the fourth
    chain_end_points(list->next->next->items, &s, &e);
    EXPECT_NEAR(e.x, 5.0f, 1e-5);    // the fourth split at the foot
    chain_end_points(list->next->next->next->items, &s, &e);
    EXPECT_NEAR(s.x, 5.0f, 1e-5);
    contourlist_free(&list);
}

TEST(ContoursCloseGaps, JointsNearAThirdEndOrTheClashListWaitOrStay)
{
    // Three lines ending near one point: the first pass refuses (a third end
    // is near); the second joins the first two and brings the third to the
    // middle of their bridge, which splits the joined chain. Ends near a
    // clash-list end stay open in both passes.
    for (bool clash : {false, true}) {
        zcontour* list = nullptr;
        contourlist_append(contour_of(polyline({{0, 0}, {10, 0}}, false)), &list);
        contourlist_append(contour_of(polyline({{10.1f, 0}, {20, 0}}, false)), &list);
        contourlist_append(contour_of(polyline({{10.05f, 0.3f}, {10.05f, 10}}, false)), &list);
        zcontour* other = nullptr;
        if (clash)
            contourlist_append(contour_of(polyline({{10, -0.1f}, {10, -10}}, false)), &other);
        contours_close_gaps(0.5f, other, &list);
        ASSERT_EQ(contourlist_count(list), 3) << clash;
        int items = 0;
        for (zcontour* c = list; c; c = c->next)
            items += itemlist_count(c->items);
        EXPECT_EQ(items, clash ? 3 : 6) << clash;
        if (!clash) {
            zcoord_tag s{}, e{};
            chain_end_points(list->next->next->items, &s, &e);
            EXPECT_NEAR(s.x, 10.05f, 1e-5);
            EXPECT_NEAR(s.y, 0.0f, 1e-5);
        }
        contourlist_free(&list);
        contourlist_free(&other);
    }
}

TEST(ContourRepairQueries, EndsBoxesAndDistances)
{
    zitem* chain = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    zcontour* c = contour_of(chain);
    contour_box_update(c);
    const zcoord_tag p{9, 1}, q{10.004f, 10.004f}, far{30, 30};
    zcoord_tag out{};
    item_ends_nearest(chain, &p, &out);
    EXPECT_FLOAT_EQ(out.x, 10);
    EXPECT_FLOAT_EQ(out.y, 0);
    item_end_nearest(chain->link, &far, &out);
    EXPECT_FLOAT_EQ(out.y, 10);
    EXPECT_TRUE(point_in_box_tol(&q, &c->box));
    EXPECT_FALSE(point_in_box_tol(&far, &c->box));
    const zcoord_tag on{5, 0.009f}, off{5, 0.02f};
    EXPECT_TRUE(point_near_contours(&on, c));
    EXPECT_FALSE(point_near_contours(&off, c));
    EXPECT_TRUE(ends_near_list(c, &far, &q, 0.01f));
    EXPECT_FALSE(ends_near_list(c, &far, &p, 0.01f));
    zitem* across = polyline({{2, -0.1f}, {2, 0.3f}}, false);   // its quarter point lies on it
    zitem* beside = polyline({{2, 0.2f}, {8, 0.2f}}, false);
    EXPECT_FALSE(item_mid_off_contour(c, across));
    EXPECT_TRUE(item_mid_off_contour(c, beside));
    EXPECT_TRUE(items_on_contour_count(c, beside, 0.25f));
    EXPECT_FALSE(items_on_contour_count(c, beside, 0.15f));
    itemlist_free(&across);
    itemlist_free(&beside);
    contourlist_free(&c);
}

TEST(ContourRepairQueries, FirstPairJoinsTurningChainsWithoutABridge)
{
    zcontour* list = nullptr;
    contourlist_append(contour_of(polyline({{0, 0}, {10, 0}}, false)), &list);
    contourlist_append(contour_of(polyline({{20, 0}, {10.1f, 0}}, false)), &list);
    EXPECT_FALSE(contours_join_first_pair(0.05f, &list));
    EXPECT_TRUE(contours_join_first_pair(0.2f, &list));
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_EQ(itemlist_count(list->items), 2);
    EXPECT_FLOAT_EQ(item_start_point_val(list->items->link).x, 10.1f);
    contourlist_free(&list);
}

TEST(ChainRepairs, ShortItemsDropAndType107EndsAreReached)
{
    // A 0.05 jog between two lines meeting at a right angle: the neighbours
    // meet at their crossing.
    zitem* l = polyline({{0, 0}, {10, 0}, {10.05f, 0.05f}, {10.05f, 40}}, false);
    chain_drop_short_items(0.1f, &l);
    ASSERT_EQ(itemlist_count(l), 2);
    EXPECT_NEAR(item_end_point_val(l).x, 10.05f, 1e-4);
    EXPECT_NEAR(item_start_point_val(l->link).y, 0.0f, 1e-4);
    // The chain's ends reach the 107 ends within 30, not beyond.
    zitem* marks = polyline({{-5, 0}, {-5, -3}}, false);
    itemlist_fill_type(marks, 107);
    const zcoord_tag m0{50, 10}, m1{60, 10};
    itemlist_append(&marks, item_new_line_typed(&m0, &m1, 107, 0));
    chain_extend_to_type107(marks, &l);
    EXPECT_EQ(itemlist_count(l), 3);
    EXPECT_EQ(l->type, 107);
    EXPECT_FLOAT_EQ(item_start_point_val(l).x, -5);
    itemlist_free(&marks);
    itemlist_free(&l);
}

}  // namespace

namespace {

TEST(ContoursCloseGaps, ARowOfPiecesBecomesOneUnbrokenChain)
{
    // Five 9.9 long pieces 0.1 apart, every other one drawn backwards.
    zcontour* list = nullptr;
    for (int k = 0; k < 5; k++) {
        const float x0 = 10.0f * k, x1 = x0 + 9.9f;
        contourlist_append(contour_of(k % 2 ? polyline({{x1, 0}, {x0, 0}}, false) : polyline({{x0, 0}, {x1, 0}}, false)),
                           &list);
    }
    contours_close_gaps(0.5f, nullptr, &list);
    ASSERT_EQ(contourlist_count(list), 1);
    EXPECT_EQ(itemlist_count(list->items), 9);
    for (const zitem* it = list->items; it->link; it = it->link) {
        const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(it->link);
        EXPECT_NEAR(e.x, s.x, 1e-5);
    }
    EXPECT_NEAR(list->box.xmax - list->box.xmin, 49.9f, 1e-3);
    contourlist_free(&list);
}

}  // namespace

namespace {

zloop* square_loops(std::initializer_list<std::array<float, 3>> squares)
{
    zloop* list = nullptr;
    for (const auto& q : squares) {
        zloop* l = nullptr;
        loop_new(&l);
        const float x = q[0], y = q[1], s = q[2];
        l->items = polyline({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}, true);
        looplist_append(l, &list);
    }
    return list;
}

TEST(LoopsMerge, TouchingLoopsUniteIntoOne)
{
    // A row of four unit squares sharing edges and one square apart.
    zloop* list = square_loops({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {6, 0, 1}});
    loops_merge_touching(&list);
    ASSERT_EQ(looplist_count(list), 2);
    EXPECT_NEAR(std::fabs(path_signed_area(list->items)), 4.0, 1e-4);
    EXPECT_NEAR(std::fabs(path_signed_area(list->next->items)), 1.0, 1e-4);
    looplist_free(&list);
}

TEST(LoopsMerge, OverlapsUniteOnlyWhenLittleAreaIsLost)
{
    // Overlaps of 0.05 and of a half: the first union keeps 0.975 of the
    // areas' sum, the second 0.75 and is refused.
    struct zcase {
        float shift;
        int left;
        double area;
    };
    for (zcase c : {zcase{0.95f, 1, 1.95}, zcase{0.5f, 2, 1.0}}) {
        zloop* list = square_loops({{0, 0, 1}, {c.shift, 0, 1}});
        list = loops_merge_overlapping(list);
        ASSERT_EQ(looplist_count(list), c.left) << c.shift;
        EXPECT_NEAR(std::fabs(path_signed_area(list->items)), c.area, 1e-3) << c.shift;
        looplist_free(&list);
    }
}

}  // namespace

namespace {

TEST(ChainRepairs, ArcsOfOneCircleMergeOthersStay)
{
    // Two quarter arcs of one circle merge into a half; a quarter of radius
    // 5 followed by one of radius 3 (tangent at the joint) stays apart.
    zitem* l = item_new_arc_radius(5, 0, 0, 5, 5);
    itemlist_append(&l, item_new_arc_radius(0, 5, -5, 0, 5));
    const float length = itemlist_length(l);
    arcs_merge_collinear(l);
    ASSERT_EQ(itemlist_count(l), 1);
    EXPECT_NEAR(item_length(l), length, 1e-3);
    itemlist_free(&l);
    zitem* m = item_new_arc_radius(5, 0, 0, 5, 5);
    itemlist_append(&m, item_new_arc_radius(0, 5, -3, 2, 3));
    arcs_merge_collinear(m);
    EXPECT_EQ(itemlist_count(m), 2);
    itemlist_free(&m);
}

TEST(ChainRepairs, ItemsAlongFoldLinesAreDropped)
{
    // A fold line along two sides of a box (the box must hold a mid point).
    zcontour* folds = contour_of(polyline({{0, 0}, {10, 0}, {10, 10}}, false));
    itemlist_fill_type(folds->items, 2);
    contour_box_update(folds);
    zitem* l = polyline({{2, 0.03f}, {8, 0.03f}}, false);
    itemlist_concat(polyline({{2, 0.06f}, {8, 0.06f}}, false), &l);
    items_drop_near_fold_lines(folds, &l);
    ASSERT_EQ(itemlist_count(l), 1);
    EXPECT_FLOAT_EQ(item_start_point_val(l).y, 0.06f);
    itemlist_fill_type(folds->items, 0);   // lines of code 0 are no fold lines
    items_drop_near_fold_lines(folds, &l);
    itemlist_concat(polyline({{2, 0.01f}, {8, 0.01f}}, false), &l);
    items_drop_near_fold_lines(folds, &l);
    EXPECT_EQ(itemlist_count(l), 2);
    itemlist_free(&l);
    contourlist_free(&folds);
}

}  // namespace

namespace {

TEST(ChainRepairs, JogsBetweenACutAndAnotherRuleAreRemoved)
{
    // A 10 x 10 outline with a 0.3 spike at its corner (10, 0) between the
    // cut bottom edge and the right edge: the spike goes and the edges meet
    // at the corner when the right edge is a crease and the chain has six
    // items; both edges cut, or five items, leave it.
    struct zcase {
        int right_type;
        bool five;
        bool removed;
    };
    for (zcase c : {zcase{2, false, true}, zcase{1, false, false}, zcase{2, true, false}}) {
        zitem* l = polyline({{0, 0}, {10, 0}, {10.3f, 0.02f}, {10, 0.05f}}, false);
        zitem* right = polyline({{10, 0.05f}, {10, 10}}, false);
        itemlist_fill_type(right, static_cast<int16_t>(c.right_type));
        itemlist_concat(right, &l);
        itemlist_concat(c.five ? polyline({{10, 10}, {0, 0}}, false) : polyline({{10, 10}, {0, 10}, {0, 0}}, false),
                        &l);
        const int before = itemlist_count(l);
        EXPECT_EQ(chain_remove_jogs(0.3f, 0, &l), c.removed) << c.right_type << c.five;
        EXPECT_EQ(itemlist_count(l), c.removed ? before - 2 : before);
        if (c.removed) {
            EXPECT_NEAR(item_end_point_val(l).x, 10.0f, 1e-4);
            EXPECT_NEAR(item_start_point_val(l->link).y, 0.0f, 1e-4);
        }
        itemlist_free(&l);
    }
}

}  // namespace

namespace {

TEST(ChainSmoothShortRuns, ShortItemsGoIntoAStraightNeighbourOfTheirCode)
{
    using contour_test::line;
    struct zcase {
        float jog;     // how far the short item's far end lies off the line
        int16_t code;  // of the short item
        int16_t next_code;
        int expect_items;
    };
    const zcase cases[] = {
        {0.02f, 2, 2, 2},   // taken into the item before it
        {0.05f, 2, 2, 3},   // too far off the line
        {0.02f, 3, 3, 3},   // perforations are not walked
        {0.02f, 99, 99, 3}, // nor left-out items
        {0.02f, 2, 5, 2},   // only the one before shares the code: still taken
    };
    for (const zcase& c : cases) {
        zitem* chain = line(0, 0, 10, 0, 2);
        chain->link = line(10, 0, 10.02f, c.jog, c.code);
        chain->link->link = line(10.02f, c.jog, 20, c.jog, c.next_code);
        chain_smooth_short_runs(0.04f, 0.04f, &chain);
        EXPECT_EQ(itemlist_count(chain), c.expect_items) << c.jog << " " << c.code;
        zcoord_tag s{}, e{};
        chain_end_points(chain, &s, &e);
        EXPECT_FLOAT_EQ(e.x, 20.0f);
        if (c.expect_items == 2) {
            EXPECT_FLOAT_EQ(item_end_point_val(chain).x, 10.02f);
        }
        itemlist_free(&chain);
    }
}

}  // namespace

namespace {

using contour_test::line;

TEST(ChainRepairs, EndsSplitTheNearestChainItemsButNotConnectors)
{
    // The list's item ends at (5, 0.05): the chain's first line is split
    // there; a line of code 105 as near is not, nor is a foot near an end.
    struct zcase {
        float end_x;
        int16_t code;
        int items;
    };
    for (zcase c : {zcase{5, 1, 3}, zcase{5, 105, 2}, zcase{0.05f, 1, 2}}) {
        zitem* chain = line(0, 0, 10, 0, c.code);
        chain->link = line(10, 0, 10, 10);
        zitem* list = line(c.end_x, 5, c.end_x, 0.05f);
        items_split_at_crossings(list, chain, 0.1f, 0.1f);
        EXPECT_EQ(itemlist_count(chain), c.items) << c.end_x << " " << c.code;
        if (c.items == 3) {
            EXPECT_FLOAT_EQ(item_end_point_val(chain).x, 5.0f);
        }
        itemlist_free(&chain);
        itemlist_free(&list);
    }
}

TEST(ChainRepairs, OverlapsAndConnectorRunsDrop)
{
    // An item lying on the one before it goes.
    zitem* a = polyline({{0, 0}, {10, 0}}, false);
    a->link = line(4, 0, 6, 0);
    a->link->link = line(10, 0, 10, 10);
    EXPECT_TRUE(chain_drop_overlaps(&a));
    EXPECT_EQ(itemlist_count(a), 2);
    itemlist_free(&a);

    // A loop-back run between two connectors that meet goes; then the two
    // connectors of code 105 in a row of more than three items become cuts.
    zitem* b = line(0, 0, 10, 0);
    b->link = line(10, 0, 12, 0, 105);
    b->link->link = line(12, 0, 12, 1);
    b->link->link->link = line(12, 1, 12, 0);
    b->link->link->link->link = line(12, 0, 14, 0, 105);
    b->link->link->link->link->link = line(14, 0, 20, 0);
    EXPECT_TRUE(chain_drop_overlaps(&b));
    const std::vector<zitem*> v = itemlist_to_vector(b);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1]->type, 1);
    EXPECT_EQ(v[2]->type, 1);
    itemlist_free(&b);

    // Nothing to do: no change reported.
    zitem* c = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    EXPECT_FALSE(chain_drop_overlaps(&c));
    itemlist_free(&c);
}

TEST(ChainRepairs, PointageThreeItemsGiveTheirCodeToTheChain)
{
    zitem* chain = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    zitem* list = line(2, 0, 8, 0, 7, 3);      // on the first item
    list->link = line(10, 2, 12, 2, 8, 3);     // off the chain
    list->link->link = line(10, 2, 10, 8, 9, 2); // pointage 2: ignored
    items_copy_type_at_ends(list, chain);
    EXPECT_EQ(chain->type, 7);
    EXPECT_EQ(chain->pointage, 3);
    EXPECT_NE(chain->link->type, 8);
    EXPECT_NE(chain->link->type, 9);
    itemlist_free(&chain);
    itemlist_free(&list);
}

}  // namespace

namespace {

TEST(ContourCloseGaps, ShorterItemMovesWithinTheToleranceWiderGapsStay)
{
    // A 20 x 10 outline whose right side starts gap above the bottom's end.
    struct zcase {
        float gap;
        bool left_open;
    };
    // At exactly 0.005 the ends no longer coincide (the point equality is
    // strict), so that gap closes like any other within the tolerance.
    for (zcase c : {zcase{0.005f, false}, zcase{0.02f, false}, zcase{0.03f, true}}) {
        zitem* o = polyline({{0, 0}, {20, 0}}, false);
        o->link = contour_test::line(20, c.gap, 20, 10);
        o->link->link = polyline({{20, 10}, {0, 10}, {0, 0}}, false);
        EXPECT_EQ(contour_close_gaps(o, 0.025f), c.left_open) << c.gap;
        // The right side (10 long) is shorter than the bottom (20): its start moves.
        EXPECT_FLOAT_EQ(item_end_point_val(o).y, 0.0f);
        EXPECT_FLOAT_EQ(item_start_point_val(o->link).y, c.left_open ? c.gap : 0.0f) << c.gap;
        itemlist_free(&o);
    }
}

TEST(ContourCloseGaps, EndsWithinTheTolerancePerCoordinateAreLeftAsTheyAre)
{
    // The right side starts 0.004 right of and 0.004 above the bottom's end:
    // 0.0057 apart, yet the two points coincide, so nothing moves.
    zitem* o = polyline({{0, 0}, {20, 0}}, false);
    o->link = contour_test::line(20.004f, 0.004f, 20.004f, 10);
    o->link->link = polyline({{20.004f, 10}, {0, 10}, {0, 0}}, false);
    EXPECT_FALSE(contour_close_gaps(o, 0.025f));
    EXPECT_FLOAT_EQ(item_start_point_val(o->link).x, 20.004f);
    EXPECT_FLOAT_EQ(item_start_point_val(o->link).y, 0.004f);
    EXPECT_FLOAT_EQ(item_end_point_val(o).x, 20.0f);
    itemlist_free(&o);
}

}  // namespace

namespace {

TEST(ContoursLinkAtEnds, ContoursStartingAtAnItemsEndAreSplicedIn)
{
    // A spur starts 0.01 past the end of the first of two lines; another
    // starts 0.03 away and stays. With link the neighbours meet the spur.
    for (bool link : {false, true}) {
        zitem* list = polyline({{0, 0}, {10, 0}, {20, 0}}, false);
        zcontour* contours = nullptr;
        contourlist_append(contour_of(polyline({{10.01f, 0}, {10.01f, 5}, {12, 0}}, false)), &contours);
        contourlist_append(contour_of(polyline({{20.03f, 0}, {25, 0}}, false)), &contours);
        contours_link_at_ends(contours, link, &list);
        EXPECT_EQ(contours->items, nullptr);
        EXPECT_NE(contours->next->items, nullptr);
        const std::vector<zitem*> v = itemlist_to_vector(list);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_FLOAT_EQ(item_start_point_val(v[1]).y, 0.0f);
        EXPECT_FLOAT_EQ(item_end_point_val(v[2]).x, 12.0f);
        EXPECT_FLOAT_EQ(item_end_point_val(v[0]).x, link ? 10.01f : 10.0f);
        EXPECT_FLOAT_EQ(item_start_point_val(v[3]).x, link ? 12.0f : 10.0f);
        itemlist_free(&list);
        contourlist_free(&contours);
    }
}

}  // namespace

namespace {

TEST(ContoursLinkAtEnds, AClosedChainHangsOffPointsBackAlongItsNeighbours)
{
    zitem* list = polyline({{0, 0}, {10, 0}, {20, 0}}, false);
    zcontour* contours = contour_of(polyline({{10, 0}, {11, 1}, {9, 1}}, true));
    contours_link_at_ends(contours, true, &list);
    const std::vector<zitem*> v = itemlist_to_vector(list);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_NEAR(item_end_point_val(v[0]).x, 9.985f, 1e-4f);
    EXPECT_NEAR(item_start_point_val(v[1]).x, 9.985f, 1e-4f);
    EXPECT_NEAR(item_end_point_val(v[3]).x, 10.015f, 1e-4f);
    EXPECT_NEAR(item_start_point_val(v[4]).x, 10.015f, 1e-4f);
    itemlist_free(&list);
    contourlist_free(&contours);
}

}  // namespace

namespace {

TEST(ChainsCornerJoin, EndSegmentsMeetAtTheirCrossingOrABridge)
{
    struct zcase {
        bool reverse;
        float gap;       // how far the list's line starts short of the corner
        int items;
        zcoord_tag corner;
    };
    // The chain runs along y = 0 to x = 10; the list goes up from (10, gap).
    // A gap of 1 lies within a quarter of 10; 4 does not and gets a bridge.
    for (zcase c : {zcase{false, 1, 2, {10, 0}}, zcase{false, 4, 3, {10, 0}}, zcase{true, 1, 2, {10, 0}}}) {
        zitem* chain = polyline({{0, 0}, {10, 0}}, false);
        zitem* list = polyline({{10, c.gap}, {10, 10}}, false);
        if (c.reverse) {
            chain_reverse(&chain);
            chain_reverse(&list);
        }
        chains_corner_join(c.reverse, &list, &chain);
        EXPECT_EQ(list, nullptr);
        ASSERT_EQ(itemlist_count(chain), c.items) << c.gap << c.reverse;
        if (c.items == 2) {
            const zcoord_tag m = item_end_point_val(chain);
            EXPECT_NEAR(m.x, c.corner.x, 1e-4f);
            EXPECT_NEAR(m.y, c.corner.y, 1e-4f);
            EXPECT_NEAR(itemlist_length(chain), 20.0f, 1e-3f);
        } else {
            EXPECT_EQ(chain->link->type, 1);
        }
        itemlist_free(&chain);
    }
}

}  // namespace

#include "kernel/model/ruletype_records.h"
#include "kernel/model/var_test_fixture.h"

namespace {

class RetypeLongPerforations : public VarDocTest {
protected:
    void TearDown() override
    {
        doc()->ruletypes = nullptr;
        VarDocTest::TearDown();
    }
};

TEST_F(RetypeLongPerforations, OnlyRunsOfMoreThan74RepeatsOfACutAndGapTypeChange)
{
    zruletype perf{};
    perf.code = 45;
    perf.kind = RTK_PLAIN;
    perf.period = 1.0f;
    perf.gentp = 3;
    zruletype plain_user = perf;  // no cut and gap
    plain_user.code = 46;
    plain_user.kind = RTK_USER;
    perf.next = &plain_user;
    doc()->ruletypes = &perf;

    struct Case {
        const char* what;
        int16_t code;
        float length;  // split over two items
        int16_t expected;
    };
    const Case cases[] = {
        {"74.5 repeats", 45, 73.5f, 3},
        {"exactly 74 repeats stays", 45, 73.0f, 45},
        {"fixed code", 1, 200.0f, 1},
        {"user type without cut and gap", 46, 200.0f, 46},
    };
    for (const Case& k : cases) {
        zitem* chain = polyline({{0, 0}, {k.length / 2, 0}, {k.length / 2, k.length / 2}}, false);
        for (zitem* it = chain; it; it = it->link) it->type = k.code;
        zcontour* list = contour_of(chain);
        items_retype_long_perforations(doc(), list);
        for (zitem* it = list->items; it; it = it->link) EXPECT_EQ(it->type, k.expected) << k.what;
        contourlist_free(&list);
    }
}

}  // namespace

namespace {

// Worked by hand: the open frame (0,0) (4,0) (4,3) (0,3) (0,0.6) is 13.4
// long with a gap of 0.6. With limit 1 and factor 0.1 (1.34) it is closed by
// a code-1 line from (0,0.6) to (0,0); factor 0.04 (0.536) or limit 0.5
// leave it open. Each time the answer is that the gap exceeds 0.5. A chain
// of nothing answers false.
TEST(ChainCloseSmallGap, AGapAboveOneHalfIsReportedWhetherClosedOrNot)
{
    const struct {
        float limit, factor;
        bool closes;
    } cases[] = {{1.0f, 0.1f, true}, {1.0f, 0.04f, false}, {0.5f, 0.1f, false}};
    for (const auto& k : cases) {
        zitem* c = polyline({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0.6f}}, false);
        EXPECT_TRUE(chain_close_small_gap(k.limit, k.factor, &c));
        ASSERT_EQ(itemlist_count(c), k.closes ? 5 : 4);
        if (k.closes) {
            const zitem* last = chain_last(c);
            EXPECT_EQ(last->type, 1);
            EXPECT_NEAR(item_start_point_val(last).y, 0.6f, 1e-5f);
            EXPECT_NEAR(item_end_point_val(last).y, 0.0f, 1e-5f);
        }
        itemlist_free(&c);
    }
    zitem* none = nullptr;
    EXPECT_FALSE(chain_close_small_gap(1.0f, 0.1f, &none));
}

}  // namespace
