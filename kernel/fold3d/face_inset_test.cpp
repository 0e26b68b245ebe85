// Tests of the face outline inset: fold edges pulled in by half the inset,
// touching cut edges by 0.15 of it, other cut edges kept; outlines of fold
// edges against GEOS's mitred inward buffer.

#include "kernel/fold3d/face_inset.h"

#include <geos_c.h>

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class FaceInsetTest : public Fold3dTest {
protected:
    // A closed chain of lines through the points, edge k of the rule type
    // types[k] (the last type repeats).
    static zitem* polygon(const std::vector<zcoord_tag>& pts, const std::vector<int>& types)
    {
        zitem* list = nullptr;
        for (size_t k = 0; k < pts.size(); k++) {
            const zcoord_tag a = pts[k], b = pts[(k + 1) % pts.size()];
            const int t = types[std::min(k, types.size() - 1)];
            itemlist_append(&list, line_item(a.x, a.y, b.x, b.y, t));
        }
        return list;
    }
    // A 100 x 50 face of fold edges whose clockwise cut-out 40..60 x 20..30
    // is reached by a bridge line from (0, 25) and back.
    static zitem* bridged_face()
    {
        zitem* list = nullptr;
        const float outer[][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 25}};
        for (int k = 0; k < 4; k++)
            itemlist_append(&list, line_item(outer[k][0], outer[k][1], outer[k + 1][0], outer[k + 1][1], 2));
        itemlist_append(&list, line_item(0, 25, 40, 25, 99));
        const float hole[][2] = {{40, 25}, {40, 30}, {60, 30}, {60, 20}, {40, 20}, {40, 25}};
        for (int k = 0; k < 5; k++)
            itemlist_append(&list, line_item(hole[k][0], hole[k][1], hole[k + 1][0], hole[k + 1][1], 1));
        itemlist_append(&list, line_item(40, 25, 0, 25, 99));
        itemlist_append(&list, line_item(0, 25, 0, 0, 2));
        return list;
    }

    static zsize_tag box_of(const zitem* list)
    {
        zsize_tag b{};
        itemlist_extent(const_cast<zitem*>(list), &b);
        return b;
    }
    static bool closed_chain(const zitem* list)
    {
        for (const zitem* it = list; it; it = it->link) {
            const zitem* next = it->link ? it->link : list;
            const zcoord_tag e = item_end_point_val(it), s = item_start_point_val(next);
            if (std::hypot(e.x - s.x, e.y - s.y) > 0.005f)
                return false;
        }
        return list != nullptr;
    }
    static GEOSGeometry* geos_polygon(GEOSContextHandle_t h, const zitem* chain)
    {
        std::vector<zcoord_tag> pts;
        for (const zitem* it = chain; it; it = it->link)
            pts.push_back(item_start_point_val(it));
        pts.push_back(pts.front());
        GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
        for (size_t i = 0; i < pts.size(); ++i)
            GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i), pts[i].x, pts[i].y);
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0);
    }
    // The areas of the inset outline, of GEOS's mitred buffer at -d/2 and of
    // their symmetric difference.
    struct Areas {
        double ours, geos, apart;
    };
    static Areas against_geos(const zitem* before, const zitem* after, float d)
    {
        GEOSContextHandle_t h = GEOS_init_r();
        GEOSGeometry* a = geos_polygon(h, before);
        GEOSGeometry* b = GEOSBufferWithStyle_r(h, a, -0.5 * d, 8, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE, 5.0);
        GEOSGeometry* c = geos_polygon(h, after);
        GEOSGeometry* x = GEOSSymDifference_r(h, b, c);
        Areas out{};
        GEOSArea_r(h, c, &out.ours);
        GEOSArea_r(h, b, &out.geos);
        GEOSArea_r(h, x, &out.apart);
        for (GEOSGeometry* g : {a, b, c, x})
            GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
        return out;
    }
};

// An outline of fold edges moves in by half the inset on every side: a
// rectangle equals GEOS's mitred buffer, an L-shape (with its reflex
// corner) matches it within (d/2)^2, both ways round.
TEST_F(FaceInsetTest, FoldEdgesMatchGeosMitredBuffer)
{
    const float d = 4;
    const std::vector<std::pair<const char*, std::vector<zcoord_tag>>> shapes = {
        {"rectangle", {{0, 0}, {100, 0}, {100, 50}, {0, 50}}},
        {"L-shape", {{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 50}, {0, 50}}},
    };
    for (const auto& [name, pts] : shapes)
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(name) + (reversed ? " clockwise" : ""));
            std::vector<zcoord_tag> p = pts;
            if (reversed)
                std::reverse(p.begin(), p.end());
            zitem* before = polygon(p, {2});
            zitem* outline = itemlist_copy(before);
            face_outline_inset(doc_, nullptr, d, nullptr, nullptr, &outline);
            ASSERT_TRUE(closed_chain(outline));
            const Areas a = against_geos(before, outline, d);
            EXPECT_NEAR(a.ours, a.geos, 0.25 * d * d);
            EXPECT_LT(a.apart, 0.25 * d * d);
            EXPECT_EQ(path_signed_area(outline) > 0, path_signed_area(before) > 0);
            itemlist_free(&before);
            itemlist_free(&outline);
        }
}

// Per edge: a fold edge 0.5 d, a cut edge touching the neighbour 0.15 d, a
// free cut edge not at all; an inset below 0.005 changes nothing.
TEST_F(FaceInsetTest, EdgesMoveByTheirShareOfTheInset)
{
    const float d = 2;
    // Bottom a fold, the left edge cut in three, touching a neighbour on the
    // left that reaches from y 10 to 40; top and right free cuts.
    const std::vector<zcoord_tag> pts = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 40}, {0, 10}};
    zitemtree* neighbour = nullptr;
    section_build(doc_, rect(-30, 10, 30, 30), 0, &neighbour);

    struct Case {
        const char* name;
        std::vector<int> types;
        float inset;
        float want[4];   // xmin, ymin, xmax, ymax
    } cases[] = {
        {"fold and touching cut", {2, 1}, d, {0.15f * d, 0.5f * d, 100, 50}},
        {"cuts only", {1}, d, {0.15f * d, 0, 100, 50}},
        {"inset below 0.005", {2, 1}, 0.004f, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zitem* outline = polygon(pts, c.types);
        face_outline_inset(doc_, nullptr, c.inset, neighbour, nullptr, &outline);
        ASSERT_TRUE(closed_chain(outline));
        const zsize_tag b = box_of(outline);
        EXPECT_NEAR(b.xmin, c.want[0], 1e-3);
        EXPECT_NEAR(b.ymin, c.want[1], 1e-3);
        EXPECT_NEAR(b.xmax, c.want[2], 1e-3);
        EXPECT_NEAR(b.ymax, c.want[3], 1e-3);
        EXPECT_NEAR(std::fabs(path_signed_area(outline)), (b.xmax - b.xmin) * (b.ymax - b.ymin), 1e-2);
        itemlist_free(&outline);
    }

    // Without a neighbour a rectangle of cut edges keeps its shape.
    zitem* outline = rect(0, 0, 100, 50);
    face_outline_inset(doc_, nullptr, d, nullptr, nullptr, &outline);
    EXPECT_EQ(itemlist_count(outline), 4);
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 5000, 1e-2);
    itemlist_free(&outline);
    itemtree_free(&neighbour);
}

// With a fold item the result stands only when a fold edge runs along it.
TEST_F(FaceInsetTest, FoldItemMustRunAlongAFoldEdge)
{
    const std::vector<zcoord_tag> pts = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    zitem* along = line_item(10, 0, 90, 0, 2);
    zitem* across = line_item(0, 10, 0, 40, 2);
    zitem* outline = polygon(pts, {2, 1});
    face_outline_inset(doc_, nullptr, 2, nullptr, along, &outline);
    EXPECT_NE(outline, nullptr);
    itemlist_free(&outline);
    // The fold item of the face on the fold's other side runs against the
    // edge: it lies along it all the same.
    zitem* against = line_item(90, 0, 10, 0, 2);
    outline = polygon(pts, {2, 1});
    face_outline_inset(doc_, nullptr, 2, nullptr, against, &outline);
    EXPECT_NE(outline, nullptr);
    itemlist_free(&outline);
    itemlist_free(&against);
    outline = polygon(pts, {2, 1});
    face_outline_inset(doc_, nullptr, 2, nullptr, across, &outline);
    EXPECT_EQ(outline, nullptr);
    itemlist_free(&along);
    itemlist_free(&across);
}

// An outline joined to its cut-out by bridge lines is split: the outer
// loop is inset and the cut-out follows as a loop of its own.
TEST_F(FaceInsetTest, BridgedHoleStaysAHole)
{
    zitem* outline = bridged_face();
    EXPECT_EQ(outline_needs_split(outline), 1);
    face_outline_inset(doc_, nullptr, 2, nullptr, nullptr, &outline);
    int bridges = 0, cuts = 0;
    for (const zitem* it = outline; it; it = it->link) {
        bridges += it->type == 99;
        cuts += it->type == 1;
    }
    EXPECT_EQ(bridges, 0);
    EXPECT_GE(cuts, 4);
    const zsize_tag b = box_of(outline);
    EXPECT_NEAR(b.xmin, 1, 1e-3);
    EXPECT_NEAR(b.ymax, 49, 1e-3);
    // Outer 98 x 48 less the hole's 20 x 10.
    EXPECT_NEAR(std::fabs(path_signed_area(outline)), 98 * 48 - 200, 0.5);
    itemlist_free(&outline);
}

// A self-crossing outline keeps the loop walked from its longest item, a
// fold item before a longer cut unless the cut is more than 5 times longer,
// whatever the areas of the loops. The bow-tie: a strip 0..L x 0..2 along
// the bottom and a triangle of 841 beyond x = L + 1, crossing at (L + 1, 1).
TEST_F(FaceInsetTest, CrossingOutlineKeepsTheLoopOfItsLongestItem)
{
    struct Case {
        const char* name;
        float length;
        std::vector<int> types;
        double area;
        bool fold_kept;
    } cases[] = {
        {"fold along the smaller loop", 100, {2, 1}, 201, true},
        {"fold beats a cut under 5 times longer", 200, {1, 1, 2, 1}, 841, true},
        {"a cut over 5 times longer wins", 300, {1, 1, 2, 1}, 601, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float l = c.length;
        zitem* outline = polygon({{0, 0}, {l, 0}, {l + 30, 30}, {l + 30, -28}, {l, 2}, {0, 2}}, c.types);
        outline = outline_largest_loop(&outline);
        ASSERT_TRUE(closed_chain(outline));
        EXPECT_NEAR(std::fabs(path_signed_area(outline)), c.area, 0.01);
        bool fold = false;
        for (const zitem* it = outline; it; it = it->link)
            fold = fold || it->type == 2;
        EXPECT_EQ(fold, c.fold_kept);
        itemlist_free(&outline);
    }
}

// An outline pinched into two loops by an inverted neck: the neck goes and
// the two loops are spliced at their nearest fold ends into one outline.
TEST_F(FaceInsetTest, PinchedOutlineLoopsAreSplicedAtTheirFoldEnds)
{
    zitem* outline = polygon({{0, 0}, {40, 0}, {45, 22}, {55, 22}, {60, 0}, {100, 0}, {100, 40}, {60, 40},
                              {55, 18}, {45, 18}, {40, 40}, {0, 40}},
                             {2});
    outline = outline_largest_loop(&outline);
    ASSERT_TRUE(closed_chain(outline));
    // Two loops of 1600 + 90.91 each and the 309.09 between them at the
    // bottom (or top) where the splice lines run.
    EXPECT_NEAR(path_signed_area(outline), 3690.91, 0.05);
    const zsize_tag b = box_of(outline);
    EXPECT_NEAR(b.xmin, 0, 1e-3);
    EXPECT_NEAR(b.xmax, 100, 1e-3);
    itemlist_free(&outline);
}

// A cut-out reaching across the inset edge becomes part of the outline; a
// cut-out clear of it stays a hole of its own.
TEST_F(FaceInsetTest, HoleCrossingTheInsetIsMergedIntoTheOutline)
{
    // Fold edges round 0..100 x 0..50; clockwise cut-outs 20..30 x 20..30
    // and 40..60 x 0.5..10, each reached by a bridge from the left edge.
    zitem* list = nullptr;
    auto add = [&](float x0, float y0, float x1, float y1, int type) {
        itemlist_append(&list, line_item(x0, y0, x1, y1, type));
    };
    auto hole = [&](float x0, float y0, float x1, float y1) {
        const float ym = 0.5f * (y0 + y1);
        add(0, ym, x0, ym, 99);
        add(x0, ym, x0, y1, 1);
        add(x0, y1, x1, y1, 1);
        add(x1, y1, x1, y0, 1);
        add(x1, y0, x0, y0, 1);
        add(x0, y0, x0, ym, 1);
        add(x0, ym, 0, ym, 99);
    };
    add(0, 0, 100, 0, 2);
    add(100, 0, 100, 50, 2);
    add(100, 50, 0, 50, 2);
    add(0, 50, 0, 25, 2);
    hole(20, 20, 30, 30);
    add(0, 25, 0, 5.25f, 2);
    hole(40, 0.5f, 60, 10);
    add(0, 5.25f, 0, 0, 2);

    face_outline_inset(doc_, nullptr, 2, nullptr, nullptr, &list);
    // The outline runs round the merged cut-out: its first closed chain is
    // the inset 1..99 x 1..49 less 40..60 x 1..10; the other cut-out follows.
    zitem* rest = list;
    for (zitem* it = list; it; it = it->link) {
        const zitem* next = it->link;
        if (next && std::hypot(item_end_point_val(it).x - item_start_point_val(next).x,
                               item_end_point_val(it).y - item_start_point_val(next).y) > 0.005f) {
            rest = it->link;
            it->link = nullptr;
            break;
        }
    }
    ASSERT_NE(rest, list);
    ASSERT_TRUE(closed_chain(list));
    ASSERT_TRUE(closed_chain(rest));
    EXPECT_NEAR(std::fabs(path_signed_area(list)), 98 * 48 - 20 * 9, 0.05);
    const zsize_tag b = box_of(list);
    EXPECT_NEAR(b.ymin, 1, 1e-3);
    EXPECT_NEAR(std::fabs(path_signed_area(rest)), 100, 1e-3);
    EXPECT_EQ(path_signed_area(rest) > 0, path_signed_area(list) < 0);
    itemlist_free(&list);
    itemlist_free(&rest);
}

TEST_F(FaceInsetTest, NeedsSplitAndGapClose)
{
    zitem* list = rect(0, 0, 10, 10, 100);
    EXPECT_EQ(outline_needs_split(list), 0);
    EXPECT_EQ(list->type, 3);
    // A gap of 0.008 is moved shut, one of 0.02 is left and needs a split.
    item_as_line(list->link)->seg.start.x = 10.008f;
    outline_gaps_close(list);
    EXPECT_FLOAT_EQ(item_start_point_val(list->link).x, 10.0f);
    item_as_line(list->link)->seg.start.x = 10.02f;
    outline_gaps_close(list);
    EXPECT_FLOAT_EQ(item_start_point_val(list->link).x, 10.02f);
    EXPECT_EQ(outline_needs_split(list), 1);
    itemlist_free(&list);
}

}  // namespace
