// Intersection engine. The segment kernels are closed-form and answer through
// the work area; the item engine cuts both curves into pieces monotone in x
// and y, prunes piece pairs by their boxes and solves the survivors with at
// most 6 Newton steps each (a crossing solver for clean crossings, a
// tangency solver for touching or overlapping pieces). Products and roots
// are taken in double; results are stored in float.

#include "kernel/geom/intersect.h"

#include <cmath>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/extent.h"
#include "kernel/core/item.h"

// Finds where two curves meet. The segment entry points copy both segments and a tolerance into
// the shared zisectwork, a kernel chosen by line or arc leaves points and positions there, and a
// filter keeps those within both extents. item_intersect_tol sends line and arc pairs that way and
// reads the positions back before another call overwrites them. For other pairs it turns both
// items into parametric curves, splits them and passes the pairs of pieces to pieces_solve, whose
// solvers hand their finds to isect_add_result. That keeps one sorted, bounded list.
zisectwork_tag zisectwork = {0, geom_tol, {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0, 0, 0, 0, {}, 0, {}, 0};

namespace {

constexpr float half_tol = 0.0025f;       // half chords and end snaps below this count as one point
constexpr float clean_cross = 0.02f;      // tangent cross products of a clean crossing
constexpr float near_parallel = 0.15f;    // tangent cross products of nearly parallel pieces
constexpr int piece_depth_max = 48;       // halvings of one piece pair

double cross_d(double ux, double uy, double vx, double vy)
{
    return ux * vy - uy * vx;
}

bool is_line(const zgeomline_tag& s)
{
    return s.radius < 0.0f;
}

// Line/arc meeting shared by both orders of the arguments: points and
// positions on the line (pl, tl) and on the arc (pa, ta). Returns the count.
int line_arc_solve(const zgeomline_tag& line, const zgeomline_tag& arc, float tol, zcoord_tag pl[2],
                   float tl[2], zcoord_tag pa[2], float ta[2])
{
    zcoord_tag u;
    float len = 0.0f;
    point_unit_dir(&line.start, &line.end, &u, &len);
    const double r = arc.radius;
    const double wx = static_cast<double>(arc.centre.x) - line.start.x;
    const double wy = static_cast<double>(arc.centre.y) - line.start.y;
    float off = 0.0f;
    if (len >= geom_tol && r >= geom_tol) {
        // c is the distance of the arc's centre from the line, e its foot along the line and h
        // half the chord. A line from (0,0) to (10,0) and a circle about (5,3) of radius 5 give c
        // = 3, h = 4 and e = 5, hence the positions 1 and 9. Neither the line's length nor the
        // arc's sweep is checked here; the filters do that.
        const double c = std::fabs(cross_d(wx, wy, u.x, u.y));
        if (c > tol + r) return 0;
        int count = 2;
        double h = 0.0;
        if (std::fabs(r - c) < half_tol) {
            count = 1;
        } else {
            double h2 = r * r - c * c;
            h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
            // A centre up to tol farther away than r gives a negative square and so h = 0, which
            // reports the near miss as one touching point. Short half chords merge into one point
            // in the same way.
            if (h <= half_tol) {
                count = 1;
                h = 0.0;
            }
        }
        const double e = wx * u.x + wy * u.y;
        tl[0] = static_cast<float>(e - h);
        tl[1] = static_cast<float>(e + h);
        for (int i = 0; i < 2; ++i) {
            pl[i] = zcoord_tag{static_cast<float>(line.start.x + tl[i] * static_cast<double>(u.x)),
                               static_cast<float>(line.start.y + tl[i] * static_cast<double>(u.y))};
            // A touching line gives one point twice: it is projected once.
            if (i == 1 && h == 0.0) {
                pa[1] = pa[0];
                ta[1] = ta[0];
                break;
            }
            seg_project_point(&arc, &pl[i], &pa[i], &ta[i], &off);
        }
        return count;
    }
    if (r < geom_tol) {
        // The arc is a point at its centre: the line (or the line's one point) must pass it.
        const double c = len >= geom_tol ? std::fabs(cross_d(wx, wy, u.x, u.y)) : std::sqrt(wx * wx + wy * wy);
        if (c >= geom_tol) return 0;
        pl[0] = pl[1] = pa[0] = pa[1] = arc.centre;
        ta[0] = ta[1] = 0.0f;
        tl[0] = tl[1] = len >= geom_tol ? static_cast<float>(wx * u.x + wy * u.y) : 0.0f;
        return 1;
    }
    // A line shorter than 0.005 is its start point: it meets the arc's circle
    // when it lies on it within the tolerance. (Its direction is the zero
    // vector, so the centre's distance from its "carrier" would be 0 for any
    // arc, and every short line would meet every circle at its centre.)
    const double d = std::sqrt(wx * wx + wy * wy);
    if (std::fabs(d - r) >= tol) return 0;
    pl[0] = pl[1] = line.start;
    tl[0] = tl[1] = 0.0f;
    seg_project_point(&arc, &line.start, &pa[0], &ta[0], &off);
    pa[1] = pa[0];
    ta[1] = ta[0];
    return 1;
}

// Projects p on s; true when it lies within 0.0025 of s and strictly inside
// its extent grown by 0.005.
bool end_snaps(const zgeomline_tag& s, const zcoord_tag& p, zcoord_tag* foot, float* pos)
{
    float off = 0.0f;
    seg_project_point(&s, &p, foot, pos, &off);
    return std::fabs(off) < half_tol && *pos > -geom_tol && *pos < s.length + geom_tol;
}

void point2_into_point1(zisectwork_tag& w)
{
    w.a1 = w.a2;
    w.b1 = w.b2;
    w.ta1 = w.ta2;
    w.tb1 = w.tb2;
    w.count = 1;
}

// The extent filter of seg_intersect, with end snapping.
void bounded_snap_filter()
{
    zisectwork_tag& w = zisectwork;
    const float la = w.seg_a.length;
    const float lb = w.seg_b.length;
    auto outside = [](float t, float len) { return t < -geom_tol || t > len + geom_tol; };
    if (w.count == 2 && (outside(w.ta2, la) || outside(w.tb2, lb))) w.count = 1;
    if (w.count <= 0) return;
    bool before_a = w.ta1 < -geom_tol;
    bool after_a = w.ta1 > la + geom_tol;
    bool before_b = w.tb1 < -geom_tol;
    bool after_b = w.tb1 > lb + geom_tol;
    if (!before_a && !after_a && !before_b && !after_b) return;
    if (w.count == 2) {
        point2_into_point1(w);
        return;
    }
    // A crossing can lie well outside although an end nearly touches: a line that stops 0.002
    // short of B at a slope of 0.1 crosses it about 0.02 past its end. That end is within half_tol
    // of B and replaces the crossing.
    zcoord_tag foot;
    float pos = 0.0f;
    if (before_a && end_snaps(w.seg_b, w.seg_a.start, &foot, &pos)) {
        w.a1 = w.seg_a.start;
        w.b1 = foot;
        w.ta1 = 0.0f;
        w.tb1 = pos;
        before_a = before_b = after_b = false;
    }
    if (after_a && end_snaps(w.seg_b, w.seg_a.end, &foot, &pos)) {
        w.a1 = w.seg_a.end;
        w.b1 = foot;
        w.ta1 = la;
        w.tb1 = pos;
        return;
    }
    if (before_b && end_snaps(w.seg_a, w.seg_b.start, &foot, &pos)) {
        w.a1 = foot;
        w.b1 = w.seg_b.start;
        w.ta1 = pos;
        w.tb1 = 0.0f;
        before_b = false;
    }
    if (after_b && end_snaps(w.seg_a, w.seg_b.end, &foot, &pos)) {
        w.a1 = foot;
        w.b1 = w.seg_b.end;
        w.ta1 = pos;
        w.tb1 = lb;
        after_b = false;
    }
    if (before_a || after_a || before_b || after_b) w.count = 0;
}

void load_segments(const zgeomline_tag* a, const zgeomline_tag* b, float tolerance)
{
    zisectwork_tag& w = zisectwork;
    w.seg_a = *a;
    w.seg_b = *b;
    w.tolerance = tolerance;
    w.a_unbounded = 0;
    w.b_unbounded = 0;
}

}  // namespace

// ---- Segment kernels ----

void isect_line_line()
{
    zisectwork_tag& w = zisectwork;
    const zgeomline_tag& a = w.seg_a;
    const zgeomline_tag& b = w.seg_b;
    w.count = 0;
    if (a.length < geom_tol || b.length < geom_tol) return;
    const double uax = (static_cast<double>(a.end.x) - a.start.x) / a.length;
    const double uay = (static_cast<double>(a.end.y) - a.start.y) / a.length;
    const double ubx = (static_cast<double>(b.end.x) - b.start.x) / b.length;
    const double uby = (static_cast<double>(b.end.y) - b.start.y) / b.length;
    const double k = cross_d(uax, uay, ubx, uby);
    const double wx = static_cast<double>(b.start.x) - a.start.x;
    const double wy = static_cast<double>(b.start.y) - a.start.y;
    if (std::fabs(k) >= geom_angle_tol) {
        // k is the sine of the angle between the directions, and ta and tb are distances from the
        // start points. With A from (0,0) to (10,0) and B from (4,-3) to (4,3), k is 1, ta 4 and
        // tb 3, which is the point (4,0). Positions past either end are kept.
        const double ta = cross_d(wx, wy, ubx, uby) / k;
        const double tb = cross_d(wx, wy, uax, uay) / k;
        w.ta1 = static_cast<float>(ta);
        w.tb1 = static_cast<float>(tb);
        w.a1 = zcoord_tag{static_cast<float>(a.start.x + ta * uax), static_cast<float>(a.start.y + ta * uay)};
        w.b1 = w.a1;
        w.count = 1;
        return;
    }
    // Nearly parallel lines get -1 when they share a carrier, whether or not the segments overlap
    // along it, and 0 otherwise. The allowance grows with the lengths: two segments of 100 add
    // 0.002 to the tolerance.
    const double off = std::fabs(cross_d(wx, wy, ubx, uby));
    if (off < (static_cast<double>(a.length) + b.length) * 1e-5 + w.tolerance) w.count = -1;
}

void isect_line_arc()
{
    zisectwork_tag& w = zisectwork;
    zcoord_tag pl[2], pa[2];
    float tl[2], ta[2];
    w.count = static_cast<int16_t>(line_arc_solve(w.seg_a, w.seg_b, std::fabs(w.tolerance), pl, tl, pa, ta));
    if (w.count == 0) return;
    w.a1 = pl[0];
    w.a2 = pl[1];
    w.ta1 = tl[0];
    w.ta2 = tl[1];
    w.b1 = pa[0];
    w.b2 = pa[1];
    w.tb1 = ta[0];
    w.tb2 = ta[1];
}

void isect_arc_line()
{
    zisectwork_tag& w = zisectwork;
    zcoord_tag pl[2], pa[2];
    float tl[2], ta[2];
    w.count = static_cast<int16_t>(line_arc_solve(w.seg_b, w.seg_a, std::fabs(w.tolerance), pl, tl, pa, ta));
    if (w.count == 0) return;
    w.a1 = pa[0];
    w.a2 = pa[1];
    w.ta1 = ta[0];
    w.ta2 = ta[1];
    w.b1 = pl[0];
    w.b2 = pl[1];
    w.tb1 = tl[0];
    w.tb2 = tl[1];
}

void isect_arc_arc()
{
    zisectwork_tag& w = zisectwork;
    const zgeomline_tag& sa = w.seg_a;
    const zgeomline_tag& sb = w.seg_b;
    const double a = sa.radius;
    const double c = sb.radius;
    const double dx = static_cast<double>(sb.centre.x) - sa.centre.x;
    const double dy = static_cast<double>(sb.centre.y) - sa.centre.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double tol = std::fabs(w.tolerance);
    int count = 0;
    double h = 0.0;
    double e = 0.0;
    w.count = 0;
    if (d < geom_tol) {
        // Circles about one centre give -1 even when their radii differ. Only if neither radius
        // exceeds geom_tol do they count as one common point; e and h are then 0, so the direction
        // left unscaled below has no effect.
        if (a > geom_tol || c > geom_tol) {
            w.count = -1;  // concentric: no finite set of points
            return;
        }
        count = 1;
    } else if (tol > d - (a + c)) {
        const bool b_greater = c > a;
        const double s = b_greater ? a : c;
        const double g = b_greater ? c : a;
        // e starts as the distance from the smaller circle's centre to the chord and is then
        // measured from A's centre. Radii 4 and 3 with centres 5 apart give (25 - 16 + 9) / 10 =
        // 1.8 and f = 5.76, so e becomes 3.2 and h 2.4.
        e = (d * d - g * g + s * s) / (2.0 * d);
        const double f = s * s - e * e;
        if (!b_greater) e = d - e;
        if (d - std::fabs(a - c) > 0.0) {
            count = 2;
            h = f > 0.0 ? std::sqrt(f) : 0.0;
        } else if (d - std::fabs(a - c) < -geom_tol) {
            return;  // one circle inside the other
        } else {
            count = 1;  // internal touch
            // The touching point lies on the line of centres, beyond B's centre when A is the
            // larger circle and on the side away from B when A is the smaller: radii 2 and 5 with
            // centres 3 apart give e = -2.
            e = e > 0.0 ? a : -a;
        }
    } else {
        return;
    }
    double ux = dx, uy = dy;
    if (d >= geom_tol) {
        ux /= d;
        uy /= d;
    }
    const double mx = sa.centre.x + e * ux;
    const double my = sa.centre.y + e * uy;
    if (h <= half_tol || count == 1) {
        count = 1;
        h = 0.0;
    }
    w.count = static_cast<int16_t>(count);
    w.a1 = zcoord_tag{static_cast<float>(mx + h * uy), static_cast<float>(my - h * ux)};
    w.a2 = zcoord_tag{static_cast<float>(mx - h * uy), static_cast<float>(my + h * ux)};
    zcoord_tag foot;
    float off = 0.0f;
    if (a < geom_tol) {
        w.ta1 = w.ta2 = 0.0f;
    } else {
        seg_project_point(&sa, &w.a1, &foot, &w.ta1, &off);
        seg_project_point(&sa, &w.a2, &foot, &w.ta2, &off);
    }
    if (c < geom_tol) {
        w.b1 = w.a1;
        w.b2 = w.a2;
        w.tb1 = w.tb2 = 0.0f;
    } else {
        seg_project_point(&sb, &w.a1, &w.b1, &w.tb1, &off);
        seg_project_point(&sb, &w.a2, &w.b2, &w.tb2, &off);
    }
}

void isect_compute()
{
    const zisectwork_tag& w = zisectwork;
    if (is_line(w.seg_a)) {
        if (is_line(w.seg_b)) isect_line_line();
        else isect_line_arc();
    } else {
        if (is_line(w.seg_b)) isect_arc_line();
        else isect_arc_arc();
    }
}

bool isect_params_within(float ta, float tb, float upper_a, float upper_b)
{
    const zisectwork_tag& w = zisectwork;
    const float tol = w.tolerance;
    const bool ok_a = w.a_unbounded || (ta >= -tol && ta <= upper_a);
    const bool ok_b = w.b_unbounded || (tb >= -tol && tb <= upper_b);
    return ok_a && ok_b;
}

// Expects segments, tolerance and unbounded flags in zisectwork already and edits the result
// there. Unlike the filter of seg_intersect it tries only A's ends and accepts one within geom_tol
// of B. A degenerate segment gives the same -1 as coinciding carriers.
int isect_compute_bounded()
{
    zisectwork_tag& w = zisectwork;
    if (w.seg_a.length < geom_tol || w.seg_b.length < geom_tol) {
        w.count = -1;
        return -1;
    }
    isect_compute();
    if (w.count < 1) return w.count;
    const float tol = w.tolerance;
    const float up_a = w.seg_a.length + tol;
    const float up_b = w.seg_b.length + tol;
    if (w.count == 2 && !isect_params_within(w.ta2, w.tb2, up_a, up_b)) w.count = 1;
    if (isect_params_within(w.ta1, w.tb1, up_a, up_b)) return w.count;
    zcoord_tag foot;
    float pos = 0.0f;
    float off = 0.0f;
    // A first point past A's end may come from a crossing at a shallow angle. A's end stands in
    // for it when it lies on B and its position there is allowed; a second point that passed the
    // check above stays counted.
    if (!w.a_unbounded && w.ta1 > up_a) {
        seg_project_point(&w.seg_b, &w.seg_a.end, &foot, &pos, &off);
        if (std::fabs(off) < geom_tol) {
            w.a1 = w.seg_a.end;
            w.b1 = foot;
            w.ta1 = w.seg_a.length;
            w.tb1 = pos;
            if (isect_params_within(w.ta1, w.tb1, up_a, up_b)) return w.count;
        }
    }
    if (!w.a_unbounded && w.ta1 < -tol) {
        seg_project_point(&w.seg_b, &w.seg_a.start, &foot, &pos, &off);
        if (std::fabs(off) < geom_tol) {
            w.a1 = w.seg_a.start;
            w.b1 = foot;
            w.ta1 = 0.0f;
            w.tb1 = pos;
            if (isect_params_within(w.ta1, w.tb1, up_a, up_b)) return w.count;
        }
    }
    if (w.count == 1) w.count = 0;
    else point2_into_point1(w);
    return w.count;
}

// p1 and p2 are written whatever the count, so they mean nothing for 0 or -1, and p2 only counts
// for 2. The positions stay behind in zisectwork, where item_intersect_tol reads them.
void seg_intersect(const zgeomline_tag* a, const zgeomline_tag* b, int16_t* count, zcoord_tag* p1,
                   zcoord_tag* p2)
{
    load_segments(a, b, geom_tol);
    isect_compute();
    bounded_snap_filter();
    *count = zisectwork.count;
    *p1 = zisectwork.a1;
    *p2 = zisectwork.a2;
}

void seg_intersect_tol(const zgeomline_tag* a, const zgeomline_tag* b, float tolerance,
                       int16_t* count, zcoord_tag* p1, zcoord_tag* p2)
{
    zisectwork_tag& w = zisectwork;
    load_segments(a, b, std::fabs(tolerance));
    isect_compute();
    // The extent check uses the signed tolerance although the kernels get its absolute value. A
    // negative one shrinks the range: -0.1 on a length of 10 accepts positions from 0.1 to 9.9.
    // Ends are not snapped here.
    const float t = tolerance;
    auto outside = [t](float pos, float len) { return pos < -t || pos > len + t; };
    const float la = w.seg_a.length;
    const float lb = w.seg_b.length;
    if (w.count == 2 && (outside(w.ta2, la) || outside(w.tb2, lb))) w.count = 1;
    if (w.count >= 1 && (outside(w.ta1, la) || outside(w.tb1, lb))) {
        if (w.count == 2) point2_into_point1(w);
        else w.count = 0;
    }
    *count = w.count;
    *p1 = w.a1;
    *p2 = w.a2;
}

// ---- Item engine ----

void isect_add_result(float ta, float tb, const zcoord_tag* point, zisectctx* ctx)
{
    zcoord_tag p = *point;
    // Clamping also moves the point, so a position just past an end is reported as that end
    // itself. If both positions are out, B's end decides the point.
    if (ctx->clamp) {
        if (ta < 0.0f) {
            item_start_point(ctx->item_a, &p);
            ta = 0.0f;
        } else if (ta > 1.0f) {
            item_end_point(ctx->item_a, &p);
            ta = 1.0f;
        }
        if (tb < 0.0f) {
            item_start_point(ctx->item_b, &p);
            tb = 0.0f;
        } else if (tb > 1.0f) {
            item_end_point(ctx->item_b, &p);
            tb = 1.0f;
        }
    }
    const int n = *ctx->count;
    if (n >= isect_result_max) return;
    // The list stays sorted by ta, and a new point is compared with its two neighbours only. With
    // 0.2 and 0.6 present, 0.4 gets index 1 and 0.6 moves to 2. Once isect_result_max is reached,
    // further points are dropped without notice.
    int at = 0;
    while (at < n && !(ctx->results[at].ta > ta)) ++at;
    auto same = [&p](const zisectresult& r) { return point_same_xy(p.x, p.y, r.x, r.y); };
    if (at > 0 && same(ctx->results[at - 1])) return;
    if (at < n && same(ctx->results[at])) return;
    for (int i = n; i > at; --i) ctx->results[i] = ctx->results[i - 1];
    ctx->results[at] = zisectresult{p.x, p.y, ta, tb};
    *ctx->count = static_cast<int16_t>(n + 1);
}

void isect_add_if_same(float ta, float tb, bool* added, zisectctx* ctx)
{
    zcoord_tag pa, pb;
    pcurve_point_at(&ctx->form_a, ta, &pa);
    pcurve_point_at(&ctx->form_b, tb, &pb);
    *added = point_same(&pa, &pb);
    if (*added) isect_add_result(ta, tb, &pa, ctx);
}

void quadratic_roots_unit(double a, double b, double c, int* count, float* params)
{
    double roots[2];
    int n = 0;
    if (std::fabs(a) < 1e-8) {
        if (std::fabs(b) > 1e-8) roots[n++] = -c / b;
    } else {
        const double disc = b * b - 4.0 * a * c;
        if (disc >= 0.0) {
            const double sq = std::sqrt(disc);
            roots[n++] = (sq - b) / (2.0 * a);
            roots[n++] = (-b - sq) / (2.0 * a);
        }
    }
    for (int i = 0; i < n; ++i) {
        if (roots[i] > 1e-6 && roots[i] < 0.999999 && *count < isect_split_max - 1)
            params[(*count)++] = static_cast<float>(roots[i]);
    }
}

void pcurve_split_params(const zpcurve* form, int* count, float* params)
{
    *count = 0;
    if (form->kind == PCURVE_ARC) {
        const double alpha = form->arc.a0;
        const double sigma = form->arc.s;
        if (std::fabs(sigma) <= 1e-8) return;
        const double hp = geom_pi_d / 2.0;
        // An arc is split where its angle passes a multiple of a quarter turn, since x or y turns
        // back there. For a start angle of 0 or more, k is the next multiple in the direction of
        // the sweep: from pi / 4 through pi it is 1, giving t = 0.25, and the step of 0.5 adds
        // 0.75.
        const double k = sigma > 0.0 ? std::trunc(alpha / hp) + 1.0 : std::trunc(alpha / hp);
        const double step = std::fabs(hp / sigma);
        for (double t = (k * hp - alpha) / sigma; t < 1.0 && *count < isect_split_max - 1; t += step)
            params[(*count)++] = static_cast<float>(t);
    } else if (form->kind == PCURVE_CUBIC) {
        const zpcurve_cubic& k = form->cubic;
        const double ax = k.ax, ay = k.ay, bx = k.bx, by = k.by, cx = k.cx, cy = k.cy;
        // The first two calls find where x or y turns back, which makes the pieces monotone, so
        // their end points span their boxes. The third finds the inflections, so that a piece
        // bends one way only and the tangents at its ends bound those in between.
        quadratic_roots_unit(3.0 * ax, 2.0 * bx, cx, count, params);
        quadratic_roots_unit(3.0 * ay, 2.0 * by, cy, count, params);
        quadratic_roots_unit(3.0 * (ay * bx - ax * by), 3.0 * (cx * ay - cy * ax), cx * by - cy * bx, count,
                             params);
    }
}

// Appends 1 as the end of the last piece, so params needs one place beyond the incoming count:
// 0.75 and 0.25 become 0.25, 0.75 and 1. Equal splits are kept and give empty pieces, which
// item_intersect_tol skips.
void params_sort_close(int* count, float* params)
{
    const int n = *count;
    for (int i = 1; i < n; ++i) {
        float v = params[i];
        int j = i - 1;
        while (j >= 0 && params[j] > v) {
            params[j + 1] = params[j];
            --j;
        }
        params[j + 1] = v;
    }
    params[n] = 1.0f;
    *count = n + 1;
}

void isect_solve_crossing(float a0, float a1, float b0, float b1, bool window, zisectctx* ctx)
{
    double ta = 0.5 * (static_cast<double>(a0) + a1);
    double tb = 0.5 * (static_cast<double>(b0) + b1);
    zpcurvepoint pa, pb;
    pcurve_eval(&ctx->form_a, static_cast<float>(ta), &pa);
    pcurve_eval(&ctx->form_b, static_cast<float>(tb), &pb);
    for (int step = 1; step <= 6; ++step) {
        // Points that already agree move the counter to 5, which leaves two more steps to sharpen
        // the parameters.
        if (step <= 4 && point_same(&pa.point, &pb.point)) step = 5;
        const double wx = static_cast<double>(pb.point.x) - pa.point.x;
        const double wy = static_cast<double>(pb.point.y) - pa.point.y;
        const double k = cross_d(pa.tangent.x, pa.tangent.y, pb.tangent.x, pb.tangent.y);
        if (std::fabs(k) < 1e-12 || pa.speed <= 1e-12f || pb.speed <= 1e-12f) break;
        // The wanted steps are distances along the tangents to where the tangent lines meet;
        // dividing by the speed makes them parameter steps. With A at (0,0) heading (1,0) and B at
        // (3,-4) heading (0,1) they are 3 and 4, and a speed of 10 moves ta by 0.3. The clamp
        // keeps each parameter in its piece.
        const double want_a = cross_d(wx, wy, pb.tangent.x, pb.tangent.y) / k;
        const double want_b = cross_d(wx, wy, pa.tangent.x, pa.tangent.y) / k;
        const double na = std::fmin(std::fmax(ta + want_a / pa.speed, a0), a1);
        const double nb = std::fmin(std::fmax(tb + want_b / pb.speed, b0), b1);
        const bool moved_a = na != ta;
        const bool moved_b = nb != tb;
        ta = na;
        tb = nb;
        pcurve_eval(&ctx->form_a, static_cast<float>(ta), &pa);
        pcurve_eval(&ctx->form_b, static_cast<float>(tb), &pb);
        if (step >= 3) {
            // A parameter that stays put while its wanted step exceeds geom_tol is held at the
            // edge of its piece, so the meeting lies outside and further steps are pointless.
            if (!moved_a && (std::fabs(want_a) > geom_tol || !moved_b)) break;
            if (moved_a && !moved_b && std::fabs(want_b) > geom_tol) break;
        }
    }
    if (!point_same(&pa.point, &pb.point)) return;
    if (window && !(ta > ctx->win_a_lo && ta < ctx->win_a_hi && tb > ctx->win_b_lo && tb < ctx->win_b_hi))
        return;
    isect_add_result(static_cast<float>(ta), static_cast<float>(tb), &pa.point, ctx);
}

namespace {

// Everything the tangency solver reads at one parameter pair.
struct tangent_eval {
    zpcurvepoint pa, pb;
    double g;    // gap along A's tangent
    double n;    // gap across A's tangent
    double w;    // B's speed along A's tangent
    double m;    // alignment term
    double ka;   // curvature terms
    double kb;
    double dot;  // tA . tB
};

bool tangent_eval_at(const zisectctx* ctx, double ta, double tb, tangent_eval* e)
{
    pcurve_eval(&ctx->form_a, static_cast<float>(ta), &e->pa);
    pcurve_eval(&ctx->form_b, static_cast<float>(tb), &e->pb);
    zcoord_tag a2, b2;
    pcurve_second_deriv(&ctx->form_a, static_cast<float>(ta), &a2);
    pcurve_second_deriv(&ctx->form_b, static_cast<float>(tb), &b2);
    const double tx = e->pa.tangent.x, ty = e->pa.tangent.y;
    const double dx = static_cast<double>(e->pb.point.x) - e->pa.point.x;
    const double dy = static_cast<double>(e->pb.point.y) - e->pa.point.y;
    const double sa = e->pa.speed, sb = e->pb.speed;
    // The gap from A to B is split along and across A's tangent, with n positive to the right of
    // A. m is minus the tangent of the angle from A's direction to B's, so 0.1 radians to the left
    // give about -0.1. If B runs square to A or A stands still, the divisions below are impossible
    // and m, ka and kb are not set.
    e->g = tx * dx + ty * dy;
    e->n = -cross_d(tx, ty, dx, dy);
    e->dot = tx * e->pb.tangent.x + ty * e->pb.tangent.y;
    e->w = sb * e->dot;
    if (std::fabs(e->w) < 1e-12 || sa <= 1e-12) return false;
    e->m = -sb * cross_d(tx, ty, e->pb.tangent.x, e->pb.tangent.y) / e->w;
    e->ka = -cross_d(tx, ty, a2.x, a2.y) / sa;
    e->kb = -cross_d(tx, ty, b2.x, b2.y) / e->w;
    return true;
}

// Second-order phase: 1 converged, 0 gave up, -1 switch to the first-order phase.
int tangent_second_order(const zisectctx* ctx, double a0, double a1, double b0, double b1, double* ta,
                         double* tb)
{
    const double mid_a = 0.5 * (a0 + a1);
    const double mid_b = 0.5 * (b0 + b1);
    *ta = mid_a;
    *tb = mid_b;
    double prev_g = 1e10;
    tangent_eval e;
    for (int step = 1; step <= 6; ++step) {
        if (!tangent_eval_at(ctx, *ta, *tb, &e)) return 0;
        const double sa = e.pa.speed;
        const double sb = e.pb.speed;
        const bool aligned = sb > 0.0 && std::fabs(e.m / sb) < 1e-5;
        if (std::fabs(e.g) < geom_tol && aligned) return 1;
        // The gap along A has to shrink with each step; the starting value of 1e10 lets the first
        // one through. If it does not shrink, or a step lands more than the piece's width from its
        // middle, the first-order phase takes over.
        if (!(std::fabs(e.g) < prev_g)) return -1;
        prev_g = std::fabs(e.g);
        const double det = e.ka * e.w - e.kb * sa;
        double na, nb;
        if (std::fabs(det) <= 1e-6 * (std::fabs(e.ka * e.w) + std::fabs(e.kb * sa))) {
            // Curves that bend alike (or not at all) leave the system singular.
            // Aligned ones may lie on each other: close the gap along A.
            if (!aligned) return 0;
            na = *ta + e.g / sa;
            nb = *tb;
        } else {
            // Both curves are linearised and two conditions solved together: no gap along A, and
            // equal directions. This leads to the closest approach, where a gap n across A may
            // remain for tangent_finish to judge.
            const double f1 = sa * *ta - e.w * *tb + e.g;
            const double f2 = e.ka * *ta - e.kb * *tb + e.m;
            na = (e.w * f2 - e.kb * f1) / det;
            nb = (sa * f2 - e.ka * f1) / det;
        }
        if (std::fabs(na - mid_a) > a1 - a0 || std::fabs(nb - mid_b) > b1 - b0) return -1;
        *ta = na;
        *tb = nb;
    }
    return 0;
}

// First-order phase: true when converged.
bool tangent_first_order(const zisectctx* ctx, double a0, double a1, double b0, double b1, double* ta,
                         double* tb)
{
    *ta = 0.5 * (a0 + a1);
    *tb = 0.5 * (b0 + b1);
    tangent_eval e;
    for (int step = 1; step <= 6; ++step) {
        if (!tangent_eval_at(ctx, *ta, *tb, &e)) return false;
        if (std::fabs(e.m) < 1e-10) return false;
        // Looks for an actual meeting instead of equal directions: B moves until the angle between
        // the curves has closed the gap across A, then A moves to close the gap along it. Parallel
        // directions cannot do that, hence the test on m.
        const double dtb = -e.n / (e.m * e.w);
        const double dta = (dtb * e.w + e.g) / e.pa.speed;
        if (std::fabs(dta) > a1 - a0 || std::fabs(dtb) > b1 - b0) return false;
        *ta += dta;
        *tb += dtb;
        if (std::fabs(dta * e.pa.speed) < geom_tol && std::fabs(dtb * e.w) < geom_tol) return true;
    }
    return false;
}

void tangent_finish(zisectctx* ctx, bool first_order, double ta, double tb)
{
    tangent_eval e;
    if (!tangent_eval_at(ctx, ta, tb, &e)) return;
    const double sa = e.pa.speed;
    // The window is the unit interval widened by geom_tol in each curve's own parameter: at a
    // speed of 10 it runs from -0.0005 to 1.0005. isect_solve_crossing reads it too, so it has to
    // be set before those calls.
    ctx->win_a_lo = static_cast<float>(-std::fabs(geom_tol / sa));
    ctx->win_a_hi = static_cast<float>(1.0 + std::fabs(geom_tol / sa));
    ctx->win_b_lo = static_cast<float>(-std::fabs(geom_tol / e.w));
    ctx->win_b_hi = static_cast<float>(1.0 + std::fabs(geom_tol / e.w));
    auto inside = [ctx](double a, double b) {
        return a > ctx->win_a_lo && a < ctx->win_a_hi && b > ctx->win_b_lo && b < ctx->win_b_hi;
    };
    if (std::fabs(e.n) < geom_tol || first_order) {
        if (!inside(ta, tb)) return;
        if (e.pb.speed >= 1e-10f) {
            const double px = static_cast<double>(e.pa.point.x) - e.pb.point.x;
            const double py = static_cast<double>(e.pa.point.y) - e.pb.point.y;
            tb += (e.pb.tangent.x * px + e.pb.tangent.y * py) / e.pb.speed;
            if (!tangent_eval_at(ctx, ta, tb, &e)) return;
        }
        const double ex = e.pa.tangent.x - e.dot * e.pb.tangent.x;
        const double ey = e.pa.tangent.y - e.dot * e.pb.tangent.y;
        if (std::fabs(ex) < 1e-5 && std::fabs(ey) < 1e-5 && e.pa.speed > 1e-10f && e.pb.speed > 1e-10f) {
            // The curves share a stretch: follow tB = tB0 + k (tA - tA0) to the
            // edges of the unit square and take both ends.
            const double k = e.dot * e.pa.speed / e.pb.speed;
            // Finds the tA at which tB is 0 or 1. For lines of length 10 where B starts at the
            // middle of A, ta = 1, tb = 0.5 and k = 1 give 0.5 and 1.5, the latter cut to 1. With
            // opposite directions k is negative and the two limits swap.
            double lo = (k > 0.0 ? 0.0 - tb : 1.0 - tb) / k + ta;
            double hi = (k > 0.0 ? 1.0 - tb : 0.0 - tb) / k + ta;
            lo = std::fmax(lo, 0.0);
            hi = std::fmin(hi, 1.0);
            bool first = false;
            bool second = false;
            isect_add_if_same(static_cast<float>(lo), static_cast<float>(tb + k * (lo - ta)), &first, ctx);
            isect_add_if_same(static_cast<float>(hi), static_cast<float>(tb + k * (hi - ta)), &second, ctx);
            if (first && second) ctx->overlap = 1;
            return;
        }
        isect_add_result(static_cast<float>(ta), static_cast<float>(tb), &e.pa.point, ctx);
        return;
    }
    // The pieces pass each other at the normal distance n: two crossings
    // about the point of closest approach, when their curvatures differ.
    const double q = e.ka * sa - e.kb * sa * sa / e.w;
    // Near the closest approach the gap across A behaves as n - q s * s / 2, which vanishes at s =
    // sqrt(2n / q): n = 0.02 and q = 4 give 0.1 to either side. Opposite signs mean that the
    // curves bend apart and do not meet.
    if (std::fabs(q) < 1e-10 || 2.0 * e.n / q < 0.0) return;
    const double s = std::sqrt(2.0 * e.n / q);
    const double delta = s * sa / e.w;
    const double ad = std::fabs(delta);
    // At the two estimates the directions differ by about this much. If that is enough for a clean
    // crossing, each estimate becomes the middle of a narrow bracket for the crossing solver;
    // otherwise the estimates themselves are taken. ad keeps B's brackets in order when delta is
    // negative.
    if (std::fabs(s * e.ka - delta * e.kb) > clean_cross) {
        isect_solve_crossing(static_cast<float>(ta - 1.3 * s), static_cast<float>(ta - 0.7 * s),
                             static_cast<float>(tb - delta - 0.3 * ad), static_cast<float>(tb - delta + 0.3 * ad),
                             true, ctx);
        isect_solve_crossing(static_cast<float>(ta + 0.7 * s), static_cast<float>(ta + 1.3 * s),
                             static_cast<float>(tb + delta - 0.3 * ad), static_cast<float>(tb + delta + 0.3 * ad),
                             true, ctx);
        return;
    }
    for (int side = -1; side <= 1; side += 2) {
        const double a = ta + side * s;
        const double b = tb + side * delta;
        if (!inside(a, b)) continue;
        zcoord_tag p;
        pcurve_point_at(&ctx->form_a, static_cast<float>(a), &p);
        isect_add_result(static_cast<float>(a), static_cast<float>(b), &p, ctx);
    }
}

void pieces_solve(const zisectpiece* a, const zisectpiece* b, zisectctx* ctx, int depth)
{
    if (ctx->overlap) return;
    if (a->box.xmin > b->box.xmax + geom_tol || b->box.xmin > a->box.xmax + geom_tol ||
        a->box.ymin > b->box.ymax + geom_tol || b->box.ymin > a->box.ymax + geom_tol)
        return;
    const float size_a = (a->box.xmax - a->box.xmin) + (a->box.ymax - a->box.ymin);
    const float size_b = (b->box.xmax - b->box.xmin) + (b->box.ymax - b->box.ymin);
    if (size_a < geom_tol && size_b < geom_tol) {
        isect_solve_tangent(a->p0.t, a->p1.t, b->p0.t, b->p1.t, ctx);
        return;
    }
    // The end tangents bound the directions in between, so four products of one sign mean that the
    // pieces cross in the same sense throughout and meet at most once. Mixed signs settle nothing,
    // and the larger piece is halved until a rule applies or the depth runs out.
    const float c[4] = {vec_cross(&a->p0.tangent, &b->p0.tangent), vec_cross(&a->p0.tangent, &b->p1.tangent),
                        vec_cross(&a->p1.tangent, &b->p0.tangent), vec_cross(&a->p1.tangent, &b->p1.tangent)};
    bool all_neg = true, all_pos = true, all_small = true;
    for (float v : c) {
        all_neg = all_neg && v < -clean_cross;
        all_pos = all_pos && v > clean_cross;
        all_small = all_small && std::fabs(v) < near_parallel;
    }
    if (all_neg || all_pos) {
        isect_solve_crossing(a->p0.t, a->p1.t, b->p0.t, b->p1.t, false, ctx);
        return;
    }
    if (all_small) {
        isect_solve_tangent(a->p0.t, a->p1.t, b->p0.t, b->p1.t, ctx);
        return;
    }
    if (depth >= piece_depth_max) return;
    const bool split_a = size_a > size_b;
    const zisectpiece* whole = split_a ? a : b;
    const zpcurve* form = split_a ? &ctx->form_a : &ctx->form_b;
    zpcurvepoint mid;
    pcurve_eval(form, 0.5f * (whole->p0.t + whole->p1.t), &mid);
    // Both halves share the evaluated middle point, so no gap opens between them. Halves of a
    // monotone piece are monotone too, so boxes from the end points still hold.
    zisectpiece half1{whole->p0, mid, {}};
    zisectpiece half2{mid, whole->p1, {}};
    extent_of_points(&half1.p0.point, &half1.p1.point, &half1.box);
    extent_of_points(&half2.p0.point, &half2.p1.point, &half2.box);
    if (split_a) {
        pieces_solve(&half1, b, ctx, depth + 1);
        pieces_solve(&half2, b, ctx, depth + 1);
    } else {
        pieces_solve(a, &half1, ctx, depth + 1);
        pieces_solve(a, &half2, ctx, depth + 1);
    }
}

}  // namespace

void isect_solve_tangent(float a0, float a1, float b0, float b1, zisectctx* ctx)
{
    // Clamping is switched on because finds may lie slightly outside the unit interval, and each
    // path below runs down to the reset. Only -1 starts the first-order phase; a 0 ends the search
    // for this pair.
    ctx->clamp = 1;
    double ta = 0.0, tb = 0.0;
    int r = tangent_second_order(ctx, a0, a1, b0, b1, &ta, &tb);
    bool first_order = false;
    if (r < 0) {
        first_order = true;
        r = tangent_first_order(ctx, a0, a1, b0, b1, &ta, &tb) ? 1 : 0;
    }
    if (r == 1) tangent_finish(ctx, first_order, ta, tb);
    ctx->clamp = 0;
}

void isect_pieces(const zisectpiece* a, const zisectpiece* b, zisectctx* ctx)
{
    pieces_solve(a, b, ctx, 0);
}

void item_intersect_tol(const zitem* a, const zitem* b, float tolerance, int16_t* count,
                        zisectresult* results)
{
    *count = 0;
    if (!item_is_curve(a) || !item_is_curve(b)) return;
    zisectctx ctx{};
    ctx.item_a = a;
    ctx.item_b = b;
    ctx.count = count;
    ctx.results = results;
    if (a->kind == TLINE && b->kind == TLINE) {
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sb = item_as_line(b)->seg;
        if (sa.length < geom_tol || sb.length < geom_tol) return;
        int16_t n = 0;
        zcoord_tag p1, p2;
        // A tolerance up to geom_tol takes the snapping filter with geom_tol itself; only a larger
        // one is used as given. Pairs with a curve other than a line or arc ignore the tolerance.
        if (tolerance > geom_tol) seg_intersect_tol(&sa, &sb, tolerance, &n, &p1, &p2);
        else seg_intersect(&sa, &sb, &n, &p1, &p2);
        ctx.clamp = 1;
        const zisectwork_tag& w = zisectwork;
        // Positions are lengths, so they become fractions: 4 on a segment of 10 is 0.4. Coinciding
        // carriers return -1 and report nothing.
        if (n >= 1) isect_add_result(w.ta1 / sa.length, w.tb1 / sb.length, &p1, &ctx);
        if (n == 2) isect_add_result(w.ta2 / sa.length, w.tb2 / sb.length, &p2, &ctx);
        return;
    }
    item_to_pcurve(a, &ctx.form_a);
    item_to_pcurve(b, &ctx.form_b);
    float pa[isect_split_max + 1], pb[isect_split_max + 1];
    int na = 0, nb = 0;
    pcurve_split_params(&ctx.form_a, &na, pa);
    pcurve_split_params(&ctx.form_b, &nb, pb);
    params_sort_close(&na, pa);
    params_sort_close(&nb, pb);
    zisectpiece pieces_b[isect_split_max + 1];
    zpcurvepoint prev;
    pcurve_eval(&ctx.form_b, 0.0f, &prev);
    for (int j = 0; j < nb; ++j) {
        zisectpiece& p = pieces_b[j];
        p.p0 = prev;
        pcurve_eval(&ctx.form_b, pb[j], &p.p1);
        extent_of_points(&p.p0.point, &p.p1.point, &p.box);
        prev = p.p1;
    }
    pcurve_eval(&ctx.form_a, 0.0f, &prev);
    for (int i = 0; i < na; ++i) {
        zisectpiece piece_a;
        piece_a.p0 = prev;
        pcurve_eval(&ctx.form_a, pa[i], &piece_a.p1);
        extent_of_points(&piece_a.p0.point, &piece_a.p1.point, &piece_a.box);
        prev = piece_a.p1;
        if (point_same(&piece_a.p0.point, &piece_a.p1.point)) continue;
        for (int j = 0; j < nb && !ctx.overlap; ++j) {
            if (point_same(&pieces_b[j].p0.point, &pieces_b[j].p1.point)) continue;
            isect_pieces(&piece_a, &pieces_b[j], &ctx);
        }
    }
}

void item_intersect(const zitem* a, const zitem* b, int16_t* count, zisectresult* results)
{
    item_intersect_tol(a, b, geom_tol, count, results);
}

void item_intersect_extended(const zitem* a, const zitem* b, int16_t* count, zisectresult* results)
{
    *count = 0;
    if (a->kind == TBEZIER) {
        item_intersect_tol(a, b, geom_tol, count, results);
        return;
    }
    if (a->kind != TLINE || !item_is_curve(b)) return;
    const zgeomline_tag& seg = item_as_line(a)->seg;
    if (seg.length < geom_tol) return;
    // The carrier is a temporary line item of its own (no bridges) on the stack.
    zlineitem carrier = *item_as_line(a);
    carrier.link = nullptr;
    carrier.bridges = nullptr;
    zgeomline_tag& cs = carrier.seg;
    double origin = 0.0;
    if (seg.radius < 0.0f) {
        zcoord_tag u;
        float len = 0.0f;
        point_unit_dir(&seg.start, &seg.end, &u, &len);
        zsize_tag box;
        item_extent(const_cast<zitem*>(b), &box);
        // The range starts as the segment itself and grows to the projections of the corners of
        // b's box, so the carrier reaches past whatever b can meet. With A from (0,0) to (10,0)
        // and b between x = 20 and 30 it runs from 0 to 30.
        double lo = 0.0, hi = seg.length;
        const zcoord_tag corners[4] = {{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmax, box.ymax},
                                       {box.xmin, box.ymax}};
        for (const zcoord_tag& c : corners) {
            double pos = (static_cast<double>(c.x) - seg.start.x) * u.x + (static_cast<double>(c.y) - seg.start.y) * u.y;
            lo = std::fmin(lo, pos);
            hi = std::fmax(hi, pos);
        }
        cs.start = zcoord_tag{static_cast<float>(seg.start.x + lo * u.x), static_cast<float>(seg.start.y + lo * u.y)};
        cs.end = zcoord_tag{static_cast<float>(seg.start.x + hi * u.x), static_cast<float>(seg.start.y + hi * u.y)};
        cs.length = static_cast<float>(hi - lo);
        origin = lo;
    } else {
        const double r = seg.radius;
        const double sense = seg.sweep > 0.0f ? 1.0 : -1.0;
        float d0 = 0.0f, a0 = 0.0f;
        point_polar_to(&seg.centre, &seg.start, &d0, &a0);
        // The full circle begins opposite the middle of the arc, which keeps its seam away from
        // the arc.
        const double opposite = a0 + 0.5 * seg.sweep + geom_pi_d;
        cs.start = zcoord_tag{static_cast<float>(seg.centre.x + r * std::cos(opposite)),
                              static_cast<float>(seg.centre.y + r * std::sin(opposite))};
        cs.end = cs.start;
        cs.sweep = static_cast<float>(sense * geom_2pi_d);
        cs.length = static_cast<float>(geom_2pi_d * r);
        // origin is the carrier's start measured from the arc's start. Radius 2 and sweep pi / 2
        // give 7.85, which less the full turn of 12.57 is -4.71. The carrier's middle is then at
        // 6.28 - 4.71 = 1.57, the middle of an arc 3.14 long.
        origin = r * (0.5 * std::fabs(seg.sweep) + geom_pi_d);
        if (origin > geom_tol) origin -= geom_2pi_d * r;
    }
    item_intersect_tol(&carrier, b, geom_tol, count, results);
    // ta goes back to fractions of the original segment and may leave the unit interval: a hit at
    // x = 25 in the line example is 25 / 30 on the carrier and becomes 2.5. tb belongs to b and
    // stays as it is.
    for (int i = 0; i < *count; ++i)
        results[i].ta = static_cast<float>((results[i].ta * static_cast<double>(cs.length) + origin) / seg.length);
}
