// Cutting bridged rules into plain geometry: pieces between the gaps, notch
// outlines of shaped gaps, tangent polygons, and nick gaps cut out of output
// lines lying on a rule.

#include "kernel/geom/bridge_cut.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/zstate.h"

namespace {

// Shortest length that counts: narrower bridges and shorter leftover pieces are dropped, and nick
// probes are moved inward by it.
constexpr float tol = 0.005f;
constexpr int punch_command = 275;

bool punch_running()
{
    // Without a state there is no running command, so geometry can be cut before any state is set
    // up.
    return zstate != nullptr && zstate->command == punch_command;
}

// Appends to a list kept by its tail pointer.
void append(zitem*** tail, zitem* item)
{
    // A null item leaves the list as it is, so callers can pass a constructor's result straight
    // in.
    if (item == nullptr)
        return;
    **tail = item;
    // The item may head a whole list; the tail has to end at its last link, or the next append
    // would overwrite part of it.
    while (item->link != nullptr)
        item = item->link;
    *tail = &item->link;
}

}  // namespace

zitem* line_piece_between(const zlineitem* line, const zcoord_tag* p, const zcoord_tag* q)
{
    if (point_same(p, q))
        return nullptr;
    zitem* it = item_copy(line);
    if (it == nullptr)
        return nullptr;
    // The copy must not lead into the source's list, since append follows links.
    it->link = nullptr;
    bridge_pattern_intern(nullptr, it);
    it->subtype = 0;
    zgeomline_tag& seg = item_as_line(it)->seg;
    // A negative radius marks a straight segment.
    if (seg.radius < 0.0f) {
        seg_set_line(&seg, p, q);
    } else {
        seg.start = *p;
        seg.end = *q;
        // The end points must be in place first, because the sweep is worked out anew from them;
        // the line's old sweep supplies the sense of turning. The length then follows as angle
        // times radius.
        arc_set_sweep(&seg, line->seg.sweep);
        seg.length = std::fabs(seg.sweep) * seg.radius;
    }
    return it;
}

namespace {

zitem* straight(const zcoord_tag* p, const zcoord_tag* q, int16_t type, int16_t pointage)
{
    return item_new_line_typed(p, q, type, pointage);
}

// Offsets of a notch: u along the line from the gap centre, v to the left.
struct notch_geom {
    int type;
    int side;
    float open;   // opening width on the rule
    float a, b;   // corner offsets
    float depth;  // notch depth of the one-sided shapes
    float radius; // type 4: radius of the round notch
};

// Maps an offset (u, v) from the gap centre, which lies at distance c along the segment, to a
// point. Positive v is left of the direction, so the notches called with -depth lie on the right.
void corner(const zgeomline_tag* seg, float c, float u, float v, zcoord_tag* out)
{
    zsegoffset rec{c, v};
    seg_point_offset_at(&rec, u, seg, out);
}

// The notch outline of a shaped gap centred at c with ends gs and ge.
void notch_lines(const zgeomline_tag* seg, const notch_geom& g, float c, const zcoord_tag* gs,
                 const zcoord_tag* ge, int16_t type, int16_t pointage, zitem*** tail)
{
    zcoord_tag p1, p2, p3, p4;
    // One-sided shapes from 31 on have their lowest point m under the gap centre: 31 joins it with
    // two lines, higher types with one arc. An opening of 2 and depth 0.5 give a radius of (1 +
    // 0.25) / (2 x 0.5) = 1.25.
    if (g.type >= 31) {
        zcoord_tag m;
        corner(seg, c, 0.0f, -g.depth, &m);
        if (g.type == 31) {
            append(tail, straight(gs, &m, type, pointage));
            append(tail, straight(&m, ge, type, pointage));
            return;
        }
        // Made as a straight item first to get type and pointage; its segment is then replaced by
        // the arc through m.
        zitem* arc = straight(gs, ge, type, pointage);
        if (arc != nullptr)
            seg_arc_3points(gs, &m, ge, &item_as_line(arc)->seg);
        append(tail, arc);
        return;
    }
    if (g.type == 30) {
        // Here a is half the opening, so the corners lie square below the gap ends: width 4 and
        // depth 1 at 50 give (48,0), (48,-1), (52,-1), (52,0).
        corner(seg, c, -g.a, -g.depth, &p1);
        corner(seg, c, g.a, -g.depth, &p2);
        append(tail, straight(gs, &p1, type, pointage));
        append(tail, straight(&p1, &p2, type, pointage));
        append(tail, straight(&p2, ge, type, pointage));
        return;
    }
    // p1 and p2 are the right-hand corners before and after the centre, p3 and p4 the left-hand
    // ones.
    corner(seg, c, -g.a, -g.b, &p1);
    corner(seg, c, g.a, -g.b, &p2);
    corner(seg, c, -g.a, g.b, &p3);
    corner(seg, c, g.a, g.b, &p4);
    zitem* first = nullptr;
    zitem* second = nullptr;
    // Side 1 draws just the left flanks and side 2 just the right ones; with side 0 the outline
    // crosses the rule.
    if (g.side == 1) {
        first = straight(gs, &p3, type, pointage);
        second = straight(&p4, ge, type, pointage);
    } else if (g.side == 2) {
        first = straight(gs, &p1, type, pointage);
        second = straight(&p2, ge, type, pointage);
    } else if (g.type == 1) {
        first = straight(&p1, &p3, type, pointage);
        second = straight(&p4, &p2, type, pointage);
    } else if (g.type == 4) {
        // The reverse order of type 1, so that both arcs turn the same way about the gap's middle,
        // each bulging away from the centre.
        first = straight(&p3, &p1, type, pointage);
        second = straight(&p2, &p4, type, pointage);
    } else {
        // Two closed triangles, one at each gap end, with their upright sides at the bridge's own
        // edges. They are six lines rather than a pair, so they skip the arc step below.
        append(tail, straight(gs, &p1, type, pointage));
        append(tail, straight(&p1, &p3, type, pointage));
        append(tail, straight(&p3, gs, type, pointage));
        append(tail, straight(ge, &p2, type, pointage));
        append(tail, straight(&p2, &p4, type, pointage));
        append(tail, straight(&p4, ge, type, pointage));
        return;
    }
    if (g.type == 4) {
        zcoord_tag mid{(gs->x + ge->x) * 0.5f, (gs->y + ge->y) * 0.5f};
        // From the gap start over the left side the path turns the opposite way to the other
        // cases; a wrong sign would give the long way round the circle.
        float sense = g.side == 1 ? -1.0f : 1.0f;
        for (zitem* it : {first, second}) {
            if (it == nullptr)
                continue;
            // The straight items become arcs in place. Centre and radius must be set before the
            // sweep, and the sweep before the length.
            zgeomline_tag& s = item_as_line(it)->seg;
            s.centre = mid;
            s.radius = g.radius;
            arc_set_sweep(&s, sense);
            s.length = std::fabs(s.sweep) * s.radius;
        }
    }
    append(tail, first);
    append(tail, second);
}

// The gap itself as an item of its own (mode -2).
zitem* gap_item(const zlineitem* line, const zcoord_tag* gs, const zcoord_tag* ge)
{
    zitem* it = line_piece_between(line, gs, ge);
    if (it == nullptr)
        return nullptr;
    // line_piece_between cleared this byte, but a gap item keeps the line's value.
    it->subtype = line->subtype;
    // During the punch command the gap keeps its pointage and is told apart by its type, so 7
    // becomes 20007; otherwise the type stays and the pointage becomes 0.
    if (punch_running())
        it->type = static_cast<int16_t>(it->type + 20000);
    else
        it->pointage = 0;
    return it;
}

// For an empty list the tail is the list pointer itself, so appending there fills the head.
void tail_of(zitem** list, zitem*** tail)
{
    *tail = list;
    while (**tail != nullptr)
        *tail = &(**tail)->link;
}

}  // namespace

zitem* arc_tangent_polygon(const zlineitem* body, int mode)
{
    if (body == nullptr)
        return nullptr;
    const zgeomline_tag& seg = body->seg;
    // The radius test also turns away straight lines, whose radius is negative.
    if (seg.radius <= tol || seg.length <= tol || std::fabs(seg.sweep) > geom_pi + 1e-6f)
        return nullptr;
    bool punch = mode == -2 && punch_running();
    int16_t type = static_cast<int16_t>(body->type + (punch ? 10000 : 0));
    float t = seg.sweep / 2.0f;
    // One corner serves up to a 120 degree sweep. Beyond that the tangent length grows without
    // bound towards a half turn, so two corners with a quarter of the sweep each are used: a half
    // turn then gives tan 45 = 1 and m equal to the radius.
    bool two = std::fabs(t) > geom_pi / 3.0f + 1e-6f;
    if (two)
        t = seg.sweep / 4.0f;
    // Distance from an arc end to its corner along the tangent. A quarter arc of radius 10 gives
    // 10 x tan 45 = 10.
    float m = std::fabs(seg.radius * std::tan(t));
    zcoord_tag d0, d1;
    seg_start_dir(&seg, &d0);
    seg_end_dir(&seg, &d1);
    zcoord_tag c1{seg.start.x + m * d0.x, seg.start.y + m * d0.y};
    // With a single corner c1 and c2 coincide, so just c1 is used.
    zcoord_tag c2{seg.end.x - m * d1.x, seg.end.y - m * d1.y};
    zitem* out = nullptr;
    zitem** tail = &out;
    zcoord_tag last = c1;
    append(&tail, straight(&seg.start, &c1, type, body->pointage));
    if (two) {
        append(&tail, straight(&c1, &c2, type, body->pointage));
        last = c2;
    }
    append(&tail, straight(&last, &seg.end, type, body->pointage));
    append(&tail, straight(&seg.end, &seg.start, type, body->pointage));
    for (zitem* it = out; it != nullptr; it = it->link)
        it->line = body->line;
    // The arc itself follows its polygon, told apart by type: for type 3 the lines get 10003 and
    // the arc 20003.
    if (punch) {
        zitem* copy = item_copy(body);
        if (copy != nullptr) {
            copy->link = nullptr;
            copy->type = static_cast<int16_t>(body->type + 20000);
            append(&tail, copy);
        }
    }
    return out;
}

void line_split_at_gaps(const zitem* item, int mode, float x, zitem** out)
{
    *out = nullptr;
    if (item == nullptr || item->kind != TLINE)
        return;
    const zlineitem* line = item_as_line(item);
    // The record is static, so each call overwrites the one before.
    static zbridgework w;
    bridge_pattern_of_item(item, &w);
    if (w.kind == 4) {
        *out = arc_tangent_polygon(line, mode);
        // In mode 0 the polygon lines lose the rule type and become type 0.
        if (mode == 0)
            itemlist_set_type_clear(*out, 0, 0);
        return;
    }
    zitem** tail = out;
    // A bridge narrower than the tolerance is no bridge (the interning rule):
    // such a line, kept only for its nicks, is not cut at it.
    bool has_bridges = w.kind >= 1 && w.kind <= 3 && w.count > 0 && w.width >= tol;
    if (!has_bridges) {
        // The result is still a fresh item, without any pattern: its nicks go too, which is why
        // bridges_cut_list keeps such lines away from here.
        zitem* copy = item_copy(item);
        if (copy != nullptr) {
            copy->link = nullptr;
            bridge_pattern_intern(nullptr, copy);
        }
        append(&tail, copy);
        return;
    }
    // The cap keeps the index into the per-bridge widths within bounds.
    int n = w.count > bridge_max ? bridge_max : w.count;
    notch_geom g{};
    // Below 30 the units digit is the shape and the tens digit the side, so 12 is type 2 on side
    // 1; from 30 on the whole number is the shape.
    g.type = w.side < 30 ? w.side % 10 : w.side;
    g.side = w.side < 30 ? w.side / 10 : 0;
    float width = w.width;
    g.depth = w.width2;
    bool shaped = g.type > 0 && width > tol;
    // Gap items are made for plain gaps alone; shaped ones get their outline instead.
    bool gaps = g.type == 0 && mode == -2 && width > tol;
    if (shaped) {
        if (g.type < 30) {
            // The opening on the rule can be wider than the bridge: type 3 with width 2 opens 6,
            // while its corners stay 1 either side of the centre. The extra width x enters only
            // for types below 30.
            g.open = bridge_gap_width(g.type, width) + x;
            g.a = (width + x) / 2.0f;
            g.b = width;
            if (g.type == 4) {
                g.radius = g.open / 2.0f;
                // Puts the corners on the circle over the opening: R = 1.8229 and a = 1 give b =
                // 1.524. A half width not below the radius gives 0 instead of a negative root.
                float r2 = g.radius * g.radius - g.a * g.a;
                g.b = r2 > 0.0f ? std::sqrt(r2) : 0.0f;
            }
        } else {
            g.open = width;
            g.a = g.type == 30 ? width / 2.0f : 0.0f;
        }
    }
    // This concerns the notch lines: mode 0 leaves them without type and pointage, other modes
    // give them the line's. The pieces between gaps keep the line's in every mode.
    int16_t ntype = mode != 0 ? line->type : 0;
    int16_t npointage = mode != 0 ? line->pointage : 0;
    const zgeomline_tag* seg = &line->seg;
    float len = seg->length;
    zcoord_tag prev_end = seg->start;
    float c_prev = 0.0f;
    // The extra turn n + 1 stands for the line's end and yields the rest after the last gap.
    // Bridges of 4 at 25 and 75 on a line of 100 give 0..23, 27..73 and 77..100.
    for (int i = 1; i <= n + 1; ++i) {
        zcoord_tag gs, ge;
        float c = bridge_gap_endpoints(seg, &w, i, &gs, &ge, false);
        bool gap_here = i <= n;
        // The outline starts and ends at the opening, so the bridge's own ends are replaced.
        if (shaped && gap_here) {
            seg_point_at(seg, c - g.open / 2.0f, &gs);
            seg_point_at(seg, c + g.open / 2.0f, &ge);
        }
        float gw = shaped ? g.open : (w.per_width && gap_here ? w.widths[i - 1] : width);
        // Smallest centre that leaves room for a piece: half a gap after the start, a whole gap
        // after the previous centre, or half a gap before the line's end. A bridge of 2 at 0.5
        // needs 1, so no piece precedes it.
        float need = i == 1 ? gw / 2.0f : (gap_here ? gw + c_prev : gw / 2.0f + c_prev);
        // The gap would begin at or beyond the line's end, so the last piece runs to that end and
        // the walk stops.
        bool past_end = c > gw / 2.0f + len - tol;
        if (c > need + tol) {
            const zcoord_tag* to = past_end ? &seg->end : &gs;
            append(&tail, line_piece_between(line, &prev_end, to));
        }
        // Emitted after the piece before it, which keeps the output in walking order.
        if (gap_here && shaped)
            notch_lines(seg, g, c, &gs, &ge, ntype, npointage, &tail);
        if (gap_here && gaps)
            append(&tail, gap_item(line, &gs, &ge));
        if (past_end)
            break;
        prev_end = ge;
        c_prev = c;
    }
}

void line_split_at_bridges(const zitem* item, int mode, zitem** out)
{
    line_split_at_gaps(item, mode, 0.0f, out);
}

void itemlist_start_after_break(zitem** list)
{
    zitem* first = *list;
    if (first == nullptr || first->link == nullptr)
        return;
    zitem* last = first;
    while (last->link != nullptr)
        last = last->link;
    zcoord_tag s0 = item_start_point_val(first);
    zcoord_tag e1 = item_end_point_val(last);
    if (!point_same(&s0, &e1))
        return;
    // Ends up at the last break, because later ones overwrite earlier ones; a ring without a break
    // stays as it is.
    zitem* brk = nullptr;
    for (zitem* it = first; it->link != nullptr; it = it->link) {
        zcoord_tag e = item_end_point_val(it);
        zcoord_tag s = item_start_point_val(it->link);
        if (!point_same(&e, &s))
            brk = it;
    }
    if (brk == nullptr)
        return;
    // Moves everything up to the break behind the old last item. A square cut from 4 to 6 on its
    // first side then starts at 6 and ends at 4.
    zitem* head = brk->link;
    brk->link = nullptr;
    last->link = first;
    *list = head;
}

int bridges_cut_list(float x, zitem** list)
{
    int cut = 0;
    zitem** at = list;
    while (*at != nullptr) {
        zitem* it = *at;
        // Lines with bridges (and arcs marked for their tangent polygon) are
        // cut; a line that carries only nicks stays as it is, nicks and all.
        bool bridged = false;
        if (it->kind == TLINE) {
            static zbridgework w;
            bridge_pattern_of_item(it, &w);
            // Must match the test in line_split_at_gaps; otherwise a line with nicks only would be
            // replaced by a copy without them.
            bridged = w.kind == 4 || (w.kind >= 1 && w.kind <= 3 && w.count > 0 && w.width >= tol);
        }
        if (!bridged) {
            at = &it->link;
            continue;
        }
        zitem* pieces = nullptr;
        line_split_at_gaps(it, 0, x, &pieces);
        // Save the rest and detach the item before freeing it, and free it only after the pieces
        // were made from it.
        zitem* rest = it->link;
        it->link = nullptr;
        item_free(&it);
        *at = pieces;
        zitem** tail;
        // If the cut left no pieces, the tail is the same slot and the rest closes up. Going on
        // from the tail skips the new pieces.
        tail_of(at, &tail);
        *tail = rest;
        at = tail;
        cut = 1;
    }
    itemlist_start_after_break(list);
    return cut;
}

void bridge_pattern_carry_to_piece(const zitem* rule, const zbridgework* w, zitem* piece)
{
    if (rule == nullptr || w == nullptr || piece == nullptr || piece->kind != TLINE)
        return;
    // Bridges narrower than the tolerance are no bridges (the interning
    // rule): the piece keeps its pattern as with none.
    if (!(w->kind >= 1 && w->kind <= 3) || w->count <= 0 || w->width < tol)
        return;
    // The offset o of the piece's start turns rule positions into piece positions, so the piece
    // has to run in the rule's direction. Positions must be filled in already, for even bridges by
    // bridge_pattern_distribute.
    const zgeomline_tag* rs = &item_as_line(rule)->seg;
    float plen = item_as_line(piece)->seg.length;
    zcoord_tag start = item_as_line(piece)->seg.start;
    zcoord_tag foot;
    float o = 0.0f, off = 0.0f;
    seg_project_point(rs, &start, &foot, &o, &off);
    static zbridgework nw;
    std::memset(&nw, 0, sizeof nw);
    nw.kind = 3;
    // Clipping can leave each bridge with a different width, so widths are stored one by one and
    // the common width holds the widest.
    nw.per_width = 1;
    int n = w->count > bridge_max ? bridge_max : w->count;
    for (int i = 0; i < n; ++i) {
        float b = w->per_width ? w->widths[i] : w->width;
        float c = w->pos[i] - o;
        float lo = c - b / 2.0f, hi = c + b / 2.0f;
        // Keeps bridges that overlap the piece by more than the tolerance.
        if (!(lo < plen - tol && hi > tol))
            continue;
        // A bridge of 4 centred 1 from the piece's start covers -1..3, is clipped to 0..3 and is
        // stored at 1.5 with width 3.
        lo = lo < 0.0f ? 0.0f : lo;
        hi = hi > plen ? plen : hi;
        nw.pos[nw.count] = (lo + hi) / 2.0f;
        nw.widths[nw.count] = hi - lo;
        if (hi - lo > nw.width)
            nw.width = hi - lo;
        ++nw.count;
    }
    bridge_pattern_intern(nw.count > 0 ? &nw : nullptr, piece);
}

void nicks_cut_from_list(const zitem* rule, zitem** out)
{
    if (rule == nullptr || rule->kind != TLINE || out == nullptr)
        return;
    static zbridgework w;
    bridge_pattern_of_item(rule, &w);
    if (w.value_count <= 0)
        return;
    const zgeomline_tag* rs = &item_as_line(rule)->seg;
    // These kinds need explicit positions worked out before bridge_pattern_carry_to_piece can read
    // them.
    if (w.kind == 1 || w.kind == 2)
        bridge_pattern_distribute(rs->length, &w);
    int nn = w.value_count > nick_max ? nick_max : w.value_count;
    for (int i = 0; i < nn; ++i) {
        float pos = w.values[i];
        float h = (w.per_width ? w.value_widths[i] : w.width2) / 2.0f;
        zcoord_tag p, q1, q2, foot;
        seg_point_at(rs, pos, &p);
        // The probes lie just inside the nick, so that a line that merely meets its end is not
        // taken as lying under it.
        seg_point_at(rs, pos - h + tol, &q1);
        seg_point_at(rs, pos + h - tol, &q2);
        float along = 0.0f;
        zitem* k = chain_nearest_point(*out, &p, &foot, &along);
        if (k == nullptr)
            return;
        bool touches = point_same(&p, &foot);
        // The nick's centre may fall where the output is already open while one of its ends still
        // lies on a line.
        for (const zcoord_tag* q : {&q1, &q2}) {
            zcoord_tag f;
            if (!touches && chain_nearest_point(*out, q, &f, &along) != nullptr && point_same(q, &f))
                touches = true;
        }
        if (!touches || k->kind != TLINE)
            continue;
        zgeomline_tag* ks = &item_as_line(k)->seg;
        float d = 0.0f, off = 0.0f;
        seg_project_point(ks, &p, &foot, &d, &off);
        float lk = ks->length;
        // Start and end of the nick measured along the output line k. Which of them fall inside k
        // decides between cutting its end, middle or start, or removing it.
        float s = d - h, e = s + 2.0f * h;
        zcoord_tag a, b;
        // Both cut points are computed before trimming, which changes the segment they are
        // measured on.
        seg_point_at(ks, s, &a);
        seg_point_at(ks, e, &b);
        if (s >= tol) {
            if (e > lk - tol) {
                item_trim_at_point(1, &a, k);
                bridge_pattern_carry_to_piece(rule, &w, k);
            } else {
                // The nick lies inside k: k keeps the part before it and the copy, linked right
                // behind, the part after. A nick of 2 at 20 turns 0..100 into 0..19 and 21..100,
                // and later nicks search both.
                zitem* copy = item_copy(k);
                if (copy == nullptr)
                    return;
                copy->link = k->link;
                k->link = copy;
                item_trim_at_point(1, &a, k);
                item_trim_at_point(2, &b, copy);
                bridge_pattern_carry_to_piece(rule, &w, k);
                bridge_pattern_carry_to_piece(rule, &w, copy);
            }
        } else if (e <= lk - tol) {
            item_trim_at_point(2, &b, k);
            bridge_pattern_carry_to_piece(rule, &w, k);
        } else {
            // The nick covers all of k, so k is unlinked through the pointer that leads to it,
            // which also works for the head.
            zitem** at = out;
            while (*at != nullptr && *at != k)
                at = &(*at)->link;
            if (*at == k) {
                *at = k->link;
                k->link = nullptr;
                item_free(&k);
            }
        }
    }
}

void line_nicks_mark(const zitem* line, zitem* pieces)
{
    if (line == nullptr || line->kind != TLINE)
        return;
    static zbridgework w;
    bridge_pattern_of_item(line, &w);
    if (w.value_count <= 0)
        return;
    const zgeomline_tag* ls = &item_as_line(line)->seg;
    if (w.kind == 1 || w.kind == 2)
        bridge_pattern_distribute(ls->length, &w);
    const int nn = w.value_count > nick_max ? nick_max : w.value_count;
    static zbridgework nw;
    for (zitem* p = pieces; p != nullptr; p = p->link) {
        if (p->kind != TLINE || p == line)
            continue;
        zbridgework own;
        bridge_pattern_of_item(p, &own);
        // Skipping pieces with nicks of their own means that a second call does not mark them
        // twice.
        if (own.value_count > 0)
            continue;
        zcoord_tag start = item_as_line(p)->seg.start;
        zcoord_tag foot;
        float o = 0.0f, off = 0.0f;
        seg_project_point(ls, &start, &foot, &o, &off);
        const float plen = item_as_line(p)->seg.length;
        nw = own;
        // A piece without bridges gets the explicit kind, with a bridge count of 0, to hold the
        // nicks.
        nw.kind = own.count > 0 ? own.kind : 3;
        nw.flip = w.flip;
        nw.value_count = 0;
        // One flag governs both bridge and nick widths, so before it is set the common bridge
        // width is written out for each bridge.
        if (!nw.per_width)
            for (int i = 0; i < nw.count; ++i)
                nw.widths[i] = nw.width;
        nw.per_width = 1;
        for (int i = 0; i < nn; ++i) {
            const float c = w.values[i] - o;
            // The tolerance lets a nick on the joint of two pieces go to both; its position is
            // then clamped into the piece, so -0.003 becomes 0.
            if (c < -tol || c > plen + tol)
                continue;
            nw.values[nw.value_count] = c < 0.0f ? 0.0f : (c > plen ? plen : c);
            nw.value_widths[nw.value_count] = w.per_width ? w.value_widths[i] : w.width2;
            if (nw.value_widths[nw.value_count] > nw.width2)
                nw.width2 = nw.value_widths[nw.value_count];
            ++nw.value_count;
        }
        // A piece no nick falls on keeps its pattern untouched.
        if (nw.value_count > 0)
            bridge_pattern_intern(&nw, p);
    }
}
