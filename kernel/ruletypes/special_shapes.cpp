// Special-rule shapes: a user rule type's pattern unit repeated along one
// line or arc of a chain. Unit coordinates are x along the line from the
// start of the period and y to the left of travel; every piece is bent onto
// the segment through its mapped ends (and middle, on arcs). Also the burn
// variant, bridges carried onto pieces and cutting lines at their bridges.

#include "kernel/ruletypes/special_shapes.h"

#include <cmath>

#include "kernel/contour/clip_box.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

constexpr float burn_slot_base = 0.7112f;   // slot width a burned line has by itself
constexpr float bridge_reach = 60.0f;       // half length of the cross line that finds a bridge's piece
constexpr float bridge_near = 0.03f;
constexpr float full_arc_sweep = 5.969026f; // 1.9 pi

bool is_cut_code(int16_t c)
{
    return c == 1 || c == 4 || c == 7 || c == 9;
}

bool crease_like(int16_t c)
{
    switch (c) {
    case 2: case 5: case 6: case 15: case 223: case 224: case 253: case 254: case 255:
        return true;
    default:
        return false;
    }
}

// Maps a unit point (x along from the period start l, y to the left) onto the segment.
zcoord_tag map_point(const zgeomline_tag* seg, float l, float x, float y, const zitem* next)
{
    zsegoffset rec{l, y};
    zcoord_tag out;
    seg_point_offset_at_joint(&rec, x, seg, next, &out);
    return out;
}

// The unit item's middle (the mid-arc point for an arc).
zcoord_tag unit_mid(const zgeomline_tag& u)
{
    if (u.radius < 0.0f) return point_mid(u.start, u.end);
    zcoord_tag m;
    seg_point_at(&u, u.length / 2.0f, &m);
    return m;
}

// A new piece: the unit segment u at period start l bent onto seg, with the
// code and the template line's line number, pointage and flag byte.
zitem* piece_from_unit(const zgeomline_tag& u, int16_t code, float l, const zgeomline_tag* seg,
                       const zitem* tmpl, const zitem* next)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zlineitem* li = item_as_line(it);
    li->type = code;
    li->line = tmpl->line;
    li->pointage = tmpl->pointage;
    li->subtype = tmpl->subtype;
    zcoord_tag p = map_point(seg, l, u.start.x, u.start.y, next);
    zcoord_tag q = map_point(seg, l, u.end.x, u.end.y, next);
    if (u.radius >= 0.0f || seg->radius >= 0.0f) {
        zcoord_tag mu = unit_mid(u);
        zcoord_tag m = map_point(seg, l, mu.x, mu.y, next);
        itemseg_arc_3points_capped(&p, &q, &m, &li->seg);
    } else {
        seg_set_line(&li->seg, &p, &q);
    }
    return it;
}

// A piece along the segment itself from a to b.
zitem* piece_along(float a, float b, int16_t code, const zgeomline_tag* seg, const zitem* tmpl)
{
    zgeomline_tag u;
    zcoord_tag p{a, 0.0f}, q{b, 0.0f};
    seg_set_line(&u, &p, &q);
    return piece_from_unit(u, code, 0.0f, seg, tmpl, nullptr);
}

float along_of(const zgeomline_tag* seg, const zcoord_tag* p)
{
    zcoord_tag foot;
    float along = 0.0f, off = 0.0f;
    seg_project_point_left(seg, p, &foot, &along, &off);
    return along;
}

// Negative land at the start. The walk pulls each piece back to start at the
// segment's start, and a cut that then reaches -land beyond the start ends
// it; a piece that starts there already (one the walk pulled back, or one
// laid there) is taken away and the next one is pulled back instead. So
// every piece before the first cut that reaches far enough goes, and that
// cut runs from the start; without such a cut no piece stays.
void pull_first_cut(const zgeomline_tag* seg, float land, zitem** out)
{
    while (*out) {
        zitem* it = *out;
        zlineitem* li = item_as_line(it);
        if (is_cut_code(it->type) && !point_same(&li->seg.start, &seg->start)) {
            float b = along_of(seg, &li->seg.end);
            if (b >= -land - geom_tol) {
                zitem* repl = piece_along(0.0f, b, it->type, seg, it);
                repl->link = it->link;
                *out = repl;
                item_free(&it);
                return;
            }
        }
        *out = it->link;
        item_free(&it);
    }
}

// The same at the end: from the last piece towards the segment's end, the
// first cut that reaches -land before the end is pushed out to it.
void push_last_cut(const zgeomline_tag* seg, float land, zitem** out)
{
    while (*out) {
        zitem* last = nullptr;
        itemlist_tail(*out, &last);
        zlineitem* li = item_as_line(last);
        if (is_cut_code(last->type) && !point_same(&li->seg.end, &seg->end)) {
            float a = along_of(seg, &li->seg.start);
            if (seg->length - a >= -land - geom_tol) {
                zitem* repl = piece_along(a, seg->length, last->type, seg, last);
                itemlist_unlink(last, out);
                item_free(&last);
                itemlist_append(out, repl);
                return;
            }
        }
        itemlist_delete(out, &last);
    }
}

}  // namespace

void special_rule_lay_pattern(const zitem* pattern, float period, float pattern_length,
                              const zgeomline_tag* seg, const zitem* tmpl, int first_last,
                              int land_end, float land, float* start_offset, float end_offset,
                              int16_t gap_code, float gap_start, float* phase, zitem** out,
                              const zitem* next)
{
    const float L = seg->length;
    const bool pull_start = land < 0.0f && land_end >= 0 && (first_last & SR_FIRST) &&
                            (land_end == 0 || land_end == 1 || land_end == 3);
    const bool push_end = land < 0.0f && land_end >= 0 && (first_last & SR_LAST) &&
                          (land_end == 0 || land_end == 2);
    zitem* pieces = nullptr;
    zitem* tail = nullptr;
    auto add = [&](zitem* p) {
        if (p) itemlist_append_tail(p, &pieces, &tail);
    };
    const int16_t first_code = pattern ? pattern->type : gap_code;
    double l = *phase;
    // A period of nothing would never advance: the caller only lays periods above 0.005.
    if (!(period > geom_tol)) period = L + 1.0f;
    long rounds = 0;
    const long max_rounds = static_cast<long>(std::ceil((L - l) / period)) + 4;
    while (l < L - geom_tol && rounds++ < max_rounds) {
        if (*start_offset > 0.0f) {
            float f = std::min(*start_offset, L);
            if (gap_code != 0) {
                if (gap_start > 0.0f) {
                    float e = std::min(gap_start, f);
                    add(piece_along(0.0f, e, first_code, seg, tmpl));
                    if (f - e > geom_tol) add(piece_along(e, f, gap_code, seg, tmpl));
                } else {
                    add(piece_along(0.0f, f, gap_code, seg, tmpl));
                }
            }
            l = *start_offset;
            *start_offset = 0.0f;
            continue;
        }
        if (end_offset > 0.0f && end_offset > L - geom_tol - l) {
            if (gap_code != 0) {
                float a = std::max(L - end_offset, 0.0f);
                zitem* p = piece_along(a, L, gap_code, seg, tmpl);
                zlineitem* pl = item_as_line(p);
                if (tail && tail->type == gap_code && point_same(&item_as_line(tail)->seg.end, &pl->seg.start)) {
                    // The lead-out continues the last gap piece: one piece of both.
                    float a0 = along_of(seg, &item_as_line(tail)->seg.start);
                    item_free(&p);
                    p = piece_along(a0, L, gap_code, seg, tmpl);
                    zitem* old = tail;
                    itemlist_unlink(old, &pieces);
                    item_free(&old);
                    tail = nullptr;
                    if (pieces) itemlist_tail(pieces, &tail);
                }
                add(p);
            }
            l = L;
            continue;
        }
        const bool clip = l < -geom_tol || l > L - pattern_length;
        const zsize_tag box{static_cast<float>(-l), static_cast<float>(L - l), -1000.0f, 1000.0f};
        for (const zitem* u = pattern; u; u = u->link) {
            if (u->kind != TLINE) continue;
            if (!clip) {
                add(piece_from_unit(item_as_line(u)->seg, u->type, static_cast<float>(l), seg, tmpl, next));
                continue;
            }
            zitem* cut = nullptr;
            item_clip_to_box(item_copy(u), &box, &cut);
            while (cut) {
                zitem* c = cut;
                cut = c->link;
                c->link = nullptr;
                if (c->kind == TLINE && item_as_line(c)->seg.length > geom_tol)
                    add(piece_from_unit(item_as_line(c)->seg, u->type, static_cast<float>(l), seg, tmpl, next));
                item_free(&c);
            }
        }
        l += period;
    }
    // The next item continues the period: at least one period back, and then
    // as far back as the pattern still reaches onto it.
    double v = l - L - period;
    if (v - period > -pattern_length) v -= std::floor((v + pattern_length) / period) * period;
    while (v - period > -pattern_length) v -= period;
    *phase = static_cast<float>(v);
    if (pull_start) pull_first_cut(seg, land, &pieces);
    if (push_end) push_last_cut(seg, land, &pieces);
    itemlist_concat(pieces, out);
}

zitem* special_rule_burn_item(const zruletype* entry, zitem* item)
{
    item->type = 1;
    if (entry->kind != RTK_SCALLOP || item->kind != TLINE) return item;
    zlineitem* li = item_as_line(item);
    const float d = (entry->slot - burn_slot_base) / 2.0f;
    zcoord_tag t0, t1;
    seg_start_dir(&li->seg, &t0);
    seg_end_dir(&li->seg, &t1);
    li->seg.start = zcoord_tag{li->seg.start.x - d * t0.y, li->seg.start.y + d * t0.x};
    li->seg.end = zcoord_tag{li->seg.end.x - d * t1.y, li->seg.end.y + d * t1.x};
    if (li->seg.radius >= 0.0f) {
        const float r = point_dist(li->seg.centre.x, li->seg.centre.y, li->seg.start.x, li->seg.start.y);
        li->seg.radius = r;
        li->seg.length = std::fabs(li->seg.sweep) * r;
    } else {
        li->seg.length = point_dist(li->seg.start.x, li->seg.start.y, li->seg.end.x, li->seg.end.y);
    }
    return item;
}

void special_rule_repeat_item(zscandata* scan, const zruletype* entry, int mode, int first_last,
                              int land_end, float land, float* start_offset, float end_offset,
                              int16_t gap_code, zitem** item, const zitem* next)
{
    zitem* it = *item;
    *item = nullptr;
    if (!it) return;
    const float s = scan_scale(scan);
    const float K = entry->period * s;
    const bool composite = entry->kind == RTK_COMPOSITE;
    float gap_start = 0.0f;
    if (!composite && land_end == 2 && *start_offset - entry->p2.real * s > 0.0f)
        gap_start = *start_offset - entry->p2.real * s;
    float plen = K;
    const bool staggered = entry->kind >= RTK_SRULE && entry->kind <= RTK_EPERF;
    if (staggered) plen = entry->pattern_length * s;
    // A new chain of the repeating kinds starts at phase 0; kinds 6..8 start
    // early enough for their longer unit to begin on the line.
    if ((first_last & SR_FIRST) && entry->kind != RTK_PLAIN && !composite)
        scan->sr_phase = staggered && plen > K ? K - plen : 0.0f;
    if (mode == 102 && entry->burn_type <= 1) {
        *item = special_rule_burn_item(entry, it);
        return;
    }
    zbridgework work;
    work.kind = 0;
    work.count = 0;
    const bool bridges_kind = entry->kind == RTK_PLAIN || composite ||
                              (entry->kind >= RTK_WAVE && entry->kind <= RTK_SCALLOP);
    if ((mode == 0 || mode == 101 || mode == 104) && bridges_kind) bridge_work_explicit(it, &work);
    const bool has_bridges = work.kind >= 1 && work.count > 0;
    if (it->kind != TLINE || !(K > geom_tol)) {
        *item = it;
        return;
    }
    // The unit scaled along by s and across by s, mirrored placements across
    // by -s, so one-sided patterns stay on their side of the line.
    zitem* unit = itemlist_copy(entry->pattern);
    const float ys = scan_is_mirrored(scan) ? -s : s;
    if (s != 1.0f || ys != 1.0f) {
        ztransform_tag t{0.0f, 0.0f, s, 0.0f, 0.0f, ys};
        itemlist_transform(&t, unit);
    }
    zgeomline_tag seg = item_as_line(it)->seg;
    zitem tmpl_head = *it;
    tmpl_head.link = nullptr;
    zitem* out = nullptr;
    float phase = scan->sr_phase;
    special_rule_lay_pattern(unit, K, plen, &seg, &tmpl_head, first_last, land_end, land, start_offset,
                             end_offset, gap_code, gap_start, &phase, &out, next);
    scan->sr_phase = phase;
    itemlist_free(&unit);
    item_free(&it);
    if (has_bridges) special_rule_bridges(scan->sr_doc, scan->cut_at_bridges, &seg, &work, entry, s, &out);
    *item = out;
}

void special_rule_bridges(zdoc_tag* doc, int cut_at_bridges, const zgeomline_tag* seg,
                          const zbridgework* work, const zruletype* entry, float scale, zitem** pieces)
{
    const bool pattern_kind = entry->kind == RTK_PLAIN || entry->kind == RTK_COMPOSITE ||
                              (entry->kind >= RTK_SRULE && entry->kind <= RTK_SCALLOP);
    zbridgework full;
    for (int b = 0; b < work->count && b < bridge_max && *pieces; ++b) {
        const float pos = work->pos[b];
        const float w = work->per_width && work->widths[b] > 0.0f ? work->widths[b] : work->width;
        zcoord_tag at, n;
        seg_point_at(seg, pos, &at);
        seg_normal_at(seg, &at, &n);
        // The piece whose crossing with the cross line through the bridge's
        // position lies nearest to it; the bridge goes where the cross line
        // meets the piece, so on a piece that runs across the line (a zigzag,
        // a slanted cut) it stays at the line's position, not at the foot of
        // the perpendicular.
        zgeomline_tag cross;
        const zcoord_tag c0{at.x - bridge_reach * n.x, at.y - bridge_reach * n.y};
        const zcoord_tag c1{at.x + bridge_reach * n.x, at.y + bridge_reach * n.y};
        seg_set_line(&cross, &c0, &c1);
        zitem* best = nullptr;
        float best_off = 1e20f, best_along = 0.0f;
        for (zitem* p = *pieces; p; p = p->link) {
            if (p->kind != TLINE) continue;
            int16_t count = 0;
            zcoord_tag hits[2];
            seg_intersect(&cross, &item_as_line(p)->seg, &count, &hits[0], &hits[1]);
            for (int h = 0; h < count && h < 2; ++h) {
                zcoord_tag foot;
                float along = 0.0f, offset = 0.0f;
                item_project_point(&hits[h], p, &foot, &along, &offset);
                const float off = point_dist(at.x, at.y, hits[h].x, hits[h].y);
                if (!best || off < best_off - bridge_near ||
                    (std::fabs(off - best_off) <= bridge_near && along > best_along)) {
                    best = p;
                    best_off = off;
                    best_along = along;
                }
            }
        }
        if (!best) continue;
        const float len = item_length(best);
        bool keep;
        if (pattern_kind) {
            if (w > 0.75f * len - geom_tol) {
                zitem* partner = nullptr;
                if (entry->kind == RTK_SRULE) {
                    const zcoord_tag bs = item_as_line(best)->seg.start, be = item_as_line(best)->seg.end;
                    for (zitem* p = *pieces; p && !partner; p = p->link)
                        if (p != best && point_same(&item_as_line(p)->seg.end, &bs)) partner = p;
                    for (zitem* p = *pieces; p && !partner; p = p->link)
                        if (p != best && point_same(&item_as_line(p)->seg.start, &be)) partner = p;
                }
                itemlist_delete(pieces, &best);
                if (partner) itemlist_delete(pieces, &partner);
                continue;
            }
            keep = best_along > -geom_tol;
        } else {
            keep = best_along > 0.4f * w;
        }
        if (!keep) continue;
        full = zbridgework{};
        full.kind = 3;
        full.count = 1;
        full.width = w;
        full.pos[0] = best_along;
        item_bridge_pattern_set(&full, best);
        if (cut_at_bridges != 0) {
            zitem* rebuilt = nullptr;
            zitem* rtail = nullptr;
            zitem* p = *pieces;
            while (p) {
                zitem* nx = p->link;
                p->link = nullptr;
                if (p == best) {
                    zitem* cut = p;
                    lines_cut_at_bridges(doc, entry, scale, cut_at_bridges, &cut);
                    if (cut) itemlist_join_tail(cut, &rebuilt, &rtail);
                } else {
                    itemlist_append_tail(p, &rebuilt, &rtail);
                }
                p = nx;
            }
            *pieces = rebuilt;
        }
    }
}

void itemlist_fill_gaps(const zitem* tmpl, zitem** pieces)
{
    if (!tmpl || tmpl->kind != TLINE) return;
    const zgeomline_tag& ts = item_as_line(tmpl)->seg;
    auto fill = [&](const zcoord_tag& a, const zcoord_tag& b) -> zitem* {
        if (point_same(&a, &b)) return nullptr;
        zitem* c = item_copy(tmpl);
        zlineitem* cl = item_as_line(c);
        cl->seg.start = a;
        cl->seg.end = b;
        if (ts.radius >= 0.0f) {
            arc_recompute(&cl->seg);
            if (!(cl->seg.radius > geom_tol)) seg_set_line(&cl->seg, &a, &b);
        } else {
            seg_set_line(&cl->seg, &a, &b);
        }
        item_bridge_pattern_set(nullptr, c);
        return c;
    };
    zitem* result = nullptr;
    zitem* tail = nullptr;
    zcoord_tag at = ts.start;
    zitem* p = *pieces;
    while (p) {
        zitem* next = p->link;
        p->link = nullptr;
        zcoord_tag ps, pe;
        item_start_point(p, &ps);
        item_end_point(p, &pe);
        if (zitem* c = fill(at, ps)) itemlist_append_tail(c, &result, &tail);
        itemlist_append_tail(p, &result, &tail);
        at = pe;
        p = next;
    }
    if (zitem* c = fill(at, ts.end)) itemlist_append_tail(c, &result, &tail);
    *pieces = result;
}

void itemlist_join_through_gaps(const zitem* cuts, zitem** creases)
{
    for (zitem* c = *creases; c; c = c->link) {
        zitem* n = c->link;
        if (!n) break;
        zcoord_tag ce, ns;
        item_end_point(c, &ce);
        item_start_point(n, &ns);
        for (const zitem* k = cuts; k; k = k->link) {
            zcoord_tag ks, ke;
            item_start_point(k, &ks);
            item_end_point(k, &ke);
            if (point_same(&ks, &ce) && point_same(&ke, &ns)) {
                zitem* copy = item_copy(k);
                copy->type = c->type;
                copy->link = n;
                c->link = copy;
                c = copy;
                break;
            }
        }
    }
    chain_join_tangent(*creases, geom_tol, false);
}

bool lines_cut_at_bridges(zdoc_tag* doc, const zruletype* entry, float scale, int flags, zitem** list)
{
    bool any = false;
    zitem* result = nullptr;
    zitem* tail = nullptr;
    zitem* it = *list;
    *list = nullptr;
    zbridgework work;
    while (it) {
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind != TLINE) {
            itemlist_append_tail(it, &result, &tail);
            it = next;
            continue;
        }
        bridge_work_explicit(it, &work);
        if (!(work.kind >= 1 && work.kind <= 3 && work.count > 0)) {
            itemlist_append_tail(it, &result, &tail);
            it = next;
            continue;
        }
        int16_t code = it->type;
        if (code >= RULETYPE_USER_FIRST && code <= RULETYPE_USER_LAST) {
            const zruletype* e = entry ? entry : rule_type_find(doc, code);
            code = e ? e->gentp : 0;
        }
        const bool crease = crease_like(code);
        const zgeomline_tag seg = item_as_line(it)->seg;
        const float L = seg.length;
        // Positions of the bridges that are cut, in order along the line.
        float from = 0.0f;
        zitem* pieces = nullptr;
        zitem* ptail = nullptr;
        bool cut = false;
        for (int b = 0; b < work.count && b < bridge_max; ++b) {
            const float pos = work.pos[b];
            const float half = (work.per_width && work.widths[b] > 0.0f ? work.widths[b] : work.width) / 2.0f;
            const bool end_bridge = crease && ((b == 0 && half + geom_tol * scale > pos) ||
                                               (b == work.count - 1 && pos > L - half - geom_tol * scale));
            const bool take = end_bridge ? (flags & 2) != 0 : (flags & 1) != 0;
            if (!take) continue;
            cut = true;
            const float to = pos - half;
            if (to - from > geom_tol) {
                zcoord_tag p, q;
                seg_point_at(&seg, from, &p);
                seg_point_at(&seg, std::min(to, L), &q);
                zitem* piece = item_copy(it);
                zlineitem* pl = item_as_line(piece);
                item_bridge_pattern_set(nullptr, piece);
                pl->seg.start = p;
                pl->seg.end = q;
                if (seg.radius >= 0.0f) {
                    pl->seg.length = std::min(to, L) - from;
                    pl->seg.sweep = (seg.sweep >= 0 ? 1.0f : -1.0f) * pl->seg.length / seg.radius;
                } else {
                    seg_set_line(&pl->seg, &p, &q);
                }
                itemlist_append_tail(piece, &pieces, &ptail);
            }
            from = std::max(from, pos + half);
        }
        if (!cut) {
            itemlist_append_tail(it, &result, &tail);
            it = next;
            continue;
        }
        any = true;
        if (L - from > geom_tol) {
            zcoord_tag p;
            seg_point_at(&seg, from, &p);
            zitem* piece = item_copy(it);
            zlineitem* pl = item_as_line(piece);
            item_bridge_pattern_set(nullptr, piece);
            pl->seg.start = p;
            pl->seg.end = seg.end;
            if (seg.radius >= 0.0f) {
                pl->seg.length = L - from;
                pl->seg.sweep = (seg.sweep >= 0 ? 1.0f : -1.0f) * pl->seg.length / seg.radius;
            } else {
                seg_set_line(&pl->seg, &p, &seg.end);
            }
            itemlist_append_tail(piece, &pieces, &ptail);
        }
        item_free(&it);
        if (pieces) itemlist_join_tail(pieces, &result, &tail);
        it = next;
    }
    *list = result;
    return any;
}

void itemlist_full_arcs_to_lines(zitem* list)
{
    for (zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE) continue;
        zgeomline_tag& s = item_as_line(it)->seg;
        if (s.radius >= 0.0f && std::fabs(s.sweep) > full_arc_sweep) {
            zcoord_tag a = s.start, b = s.end;
            seg_set_line(&s, &a, &b);
        }
    }
}
