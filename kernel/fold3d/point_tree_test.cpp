// Tests of the face mesh point tree: every point built or added is found
// again within 0.005 and only there, the look-ups agree with a linear scan on
// clustered points also after the arrays grew, coincident points report
// first and last hit; and the item filter and the point tally.

#include "kernel/fold3d/point_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

bool coincide(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::abs(a.x - b.x) < 0.005f && std::abs(a.y - b.y) < 0.005f;
}

TEST(PointTree, FindsEveryPointBuiltOrAddedAndNothingElse)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-200.0f, 200.0f);
    std::vector<zcoord_tag> pts;
    for (int i = 0; i < 300; ++i)
        pts.push_back({u(rng), u(rng)});
    // Built for 150 with room for 10 more: the rest grows the arrays.
    zpointtree t = point_boxtree_build(pts.data(), 150, 160);
    for (int i = 150; i < 300; ++i)
        EXPECT_EQ(pointtree_add(&t, pts[i]), i);
    EXPECT_EQ(t.count, 300);
    EXPECT_GE(t.point_capacity, 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(pointtree_find(&t, pts[i]), i);
        EXPECT_EQ(pointtree_find(&t, {pts[i].x + 0.004f, pts[i].y - 0.004f}), i);
        EXPECT_EQ(pointtree_find(&t, {pts[i].x + 0.0062f, pts[i].y}), -1);
    }
    pointtree_free(&t);
}

// The look-ups against a linear scan: clusters of points a few thousandths
// apart, queried at and near stored points, before and after insertions.
TEST(PointTree, LookupsAgreeWithALinearScan)
{
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> centre(-50.0f, 50.0f);
    std::uniform_real_distribution<float> jitter(-0.006f, 0.006f);
    std::vector<zcoord_tag> pts;
    for (int c = 0; c < 120; ++c) {
        const zcoord_tag m{centre(rng), centre(rng)};
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k)
            pts.push_back({m.x + jitter(rng), m.y + jitter(rng)});
    }
    const int32_t built = static_cast<int32_t>(pts.size()) / 2;
    zpointtree t = point_boxtree_build(pts.data(), built, built);
    auto check = [&](int32_t stored, const char* when) {
        for (int q = 0; q < 600; ++q) {
            const zcoord_tag& base = pts[rng() % pts.size()];
            const zcoord_tag p{base.x + jitter(rng), base.y + jitter(rng)};
            std::vector<int32_t> hits;
            for (int32_t i = 0; i < stored; ++i)
                if (coincide(t.points[i], p))
                    hits.push_back(i);
            const int32_t one = pointtree_find(&t, p);
            int32_t second = -2;
            const int32_t first = pointtree_find_two(&t, p, &second);
            SCOPED_TRACE(when);
            if (hits.empty()) {
                EXPECT_EQ(one, -1);
                EXPECT_EQ(first, -1);
                EXPECT_EQ(second, -1);
                continue;
            }
            EXPECT_TRUE(one >= 0 && coincide(t.points[one], p));
            EXPECT_EQ(first, one);
            if (hits.size() == 1) {
                EXPECT_EQ(second, -1);
            } else {
                ASSERT_GE(second, 0);
                EXPECT_NE(second, first);
                EXPECT_TRUE(coincide(t.points[second], p));
            }
        }
    };
    check(built, "built");
    // A few insertions, then the rest: the search cells are first brought up
    // to date point by point, and made anew once the count has doubled.
    const int32_t some = built + built / 4;
    for (int32_t i = built; i < some; ++i)
        pointtree_add(&t, pts[static_cast<size_t>(i)]);
    check(some, "after some insertions");
    for (size_t i = static_cast<size_t>(some); i < pts.size(); ++i)
        pointtree_add(&t, pts[i]);
    check(static_cast<int32_t>(pts.size()), "after insertions");
    pointtree_free(&t);
}

// Points added beside and across the area the tree was built over, and a
// tree filled by insertion alone, are found as a linear scan finds them.
TEST(PointTree, InsertionsOutsideTheBuiltAreaAreFound)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> inner(0.0f, 10.0f);
    std::uniform_real_distribution<float> outer(-30.0f, 40.0f);
    std::vector<zcoord_tag> pts;
    for (int i = 0; i < 64; ++i)
        pts.push_back({inner(rng), inner(rng)});
    for (int i = 0; i < 60; ++i)
        pts.push_back({outer(rng), outer(rng)});
    zpointtree built = point_boxtree_build(pts.data(), 64, 64);
    zpointtree grown = point_boxtree_build(nullptr, 0, 0);
    for (int32_t i = 0; i < 64; ++i)
        pointtree_add(&grown, pts[static_cast<size_t>(i)]);
    for (size_t i = 64; i < pts.size(); ++i) {
        pointtree_add(&built, pts[i]);
        pointtree_add(&grown, pts[i]);
    }
    for (const zpointtree* t : {&built, &grown}) {
        for (int32_t i = 0; i < t->count; ++i) {
            EXPECT_EQ(pointtree_find(t, pts[static_cast<size_t>(i)]), i);
            EXPECT_EQ(pointtree_find(t, {pts[static_cast<size_t>(i)].x - 0.0049f, pts[static_cast<size_t>(i)].y}), i);
            EXPECT_EQ(pointtree_find(t, {pts[static_cast<size_t>(i)].x, pts[static_cast<size_t>(i)].y + 0.0052f}), -1);
        }
    }
    pointtree_free(&built);
    pointtree_free(&grown);
}

// Far from the origin a float's last place is near the pad: a query just
// inside or just outside 0.005 gets the same answer as the plain comparison.
TEST(PointTree, CoincidenceAtLargeCoordinatesMatchesThePlainTest)
{
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> big(3000.0f, 9000.0f);
    std::uniform_real_distribution<float> off(-0.0065f, 0.0065f);
    std::vector<zcoord_tag> pts;
    for (int i = 0; i < 400; ++i)
        pts.push_back({big(rng), big(rng)});
    zpointtree t = point_boxtree_build(pts.data(), 400, 400);
    for (int q = 0; q < 20000; ++q) {
        const zcoord_tag& s = pts[rng() % pts.size()];
        const zcoord_tag p{s.x + off(rng), s.y + off(rng)};
        bool any = false;
        for (const zcoord_tag& c : pts)
            any = any || coincide(c, p);
        const int32_t k = pointtree_find(&t, p);
        EXPECT_EQ(k >= 0, any);
        if (k >= 0) {
            EXPECT_TRUE(coincide(pts[static_cast<size_t>(k)], p));
        }
    }
    pointtree_free(&t);
}

TEST(PointTree, EmptyTreeAndCoincidentPoints)
{
    // Over no points the tree finds nothing; the first insertion is its root.
    zpointtree t = point_boxtree_build(nullptr, 0, 0);
    EXPECT_EQ(t.root, -1);
    EXPECT_EQ(pointtree_find(&t, {0, 0}), -1);
    int32_t second = 7;
    EXPECT_EQ(pointtree_find_two(&t, {0, 0}, &second), -1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(pointtree_find_or_add(&t, {1, 1}), 0);
    EXPECT_EQ(t.nodes[t.root].point, 0);
    EXPECT_EQ(pointtree_find_or_add(&t, {1.003f, 1}), 0);
    // Three points within 0.005 of the query: first and last are reported.
    pointtree_add(&t, {1.004f, 1});
    pointtree_add(&t, {5, 5});
    pointtree_add(&t, {0.996f, 1});
    const int32_t first = pointtree_find_two(&t, {1, 1}, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(pointtree_find_two(&t, {5, 5}, &second), 2);
    EXPECT_EQ(second, -1);
    pointtree_free(&t);
}

zsize_tag padded(const zcoord_tag& p)
{
    return {p.x - 0.005f, p.x + 0.005f, p.y - 0.005f, p.y + 0.005f};
}

TEST(PointTree, InsertionPlacesTheNewLeaf)
{
    // Into a one-leaf tree: the root becomes inner, old leaf left, new right.
    const zcoord_tag one{3, 4};
    zpointtree t = point_boxtree_build(&one, 1, 1);
    EXPECT_EQ(pointtree_add(&t, {8, 1}), 1);
    const zpointnode& root = t.nodes[t.root];
    ASSERT_GE(root.left, 0);
    EXPECT_EQ(root.point, -1);
    EXPECT_EQ(root.size, 2);
    EXPECT_EQ(t.nodes[root.left].point, 0);
    EXPECT_EQ(t.nodes[root.right].point, 1);
    EXPECT_FLOAT_EQ(root.box.xmin, 2.995f);
    EXPECT_FLOAT_EQ(root.box.xmax, 8.005f);
    pointtree_free(&t);

    // A point inside both children's boxes goes to the child with the
    // smaller box: here the right leaf, inside the left child's wide box.
    zpointtree w{};
    w.point_capacity = 4;
    w.node_capacity = 8;
    w.points = static_cast<zcoord_tag*>(std::calloc(4, sizeof(zcoord_tag)));
    w.nodes = static_cast<zpointnode*>(std::calloc(8, sizeof(zpointnode)));
    w.points[0] = {0, 0};
    w.points[1] = {10, 10};
    w.points[2] = {5, 5};
    w.count = 3;
    for (int i = 0; i < 3; ++i)
        w.nodes[2 + i] = {padded(w.points[i]), i, -1, -1, 1};
    w.nodes[1] = {{-0.005f, 10.005f, -0.005f, 10.005f}, -1, 2, 3, 2};
    w.nodes[0] = {{-0.005f, 10.005f, -0.005f, 10.005f}, -1, 1, 4, 3};
    w.root = 0;
    w.next_node = 5;
    EXPECT_EQ(pointtree_add(&w, {5.003f, 5.002f}), 3);
    const zpointnode& right = w.nodes[w.nodes[0].right];
    ASSERT_GE(right.left, 0);
    EXPECT_EQ(w.nodes[right.left].point, 2);
    EXPECT_EQ(w.nodes[right.right].point, 3);
    EXPECT_EQ(w.nodes[0].size, 4);
    EXPECT_EQ(w.nodes[1].size, 2);
    pointtree_free(&w);
}

TEST(PointTree, InsertionSplitsANodeThatWouldGrowTooLoose)
{
    // Root over the leaves (0, 0) and (1, 0): perimeter(U) = 1.01 + 0.01,
    // s = 2, so a split needs perimeter(U') > 3.4 x 1.02 / 2 = 1.734.
    // (0.5, 5) gives 1.01 + 5.005: the root is split, the old root moves to
    // node 3 and the new leaf is node 4. (0.4, 0.1) gives 1.115: no split;
    // it grows the left leaf's box less (0.405 x 0.105 against 0.605 x
    // 0.105), so the left leaf becomes inner over (0, 0) and the new point.
    for (bool far : {true, false}) {
        SCOPED_TRACE(far);
        zpointtree w{};
        w.point_capacity = 3;
        w.node_capacity = 6;
        w.points = static_cast<zcoord_tag*>(std::calloc(3, sizeof(zcoord_tag)));
        w.nodes = static_cast<zpointnode*>(std::calloc(6, sizeof(zpointnode)));
        w.points[0] = {0, 0};
        w.points[1] = {1, 0};
        w.count = 2;
        w.nodes[1] = {padded(w.points[0]), 0, -1, -1, 1};
        w.nodes[2] = {padded(w.points[1]), 1, -1, -1, 1};
        w.nodes[0] = {{-0.005f, 1.005f, -0.005f, 0.005f}, -1, 1, 2, 2};
        w.root = 0;
        w.next_node = 3;
        const zcoord_tag p = far ? zcoord_tag{0.5f, 5} : zcoord_tag{0.4f, 0.1f};
        EXPECT_EQ(pointtree_add(&w, p), 2);
        EXPECT_EQ(w.next_node, 5);
        const zpointnode& root = w.nodes[0];
        EXPECT_EQ(root.size, 3);
        EXPECT_FLOAT_EQ(root.box.ymax, p.y + 0.005f);
        if (far) {
            EXPECT_EQ(root.left, 3);
            EXPECT_EQ(root.right, 4);
            EXPECT_EQ(w.nodes[3].left, 1);
            EXPECT_EQ(w.nodes[3].right, 2);
            EXPECT_EQ(w.nodes[3].size, 2);
            EXPECT_EQ(w.nodes[4].point, 2);
        } else {
            EXPECT_EQ(root.left, 1);
            EXPECT_EQ(root.right, 2);
            EXPECT_EQ(w.nodes[1].point, -1);
            EXPECT_EQ(w.nodes[1].size, 2);
            EXPECT_EQ(w.nodes[w.nodes[1].left].point, 0);
            EXPECT_EQ(w.nodes[w.nodes[1].right].point, 2);
        }
        pointtree_free(&w);
    }
}

TEST(PointTree, FilterKeepsItemsWithAllThreePointsStored)
{
    const zcoord_tag stored[] = {{0, 0}, {10, 0}, {5, 0}, {0, 10}, {20, 20}};
    zpointtree t = point_boxtree_build(stored, 5, 5);
    zitem* items = nullptr;
    itemlist_append(&items, item_new_line_xy(0, 0, 10, 0));    // kept
    itemlist_append(&items, item_new_line_xy(0, 0, 0, 10));    // middle (0, 5) not stored
    itemlist_append(&items, item_new_line_xy(10, 0, 0, 0));    // kept
    itemlist_append(&items, item_new_line_xy(0, 10, 20, 21));  // end not stored
    pointtree_filter_items(&t, &items);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(item_start_point_val(items).x, 0.0f);
    ASSERT_NE(items->link, nullptr);
    EXPECT_EQ(item_start_point_val(items->link).x, 10.0f);
    EXPECT_EQ(items->link->link, nullptr);
    itemlist_free(&items);
    pointtree_free(&t);
}

TEST(PointTree, TallyMergesPointsWithin0005)
{
    zpointtally tally{};
    EXPECT_EQ(point_tally_add({0, 0}, &tally, 3), 0);
    EXPECT_EQ(point_tally_add({0.004f, 0}, &tally, 3), 0);
    EXPECT_EQ(tally.counts[0], 4);
    EXPECT_EQ(point_tally_add({0.006f, 0.006f}, &tally, 1), 1);
    // Past the first capacity the arrays grow and keep what they hold.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(point_tally_add({static_cast<float>(i + 1), 0}, &tally, 1), i + 2);
    EXPECT_EQ(point_tally_add({0, 0.001f}, &tally, 2), 0);
    EXPECT_EQ(tally.counts[0], 6);
    EXPECT_EQ(tally.count, 42);
    point_tally_free(&tally);
}

TEST(PointTree, InsertionDescendsOrSplitsWorkedByHand)
{
    // Root over the leaves (0, 0) and (1, 0): U is 1.01 x 0.01, perimeter
    // 1.02, s = 2, so the bound is 3.4 x 1.02 / 2 = 1.734. (0.4, 0.2) grows U
    // to a perimeter of 1.215: it goes down into the left leaf (it grows
    // that box less), which is moved to slot k = next_node and gets the new
    // leaf at k + 1 beside it. (0.5, 3) grows U to 4.02: the root itself is
    // split, its old content moved down to the left.
    for (bool far : {false, true}) {
        SCOPED_TRACE(far);
        const zcoord_tag two[2] = {{0, 0}, {1, 0}};
        zpointtree t = point_boxtree_build(two, 2, 4);
        const zpointnode root = t.nodes[t.root];
        const int32_t k = t.next_node;
        EXPECT_EQ(pointtree_add(&t, far ? zcoord_tag{0.5f, 3} : zcoord_tag{0.4f, 0.2f}), 2);
        const zpointnode& r = t.nodes[t.root];
        EXPECT_EQ(r.size, 3);
        EXPECT_EQ(t.next_node, k + 2);
        if (far) {
            EXPECT_EQ(r.left, k);
            EXPECT_EQ(r.right, k + 1);
            EXPECT_EQ(t.nodes[k].left, root.left);
            EXPECT_EQ(t.nodes[k + 1].point, 2);
            EXPECT_FLOAT_EQ(r.box.ymax, 3.005f);
        } else {
            EXPECT_EQ(r.left, root.left);
            const zpointnode& left = t.nodes[r.left];
            EXPECT_EQ(left.left, k);
            EXPECT_EQ(left.right, k + 1);
            EXPECT_EQ(t.nodes[k].point, 0);
            EXPECT_EQ(t.nodes[k + 1].point, 2);
            EXPECT_EQ(left.size, 2);
            EXPECT_FLOAT_EQ(r.box.ymax, 0.205f);
        }
        pointtree_free(&t);
    }
    // Tally: 0.004 apart adds the amount to the entry; 0.006 apart is new.
    zpointtally tally{};
    point_tally_add({0, 0}, &tally, 5);
    EXPECT_EQ(point_tally_add({0.004f, 0}, &tally, 5), 0);
    EXPECT_EQ(tally.counts[0], 6);
    EXPECT_EQ(point_tally_add({0.006f, 0}, &tally, 5), 1);
    EXPECT_EQ(tally.counts[1], 1);
    point_tally_free(&tally);
}

// The search as the tree's contract states it, walked over the same nodes:
// an inner node is entered when its box holds the point (bounds inclusive),
// its right child is searched when the left one gave nothing or every hit is
// wanted, and a leaf matches by point equality (strictly within 0.005).
void text_search(const zpointtree& t, int32_t i, const zcoord_tag& p, bool all, int32_t* first, int32_t* second)
{
    const zpointnode& n = t.nodes[i];
    if (n.left < 0) {
        if (point_same(&t.points[n.point], &p)) {
            if (*first < 0)
                *first = n.point;
            else
                *second = n.point;
        }
        return;
    }
    if (!(p.x >= n.box.xmin && p.x <= n.box.xmax && p.y >= n.box.ymin && p.y <= n.box.ymax))
        return;
    const int32_t before = *first;
    text_search(t, n.left, p, all, first, second);
    if (all || *first == before)
        text_search(t, n.right, p, all, first, second);
}

// Points on a lattice 0.005 apart along x, so that queries on lattice points
// lie exactly 0.005 from their neighbours: those neighbours do not coincide.
TEST(PointTree, LookupsFollowTheSearchOnALatticeAtThePad)
{
    std::vector<zcoord_tag> pts;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 12; ++c)
            pts.push_back({c * 0.005f, r * 1.0f});
    zpointtree t = point_boxtree_build(pts.data(), 40, 80);
    for (size_t i = 40; i < pts.size(); ++i)
        pointtree_add(&t, pts[i]);
    // Hand-worked: (0.005, 0) is 0.005 from (0, 0) and from (0.01, 0): only
    // itself coincides; (0.0025, 0) lies 0.0025 from both of its neighbours.
    int32_t second = -2;
    EXPECT_EQ(pointtree_find_two(&t, {0.005f, 0}, &second), 1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(pointtree_find(&t, {-0.005f, 0}), -1);
    const int32_t a = pointtree_find_two(&t, {0.0025f, 0}, &second);
    EXPECT_TRUE((a == 0 && second == 1) || (a == 1 && second == 0));
    for (const zcoord_tag& base : pts) {
        for (const zcoord_tag d : {zcoord_tag{0, 0}, zcoord_tag{0.0025f, 0}, zcoord_tag{0.005f, 0.005f},
                                   zcoord_tag{0, 0.005f}, zcoord_tag{0.0049f, -0.0049f}}) {
            const zcoord_tag p{base.x + d.x, base.y + d.y};
            int32_t f1 = -1, s1 = -1, f2 = -1, s2 = -1;
            text_search(t, t.root, p, false, &f1, &s1);
            text_search(t, t.root, p, true, &f2, &s2);
            EXPECT_EQ(pointtree_find(&t, p), f1) << p.x << " " << p.y;
            EXPECT_EQ(pointtree_find_two(&t, p, &second), f2) << p.x << " " << p.y;
            EXPECT_EQ(second, s2) << p.x << " " << p.y;
        }
    }
    pointtree_free(&t);
}

// The filter keeps, in order, the items whose start, middle and end are all
// stored: an arc with stored ends but an unstored middle goes.
TEST(PointTree, FilterKeepsItemsOnStoredPointsInOrder)
{
    // Arc from (10, 0) to (0, 10) about the origin: its middle is (7.071, 7.071).
    const zcoord_tag stored[] = {{0, 0}, {10, 0}, {5, 0}, {0, 10}, {0, 5}, {7.0711f, 7.0711f}, {20, 0}, {15, 0}};
    zpointtree t = point_boxtree_build(stored, 5, 8);
    zitem* l1 = item_new_line_xy(0, 0, 10, 0);
    zitem* arc = item_new_arc_radius(10, 0, 0, 10, 10);
    zitem* l2 = item_new_line_xy(0, 10, 0.003f, 0.004f);
    zitem* l3 = item_new_line_xy(10, 0, 20, 0);
    l1->link = arc;
    arc->link = l2;
    l2->link = l3;
    zitem* list = l1;
    pointtree_filter_items(&t, &list);
    ASSERT_EQ(list, l1);
    ASSERT_EQ(l1->link, l2);
    EXPECT_EQ(l2->link, nullptr);
    // With the arc's middle and the far line's points stored both are kept.
    zitem* arc2 = item_new_arc_radius(10, 0, 0, 10, 10);
    zitem* l4 = item_new_line_xy(10, 0, 20, 0);
    l2->link = arc2;
    arc2->link = l4;
    for (int i = 5; i < 8; ++i)
        pointtree_add(&t, stored[i]);
    pointtree_filter_items(&t, &list);
    ASSERT_EQ(list, l1);
    ASSERT_EQ(l1->link, l2);
    ASSERT_EQ(l2->link, arc2);
    EXPECT_EQ(arc2->link, l4);
    itemlist_free(&list);
    // An empty list stays empty; an empty tree drops everything.
    zitem* none = nullptr;
    pointtree_filter_items(&t, &none);
    EXPECT_EQ(none, nullptr);
    zpointtree empty = point_boxtree_build(nullptr, 0, 0);
    zitem* one = item_new_line_xy(0, 0, 10, 0);
    pointtree_filter_items(&empty, &one);
    EXPECT_EQ(one, nullptr);
    pointtree_free(&empty);
    pointtree_free(&t);
}

}  // namespace

namespace {

TEST(PointTree, LookupsWorkedByHandAtTheTolerance)
{
    // 0.005 apart in one coordinate is not coincident; 0.0049 in both is.
    const zcoord_tag stored[] = {{0, 0}, {0.005f, 0}, {0.0049f, 0.0049f}, {3, 3}, {10, 0}, {5, 5}};
    zpointtree t = point_boxtree_build(stored, 6, 6);
    EXPECT_EQ(pointtree_find(&t, {3, 3.005f}), -1);
    EXPECT_EQ(pointtree_find(&t, {3.0049f, 2.9951f}), 3);
    EXPECT_EQ(pointtree_find(&t, {0.01f, 0}), -1);
    // (0.0025, 0.0025) coincides with the first three: two of them reported.
    int32_t second = -1;
    const int32_t first = pointtree_find_two(&t, {0.0025f, 0.0025f}, &second);
    EXPECT_TRUE(first >= 0 && first <= 2) << first;
    EXPECT_TRUE(second >= 0 && second <= 2 && second != first) << second;
    // A half circle from (0, 0) to (10, 0) through (5, 5): all three stored,
    // it stays; the half circle the other way (through (5, -5)) goes.
    zitem* items = item_new_arc_radius(10, 0, 0, 0, 5);
    zcoord_tag mid{};
    item_mid_point(items, &mid);
    zitem* other = item_new_arc_radius(0, 0, 10, 0, 5);
    zcoord_tag mid2{};
    item_mid_point(other, &mid2);
    ASSERT_TRUE(std::fabs(mid.y - 5) < 1e-3 || std::fabs(mid2.y - 5) < 1e-3);
    if (std::fabs(mid.y - 5) >= 1e-3)
        std::swap(items, other);
    items->link = other;
    pointtree_filter_items(&t, &items);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->link, nullptr);
    zcoord_tag kept{};
    item_mid_point(items, &kept);
    EXPECT_NEAR(kept.y, 5.0f, 1e-3);
    itemlist_free(&items);
    pointtree_free(&t);
}

}  // namespace

namespace {

// Points below and left of the origin, enough for the start grid, some of
// them added after the build: queries exactly 0.005 off (not coincident),
// 0.0049 off (coincident) and between two stored points 0.006 apart give
// what the search of the text gives, with the all-hits switch off and on.
TEST(PointTree, MirroredLookupsFollowTheSearchAtTheTolerance)
{
    std::vector<zcoord_tag> pts;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            pts.push_back({-100.0f - c * 3.0f, -40.0f - r * 2.0f});
    for (int c = 0; c < 8; ++c)
        pts.push_back({pts[static_cast<size_t>(c)].x - 0.006f, pts[static_cast<size_t>(c)].y});
    zpointtree t = point_boxtree_build(pts.data(), 48, 48);
    for (size_t i = 48; i < pts.size(); ++i)
        pointtree_add(&t, pts[i]);
    ASSERT_NE(t.grid.start, nullptr);
    // Hand-worked: (-100.0051, -40) lies 0.0051 from (-100, -40) and 0.0009
    // from (-100.006, -40): only the latter coincides.
    EXPECT_EQ(pointtree_find(&t, {-100.0051f, -40.0f}), 64);
    EXPECT_EQ(pointtree_find(&t, {-100.0049f, -40.0049f}), 0);
    EXPECT_EQ(pointtree_find(&t, {std::nanf(""), -40.0f}), -1);
    int32_t second = -2;
    EXPECT_EQ(pointtree_find_two(&t, {-100.003f, -40.0f}, &second) + second, 64);
    for (const zcoord_tag& base : pts) {
        for (const zcoord_tag d : {zcoord_tag{0, 0}, zcoord_tag{-0.005f, 0}, zcoord_tag{0, -0.005f},
                                   zcoord_tag{0.005f, 0.005f}, zcoord_tag{-0.0049f, 0.0049f},
                                   zcoord_tag{-0.003f, 0}}) {
            const zcoord_tag p{base.x + d.x, base.y + d.y};
            int32_t f1 = -1, s1 = -1, f2 = -1, s2 = -1;
            text_search(t, t.root, p, false, &f1, &s1);
            text_search(t, t.root, p, true, &f2, &s2);
            EXPECT_EQ(pointtree_find(&t, p), f1) << p.x << " " << p.y;
            EXPECT_EQ(pointtree_find_two(&t, p, &second), f2) << p.x << " " << p.y;
            EXPECT_EQ(second, s2) << p.x << " " << p.y;
        }
    }
    pointtree_free(&t);
}

// A bezier's middle is its point at t = 0.5: for (0, 0), (0, 0), (0, 0),
// (8, 0) that is (1, 0), not (4, 0) half along its length.
TEST(PointTree, FilterTakesTheMiddleOfABezierAtHalfItsParameter)
{
    const zcoord_tag at_half[] = {{0, 0}, {1, 0}, {8, 0}};
    const zcoord_tag at_length[] = {{0, 0}, {4, 0}, {8, 0}};
    for (const auto& c : {std::make_pair(at_half, true), std::make_pair(at_length, false)}) {
        zpointtree t = point_boxtree_build(c.first, 3, 3);
        zitem* it = nullptr;
        item_new(&it, TBEZIER);
        zbezier* z = item_as_bezier(it);
        z->start = z->control1 = z->control2 = {0, 0};
        z->end = {8, 0};
        pointtree_filter_items(&t, &it);
        EXPECT_EQ(it != nullptr, c.second);
        itemlist_free(&it);
        pointtree_free(&t);
    }
}

}  // namespace

namespace {

// Three stored points within 0.005 of the query among enough others for the
// start grid: the all-hits search reports two different ones of the three,
// and its first hit is the one the search without all hits stops at.
TEST(PointTree, AllHitsFirstIsThePlainSearchsHit)
{
    std::vector<zcoord_tag> pts;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            pts.push_back({20.0f + c * 7.0f, 30.0f + r * 5.0f});
    const int32_t near0 = static_cast<int32_t>(pts.size());
    pts.push_back({50.0f, 50.0f});
    pts.push_back({50.002f, 50.0f});
    pts.push_back({50.004f, 50.001f});
    zpointtree t = point_boxtree_build(pts.data(), static_cast<int32_t>(pts.size()), 0);
    int32_t second = -7;
    const int32_t first = pointtree_find_two(&t, {50.002f, 50.0f}, &second);
    EXPECT_GE(first, near0);
    EXPECT_GE(second, near0);
    EXPECT_NE(first, second);
    EXPECT_EQ(pointtree_find(&t, {50.002f, 50.0f}), first);
    // Off every stored point: both -1, the second one reset.
    second = 5;
    EXPECT_EQ(pointtree_find_two(&t, {50.0f, 50.006f}, &second), -1);
    EXPECT_EQ(second, -1);
    // A point that is not a number coincides with nothing.
    EXPECT_EQ(pointtree_find(&t, {std::nanf(""), 50.0f}), -1);
    pointtree_free(&t);
}

}  // namespace
