// Zipper and tack-bridge shapes. Zipper teeth are built along a straight
// reference (x along the chain, y to its left) and then bent onto the chain
// through three mapped points per piece; tack bridges work on one item.

#include "kernel/ruletypes/zipper_shape.h"

#include <algorithm>
#include <cmath>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Turns one line or chain into the pieces of two special line types, scaled by the scan's scale
// and with sides swapped under a mirrored placement. The zipper lays teeth in a flat frame,
// optionally rounds and trims them there, and bends them onto a copy of the chain as the last
// step, so tooth arithmetic stays free of curvature. The tack bridge works in place: it finds the
// two window points, prepares the tacks from them, then shortens the item and a copy of it. In
// both, a negative segment radius marks a straight line.
constexpr float tangent_tol = 1e-5f;
// Upper limit for the tooth count, applied while the count is still a double, so that a very long
// chain with a small period cannot overflow the conversion to int.
constexpr int max_teeth = 1000000;

// Zero counts as positive, so the result can be used as a factor without wiping out the other
// operand.
float sign_of(float v)
{
    return v < 0.0f ? -1.0f : 1.0f;
}

// The piece belongs to the list from here on; the returned pointer is for filling in its segment.
// Type 1 is set here, and the later copying of line attributes in zipper_shape leaves it alone.
zitem* new_piece(zitem** head, zitem** tail)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 1;
    itemlist_append_tail(it, head, tail);
    return it;
}

void add_line(zitem** head, zitem** tail, zcoord_tag p, zcoord_tag q)
{
    seg_set_line(&item_as_line(new_piece(head, tail))->seg, &p, &q);
}

// An arc about c from p to q turning in the sense of sense (its sign).
void add_arc(zitem** head, zitem** tail, zcoord_tag c, float r, zcoord_tag p, zcoord_tag q, float sense)
{
    zgeomline_tag& s = item_as_line(new_piece(head, tail))->seg;
    s.start = p;
    s.end = q;
    s.centre = c;
    s.radius = r;
    // The sweep comes from the start, end and centre set above, so those must be in place first;
    // the length in turn needs the sweep.
    arc_set_sweep(&s, sense);
    s.length = std::fabs(s.sweep) * r;
}

// Point at x along the chain (the item whose length range holds x, or the
// last), moved by y to the left.
zcoord_tag chain_map(const zitem* chain, float x, float y)
{
    // The chain must not be empty, since the item found is used without a test. With items of
    // length 10 and 5, x = 12 skips the first (at = 10) and lands 2 along the second. An x beyond
    // the total stays on the last item with a distance greater than its length.
    const zitem* it = chain;
    float at = 0.0f;
    for (; it; it = it->link) {
        const float len = item_as_line(it)->seg.length;
        if (!it->link || x <= at + len) break;
        at += len;
    }
    zsegoffset rec{0.0f, y};
    zcoord_tag out;
    seg_point_offset_at(&rec, x - at, &item_as_line(it)->seg, &out);
    return out;
}

// Weighs the four control points with the Bernstein polynomials in double and rounds to float
// once, at the end.
zcoord_tag cubic_at(const zbezier* b, double t)
{
    const double u = 1.0 - t;
    const double a = u * u * u, c = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return zcoord_tag{static_cast<float>(a * b->start.x + c * b->control1.x + d * b->control2.x + e * b->end.x),
                      static_cast<float>(a * b->start.y + c * b->control1.y + d * b->control2.y + e * b->end.y)};
}

// Length of the curve's derivative at t, that is, distance travelled per unit of parameter.
// bezier_window divides by it to turn a distance into a parameter step.
double cubic_speed(const zbezier* b, double t)
{
    const double u = 1.0 - t;
    const double dx = 3 * u * u * (b->control1.x - b->start.x) + 6 * u * t * (b->control2.x - b->control1.x) +
                      3 * t * t * (b->end.x - b->control2.x);
    const double dy = 3 * u * u * (b->control1.y - b->start.y) + 6 * u * t * (b->control2.y - b->control1.y) +
                      3 * t * t * (b->end.y - b->control2.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The part of the cubic between two parameters, written into out.
void cubic_part(const zbezier* b, double t0, double t1, zbezier* out)
{
    auto lerp = [](zcoord_tag p, zcoord_tag q, double t) {
        return zcoord_tag{static_cast<float>(p.x + (q.x - p.x) * t), static_cast<float>(p.y + (q.y - p.y) * t)};
    };
    // Split at t1, keep the first part, then split that at t0 / t1 and keep the second.
    zcoord_tag p0 = b->start, p1 = b->control1, p2 = b->control2, p3 = b->end;
    // De Casteljau's construction: the repeated midpoints at t1 give the control points of the
    // part before t1. With t1 = 1 the whole curve is kept and the step is skipped.
    if (t1 < 1.0) {
        zcoord_tag a = lerp(p0, p1, t1), m = lerp(p1, p2, t1), c = lerp(p2, p3, t1);
        zcoord_tag d = lerp(a, m, t1), e = lerp(m, c, t1), f = lerp(d, e, t1);
        p1 = a;
        p2 = d;
        p3 = f;
    }
    if (t0 > 0.0 && t1 > 0.0) {
        // After the first split the parameter runs from 0 to 1 over the shortened curve, so t0
        // must be rescaled: t0 = 0.2 with t1 = 0.8 lies at 0.25 of what is left.
        const double t = t0 / t1;
        zcoord_tag a = lerp(p0, p1, t), m = lerp(p1, p2, t), c = lerp(p2, p3, t);
        zcoord_tag d = lerp(a, m, t), e = lerp(m, c, t), f = lerp(d, e, t);
        p0 = f;
        p1 = e;
        p2 = c;
    }
    out->start = p0;
    out->control1 = p1;
    out->control2 = p2;
    out->end = p3;
}

// The point where the line from an outside point e touches the circle (c, r)
// so that travel along the circle in the sense given continues onto the line.
bool circle_tangent_from(zcoord_tag c, float r, zcoord_tag e, float sense, zcoord_tag* t)
{
    const double dx = e.x - c.x, dy = e.y - c.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // A point inside the circle, or within the tolerance of it, has no usable tangent; the test
    // also keeps r / d below 1 for the arc cosine.
    if (!(d > r + geom_tol)) return false;
    // Angle at the centre between the direction to e and the direction to a touch point. With c at
    // the origin, r = 3 and e = (5, 0), the touch points are (1.8, 2.4) and (1.8, -2.4).
    const double alpha = std::acos(r / d);
    const double base = std::atan2(dy, dx);
    for (double sgn : {1.0, -1.0}) {
        const double a = base + sgn * alpha;
        zcoord_tag p{static_cast<float>(c.x + r * std::cos(a)), static_cast<float>(c.y + r * std::sin(a))};
        // Travel direction on the circle at p for the sense.
        const double tx = -(p.y - c.y) * sense, ty = (p.x - c.x) * sense;
        // Of the two touch points, the one where travel heads towards e is taken. In the example
        // above with sense 1, (1.8, 2.4) gives -12 and is passed over, while (1.8, -2.4) gives 12
        // and is kept.
        if (tx * (e.x - p.x) + ty * (e.y - p.y) > 0.0) {
            *t = p;
            return true;
        }
    }
    return false;
}

}  // namespace

bool corner_blend(zgeomline_tag* first, zgeomline_tag* second, float radius, zgeomline_tag* arc)
{
    // Both segments must be straight; an arc carries a radius of zero or more. That the first ends
    // where the second starts is taken for granted and not tested.
    if (first->radius >= 0.0f || second->radius >= 0.0f) return false;
    if (first->length < geom_tol || second->length < geom_tol || radius < geom_tol) return false;
    zcoord_tag d1, d2;
    float l1 = 0.0f, l2 = 0.0f;
    point_unit_dir(&first->start, &first->end, &d1, &l1);
    point_unit_dir(&second->start, &second->end, &d2, &l2);
    const float cross = d1.x * d2.y - d1.y * d2.x;
    // The cross product of unit directions is the sine of the turn. Near zero the lines run on
    // straight or fold back on themselves, and neither leaves a corner that an arc could round.
    if (std::fabs(cross) < tangent_tol) return false;
    // Rounding can push the dot product slightly past 1, where the arc cosine has no value, hence
    // the clamp.
    const float dot = std::max(-1.0f, std::min(1.0f, d1.x * d2.x + d1.y * d2.y));
    const float turn = std::acos(dot);
    // Distance from the corner to each touch point. For (0,0)-(10,0) followed by (10,0)-(10,10)
    // and radius 2, the turn is 90 degrees and t = 2, which gives a = (8, 0), b = (10, 2) and
    // centre (8, 2).
    const float t = radius * std::tan(turn / 2.0f);
    if (t > first->length - geom_tol || t > second->length - geom_tol) return false;
    const float sense = sign_of(cross);
    zcoord_tag a{first->end.x - t * d1.x, first->end.y - t * d1.y};
    zcoord_tag b{second->start.x + t * d2.x, second->start.y + t * d2.y};
    zcoord_tag c{a.x - sense * radius * d1.y, a.y + sense * radius * d1.x};
    // The outer ends are copied before the segments are rewritten. Up to this point nothing has
    // been changed, which is what lets the earlier returns leave both lines untouched.
    zcoord_tag fs = first->start, se = second->end;
    seg_set_line(first, &fs, &a);
    seg_set_line(second, &b, &se);
    arc->start = a;
    arc->end = b;
    arc->centre = c;
    arc->radius = radius;
    arc_set_sweep(arc, sense);
    arc->length = std::fabs(arc->sweep) * radius;
    return true;
}

void zipper_end_trim(float h, float s, float land, zitem** pieces)
{
    // The last run of joined pieces goes when it starts too near the end.
    zitem* run = *pieces;
    // A run is a stretch of pieces that meet end to start; each gap moves the run pointer, so
    // after the loop it stands on the first piece of the last run.
    zitem* prev = nullptr;
    for (zitem* p = *pieces; p; prev = p, p = p->link)
        if (prev && !point_same(&item_as_line(prev)->seg.end, &item_as_line(p)->seg.start)) run = p;
    // With h = 100 and land = 5, a run starting at x = 97 has 3 left and is dropped, while one
    // starting at 90 stays. The run is unhooked from the list before it is freed, so the kept
    // pieces do not end in a dead pointer.
    if (run && h - item_as_line(run)->seg.start.x < land - geom_tol * s) {
        zitem** link = pieces;
        while (*link != run) link = &(*link)->link;
        *link = nullptr;
        itemlist_free(&run);
    }
    // The first piece reaching past the end is cut there or removed with the rest.
    zitem** link = pieces;
    while (*link) {
        zgeomline_tag& g = item_as_line(*link)->seg;
        if (g.end.x > h + geom_tol * s) break;
        link = &(*link)->link;
    }
    if (!*link) return;
    zgeomline_tag& g = item_as_line(*link)->seg;
    const bool straight = g.radius < 0.0f;
    // A straight piece that begins before the end and runs forward can be shortened by
    // interpolation: from (98, 0) to (102, 4) with h = 100, f is 0.5 and the new end is (100, 2).
    // Everything after it is then freed.
    if (straight && g.start.x < h - geom_tol * s && g.end.x > g.start.x) {
        const float f = (h - g.start.x) / (g.end.x - g.start.x);
        zcoord_tag a = g.start;
        zcoord_tag q{h, g.start.y + f * (g.end.y - g.start.y)};
        if (std::fabs(q.y) <= 100.0f * s) {
            seg_set_line(&g, &a, &q);
            itemlist_free(&(*link)->link);
            return;
        }
    }
    // Arcs, pieces starting at or past the end, and cuts that would land too far to the side are
    // removed whole, together with all that follows.
    itemlist_free(link);
}

void zipper_shape(zscandata* scan, const zruletype* e, zitem** chain)
{
    const float s = scan_scale(scan);
    const float P = e->period * s;
    const float Bz = e->p1.real * s;
    const float Rn = e->p2.real * s;
    float W = e->width * s;
    // Mirroring flips the side of the teeth through the sign of the width; the offset and the
    // second leg take their side from that sign, so they follow along.
    if (scan_is_mirrored(scan)) W = -W;
    const float Bl = e->blend * s;
    const float O = std::fabs(e->p3.real * s) * sign_of(W);
    const float Ld = e->land * s;
    const float R2 = e->p4.real * s;
    const float W2 = e->p5.real * s;
    // The period test is written in the negative so that a NaN is turned away too. Returning here
    // leaves the caller's chain as it was.
    if (!*chain || std::fabs(W) < geom_tol || !(P >= 0.1f) || (*chain)->kind != TLINE) return;
    // Tooth positions are measured along this copy, and every mapping below reads it until it is
    // freed at the end.
    zitem* ref = itemlist_copy(*chain);
    const float h = itemlist_length(ref);
    // Plain teeth have neither an offset base nor a second leg. Their count is exact and the last
    // base is stretched to the end; the others get one extra tooth and are cut back by
    // zipper_end_trim.
    const bool plain = std::fabs(O) < geom_tol && std::fabs(W2) <= geom_tol;
    // Counts the teeth whose foot still leaves the land free before the end. With h = 100, Rn = 2,
    // Ld = 3 and P = 10 this is 105 / 10, cut to 10: the tenth tooth starts at 90 and its foot at
    // 92 leaves 8.
    double nd = std::trunc((h - Rn - Ld + P + geom_tol) / P) + (plain ? 0 : 1);
    const int n = static_cast<int>(std::max(0.0, std::min(nd, static_cast<double>(max_teeth))));
    const float norm = std::sqrt(W * W + Rn * Rn);
    const float ux = Rn / norm, uy = W / norm;
    // Distance from the foot of the leg to where the blend arc begins, using tan(half turn) = (1 -
    // cos) / sin. With Rn = 3, W = 4 and Bl = 2, ux = 0.6, uy = 0.8 and a = 1. The width test
    // above keeps uy away from zero.
    const float a = (1.0f - ux) * Bl / std::fabs(uy);
    const float sw = sign_of(W);
    zitem* pieces = nullptr;
    zitem* tail = nullptr;
    for (int k = 1; k <= n; ++k) {
        const float x0 = (k - 1) * P;
        zcoord_tag leg_end{x0 + Rn - a * ux, a * uy};
        add_line(&pieces, &tail, zcoord_tag{x0, W}, leg_end);
        zcoord_tag base_start{x0 + Rn + a, 0.0f};
        zcoord_tag base_end{x0 + Rn + Bz, 0.0f};
        const zcoord_tag centre{x0 + Rn + a, Bl * sw};
        // An offset base slopes from the blend arc to its shifted end, so the arc must stop where
        // the tangent to that end leaves it. Without a blend the base runs straight from the foot;
        // if no tangent exists it stays flat.
        if (std::fabs(O) >= geom_tol) {
            zcoord_tag end_o{x0 + Rn + Bz, O};
            zcoord_tag touch;
            if (Bl > 0.0f && circle_tangent_from(centre, Bl, end_o, sw, &touch)) {
                base_start = touch;
                base_end = end_o;
            } else if (!(Bl > 0.0f)) {
                base_end = end_o;
            }
        }
        if (Bl > 0.0f) add_arc(&pieces, &tail, centre, Bl, leg_end, base_start, sw);
        // Closes the gap between the last plain tooth and the end of the chain.
        if (k == n && plain) base_end = zcoord_tag{h, 0.0f};
        add_line(&pieces, &tail, base_start, base_end);
        if (std::fabs(W2) > geom_tol) {
            zcoord_tag top{x0 + Rn + Bz + R2, O + std::fabs(W2) * sw};
            add_line(&pieces, &tail, base_end, top);
            zgeomline_tag arc;
            // The base is the piece just before the tail, and the list has forward links only, so
            // it is looked up from the head. The blend arc goes between the two, which leaves the
            // tail pointer valid for the next tooth.
            zitem* base = pieces;
            while (base->link != tail) base = base->link;
            // Fails for a zero blend radius or lines too short for it; the corner then stays
            // sharp.
            if (corner_blend(&item_as_line(base)->seg, &item_as_line(tail)->seg, Bl, &arc)) {
                zitem* blend = nullptr;
                item_new(&blend, TLINE);
                blend->type = 1;
                item_as_line(blend)->seg = arc;
                blend->link = tail;
                base->link = blend;
            }
        }
    }
    // Must run before the bending, because it compares x values with the length in the flat frame.
    if (!plain) zipper_end_trim(h, s, Ld, &pieces);
    // Bend every piece onto the chain through its start, middle and end.
    const zitem* first = *chain;
    for (zitem* p = pieces; p; p = p->link) {
        zgeomline_tag& g = item_as_line(p)->seg;
        zcoord_tag m = g.radius < 0.0f ? point_mid(g.start, g.end) : zcoord_tag{};
        if (g.radius >= 0.0f) seg_point_at(&g, g.length / 2.0f, &m);
        // All three points are mapped before g is overwritten. The middle one carries the
        // curvature of the chain into the piece, which two end points alone could not do.
        zcoord_tag ps = chain_map(ref, g.start.x, g.start.y);
        zcoord_tag pm = chain_map(ref, m.x, m.y);
        zcoord_tag pe = chain_map(ref, g.end.x, g.end.y);
        seg_arc_3points(&ps, &pm, &pe, &g);
        p->line = first->line;
        p->pointage = first->pointage;
        p->subtype = first->subtype;
    }
    // With no teeth the piece list is empty, and the chain becomes empty too.
    itemlist_free(&ref);
    itemlist_free(chain);
    *chain = pieces;
}

void bezier_window(float length, float* t1, float* t2, zcoord_tag* p1, zcoord_tag* p2, const zitem* item)
{
    const zbezier* b = item_as_bezier(item);
    // The floor on the speed avoids a division by zero where control points coincide. The first
    // guess treats the speed as constant: at speed 100 a length of 10 gives 0.45 and 0.55.
    const double v = std::max(cubic_speed(b, 0.5), 1e-9);
    double a = 0.5 - length / 2.0 / v, c = 0.5 + length / 2.0 / v;
    for (int round = 0; round < 4; ++round) {
        a = std::min(0.5, std::max(0.0, a));
        c = std::min(1.0, std::max(0.5, c));
        zcoord_tag pa = cubic_at(b, a), pc = cubic_at(b, c);
        // Positive when the window is too wide; half of the error is then taken off at each end,
        // converted by the local speed. A chord of 10.4 for a length of 10 at speed 100 moves each
        // end by 0.002.
        const double err = point_dist(pa.x, pa.y, pc.x, pc.y) - length;
        a += err / 2.0 / std::max(cubic_speed(b, a), 1e-9);
        c -= err / 2.0 / std::max(cubic_speed(b, c), 1e-9);
    }
    // The last correction may have pushed a parameter out of its half, so the limits are applied
    // again before the points are taken.
    a = std::min(0.5, std::max(0.0, a));
    c = std::min(1.0, std::max(0.5, c));
    *t1 = static_cast<float>(a);
    *t2 = static_cast<float>(c);
    *p1 = cubic_at(b, a);
    *p2 = cubic_at(b, c);
}

void tack_bridge_shape(int mode, zscandata* scan, zitem** item, const zruletype* e)
{
    (void)mode;
    zitem* it = *item;
    if (!it) return;
    // Set before the length test, so a line too short for the window still gets its generation
    // code. The tacks copy it from the item later.
    if (e->gentp != RULETYPE_GEN_NONE) it->type = e->gentp;
    const float s = scan_scale(scan);
    float Tl = e->p1.real * s, Tr = e->p2.real * s, Wd = e->width * s;
    const float Pw = e->period * s;
    // A negative width, given or made by a mirrored placement, puts the
    // window on the other side: the tacks change sides.
    if (scan_is_mirrored(scan))
        Wd = -Wd;
    if (Wd < 0.0f) {
        std::swap(Tl, Tr);
        Wd = -Wd;
    }
    const float L = item_length(it);
    if (L <= Pw + geom_tol) return;
    zcoord_tag A, B;
    float t1 = 0.0f, t2 = 1.0f;
    if (it->kind == TBEZIER) {
        bezier_window(Pw, &t1, &t2, &A, &B, it);
    } else if (it->kind == TLINE) {
        // The window is centred: with L = 100 and Pw = 20 it runs from 40 to 60 along the line or
        // arc.
        seg_point_at(&item_as_line(it)->seg, (L - Pw) / 2.0f, &A);
        seg_point_at(&item_as_line(it)->seg, (L + Pw) / 2.0f, &B);
    } else {
        return;
    }
    zcoord_tag u;
    float dist = 0.0f;
    point_unit_dir(&A, &B, &u, &dist);
    const zcoord_tag n{-u.y, u.x};
    // How far the outer tack ends move inwards from the window's ends. Pw = 20 and Wd = 12 give 4
    // on each side; a width above the period gives a negative value and moves them outwards.
    const float w = (Pw - Wd) / 2.0f;
    const zcoord_tag VA{A.x + w * u.x + Tl * n.x, A.y + w * u.y + Tl * n.y};
    const zcoord_tag VB{B.x - w * u.x + Tl * n.x, B.y - w * u.y + Tl * n.y};
    const zcoord_tag RA{A.x + w * u.x - Tr * n.x, A.y + w * u.y - Tr * n.y};
    const zcoord_tag RB{B.x - w * u.x - Tr * n.x, B.y - w * u.y - Tr * n.y};
    zitem* tacks = nullptr;
    zitem* ttail = nullptr;
    auto tack = [&](zcoord_tag p, zcoord_tag q) {
        zitem* t = nullptr;
        item_new(&t, TLINE);
        t->line = it->line;
        t->type = it->type;
        t->pointage = it->pointage;
        t->subtype = it->subtype;
        seg_set_line(&item_as_line(t)->seg, &p, &q);
        itemlist_append_tail(t, &tacks, &ttail);
    };
    // A side of zero length gets no tacks. With both sides zero the window is cut and nothing is
    // added.
    const bool l0 = std::fabs(Tl) < geom_tol, r0 = std::fabs(Tr) < geom_tol;
    if (l0 && !r0) {
        tack(A, RA);
        tack(RB, B);
    } else if (r0 && !l0) {
        tack(A, VA);
        tack(VB, B);
    } else if (!l0 && !r0) {
        // When the outer ends are shifted, left and right tacks meet at an angle in A and B and
        // need two lines each. With width equal to period they are in line, and one line across
        // does.
        if (std::fabs(Wd - Pw) >= geom_tol) {
            tack(VA, A);
            tack(A, RA);
            tack(RB, B);
            tack(B, VB);
        } else {
            tack(VA, RA);
            tack(RB, VB);
        }
    }
    // Copied while the item is still whole, since both remaining parts are cut from the full
    // geometry.
    zitem* second = item_copy(it);
    if (it->kind == TBEZIER) {
        // The first call overwrites the item's own curve, so the second needs this saved one.
        zbezier whole = *item_as_bezier(it);
        cubic_part(&whole, 0.0, t1, item_as_bezier(it));
        cubic_part(&whole, t2, 1.0, item_as_bezier(second));
    } else {
        zgeomline_tag& g1 = item_as_line(it)->seg;
        zgeomline_tag& g2 = item_as_line(second)->seg;
        // The copy beyond the window starts without the line's bridge pattern:
        // the pattern stays with the first piece, so that the line's bridges
        // are not drawn a second time on the piece after the window.
        item_bridge_pattern_set(nullptr, second);
        if (g1.radius >= 0.0f) {
            // Both parts keep centre, radius and direction of turn; the sweep follows from length
            // over radius. L = 100, Pw = 20 and radius 50 give two parts of length 40 with a sweep
            // of 0.8.
            const float dir = sign_of(g1.sweep);
            g1.end = A;
            g1.length = (L - Pw) / 2.0f;
            g1.sweep = dir * g1.length / g1.radius;
            g2.start = B;
            g2.length = L - (L + Pw) / 2.0f;
            g2.sweep = dir * g2.length / g2.radius;
        } else {
            zcoord_tag s0 = g1.start, e0 = g1.end;
            seg_set_line(&g1, &s0, &A);
            seg_set_line(&g2, &B, &e0);
        }
    }
    // Overwrites the item's link, so the item must be passed alone, not as the head of a longer
    // list. The order is first part, second part, tacks.
    it->link = second;
    second->link = tacks;
}
