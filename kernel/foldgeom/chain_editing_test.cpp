// Tests of the chain editing and ordering routines: subdivision in single
// precision, flat arcs and circles reshaped, gaps cut at bridges, corners,
// the line cut, and the orderings against a stable-sort model.

#include "kernel/foldgeom/chain_editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

class ChainEditingTest : public Fold3dTest {
protected:
    static zgeomline_tag x_axis()
    {
        zgeomline_tag s{};
        const zcoord_tag p{0, 0}, q{100, 0};
        seg_set_line(&s, &p, &q);
        return s;
    }
};

TEST_F(ChainEditingTest, SubdivideCountsInSinglePrecision)
{
    // 13 / 10 + 0.7 is exactly 2 in single precision: two items; 12.9 stays
    // whole; arcs are never divided.
    struct zcase {
        float length, step;
        int items;
    };
    for (zcase c : {zcase{13, 10, 2}, zcase{12.9f, 10, 1}, zcase{30, 10, 3}, zcase{5, 0, 1}}) {
        zitem* l = line_item(0, 0, c.length, 0);
        chain_subdivide(l, c.step);
        EXPECT_EQ(itemlist_count(l), c.items) << c.length;
        for (const zitem* it = l; it; it = it->link)
            EXPECT_NEAR(item_length(it), c.length / c.items, 1e-4) << c.length;
        EXPECT_FLOAT_EQ(item_end_point_val(chain_last(l)).x, c.length);
        itemlist_free(&l);
    }
    zitem* arc = item_new_arc_radius(0, 0, 30, 0, 20);
    chain_subdivide(arc, 10);
    EXPECT_EQ(itemlist_count(arc), 1);
    itemlist_free(&arc);
}

TEST_F(ChainEditingTest, FlatArcsGetStraightEnds)
{
    struct zcase {
        float radius, chord;
        int items;
    };
    for (zcase c : {zcase{100, 20, 1}, zcase{200, 9.99f, 1}, zcase{200, 20, 3}}) {
        zitem* arc = item_new_arc_radius(0, 0, c.chord, 0, c.radius);
        const float length = item_length(arc);
        flat_arc_ends(arc);
        ASSERT_EQ(itemlist_count(arc), c.items) << c.radius << " " << c.chord;
        if (c.items == 3) {
            const zitem* mid = arc->link;
            EXPECT_LT(item_as_line(arc)->seg.radius, 0);
            EXPECT_NEAR(item_length(arc), 3, 1e-3);
            EXPECT_GT(item_as_line(mid)->seg.radius, 100);
            EXPECT_NEAR(item_length(mid->link), 3, 1e-3);
            EXPECT_NEAR(itemlist_length(arc), length, 1e-3);
            EXPECT_NEAR(item_end_point_val(mid->link).x, c.chord, 1e-5);
        }
        itemlist_free(&arc);
    }
}

TEST_F(ChainEditingTest, CirclesAreHalved)
{
    zitem* l = item_new_circle(1, 5, 5, 4);
    itemlist_append(&l, line_item(0, 0, 1, 0));
    circles_halve(l);
    ASSERT_EQ(itemlist_count(l), 3);
    EXPECT_NEAR(item_length(l), item_length(l->link), 1e-4);
    EXPECT_NEAR(item_length(l) + item_length(l->link), 4 * M_PI, 1e-3);
    itemlist_free(&l);
}

TEST_F(ChainEditingTest, GapsAreCutAtBridgesByTheCaliper)
{
    // A 10 long crease of subtype 3 with bridges at 0.12 (too near the
    // start), 5 and 9.95 (too near the end): one gap at 5, 0.08 wide for a
    // caliper of 0.1, 0.36 for 20; a line of another subtype is left.
    for (float caliper : {0.1f, 20.0f}) {
        const float g = caliper < 1 ? 0.08f : 0.36f;
        zfolddesign* d = add_design(0);
        d->caliper = caliper;
        zitem* l = line_item(0, 0, 10, 0, 3);
        l->subtype = 3;
        zbridgework w{};
        w.kind = 3;
        w.count = 3;
        w.width = 0.05f;
        w.pos[0] = 0.12f;
        w.pos[1] = 5;
        w.pos[2] = 9.95f;
        item_bridge_pattern_set(&w, l);
        zitem* other = line_item(0, 1, 10, 1, 3);
        item_bridge_pattern_set(&w, other);
        l->link = other;
        rule_gaps_cut(d, l);
        ASSERT_EQ(itemlist_count(l), 3) << caliper;
        EXPECT_NEAR(item_end_point_val(l).x, 5 - g / 2, 1e-5) << caliper;
        EXPECT_NEAR(item_start_point_val(l->link).x, 5 + g / 2, 1e-5) << caliper;
        EXPECT_EQ(l->link->link, other);
        itemlist_free(&l);
    }
}

TEST_F(ChainEditingTest, ItemIsCutWhereTheLineCrossesIt)
{
    struct zcase {
        int mode;
        float at;             // x of the vertical cut line
        float out_x;          // point handed back
        float start, end;     // the item afterwards
    };
    const zcoord_tag up{0, 1};
    for (zcase c : {zcase{1, 4, 4, 0, 4}, zcase{2, 4, 4, 4, 10}, zcase{1, 20, 10, 0, 10}, zcase{2, 20, 0, 0, 10}}) {
        zitem* l = line_item(0, 0, 10, 0);
        const zcoord_tag p{c.at, 3};
        zcoord_tag out{};
        item_cut_by_line(c.mode, &p, &up, &out, l);
        EXPECT_FLOAT_EQ(out.x, c.out_x) << c.mode << " " << c.at;
        EXPECT_FLOAT_EQ(item_start_point_val(l).x, c.start);
        EXPECT_FLOAT_EQ(item_end_point_val(l).x, c.end);
        itemlist_free(&l);
    }
}

TEST_F(ChainEditingTest, ChainsSplitAtCornersSharperThanTheAngle)
{
    for (float angle : {0.5f, 2.0f}) {
        zitem* l = nullptr;
        itemlist_append(&l, line_item(0, 0, 10, 0));
        itemlist_append(&l, line_item(10, 0, 20, 0.5f));
        itemlist_append(&l, line_item(20, 0.5f, 20, 10));
        zcontour* cs = chains_split_at_corners(l, angle);
        ASSERT_EQ(contourlist_count(cs), angle < 1 ? 2 : 1) << angle;
        EXPECT_EQ(itemlist_count(cs->items), angle < 1 ? 2 : 3);
        if (angle < 1) {
            EXPECT_GE(cs->next->box.ymax, 10);
        }
        contourlist_free(&cs);
    }
}

TEST_F(ChainEditingTest, SortsMatchAStableSortModel)
{
    // Items along the x axis with many equal start keys, some turned round:
    // the orientation sort turns them and orders like std::stable_sort.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> key(0, 9);
    zitem* l = nullptr;
    std::vector<std::pair<float, zitem*>> model;
    for (int i = 0; i < 60; i++) {
        const float x = static_cast<float>(key(rng));
        const bool turned = i % 3 == 0;
        zitem* it = turned ? line_item(x + 1, i * 0.1f, x, i * 0.1f) : line_item(x, i * 0.1f, x + 1, i * 0.1f);
        itemlist_append(&l, it);
        model.push_back({x, it});
    }
    std::stable_sort(model.begin(), model.end(), [](auto& a, auto& b) { return a.first < b.first; });
    const zgeomline_tag axis = x_axis();
    items_orient_sort(&axis, &l);
    std::vector<zitem*> got = itemlist_to_vector(l);
    ASSERT_EQ(got.size(), model.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i], model[i].second) << i;
        EXPECT_LT(item_start_point_val(got[i]).x, item_end_point_val(got[i]).x) << i;
    }
    // Ordered input stays as it is.
    items_sort_along(&axis, &l);
    EXPECT_EQ(itemlist_to_vector(l), got);
    itemlist_free(&l);

    zcontour* cs = nullptr;
    std::vector<std::pair<float, zcontour*>> cmodel;
    for (int i = 0; i < 30; i++) {
        zcontour* c = contour_new();
        c->box = {static_cast<float>(key(rng)), 20, 0, 1};
        contourlist_append(c, &cs);
        cmodel.push_back({c->box.xmin, c});
    }
    std::stable_sort(cmodel.begin(), cmodel.end(), [](auto& a, auto& b) { return a.first < b.first; });
    contours_sort_by_xmin(&cs);
    int i = 0;
    for (zcontour* c = cs; c; c = c->next, i++)
        EXPECT_EQ(c, cmodel[i].second) << i;
    EXPECT_EQ(i, 30);
    contourlist_free(&cs);
}

TEST_F(ChainEditingTest, ContoursAndPointsAreOrderedAlongAChain)
{
    // An L chain; contours whose middles lie at 15, 5 and 12 along it.
    zitem* chain = nullptr;
    itemlist_append(&chain, line_item(0, 0, 10, 0));
    itemlist_append(&chain, line_item(10, 0, 10, 10));
    zcontour* cs = nullptr;
    for (auto seg : {std::array<float, 4>{10, 4, 10, 6}, {4, 0, 6, 0}, {10, 1, 10, 3}}) {
        zcontour* c = contour_new();
        c->items = line_item(seg[0], seg[1], seg[2], seg[3]);
        contourlist_append(c, &cs);
    }
    contours_sort_along_chain(chain, &cs);
    EXPECT_FLOAT_EQ(item_start_point_val(cs->items).x, 4);
    EXPECT_FLOAT_EQ(item_start_point_val(cs->next->items).y, 1);
    EXPECT_FLOAT_EQ(item_start_point_val(cs->next->next->items).y, 4);
    contourlist_free(&cs);

    zcoord_tag pts[5] = {{10, 5}, {3, 0}, {10, 5.001f}, {10, 2}, {3, 0}};
    float values[5] = {};
    int n = 5;
    points_dedupe_sort_along(chain, pts, &n, values);
    ASSERT_EQ(n, 3);
    EXPECT_FLOAT_EQ(values[0], 3);
    EXPECT_FLOAT_EQ(values[1], 12);
    EXPECT_FLOAT_EQ(values[2], 15);
    EXPECT_FLOAT_EQ(pts[2].y, 5);
    itemlist_free(&chain);
}

}  // namespace

namespace {

TEST_F(ChainEditingTest, OffsetPairMovesSidewaysAndApart)
{
    // P-Q along +y: its left normal is -x. Moved by 2 to the left and pulled
    // apart by 3; coincident points go along x.
    struct Case {
        zcoord_tag p, q;
        float along, across;
        zcoord_tag p2, q2;
    } cases[] = {
        {{0, 0}, {0, 10}, 3, 2, {-2, -3}, {-2, 13}},
        {{0, 0}, {0, 10}, 0, -1, {1, 0}, {1, 10}},
        {{5, 5}, {5, 5}, 1, 1, {4, 6}, {6, 6}},
    };
    for (const Case& c : cases) {
        zcoord_tag p = c.p, q = c.q;
        segments_offset_pair(c.along, c.across, &p, &q);
        EXPECT_NEAR(p.x, c.p2.x, 1e-6);
        EXPECT_NEAR(p.y, c.p2.y, 1e-6);
        EXPECT_NEAR(q.x, c.q2.x, 1e-6);
        EXPECT_NEAR(q.y, c.q2.y, 1e-6);
    }
}

TEST_F(ChainEditingTest, CrossingsNearestTheMiddleAndSnappedEnds)
{
    // Verticals at x = 1, 4, 7 and 9 across the segment (0,0)-(10,0): A moves
    // to 4 (last before the middle), B to 7 (first after it).
    zitem* chain = nullptr;
    for (float x : {1.0f, 4.0f, 7.0f, 9.0f})
        itemlist_append(&chain, line_item(x, -1, x, 1));
    zcoord_tag a{0, 0}, b{10, 0};
    crossings_nearest_middle(chain, &a, &b);
    EXPECT_FLOAT_EQ(a.x, 4);
    EXPECT_FLOAT_EQ(b.x, 7);

    // A line from near (1,1) to near (4,-1): both ends snap within 0.1, not
    // within 0.01.
    for (float limit : {0.1f, 0.01f}) {
        zitem* l = line_item(1.05f, 1.02f, 3.96f, -1.03f);
        item_ends_snap(chain, l, limit);
        EXPECT_NEAR(item_start_point_val(l).x, limit > 0.05f ? 1.0f : 1.05f, 1e-6);
        EXPECT_NEAR(item_end_point_val(l).y, limit > 0.05f ? -1.0f : -1.03f, 1e-6);
        itemlist_free(&l);
    }
    itemlist_free(&chain);
}

TEST_F(ChainEditingTest, ACrossingBetweenTwoContoursIsFound)
{
    zcontour* a = contour_new();
    a->items = line_item(0, -1, 0, 1);   // middle (0, 0)
    zcontour* b = contour_new();
    b->items = line_item(10, -1, 10, 1); // middle (10, 0)
    zitem* across = line_item(5, -2, 5, 2);
    zitem* beside = line_item(12, -2, 12, 2);
    zitem* along = line_item(2, 0.5f, 8, 0.5f);
    EXPECT_TRUE(chain_crosses_between(across, a, b));
    EXPECT_FALSE(chain_crosses_between(beside, a, b));
    EXPECT_FALSE(chain_crosses_between(along, a, b));
    for (zitem* l : {across, beside, along})
        itemlist_free(&l);
    contourlist_free(&a);
    contourlist_free(&b);
}

}  // namespace

namespace {

TEST_F(ChainEditingTest, TrimToSegmentDropsCutsAndOrders)
{
    // Segment from (0, 0) to (100, 0).
    const zgeomline_tag seg = x_axis();
    zitem* list = nullptr;
    itemlist_append(&list, line_item(60, 1, 120, 1));     // reaches past the end: cut at x = 100
    itemlist_append(&list, line_item(99.97f, 2, 130, 2)); // starts within 0.05 of the end: goes
    itemlist_append(&list, line_item(-20, 3, 30, 3));     // reaches before the start: cut at x = 0
    itemlist_append(&list, line_item(-10, 4, 0.04f, 4));  // ends within 0.05 of the start: goes
    itemlist_append(&list, line_item(30, 5, -20, 5));     // runs backwards: its end lies before the start
    itemlist_append(&list, line_item(50, 6, 40, 6));      // runs backwards inside: turned, kept
    items_trim_to_segment(&seg, &list);
    const std::vector<zitem*> v = itemlist_to_vector(list);
    ASSERT_EQ(v.size(), 3u);
    const float expect[3][2] = {{0, 30}, {40, 50}, {60, 100}};
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(item_start_point_val(v[k]).x, expect[k][0]) << k;
        EXPECT_FLOAT_EQ(item_end_point_val(v[k]).x, expect[k][1]) << k;
    }
    itemlist_free(&list);
}

TEST_F(ChainEditingTest, EntriesSortByTheirLastWeightDescendingAndStably)
{
    struct zentry {
        int32_t id;
        float other;
        float weight;
    };
    std::mt19937 rng(92);
    std::uniform_int_distribution<int> w(0, 5);
    std::vector<zentry> v;
    for (int i = 0; i < 60; i++)
        v.push_back({i, 1000.0f - i, static_cast<float>(w(rng))});
    std::vector<zentry> model = v;
    std::stable_sort(model.begin(), model.end(), [](const zentry& a, const zentry& b) { return a.weight > b.weight; });
    entries_sort_by_weight(v.data(), static_cast<int32_t>(v.size()), sizeof(zentry));
    for (size_t i = 0; i < v.size(); i++) {
        EXPECT_EQ(v[i].id, model[i].id) << i;
        EXPECT_EQ(v[i].other, model[i].other) << i;
    }
}

TEST_F(ChainEditingTest, DoublesBetweenTwoListsGoOnce)
{
    // The second list repeats the first's middle line and adds one of its own.
    zitem* a = nullptr;
    itemlist_append(&a, line_item(0, 0, 10, 0));
    itemlist_append(&a, line_item(10, 0, 20, 0));
    zitem* b = nullptr;
    itemlist_append(&b, line_item(10, 0, 20, 0));
    itemlist_append(&b, line_item(20, 0, 20, 10));
    doubles_remove_between(&a, &b);
    EXPECT_EQ(itemlist_count(a) + itemlist_count(b), 3);
    EXPECT_NEAR(itemlist_length(a) + itemlist_length(b), 30.0f, 1e-4f);
    itemlist_free(&a);
    itemlist_free(&b);
}

}  // namespace
