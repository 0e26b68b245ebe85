// Closed-chain offsets against Clipper and GEOS: random star-shaped polygons
// of lines offset by 0.5 to 5 either way with arc corners. Where Clipper's
// round offset gives one polygon, the exact area of ours agrees within the
// perimeter times 0.01 with Clipper's and with GEOS's round buffer, which
// lies within 0.031|d| + 0.01 (Hausdorff) of a copy of ours flattened at
// 0.001, and points sampled on ours lie |d| to 1.031|d| from the polygon
// (arc corners keep sharp outside corners only within 0.25|d|).

#include "kernel/contour/chain_offset.h"

#include <gtest/gtest.h>

#include <clipper.hpp>
#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/geos_oracle.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"

using namespace contour_test;

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double clipper_scale = 1000.0;   // micrometres





// A counter-clockwise star-shaped polygon of lines about (50, 50).
std::vector<zcoord_tag> random_star(std::mt19937& rng)
{
    std::uniform_int_distribution<int> count(4, 24);
    std::uniform_real_distribution<double> rad(8.0, 40.0);
    const int n = count(rng);
    std::vector<zcoord_tag> v;
    for (int i = 0; i < n; ++i) {
        const double a = two_pi * i / n;
        const double r = rad(rng);
        v.push_back(zcoord_tag{static_cast<float>(50.0 + r * std::cos(a)), static_cast<float>(50.0 + r * std::sin(a))});
    }
    return v;
}

zitem* chain_of(const std::vector<zcoord_tag>& v)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (size_t i = 0; i < v.size(); ++i) {
        const zcoord_tag& p = v[i];
        const zcoord_tag& q = v[(i + 1) % v.size()];
        itemlist_append_tail(line(p.x, p.y, q.x, q.y), &head, &tail);
    }
    return head;
}

}  // namespace

TEST(ChainOffsetOracle, RandomPolygonsAgainstClipperAndGeos)
{
    state_scope st;
    geos_scope g;
    std::mt19937 rng(20261213);
    std::uniform_real_distribution<double> mag(0.5, 5.0);
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        const std::vector<zcoord_tag> v = random_star(rng);
        const float d = static_cast<float>(mag(rng) * (round % 2 == 0 ? 1.0 : -1.0));
        ClipperLib::Path poly;
        for (const zcoord_tag& p : v)
            poly.push_back(ClipperLib::IntPoint(std::llround(p.x * clipper_scale), std::llround(p.y * clipper_scale)));
        ClipperLib::ClipperOffset co;
        co.ArcTolerance = 1.0;
        co.AddPath(poly, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        ClipperLib::Paths solution;
        co.Execute(solution, d * clipper_scale);
        if (solution.size() != 1)
            continue;
        ++compared;
        zitem* ours = chain_of(v);
        chain_offset_closed(d, OFFSET_CORNER_ARC, &ours);
        list_holder h(ours);
        ASSERT_NE(ours, nullptr) << round << " d " << d;
        const double perimeter = itemlist_length(ours);
        const double clip_area = std::fabs(ClipperLib::Area(solution[0])) / (clipper_scale * clipper_scale);
        EXPECT_NEAR(std::fabs(path_signed_area(ours)), clip_area, perimeter * 0.01) << round << " d " << d;

        std::vector<double> xy;
        for (size_t i = 0; i <= v.size(); ++i) {
            xy.push_back(v[i % v.size()].x);
            xy.push_back(v[i % v.size()].y);
        }
        GEOSGeometry* src = polygon_of(g.h, xy);
        GEOSGeometry* buffer = GEOSBuffer_r(g.h, src, d, 256);
        GEOSGeometry* mine = polygon_of(g.h, flatten(ours));
        double buffer_area = 0.0;
        GEOSArea_r(g.h, buffer, &buffer_area);
        EXPECT_NEAR(std::fabs(path_signed_area(ours)), buffer_area, perimeter * 0.01) << round << " d " << d;
        // The shapes differ only where a shallow outside corner stays sharp.
        double hd = 0.0;
        GEOSHausdorffDistance_r(g.h, buffer, mine, &hd);
        EXPECT_LE(hd, 0.031 * std::fabs(d) + 0.01) << round << " d " << d;
        // Sampled points of ours against the polygon's boundary.
        GEOSGeometry* boundary = GEOSBoundary_r(g.h, src);
        const double lo = std::fabs(d) - 0.005, hi = 1.031 * std::fabs(d) + 0.005;
        for (const zitem* it = ours; it != nullptr; it = it->link) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            for (int k = 0; k < 5; ++k) {
                zcoord_tag p;
                seg_point_at(&s, s.length * k / 4.0f, &p);
                GEOSCoordSequence* ps = GEOSCoordSeq_create_r(g.h, 1, 2);
                GEOSCoordSeq_setXY_r(g.h, ps, 0, p.x, p.y);
                GEOSGeometry* pt = GEOSGeom_createPoint_r(g.h, ps);
                double dist = 0.0;
                GEOSDistance_r(g.h, pt, boundary, &dist);
                GEOSGeom_destroy_r(g.h, pt);
                EXPECT_GE(dist, lo) << round << " d " << d;
                EXPECT_LE(dist, hi) << round << " d " << d;
            }
        }
        GEOSGeom_destroy_r(g.h, boundary);
        GEOSGeom_destroy_r(g.h, mine);
        GEOSGeom_destroy_r(g.h, buffer);
        GEOSGeom_destroy_r(g.h, src);
    }
    EXPECT_GT(compared, 40);
}
