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
#include "kernel/contour/geos_oracle.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

using namespace contour_test;

namespace {

// Exceeds the 0.005 tolerance of itemtree_locate_point plus the 0.001 chord deviation. Even at a
// corner of the tolerance box, 0.005 * 1.414 + 0.001 is about 0.0081, so a point kept for
// comparison can neither count as on the outline nor change side through the flattening.
constexpr double boundary_clearance = 0.01;
constexpr double two_pi = 6.283185307179586;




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
        // Equal angle steps of at most 72 degrees (n is at least 5) keep each straight edge within
        // its own sector, so the edges cannot cross whatever the radii.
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
        // The segment is replaced over the same two end points, so the chain stays closed; the
        // sign of the sweep chooses the side the arc bulges to.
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
        // An arc may bulge across a neighbouring edge; such a shape is skipped by the loop
        // condition below but is still freed.
        const bool valid = GEOSisValid_r(g.h, poly) == 1;
        zitemtree* tree = tree_over(chain);
        // Distance is taken to the boundary because the distance from an inner point to the
        // polygon itself is 0, which would drop every inside point.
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
    // At most 40 * 100 = 4000 points can be compared; the floor keeps the test from passing when
    // nearly all were skipped.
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
