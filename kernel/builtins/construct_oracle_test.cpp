// INTERsect and INSIDE against GEOS: random pairs of lines (and of a line
// and an arc, flattened for GEOS) meet where GEOS says they meet, and random
// points more than 0.01 away from random star-shaped outlines, drawn either
// way round, are inside where GEOS says so, with the winding of the outline.

#include "kernel/builtins/construct_builtins.h"

#include <geos_c.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernel/builtins/geometry_builtin_fixture.h"
#include "kernel/runtime/level.h"

namespace {

using namespace geometry_fixture;

constexpr double TWO_PI = 6.283185307179586;
// Largest distance allowed between an arc and its chord. It has to stay well under the 0.01 to
// which the intersections are compared.
constexpr double FLATTEN_TOL = 0.0005;

// Ties the GEOS context to the test body, so an early return from a failed ASSERT still finishes
// it. Geometries made with h have to be destroyed before that.
struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
};

// xy holds x and y alternately. The line string takes ownership of the coordinate sequence, so the
// caller destroys only the returned geometry.
GEOSGeometry* linestring(GEOSContextHandle_t h, const std::vector<double>& xy)
{
    const unsigned n = static_cast<unsigned>(xy.size() / 2);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n, 2);
    for (unsigned i = 0; i < n; ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, xy[2 * i], xy[2 * i + 1]);
    return GEOSGeom_createLineString_r(h, seq);
}

// The segment's points, arcs flattened with chords within FLATTEN_TOL.
std::vector<double> flatten(const zgeomline_tag& s)
{
    std::vector<double> xy{s.start.x, s.start.y};
    if (s.radius > 0.0f) {
        const double r = s.radius;
        // A chord over the angle step lies r * (1 - cos(step / 2)) from its arc at the middle;
        // setting that to FLATTEN_TOL and solving gives this. Radius 10 gives a step of about
        // 0.02, so a sweep of 1 takes about 50 chords.
        const double step = 2.0 * std::acos(1.0 - FLATTEN_TOL / r);
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(s.sweep) / step)));
        const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        // Only the inner vertices are computed. The two ends are taken as stored in the segment,
        // so rounding in the trigonometry cannot move them.
        for (int i = 1; i < n; ++i) {
            xy.push_back(s.centre.x + r * std::cos(a0 + s.sweep * i / n));
            xy.push_back(s.centre.y + r * std::sin(a0 + s.sweep * i / n));
        }
    }
    xy.push_back(s.end.x);
    xy.push_back(s.end.y);
    return xy;
}

class ConstructOracleTest : public GeometryFixture {
protected:
    // A fresh section "P<n>" that becomes the working section.
    zitemtree* fresh_section(int n)
    {
        zitemtree* s = itemtree_node_new();
        const std::string name = "P" + std::to_string(n);
        // The number differs for each n, as the name does, so the sections of one test stay apart
        // in the tree.
        section_name_insert(s, name.c_str(), 1000 + n, doc_->root);
        itemref_init(doc_, s, &doc_->pos);
        // INSIDE answers "UWSCUR" while this is 0.
        doc_->in_use = 1;
        return s;
    }
    // Lines are kept in hundredths: 200 here is the item the builtins address as 2.0.
    void put(zitemtree* section, zitem* item, int line)
    {
        item->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &item, section);
    }
};

TEST_F(ConstructOracleTest, IntersectionsAgreeWithGeos)
{
    geos_scope g;
    std::mt19937 rng(54);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    std::uniform_real_distribution<float> radius(5.0f, 40.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2f);
    std::uniform_real_distribution<float> sweep(0.3f, 3.0f);
    int met = 0, missed = 0, compared = 0;
    for (int n = 0; n < 400; ++n) {
        const bool with_arc = n % 2 == 1;
        zitem* a = line(coord(rng), coord(rng), coord(rng), coord(rng));
        zitem* b = with_arc ? arc({coord(rng), coord(rng)}, radius(rng), angle(rng), sweep(rng))
                            : line(coord(rng), coord(rng), coord(rng), coord(rng));
        // Copied before the items go into the tree; the checks below work on these copies.
        const zgeomline_tag sa = item_as_line(a)->seg, sb = item_as_line(b)->seg;
        GEOSGeometry* ga = linestring(g.h, flatten(sa));
        GEOSGeometry* gb = linestring(g.h, flatten(sb));
        GEOSGeometry* meet = GEOSIntersection_r(g.h, ga, gb);
        const int count = GEOSGetNumGeometries_r(g.h, meet);
        std::vector<zcoord_tag> points;
        // An empty intersection must yield no point, whatever count is reported for it.
        for (int i = 0; i < count && !GEOSisEmpty_r(g.h, meet); ++i) {
            const GEOSGeometry* p = GEOSGetGeometryN_r(g.h, meet, i);
            double x = 0, y = 0;
            GEOSGeomGetX_r(g.h, p, &x);
            GEOSGeomGetY_r(g.h, p, &y);
            points.push_back({static_cast<float>(x), static_cast<float>(y)});
        }
        double gap = 0.0;
        // With no common point the gap tells a clear miss from a near one; only a gap above 0.05
        // is held against the builtin.
        GEOSDistance_r(g.h, ga, gb, &gap);
        GEOSGeom_destroy_r(g.h, meet);
        GEOSGeom_destroy_r(g.h, ga);
        GEOSGeom_destroy_r(g.h, gb);
        // Cases near the tolerance (grazing, ends touching) say nothing.
        bool clear = gap > 0.05 || !points.empty();
        for (const zcoord_tag& p : points)
            for (const zcoord_tag& e : {sa.start, sa.end, sb.start, sb.end})
                clear = clear && std::hypot(p.x - e.x, p.y - e.y) > 0.05;
        // Two meeting points close together come from a line that barely cuts the arc, where small
        // errors shift both a long way.
        if (points.size() == 2)
            clear = clear && std::hypot(points[0].x - points[1].x, points[0].y - points[1].y) > 0.5;
        if (with_arc) {
            // Nearly tangent: the line's carrier passes close to the circle.
            const double dx = sa.end.x - sa.start.x, dy = sa.end.y - sa.start.y;
            // The cross product over the line's length is the distance from the arc's centre to
            // the unbounded line. With radius 20, a distance of 19.8 is dropped and 21 is kept.
            const double d = std::fabs((sb.centre.x - sa.start.x) * dy - (sb.centre.y - sa.start.y) * dx) /
                             std::hypot(dx, dy);
            clear = clear && std::fabs(d - sb.radius) > 0.5;
        }
        // Both items are put into the tree before an unclear pair is skipped, so none is left
        // outside it.
        zitemtree* section = fresh_section(n);
        put(section, a, 100);
        put(section, b, 200);
        if (!clear)
            continue;
        const std::string path = ":P" + std::to_string(n);
        zstate->value_top = 0;
        zstate->text_top = 0;
        // Operand order: path and line number of the first item, the same for the second, then the
        // pick. Paths and numbers go to separate stacks, so only the order within each stack
        // counts.
        textstack_push(path.data(), static_cast<int>(path.size()));
        valstack_push(1.0f);
        textstack_push(path.data(), static_cast<int>(path.size()));
        valstack_push(2.0f);
        valstack_push(0.0f);
        const std::string c = call(builtin_of("INTERSECT"));
        ++compared;
        // A clear pair without points is more than 0.05 apart, so the builtin has to refuse it.
        if (points.empty()) {
            EXPECT_EQ(c, "UILCON") << n;
            ++missed;
            continue;
        }
        ASSERT_EQ(c, OK) << n;
        ++met;
        // Pick 0: the intersection nearest the first line's start.
        zcoord_tag want = points[0];
        for (const zcoord_tag& p : points)
            if (std::hypot(p.x - sa.start.x, p.y - sa.start.y) < std::hypot(want.x - sa.start.x, want.y - sa.start.y))
                want = p;
        const std::vector<float> got = real_stack();
        ASSERT_EQ(got.size(), 2u) << n;
        // The tolerance covers float rounding and the flattening. At radius 40 and distance 39.5
        // the line crosses the circle at a sine of about 0.16, which stretches a chord error of
        // 0.0005 to about 0.003.
        EXPECT_NEAR(got[0], want.x, 0.01f) << n;
        EXPECT_NEAR(got[1], want.y, 0.01f) << n;
    }
    // These floors keep the test from passing because nearly every pair was skipped or fell on one
    // side.
    EXPECT_GT(met, 50);
    EXPECT_GT(missed, 50);
    EXPECT_GT(compared, 300);
}

TEST_F(ConstructOracleTest, PointLocationAgreesWithGeos)
{
    geos_scope g;
    std::mt19937 rng(126);
    std::uniform_int_distribution<int> corners(3, 30);
    std::uniform_real_distribution<double> rad(5.0, 45.0);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    int inside = 0, outside = 0;
    for (int n = 0; n < 40; ++n) {
        const int k = corners(rng);
        std::vector<zcoord_tag> v;
        for (int i = 0; i < k; ++i) {
            // Angles rise evenly around (50, 50), at most 120 degrees apart, so the outline cannot
            // cross itself whatever the radii. It runs counter-clockwise until reversed.
            const double a = TWO_PI * i / k;
            const double r = rad(rng);
            v.push_back({static_cast<float>(50.0 + r * std::cos(a)), static_cast<float>(50.0 + r * std::sin(a))});
        }
        const bool clockwise = n % 2 == 1;
        if (clockwise)
            std::reverse(v.begin(), v.end());
        zitemtree* section = fresh_section(n);
        std::vector<double> ring;
        for (int i = 0; i < k; ++i) {
            const zcoord_tag& p = v[i];
            const zcoord_tag& q = v[(i + 1) % k];
            // The modulo joins the last corner to the first. With 30 corners the line numbers
            // reach 3000, well within int16_t.
            put(section, line(p.x, p.y, q.x, q.y), 100 * (i + 1));
            ring.push_back(p.x);
            ring.push_back(p.y);
        }
        // GEOS wants a closed ring, so the first corner is repeated and the sequence has k + 1
        // points.
        ring.push_back(v[0].x);
        ring.push_back(v[0].y);
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g.h, static_cast<unsigned>(k + 1), 2);
        for (int i = 0; i <= k; ++i)
            GEOSCoordSeq_setXY_r(g.h, seq, static_cast<unsigned>(i), ring[2 * i], ring[2 * i + 1]);
        // The polygon owns the ring and the ring owns the sequence, so destroying the polygon
        // frees all three. The boundary is a geometry of its own.
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(g.h, GEOSGeom_createLinearRing_r(g.h, seq), nullptr, 0);
        GEOSGeometry* boundary = GEOSBoundary_r(g.h, polygon);
        for (int m = 0; m < 50; ++m) {
            const float x = coord(rng), y = coord(rng);
            GEOSGeometry* point = GEOSGeom_createPointFromXY_r(g.h, x, y);
            double clearance = 0.0;
            GEOSDistance_r(g.h, point, boundary, &clearance);
            const bool in = GEOSContains_r(g.h, polygon, point) == 1;
            GEOSGeom_destroy_r(g.h, point);
            if (clearance <= 0.01)
                continue;
            // INSIDE answers 1 within a counter-clockwise outline, 2 within a clockwise one, 3
            // outside and 0 on the outline.
            const float want = in ? (clockwise ? 2.0f : 1.0f) : 3.0f;
            (in ? inside : outside)++;
            zstate->value_top = 0;
            zstate->text_top = 0;
            valstack_push(x);
            valstack_push(y);
            // No section is passed: the outline is that of the working section, which
            // fresh_section has just set.
            ASSERT_EQ(call(builtin_of("INSIDE")), OK) << n << " " << x << " " << y;
            ASSERT_EQ(real_stack(), std::vector<float>{want}) << n << " " << x << " " << y;
        }
        // A corner lies on the outline.
        zstate->value_top = 0;
        valstack_push(v[0].x);
        valstack_push(v[0].y);
        ASSERT_EQ(call(builtin_of("INSIDE")), OK);
        EXPECT_EQ(real_stack(), std::vector<float>{0.0f}) << n;
        GEOSGeom_destroy_r(g.h, boundary);
        GEOSGeom_destroy_r(g.h, polygon);
    }
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 200);
}

}  // namespace
