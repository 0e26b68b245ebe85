// Tests of item measures: bezier lengths against dense polylines, tangents,
// and the nearest and projected points of lines, arcs and beziers.

#include "kernel/geom/item_measure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/geom_test_fixture.h"
#include "kernel/geom/pcurve.h"

using namespace geomtest;

namespace {

// Checks the measures against values known from geometry and against brute-force sampling of the
// parametric form, which follows another path than the cubic coefficients of the measuring code.
// This helper adds up n short chords in double, giving a reference length slightly below the true
// one. Each test builds its items in list_holder objects and passes the raw list on to the
// measures.
double polyline_length(const zitem* item, int n)
{
    zpcurve form;
    item_to_pcurve(item, &form);
    double sum = 0.0;
    zcoord_tag p;
    pcurve_point_at(&form, 0.0f, &p);
    for (int i = 1; i <= n; ++i) {
        zcoord_tag q;
        pcurve_point_at(&form, static_cast<float>(i) / n, &q);
        sum += std::hypot(static_cast<double>(q.x) - p.x, static_cast<double>(q.y) - p.y);
        p = q;
    }
    return sum;
}

// A true quarter circle of radius 10 measures 5 pi = 15.708. The first cubic bulges slightly
// outside it and gives 15.7102, so the expected values belong to the cubics, not to the circle.
TEST(ItemMeasure, BezierLengths)
{
    // A straight bezier with uneven controls integrates by chords: exactly its span.
    list_holder straight(bezier({0, 0}, {2, 0}, {2.5f, 0}, {3, 0}));
    EXPECT_FLOAT_EQ(item_length(straight.list), 3.0f);

    list_holder quarter(bezier({10, 0}, {10, 5.523f}, {5.523f, 10}, {0, 10}));
    EXPECT_NEAR(polyline_length(quarter.list, 20000), 15.7102, 1e-4);
    EXPECT_NEAR(item_length(quarter.list), 15.710, 1e-3);

    // The cubic standing for the quarter arc of radius 10.
    list_holder q(arc(0, 0, 10, 0, geom_pi_d / 2));
    zcoord_tag c1, c2;
    arc_bezier_handles(&seg(q.list), &c1, &c2);
    list_holder handles(bezier(seg(q.list).start, c1, c2, seg(q.list).end));
    EXPECT_NEAR(item_length(handles.list), 15.7073, 1e-3);
    // A list of one item must give exactly the item's own length, hence the zero tolerance.
    EXPECT_NEAR(itemlist_length(handles.list), item_length(handles.list), 0.0f);
}

// The half circle runs counter-clockwise from (5, 0) over (0, 5) to (-5, 0), so it leaves upwards
// and arrives heading down.
TEST(ItemMeasure, MidPointAndTangents)
{
    list_holder h(arc(0, 0, 5, 0, geom_pi_d));
    zcoord_tag m;
    item_mid_point(h.list, &m);
    EXPECT_NEAR(m.x, 0.0f, 1e-5);
    EXPECT_NEAR(m.y, 5.0f, 1e-5);
    zcoord_tag t;
    item_dir_at_param(h.list, 0.0f, &t);
    EXPECT_NEAR(t.x, 0.0f, 1e-6);
    EXPECT_NEAR(t.y, 1.0f, 1e-6);
    // A line continuing the arc's end tangent joins smoothly; a reversal gives -1.
    h.add(line(-5, 0, -5, -4));
    EXPECT_NEAR(item_pair_turn_dot(h.list, h.list->link), 1.0f, 1e-5);
    list_holder back(line(-5, 0, -5, 4));
    EXPECT_NEAR(item_pair_turn_dot(h.list, back.list), -1.0f, 1e-5);
}

TEST(ItemMeasure, NearestAndProjectedPoints)
{
    list_holder l(line(0, 0, 10, 0));
    zcoord_tag foot;
    float along = 0, dist = 0, off = 0;
    zcoord_tag p{13, 4};
    item_nearest_point(&p, l.list, &foot, &along, &dist);
    EXPECT_EQ(foot.x, 10.0f);
    EXPECT_EQ(foot.y, 0.0f);
    EXPECT_EQ(along, 10.0f);
    EXPECT_FLOAT_EQ(dist, 5.0f);
    // The same point without clamping: the foot runs on past the end to 13. The offset is signed
    // by side, so its size alone is compared.
    item_project_point(&p, l.list, &foot, &along, &off);
    EXPECT_FLOAT_EQ(along, 13.0f);
    EXPECT_FLOAT_EQ(foot.x, 13.0f);
    EXPECT_FLOAT_EQ(std::fabs(off), 4.0f);

    // Projects to -2, before the start, so the distance is taken to (0, 0): the root of 4 + 1.
    zcoord_tag before{-2, 1};
    item_nearest_point(&before, l.list, &foot, &along, &dist);
    EXPECT_EQ(along, 0.0f);
    EXPECT_FLOAT_EQ(dist, std::sqrt(5.0f));

    // An arc: the foot lies on the circle towards the point.
    list_holder a(arc(0, 0, 5, 0, geom_pi_d / 2));
    // Lies on the 45 degree ray: the foot is at 5 / sqrt(2) in both coordinates, half of the
    // quarter arc is 5 pi / 4 along, and the distance is the point's distance from the centre less
    // the radius.
    zcoord_tag q{10, 10};
    item_nearest_point(&q, a.list, &foot, &along, &dist);
    EXPECT_NEAR(foot.x, 5.0f / std::sqrt(2.0f), 1e-4);
    EXPECT_NEAR(along, 5.0f * geom_pi / 4, 1e-3);
    EXPECT_NEAR(dist, std::sqrt(200.0f) - 5.0f, 1e-4);
}

// The curve has an S shape, so a probe may have several local minima; the probes lie on different
// sides of it and beyond its ends.
TEST(ItemMeasure, BezierNearestPointBeatsDenseSampling)
{
    list_holder b(bezier({0, 0}, {3, 8}, {9, -6}, {12, 2}));
    zpcurve form;
    item_to_pcurve(b.list, &form);
    const zcoord_tag probes[] = {{6, 1}, {1, 5}, {12, 6}, {-3, -3}, {8, -2}};
    for (const zcoord_tag& p : probes) {
        float t = 0;
        zcoord_tag foot;
        float d2 = bezier_nearest_point(&p, 0.02f, item_as_bezier(b.list), &t, &foot);
        double best = 1e30;
        for (int i = 0; i <= 20000; ++i) {
            zcoord_tag q;
            pcurve_point_at(&form, i / 20000.0f, &q);
            best = std::fmin(best, std::hypot(q.x - p.x, q.y - p.y));
        }
        // The search returns a squared distance, hence the root. It may be worse than 20001 dense
        // samples by 0.01, half of the tolerance passed in.
        EXPECT_LE(std::sqrt(d2), best + 0.01) << p.x << "," << p.y;
        // t and the foot must describe the same point, since callers use one for cutting and the
        // other as a position.
        zcoord_tag on;
        pcurve_point_at(&form, t, &on);
        EXPECT_NEAR(on.x, foot.x, 1e-4);
        EXPECT_NEAR(on.y, foot.y, 1e-4);
    }
}

}  // namespace
