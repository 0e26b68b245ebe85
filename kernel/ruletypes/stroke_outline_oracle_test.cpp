// Stroke outlines against GEOS's buffer: random open chains of lines are
// stroked with butt, round and square caps (round corners) and the united
// band outlines, flattened at 0.001, are compared with GEOSBufferWithStyle
// of the same chain: areas within perimeter x 0.005, Hausdorff below 0.01.

#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/stroke_outline.h"

namespace {

// Largest distance allowed between an arc and its chords, a tenth of the 0.01 Hausdorff limit, so
// flattening alone cannot use that limit up.
constexpr double flatten_tol = 0.001;

// Adds a start point only to an empty list; afterwards each segment must begin where the previous
// one ended, since only later points are added.
void append_flat(const zgeomline_tag& g, std::vector<double>& xy)
{
    if (xy.empty()) {
        xy.push_back(g.start.x);
        xy.push_back(g.start.y);
    }
    // A negative radius marks a straight line.
    if (g.radius < 0.0f) {
        xy.push_back(g.end.x);
        xy.push_back(g.end.y);
        return;
    }
    const double r = g.radius;
    // A chord spanning angle s sags r * (1 - cos(s / 2)); solving for flatten_tol gives the step.
    // With r = 0.25 the step is about 0.179, so a half circle takes 18 chords. The clamp keeps
    // acos in its domain for tiny radii.
    const double step = 2.0 * std::acos(std::max(-1.0, 1.0 - flatten_tol / r));
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(g.sweep) / step)));
    const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    for (int i = 1; i <= n; ++i) {
        const double a = a0 + g.sweep * i / n;
        xy.push_back(g.centre.x + r * std::cos(a));
        xy.push_back(g.centre.y + r * std::sin(a));
    }
}

// Takes a non-empty list by value, because the closing point is added to it. The sequence passes
// to the ring and the ring to the polygon; the repaired geometry is a separate one that the caller
// owns.
GEOSGeometry* ring_polygon(GEOSContextHandle_t h, std::vector<double> xy)
{
    xy.push_back(xy[0]);
    xy.push_back(xy[1]);
    const unsigned n = static_cast<unsigned>(xy.size() / 2);
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, n, 2);
    for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_setXY_r(h, cs, i, xy[2 * i], xy[2 * i + 1]);
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, cs);
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
    GEOSGeometry* valid = GEOSMakeValid_r(h, poly);
    GEOSGeom_destroy_r(h, poly);
    return valid;
}

class StrokeOracle : public VarStateTest {};

TEST_F(StrokeOracle, BandsMatchGeosBuffer)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> len(1.5, 5.0), turn(-1.0, 1.0);
    struct Style {
        int16_t stroke;
        // (code - 1) / 3 gives caps 0, 1 and 2 for these codes, and (code - 1) % 3 is 1 for each,
        // which selects arc corners to match the round join below.
        int cap;
    } styles[] = {{2, GEOSBUF_CAP_FLAT}, {5, GEOSBUF_CAP_ROUND}, {8, GEOSBUF_CAP_SQUARE}};
    for (int trial = 0; trial < 60; ++trial) {
        // Style, width and segment count repeat together every 30 trials, so 60 trials run each
        // combination twice on different random chains.
        const Style st = styles[trial % 3];
        // The chain offset mitres the outside corners of small turns within a
        // quarter of the distance: widths up to 0.5 keep that below 0.01.
        const double w = 0.2 + 0.075 * (trial % 5);
        // A gently turning open chain that never comes back near itself.
        std::vector<zcoord_tag> pts{{0.0f, 0.0f}};
        double dir = turn(rng);
        const int n = 3 + trial % 6;
        for (int i = 0; i < n; ++i) {
            dir += 0.8 * turn(rng);
            const double l = len(rng);
            pts.push_back({static_cast<float>(pts.back().x + l * std::cos(dir)),
                           static_cast<float>(pts.back().y + l * std::sin(dir))});
        }
        zitem* stream = item_new_section();
        zsectitem* sec = item_as_section(stream);
        sec->sclass = 1000;
        sec->stroke = st.stroke;
        sec->stroke_width = static_cast<float>(w);
        std::memset(sec->name, ' ', section_name_len);
        sec->name[0] = 'G';
        double perimeter = 0.0;
        for (size_t i = 1; i < pts.size(); ++i) {
            zitem* l = item_new_line(&pts[i - 1], &pts[i]);
            // Types from STROKE_MARKER_TYPE up would be dropped instead of joining the chain.
            l->type = 1;
            itemlist_append(&stream, l);
            perimeter += 2.0 * item_as_line(l)->seg.length;
        }
        zitem* close = nullptr;
        item_new(&close, TNULL);
        // Without this closing null item the group would be left unchanged.
        itemlist_append(&stream, close);
        section_items_join_chains(&stream);

        std::vector<GEOSGeometry*> polys;
        std::vector<double> xy;
        // Each band ends with its own null item, which completes a ring. The group's closing null
        // then finds xy empty and adds nothing.
        for (const zitem* it = stream->link; it; it = it->link) {
            if (it->kind == TLINE) {
                append_flat(item_as_line(it)->seg, xy);
            } else if (it->kind == TNULL && !xy.empty()) {
                polys.push_back(ring_polygon(h, xy));
                xy.clear();
            }
        }
        ASSERT_FALSE(polys.empty()) << trial;
        // The collection takes over the polygons, so destroying it frees them too. The union
        // counts overlaps between bands once.
        GEOSGeometry* coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(),
                                                         static_cast<unsigned>(polys.size()));
        GEOSGeometry* ours = GEOSUnaryUnion_r(h, coll);

        GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
        for (unsigned i = 0; i < pts.size(); ++i) GEOSCoordSeq_setXY_r(h, cs, i, pts[i].x, pts[i].y);
        GEOSGeometry* line = GEOSGeom_createLineString_r(h, cs);
        // Takes half the width as distance. At 64 segments per quarter circle the reference arcs
        // deviate by under 0.00002; the mitre limit 5.0 has no effect on round joins.
        GEOSGeometry* ref = GEOSBufferWithStyle_r(h, line, w / 2.0, 64, st.cap, GEOSBUF_JOIN_ROUND, 5.0);
        double a_ours = 0, a_ref = 0, haus = 0;
        GEOSArea_r(h, ours, &a_ours);
        GEOSArea_r(h, ref, &a_ref);
        GEOSHausdorffDistance_r(h, ours, ref, &haus);
        // Adds the two band ends to the two sides already summed.
        perimeter += 2.0 * w;
        EXPECT_NEAR(a_ours, a_ref, perimeter * 0.005) << "trial " << trial << " stroke " << st.stroke;
        EXPECT_LT(haus, 0.01) << "trial " << trial << " stroke " << st.stroke;
        GEOSGeom_destroy_r(h, ref);
        GEOSGeom_destroy_r(h, line);
        GEOSGeom_destroy_r(h, ours);
        GEOSGeom_destroy_r(h, coll);
        itemlist_free(&stream);
    }
    GEOS_finish_r(h);
}

}  // namespace
