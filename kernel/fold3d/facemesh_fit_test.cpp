// Tests of the mesh contours minus the face's loops: contours inside a hole
// end empty, a hole inside a contour is joined into it, crossing holes cut
// it, crease bands stay whole, a suspect difference leaves the contour, and
// random faces with holes and slots agree with GEOS once triangulated.

#include "kernel/fold3d/facemesh_fit.h"

#include <gtest/gtest.h>
#include <geos_c.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/facemesh_strips.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

namespace {

class FacemeshFitTest : public Fold3dTest {
protected:
    void TearDown() override
    {
        contourlist_free(&contours_);
        looplist_free(&loops_);
        Fold3dTest::TearDown();
    }
    zcontour* add_contour(zitem* items, int kind = 0)
    {
        zcontour* c = contour_new();
        c->kind = static_cast<int16_t>(kind);
        c->items = items;
        itemlist_extent(items, &c->box);
        contourlist_append(c, &contours_);
        return c;
    }
    void add_hole(zitem* items)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        looplist_append(l, &loops_);
    }
    void fit() { facemesh_fit_contours(0.5f, nullptr, &loops_, &contours_, nullptr); }
    // A U-shaped hole open at the top: the square 20..80 less the notch
    // 30..70 by 30..80 (area 1,600), counter-clockwise.
    static zitem* u_hole()
    {
        const float pts[][2] = {{20, 20}, {80, 20}, {80, 80}, {70, 80}, {70, 30}, {30, 30}, {30, 80}, {20, 80}};
        zitem* l = nullptr;
        for (int i = 0; i < 8; ++i)
            itemlist_append(&l, line_item(pts[i][0], pts[i][1], pts[(i + 1) % 8][0], pts[(i + 1) % 8][1]));
        return l;
    }
    double area_sum() const
    {
        double a = 0;
        for (const zcontour* c = contours_; c; c = c->next)
            a += path_signed_area(c->items);
        return a;
    }

    zcontour* contours_ = nullptr;
    zloop* loops_ = nullptr;
};

}  // namespace

TEST_F(FacemeshFitTest, HolesAgainstOneContour)
{
    struct Case {
        const char* what;
        float hx, hy, hw, hh;   // the hole
        double area;            // contour area afterwards
        int contours;
        bool empty;
    };
    const Case cases[] = {
        {"contour in a hole ends empty", -1, -1, 12, 12, 0.0, 1, true},
        {"hole inside is joined in", 3, 4, 2, 3, 100.0 - 6.0, 1, false},
        {"hole over a corner cuts it", 8, 8, 4, 4, 100.0 - 4.0, 1, false},
        {"hole across cuts it in two", 4, -1, 2, 12, 80.0, 2, false},
        {"hole beside the extent leaves it", 10.5, 2, 2, 2, 100.0, 1, false},
        // The difference would lose a 0.09 sliver beyond what the hole
        // accounts for: the contour stays as it was.
        {"suspect difference leaves it", 0.09f, -0.001f, 8.91f, 10.002f, 100.0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        add_contour(rect(0, 0, 10, 10));
        add_hole(rect(c.hx, c.hy, c.hw, c.hh));
        fit();
        EXPECT_EQ(contourlist_count(contours_), c.contours);
        EXPECT_EQ(contours_->items == nullptr, c.empty);
        EXPECT_NEAR(area_sum(), c.area, 1e-3);
        contourlist_free(&contours_);
        looplist_free(&loops_);
    }
}

TEST_F(FacemeshFitTest, JoinedHoleRunsAlongTheOutsideAndTheHole)
{
    add_contour(rect(0, 0, 10, 10));
    add_hole(rect(3, 4, 2, 3));
    fit();
    ASSERT_EQ(contourlist_count(contours_), 1);
    bool on_hole = false, on_outside = false;
    for (const zitem* it = contours_->items; it; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        on_hole |= s.x == 3 && s.y == 4;
        on_outside |= s.x == 10 && s.y == 10;
    }
    EXPECT_TRUE(on_hole);
    EXPECT_TRUE(on_outside);
}

TEST_F(FacemeshFitTest, CreaseBandsAreNeverCut)
{
    zcontour* band = add_contour(rect(0, 0, 10, 2, 2), 2);
    zcontour* plain = add_contour(rect(0, 2, 10, 8));
    add_hole(rect(4, 1, 2, 2));
    fit();
    EXPECT_NEAR(path_signed_area(band->items), 20.0, 1e-4);
    EXPECT_NEAR(path_signed_area(plain->items), 80.0 - 2.0, 1e-3);
}

TEST_F(FacemeshFitTest, PinchedLoopSplitsInTwo)
{
    // A figure eight of cut lines through (5, 5).
    zitem* l = nullptr;
    const float pts[][2] = {{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 5}, {0, 10}};
    for (int i = 0; i < 6; ++i)
        itemlist_append(&l, line_item(pts[i][0], pts[i][1], pts[(i + 1) % 6][0], pts[(i + 1) % 6][1]));
    add_hole(l);
    EXPECT_TRUE(looplist_split_pinched(loops_));
    ASSERT_EQ(looplist_count(loops_), 2);
    EXPECT_EQ(itemlist_count(loops_->items), 3);
    EXPECT_EQ(itemlist_count(loops_->next->items), 3);
    EXPECT_FALSE(looplist_split_pinched(loops_));
}

// The first point where two items end together decides: a loop passing
// through its own start again (the later item ends the list) stays whole,
// though it is pinched once more further on at (-10, 0).
TEST_F(FacemeshFitTest, PinchedLoopTakesOnlyItsFirstPoint)
{
    zitem* l = nullptr;
    const float pts[][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}, {-10, 0}, {-20, 5}, {-20, -5}, {-10, 0}, {-10, -10}};
    for (int i = 0; i < 9; ++i)
        itemlist_append(&l, line_item(pts[i][0], pts[i][1], pts[(i + 1) % 9][0], pts[(i + 1) % 9][1]));
    add_hole(l);
    EXPECT_FALSE(looplist_split_pinched(loops_));
    ASSERT_EQ(looplist_count(loops_), 1);
    EXPECT_EQ(itemlist_count(loops_->items), 9);
}

namespace {

GEOSGeometry* geos_triangle(GEOSContextHandle_t h, const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& c)
{
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 4, 2);
    const zcoord_tag* p[4] = {&a, &b, &c, &a};
    for (unsigned i = 0; i < 4; ++i)
        GEOSCoordSeq_setXY_r(h, cs, i, p[i]->x, p[i]->y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0);
}

// Pairs of triangles of the collection sharing more than 1e-9 of area.
int triangles_overlapping(GEOSContextHandle_t h, const GEOSGeometry* all)
{
    const int n = GEOSGetNumGeometries_r(h, all);
    std::vector<const GEOSGeometry*> t(static_cast<size_t>(n));
    std::vector<double> box(4 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        t[i] = GEOSGetGeometryN_r(h, all, i);
        GEOSGeom_getXMin_r(h, t[i], &box[4 * i]);
        GEOSGeom_getYMin_r(h, t[i], &box[4 * i + 1]);
        GEOSGeom_getXMax_r(h, t[i], &box[4 * i + 2]);
        GEOSGeom_getYMax_r(h, t[i], &box[4 * i + 3]);
    }
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (box[4 * i] >= box[4 * j + 2] || box[4 * j] >= box[4 * i + 2] || box[4 * i + 1] >= box[4 * j + 3]
                || box[4 * j + 1] >= box[4 * i + 3])
                continue;
            GEOSGeometry* both = GEOSIntersection_r(h, t[i], t[j]);
            double a = 0;
            if (both)
                GEOSArea_r(h, both, &a);
            GEOSGeom_destroy_r(h, both);
            count += a > 1e-9;
        }
    return count;
}

GEOSGeometry* geos_rect(GEOSContextHandle_t h, double x, double y, double w, double hh)
{
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 5, 2);
    const double p[5][2] = {{x, y}, {x + w, y}, {x + w, y + hh}, {x, y + hh}, {x, y}};
    for (unsigned i = 0; i < 5; ++i)
        GEOSCoordSeq_setXY_r(h, cs, i, p[i][0], p[i][1]);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0);
}

}  // namespace

// A 60 × 40 face of two plain contours with random holes inside and slots
// reaching in from its edges: grid points inside GEOS's face minus holes lie
// in exactly one fitted contour, points in holes in none, and the contour
// areas and their triangles' areas sum to the area GEOS gives.
TEST_F(FacemeshFitTest, RandomHolesAndSlotsAgainstGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int round = 0; round < 8; ++round) {
        add_contour(rect(0, 0, 30, 40));
        add_contour(rect(30, 0, 30, 40));
        std::vector<GEOSGeometry*> cut;
        // Holes on a jittered grid, clear of each other.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 3; ++j) {
                if (u(rng) < 0.4f)
                    continue;
                const float x = 3 + 11 * i + 3 * u(rng), y = 6 + 11 * j + 3 * u(rng);
                const float w = 1 + 3 * u(rng), hh = 1 + 3 * u(rng);
                add_hole(rect(x, y, w, hh));
                cut.push_back(geos_rect(h, x, y, w, hh));
            }
        // Slots from the bottom and top edges.
        for (int k = 0; k < 2; ++k) {
            const float x = 5 + 50 * u(rng);
            const float y = k == 0 ? -1.0f : 37.0f + u(rng);
            add_hole(rect(x, y, 0.8f, 4));
            cut.push_back(geos_rect(h, x, y, 0.8f, 4));
        }
        fit();
        zpointtree tree = point_boxtree_build(nullptr, 0, 4096);
        for (const zcontour* c = contours_; c; c = c->next)
            for (const zitem* it = c->items; it; it = it->link)
                pointtree_find_or_add(&tree, item_start_point_val(it));
        int32_t cap = 16;
        int32_t* tri = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3 * cap));
        const int32_t n = facemesh_triangulate(nullptr, contours_, &tree, &tri, &cap);
        double sum = 0;
        std::vector<GEOSGeometry*> tris;
        for (int32_t k = 0; k < n; ++k) {
            const zcoord_tag& a = tree.points[tri[3 * k]];
            const zcoord_tag& b = tree.points[tri[3 * k + 1]];
            const zcoord_tag& c = tree.points[tri[3 * k + 2]];
            sum += 0.5 * ((b.x - a.x) * static_cast<double>(c.y - a.y) - (c.x - a.x) * static_cast<double>(b.y - a.y));
            tris.push_back(geos_triangle(h, a, b, c));
        }
        std::free(tri);
        pointtree_free(&tree);
        GEOSGeometry* face = geos_rect(h, 0, 0, 60, 40);
        GEOSGeometry* holes = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, cut.data(),
                                                          static_cast<unsigned>(cut.size()));
        GEOSGeometry* holes_u = GEOSUnaryUnion_r(h, holes);
        GEOSGeometry* want = GEOSDifference_r(h, face, holes_u);
        double wa = 0;
        GEOSArea_r(h, want, &wa);
        EXPECT_NEAR(sum, wa, 1e-3) << "round " << round;
        // The triangles cover the face minus the holes, and no two overlap.
        GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, tris.data(),
                                                        static_cast<unsigned>(tris.size()));
        GEOSGeometry* covered = GEOSUnaryUnion_r(h, all);
        GEOSGeometry* off = GEOSSymDifference_r(h, covered, want);
        double off_area = 0, covered_area = 0;
        GEOSArea_r(h, off, &off_area);
        GEOSArea_r(h, covered, &covered_area);
        EXPECT_LT(off_area, 1e-3) << "round " << round;
        EXPECT_NEAR(covered_area, sum, 1e-3) << "round " << round;
        EXPECT_EQ(triangles_overlapping(h, all), 0) << "round " << round;
        for (GEOSGeometry* g : {off, covered, all})
            GEOSGeom_destroy_r(h, g);
        EXPECT_NEAR(area_sum(), wa, 1e-3) << "round " << round;
        // Points of a grid clear of every boundary: inside exactly one
        // contour where GEOS has the face, in none inside a hole.
        std::vector<zitemtree*> trees;
        for (const zcontour* c = contours_; c; c = c->next)
            trees.push_back(c->items ? loop_tree_build(c->items) : nullptr);
        GEOSGeometry* edges = GEOSBoundary_r(h, want);
        int wrong = 0;
        for (float x = 0.23f; x < 60; x += 1.31f)
            for (float y = 0.19f; y < 40; y += 1.27f) {
                GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 1, 2);
                GEOSCoordSeq_setXY_r(h, cs, 0, x, y);
                GEOSGeometry* pt = GEOSGeom_createPoint_r(h, cs);
                double gap = 0;
                GEOSDistance_r(h, pt, edges, &gap);
                if (gap > 0.01) {
                    const bool in_face = GEOSContains_r(h, want, pt) == 1;
                    int hits = 0;
                    const zcoord_tag p{x, y};
                    for (zitemtree* t : trees)
                        hits += t && itemtree_locate_point_tol(&p, t, 0.001f) == LOCATE_INSIDE;
                    wrong += hits != (in_face ? 1 : 0);
                }
                GEOSGeom_destroy_r(h, pt);
            }
        EXPECT_EQ(wrong, 0) << "round " << round;
        for (zitemtree* t : trees)
            if (t)
                itemtree_free_nodes(&t);
        for (GEOSGeometry* g : {edges, want, holes_u, holes, face})
            GEOSGeom_destroy_r(h, g);
        contourlist_free(&contours_);
        looplist_free(&loops_);
    }
    GEOS_finish_r(h);
}

namespace {

GEOSGeometry* geos_ring(GEOSContextHandle_t h, const std::vector<std::pair<double, double>>& p)
{
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(p.size() + 1), 2);
    for (unsigned i = 0; i <= p.size(); ++i)
        GEOSCoordSeq_setXY_r(h, cs, i, p[i % p.size()].first, p[i % p.size()].second);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0);
}

}  // namespace

// A hole already joined into a contour is united with a new hole that
// crosses it. Where the bar closes the U into a ring, the face inside the
// ring is an island and must stay, as a contour of its own; GEOS gives the
// face less the union of the two holes.
TEST_F(FacemeshFitTest, BarClosingAJoinedHoleIntoARingKeepsTheIsland)
{
    struct Case {
        const char* what;
        float x, y, w, h;  // the bar
        double area;       // from the holes' union, worked by hand
        int contours;
    };
    const Case cases[] = {
        // U 1,600 + bar 1,050 - the arms' ends in the bar 200.
        {"bar over the arms' ends", 15, 70, 70, 15, 10000.0 - 2450.0, 2},
        {"bar flush with the U's sides", 20, 70, 60, 15, 10000.0 - 2300.0, 2},
        {"bar on the arms' ends", 15, 80, 70, 10, 10000.0 - 2300.0, 2},
        {"bar between the arms' outer sides", 25, 70, 50, 15, 10000.0 - 2250.0, 2},
        {"bar over one arm leaves the U open", 15, 70, 35, 15, 10000.0 - 2025.0, 1},
    };
    GEOSContextHandle_t h = GEOS_init_r();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        add_contour(rect(0, 0, 100, 100));
        add_hole(u_hole());
        fit();
        ASSERT_EQ(contourlist_count(contours_), 1);
        EXPECT_NEAR(area_sum(), 10000.0 - 1600.0, 1e-2);
        bool seam = false;
        for (const zitem* it = contours_->items; it; it = it->link)
            seam |= it->type == 99;
        ASSERT_TRUE(seam);
        looplist_free(&loops_);

        add_hole(rect(c.x, c.y, c.w, c.h));
        fit();

        GEOSGeometry* face = geos_rect(h, 0, 0, 100, 100);
        GEOSGeometry* u =
            geos_ring(h, {{20, 20}, {80, 20}, {80, 80}, {70, 80}, {70, 30}, {30, 30}, {30, 80}, {20, 80}});
        GEOSGeometry* bar = geos_rect(h, c.x, c.y, c.w, c.h);
        GEOSGeometry* holes = GEOSUnion_r(h, u, bar);
        GEOSGeometry* want = GEOSDifference_r(h, face, holes);
        double wa = 0;
        GEOSArea_r(h, want, &wa);
        EXPECT_NEAR(wa, c.area, 1e-6);
        EXPECT_EQ(GEOSGetNumGeometries_r(h, want), c.contours);
        EXPECT_NEAR(area_sum(), c.area, 1e-2);
        EXPECT_EQ(contourlist_count(contours_), c.contours);
        // Points of the island, of the rim, of the U and of the bar: inside
        // one contour where GEOS has the face, inside none in the holes.
        const float probes[][2] = {{50, 50}, {35, 35}, {5, 5}, {50, 95}, {95, 50}, {50, 25}, {50, 77}, {25, 50}};
        for (const auto& p : probes) {
            GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 1, 2);
            GEOSCoordSeq_setXY_r(h, cs, 0, p[0], p[1]);
            GEOSGeometry* pt = GEOSGeom_createPoint_r(h, cs);
            const int want_hits = GEOSContains_r(h, want, pt) == 1 ? 1 : 0;
            GEOSGeom_destroy_r(h, pt);
            int hits = 0;
            const zcoord_tag z{p[0], p[1]};
            for (const zcontour* k = contours_; k; k = k->next) {
                if (!k->items)
                    continue;
                zitemtree* t = loop_tree_build(k->items);
                hits += itemtree_locate_point_tol(&z, t, 0.001f) == LOCATE_INSIDE;
                itemtree_free_nodes(&t);
            }
            EXPECT_EQ(hits, want_hits) << p[0] << " " << p[1];
        }
        for (GEOSGeometry* g : {want, holes, bar, u, face})
            GEOSGeom_destroy_r(h, g);
        contourlist_free(&contours_);
        looplist_free(&loops_);
    }
    GEOS_finish_r(h);
}

// The union through the section regions, taken where the region
// combination fails: the ring's outline is the largest loop, the square it
// encloses comes back as another loop.
TEST_F(FacemeshFitTest, HoleRegionAddGivesTheRingAndItsIsland)
{
    zitem* u = u_hole();
    zitem* bar = rect(15, 70, 70, 15);
    zloop* others = nullptr;
    zitem* outer = hole_region_add(bar, u, &others);
    ASSERT_NE(outer, nullptr);
    // The outline of U and bar: 60 x 50 below the bar, and the bar.
    EXPECT_NEAR(std::fabs(path_signed_area(outer)), 3000.0 + 1050.0, 1e-2);
    ASSERT_EQ(looplist_count(others), 1);
    EXPECT_NEAR(std::fabs(path_signed_area(others->items)), 1600.0, 1e-2);
    for (const zitem* it = outer; it; it = it->link)
        EXPECT_NE(it->type, 99);
    itemlist_free(&outer);
    looplist_free(&others);
    itemlist_free(&u);
    itemlist_free(&bar);
}

// More than 20 holes inside one contour are joined into it together: one
// contour of the face's area less the holes', every hole outside it.
TEST_F(FacemeshFitTest, ManyHolesInsideAreJoinedIn)
{
    add_contour(rect(0, 0, 100, 100));
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 3; ++j)
            add_hole(rect(5.0f + 13 * i, 10.0f + 30 * j, 4, 5));
    fit();
    ASSERT_EQ(contourlist_count(contours_), 1);
    EXPECT_NEAR(area_sum(), 10000.0 - 21 * 20.0, 1e-2);
    zitemtree* t = loop_tree_build(contours_->items);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 3; ++j) {
            const zcoord_tag in_hole{7.0f + 13 * i, 12.5f + 30 * j};
            const zcoord_tag beside{11.0f + 13 * i, 12.5f + 30 * j};
            EXPECT_EQ(itemtree_locate_point_tol(&in_hole, t, 0.001f), LOCATE_OUTSIDE) << i << " " << j;
            EXPECT_EQ(itemtree_locate_point_tol(&beside, t, 0.001f), LOCATE_INSIDE) << i << " " << j;
        }
    itemtree_free_nodes(&t);
}

// Past twenty holes inside one contour, the holes are joined in together
// and then cut out one by one as well: two of them that overlap come out as
// one hole of their union (80 + 80 - 20 = 140), not as two holes joined
// across each other.
TEST_F(FacemeshFitTest, ManyHolesInsideWithTwoOverlappingGiveTheirUnion)
{
    add_contour(rect(0, 0, 100, 100));
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 3; ++j)
            add_hole(rect(5.0f + 13 * i, 10.0f + 30 * j, 4, 5));
    add_hole(rect(40, 50, 10, 8));
    add_hole(rect(45, 54, 10, 8));
    fit();
    EXPECT_NEAR(area_sum(), 10000.0 - 21 * 20.0 - 140.0, 1e-2);
    // Inside the overlap, in each hole alone, and beside them.
    const float probes[][3] = {{47, 56, 0}, {42, 52, 0}, {53, 60, 0}, {42, 60, 1}, {53, 52, 1}, {60, 56, 1}};
    for (const auto& p : probes) {
        const zcoord_tag z{p[0], p[1]};
        int hits = 0;
        for (const zcontour* k = contours_; k; k = k->next) {
            if (!k->items)
                continue;
            zitemtree* t = loop_tree_build(k->items);
            hits += itemtree_locate_point_tol(&z, t, 0.001f) == LOCATE_INSIDE;
            itemtree_free_nodes(&t);
        }
        EXPECT_EQ(hits, static_cast<int>(p[2])) << p[0] << " " << p[1];
    }
}
