// Tests of the intersection engine: the segment kernels through the work
// area, the extent filters with their end snapping, and the item engine on
// lines, arcs and beziers (crossings, touches, shared stretches, carriers).

#include "kernel/geom/intersect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

zgeomline_tag line_seg(float x1, float y1, float x2, float y2)
{
    zgeomline_tag s{};
    zcoord_tag p{x1, y1}, q{x2, y2};
    seg_set_line(&s, &p, &q);
    return s;
}

// Arc of radius r about (cx, cy) from angle a0 with a signed sweep (radians).
zgeomline_tag arc_seg(float cx, float cy, float r, float a0, float sweep)
{
    zgeomline_tag s{};
    s.radius = r;
    s.centre = {cx, cy};
    s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
    s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
    s.sweep = sweep;
    s.length = std::fabs(sweep) * r;
    return s;
}

// Owns one item for the length of a test.
struct item_holder {
    zitem* item = nullptr;
    ~item_holder() { itemlist_free(&item); }
};

zitem* line_item(const zgeomline_tag& seg)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    item_as_line(it)->seg = seg;
    return it;
}

// The arch from (0,0) to (10,0) peaking at (5,7.5): y(t) = 30 t (1 - t).
zitem* arch()
{
    return contour_test::bezier({0, 0}, {0, 10}, {10, 10}, {10, 0});
}

void expect_point(const zcoord_tag& p, float x, float y, float tol = 0.005f)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

TEST(SegmentIntersect, KernelsAndBoundedFilter)
{
    struct row {
        const char* name;
        zgeomline_tag a, b;
        int count;          // seg_intersect's count
        zcoord_tag p1, p2;  // expected points on A (p2 only with count 2)
    };
    const float h = 5.0f * std::sqrt(3.0f);
    const row rows[] = {
        {"crossing lines", line_seg(0, 0, 10, 0), line_seg(5, -5, 5, 5), 1, {5, 0}, {}},
        {"lines that do not reach", line_seg(0, 0, 4, 0), line_seg(5, -5, 5, 5), 0, {}, {}},
        {"parallel lines apart", line_seg(0, 0, 10, 0), line_seg(0, 1, 10, 1), 0, {}, {}},
        {"collinear overlap", line_seg(0, 0, 10, 0), line_seg(5, 0, 15, 0), -1, {}, {}},
        {"line through a circle", line_seg(-20, 0, 20, 0), arc_seg(0, 0, 10, 0, geom_2pi), 2, {-10, 0}, {10, 0}},
        {"line tangent to a circle", line_seg(-20, 10, 20, 10), arc_seg(0, 0, 10, 0, geom_2pi), 1, {0, 10}, {}},
        {"line inside a circle", line_seg(-5, 0, 5, 0), arc_seg(0, 0, 10, 0, geom_2pi), 0, {}, {}},
        {"line through an upper half arc", line_seg(0, -20, 0, 20), arc_seg(0, 0, 10, 0, geom_pi), 1, {0, 10}, {}},
        {"arc across a line", arc_seg(0, 0, 10, 0, geom_2pi), line_seg(-20, 0, 20, 0), 2, {-10, 0}, {10, 0}},
        {"two circles", arc_seg(0, 0, 10, 0, geom_2pi), arc_seg(10, 0, 10, 0, geom_2pi), 2, {5, -h}, {5, h}},
        {"circle inside another", arc_seg(0, 0, 10, 0, geom_2pi), arc_seg(1, 0, 5, 0, geom_2pi), 0, {}, {}},
        {"internal touch within 0.005", arc_seg(0, 0, 10, 0, geom_2pi), arc_seg(4.998f, 0, 5, 0, geom_2pi), 1,
         {10, 0}, {}},
        {"concentric arcs", arc_seg(0, 0, 10, 0, 1), arc_seg(0, 0, 5, 0, 1), -1, {}, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        int16_t n = 9;
        zcoord_tag p1{}, p2{};
        seg_intersect(&r.a, &r.b, &n, &p1, &p2);
        ASSERT_EQ(n, r.count);
        if (n >= 1) expect_point(p1, r.p1.x, r.p1.y);
        if (n == 2) expect_point(p2, r.p2.x, r.p2.y);
    }
}

TEST(SegmentIntersect, PositionsStayInTheWorkArea)
{
    zgeomline_tag a = line_seg(0, 0, 10, 0);
    zgeomline_tag b = arc_seg(5, 0, 3, geom_pi, -geom_pi);  // upper half, clockwise from (2,0) to (8,0)
    int16_t n = 0;
    zcoord_tag p1{}, p2{};
    seg_intersect(&a, &b, &n, &p1, &p2);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(zisectwork.ta1, 2.0f, 1e-4);
    EXPECT_NEAR(zisectwork.ta2, 8.0f, 1e-4);
    EXPECT_NEAR(zisectwork.tb1, 0.0f, 1e-3);
    EXPECT_NEAR(zisectwork.tb2, b.length, 1e-3);
}

TEST(SegmentIntersect, EndNearAnotherLineAtAShallowAngleSnapsToTheEnd)
{
    // A ends 0.002 above B; the carriers meet 0.04 beyond that end.
    zgeomline_tag a = line_seg(-10, 1, 10, 0.002f);
    zgeomline_tag b = line_seg(0, 0, 20, 0);
    int16_t n = 0;
    zcoord_tag p1{}, p2{};
    seg_intersect(&a, &b, &n, &p1, &p2);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(p1.x, a.end.x);
    EXPECT_EQ(p1.y, a.end.y);
    EXPECT_EQ(zisectwork.ta1, a.length);
    // Without snapping the same meeting lies outside A.
    seg_intersect_tol(&a, &b, 0.01f, &n, &p1, &p2);
    EXPECT_EQ(n, 0);
}

TEST(SegmentIntersect, CallerTolerance)
{
    zgeomline_tag a = line_seg(0, 0, 10, 0);
    zgeomline_tag b = line_seg(10.05f, -5, 10.05f, 5);
    int16_t n = 0;
    zcoord_tag p1{}, p2{};
    seg_intersect_tol(&a, &b, 0.1f, &n, &p1, &p2);
    ASSERT_EQ(n, 1);
    expect_point(p1, 10.05f, 0);
    seg_intersect_tol(&a, &b, 0.01f, &n, &p1, &p2);
    EXPECT_EQ(n, 0);
}

TEST(SegmentIntersect, ComputeBoundedWithUnboundedCarriers)
{
    zisectwork.seg_a = line_seg(0, 0, 1, 0);
    zisectwork.seg_b = line_seg(5, -1, 5, 1);
    zisectwork.tolerance = 0.005f;
    zisectwork.a_unbounded = 0;
    zisectwork.b_unbounded = 0;
    EXPECT_EQ(isect_compute_bounded(), 0);
    zisectwork.a_unbounded = 1;
    EXPECT_EQ(isect_compute_bounded(), 1);
    expect_point(zisectwork.a1, 5, 0);
    zisectwork.a_unbounded = 0;
    // An end of A lying on B is taken when the carriers meet beyond it.
    zisectwork.seg_a = line_seg(-10, 1, 5, 0.003f);
    zisectwork.seg_b = line_seg(0, 0, 20, 0);
    EXPECT_EQ(isect_compute_bounded(), 1);
    EXPECT_EQ(zisectwork.a1.x, 5.0f);
    // A segment shorter than 0.005 has no finite answer.
    zisectwork.seg_a = line_seg(0, 0, 0.004f, 0);
    EXPECT_EQ(isect_compute_bounded(), -1);
    EXPECT_EQ(zisectwork.count, -1);
}

TEST(SegmentIntersect, DegenerateLineAgainstAnArcIsItsPoint)
{
    // A line shorter than 0.005 meets an arc only where its point lies on the circle.
    zisectwork.seg_a = line_seg(100, 100, 100.001f, 100);
    zisectwork.seg_b = arc_seg(0, 0, 10, 0, geom_2pi);
    zisectwork.tolerance = 0.005f;
    isect_compute();
    EXPECT_EQ(zisectwork.count, 0);
    zisectwork.seg_a = line_seg(0, 10.001f, 0.001f, 10.001f);
    isect_compute();
    ASSERT_EQ(zisectwork.count, 1);
    expect_point(zisectwork.a1, 0, 10.001f, 1e-5f);
    expect_point(zisectwork.b1, 0, 10);
}

TEST(ItemIntersect, AddResultKeepsOrderDropsTwinsAndStopsAtEight)
{
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_holder a{line_item(line_seg(0, 0, 10, 0))};
    item_holder b{line_item(line_seg(0, 5, 10, 5))};
    zisectctx ctx{};
    ctx.item_a = a.item;
    ctx.item_b = b.item;
    ctx.count = &n;
    ctx.results = res;
    zcoord_tag p{1, 0};
    isect_add_result(0.5f, 0.1f, &p, &ctx);
    p = {2, 0};
    isect_add_result(0.2f, 0.2f, &p, &ctx);
    p = {2.003f, 0};  // same point as the entry before its place
    isect_add_result(0.3f, 0.3f, &p, &ctx);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(res[0].ta, 0.2f);
    EXPECT_EQ(res[1].ta, 0.5f);
    // Clamping puts a result beyond A's end on that end, B's clamp wins.
    ctx.clamp = 1;
    p = {11, 0};
    isect_add_result(1.1f, 0.5f, &p, &ctx);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(res[2].ta, 1.0f);
    EXPECT_EQ(res[2].x, 10.0f);
    p = {3, 0};
    isect_add_result(-0.1f, -0.2f, &p, &ctx);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(res[0].ta, 0.0f);
    EXPECT_EQ(res[0].tb, 0.0f);
    EXPECT_EQ(res[0].y, 5.0f);  // B's start
    ctx.clamp = 0;
    for (int i = 0; i < 10; ++i) {
        p = {20.0f + i, 0};
        isect_add_result(0.6f + 0.01f * i, 0.0f, &p, &ctx);
    }
    EXPECT_EQ(n, isect_result_max);
    for (int i = 1; i < n; ++i) EXPECT_LE(res[i - 1].ta, res[i].ta);
}

TEST(ItemIntersect, LinesGiveParametersOfTheItems)
{
    item_holder a{line_item(line_seg(0, 0, 10, 0))};
    item_holder b{line_item(line_seg(5, -5, 5, 15))};
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_intersect(a.item, b.item, &n, res);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(res[0].ta, 0.5f, 1e-6);
    EXPECT_NEAR(res[0].tb, 0.25f, 1e-6);
    // Two items meeting at a shared corner meet once, at the clamped ends.
    item_holder c{line_item(line_seg(10, 0, 10, 10))};
    item_intersect(a.item, c.item, &n, res);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(res[0].ta, 1.0f);
    EXPECT_EQ(res[0].tb, 0.0f);
    // Kinds without a curve meet nothing.
    item_holder t;
    item_new(&t.item, TPLOTTEXT);
    item_intersect(a.item, t.item, &n, res);
    EXPECT_EQ(n, 0);
}

TEST(ItemIntersect, LineCrossingABezierTwice)
{
    item_holder a{line_item(line_seg(-5, 5, 15, 5))};
    item_holder b{arch()};
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_intersect(a.item, b.item, &n, res);
    ASSERT_EQ(n, 2);
    const float t1 = (1.0f - std::sqrt(1.0f / 3.0f)) / 2.0f;
    const float x1 = 30 * t1 * t1 - 20 * t1 * t1 * t1;
    EXPECT_NEAR(res[0].x, x1, 0.005f);
    EXPECT_NEAR(res[0].y, 5.0f, 0.005f);
    EXPECT_NEAR(res[1].x, 10.0f - x1, 0.005f);
    EXPECT_NEAR(res[0].tb, t1, 1e-3);
    EXPECT_NEAR(res[1].tb, 1.0f - t1, 1e-3);
    EXPECT_NEAR(res[0].ta, (x1 + 5.0f) / 20.0f, 1e-3);
    // The same pair the other way round is sorted along the bezier.
    item_intersect(b.item, a.item, &n, res);
    ASSERT_EQ(n, 2);
    EXPECT_LT(res[0].ta, res[1].ta);
    EXPECT_NEAR(res[0].x, x1, 0.005f);
}

TEST(ItemIntersect, LineTouchingABezierGivesOnePoint)
{
    item_holder a{line_item(line_seg(-5, 7.5f, 15, 7.5f))};
    item_holder b{arch()};
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_intersect(a.item, b.item, &n, res);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(res[0].x, 5.0f, 0.01f);
    EXPECT_NEAR(res[0].y, 7.5f, 0.005f);
    EXPECT_NEAR(res[0].tb, 0.5f, 0.01f);
    // Just above the peak nothing is found.
    item_holder c{line_item(line_seg(-5, 7.52f, 15, 7.52f))};
    item_intersect(c.item, b.item, &n, res);
    EXPECT_EQ(n, 0);
}

TEST(ItemIntersect, CrossingBeziersAndAnArc)
{
    item_holder a{arch()};
    item_holder b{contour_test::bezier({0, 10}, {0, 0}, {10, 0}, {10, 10})};  // the arch upside down, raised by 10
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_intersect(a.item, b.item, &n, res);
    ASSERT_EQ(n, 2);
    const float t1 = (1.0f - std::sqrt(1.0f / 3.0f)) / 2.0f;
    const float x1 = 30 * t1 * t1 - 20 * t1 * t1 * t1;
    expect_point({res[0].x, res[0].y}, x1, 5.0f);
    expect_point({res[1].x, res[1].y}, 10.0f - x1, 5.0f);
    // A half circle of radius 6 about (5, 0) meets the arch on both sides.
    item_holder c{line_item(arc_seg(5, 0, 6, 0, geom_pi))};
    item_intersect(c.item, a.item, &n, res);
    ASSERT_EQ(n, 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(point_dist(res[i].x, res[i].y, 5, 0), 6.0f, 0.005f);
        zpcurve form;
        item_to_pcurve(a.item, &form);
        zcoord_tag on_arch;
        pcurve_point_at(&form, res[i].tb, &on_arch);
        expect_point(on_arch, res[i].x, res[i].y);
    }
}

TEST(ItemIntersect, BezierAlongPartOfAnotherGivesTheSharedStretch)
{
    item_holder a{arch()};
    item_holder b{arch()};
    zpcurve form;
    item_to_pcurve(a.item, &form);
    pcurve_piece_to_item(&form, 0.25f, 0.75f, b.item);
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_intersect(a.item, b.item, &n, res);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(res[0].ta, 0.25f, 1e-3);
    EXPECT_NEAR(res[0].tb, 0.0f, 1e-3);
    EXPECT_NEAR(res[1].ta, 0.75f, 1e-3);
    EXPECT_NEAR(res[1].tb, 1.0f, 1e-3);
}

TEST(ItemIntersect, StraightBezierAlongALineGivesTheSharedStretch)
{
    item_holder a{line_item(line_seg(0, 0, 10, 0))};
    // The middles of the two differ, so the solver must first close the gap along them.
    item_holder b{contour_test::bezier({1, 0}, {3, 0}, {5, 0}, {7, 0})};
    zisectresult res[isect_result_max];
    int16_t n = 0;
    item_intersect(a.item, b.item, &n, res);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(res[0].ta, 0.1f, 1e-3);
    EXPECT_NEAR(res[0].tb, 0.0f, 1e-3);
    EXPECT_NEAR(res[1].ta, 0.7f, 1e-3);
    EXPECT_NEAR(res[1].tb, 1.0f, 1e-3);
}

TEST(ItemIntersect, ExtendedCarriers)
{
    zisectresult res[isect_result_max];
    int16_t n = 0;
    // A short line reaches a line beyond its end: tA 5.
    item_holder a{line_item(line_seg(0, 0, 1, 0))};
    item_holder b{line_item(line_seg(5, -1, 5, 1))};
    item_intersect_extended(a.item, b.item, &n, res);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(res[0].ta, 5.0f, 1e-4);
    expect_point({res[0].x, res[0].y}, 5, 0);
    // The plain engine finds nothing there.
    item_intersect(a.item, b.item, &n, res);
    EXPECT_EQ(n, 0);
    // A quarter arc's circle meets x = -5 at 120 and 240 degrees: -4/3 and 4/3 of the arc.
    item_holder c{line_item(arc_seg(0, 0, 10, 0, geom_half_pi))};
    item_holder d{line_item(line_seg(-5, -20, -5, 20))};
    item_intersect_extended(c.item, d.item, &n, res);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(res[0].ta, -4.0f / 3.0f, 1e-3);
    expect_point({res[0].x, res[0].y}, -5, -5.0f * std::sqrt(3.0f));
    EXPECT_NEAR(res[1].ta, 4.0f / 3.0f, 1e-3);
    expect_point({res[1].x, res[1].y}, -5, 5.0f * std::sqrt(3.0f));
}

TEST(ItemIntersect, SplitParametersMakeMonotonePieces)
{
    zpcurve form;
    item_holder circle{line_item(arc_seg(0, 0, 10, 0, geom_2pi))};
    item_to_pcurve(circle.item, &form);
    float params[isect_split_max + 1];
    int n = 0;
    pcurve_split_params(&form, &n, params);
    params_sort_close(&n, params);
    // The float sweep of a full circle lies a hair above 2 pi, which may add
    // a last split within float precision of 1 (an empty piece, skipped).
    ASSERT_GE(n, 4);
    ASSERT_LE(n, 5);
    EXPECT_NEAR(params[0], 0.25f, 1e-6);
    EXPECT_NEAR(params[1], 0.5f, 1e-6);
    EXPECT_NEAR(params[2], 0.75f, 1e-6);
    EXPECT_NEAR(params[n - 2], n == 5 ? 1.0f : 0.75f, 1e-6);
    EXPECT_EQ(params[n - 1], 1.0f);
    // A clockwise arc from 100 degrees crosses 90 and 0 degrees.
    item_holder cw{line_item(arc_seg(0, 0, 10, 100.0f * geom_pi / 180.0f, -geom_pi))};
    item_to_pcurve(cw.item, &form);
    pcurve_split_params(&form, &n, params);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(params[0], 10.0f / 180.0f, 1e-5);
    EXPECT_NEAR(params[1], 100.0f / 180.0f, 1e-5);
    // The arch turns at its peak only.
    item_holder b{arch()};
    item_to_pcurve(b.item, &form);
    pcurve_split_params(&form, &n, params);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(params[0], 0.5f, 1e-6);
    // A linear term alone gives its root; roots at the ends are left out.
    n = 0;
    quadratic_roots_unit(0.0, 2.0, -1.0, &n, params);
    quadratic_roots_unit(1.0, -1.0, 0.0, &n, params);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(params[0], 0.5f);
}

}  // namespace
