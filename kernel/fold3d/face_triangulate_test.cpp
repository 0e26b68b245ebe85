// Tests of the face triangulation: small polygons, a square ring joined by
// a slit, and random polygons with slit-joined holes whose triangles GEOS
// unites back into the polygon without overlap.

#include "kernel/fold3d/face_triangulate.h"

#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct ztris {
    int32_t* t = nullptr;
    int32_t n = 0;
    ~ztris() { std::free(t); }
};

double tri_area(const std::vector<zcoord_tag>& p, const int32_t* t)
{
    const zcoord_tag &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
    return 0.5 * ((b.x - a.x) * static_cast<double>(c.y - a.y) - (c.x - a.x) * static_cast<double>(b.y - a.y));
}

double poly_area(const std::vector<zcoord_tag>& p)
{
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const zcoord_tag& u = p[i];
        const zcoord_tag& v = p[(i + 1) % p.size()];
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return a / 2;
}

// Inserts the clockwise hole (listed from a rightmost vertex) into the
// counter-clockwise outer ring by a horizontal slit from that vertex to the
// right to the outer ring's rising side.
void hole_join(std::vector<zcoord_tag>* p, const std::vector<zcoord_tag>& hole)
{
    const zcoord_tag hp = hole[0];
    for (size_t i = 0; i < p->size(); ++i) {
        const zcoord_tag a = (*p)[i], b = (*p)[(i + 1) % p->size()];
        if (!(a.y < hp.y && b.y > hp.y))
            continue;
        const float x = a.x + (hp.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < hp.x)
            continue;
        std::vector<zcoord_tag> ins{{x, hp.y}};
        ins.insert(ins.end(), hole.begin(), hole.end());
        ins.push_back(hp);
        ins.push_back({x, hp.y});
        p->insert(p->begin() + static_cast<long>(i) + 1, ins.begin(), ins.end());
        return;
    }
}

GEOSGeometry* geos_ring(GEOSContextHandle_t h, const std::vector<zcoord_tag>& r)
{
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() + 1), 2);
    for (size_t i = 0; i <= r.size(); ++i)
        GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i), r[i % r.size()].x, r[i % r.size()].y);
    return GEOSGeom_createLinearRing_r(h, cs);
}

}  // namespace

TEST(FaceTriangulate, SmallPolygons)
{
    std::vector<zcoord_tag> tri{{0, 0}, {4, 0}, {0, 3}};
    ztris r;
    r.t = face_triangulate(tri.data(), 3, 0, &r.n);
    ASSERT_EQ(r.n, 1);
    EXPECT_EQ(r.t[0], 0);
    EXPECT_EQ(r.t[1], 1);
    EXPECT_EQ(r.t[2], 2);
    const std::vector<zcoord_tag> quad{{0, 0}, {4, 0}, {5, 3}, {-1, 2}};
    ztris q;
    q.t = face_triangulate(quad.data(), 4, 0, &q.n);
    ASSERT_EQ(q.n, 2);
    EXPECT_NEAR(tri_area(quad, q.t) + tri_area(quad, q.t + 3), poly_area(quad), 1e-4);
    ztris none;
    none.t = face_triangulate(tri.data(), 2, 0, &none.n);
    EXPECT_EQ(none.n, 0);
    EXPECT_EQ(none.t, nullptr);
}

TEST(FaceTriangulate, RingJoinedBySlitIsCoveredOutsideTheHoleOnly)
{
    const struct {
        float size;
        float hx0, hy0, hx1, hy1;
    } rings[] = {
        {10, 3, 4, 7, 7},
        {100, 40, 40, 60, 60},   // 9600 left around a 20 x 20 hole
    };
    for (const auto& c : rings) {
        const std::vector<zcoord_tag> hole{{c.hx1, c.hy0}, {c.hx0, c.hy0}, {c.hx0, c.hy1}, {c.hx1, c.hy1}};
        std::vector<zcoord_tag> p{{0, 0}, {c.size, 0}, {c.size, c.size}, {0, c.size}};
        hole_join(&p, hole);
        ztris r;
        r.t = face_triangulate(p.data(), static_cast<int32_t>(p.size()), 0, &r.n);
        ASSERT_GT(r.n, 0);
        EXPECT_LE(r.n, static_cast<int32_t>(p.size()) + 6);
        double sum = 0;
        for (int32_t k = 0; k < r.n; ++k) {
            const int32_t* t = r.t + 3 * k;
            const double a = tri_area(p, t);
            EXPECT_GE(a, -1e-6);
            sum += a;
            const float cx = (p[t[0]].x + p[t[1]].x + p[t[2]].x) / 3;
            const float cy = (p[t[0]].y + p[t[1]].y + p[t[2]].y) / 3;
            EXPECT_FALSE(cx > c.hx0 && cx < c.hx1 && cy > c.hy0 && cy < c.hy1) << "triangle " << k << " in the hole";
        }
        const double want = c.size * c.size - (c.hx1 - c.hx0) * (c.hy1 - c.hy0);
        EXPECT_NEAR(sum, want, 1e-6 * want);
    }
}

// Without slits a vertex listed twice is a pinch of the outline where two
// lobes touch: no triangle reaches across it from one lobe to the other, and
// neither lobe is lost, wherever the pinch falls in the sequence.
TEST(FaceTriangulate, NoSlitModeCutsBothLobesAtAPinch)
{
    const std::vector<zcoord_tag> bow{{0, 0}, {4, 0}, {6, 1}, {2, 2}, {6, 3}, {4, 4}, {0, 4}, {2, 2}, {-1, 1}};
    // Two squares touching at a corner, the second one with a notch.
    const std::vector<zcoord_tag> corner{{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20},
                                         {15, 18}, {10, 20}, {10, 10}, {0, 10}};
    for (const auto* p : {&bow, &corner})
        for (size_t shift = 0; shift < p->size(); ++shift) {
            std::vector<zcoord_tag> q(p->begin() + static_cast<long>(shift), p->end());
            q.insert(q.end(), p->begin(), p->begin() + static_cast<long>(shift));
            ztris r;
            r.t = face_triangulate(q.data(), static_cast<int32_t>(q.size()), triangulate_no_slits, &r.n);
            ASSERT_GT(r.n, 0);
            const zcoord_tag pinch = p == &bow ? zcoord_tag{2, 2} : zcoord_tag{10, 10};
            double sum = 0;
            for (int32_t k = 0; k < r.n; ++k) {
                const int32_t* t = r.t + 3 * k;
                EXPECT_GT(tri_area(q, t), 1e-3) << "shift " << shift << " triangle " << k;
                sum += tri_area(q, t);
                bool low = false, high = false;
                for (int i = 0; i < 3; ++i) {
                    low = low || q[t[i]].y < pinch.y - 1e-3f;
                    high = high || q[t[i]].y > pinch.y + 1e-3f;
                }
                EXPECT_FALSE(low && high) << "shift " << shift << " triangle " << k;
            }
            EXPECT_NEAR(sum, poly_area(q), 1e-4) << "shift " << shift;
        }
}

// Random star-shaped outlines with up to four square holes, each joined
// by a slit to the right,: the triangles'
// union equals the polygon (symmetric difference under 1e-3) and their
// areas sum to its area, so none overlaps another or leaves the polygon.
TEST(FaceTriangulate, RandomPolygonsWithHolesAgainstGeos)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        // Outer: a star about (50, 50) with radii between 35 and 48.
        const int n = 6 + round % 20;
        std::vector<zcoord_tag> outer;
        for (int i = 0; i < n; ++i) {
            const float a = 6.2831853f * i / n;
            const float r = 35 + 13 * u(rng);
            outer.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
        }
        // Holes: squares inside the radius-30 disc, at distinct heights.
        std::vector<std::vector<zcoord_tag>> holes;
        const int nh = round % 5;
        for (int k = 0; k < nh; ++k) {
            const float s = 2 + 2 * u(rng);
            const float cx = 32 + 6 * k + 2 * u(rng);
            const float cy = 34 + 8 * k + u(rng);
            holes.push_back({{cx + s, cy}, {cx, cy}, {cx, cy + s}, {cx + s, cy + s}});
        }
        std::vector<zcoord_tag> p = outer;
        for (const auto& hole : holes)
            hole_join(&p, hole);
        ztris r;
        r.t = face_triangulate(p.data(), static_cast<int32_t>(p.size()), 0, &r.n);
        ASSERT_GT(r.n, 0) << "round " << round;
        std::vector<GEOSGeometry*> tris;
        double sum = 0;
        for (int32_t k = 0; k < r.n; ++k) {
            const int32_t* t = r.t + 3 * k;
            sum += std::fabs(tri_area(p, t));
            std::vector<zcoord_tag> tr{p[t[0]], p[t[1]], p[t[2]]};
            tris.push_back(GEOSGeom_createPolygon_r(h, geos_ring(h, tr), nullptr, 0));
        }
        std::vector<GEOSGeometry*> hole_rings;
        double want = std::fabs(poly_area(outer));
        for (const auto& hole : holes) {
            hole_rings.push_back(geos_ring(h, hole));
            want -= std::fabs(poly_area(hole));
        }
        GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, geos_ring(h, outer), hole_rings.data(),
                                                      static_cast<unsigned>(hole_rings.size()));
        GEOSGeometry* coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, tris.data(),
                                                         static_cast<unsigned>(tris.size()));
        GEOSGeometry* uni = GEOSUnaryUnion_r(h, coll);
        GEOSGeometry* diff = GEOSSymDifference_r(h, uni, poly);
        double dd = 0;
        GEOSArea_r(h, diff, &dd);
        EXPECT_LT(dd, 1e-3) << "round " << round;
        EXPECT_NEAR(sum, want, 1e-6 * want) << "round " << round;
        GEOSGeom_destroy_r(h, diff);
        GEOSGeom_destroy_r(h, uni);
        GEOSGeom_destroy_r(h, coll);
        GEOSGeom_destroy_r(h, poly);
    }
    GEOS_finish_r(h);
}

// Three holes joined into the outline in one walk: the lower right hole
// joins the outline along y = 22.345, the left hole joins it along
// y = 20.356, and the upper hole's bridge looks down past the first hole's
// slit. Its triangles must keep out of every hole and not overlap.
TEST(FaceTriangulate, HolesJoinedAlongOneLineStayOutOfTheirNeighbours)
{
    const std::vector<zcoord_tag> p{
        {0, 0},           {30, 0},          {30, 22.345f},    {16.504f, 22.345f}, {16.504f, 18.895f},
        {14.826f, 18.895f}, {14.826f, 20.356f}, {4.594f, 20.356f}, {4.594f, 17.933f}, {3.26f, 17.933f},
        {3.26f, 20.356f},  {4.594f, 20.356f}, {14.826f, 20.356f}, {14.826f, 22.345f}, {16.504f, 22.345f},
        {30, 22.345f},    {30, 31.284f},    {18.604f, 31.284f}, {18.604f, 29.132f}, {15.698f, 29.132f},
        {15.698f, 31.284f}, {18.604f, 31.284f}, {30, 31.284f},    {30, 40},           {0, 40}};
    const std::vector<std::vector<zcoord_tag>> holes{
        {{16.504f, 22.345f}, {16.504f, 18.895f}, {14.826f, 18.895f}, {14.826f, 22.345f}},
        {{4.594f, 20.356f}, {4.594f, 17.933f}, {3.26f, 17.933f}, {3.26f, 20.356f}},
        {{18.604f, 31.284f}, {18.604f, 29.132f}, {15.698f, 29.132f}, {15.698f, 31.284f}}};
    ztris r;
    r.t = face_triangulate(p.data(), static_cast<int32_t>(p.size()), 0, &r.n);
    ASSERT_GT(r.n, 0);
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> tris;
    double sum = 0;
    for (int32_t k = 0; k < r.n; ++k) {
        const int32_t* t = r.t + 3 * k;
        sum += std::fabs(tri_area(p, t));
        tris.push_back(GEOSGeom_createPolygon_r(h, geos_ring(h, {p[t[0]], p[t[1]], p[t[2]]}), nullptr, 0));
    }
    int overlaps = 0;
    for (size_t i = 0; i < tris.size(); ++i)
        for (size_t j = i + 1; j < tris.size(); ++j) {
            GEOSGeometry* both = GEOSIntersection_r(h, tris[i], tris[j]);
            double a = 0;
            GEOSArea_r(h, both, &a);
            GEOSGeom_destroy_r(h, both);
            overlaps += a > 1e-9;
        }
    EXPECT_EQ(overlaps, 0);
    std::vector<GEOSGeometry*> rings;
    double want = 30.0 * 40.0;
    for (const auto& hole : holes) {
        rings.push_back(geos_ring(h, hole));
        want -= std::fabs(poly_area(hole));
    }
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, geos_ring(h, {{0, 0}, {30, 0}, {30, 40}, {0, 40}}), rings.data(),
                                                  static_cast<unsigned>(rings.size()));
    GEOSGeometry* coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, tris.data(),
                                                     static_cast<unsigned>(tris.size()));
    GEOSGeometry* uni = GEOSUnaryUnion_r(h, coll);
    GEOSGeometry* diff = GEOSSymDifference_r(h, uni, poly);
    double dd = 0;
    GEOSArea_r(h, diff, &dd);
    EXPECT_LT(dd, 1e-3);
    EXPECT_NEAR(sum, want, 1e-3);
    for (GEOSGeometry* g : {diff, uni, coll, poly})
        GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
}
