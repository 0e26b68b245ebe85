// Bleed lines and place-holder boxes against GEOS on random convex one-ups:
// the bleed encloses the one-up and runs d from the middle of every edge
// longer than 4 d; a centred place-holder box of given size lies within the
// panel inset by its offset.

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/commands/edit_cmd_fixture.h"

namespace {

// Draws random convex outlines as lines in a document, runs BLEED or PLACEHOLD on them and
// rebuilds the resulting items as GEOS polygons to measure them independently. Each trial works on
// a fresh document and a fresh GEOS handle, and geometries are destroyed by hand before that
// handle goes. Corners are kept as plain coordinates, which serve both the drawing and the
// comparison. The polygon built here repeats its first point at the end, since a GEOS ring must be
// closed.
GEOSGeometry* polygon_of(GEOSContextHandle_t h, const std::vector<zcoord_tag>& pts)
{
    const unsigned n = static_cast<unsigned>(pts.size());
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, n + 1, 2);
    for (unsigned i = 0; i <= n; ++i)
        GEOSCoordSeq_setXY_r(h, cs, i, pts[i % n].x, pts[i % n].y);
    // The ring takes over the sequence and the polygon the ring, so the caller has only the
    // polygon to destroy.
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, cs);
    return GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
}

// The polygon of a closed chain of lines given in order.
GEOSGeometry* polygon_of_items(GEOSContextHandle_t h, const std::vector<zitem*>& items)
{
    std::vector<zcoord_tag> pts;
    for (zitem* it : items) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        // A radius of 0 or less marks a straight line. It gives only its start, because its end is
        // the start of the next item.
        if (g.radius <= 0) {
            pts.push_back(g.start);
            continue;
        }
        double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
        // Steps of at most 0.01 radian: a sweep of 1.234 gives 124. The sweep's sign sets the
        // direction, hence fabs here only. The chords stray from an arc of radius 4 by about
        // 0.00005, far less than the tolerances below.
        int n = std::max(1, static_cast<int>(std::ceil(std::fabs(g.sweep) / 0.01)));
        for (int k = 0; k < n; k++) {
            double a = a0 + g.sweep * k / n;
            pts.push_back({static_cast<float>(g.centre.x + g.radius * std::cos(a)),
                           static_cast<float>(g.centre.y + g.radius * std::sin(a))});
        }
    }
    GEOSGeometry* p = polygon_of(h, pts);
    // Returns a new geometry, so the first one is destroyed separately.
    GEOSGeometry* v = GEOSMakeValid_r(h, p);
    GEOSGeom_destroy_r(h, p);
    return v;
}

// A random convex polygon: the hull of points on an ellipse-like cloud.
std::vector<zcoord_tag> random_convex(std::mt19937& rng, GEOSContextHandle_t h)
{
    // Points lie at 0.6 to 1.0 of an ellipse around (150,150) with half axes up to 120 and 80,
    // which keeps x within 30 to 270 and y within 70 to 230.
    std::uniform_real_distribution<double> ang(0, 6.283185307), rad(0.6, 1.0), rx(40, 120), ry(30, 80);
    double ax = rx(rng), ay = ry(rng);
    int n = 5 + static_cast<int>(rng() % 8);
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, n, 2);
    for (int i = 0; i < n; i++) {
        double a = ang(rng), r = rad(rng);
        GEOSCoordSeq_setXY_r(h, cs, i, 150 + ax * r * std::cos(a), 150 + ay * r * std::sin(a));
    }
    // The line only gathers the points for the hull; its own course doesn't matter.
    GEOSGeometry* mp = GEOSGeom_createLineString_r(h, cs);
    GEOSGeometry* hull = GEOSConvexHull_r(h, mp);
    GEOSGeom_destroy_r(h, mp);
    std::vector<zcoord_tag> out;
    // Ring and sequence belong to the hull: they are not destroyed here and must be read before it
    // is.
    const GEOSGeometry* ring = GEOSGetExteriorRing_r(h, hull);
    const GEOSCoordSequence* rc = GEOSGeom_getCoordSeq_r(h, ring);
    unsigned m = 0;
    GEOSCoordSeq_getSize_r(h, rc, &m);
    // Stops one short, as the ring's last point repeats its first.
    for (unsigned i = 0; i + 1 < m; i++) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(h, rc, i, &x, &y);
        zcoord_tag p{static_cast<float>(x), static_cast<float>(y)};
        // Drop corners closer than 1 to the last one kept.
        if (out.empty() || std::hypot(p.x - out.back().x, p.y - out.back().y) > 1.0)
            out.push_back(p);
    }
    GEOSGeom_destroy_r(h, hull);
    return out;
}

class ArtworkOracle : public EditCmdTest {
protected:
    void SetUp() override
    {
        EditCmdTest::SetUp();
        h_ = GEOS_init_r();
    }
    void TearDown() override
    {
        GEOS_finish_r(h_);
        EditCmdTest::TearDown();
    }
    // Edges are numbered 100, 200 and so on, so ITEMREF (:,100) in the commands names the first
    // one; the modulo leads the last edge back to the first corner.
    void outline(const std::vector<zcoord_tag>& p)
    {
        for (size_t i = 0; i < p.size(); i++)
            put_line(static_cast<int>(100 * (i + 1)), p[i].x, p[i].y, p[(i + 1) % p.size()].x,
                     p[(i + 1) % p.size()].y);
    }
    // Also replaces h_, so geometries of the old handle must be gone by now. The first trial skips
    // this because the test's own SetUp has just run.
    void clear()
    {
        TearDown();
        SetUp();
    }
    GEOSContextHandle_t h_ = nullptr;
};

TEST_F(ArtworkOracle, BleedEnclosesTheOneUpAtTheBleedDistance)
{
    std::mt19937 rng(4101);
    for (int trial = 0; trial < 12; trial++) {
        SCOPED_TRACE(trial);
        if (trial > 0)
            clear();
        std::vector<zcoord_tag> pts = random_convex(rng, h_);
        ASSERT_GE(pts.size(), 3u);
        outline(pts);
        const float d = 1.0f + static_cast<float>(trial % 4);
        std::string cmd = "BLEED OFFSET " + std::to_string(d) + " ITEMREF (:,100)";
        ASSERT_EQ(run(cmd.c_str()), "");
        zitemtree* bl = section_find_line(doc_->root, 10000);
        ASSERT_NE(bl, nullptr);
        GEOSGeometry* bleed = polygon_of_items(h_, items_of(bl));
        GEOSGeometry* oneup = polygon_of(h_, pts);
        // GEOS predicates return 1 for true, 0 for false and 2 for an error, so comparing with 1
        // catches errors as well.
        EXPECT_EQ(GEOSContains_r(h_, bleed, oneup), 1);
        GEOSGeometry* boundary = GEOSBoundary_r(h_, bleed);
        for (size_t i = 0; i < pts.size(); i++) {
            const zcoord_tag& a = pts[i];
            const zcoord_tag& b = pts[(i + 1) % pts.size()];
            if (std::hypot(b.x - a.x, b.y - a.y) <= 4 * d)
                continue;
            GEOSGeometry* mid = GEOSGeom_createPointFromXY_r(h_, (a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
            double dist = 0;
            // Measured to the boundary, since the middle of an edge lies inside the bleed and its
            // distance to the polygon itself would be 0.
            GEOSDistance_r(h_, mid, boundary, &dist);
            EXPECT_NEAR(dist, d, 0.01) << "edge " << i;
            GEOSGeom_destroy_r(h_, mid);
        }
        GEOSGeom_destroy_r(h_, boundary);
        GEOSGeom_destroy_r(h_, oneup);
        GEOSGeom_destroy_r(h_, bleed);
    }
}

TEST_F(ArtworkOracle, ACentredBoxLiesWithinTheInsetPanel)
{
    std::mt19937 rng(4102);
    for (int trial = 0; trial < 12; trial++) {
        SCOPED_TRACE(trial);
        if (trial > 0)
            clear();
        std::vector<zcoord_tag> pts = random_convex(rng, h_);
        outline(pts);
        GEOSGeometry* panel = polygon_of(h_, pts);
        // A point certain to lie inside the panel, unlike one taken from a single corner or edge.
        GEOSGeometry* centre = GEOSPointOnSurface_r(h_, panel);
        double cx = 0, cy = 0;
        GEOSGeomGetX_r(h_, centre, &cx);
        GEOSGeomGetY_r(h_, centre, &cy);
        const float off = static_cast<float>(trial % 3);
        const float w = 8.0f + trial % 5, ht = 4.0f + trial % 3;
        char cmd[200];
        std::snprintf(cmd, sizeof cmd, "PLACEHOLD PICKUP %.3f %.3f LENGTH %.1f WIDTH %.1f ENDPT 4 OFFSET %.1f ITEMREF (:,100)",
                      cx, cy, w, ht, off);
        ASSERT_EQ(run(cmd), "");
        zitemtree* ph = section_find_line(doc_->root, 10000);
        ASSERT_NE(ph, nullptr);
        zitemtree* frame = section_find_line(ph, 200);
        ASSERT_NE(frame, nullptr);
        GEOSGeometry* box = polygon_of_items(h_, items_of(frame));
        double area = 0;
        GEOSArea_r(h_, box, &area);
        EXPECT_NEAR(area, w * ht, 0.01);
        // A negative width shrinks the panel. The 0.01 leaves room for rounding: an offset of 2
        // shrinks by 1.99, and an offset of 0 grows the panel by 0.01.
        GEOSGeometry* inset = GEOSBuffer_r(h_, panel, -(off - 0.01), 16);
        EXPECT_EQ(GEOSCovers_r(h_, inset, box), 1);
        for (GEOSGeometry* g : {inset, box, centre, panel})
            GEOSGeom_destroy_r(h_, g);
    }
}

}  // namespace
