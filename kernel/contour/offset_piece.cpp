// Offset of one chain piece with corner joins. Each item is offset on its
// own (lineitem_offset); every joint between the pending offset A' and the
// next offset B' is then repaired according to the side of the corner the
// offset lies on and the caller's corner mode. Arcs whose offset collapsed
// to a line are removed at the end where their neighbours cross.

#include "kernel/contour/offset_piece.h"

#include <cmath>
#include <initializer_list>

#include "kernel/geom/intersect.h"
#include "kernel/contour/record_pool.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

zrecordpool<zoffsetpiece> offsetpiece_pool;

constexpr float collapse_limit = 0.015f;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }
const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }

// A negative radius marks a straight segment.
bool item_is_arc(const zitem* it) { return it != nullptr && it->kind == TLINE && seg_of(it).radius >= 0.0f; }

// Frees an offset item the corner made or owns, forgetting it in the
// record of collapsed arcs.
void corner_free(zoffsetcorner* c, zitem** it)
{
    if (*it == nullptr)
        return;
    // offset_drop_collapsed reads this record after the walk, when a pointer left here would refer
    // to a freed item.
    for (zitem*& r : c->collapsed)
        if (r == *it)
            r = nullptr;
    item_free(it);
}

// Angular tolerance of one segment at a joint.
float seg_turn_tolerance(const zgeomline_tag& s)
{
    // Moving one end by geom_tol turns a segment of length l by about geom_tol / l, so short items
    // and small arcs get a wider tolerance. A zero base counts as 1 rad, and the result is at
    // least 1.3e-4.
    float base = s.radius >= 0.0f ? s.radius : s.length;
    float t = (base > 0.0f ? geom_tol / base : 1.0f) + geom_angle_tol;
    return t < 1.3e-4f ? 1.3e-4f : t;
}

// A copy of the item without its bridge pattern and without a successor.
zitem* item_copy_plain(const zitem* it)
{
    zitem* c = item_copy(it);
    c->link = nullptr;
    item_bridge_pattern_set(nullptr, c);
    return c;
}

// A plain line with the item's attributes between two points.
zitem* line_like(const zitem* tmpl, const zcoord_tag& p, const zcoord_tag& q)
{
    zitem* c = item_copy_plain(tmpl);
    zgeomline_tag& s = seg_of(c);
    seg_set_line(&s, &p, &q);
    return c;
}

// The sweep of a corner arc: the turn of (dot, cross) in [0, 2pi), taken
// clockwise for a negative distance.
float corner_sweep(const zoffsetcorner* c)
{
    float len = 0.0f, ang = 0.0f;
    vec_polar(c->dot, c->cross, &len, &ang);
    // A right quarter turn reads 3pi/2 and becomes -pi/2 for a negative distance, which is the
    // short way round the corner.
    if (c->dist < 0.0f)
        ang -= geom_2pi;
    return ang;
}

// The offset of an item's start point (for a joint whose B' vanished).
zcoord_tag offset_start_point(const zitem* it, float d)
{
    const zgeomline_tag& s = seg_of(it);
    zcoord_tag n;
    seg_normal_at(&s, &s.start, &n);
    return zcoord_tag{s.start.x + d * n.x, s.start.y + d * n.y};
}

}  // namespace

zoffsetpiece* offsetpiece_new()
{
    return pool_take_zeroed(offsetpiece_pool);
}

void offsetpiece_recycle(zoffsetpiece* piece)
{
    pool_push(offsetpiece_pool, piece);
}

// Fills in the corner point, the two directions and the side. A joint within the turn tolerance
// counts as smooth and not as outside.
void offset_corner_analyse(zoffsetcorner* c)
{
    item_end_point(c->a, &c->corner);
    const zgeomline_tag& sa = seg_of(c->a);
    const zgeomline_tag& sb = seg_of(c->b);
    if (!(sa.length > geom_tol) || !(sb.length > geom_tol)) {
        // Too short an item has no reliable direction, so the joint is treated as going straight
        // on. The 0.5 also exceeds the 0.01 limit in offset_corner_mend, which keeps
        // offset_corner_extend, and its need for ta and tb, out of it.
        c->turntol = 0.5f;
        c->dot = 1.0f;
        c->cross = 0.0f;
        c->outside = 0;
        return;
    }
    seg_end_dir(&sa, &c->ta);
    seg_start_dir(&sb, &c->tb);
    c->turntol = seg_turn_tolerance(sa) + seg_turn_tolerance(sb);
    c->dot = vec_dot(c->ta, c->tb);
    c->cross = vec_cross(&c->ta, &c->tb);
    if (c->turntol > std::fabs(c->cross))
        c->outside = 0;
    else
        c->outside = (c->dist > 0.0f) == (c->cross > 0.0f) ? 1 : 0;
}

// Cuts A' and B' at their crossing. The allowance says how far beyond A's end and before B's start
// it may lie. On success either item may be gone, so callers must check both for null.
void offset_corner_trim(float allowance, zitem** aoff, zitem** boff, bool* met, zoffsetcorner* c)
{
    *met = false;
    // Cleared before any return, because offset_corner_mend reads the flags even when nothing met.
    c->p1a = c->p1b = c->p2a = c->p2b = 0;
    if (*aoff == nullptr || *boff == nullptr)
        return;
    const zgeomline_tag& sa = seg_of(*aoff);
    const zgeomline_tag& sb = seg_of(*boff);
    // The work record is shared: offset_corner_mend takes crossing points from it after this call,
    // so no other intersection may come between.
    zisectwork.seg_a = sa;
    zisectwork.seg_b = sb;
    zisectwork.a_unbounded = 0;
    zisectwork.b_unbounded = 0;
    zisectwork.tolerance = geom_tol;
    isect_compute();
    c->count = zisectwork.count;
    if (zisectwork.count <= 0)
        return;
    const float la = sa.length, lb = sb.length;
    const float ta1 = zisectwork.ta1, tb1 = zisectwork.tb1;
    c->p1a = ta1 > -geom_tol;
    c->p1b = tb1 < lb + geom_tol;
    // The parameters are lengths from each start. With A' 10 long and an allowance of 4, a
    // crossing up to 14 along A' and down to -4 on B' is accepted.
    bool ok1 = ta1 < la + allowance && tb1 > -allowance && c->p1a && c->p1b;
    // An arc is not lengthened by more than a fifth of its radius to reach the first crossing, so
    // radius 5 allows 1.
    if (ok1 && sb.radius >= 0.0f && -tb1 > 0.2f * sb.radius)
        ok1 = false;
    if (ok1 && sa.radius >= 0.0f && ta1 - la > 0.2f * sa.radius)
        ok1 = false;
    bool ok2 = false;
    float ta2 = 0.0f;
    if (zisectwork.count == 2) {
        ta2 = zisectwork.ta2;
        const float tb2 = zisectwork.tb2;
        c->p2a = ta2 > -geom_tol;
        c->p2b = tb2 < lb + geom_tol;
        ok2 = ta2 < la + allowance && tb2 > -allowance && c->p2a && c->p2b;
    }
    int pick = 0;
    // Of two usable crossings, both beyond A's end, the nearer wins. One at A's very start would
    // use A up, so the other is taken. Otherwise the one closest to A's end wins: at 3 and 9 on a
    // length of 10, the second.
    if (ok1 && ok2) {
        if (ta1 >= la && ta2 >= la)
            pick = ta1 < ta2 ? 1 : 2;
        else if (ta1 < geom_tol)
            pick = 2;
        else if (ta2 < geom_tol)
            pick = 1;
        else
            pick = std::fabs(ta1 - la) < std::fabs(ta2 - la) ? 1 : 2;
    } else if (ok1) {
        pick = 1;
    } else if (ok2) {
        pick = 2;
    }
    if (pick == 0)
        return;
    const zcoord_tag x = pick == 1 ? zisectwork.a1 : zisectwork.a2;
    // A crossing at the start of A', or at the end of B' below, leaves nothing of that item, so it
    // is freed instead of trimmed to zero length.
    if (point_same(&sa.start, &x))
        corner_free(c, aoff);
    else
        item_trim_at_point(1, &x, *aoff);
    if (point_same(&x, &sb.end))
        corner_free(c, boff);
    else
        item_trim_at_point(2, &x, *boff);
    *met = true;
}

// Puts an arc about the original corner between the two offset ends, then trims it against A' and
// what remains of it against B'. If either neighbour is missing, the arc takes its place.
void offset_corner_arc(zoffsetcorner* c)
{
    zitem* arc = item_copy_plain(c->a);
    zgeomline_tag& s = seg_of(arc);
    const float sweep = corner_sweep(c);
    s.start = c->aend;
    s.end = c->bstart;
    s.centre = c->corner;
    // Beyond three quarters of a circle the ends are joined by a straight line instead.
    if (std::fabs(sweep) > 4.712389f) {
        s.radius = -1.0f;
        s.sweep = 0.0f;
    } else {
        s.radius = std::fabs(c->dist);
        s.sweep = sweep;
    }
    seg_recompute(&s);
    c->extra2 = arc;
    bool met = false;
    if (c->aoff != nullptr) {
        offset_corner_trim(geom_tol, &c->aoff, &c->extra2, &met, c);
    } else {
        c->aoff = c->extra2;
        c->extra2 = nullptr;
    }
    if (c->extra2 != nullptr) {
        if (c->boff != nullptr) {
            offset_corner_trim(geom_tol, &c->extra2, &c->boff, &met, c);
        } else {
            // With B' gone the arc becomes the item waiting for the next corner.
            c->boff = c->extra2;
            c->extra2 = nullptr;
        }
    }
}

// Rounds a sharp corner with a tangent of length |dist| from each end and an arc between them,
// left in extra1 to extra3 in path order.
void offset_corner_extend(zoffsetcorner* c)
{
    const float ad = std::fabs(c->dist);
    const zcoord_tag p{c->aend.x + ad * c->ta.x, c->aend.y + ad * c->ta.y};
    const zcoord_tag q{c->bstart.x - ad * c->tb.x, c->bstart.y - ad * c->tb.y};
    const float chord = point_dist(c->aend.x, c->aend.y, c->bstart.x, c->bstart.y);
    if (chord <= geom_tol)
        return;
    // The corner circle of radius |dist| is scaled by the ratio of the two chords. At a full
    // reversal with dist 1 both chords are 2, so e is 1. The sign of e places the centre on the
    // proper side.
    const float e = c->dist * point_dist(p.x, p.y, q.x, q.y) / chord;
    // A radius larger than the distance means the tangents spread apart, so one straight line
    // bridges the ends.
    if (std::fabs(e) > ad + geom_tol) {
        c->extra2 = line_like(c->a, c->aend, c->bstart);
        return;
    }
    c->extra1 = line_like(c->a, c->aend, p);
    c->extra3 = line_like(c->a, q, c->bstart);
    zitem* arc = item_copy_plain(c->aoff != nullptr ? c->aoff : c->a);
    zgeomline_tag& s = seg_of(arc);
    s.start = p;
    s.end = q;
    s.centre = zcoord_tag{p.x - e * c->ta.y, p.y + e * c->ta.x};
    s.radius = std::fabs(e);
    s.sweep = corner_sweep(c);
    seg_recompute(&s);
    c->extra2 = arc;
}

void offset_corner_flush(zoffsetcorner* c)
{
    // Each slot is cleared once appended, so an item cannot enter the result twice.
    for (zitem** x : {&c->extra1, &c->extra2, &c->extra3}) {
        if (*x != nullptr) {
            itemlist_append(&c->result, *x);
            *x = nullptr;
        }
    }
}

// Needs a pending A'; B' may be null. Tries a snap, then a trim, and only then adds joining items.
// The outcome stays in aoff, boff and the extras for offset_piece to collect.
void offset_corner_mend(zoffsetcorner* c)
{
    // Ends that nearly meet already are snapped together.
    if (c->boff != nullptr && std::fabs(c->aend.x - c->bstart.x) < c->snaptol &&
        std::fabs(c->aend.y - c->bstart.y) < c->snaptol) {
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&seg_of(c->boff), &c->aend, &foot, &along, &off);
        if (std::fabs(off) < geom_tol) {
            zcoord_tag real_end;
            item_end_point(c->aoff, &real_end);
            // A recorded end that differs from the real one is corrected first, and the joint then
            // takes the normal way instead of being snapped.
            if (!point_same(&real_end, &c->aend)) {
                c->aend = real_end;
            } else {
                seg_of(c->boff).start = c->aend;
                item_seg_recompute(c->boff);
                return;
            }
        }
    }
    bool met = false;
    // A smooth joint, or one without B', has no inner or outer side to choose from.
    if (c->turntol > std::fabs(c->cross) || c->boff == nullptr) {
        if (c->boff != nullptr)
            offset_corner_trim(geom_tol, &c->aoff, &c->boff, &met, c);
        else
            met = point_same(&c->aend, &c->bstart);
        if (met)
            return;
        if (c->mode == OFFSET_CORNER_EXTEND && c->turntol < 0.01f)
            offset_corner_extend(c);
        else
            offset_corner_arc(c);
        return;
    }
    if (c->outside == 0) {
        offset_corner_trim(geom_tol, &c->aoff, &c->boff, &met, c);
        if (met || c->closedpiece)
            return;
        // An open piece's first or last offset item swallowed by the corner.
        if (c->first && (c->p1b || c->p2b) && c->boff != nullptr) {
            const zcoord_tag x = c->p1b ? zisectwork.b1 : zisectwork.b2;
            zgeomline_tag& sb = seg_of(c->boff);
            if (point_same(&x, &sb.end)) {
                corner_free(c, &c->boff);
            } else {
                seg_move_end(2, &x, &sb);
                item_seg_recompute(c->boff);
            }
            corner_free(c, &c->aoff);
        }
        // The mirrored case at the end of the piece. If the first case has already freed A', this
        // one is skipped.
        if (c->last && (c->p1a || c->p2a) && c->aoff != nullptr) {
            const zcoord_tag x = c->p1a ? zisectwork.a1 : zisectwork.a2;
            zgeomline_tag& sa = seg_of(c->aoff);
            if (point_same(&x, &sa.start)) {
                corner_free(c, &c->aoff);
            } else {
                seg_move_end(1, &x, &sa);
                item_seg_recompute(c->aoff);
            }
            corner_free(c, &c->boff);
        }
        return;
    }
    // An outer corner is first tried by lengthening both items until they meet: up to 4|d| in
    // extend mode and 0.25|d| otherwise, so 8 or 0.5 for d = 2.
    offset_corner_trim(c->mode == OFFSET_CORNER_EXTEND ? c->far : c->near, &c->aoff, &c->boff, &met, c);
    if (met)
        return;
    // A dot product below -0.5 is a turn of more than 120 degrees; flatter corners get the arc in
    // extend mode too.
    if (c->mode == OFFSET_CORNER_EXTEND && c->dot < -0.5f)
        offset_corner_extend(c);
    else
        offset_corner_arc(c);
}

void offset_drop_collapsed(zitem** lines, int count, zitem** result)
{
    for (int i = 0; i < count; ++i) {
        zitem* r = lines[i];
        if (r == nullptr || *result == nullptr)
            continue;
        zitem* pred = nullptr;
        zitem* tail = nullptr;
        bool found = false;
        for (zitem* it = *result; it != nullptr; it = it->link) {
            if (it->link == r)
                pred = it;
            if (it == r)
                found = true;
            tail = it;
        }
        // An item freed since, or still pending outside the result, is passed over.
        if (!found)
            continue;
        // The result is taken as a ring, so the head has the tail before it.
        if (pred == nullptr)
            pred = tail;
        zitem* succ = r->link != nullptr ? r->link : *result;
        if (pred == r || succ == r || pred == succ)
            return;
        int16_t n = 0;
        zcoord_tag p1, p2;
        seg_intersect(&seg_of(pred), &seg_of(succ), &n, &p1, &p2);
        // Without a crossing of its neighbours the collapsed line stays as their link.
        if (n <= 0)
            continue;
        zcoord_tag x = p1;
        // Of two crossings, the one nearer the middle of the collapsed line is taken.
        if (n == 2) {
            zcoord_tag m;
            const zgeomline_tag& rs = seg_of(r);
            seg_point_at(&rs, 0.5f * rs.length, &m);
            if (point_dist(p2.x, p2.y, m.x, m.y) < point_dist(p1.x, p1.y, m.x, m.y))
                x = p2;
        }
        item_trim_at_point(1, &x, pred);
        item_trim_at_point(2, &x, succ);
        lines[i] = nullptr;
        itemlist_delete(result, &r);
    }
}

// Consumes the input items one by one while aoff holds the offset still waiting for its next
// corner. Finished offsets move to the result, followed by the items of their corner. Returns 1
// only when an open piece was found to close on itself.
int offset_piece(float d, zoffsetpiece* piece, int mode, bool closed)
{
    zoffsetcorner c{};
    c.dist = d;
    c.mode = static_cast<uint8_t>(mode);
    c.closedpiece = closed ? 1 : 0;
    c.far = 4.0f * std::fabs(d);
    c.near = 0.25f * std::fabs(d);
    c.snaptol = 0.01f * std::fabs(d) + 0.015f;
    c.first = 1;
    if (piece->items == nullptr)
        return 0;
    chain_merge_tangent(piece->items, geom_tol);
    itemlist_flat_arcs_to_lines(piece->items);
    // The originals are freed during the walk, but the closing corner needs the first one again as
    // its B.
    zitem* first_copy = item_copy(piece->items);
    first_copy->link = nullptr;
    int ncollapsed = 0;

    zitem* a = piece->items;
    piece->items = nullptr;
    zitem* tail = nullptr;
    zcoord_tag s, e;
    lineitem_offset(a, d, true, collapse_limit, &c.aoff, &s, &e);
    if (c.aoff != nullptr)
        c.aend = e;
    while (a->link != nullptr) {
        zitem* b = a->link;
        c.a = a;
        c.b = b;
        offset_corner_analyse(&c);
        const bool barc = item_is_arc(b);
        c.boff = nullptr;
        lineitem_offset(b, d, true, collapse_limit, &c.boff, &s, &e);
        // A vanished B' still needs a point for the corner to reach, taken from the original start
        // and its normal.
        c.bstart = c.boff != nullptr ? s : offset_start_point(b, d);
        c.last = b->link == nullptr ? 1 : 0;
        // While nothing is pending, as when the leading items vanished, there is no corner to mend
        // and B' simply becomes pending.
        if (c.aoff != nullptr)
            offset_corner_mend(&c);
        c.first = 0;
        // Recorded after the mending, so that an item the corner freed or replaced is not entered.
        // An arc whose offset is a straight line has collapsed.
        if (barc && c.boff != nullptr && seg_of(c.boff).radius < 0.0f && ncollapsed < offset_collapsed_max)
            c.collapsed[ncollapsed++] = c.boff;
        // Inside the walk the result only grows at its end: appended through its tail.
        if (c.aoff != nullptr && c.boff != nullptr) {
            itemlist_append_tail(c.aoff, &c.result, &tail);
            c.aoff = nullptr;
        }
        for (zitem** x : {&c.extra1, &c.extra2, &c.extra3}) {
            if (*x != nullptr) {
                itemlist_append_tail(*x, &c.result, &tail);
                *x = nullptr;
            }
        }
        if (c.boff != nullptr) {
            corner_free(&c, &c.aoff);
            c.aoff = c.boff;
            c.boff = nullptr;
        }
        // Trimming may have moved the end, so it is read again for the next corner.
        if (c.aoff != nullptr)
            item_end_point(c.aoff, &c.aend);
        a->link = nullptr;
        // Freed only now, because the corner routines still read the original through c.a.
        item_free(&a);
        a = b;
    }
    if (c.result == nullptr) {
        c.result = c.aoff;
        c.aoff = nullptr;
    } else if (c.aoff != nullptr) {
        // An open piece whose last offset crosses its first is treated as closed from here on,
        // provided more than two items are finished.
        if (!c.closedpiece && itemlist_count(c.result) > 2) {
            int16_t n = 0;
            zcoord_tag p1, p2;
            seg_intersect(&seg_of(c.aoff), &seg_of(c.result), &n, &p1, &p2);
            if (n > 0) {
                c.selfclosed = 1;
                c.closedpiece = 1;
            }
        }
        // Done before the closing corner, as it may remove or trim the head that this corner
        // needs.
        offset_drop_collapsed(c.collapsed, ncollapsed, &c.result);
        if (c.closedpiece && c.result != nullptr) {
            c.a = a;
            c.b = first_copy;
            // The first offset item is taken out of the result to serve as B', and is put back at
            // the head if it survives.
            c.boff = c.result;
            c.result = c.result->link;
            c.boff->link = nullptr;
            item_start_point(c.boff, &c.bstart);
            offset_corner_analyse(&c);
            // Both ends are projected onto their own items, so that the corner starts from points
            // that lie on the offsets.
            zcoord_tag foot;
            float along = 0.0f, off = 0.0f;
            seg_project_point(&seg_of(c.aoff), &c.aend, &foot, &along, &off);
            c.aend = foot;
            seg_project_point(&seg_of(c.boff), &c.bstart, &foot, &along, &off);
            c.bstart = foot;
            c.last = 0;
            offset_corner_mend(&c);
            if (c.boff != nullptr) {
                c.boff->link = c.result;
                c.result = c.boff;
                c.boff = nullptr;
            }
        }
        if (c.aoff != nullptr) {
            // The last offset goes in before the extras of the closing corner, which lead from it
            // back to the head.
            itemlist_append(&c.result, c.aoff);
            c.aoff = nullptr;
        }
        offset_corner_flush(&c);
    }
    // At this point a is the last original item, the only one the walk did not free.
    item_free(&a);
    item_free(&first_copy);
    piece->items = c.result;
    return c.selfclosed;
}
