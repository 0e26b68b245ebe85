// Region booleans, loop areas and loop nesting against GEOS: random
// polygons and circles (arcs kept exact here, flattened at 0.001 for GEOS);
// boolean areas agree within the perimeter times 0.005, the areas of mode 5
// with the faces GEOSPolygonize finds, and nesting kinds with the parity of
// the containment depth.

#include "kernel/contour/region.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

using namespace contour_test;

namespace {

constexpr double two_pi = 6.283185307179586;

// Holds the GEOS context that the calls of one test share. Each test declares it before making
// geometry, so the context is finished only after the test body has destroyed its geometries. Keep
// it uncopied, since each destructor finishes the handle it holds.
struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
};

// A shape: its items (counter-clockwise) and its outline flattened for GEOS.
struct shape {
    // A plain pointer without a destructor: each test frees the items or hands them on to a list,
    // loop or tree.
    zitem* items;
    // Open ring: the first point is not repeated at the end, and the builders for GEOS close it
    // themselves.
    std::vector<std::pair<double, double>> ring;
    // Scales the area tolerance, because an error along the boundary grows with its length.
    double perimeter;
};

// Places one vertex in each of n equal sectors around the centre, so the angles rise strictly and
// the ring is counter-clockwise and never crosses itself.
shape random_polygon(std::mt19937& rng, double cx, double cy, double r)
{
    std::uniform_int_distribution<int> count(5, 12);
    std::uniform_real_distribution<double> rad(0.4 * r, r), jitter(-0.3, 0.3);
    const int n = count(rng);
    shape s{nullptr, {}, 0.0};
    for (int i = 0; i < n; ++i) {
        // The jitter keeps a vertex between 0.2 and 0.8 of its sector. With n = 5 a sector is 72
        // degrees, so the first vertex lies between 14.4 and 57.6 degrees and neighbours are 28.8
        // to 115.2 degrees apart.
        const double a = two_pi * (i + 0.5 + jitter(rng)) / n;
        const double d = rad(rng);
        s.ring.emplace_back(cx + d * std::cos(a), cy + d * std::sin(a));
    }
    zitem* tail = nullptr;
    for (int i = 0; i < n; ++i) {
        const auto& p = s.ring[i];
        // The modulo makes the last item run back to the first vertex, which closes the chain.
        const auto& q = s.ring[(i + 1) % n];
        zitem* l = line(static_cast<float>(p.first), static_cast<float>(p.second), static_cast<float>(q.first),
                        static_cast<float>(q.second));
        s.perimeter += item_length(l);
        itemlist_append_tail(l, &s.items, &tail);
    }
    // Back to the float points the items hold.
    s.ring.clear();
    // The ring was drawn in double but the items store float, so it is read back from them;
    // otherwise GEOS would measure a slightly different polygon.
    for (zitem* it = s.items; it != nullptr; it = it->link) {
        const zcoord_tag p = item_start_point_val(it);
        s.ring.emplace_back(p.x, p.y);
    }
    return s;
}

// A circle as three arcs; the ring at chord error 0.001.
shape circle(double cx, double cy, double r)
{
    shape s{nullptr, {}, two_pi * r};
    const float x = static_cast<float>(cx), y = static_cast<float>(cy), rr = static_cast<float>(r);
    const float third = static_cast<float>(two_pi / 3);
    // The arcs start at 0, 120 and 240 degrees and each sweeps a third of the circle
    // counter-clockwise.
    s.items = chain({arc(x, y, rr, 0.0f, third), arc(x, y, rr, third, third), arc(x, y, rr, 2 * third, third)});
    // A chord over the angle 2 * pi / n misses the circle by r * (1 - cos(pi / n)); solving that
    // for 0.001 gives n. For r = 3, acos(1 - 0.000333) is about 0.02582, pi over it is 121.67, and
    // the ring gets 122 points.
    const int n = static_cast<int>(std::ceil(M_PI / std::acos(1.0 - 0.001 / r)));
    for (int i = 0; i < n; ++i) {
        const double a = two_pi * i / n;
        s.ring.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return s;
}

// An axis-parallel square of half-side h about (cx, cy).
shape square_shape(double cx, double cy, double h)
{
    shape s{nullptr, {}, 8 * h};
    // The corners are rounded to float once and used for both the items and the ring, so both
    // sides compare the same square.
    const float x0 = static_cast<float>(cx - h), x1 = static_cast<float>(cx + h);
    const float y0 = static_cast<float>(cy - h), y1 = static_cast<float>(cy + h);
    s.items = polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    s.ring = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return s;
}

// Builds a GEOS polygon without holes from the ring. The caller destroys the result.
GEOSGeometry* polygon(GEOSContextHandle_t h, const shape& s)
{
    const unsigned n = static_cast<unsigned>(s.ring.size());
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n + 1, 2);
    // GEOS wants a closed ring, so n + 1 points are written and i % n repeats the first point at
    // the end.
    for (unsigned i = 0; i <= n; ++i) GEOSCoordSeq_setXY_r(h, seq, i, s.ring[i % n].first, s.ring[i % n].second);
    // The ring takes over the sequence and the polygon takes over the ring, so neither is
    // destroyed separately.
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

// The same closed outline as in polygon(), but as a line string: GEOSPolygonize builds its faces
// from lines, not from areas.
GEOSGeometry* ring_line(GEOSContextHandle_t h, const shape& s)
{
    const unsigned n = static_cast<unsigned>(s.ring.size());
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n + 1, 2);
    for (unsigned i = 0; i <= n; ++i) GEOSCoordSeq_setXY_r(h, seq, i, s.ring[i % n].first, s.ring[i % n].second);
    return GEOSGeom_createLineString_r(h, seq);
}

// Measures and also destroys g, so the caller must not use or free the geometry afterwards.
double geos_area(GEOSContextHandle_t h, GEOSGeometry* g)
{
    double a = 0.0;
    GEOSArea_r(h, g, &a);
    GEOSGeom_destroy_r(h, g);
    return a;
}

// Sums signed areas, so loops of opposite direction cancel. An empty list gives 0, which matches
// an empty GEOS result.
double loops_net_area(const zloop* l)
{
    double a = 0.0;
    for (; l != nullptr; l = l->next) a += path_signed_area(l->items);
    return std::fabs(a);
}

}  // namespace

TEST(RegionOracle, BooleanAreasOfRandomPolygonsAndCircles)
{
    state_scope state;
    geos_scope g;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> off(-6, 6), rad(3, 9);
    for (int round = 0; round < 40; ++round) {
        // The two remainders mix the kinds of shape: round 0 pairs two polygons, round 1 a polygon
        // with a circle, round 2 a circle with a polygon and round 5 two circles.
        const bool circles = round % 3 == 2;
        shape a = circles ? circle(0, 0, rad(rng)) : random_polygon(rng, 0, 0, 10);
        const double bx = off(rng), by = off(rng);
        // The first shape serves all four modes, so region_boolean must leave a.items intact. The
        // second is drawn anew for each mode about the same centre and is not freed here after the
        // call.
        for (int16_t mode = 0; mode < 4; ++mode) {
            shape b = round % 2 == 1 ? circle(bx, by, rad(rng) * 0.8) : random_polygon(rng, bx, by, 8);
            GEOSGeometry* ga = polygon(g.h, a);
            GEOSGeometry* gb = polygon(g.h, b);
            GEOSGeometry* r = nullptr;
            // Fixes what the mode numbers mean: 0 is the intersection, 1 is a without b, 2 is b
            // without a, and 3 is the union.
            switch (mode) {
            case 0: r = GEOSIntersection_r(g.h, ga, gb); break;
            case 1: r = GEOSDifference_r(g.h, ga, gb); break;
            case 2: r = GEOSDifference_r(g.h, gb, ga); break;
            default: r = GEOSUnion_r(g.h, ga, gb); break;
            }
            const double want = geos_area(g.h, r);
            GEOSGeom_destroy_r(g.h, ga);
            GEOSGeom_destroy_r(g.h, gb);
            // For two circles of radius 3 the perimeters add up to 37.7, which allows an area
            // error of about 0.19.
            const double limit = (a.perimeter + b.perimeter) * 0.005;
            zloop* loops = nullptr;
            region_boolean(a.items, b.items, nullptr, mode, &loops);
            // Holes come out clockwise: the signed sum is the net area.
            EXPECT_NEAR(loops_net_area(loops), want, limit) << "round " << round << " mode " << mode;
            looplist_free(&loops);
        }
        itemlist_free(&a.items);
    }
}

TEST(RegionOracle, ModeFiveAreaAgainstPolygonizedFaces)
{
    state_scope state;
    geos_scope g;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 30), rad(2, 6);
    for (int round = 0; round < 12; ++round) {
        std::vector<shape> shapes;
        for (int k = 0; k < 4; ++k)
            shapes.push_back(k % 2 == 0 ? random_polygon(rng, pos(rng), pos(rng), rad(rng))
                                        : circle(pos(rng), pos(rng), rad(rng)));
        std::vector<GEOSGeometry*> lines;
        zitem* all = nullptr;
        for (shape& s : shapes) {
            lines.push_back(ring_line(g.h, s));
            // The items of the four shapes go into one list, so the shapes no longer own them;
            // only ring and perimeter are used from here on.
            itemlist_concat(s.items, &all);
        }
        // The collection takes over the line geometries, so destroying it later frees them too;
        // the vector only held the pointers.
        GEOSGeometry* coll = GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING, lines.data(),
                                                         static_cast<unsigned>(lines.size()));
        // The union of the lines splits them where they cross. GEOSPolygonize needs this, since it
        // joins lines only at their end points.
        GEOSGeometry* noded = GEOSUnaryUnion_r(g.h, coll);
        const GEOSGeometry* in[1] = {noded};
        GEOSGeometry* faces = GEOSPolygonize_r(g.h, in, 1);
        // The faces cover the union of the shapes; their area is the union's.
        double faces_area = 0.0;
        GEOSArea_r(g.h, faces, &faces_area);
        GEOSGeometry* filled = GEOSUnaryUnion_r(g.h, faces);
        const double union_area = geos_area(g.h, filled);
        GEOSGeom_destroy_r(g.h, faces);
        GEOSGeom_destroy_r(g.h, noded);
        GEOSGeom_destroy_r(g.h, coll);
        double perimeter = 0.0;
        for (const shape& s : shapes) perimeter += s.perimeter;
        zitemtree* tree = tree_over(all);
        zitem* rest = nullptr;
        float area_a = 0, area_b = 0;
        int32_t open = 0;
        zloop* loops = nullptr;
        int16_t count = 0, stroke = 0;
        loops_build(5, 0.005f, &tree, &rest, &area_a, &area_b, &open, &loops, &count, &stroke);
        // The tree is passed by address and must come back null, which shows that loops_build has
        // used it up.
        EXPECT_EQ(tree, nullptr);
        EXPECT_NEAR(area_a, union_area, perimeter * 0.005) << round;
        // Checks the reference itself: polygonized faces do not overlap, so the sum of their areas
        // must equal the area of their union.
        EXPECT_NEAR(faces_area, union_area, perimeter * 0.005) << round;
    }
}

TEST(RegionOracle, NestingKindsFollowContainmentDepth)
{
    state_scope state;
    geos_scope g;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    for (int round = 0; round < 10; ++round) {
        // Rings of shapes inside each other, and a few separate ones.
        std::vector<shape> shapes;
        const double cx = 50 * round;
        // Circles and squares in turn, each inside the one before without touching it.
        const double sizes[5] = {20.0, 14.0, 13.0, 9.0, 8.0};
        for (int depth = 0; depth < 5; ++depth) {
            const double x = cx + jitter(rng), y = jitter(rng);
            shapes.push_back(depth % 2 == 0 ? circle(x, y, sizes[depth]) : square_shape(x, y, sizes[depth]));
        }
        // This circle's centre is about 42.4 from (cx, 0), beyond 20 + 3, so it lies in none of
        // the others and has depth 0.
        shapes.push_back(circle(cx + 30, 30, 3));
        std::vector<GEOSGeometry*> polys;
        for (const shape& s : shapes) polys.push_back(polygon(g.h, s));
        zloop* list = nullptr;
        std::vector<int> want;
        for (size_t i = 0; i < shapes.size(); ++i) {
            // Depth is the number of other shapes that contain this one. The comparison with 1
            // matters because GEOSContains_r returns 2 on an error, which must not count as
            // containment.
            int depth = 0;
            for (size_t j = 0; j < shapes.size(); ++j)
                if (i != j && GEOSContains_r(g.h, polys[j], polys[i]) == 1) ++depth;
            zloop* l = nullptr;
            loop_new(&l);
            // The loop takes over the items, so looplist_free at the end of the round frees them
            // and the shape must not.
            l->items = shapes[i].items;
            l->tree = loop_tree_build(l->items);
            l->order = static_cast<int32_t>(i);
            looplist_append(l, &list);
            // Even depth is an outer boundary and odd depth a hole: the five nested shapes give
            // CCW, CW, CCW, CW, CCW, and the separate circle CCW.
            want.push_back(depth % 2 == 0 ? LOOP_CCW : LOOP_CW);
        }
        for (GEOSGeometry* p : polys) GEOSGeom_destroy_r(g.h, p);
        // Identify loops after nesting by the area they enclose.
        std::vector<double> areas;
        // Read before nesting, while the list still has the order of the shapes, so that areas[k]
        // and want[k] belong together.
        for (const zloop* l = list; l != nullptr; l = l->next) areas.push_back(std::fabs(path_signed_area(l->items)));
        int16_t count = 0;
        looplist_nest(false, &list, &count);
        for (const zloop* l = list; l != nullptr; l = l->next) {
            const double a = std::fabs(path_signed_area(l->items));
            // The lookup works only while the areas differ by more than 0.1 percent. Here they are
            // about 1257, 784, 531, 324, 201 and 28; a changed size must keep them apart.
            size_t k = 0;
            while (k < areas.size() && std::fabs(areas[k] - a) > 1e-3 * a) ++k;
            ASSERT_LT(k, areas.size());
            EXPECT_EQ(l->kind, want[k]) << "round " << round << " shape " << k;
        }
        looplist_free(&list);
    }
}
