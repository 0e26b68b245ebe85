// Point location against GEOS: random star-shaped polygons and outlines of
// arcs (flattened for GEOS with chords deviating at most 0.001), and random
// points more than 0.01 away from the outline, located by both.

#include "kernel/contour/locate.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

using namespace contour_test;

namespace {

constexpr double flatten_tol = 0.001;
constexpr double boundary_clearance = 0.01;
constexpr double two_pi = 6.283185307179586;

struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
};

// Appends the arc's points after its start, chords within flatten_tol.
void flatten_seg(const zgeomline_tag& s, std::vector<double>* xy)
{
    if (s.radius <= 0.0f) {
        xy->push_back(s.end.x);
        xy->push_back(s.end.y);
        return;
    }
    const double r = s.radius;
    const double step = 2.0 * std::acos(1.0 - flatten_tol / r);
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(s.sweep) / step)));
    const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
    for (int i = 1; i < n; ++i) {
        const double a = a0 + s.sweep * i / n;
        xy->push_back(s.centre.x + r * std::cos(a));
        xy->push_back(s.centre.y + r * std::sin(a));
    }
    xy->push_back(s.end.x);
    xy->push_back(s.end.y);
}

GEOSGeometry* polygon_of(GEOSContextHandle_t h, const zitem* chain)
{
    std::vector<double> xy{item_as_line(chain)->seg.start.x, item_as_line(chain)->seg.start.y};
    for (const zitem* it = chain; it != nullptr; it = it->link) flatten_seg(item_as_line(it)->seg, &xy);
    xy[xy.size() - 2] = xy[0];
    xy[xy.size() - 1] = xy[1];
    const unsigned n = static_cast<unsigned>(xy.size() / 2);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n, 2);
    for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_setXY_r(h, seq, i, xy[2 * i], xy[2 * i + 1]);
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h, seq);
    return GEOSGeom_createPolygon_r(h, ring, nullptr, 0);
}

// A star-shaped closed chain about (50, 50): vertices at increasing angles
// and random radii, joined by lines or (with arcs) by arcs of small sweep.
zitem* random_outline(std::mt19937& rng, bool arcs)
{
    std::uniform_int_distribution<int> count(5, 40);
    std::uniform_real_distribution<double> rad(5.0, 40.0);
    std::uniform_real_distribution<double> sweep(-0.6, 0.6);
    const int n = count(rng);
    std::vector<zcoord_tag> v;
    for (int i = 0; i < n; ++i) {
        const double a = two_pi * i / n;
        const double r = rad(rng);
        v.push_back(zcoord_tag{static_cast<float>(50.0 + r * std::cos(a)), static_cast<float>(50.0 + r * std::sin(a))});
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        const zcoord_tag& p = v[i];
        const zcoord_tag& q = v[(i + 1) % n];
        zitem* it = line(p.x, p.y, q.x, q.y);
        if (arcs) arc_from_chord(&item_as_line(it)->seg, &p, &q, static_cast<float>(sweep(rng)));
        itemlist_append_tail(it, &head, &tail);
    }
    return head;
}

void check_against_geos(bool arcs, unsigned seed)
{
    geos_scope g;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(5.0f, 95.0f);
    int compared = 0;
    for (int shape = 0; shape < 40; ++shape) {
        zitem* chain = random_outline(rng, arcs);
        GEOSGeometry* poly = polygon_of(g.h, chain);
        const bool valid = GEOSisValid_r(g.h, poly) == 1;
        zitemtree* tree = tree_over(chain);
        GEOSGeometry* boundary = GEOSBoundary_r(g.h, poly);
        for (int k = 0; valid && k < 100; ++k) {
            const zcoord_tag p{pos(rng), pos(rng)};
            GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(g.h, p.x, p.y);
            double d = 0.0;
            GEOSDistance_r(g.h, pt, boundary, &d);
            if (d > boundary_clearance) {
                const int16_t want = GEOSContains_r(g.h, poly, pt) == 1 ? LOCATE_INSIDE : LOCATE_OUTSIDE;
                float angle = 0.0f;
                uint8_t bridged = 0;
                EXPECT_EQ(itemtree_locate_point(&p, tree, &angle, &bridged), want)
                    << "shape " << shape << " point " << p.x << "," << p.y;
                ++compared;
            }
            GEOSGeom_destroy_r(g.h, pt);
        }
        GEOSGeom_destroy_r(g.h, boundary);
        GEOSGeom_destroy_r(g.h, poly);
        itemtree_free(&tree);
    }
    EXPECT_GT(compared, 1000);
}

}  // namespace

TEST(LocateOracle, RandomPolygonsAgreeWithGeos)
{
    check_against_geos(false, 1234u);
}

TEST(LocateOracle, RandomArcOutlinesAgreeWithGeos)
{
    check_against_geos(true, 98765u);
}
