// Tests of the parametric curve form: evaluation of lines, arcs and cubics,
// and pieces written back into items.

#include "kernel/geom/pcurve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/item.h"

namespace {

// The destructor frees the item when a test ends, also when an ASSERT leaves it early. A copy
// would free the same item twice, so holders are not to be copied.
struct item_holder {
    zitem* item = nullptr;
    ~item_holder() { itemlist_free(&item); }
};

// The caller owns the returned item. The tests hand it straight to an item_holder.
zitem* bezier_item(zcoord_tag p0, zcoord_tag p1, zcoord_tag p2, zcoord_tag p3)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->start = p0;
    z->control1 = p1;
    z->control2 = p2;
    z->end = p3;
    return it;
}

TEST(Pcurve, ArcEvaluationFollowsTheSweep)
{
    item_holder h;
    item_new(&h.item, TLINE);
    // This is a reference into the held item, so the checks after pcurve_piece_to_item read the
    // rewritten segment through it.
    zgeomline_tag& s = item_as_line(h.item)->seg;
    s = zgeomline_tag{geom_pi * 5.0f, 5.0f, {5, 0}, {-5, 0}, {0, 0}, -geom_pi};  // clockwise through (0,-5)
    zpcurve form;
    item_to_pcurve(h.item, &form);
    // An ASSERT is used because the checks that follow make sense only when the union holds an
    // arc.
    ASSERT_EQ(form.kind, PCURVE_ARC);
    zpcurvepoint e;
    pcurve_eval(&form, 0.5f, &e);
    // The start angle is 0 and half of the sweep is -pi/2, which puts the point at (0, -5).
    EXPECT_NEAR(e.point.x, 0.0f, 1e-5);
    EXPECT_NEAR(e.point.y, -5.0f, 1e-5);
    EXPECT_NEAR(e.tangent.x, -1.0f, 1e-6);  // moving towards -x at the bottom
    EXPECT_NEAR(e.speed, 5.0f * geom_pi, 1e-4);
    // The second half as a piece keeps the circle and half the sweep.
    pcurve_piece_to_item(&form, 0.5f, 1.0f, h.item);
    // The piece starts at the old midpoint. Half the sweep is -pi/2, and at radius 5 its length is
    // 2.5 * pi.
    EXPECT_NEAR(s.start.y, -5.0f, 1e-5);
    EXPECT_NEAR(s.sweep, -geom_half_pi, 1e-6);
    EXPECT_NEAR(s.length, 2.5f * geom_pi, 1e-5);
    EXPECT_EQ(s.radius, 5.0f);
}

TEST(Pcurve, BezierPiecesAreTheExactSubCurve)
{
    item_holder a{bezier_item({0, 0}, {0, 10}, {10, 10}, {10, 0})};
    // The zero points do not matter: this item only provides a bezier for the pieces to be written
    // into.
    item_holder b{bezier_item({0, 0}, {0, 0}, {0, 0}, {0, 0})};
    zpcurve form;
    item_to_pcurve(a.item, &form);
    pcurve_piece_to_item(&form, 0.0f, 1.0f, b.item);
    const zbezier* z = item_as_bezier(b.item);
    // The full range 0 to 1 has to give back the original control points.
    EXPECT_FLOAT_EQ(z->control1.y, 10.0f);
    EXPECT_FLOAT_EQ(z->control2.x, 10.0f);
    EXPECT_FLOAT_EQ(z->end.x, 10.0f);
    pcurve_piece_to_item(&form, 0.2f, 0.6f, b.item);
    zpcurve piece;
    item_to_pcurve(b.item, &piece);
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        zcoord_tag p, q;
        pcurve_point_at(&piece, t, &p);
        // Parameter t on the piece matches 0.2 + 0.4 * t on the whole curve, so t = 0.5 is
        // compared with 0.4. Agreement at four parameters fixes a cubic completely.
        pcurve_point_at(&form, 0.2f + 0.4f * t, &q);
        EXPECT_NEAR(p.x, q.x, 1e-5);
        EXPECT_NEAR(p.y, q.y, 1e-5);
    }
}

TEST(Pcurve, ZeroSpeedGivesZeroTangent)
{
    // The first control point equals the start, so the linear coefficients are zero and the
    // derivative vanishes at t = 0.
    item_holder a{bezier_item({0, 0}, {0, 0}, {10, 10}, {10, 0})};
    zpcurve form;
    item_to_pcurve(a.item, &form);
    zpcurvepoint e;
    pcurve_eval(&form, 0.0f, &e);
    EXPECT_EQ(e.tangent.x, 0.0f);
    EXPECT_EQ(e.tangent.y, 0.0f);
    EXPECT_EQ(e.speed, 0.0f);
}

}  // namespace
