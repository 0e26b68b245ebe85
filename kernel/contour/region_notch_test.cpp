// Notch shapes of the region mode: flank angles, flattening to the depth,
// set-in ends with their cross items, and the flank turned to fit the room
// between collinear notch items.

#include "kernel/contour/region_notch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/region_test_fixture.h"
#include "kernel/contour/region_work.h"
#include "kernel/model/item_tree.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

using namespace contour_test;

namespace {

zregionwork params()
{
    zregionwork p = region_base_params();
    p.N = 1.0f;
    p.E1 = -1.0f;
    p.notch_angle = 1.0f;
    p.notch_scale = 5.0f;
    p.notch_base = 0.5f;
    p.notch_min = 1.0f;
    return p;
}

struct work_scope {
    state_scope st;
    explicit work_scope(const zregionwork& p) { regionwork() = p; }
    ~work_scope() { regionwork() = zregionwork{}; }
};

const zgeomline_tag& sg(const zitem* it) { return item_as_line(it)->seg; }

float lowest_y(const zitem* list)
{
    float lo = 1e30f;
    for (; list != nullptr; list = list->link) {
        float a = 0, b = 0;
        seg_y_range(&sg(list), 0.0f, &a, &b);
        lo = std::min(lo, a);
    }
    return lo;
}

}  // namespace

TEST(RegionNotch, ShapesBulgeBackOverTheChordToTheirDepth)
{
    // On (0,0) to (10,0) with plain ends: the arc runs from (10, M) to (0, M)
    // and bulges below the chord, a half circle of radius 5 at pi/2, nearly
    // flat when the sine is below 0.01 (factor 100); a shallower depth
    // flattens it to arc, straight, arc; depth 0 leaves a flat line. The
    // cross item from (0, M) to (0, -M) ends the shape.
    struct shape_case {
        const char* what;
        float angle, depth;
        int items;
        float low;
    };
    const shape_case cases[] = {
        {"half circle", 1.5707964f, 10.0f, 2, -4.5f},
        {"sine below 0.01", 0.001f, 10.0f, 2, -0.5f},
        {"flattened", 1.5707964f, 2.0f, 4, -1.0f},
        {"depth 0", 1.5707964f, 0.0f, 2, -0.5f},
    };
    work_scope ws(params());
    for (const shape_case& c : cases) {
        zitem* shape = nullptr;
        zitem* extra = nullptr;
        notch_shape_build({0, 0}, {10, 0}, c.depth, c.angle, true, false, &shape, &extra);
        list_holder hs(shape);
        EXPECT_EQ(extra, nullptr) << c.what;
        EXPECT_EQ(itemlist_count(shape), c.items) << c.what;
        EXPECT_NEAR(lowest_y(shape), c.low, 1e-3) << c.what;
        ASSERT_NE(shape, nullptr) << c.what;
        EXPECT_NEAR(sg(shape).start.x, 10.0f, 1e-4) << c.what;
        EXPECT_NEAR(sg(shape).start.y, 0.5f, 1e-4) << c.what;
        const zitem* last = shape;
        for (const zitem* it = shape; it != nullptr; it = it->link) {
            EXPECT_EQ(it->type, 103) << c.what;
            EXPECT_EQ(it->pointage, 4) << c.what;
            if (it->link != nullptr) { EXPECT_TRUE(point_same(&sg(it).end, &sg(it->link).start)) << c.what; }
            last = it;
        }
        EXPECT_NEAR(sg(last).end.y, -0.5f, 1e-4) << c.what;
        if (c.depth == 2.0f) {
            // Flattened: the arcs reach depth - M below the chord, the
            // straight between them lies on it.
            const zitem* flat = shape->link;
            EXPECT_LT(sg(flat).radius, 0.0f);
            EXPECT_NEAR(sg(flat).start.y, 0.5f, 1e-3);
        }
        if (std::string(c.what) == "sine below 0.01") { EXPECT_NEAR(sg(shape).sweep, -0.02f, 1e-3); }
    }
}

TEST(RegionNotch, SetInEndsLeaveTheirCrossItemAside)
{
    // Without plain ends A and B are set in by min(N, 0.4*L) = 1; the cross
    // item at the unmoved A (type 102) goes to the extra list and a half
    // circle of radius M about the set-in A closes the shape. A split bottom
    // keeps a gap of notch_min.
    work_scope ws(params());
    zitem* shape = nullptr;
    zitem* extra = nullptr;
    notch_shape_build({0, 0}, {10, 0}, 2.0f, 1.5707964f, false, true, &shape, &extra);
    list_holder hs(shape), he(extra);
    ASSERT_EQ(itemlist_count(extra), 1);
    EXPECT_EQ(extra->type, 102);
    EXPECT_NEAR(sg(extra).start.x, 0.0f, 1e-4);
    EXPECT_NEAR(sg(extra).start.y, 0.5f, 1e-4);
    EXPECT_NEAR(sg(extra).end.y, -0.5f, 1e-4);
    EXPECT_NEAR(sg(shape).start.x, 9.0f, 1e-4);
    const zitem* last = shape;
    int gaps = 0;
    for (const zitem* it = shape; it->link != nullptr; it = it->link) {
        gaps += !point_same(&sg(it).end, &sg(it->link).start);
        last = it->link;
    }
    EXPECT_EQ(gaps, 1);
    EXPECT_NEAR(sg(last).radius, 0.5f, 1e-4);
    EXPECT_NEAR(sg(last).sweep, -3.1415927f, 1e-4);
    EXPECT_NEAR(sg(last).centre.x, 1.0f, 1e-4);
}

TEST(RegionNotch, FlankTurnsTowardUprightToFitBetweenNeighbours)
{
    // A flank of 2.8 rad overhangs the chord's ends (by 7.94 here); with
    // collinear notch items around this one the room is (l - notch_base)/2
    // + set-in 1, l the signed gap between the ends (the smaller of the two
    // neighbours'), and the first shape's flank is turned until its
    // overhang fits; the shape back from B keeps notch_angle. Alone, both
    // keep notch_angle. A neighbour ending past this item's start gives a
    // negative gap, which still limits the flank, also when the other
    // neighbour leaves more room.
    struct fit_case {
        const char* what;
        bool has_prev;
        float prev_end;
        bool has_next;
        float next_start;
        float most;  // largest overhang allowed; 0: none (the flank is not turned)
    };
    const fit_case cases[] = {
        {"alone", false, 0.0f, false, 0.0f, 0.0f},
        {"previous ends 0.5 before", true, -0.5f, false, 0.0f, 1.0f},
        {"previous ends 0.5 past the start", true, 0.5f, false, 0.0f, 0.5f},
        {"previous 0.5 before, next 0.5 inside the end", true, -0.5f, true, 9.5f, 0.5f},
    };
    for (const fit_case& c : cases) {
        zregionwork p = params();
        p.notch_angle = 2.8f;
        p.notch_scale = 50.0f;
        p.no_rule_outlines = 1;
        work_scope ws(p);
        zitem* notch = line(0, 0, 10, 0);
        notch->subtype = 255;
        zitem* before = line(-5, 0, c.prev_end, 0);
        zitem* after = line(c.next_start, 0, 15, 0);
        list_holder hn(notch), hb(before), ha(after);
        zitem* shapes = nullptr;
        zitem* extra = nullptr;
        region_notch_pair(c.has_prev ? before : nullptr, notch, c.has_next ? after : nullptr, &shapes, &extra);
        list_holder hs(shapes), he(extra);
        ASSERT_NE(shapes, nullptr) << c.what;
        // The first shape: from B' = (9, 0.5) back to A' = (1, 0.5) and down.
        float xmin = 1e30f;
        const zitem* it = shapes;
        for (; it != nullptr; it = it->link) {
            float a = 0, b = 0;
            seg_x_range(&sg(it), 0.0f, &a, &b);
            xmin = std::min(xmin, a);
            if (std::fabs(sg(it).end.x - 1.0f) < 1e-3 && std::fabs(sg(it).end.y + 0.5f) < 1e-3) break;
        }
        ASSERT_NE(it, nullptr) << c.what;
        const float overhang = 1.0f - xmin;
        if (c.most == 0.0f) {
            EXPECT_GT(overhang, 7.0f) << c.what;
        } else {
            EXPECT_LE(overhang, c.most + 1e-3f) << c.what;
            EXPECT_GT(overhang, c.most - 0.1f) << c.what;
        }
        ASSERT_NE(it->link, nullptr) << c.what;
        EXPECT_NEAR(sg(it->link).sweep, -5.6f, 1e-3) << c.what;
    }
}

TEST(RegionNotch, OutlinesArePushedBackFromNotchItems)
{
    // The outline's bottom edge passes 1 above a notch item from x = 5 to
    // 15 (push-back D = notch_base + shape depth). The edge is cut into
    // equal pieces of at most 0.3 of the window round q (3.333 long), and
    // the three piece ends inside the window move up to b: ((m - G)*2 + w)/3 with m = |D - w|/2 +
    // D + notch_base + G, blended toward w when (2.2*w + M)/D is below 1.
    // A shape deeper than the room left (b - notch_base) is made shallower.
    struct push_case {
        const char* what;
        float scale;
        float b;
        int subtype;
    };
    const push_case cases[] = {
        {"room for the shape", 2.0f, 8.5f / 3.0f, 255},
        {"shape made shallower", 4.0f, 3.3f, 178},
    };
    for (const push_case& c : cases) {
        zregionwork p = params();
        p.notch_scale = c.scale;
        work_scope ws(p);
        zitem* q = line(5, 0, 15, 0);
        q->subtype = 255;
        regionwork().notch_items = q;
        zitem* outline = polyline({{0, 1}, {20, 1}, {20, 10}, {0, 10}}, true);
        for (zitem* it = outline; it != nullptr; it = it->link) it->type = 103;
        bool changed = false;
        region_notches_apply(nullptr, &outline, &changed);
        list_holder ho(outline);
        EXPECT_TRUE(changed) << c.what;
        float top = 0.0f;
        int moved = 0;
        for (const zitem* it = outline; it != nullptr; it = it->link) {
            if (it->link != nullptr) { EXPECT_TRUE(point_same(&sg(it).end, &sg(it->link).start)) << c.what; }
            if (sg(it).end.y < 5.0f && sg(it).end.y > 1.5f) {
                ++moved;
                top = sg(it).end.y;
            }
        }
        EXPECT_EQ(moved, 3) << c.what;
        EXPECT_NEAR(top, c.b, 1e-3) << c.what;
        EXPECT_EQ(q->subtype, c.subtype) << c.what;
        regionwork().notch_items = nullptr;
        item_free(&q);
    }
}

TEST(RegionNotch, RebuildReplacesTheShapesInTheUnionList)
{
    // The notch shapes go after the union list's remembered last item, both
    // ways along each notch item; a second rebuild replaces them rather than
    // adding more, and the tree covers the list again.
    work_scope ws(params());
    zitem* q = line(5, 0, 15, 0);
    q->subtype = 255;
    regionwork().notch_items = q;
    zitem* list = line(0, 20, 10, 20);
    itemlist_concat(line(10, 20, 20, 20), &list);
    zitem* last = list->link;
    zitemtree* tree = nullptr;
    region_notches_rebuild(list, last, &tree);
    const int once = itemlist_count(list);
    EXPECT_GT(once, 2);
    EXPECT_NE(tree, nullptr);
    region_notches_rebuild(list, last, &tree);
    EXPECT_EQ(itemlist_count(list), once);
    bool back = false;
    for (const zitem* it = last->link; it != nullptr; it = it->link) {
        EXPECT_EQ(it->type, 103);
        back = back || std::fabs(sg(it).start.x - 6.0f) < 1e-3;
    }
    EXPECT_TRUE(back);
    itemtree_free_nodes(&tree);
    itemlist_free(&list);
    regionwork().notch_items = nullptr;
    item_free(&q);
}

TEST(RegionNotch, PushBackRunsOnAcrossTheEndsOfAClosedOutline)
{
    // The square 0..10 passes 1 to the right of a notch item from (-1, 8)
    // down to (-1, 1) (subtype 0: push-back D = notch_base = 2). Its left
    // edge is cut into pieces, and the run of pieces pushed back reaches the
    // list's last item, or begins at its first item with the rest of the
    // edge at the list's end. Either way the outline stays closed and every
    // end beside the notch item moves off the edge.
    struct wrap_case {
        const char* what;
        bool from_middle;
    };
    const wrap_case cases[] = {
        {"run ends at the last item", false},
        {"run begins at the first item", true},
    };
    for (const wrap_case& c : cases) {
        zregionwork p = params();
        p.notch_base = 2.0f;
        work_scope ws(p);
        zitem* q = line(-1, 8, -1, 1);
        q->subtype = 0;
        regionwork().notch_items = q;
        zitem* outline = c.from_middle ? polyline({{0, 5}, {0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)
                                       : polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
        for (zitem* it = outline; it != nullptr; it = it->link) it->type = 103;
        bool changed = false;
        region_notches_apply(nullptr, &outline, &changed);
        list_holder ho(outline);
        EXPECT_TRUE(changed) << c.what;
        EXPECT_TRUE(closed_chain(outline)) << c.what;
        for (const zitem* it = outline; it != nullptr; it = it->link) {
            const zcoord_tag& e = sg(it).end;
            if (e.y > 1.0f && e.y < 8.0f) { EXPECT_GT(e.x, 1.0f) << c.what << " end at y " << e.y; }
        }
        regionwork().notch_items = nullptr;
        item_free(&q);
    }
}
