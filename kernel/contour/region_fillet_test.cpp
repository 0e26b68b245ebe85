// Fillets of region outlines: the merge test and corner merges, the fitted
// stretch ends, and whole outlines rounded within the room the chain, the
// bays and the rule stretches leave.

#include "kernel/contour/region_fillet.h"

#include "kernel/contour/region_assemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/region_test_fixture.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

using namespace contour_test;

namespace {

const zgeomline_tag& sg(const zitem* it) { return item_as_line(it)->seg; }

zitem* typed(zitem* list, int16_t type, int16_t pointage)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        it->type = type;
        it->pointage = pointage;
    }
    return list;
}

std::vector<const zitem*> arcs_of(const zitem* list)
{
    std::vector<const zitem*> v;
    for (; list != nullptr; list = list->link)
        if (sg(list).radius > 0.0f)
            v.push_back(list);
    return v;
}

// True when every joint of the closed chain is smooth (directions agree).
float sharpest_joint(const zitem* list)
{
    float lo = 1.0f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        const zitem* next = it->link != nullptr ? it->link : list;
        zcoord_tag u, v;
        seg_end_dir(&sg(it), &u);
        seg_start_dir(&sg(next), &v);
        lo = std::min(lo, vec_dot(u, v));
    }
    return lo;
}

bool smooth_joints(const zitem* list)
{
    for (const zitem* it = list; it != nullptr; it = it->link) {
        const zitem* next = it->link != nullptr ? it->link : list;
        zcoord_tag u, v;
        seg_end_dir(&sg(it), &u);
        seg_start_dir(&sg(next), &v);
        if (vec_dot(u, v) < 0.9999f)
            return false;
    }
    return true;
}

zloop* loop_of(zitem* items, zloop** list)
{
    zloop* l = nullptr;
    loop_new(&l);
    l->items = items;
    looplist_append(l, list);
    return l;
}

}  // namespace

TEST(RegionFillet, JointsRoundedByTheLargestArcTheRoomAllows)
{
    // A free square of side 20 (R = 4): with nothing near, every corner gets
    // the largest fillet, 1.5*R = 6 (area 400 - 4*(36 - 9*pi)). Traversed
    // clockwise around a chain square inset by 4, each corner lies
    // sqrt(32) from the chain and the fillet shrinks to sqrt(32)*cos(pi/4) =
    // 4. A bay just inside one corner of the counter-clockwise square limits
    // that corner to (1.4*G + its distance)*cos(pi/4) and no other.
    {
        region_scope rs(region_params());
        list_holder sq(typed(polyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true), 103, 4));
        region_outline_fillet(nullptr, nullptr, &sq.items);
        EXPECT_TRUE(closed_chain(sq.items));
        EXPECT_TRUE(smooth_joints(sq.items));
        EXPECT_NEAR(path_signed_area(sq.items), 400.0 - 4.0 * (36.0 - 9.0 * M_PI), 0.01);
        const auto arcs = arcs_of(sq.items);
        ASSERT_EQ(arcs.size(), 4u);
        for (const zitem* a : arcs)
            EXPECT_NEAR(sg(a).radius, 6.0f, 1e-3f);
        for (const zitem* it = sq.items; it != nullptr; it = it->link)
            EXPECT_TRUE(it->type == 103 && it->pointage == 4);
    }
    {
        region_scope rs(region_params());
        list_holder chain(polyline({{4, 4}, {16, 4}, {16, 16}, {4, 16}}, true));
        tree_holder tree{tree_over(chain.items)};
        list_holder sq(typed(polyline({{0, 0}, {0, 20}, {20, 20}, {20, 0}}, true), 103, 4));
        region_outline_fillet(tree.tree, nullptr, &sq.items);
        chain.items = nullptr;  // owned by the tree
        EXPECT_TRUE(closed_chain(sq.items));
        const auto arcs = arcs_of(sq.items);
        ASSERT_EQ(arcs.size(), 4u);
        for (const zitem* a : arcs) {
            EXPECT_NEAR(sg(a).radius, 4.0f, 1e-3f);
            EXPECT_LT(sg(a).sweep, 0.0f);
        }
    }
    {
        region_scope rs(region_params());
        zloop* bay = nullptr;
        loop_new(&bay);
        bay->items = polyline({{3, 3}, {5, 3}, {5, 5}, {3, 5}}, true);
        regionwork().bays = bay;
        list_holder sq(typed(polyline({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true), 103, 4));
        region_outline_fillet(nullptr, nullptr, &sq.items);
        const float limited = (1.4f + std::sqrt(18.0f)) * std::sqrt(0.5f);
        int small = 0, large = 0;
        for (const zitem* a : arcs_of(sq.items)) {
            if (std::fabs(sg(a).radius - 6.0f) < 1e-3f)
                ++large;
            else if (sg(a).radius <= limited + 1e-3f && sg(a).radius > 0.9f * limited &&
                     std::fabs(sg(a).centre.x - sg(a).radius) < 1e-3f)
                ++small;
        }
        EXPECT_EQ(large, 3);
        EXPECT_EQ(small, 1);
    }
}

TEST(RegionFillet, RuleStretchesStayAndFreeStretchesKeepTheirEnds)
{
    // The bottom follows a rule (type 102); the free stretch over the top
    // is rounded at its two corners but still leaves and meets the rule
    // stretch where it did, and the rule item is not touched.
    region_scope rs(region_params());
    zitem* list = typed(line(0, 0, 20, 0), 102, 3);
    const zitem* rule = list;
    itemlist_concat(typed(polyline({{20, 0}, {20, 20}, {0, 20}, {0, 0}}, false), 103, 4), &list);
    list_holder hl(list);
    region_outline_fillet(nullptr, nullptr, &hl.items);
    EXPECT_TRUE(closed_chain(hl.items));
    int rules = 0;
    for (const zitem* it = hl.items; it != nullptr; it = it->link) {
        if (it->type != 102)
            continue;
        ++rules;
        EXPECT_EQ(it, rule);
        EXPECT_FLOAT_EQ(sg(it).start.x, 0.0f);
        EXPECT_FLOAT_EQ(sg(it).end.x, 20.0f);
    }
    EXPECT_EQ(rules, 1);
    const auto arcs = arcs_of(hl.items);
    ASSERT_EQ(arcs.size(), 2u);
    for (const zitem* a : arcs)
        EXPECT_NEAR(sg(a).radius, 6.0f, 1e-3f);
    EXPECT_NEAR(path_signed_area(hl.items), 400.0 - 2.0 * (36.0 - 9.0 * M_PI), 0.01);
}

TEST(RegionFillet, MergeTestFindsCrossingsAndSmallGaps)
{
    region_scope rs(region_params());
    struct merge_case {
        const char* what;
        zcoord_tag p0, p1, q0, q1;
        float x;
        bool accepted;
        zcoord_tag at;
    };
    const merge_case cases[] = {
        {"lines crossing past a gap", {0, 0}, {9.8f, 0}, {10, -0.2f}, {10, 10}, 0.0f, true, {10, 0}},
        {"collinear gap under 0.1x", {0, 0}, {10, 0}, {10.1f, 0.05f}, {20, 0.05f}, 2.0f, true, {10.05f, 0.025f}},
        {"gap up to 1.4x, directions agreeing", {0, 0}, {10, 0}, {11, 1}, {20, 1}, 1.1f, true, {10.5f, 0.5f}},
        {"gap beyond 1.4x", {0, 0}, {10, 0}, {11.5f, 1}, {20, 1}, 1.0f, false, {0, 0}},
        {"turning back", {0, 0}, {10, 0}, {10, 0.1f}, {0, 0.1f}, 0.0f, false, {0, 0}},
        {"gap longer than an item", {0, 0}, {1, 0}, {3, 0}, {10, 0}, 10.0f, false, {0, 0}},
    };
    for (const merge_case& c : cases) {
        list_holder p(line(c.p0.x, c.p0.y, c.p1.x, c.p1.y));
        list_holder q(line(c.q0.x, c.q0.y, c.q1.x, c.q1.y));
        zcoord_tag at{};
        EXPECT_EQ(items_merge_test(p.items, q.items, c.x, &at), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.what;
            EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.what;
        }
    }
}

TEST(RegionFillet, CornerMergesDropCutCornersAndJoinArcPieces)
{
    // A small chamfer between two square sides goes (they meet at the
    // corner it cut); two chords of a circle of radius 10 become one arc of
    // it when b allows the deviation, and stay with b = 0. Everything is
    // typed 103.
    region_scope rs(region_params());
    {
        list_holder c(polyline({{0, 0}, {10, 0}, {10.3f, 0.3f}, {10.3f, 10}}, false));
        EXPECT_TRUE(chain_merge_corners(nullptr, 4.0f, 0.0f, false, &c.items));
        ASSERT_EQ(itemlist_count(c.items), 2);
        EXPECT_NEAR(sg(c.items).end.x, 10.3f, 1e-3f);
        EXPECT_NEAR(sg(c.items).end.y, 0.0f, 1e-3f);
        EXPECT_TRUE(point_same(&sg(c.items).end, &sg(c.items->link).start));
        EXPECT_EQ(c.items->type, 103);
    }
    for (const float b : {0.4f, 0.0f}) {
        const float r = 10.0f;
        list_holder c(polyline({{r, 0}, {r * std::cos(0.3f), r * std::sin(0.3f)},
                                {r * std::cos(0.6f), r * std::sin(0.6f)}},
                               false));
        const bool changed = chain_merge_corners(nullptr, 0.0f, b, false, &c.items);
        EXPECT_EQ(changed, b > 0.0f);
        if (b > 0.0f) {
            ASSERT_EQ(itemlist_count(c.items), 1);
            EXPECT_NEAR(sg(c.items).radius, r, 1e-2f);
            EXPECT_NEAR(sg(c.items).sweep, 0.6f, 1e-4f);
        } else {
            EXPECT_EQ(itemlist_count(c.items), 2);
        }
    }
}

TEST(RegionFillet, StartFittedByAStraightOrATangent)
{
    region_scope rs(region_params());
    {
        // A kink near the start: the first two items become one straight.
        list_holder c(polyline({{0, 0}, {1, 0.05f}, {2, 0}, {10, 0}}, false));
        EXPECT_TRUE(chain_fit_arc_start(nullptr, &c.items));
        ASSERT_EQ(itemlist_count(c.items), 2);
        EXPECT_LT(sg(c.items).radius, 0.0f);
        EXPECT_NEAR(sg(c.items).end.x, 2.0f, 1e-4f);
        EXPECT_NEAR(sg(c.items).end.y, 0.0f, 1e-4f);
    }
    {
        // From (-5, 0.5) the chain runs to a small circle (radius 0.3) far
        // round from where a tangent from the start would touch it: the
        // first item becomes that tangent and the arc starts where it
        // touches, on the same circle.
        zitem* list = line(-5, 0.5f, 0, 0);
        zitem* a = arc(0, 0, 0.3f, -3.0f, 3.0f);
        item_as_line(list)->seg.end = sg(a).start;
        seg_recompute(&item_as_line(list)->seg);
        itemlist_concat(a, &list);
        itemlist_concat(line(0.3f, 0, 20, 0), &list);
        list_holder c(list);
        EXPECT_TRUE(chain_fit_arc_start(nullptr, &c.items));
        ASSERT_EQ(itemlist_count(c.items), 3);
        const zgeomline_tag& t = sg(c.items);
        const zgeomline_tag& g = sg(c.items->link);
        EXPECT_LT(t.radius, 0.0f);
        EXPECT_TRUE(point_same(&t.end, &g.start));
        EXPECT_NEAR(g.radius, 0.3f, 1e-3f);
        EXPECT_NEAR(point_dist(g.start.x, g.start.y, 0, 0), 0.3f, 1e-3f);
        zcoord_tag u, v;
        seg_end_dir(&t, &u);
        seg_start_dir(&g, &v);
        EXPECT_GT(vec_dot(u, v), 0.9999f);
    }
}

namespace {

// The assembly of a free counter-clockwise loop and a clockwise one (both
// closed polygons, type 103), without rule outlines.
zitem* assembled_free(std::initializer_list<zcoord_tag> positive, std::initializer_list<zcoord_tag> other)
{
    zloop* positives = nullptr;
    zloop* others = nullptr;
    loop_of(typed(polyline(positive, true), 103, 4), &positives);
    loop_of(typed(polyline(other, true), 103, 4), &others);
    zitem* out = nullptr;
    region_outlines_assemble(nullptr, nullptr, nullptr, nullptr, &others, &positives, &out);
    return out;
}

}  // namespace

TEST(RegionFillet, AssemblyRoundsALoopSomethingWasSubtractedFrom)
{
    // The free square 0..20 loses the corner where a clockwise loop 16..24
    // lies across it; the new corners of the cut are rounded again: no
    // joint of the loop handed out turns by more than about 25 degrees (the
    // last arc merges need not meet their neighbours tangentially), and the
    // cut stays cut.
    zregionwork p = region_params();
    p.no_rule_outlines = 1;
    region_scope rs(p);
    zitem* out = assembled_free({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{16, 16}, {16, 24}, {24, 24}, {24, 16}});
    list_holder ho(out);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(closed_chain(out));
    EXPECT_GT(sharpest_joint(out), 0.9f);
    for (const zitem* it = out; it != nullptr; it = it->link)
        EXPECT_TRUE(it->type == 103 && it->pointage == 4);
    const double area = path_signed_area(out);
    EXPECT_LT(area, 384.0);
    EXPECT_GT(area, 384.0 - 4.0 * (36.0 - 9.0 * M_PI) - 24.0);
}

TEST(RegionFillet, AssemblyKeepsEachPieceOfALoopASubtractionSplits)
{
    // The free rectangle 0..30 by 0..10 loses its middle where a clockwise
    // loop from x = 10 to 20 lies right across it: the two squares left are
    // filleted and handed out each as a closed loop of its own, one on each
    // side of the cut, and together hold no more than the 200 left (each
    // corner loses at most what a fillet of radius 1.5*R takes).
    zregionwork p = region_params();
    p.no_rule_outlines = 1;
    region_scope rs(p);
    zitem* out = assembled_free({{0, 0}, {30, 0}, {30, 10}, {0, 10}}, {{10, -5}, {10, 15}, {20, 15}, {20, -5}});
    list_holder ho(out);
    ASSERT_NE(out, nullptr);
    // The output cut into closed loops: a loop ends where an item comes back
    // to the loop's first start.
    std::vector<zitem*> loops;
    zitem* first = out;
    for (zitem* it = out; it != nullptr; it = it->link) {
        const zcoord_tag e = sg(it).end;
        if (point_same(&e, &sg(first).start)) {
            loops.push_back(first);
            first = it->link;
        }
    }
    EXPECT_EQ(first, nullptr) << "items left over after the last closed loop";
    ASSERT_EQ(loops.size(), 2u);
    double total = 0.0;
    int left = 0, right = 0;
    for (size_t k = 0; k < loops.size(); ++k) {
        const zitem* stop = k + 1 < loops.size() ? loops[k + 1] : nullptr;
        std::vector<zcoord_tag> pts;
        float xmin = 1e30f, xmax = -1e30f;
        for (const zitem* it = loops[k]; it != stop; it = it->link) {
            EXPECT_TRUE(it->type == 103 && it->pointage == 4);
            xmin = std::min({xmin, sg(it).start.x, sg(it).end.x});
            xmax = std::max({xmax, sg(it).start.x, sg(it).end.x});
            if (it->link != stop) { EXPECT_TRUE(point_same(&sg(it).end, &sg(it->link).start)); }
        }
        left += xmax <= 10.0f + 1e-3f ? 1 : 0;
        right += xmin >= 20.0f - 1e-3f ? 1 : 0;
        zitem* copy = nullptr;
        for (const zitem* it = loops[k]; it != stop; it = it->link) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_concat(c, &copy);
        }
        const double a = path_signed_area(copy);
        itemlist_free(&copy);
        EXPECT_GT(a, 100.0 - 4.0 * (36.0 - 9.0 * M_PI));   // no fillet rounder than 1.5*R
        EXPECT_LE(a, 100.0 + 1e-3);
        total += a;
    }
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 1);
    EXPECT_LE(total, 200.0 + 1e-3);
}
