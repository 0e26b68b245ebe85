// Parametric form of curve items. Evaluation is done in double and stored in
// the float records, so that a piece written back into an item lands on the
// curve within float precision.

#include "kernel/geom/pcurve.h"

#include <cmath>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

// Clearing the whole record first matters for what is not set later: a line too short to have a
// direction keeps the unit vector (0, 0). Only the union member named by kind may be read
// afterwards.
void item_to_pcurve(const zitem* item, zpcurve* out)
{
    *out = zpcurve{};
    if (item->kind == TBEZIER) {
        const zbezier* z = item_as_bezier(item);
        zpcurve_cubic& k = out->cubic;
        out->kind = PCURVE_CUBIC;
        k.x0 = z->start.x;
        k.y0 = z->start.y;
        // The control points become power coefficients: c is the derivative at the start, b comes
        // from the second control point, and a is the remainder that makes a + b + c + start equal
        // the end. For x values 0, 0, 10, 10 this gives c = 0, b = 30, a = -20, and x(0.5) = 5.
        k.cx = 3.0f * (z->control1.x - z->start.x);
        k.cy = 3.0f * (z->control1.y - z->start.y);
        k.bx = 3.0f * (z->control2.x - z->control1.x) - k.cx;
        k.by = 3.0f * (z->control2.y - z->control1.y) - k.cy;
        k.ax = (z->end.x - z->start.x) - k.cx - k.bx;
        k.ay = (z->end.y - z->start.y) - k.cy - k.by;
        return;
    }
    zcoord_tag s{0.0f, 0.0f};
    zcoord_tag e{0.0f, 0.0f};
    if (item->kind == TLINE) {
        const zgeomline_tag& seg = item_as_line(item)->seg;
        if (seg.radius > 0.0f) {
            zpcurve_arc& a = out->arc;
            out->kind = PCURVE_ARC;
            float r = 0.0f;
            a.cx = seg.centre.x;
            a.cy = seg.centre.y;
            // Only the start angle is wanted from this call. The measured distance r is dropped in
            // favour of the stored radius, so a piece written back keeps exactly the radius of the
            // item.
            point_polar_to(&seg.centre, &seg.start, &r, &a.a0);
            a.r = seg.radius;
            a.s = seg.sweep;
            return;
        }
        s = seg.start;
        e = seg.end;
    } else {
        // Items of other kinds are represented by the straight chord between their end points.
        item_start_point(item, &s);
        item_end_point(item, &e);
    }
    zpcurve_line& l = out->line;
    out->kind = PCURVE_LINE;
    l.x0 = s.x;
    l.y0 = s.y;
    l.dx = e.x - s.x;
    l.dy = e.y - s.y;
    double len = std::sqrt(static_cast<double>(l.dx) * l.dx + static_cast<double>(l.dy) * l.dy);
    l.length = static_cast<float>(len);
    // Below this length the division would magnify rounding noise, so the direction stays zero
    // while length keeps its small value.
    if (len > 1e-8) {
        l.ux = static_cast<float>(l.dx / len);
        l.uy = static_cast<float>(l.dy / len);
    }
}

// The parameter is not clamped: values outside 0 to 1 continue the line, circle or cubic beyond
// the item's ends.
void pcurve_point_at(const zpcurve* form, float t, zcoord_tag* out)
{
    const double u = t;
    switch (form->kind) {
    case PCURVE_ARC: {
        const zpcurve_arc& a = form->arc;
        // The sweep's sign sets the direction of travel. With a0 = 0, s = -pi and t = 0.5 the
        // angle is -pi/2, the bottom of the circle.
        double ang = static_cast<double>(a.a0) + static_cast<double>(a.s) * u;
        out->x = static_cast<float>(a.cx + a.r * std::cos(ang));
        out->y = static_cast<float>(a.cy + a.r * std::sin(ang));
        return;
    }
    case PCURVE_CUBIC: {
        const zpcurve_cubic& k = form->cubic;
        out->x = static_cast<float>(((k.ax * u + k.bx) * u + k.cx) * u + k.x0);
        out->y = static_cast<float>(((k.ay * u + k.by) * u + k.cy) * u + k.y0);
        return;
    }
    default: {
        const zpcurve_line& l = form->line;
        out->x = static_cast<float>(l.x0 + u * l.dx);
        out->y = static_cast<float>(l.y0 + u * l.dy);
        return;
    }
    }
}

void pcurve_eval(const zpcurve* form, float t, zpcurvepoint* out)
{
    out->t = t;
    pcurve_point_at(form, t, &out->point);
    const double u = t;
    switch (form->kind) {
    case PCURVE_ARC: {
        const zpcurve_arc& a = form->arc;
        double ang = static_cast<double>(a.a0) + static_cast<double>(a.s) * u;
        double sn = std::sin(ang);
        double cs = std::cos(ang);
        // Differentiating the arc gives r * s * (-sin, cos). The unit tangent keeps only the sign
        // of s, and the magnitude r * |s| goes into speed. A zero sweep takes the second branch
        // and reports speed 0.
        if (a.s > 0.0f) out->tangent = zcoord_tag{static_cast<float>(-sn), static_cast<float>(cs)};
        else out->tangent = zcoord_tag{static_cast<float>(sn), static_cast<float>(-cs)};
        out->speed = std::fabs(a.r * a.s);
        return;
    }
    case PCURVE_CUBIC: {
        const zpcurve_cubic& k = form->cubic;
        double dx = (3.0 * k.ax * u + 2.0 * k.bx) * u + k.cx;
        double dy = (3.0 * k.ay * u + 2.0 * k.by) * u + k.cy;
        double sp = std::sqrt(dx * dx + dy * dy);
        out->speed = static_cast<float>(sp);
        // Where the curve nearly stands still, as at a start that coincides with its first control
        // point, the direction is undefined. Callers must expect a zero tangent there, though
        // speed still holds the computed value.
        if (sp > 1e-7) out->tangent = zcoord_tag{static_cast<float>(dx / sp), static_cast<float>(dy / sp)};
        else out->tangent = zcoord_tag{0.0f, 0.0f};
        return;
    }
    default:
        out->tangent = zcoord_tag{form->line.ux, form->line.uy};
        out->speed = form->line.length;
        return;
    }
}

// The derivatives are taken with respect to t, not arc length, so they grow with the size of the
// item. For an arc the vector points from the curve point to the centre, scaled by the squared
// sweep, and the direction of travel does not matter.
void pcurve_second_deriv(const zpcurve* form, float t, zcoord_tag* out)
{
    const double u = t;
    switch (form->kind) {
    case PCURVE_ARC: {
        zcoord_tag p;
        pcurve_point_at(form, t, &p);
        double s2 = static_cast<double>(form->arc.s) * form->arc.s;
        out->x = static_cast<float>((form->arc.cx - p.x) * s2);
        out->y = static_cast<float>((form->arc.cy - p.y) * s2);
        return;
    }
    case PCURVE_CUBIC:
        out->x = static_cast<float>(6.0 * form->cubic.ax * u + 2.0 * form->cubic.bx);
        out->y = static_cast<float>(6.0 * form->cubic.ay * u + 2.0 * form->cubic.by);
        return;
    default:
        *out = zcoord_tag{0.0f, 0.0f};
        return;
    }
}

// The item's kind decides what is written and is never changed here, so the caller has to supply
// an item of a fitting kind. With t1 below t0 the piece runs backwards, and an arc's sweep changes
// sign.
void pcurve_piece_to_item(const zpcurve* form, float t0, float t1, zitem* item)
{
    const double d = static_cast<double>(t1) - t0;
    if (item->kind == TBEZIER) {
        // A bezier item can only take a piece of a cubic, so with a line or arc form it keeps its
        // old points.
        if (form->kind != PCURVE_CUBIC) return;
        const zpcurve_cubic& k = form->cubic;
        zbezier* z = item_as_bezier(item);
        const double u = t0;
        // Substituting t = t0 + d * s turns the piece into a cubic in s from 0 to 1 with
        // coefficients f, e and a * d^3, from which the control points follow. For a = 0, b = -30,
        // c = 30, x0 = 0 and the piece 0.2 to 0.6, f = 7.2 and e = -4.8, so the four values are
        // 4.8, 7.2, 8 and 7.2.
        auto coord = [&](double a, double b, double c, double x0, float* p0, float* p1, float* p2,
                         float* p3) {
            double q0 = ((a * u + b) * u + c) * u + x0;
            double der = (3.0 * a * u + 2.0 * b) * u + c;
            double f = der * d;
            double e = (b + 3.0 * a * u) * d * d;
            double q1 = q0 + f / 3.0;
            double q3 = q0 + f + e + a * d * d * d;
            double q2 = q1 + (f + e) / 3.0;
            *p0 = static_cast<float>(q0);
            *p1 = static_cast<float>(q1);
            *p2 = static_cast<float>(q2);
            *p3 = static_cast<float>(q3);
        };
        coord(k.ax, k.bx, k.cx, k.x0, &z->start.x, &z->control1.x, &z->control2.x, &z->end.x);
        coord(k.ay, k.by, k.cy, k.y0, &z->start.y, &z->control1.y, &z->control2.y, &z->end.y);
        return;
    }
    if (item->kind != TLINE) return;
    zgeomline_tag& seg = item_as_line(item)->seg;
    // Both ends are written before the branches because the straight case measures its length from
    // them. A cubic form put into a line item ends up there too and leaves its chord.
    pcurve_point_at(form, t0, &seg.start);
    pcurve_point_at(form, t1, &seg.end);
    if (form->kind == PCURVE_ARC) {
        seg.radius = form->arc.r;
        seg.centre = zcoord_tag{form->arc.cx, form->arc.cy};
        seg.sweep = static_cast<float>(d * form->arc.s);
        // The absolute value keeps the length from going negative when the sweep is clockwise or
        // the piece is reversed.
        seg.length = static_cast<float>(std::fabs(d * form->arc.s) * form->arc.r);
    } else {
        // The negative radius marks the segment as straight, and readers such as is_straight in
        // the label code depend on that sign.
        seg.radius = -1.0f;
        seg.sweep = 0.0f;
        seg.length = point_dist(seg.start.x, seg.start.y, seg.end.x, seg.end.y);
    }
}
