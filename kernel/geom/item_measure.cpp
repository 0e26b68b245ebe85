// Measures of curve items. A bezier's length is the sum of chords of an
// adaptive number of steps, each corrected towards the arc of the local
// curvature, so that measures agree between the routines that need them.

#include "kernel/geom/item_measure.h"

#include <cmath>

#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// Cubic form B(t) = ((a t + b) t + c) t + p0, per coordinate.
struct cubic {
    // The d pair is the constant term, the start point of the curve, not a derivative like the
    // local dx and dy of the functions below.
    double ax, bx, cx, dx;
    double ay, by, cy, dy;
};

// Turns the four control points into power form, so that position and both derivatives come from
// the same coefficients. For x values 0, 2, 2.5, 3 this gives c = 6, b = 1.5 - 6 = -4.5 and a = 3
// - 6 + 4.5 = 1.5; at t = 1 they add up to 3, the end.
cubic cubic_of(const zbezier* z)
{
    cubic k;
    // The order c, b, a matters, since each coefficient is built from the ones before it.
    auto coef = [](double p0, double p1, double p2, double p3, double* a, double* b, double* c) {
        *c = 3.0 * (p1 - p0);
        *b = 3.0 * (p2 - p1) - *c;
        *a = p3 - p0 - *c - *b;
    };
    coef(z->start.x, z->control1.x, z->control2.x, z->end.x, &k.ax, &k.bx, &k.cx);
    coef(z->start.y, z->control1.y, z->control2.y, z->end.y, &k.ay, &k.by, &k.cy);
    k.dx = z->start.x;
    k.dy = z->start.y;
    return k;
}

void cubic_at(const cubic& k, double t, double* x, double* y)
{
    *x = ((k.ax * t + k.bx) * t + k.cx) * t + k.dx;
    *y = ((k.ay * t + k.by) * t + k.cy) * t + k.dy;
}

// Not normalised: the length of this vector is the speed in t, which the length rule needs as it
// is.
void cubic_d1(const cubic& k, double t, double* x, double* y)
{
    *x = (3.0 * k.ax * t + 2.0 * k.bx) * t + k.cx;
    *y = (3.0 * k.ay * t + 2.0 * k.by) * t + k.cy;
}

void cubic_d2(const cubic& k, double t, double* x, double* y)
{
    *x = 6.0 * k.ax * t + 2.0 * k.bx;
    *y = 6.0 * k.ay * t + 2.0 * k.by;
}

}  // namespace

// First picks a number of equal parameter steps from how sharply the curve bends at six samples,
// then sums the chords, each stretched by a factor for the turn inside its step.
float bezier_length(const zbezier* z)
{
    cubic k = cubic_of(z);
    double f = 1.0;
    for (int i = 0; i <= 5; ++i) {
        double t = i * 0.2;
        double dx, dy, ax, ay;
        cubic_d1(k, t, &dx, &dy);
        cubic_d2(k, t, &ax, &ay);
        double cr = std::fabs(dx * ay - dy * ax);
        // A cross product near zero means no bend here, or a curve standing still; skipping it
        // avoids the division by zero and leaves f at its current value.
        if (cr > 1e-10) {
            // The fourth root makes the step count grow slowly: a ratio 16 times smaller only
            // doubles it. The sharpest of the samples decides, through the minimum in f.
            double q = std::sqrt(std::sqrt(0.254 * std::sqrt(dx * dx + dy * dy) / cr));
            if (q < f)
                f = q;
        }
    }
    // Adding 0.9 before truncation rounds nearly upwards: f = 0.15 gives 6.67 + 0.9, so 7 steps.
    // The result lies between 5 and 20, and the test on f also keeps a tiny value from producing a
    // huge count.
    int n = (f < 0.05) ? 20 : static_cast<int>(1.0 / f + 0.9);
    if (n < 5)
        n = 5;
    double len = 0.0;
    double px, py;
    cubic_at(k, 0.0, &px, &py);
    for (int i = 1; i <= n; ++i) {
        double qx, qy;
        cubic_at(k, static_cast<double>(i) / n, &qx, &qy);
        double chord = point_dist(static_cast<float>(px), static_cast<float>(py),
                                  static_cast<float>(qx), static_cast<float>(qy));
        // The bend is taken at the middle of the step, as representative of the whole chord.
        double t = (i - 0.5) / n;
        double dx, dy, ax, ay;
        cubic_d1(k, t, &dx, &dy);
        cubic_d2(k, t, &ax, &ay);
        double d2 = dx * dx + dy * dy;
        double g = 0.0;
        // g is half the angle turned within the step. An arc is g / sin g times its chord, about 1
        // + g * g / 6, so g = 0.1 adds roughly 0.17 percent. Where the speed vanishes g stays 0
        // and the plain chord counts.
        if (std::sqrt(d2) > 1e-10)
            g = (0.5 / n) * std::fabs(dx * ay - dy * ax) / d2;
        len += chord * (1.0 + g * g / 6.0);
        px = qx;
        py = qy;
    }
    return static_cast<float>(len);
}

// Lines and arcs give their stored length, beziers their integrated one;
// every other kind has no curve to measure and gives 0 (read as a bezier it
// would give a length made of its own unrelated fields).
float item_length(const zitem* item)
{
    // The stored length is not checked against the ends, so code that edits a segment must update
    // it too.
    if (item->kind == TLINE)
        return item_as_line(item)->seg.length;
    if (item->kind == TBEZIER)
        return bezier_length(item_as_bezier(item));
    return 0.0f;
}

float itemlist_length(const zitem* list)
{
    float sum = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link)
        sum += item_length(it);
    return sum;
}

// Half of the parameter is not half of the length on a bezier: with x values 0, 2, 2.5, 3 on a
// straight line the point is at 2.0625, not 1.5.
void item_mid_point(const zitem* item, zcoord_tag* out)
{
    zpcurve form;
    item_to_pcurve(item, &form);
    pcurve_point_at(&form, 0.5f, out);
}

void item_dir_at_param(const zitem* item, float t, zcoord_tag* out)
{
    zpcurve form;
    item_to_pcurve(item, &form);
    zpcurvepoint q;
    pcurve_eval(&form, t, &q);
    *out = q.tangent;
}

// Both tangents point along the direction of travel, so a right-angled corner gives 0 and a
// reversal -1. The sign does not tell a left turn from a right one.
float item_pair_turn_dot(const zitem* a, const zitem* b)
{
    zcoord_tag ta, tb;
    item_dir_at_param(a, 1.0f, &ta);
    item_dir_at_param(b, 0.0f, &tb);
    return vec_dot(ta, tb);
}

float bezier_nearest_point(const zcoord_tag* p, float tolerance, const zbezier* z, float* t,
                           zcoord_tag* foot)
{
    cubic k = cubic_of(z);
    // Larger than any distance expected, so the first finite sample replaces it. If none does,
    // this value is returned with t = 0 and the start point, which item_project_point recognises.
    double best = 1e22;
    double best_t = 0.0;
    double bx = z->start.x, by = z->start.y;
    auto try_at = [&](double u) {
        double x, y;
        cubic_at(k, u, &x, &y);
        double dx = x - p->x, dy = y - p->y;
        double d2 = dx * dx + dy * dy;
        // The strict comparison keeps the earlier sample on a tie, and a NaN distance is not
        // accepted.
        if (d2 < best) {
            best = d2;
            best_t = u;
            bx = x;
            by = y;
        }
    };
    for (int i = 0; i <= 10; ++i)
        try_at(i / 10.0);
    // Samples wanted per unit of t, from a rough size of the curve over the tolerance, which must
    // therefore be above zero.
    double density = 2.0 *
                     (point_dist(z->control2.x, z->control2.y, z->end.x, z->end.y) +
                      point_dist(z->start.x, z->start.y, z->control1.x, z->control1.y) +
                      point_dist(z->start.x, z->start.y, z->end.x, z->end.y)) /
                     tolerance;
    // The coarse samples lie 0.1 apart, so 0.07 to each side reaches past the halfway point to
    // both neighbours.
    double lo = std::fmax(best_t - 0.07, 0.0), hi = std::fmin(best_t + 0.07, 1.0);
    // Each refining pass narrows the window to two steps of the last one, so
    // the rounds are few; the cap only guards against a non-finite density.
    for (int round = 0; round < 64; ++round) {
        double w = hi - lo;
        double nd = w * density + 0.5;
        // A full pass of 6 steps cuts the window to a third. With a density of 2925, the window of
        // 0.14 wants 410 steps, then 137, 46, 15 and 5; the fifth pass is below 6 and ends the
        // search.
        int n = (nd >= 6.0) ? 6 : (nd >= 2.0 ? static_cast<int>(nd) : 2);
        double step = w / n;
        for (int i = 0; i <= n; ++i)
            try_at(lo + i * step);
        if (n < 6)
            break;
        lo = std::fmax(best_t - step, 0.0);
        hi = std::fmin(best_t + step, 1.0);
    }
    *t = static_cast<float>(best_t);
    *foot = zcoord_tag{static_cast<float>(bx), static_cast<float>(by)};
    return static_cast<float>(best);
}

// Finds the foot on the unbounded line, the circle or the bezier first, then pulls it back to an
// end when its distance along the item falls outside 0 to the length.
void item_nearest_point(const zcoord_tag* p, const zitem* item, zcoord_tag* foot, float* along,
                        float* dist)
{
    float len = 0.0f;
    zcoord_tag s, e;
    if (item->kind == TLINE) {
        const zgeomline_tag& seg = item_as_line(item)->seg;
        float off = 0.0f;
        seg_project_point(&seg, p, foot, along, &off);
        *dist = std::fabs(off);
        len = seg.length;
        s = seg.start;
        e = seg.end;
    } else if (item->kind == TBEZIER) {
        const zbezier* z = item_as_bezier(item);
        float t = 0.0f;
        *dist = std::sqrt(bezier_nearest_point(p, 0.02f, z, &t, foot));
        // The distance along a bezier is the parameter's share of the whole length, not the length
        // measured up to the foot.
        len = bezier_length(z);
        *along = t * len;
        s = z->start;
        e = z->end;
    } else {
        item_start_point(item, foot);
        *along = 0.0f;
        *dist = 1e10f;
        return;
    }
    // An end hit replaces foot and distance together. For the point (13, 4) and a line from (0, 0)
    // to (10, 0), along is 13, so the foot becomes (10, 0) and the distance goes from 4 to 5.
    if (*along <= 0.0f) {
        *foot = s;
        *along = 0.0f;
        *dist = point_dist(p->x, p->y, s.x, s.y);
    } else if (*along >= len) {
        *foot = e;
        *along = len;
        *dist = point_dist(p->x, p->y, e.x, e.y);
    }
}

void item_project_point(const zcoord_tag* p, const zitem* item, zcoord_tag* foot, float* along,
                        float* offset)
{
    if (item->kind == TLINE) {
        seg_project_point(&item_as_line(item)->seg, p, foot, along, offset);
        return;
    }
    if (item->kind != TBEZIER) {
        item_start_point(item, foot);
        *along = 0.0f;
        *offset = 1e10f;
        return;
    }
    const zbezier* z = item_as_bezier(item);
    float t = 0.0f;
    float d2 = bezier_nearest_point(p, 0.02f, z, &t, foot);
    // The search starts from 1e22, so a value this large means no sample was accepted.
    if (d2 < 1e20f) {
        *offset = std::sqrt(d2);
        *along = t * bezier_length(z);
    } else {
        *offset = 1e10f;
        *along = 0.0f;
    }
}

// ---- Dropping short curves from a list ----

void itemlist_drop_short(zitem** head, int16_t* count, float limit)
{
    int n = 0;
    // Points at the link that leads to the current item, at first the caller's head, so removing
    // the first item needs no separate case.
    zitem** link = head;
    while (*link != nullptr) {
        zitem* it = *link;
        // The kind test has to come along with the length: other kinds measure 0 and would all be
        // dropped. A curve exactly as long as the limit stays.
        if (item_is_curve(it) && item_length(it) < limit) {
            *link = it->link;
            // The item is already unlinked here. The link is not advanced, since it now leads to
            // the next item to examine.
            item_free(&it);
            ++n;
        } else {
            link = &it->link;
        }
    }
    if (count != nullptr)
        *count = static_cast<int16_t>(n > 32767 ? 32767 : n);
}

void itemlist_drop_tiny(zitem** head)
{
    itemlist_drop_short(head, nullptr, geom_tol);
}

void itemlist_drop_tiny_n(zitem** head, int16_t* count)
{
    itemlist_drop_short(head, count, geom_tol);
}

// Sums the points with weights that add up to 1: 0.125, 0.375, 0.375, 0.125 at t = 0.5. At t = 0
// and t = 1 a single weight of 1 remains, so finite ends come out without rounding. t is not
// clamped.
void bezier_point_at(const zbezier* b, float t, zcoord_tag* out)
{
    const float u = 1.0f - t;
    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    out->x = w0 * b->start.x + w1 * b->control1.x + w2 * b->control2.x + w3 * b->end.x;
    out->y = w0 * b->start.y + w1 * b->control1.y + w2 * b->control2.y + w3 * b->end.y;
}
