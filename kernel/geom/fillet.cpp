// Fillets between line and arc segments. Every case works in the plane of
// the corner: unit directions away from the corner, offsets by the radius to
// the side the corner turns to, and the tangent points where the offsets meet.

#include "kernel/geom/fillet.h"

#include <cmath>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

namespace {

// Computes the rounding arc between two segments that meet at a corner and shortens both to its
// tangent points. seg_fillet picks the case from the signs of the radii, seg_fillet_mode from a
// number its caller gives, and both use the same three cases. A case checks the lengths, finds the
// arc's centre, fills the fillet through fillet_arc and moves the segment ends onto it. Failure is
// reported only through the shared message code, so that code has to be blank before a call.
constexpr float fillet_min_len = 0.1f;
constexpr float parallel_dot = 0.9999f;

zcoord_tag sub(zcoord_tag p, zcoord_tag q) { return zcoord_tag{p.x - q.x, p.y - q.y}; }
zcoord_tag add(zcoord_tag p, zcoord_tag q) { return zcoord_tag{p.x + q.x, p.y + q.y}; }
zcoord_tag mul(float s, zcoord_tag p) { return zcoord_tag{s * p.x, s * p.y}; }

// The length is taken last because it reads the sweep that arc_set_sweep leaves in f. The sense
// gives the direction and the points give the size: between perpendicular lines with radius 2, a
// sense of 1 yields a sweep of half pi and a length of about 3.14.
void fillet_arc(zgeomline_tag* f, float r, zcoord_tag centre, zcoord_tag start, zcoord_tag end, float sense)
{
    f->radius = r;
    f->centre = centre;
    f->start = start;
    f->end = end;
    arc_set_sweep(f, sense);
    f->length = std::fabs(f->sweep) * r;
}

// B's start moves to the fillet's end; B collapses onto its end when the cut
// would lengthen it and its ends coincide.
void trim_b_at_fillet_end(zgeomline_tag* b, zgeomline_tag* f)
{
    const float old = b->sweep;
    b->start = f->end;
    arc_set_sweep(b, old);
    // The old sweep was saved because arc_set_sweep replaces it. A cut inside B can only lower the
    // absolute sweep, so a larger value shows that the fillet ended beyond B's extent.
    if (!(std::fabs(b->sweep) > std::fabs(old))) {
        b->length = std::fabs(b->sweep) * b->radius;
    } else if (!point_within(&b->start, &b->end, geom_tol)) {
        msgcode_set("UILCON");
    } else {
        b->start = b->end;
        b->sweep = 0.0f;
        b->length = 0.0f;
        f->end = b->end;
    }
}

}  // namespace

void fillet_line_line(float r, zgeomline_tag* a, zgeomline_tag* b, zgeomline_tag* f)
{
    const float la = a->length, lb = b->length;
    if (la < fillet_min_len || lb < fillet_min_len) {
        msgcode_set("UILCON");
        return;
    }
    const zcoord_tag k = a->end;
    const zcoord_tag ua = mul(1.0f / la, sub(a->start, k)), ub = mul(1.0f / lb, sub(b->end, k));
    if (vec_dot(ua, ub) < -parallel_dot) {
        msgcode_set("WILNBL");
        return;
    }
    zcoord_tag na, nb;
    float sense;
    // The offset of A is tried on one side and kept if it leans towards B; otherwise both offsets
    // are mirrored. For A from (0,0) to (10,0), B on to (10,10) and r = 2, the trial gives -2, so
    // na becomes (0,2), nb (-2,0) and the sense 1.
    if (vec_dot(zcoord_tag{-r * ua.y, r * ua.x}, ub) > 0.0f) {
        na = zcoord_tag{-r * ua.y, r * ua.x};
        nb = zcoord_tag{r * ub.y, -r * ub.x};
        sense = -1.0f;
    } else {
        na = zcoord_tag{r * ua.y, -r * ua.x};
        nb = zcoord_tag{-r * ub.y, r * ub.x};
        sense = 1.0f;
    }
    // The centre is k + lambda ua + na and also k + lambda ub + nb, so lambda is (nb - na) / (ua -
    // ub) in either coordinate. The one with roughly the larger difference is the divisor; if even
    // that is within geom_tol, B folds back onto A. In the example above -2 / -1 gives 2 and the
    // centre (8,2).
    const float dx = ua.x - ub.x, dy = ua.y - ub.y;
    float lambda = 0.0f;
    if (std::fabs(dx) > std::fabs(dy) - geom_tol) {
        if (!(std::fabs(dx) > geom_tol)) {
            msgcode_set("UILCON");
            return;
        }
        lambda = (nb.x - na.x) / dx;
    } else {
        if (!(std::fabs(dy) > geom_tol)) {
            msgcode_set("UILCON");
            return;
        }
        lambda = (nb.y - na.y) / dy;
    }
    if (lambda > la + geom_tol || lambda > lb + geom_tol) {
        msgcode_set("UILCON");
        return;
    }
    // lambda may exceed a length by up to geom_tol. The segment's own far end is used then, so it
    // shrinks to nothing instead of turning round.
    zcoord_tag start = la <= lambda ? a->start : add(k, mul(lambda, ua));
    zcoord_tag end = lb <= lambda ? b->end : add(k, mul(lambda, ub));
    fillet_arc(f, r, add(add(k, mul(lambda, ua)), na), start, end, sense);
    a->end = f->start;
    b->start = f->end;
    a->length = point_dist(a->start.x, a->start.y, a->end.x, a->end.y);
    b->length = point_dist(b->start.x, b->start.y, b->end.x, b->end.y);
}

void fillet_solve_line_arc(zfilletwork* w)
{
    zgeomline_tag* a = w->a;
    zgeomline_tag* b = w->b;
    const float r = w->r, la = a->length, rb = b->radius;
    if (la < fillet_min_len || rb < fillet_min_len || b->length < fillet_min_len) {
        msgcode_set("UILCON");
        return;
    }
    const zcoord_tag bdir = mul(1.0f / la, sub(a->start, a->end));
    const zcoord_tag v = sub(b->centre, b->start);
    const zcoord_tag tb = b->sweep >= 0.0f ? zcoord_tag{v.y / rb, -v.x / rb} : zcoord_tag{-v.y / rb, v.x / rb};
    float s = b->sweep > 0.0f ? 1.0f : -1.0f;
    if (vec_dot(bdir, v) < 0.0f)
        s = -s;
    zcoord_tag o{-r * bdir.y, r * bdir.x};
    if (vec_dot(o, tb) < 0.0f)
        o = mul(-1.0f, o);
    const float turn = vec_dot(bdir, tb);
    float db;
    if (std::fabs(turn) < parallel_dot) {
        // db is the distance between the centres of fillet and B. A centre of B that lies back
        // along A puts the fillet inside B's circle with B's sense; one that lies ahead puts it
        // outside, with the sense flipped above.
        db = vec_dot(v, bdir) > 0.0f ? rb - r : rb + r;
    } else if (turn >= parallel_dot) {
        if (vec_dot(o, v) < 0.0f)
            o = mul(-1.0f, o);
        db = rb + r;
        s = b->sweep > 0.0f ? -1.0f : 1.0f;
    } else {
        msgcode_set("WILNBL");
        return;
    }
    if (db < fillet_min_len) {
        msgcode_set("UILCON");
        return;
    }
    const zcoord_tag wv = sub(v, o);
    const float h0 = std::fabs(vec_dot(o, wv)) / r;
    float q;
    if (db > h0 + geom_tol) {
        q = std::sqrt(db * db - h0 * h0);
    } else if (db > h0 - geom_tol) {
        q = 0.0f;
    } else {
        msgcode_set("UILCON");
        return;
    }
    // The crossing nearer the corner comes first, but a negative lambda would lengthen A past the
    // corner, so the other one replaces it. When B folds back along A with rb = 4 and r = 1, h0 is
    // 3, db 5 and q 4, and -4 gives way to 4.
    float lambda = vec_dot(wv, bdir) - q;
    if (lambda < 0.0f)
        lambda = vec_dot(wv, bdir) + q;
    if (la < lambda - geom_tol) {
        msgcode_set("UILCON");  // the remaining steps still run
    } else {
        a->length = la - lambda;
        if (a->length < 0.0f) {
            a->end = a->start;
            a->length = 0.0f;
        } else {
            a->end = add(a->end, mul(lambda, bdir));
        }
    }
    // The centre is measured from A's end, so A has to be trimmed first. db - rb is r or -r, which
    // puts the fillet's end r from its centre, towards B's centre or away from it.
    const zcoord_tag cf = add(a->end, o);
    const zcoord_tag to_cb = sub(b->centre, cf);
    fillet_arc(w->fillet, r, cf, a->end, add(cf, mul((db - rb) / db, to_cb)), s);
    trim_b_at_fillet_end(b, w->fillet);
}

void fillet_line_arc(float r, zgeomline_tag* a, zgeomline_tag* b, zgeomline_tag* f)
{
    zfilletwork w{r, a, b, f};
    fillet_solve_line_arc(&w);
}

void fillet_solve_arc_arc(zfilletwork* w)
{
    zgeomline_tag* a = w->a;
    zgeomline_tag* b = w->b;
    const float r = w->r, ra = a->radius, rb = b->radius;
    if (ra < fillet_min_len || rb < fillet_min_len || a->length < fillet_min_len || b->length < fillet_min_len) {
        msgcode_set("UILCON");
        return;
    }
    const zcoord_tag na = mul(1.0f / ra, sub(a->end, a->centre));
    const zcoord_tag ta = a->sweep >= 0.0f ? zcoord_tag{-na.y, na.x} : zcoord_tag{na.y, -na.x};
    const zcoord_tag nb = mul(1.0f / rb, sub(b->start, b->centre));
    const zcoord_tag tb = b->sweep > 0.0f ? zcoord_tag{nb.y, -nb.x} : zcoord_tag{-nb.y, nb.x};
    const float d = point_dist(a->centre.x, a->centre.y, b->centre.x, b->centre.y);
    if (d < fillet_min_len) {
        msgcode_set("UILCON");
        return;
    }
    const zcoord_tag e = mul(1.0f / d, sub(b->centre, a->centre));
    // tb points against B's travel, so a negative product means that B leaves A's circle outwards
    // and the fillet lies outside it. db follows likewise from the way A arrives at B's circle.
    float da = vec_dot(tb, na) < 0.0f ? ra + r : ra - r;
    float db = vec_dot(ta, nb) < 0.0f ? rb + r : rb - r;
    if (da < fillet_min_len || db < fillet_min_len) {
        msgcode_set("UILCON");
        return;
    }
    zcoord_tag n{e.y, -e.x};
    const float turn = vec_dot(ta, tb);
    if (std::fabs(turn) < parallel_dot) {
        // The fillet's centre lies on the corner's side of the line of centres:
        // n is turned towards the corner (the side A's end lies on, along nA),
        // never away from it. Of the two crossings of the offset circles
        // around cA and cB, the one away from the corner is the far one; a
        // centre there gives an arc that touches neither arc near the corner.
        if (vec_dot(n, na) < 0.0f)
            n = mul(-1.0f, n);
    } else if (turn >= parallel_dot) {
        da = ra + r;
        db = rb + r;
        if (vec_dot(n, ta) < 0.0f)
            n = mul(-1.0f, n);
    } else {
        msgcode_set("WILNBL");
        return;
    }
    // u is the foot of the fillet's centre on the line of centres, measured from A's centre. For
    // centres (0,-5) and (5,0), da = db = 6 gives d = 7.07, u = 3.54 and a height of 4.85.
    const float u = (d * d - db * db + da * da) / (2.0f * d);
    const float h2 = da * da - u * u;
    float height;
    if (h2 >= 0.0f && da > u + geom_tol) {
        height = std::sqrt(h2);
    } else if (h2 >= 0.0f && da > u - geom_tol) {
        height = 0.0f;
    } else {
        msgcode_set("UILCON");
        return;
    }
    const zcoord_tag cf = add(add(a->centre, mul(u, e)), mul(height, n));
    const zcoord_tag start = add(cf, mul((da - ra) / da, sub(a->centre, cf)));
    const zcoord_tag end = add(cf, mul((db - rb) / db, sub(b->centre, cf)));
    zgeomline_tag* f = w->fillet;
    fillet_arc(f, r, cf, start, end, (ra - da) * a->sweep);
    const float old = a->sweep;
    a->end = f->start;
    arc_set_sweep(a, old);
    if (!(std::fabs(a->sweep) > std::fabs(old))) {
        a->length = std::fabs(a->sweep) * ra;
    } else if (point_within(&a->start, &a->end, geom_tol)) {
        a->end = a->start;
        a->sweep = 0.0f;
        a->length = 0.0f;
        f->start = a->start;
    } else {
        msgcode_set("UILCON");
    }
    if (msgcode_ok())
        trim_b_at_fillet_end(b, f);
}

void fillet_arc_arc(float r, zgeomline_tag* a, zgeomline_tag* b, zgeomline_tag* f)
{
    zfilletwork w{r, a, b, f};
    fillet_solve_arc_arc(&w);
}

int seg_fillet(zgeomline_tag* a, zgeomline_tag* b, float r, zgeomline_tag* f)
{
    const bool line_a = a->radius < 0.0f, line_b = b->radius < 0.0f;
    if (line_a && line_b) {
        fillet_line_line(r, a, b, f);
    } else if (line_a) {
        fillet_line_arc(r, a, b, f);
    } else if (!line_b) {
        fillet_arc_arc(r, a, b, f);
    } else {
        // An arc then a line: the line-arc case on both turned end for end.
        seg_reverse(a);
        seg_reverse(b);
        // Turned round, the line comes first and again ends at the corner where the arc starts.
        // The fillet is turned afterwards so that it runs from A to B.
        fillet_line_arc(r, b, a, f);
        seg_reverse(a);
        seg_reverse(b);
        if (msgcode_ok())
            seg_reverse(f);
    }
    // A code left over from earlier work also gives 0 here, even when the fillet was made.
    if (!msgcode_ok()) {
        msgcode_clear();
        return 0;
    }
    return 1;
}

void seg_fillet_mode(zitem* a, zitem* b, bool* keep_a, bool* keep_b, const zcoord_tag* corner,
                     float r, int fillet_case, zgeomline_tag* f)
{
    seg_point(f, corner);
    if (a->kind != TLINE || b->kind != TLINE)
        return;
    zgeomline_tag* sa = &item_as_line(a)->seg;
    zgeomline_tag* sb = &item_as_line(b)->seg;
    if (fillet_case == 0) {
        fillet_line_line(r, sa, sb, f);
        return;
    }
    if (fillet_case != 1) {
        fillet_arc_arc(r, sa, sb, f);
        return;
    }
    if (sa->radius < 0.0f) {
        fillet_line_arc(r, sa, sb, f);
        return;
    }
    lineitem_reverse(a);
    lineitem_reverse(b);
    fillet_line_arc(r, sb, sa, f);
    if (!msgcode_ok())
        return;
    struct side {
        zitem* item;
        bool* keep;
    } sides[] = {{a, keep_a}, {b, keep_b}};
    for (side& s : sides) {
        if (*s.keep)
            *s.keep = false;
        else
            lineitem_reverse(s.item);
    }
    seg_reverse(f);
}
