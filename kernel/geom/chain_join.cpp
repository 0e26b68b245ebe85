// Tangent joins. A pair of consecutive items is merged when the merged
// segment passes within the tolerance of both items' midpoints and the turn
// at the joint is small; the merged item takes the first item's place and
// the bridge patterns of both, the second bridges shifted by the first
// item's length. The caps of the bridge record (300 bridges, 120 nicks) hold.

#include "kernel/geom/chain_join.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// How far the point lies off the segment's carrier, as seg_project_point
// measures it, without the distance along (no arc tangent for an arc).
float seg_offset_of(const zgeomline_tag* seg, const zcoord_tag* p)
{
    // A negative radius marks a straight line, so zero or more means an arc. The result is the
    // distance from the full circle, whatever the arc's sweep covers.
    if (seg->radius >= 0.0f)
        return std::fabs(point_dist(seg->centre.x, seg->centre.y, p->x, p->y) - seg->radius);
    // A line this short has no usable direction, and the division by its length below would blow
    // up, so the distance to its start stands in.
    if (seg->length < geom_tol)
        return point_dist(p->x, p->y, seg->start.x, seg->start.y);
    const zcoord_tag u{(seg->end.x - seg->start.x) / seg->length, (seg->end.y - seg->start.y) / seg->length};
    const zcoord_tag w{p->x - seg->start.x, p->y - seg->start.y};
    // The cross product with the unit direction is the perpendicular distance to the unbounded
    // line. A point beyond either end still counts as lying on it.
    return std::fabs(w.y * u.x - w.x * u.y);
}

zcoord_tag seg_at(const zgeomline_tag* seg, float d)
{
    zcoord_tag p;
    seg_point_at(seg, d, &p);
    return p;
}

// Type 2 ignores attributes altogether, type 4 also compares the subtype, and type 5 accepts only
// pairs in which both items are at most 0.5 long. join_pair skips this check when one item is
// shorter than geom_tol.
bool attrs_agree(const zitem* a, const zitem* b, int type)
{
    if (type == 2)
        return true;
    if (a->type != b->type || a->pointage != b->pointage)
        return false;
    if (type == 4 && a->subtype != b->subtype)
        return false;
    if (type == 5 && (item_as_line(a)->seg.length > 0.5f || item_as_line(b)->seg.length > 0.5f))
        return false;
    return true;
}

// Combines B's bridges into A's (both expanded) for the merged item.
void bridges_combine(zbridgework* wa, const zbridgework* wb, const zgeomline_tag* seg_a,
                     const zgeomline_tag* seg_b, float la, bool short_pair)
{
    // Taken before the counts change: the side is inherited from B only if A had no bridges of its
    // own.
    const bool a_had = wa->count > 0;
    // As soon as one side is of kind 2 or 3, the bridges of both are written out as explicit
    // positions. Work goes into a copy because bridge_gap_endpoints still reads A's old pattern
    // while the positions are being filled.
    if ((wa->kind == 2 || wa->kind == 3 || wb->kind == 2 || wb->kind == 3) && !short_pair) {
        zbridgework out = *wa;
        zcoord_tag gs, ge;
        int n = 0;
        for (int i = 1; i <= wa->count && n < bridge_max; ++i, ++n) {
            out.pos[n] = bridge_gap_endpoints(seg_a, wa, i, &gs, &ge, false);
            out.widths[n] = wa->per_width ? wa->widths[i - 1] : wa->width;
        }
        for (int i = 1; i <= wb->count && n < bridge_max; ++i, ++n) {
            // B's centre distances count from B's start, so A's length is added: with la = 100, a
            // bridge at 20 on B lands at 120. Bridges beyond bridge_max are dropped from the end.
            out.pos[n] = la + bridge_gap_endpoints(seg_b, wb, i, &gs, &ge, false);
            out.widths[n] = wb->per_width ? wb->widths[i - 1] : wb->width;
        }
        out.kind = 3;
        out.count = static_cast<int16_t>(n);
        if (wb->width > out.width)
            out.width = wb->width;
        if (wa->per_width || wb->per_width)
            out.per_width = 1;
        *wa = out;
    } else if (wa->kind < 2) {
        // For kinds below 2 only the number of bridges is carried over, cut to the room left: 298
        // bridges plus 5 with a cap of 300 adds 2.
        int add = wb->count;
        if (wa->count + add > bridge_max)
            add = bridge_max - wa->count;
        wa->count = static_cast<int16_t>(wa->count + (add > 0 ? add : 0));
        if (wb->width > wa->width)
            wa->width = wb->width;
        if (wa->kind < 1 && wa->count > 0)
            wa->kind = 1;
    }
    if (!a_had && wb->count > 0) {
        wa->side = wb->side;
        if (wb->side > 29)
            wa->width2 = wb->width2;
    }
    if (wb->value_count > 0) {
        const bool a_values = wa->value_count > 0;
        // A's common nick width is spread into the individual widths first, because per_width may
        // be switched on below and those entries must then hold real values.
        if (!wa->per_width)
            for (int i = 0; i < wa->value_count; ++i)
                wa->value_widths[i] = wa->width2;
        int n = wa->value_count;
        for (int i = 0; i < wb->value_count && n < nick_max; ++i, ++n) {
            // Nick positions are shifted by A's length in the same way as the bridge positions.
            wa->values[n] = wb->values[i] + la;
            wa->value_widths[n] = wb->per_width ? wb->value_widths[i] : wb->width2;
        }
        if (wb->per_width ||
            (std::fabs(wa->width2 - wb->width2) > 0.005f && a_values && wb->value_count > 2))
            wa->per_width = 1;
        wa->value_count = static_cast<int16_t>(n);
        wa->width2 = wb->width2;
        if (wa->flip == 0)
            wa->flip = wb->flip;
    }
}

// Tries to merge B (A's successor) into A; true when merged (B unlinked and freed).
bool join_pair(zitem* a, zitem* b, float tol, int type)
{
    // The tests run from cheap to costly, and up to the merge step nothing in A or B is changed,
    // so a refusal leaves the pair exactly as it was.
    if (a->kind != TLINE || b->kind != TLINE)
        return false;
    zlineitem* la_item = item_as_line(a);
    zlineitem* lb_item = item_as_line(b);
    // These are copies, not references: A's segment is overwritten at the merge, while the bridges
    // must afterwards still be measured on the two old segments.
    const zgeomline_tag sa = la_item->seg, sb = lb_item->seg;
    if (!point_same(&sa.end, &sb.start))
        return false;
    const bool bridged_a = la_item->bridges != nullptr, bridged_b = lb_item->bridges != nullptr;
    // Types 0 and below and type 5 never touch a pair that carries a bridge pattern.
    if ((type <= 0 || type == 5) && (bridged_a || bridged_b))
        return false;
    const float lA = sa.length, lB = sb.length;
    const bool short_a = lA < geom_tol, short_b = lB < geom_tol;
    // The turn at the joint, tested before the merged segment is worked out.
    zcoord_tag da, db;
    seg_dir_at(&sa, &sa.end, &da);
    seg_dir_at(&sb, &sb.start, &db);
    // For unit directions a dot product above 0.3 means a turn of less than about 72 degrees. This
    // wide limit holds for every type and also rules out doubling back.
    if (!(vec_dot(da, db) > 0.3f))
        return false;
    // A cross product below 0.1 means a turn of less than about 5.7 degrees. It applies only if
    // both items are longer than the tolerance; with a tiny piece in the pair, the wide limit
    // above and the distance tests decide.
    if (!short_a && !short_b && std::fmin(lA, lB) > tol && (type <= 1 || type == 4 || type == 5) &&
        !(std::fabs(vec_cross(&da, &db)) < 0.1f))
        return false;
    // The bridge records are large: only a bridged pair fills them (most
    // pairs have no bridges and most fail the tests below).
    zbridgework wa, wb;
    // Without bridges both records stay uninitialised, so every later use must sit behind this
    // same condition. Zeroing them gives an unbridged partner a count of 0.
    if (bridged_a || bridged_b) {
        std::memset(&wa, 0, sizeof wa);
        std::memset(&wb, 0, sizeof wb);
        if (bridged_a)
            bridge_pattern_of_item(a, &wa);
        if (bridged_b)
            bridge_pattern_of_item(b, &wb);
        // Two or more bridges with individual widths on either side block the merge.
        if ((wa.count >= 2 && wa.per_width) || (wb.count >= 2 && wb.per_width))
            return false;
    }
    zgeomline_tag merged;
    int16_t merged_type = a->type;
    if (short_a || short_b) {
        // A piece shorter than geom_tol adds no shape: the other segment is kept and only
        // stretched to the far end of the short one. Its remaining values are then stale until
        // seg_recompute runs after the merge.
        if (short_a) {
            merged = sb;
            merged.start = sa.start;
        } else {
            merged = sa;
            merged.end = sb.end;
        }
    } else {
        if (!attrs_agree(a, b, type))
            return false;
        if (bridged_a && bridged_b && std::fabs(wa.width - wb.width) > 0.005f)
            return false;
        const bool arcs = sa.radius >= 0.0f || sb.radius >= 0.0f;
        if (arcs || type == 2 || type == 3) {
            // The third point of the arc is the middle of the combined length, taken on the longer
            // item. With lengths 30 and 10 it lies at 20 on A; with 10 and 30 it lies at 10 on B,
            // again 20 from the start.
            zcoord_tag mid = lA >= lB ? seg_at(&sa, (lA + lB) / 2.0f) : seg_at(&sb, (lB - lA) / 2.0f);
            seg_arc_3points(&sa.start, &mid, &sb.end, &merged);
            // When the pair closes on itself, start and end coincide and cannot tell a full circle
            // from an empty arc, so a full turn is set in A's direction.
            if (point_same(&sa.start, &sb.end) && merged.radius >= 0.0f) {
                merged.sweep = sa.sweep < 0.0f ? -geom_2pi : geom_2pi;
                merged.length = geom_2pi * merged.radius;
            }
            if (type == 2 || type == 3)
                merged_type = lA >= lB ? a->type : b->type;
            float dev = tol;
            // The allowed deviation shrinks as the sweep grows: a sweep of 1.5 halves it, and a
            // full turn leaves about a fifth of it.
            if (merged.radius >= 0.0f && (type == 2 || type == 3 || type == 4))
                dev = tol * 1.5f / (std::fabs(merged.sweep) + 1.5f);
            // A merged arc sweeping less than 0.2 radians becomes its chord if the middle point
            // stays within the deviation. The checks that follow then test the chord instead of
            // the arc.
            if (type >= 1 && type <= 3 && merged.radius >= 0.0f && std::fabs(merged.sweep) < 0.2f) {
                zgeomline_tag chord;
                seg_set_line(&chord, &merged.start, &merged.end);
                chord.centre = merged.start;
                chord.sweep = 0.0f;
                if (seg_offset_of(&chord, &mid) <= dev)
                    merged = chord;
            }
            zcoord_tag ma = seg_at(&sa, lA / 2.0f), mb = seg_at(&sb, lB / 2.0f);
            if (seg_offset_of(&merged, &ma) > dev || seg_offset_of(&merged, &mb) > dev)
                return false;
            // Types 2 and 3 let sharper corners through the turn test, so the joint itself must
            // also lie near the merged curve.
            if ((type == 2 || type == 3) && seg_offset_of(&merged, &sa.end) > dev)
                return false;
        } else {
            seg_set_line(&merged, &sa.start, &sb.end);
            merged.centre = sa.start;
            merged.sweep = 0.0f;
            // Two lines are compared with the carrier of the longer one, whose direction is the
            // more reliable. The far end and the midpoint of the shorter one must both lie within
            // the tolerance of it.
            if (lA >= lB) {
                zcoord_tag mb = seg_at(&sb, lB / 2.0f);
                if (seg_offset_of(&sa, &sb.end) > tol || seg_offset_of(&sa, &mb) > tol)
                    return false;
            } else {
                zcoord_tag ma = seg_at(&sa, lA / 2.0f);
                if (seg_offset_of(&sb, &sa.start) > tol || seg_offset_of(&sb, &ma) > tol)
                    return false;
            }
        }
    }
    // Merge.
    la_item->seg = merged;
    if (short_a || short_b)
        seg_recompute(&la_item->seg);
    a->type = merged_type;
    // B is taken out of the chain and its link cleared before it is freed, so the items after it
    // stay attached to A.
    a->link = b->link;
    b->link = nullptr;
    if (bridged_a || bridged_b) {
        bridges_combine(&wa, &wb, &sa, &sb, lA, short_a || short_b);
        // The pattern is written back only now that A has its merged segment; a record with
        // neither bridges nor nicks clears it.
        item_bridge_pattern_set(wa.count > 0 || wa.value_count > 0 ? &wa : nullptr, a);
    }
    item_free(&b);
    return true;
}

}  // namespace

// After a merge the loop stays on the same item and tries it against its new successor, so a whole
// run can collapse into one item. The head is never replaced, and the caller's pointer stays
// valid.
void chain_join_tangent_ex(zitem* chain, float tolerance, int type)
{
    zitem* a = chain;
    while (a != nullptr && a->link != nullptr) {
        // The item after the pair is fetched while the pair is tried: it is
        // the next pair's second item whether the pair merges or not.
        zitem* b = a->link;
        if (b->link != nullptr)
            __builtin_prefetch(b->link);
        if (!join_pair(a, b, tolerance, type))
            a = b;
    }
}

// Without bridges type 0 is used, which refuses bridged pairs. Type 1 merges them and may also
// flatten a shallow merged arc to its chord.
void chain_join_tangent(zitem* chain, float tolerance, bool with_bridges)
{
    chain_join_tangent_ex(chain, tolerance, with_bridges ? 1 : 0);
}

// Joins the chain and then tries to merge across its closing point as well. Returns the only item
// if one is left, the merged item if the ends joined, and null if the chain is empty, open or not
// smooth there. After a closing merge the chain begins where its last item used to begin.
zitem* chain_join_tangent_closed(zitem** chain, float tolerance, int type)
{
    if (*chain == nullptr)
        return nullptr;
    chain_join_tangent_ex(*chain, tolerance, type);
    itemlist_flat_arcs_to_lines(*chain);
    zitem* first = *chain;
    if (first->link == nullptr)
        return first;
    zitem* before_last = first;
    while (before_last->link->link != nullptr)
        before_last = before_last->link;
    zitem* last = before_last->link;
    zcoord_tag s = item_start_point_val(first), e = item_end_point_val(last);
    if (!(point_dist(s.x, s.y, e.x, e.y) < tolerance))
        return nullptr;
    // join_pair demands coinciding points, while the gap here may be as wide as the tolerance, so
    // the last item is first trimmed to the chain's start. That trim remains even if the merge
    // then fails.
    item_trim_at_point(1, &s, last);
    zitem* pair = item_copy(last);
    if (pair == nullptr)
        return nullptr;
    // The last and first items are tried as copies in a small chain of their own, in the order
    // last, first. A failed join then costs only the copies.
    pair->link = item_copy(first);
    chain_join_tangent_ex(pair, tolerance, type);
    if (pair->link != nullptr) {
        itemlist_free(&pair);
        return nullptr;
    }
    // The merged item replaces the first and the last.
    before_last->link = nullptr;
    item_free(&last);
    // With just two items the merged one is the whole chain; there is no middle part to hang
    // behind it.
    if (before_last == first) {
        item_free(&first);
        *chain = pair;
        return pair;
    }
    pair->link = first->link;
    item_free(&first);
    *chain = pair;
    return pair;
}

namespace {

// Moves the body of src into dst (same kind, a line or bezier): dst's own
// pattern is dropped, src is freed without its pattern.
void item_move_body(zitem* dst, zitem* src)
{
    zitem* link = dst->link;
    if (dst->kind == TLINE) {
        // The old pattern must be released before the copy overwrites the pointer to it.
        // Afterwards the pattern of src belongs to dst, so src's pointer is cleared lest item_free
        // release it too.
        item_bridge_pattern_set(nullptr, dst);
        std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(zlineitem));
        item_as_line(src)->bridges = nullptr;
    } else {
        std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(zbezier));
    }
    dst->link = link;
    src->link = nullptr;
    item_free(&src);
}

// True when item_same(a, b) holds without working it out: two line or arc
// items whose segments agree to the bit and hold finite values far below the
// float limit, so that their ends and mid points come out equal.
bool same_segment_copy(const zitem* a, const zitem* b)
{
    if (a->kind != TLINE || b->kind != TLINE)
        return false;
    const zgeomline_tag& sa = item_as_line(a)->seg;
    const zgeomline_tag& sb = item_as_line(b)->seg;
    if (std::memcmp(&sa, &sb, sizeof sa) != 0)
        return false;
    const float values[] = {sa.length,  sa.radius,   sa.start.x,  sa.start.y, sa.end.x,
                            sa.end.y,   sa.centre.x, sa.centre.y, sa.sweep};
    // The negated comparison also turns away NaN, for which equal bits do not mean equal values.
    for (float v : values)
        if (!(std::fabs(v) < 1e30f))
            return false;
    return true;
}

}  // namespace

// Joining is greedy, so its result can depend on the walking direction. The chain is joined once
// forwards and once backwards; where both results agree the merged item is used, and where they
// differ the original items come back for that stretch.
void chain_join_tangent_both(zitem* chain, float tolerance)
{
    if (chain == nullptr)
        return;
    zitem* fwd = itemlist_copy(chain);
    zitem* back = itemlist_copy(chain);
    chain_join_tangent_ex(fwd, tolerance, 1);
    chain_reverse(&back);
    chain_join_tangent_ex(back, tolerance, 1);
    chain_reverse(&back);
    zitem* out = nullptr;
    zitem* out_tail = nullptr;
    zitem* p = fwd;
    zitem* q = back;
    while (p != nullptr) {
        if (q == nullptr || same_segment_copy(p, q) || item_same(p, q)) {
            zitem* next = p->link;
            p->link = nullptr;
            itemlist_append_tail(p, &out, &out_tail);
            p = next;
            q = q != nullptr ? q->link : nullptr;
            continue;
        }
        // A difference: advance the side with the shorter run until both ends meet.
        zitem* pe = p;
        zitem* qe = q;
        float lp = item_length(pe), lq = item_length(qe);
        for (;;) {
            zcoord_tag ep = item_end_point_val(pe), eq = item_end_point_val(qe);
            if (point_same(&ep, &eq))
                break;
            // The two runs grow until they end at the same point. With a forward run of 5 and a
            // backward run of 8, the forward one takes its next item; a side that has run out lets
            // the other continue.
            if (lp <= lq && pe->link != nullptr) {
                pe = pe->link;
                lp += item_length(pe);
            } else if (qe->link != nullptr) {
                qe = qe->link;
                lq += item_length(qe);
            } else if (pe->link != nullptr) {
                pe = pe->link;
                lp += item_length(pe);
            } else {
                break;
            }
        }
        zcoord_tag ds = item_start_point_val(p), de = item_end_point_val(pe);
        // The chain's own items from the one starting at ds to the one ending at de.
        const zitem* from = chain;
        // The stretch is located by comparing points, so the original chain must stay unmodified
        // until the output is complete.
        while (from != nullptr) {
            zcoord_tag s = item_start_point_val(from);
            if (point_same(&s, &ds))
                break;
            from = from->link;
        }
        const zitem* to = from;
        while (to != nullptr) {
            zcoord_tag e = item_end_point_val(to);
            if (point_same(&e, &de))
                break;
            to = to->link;
        }
        zitem* next = pe->link;
        pe->link = nullptr;
        if (from != nullptr && to != nullptr) {
            itemlist_free(&p);
            for (const zitem* it = from;; it = it->link) {
                zitem* c = item_copy(it);
                if (c != nullptr)
                    itemlist_append_tail(c, &out, &out_tail);
                if (it == to)
                    break;
            }
        } else {
            // If the stretch cannot be found among the original items, the forward result is kept
            // for it.
            itemlist_join_tail(p, &out, &out_tail);
        }
        p = next;
        // Both sides resume behind the common end point, so the next comparison starts in step
        // again.
        q = qe->link;
    }
    // Only the backward list is freed here: each forward item has by now either moved to the
    // output or been freed.
    itemlist_free(&back);
    if (out == nullptr)
        return;
    // The chain keeps its head record; the rest of it is replaced.
    zitem* rest = chain->link;
    chain->link = nullptr;
    itemlist_free(&rest);
    // Callers hold a pointer to the head, so its record is refilled in place instead of being
    // exchanged. A head that is no curve cannot have been merged, so it stays and only its copy is
    // dropped.
    if (item_is_curve(chain) && out->kind == chain->kind) {
        zitem* tail_after = out->link;
        out->link = tail_after;
        item_move_body(chain, out);
        chain->link = tail_after;
    } else {
        zitem* tail_after = out->link;
        out->link = nullptr;
        item_free(&out);
        chain->link = tail_after;
    }
}

// Makes a parallel copy at distance a, to the right of the running direction for positive a: a
// line running towards +x with a = 2 moves by -2 in y. The out item stays null for other kinds and
// for results that are too short, and start and end are then not written.
void lineitem_offset(const zitem* item, float a, bool keep, float limit, zitem** out,
                     zcoord_tag* start, zcoord_tag* end)
{
    *out = nullptr;
    if (item->kind != TLINE)
        return;
    const zgeomline_tag& src = item_as_line(item)->seg;
    if (src.length < geom_tol)
        return;
    if (item->subtype == 101 && item->type == 32767)
        a = 0.0f;
    zitem* c = item_copy(item);
    if (c == nullptr)
        return;
    c->link = nullptr;
    zgeomline_tag& s = item_as_line(c)->seg;
    if (s.radius >= 0.0f) {
        float r = s.radius;
        // The right-hand side is outside an arc of positive sweep and inside one of negative
        // sweep. Radius 10 with a = 2 gives 12 or 8, and the ends are scaled about the centre by
        // 1.2 or 0.8.
        float r2 = s.sweep > 0.0f ? r + a : r - a;
        float f = r > 0.0f ? r2 / r : 1.0f;
        s.start = zcoord_tag{s.centre.x + (s.start.x - s.centre.x) * f, s.centre.y + (s.start.y - s.centre.y) * f};
        s.end = zcoord_tag{s.centre.x + (s.end.x - s.centre.x) * f, s.centre.y + (s.end.y - s.centre.y) * f};
        s.radius = r2;
        s.length = std::fabs(s.sweep) * r2;
        // An inward offset larger than the radius makes r2 negative, which a limit of zero or more
        // also catches here. The arc is replaced by the straight line between its offset ends, or
        // dropped without the keep flag.
        if (s.length < limit || r2 < limit) {
            s.radius = -1.0f;
            s.sweep = 0.0f;
            s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
            c->relayout = 251;
            if (!keep) {
                item_free(&c);
                return;
            }
        }
    } else {
        float ux = (s.end.x - s.start.x) / s.length, uy = (s.end.y - s.start.y) / s.length;
        s.start.x += a * uy;
        s.start.y -= a * ux;
        s.end.x += a * uy;
        s.end.y -= a * ux;
    }
    if (s.length < geom_tol) {
        item_free(&c);
        return;
    }
    *start = s.start;
    *end = s.end;
    *out = c;
}

// Works on a copy because beziers are first converted to arcs. Each item is offset on its own and
// neighbours are not reconnected, so gaps or crossings can remain at corners.
zitem* itemlist_offset_copy(zdoc_tag* doc, const zitem* list, float distance, bool keep, float limit)
{
    zitem* work = itemlist_copy(list);
    itemlist_beziers_to_arcs_ex(doc, false, &work);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (const zitem* it = work; it != nullptr; it = it->link) {
        zitem* o = nullptr;
        zcoord_tag s, e;
        lineitem_offset(it, distance, keep, limit, &o, &s, &e);
        if (o != nullptr)
            itemlist_append_tail(o, &out, &tail);
    }
    itemlist_free(&work);
    return out;
}

void arc_grow_radius(zitem* item, float distance)
{
    if (item->kind != TLINE)
        return;
    zgeomline_tag& s = item_as_line(item)->seg;
    // This excludes lines, whose radius is negative, and keeps the division below away from zero.
    if (!(s.radius > geom_tol))
        return;
    float f = (s.radius + distance) / s.radius;
    // Scaling by f with this shift keeps the centre in place: for centre x = 10 and f = 1.5 the
    // shift is -5, and 15 - 5 is 10 again. The sweep angle is meant to survive while the ends move
    // outwards.
    ztransform_tag t{s.centre.x * (1.0f - f), s.centre.y * (1.0f - f), f, 0.0f, 0.0f, f};
    xform_apply_seg(&t, &s);
}

void chain_merge_tangent(zitem* chain, float tolerance)
{
    chain_join_tangent_both(chain, tolerance);
}
