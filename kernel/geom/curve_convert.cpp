// Curve conversions: a cubic bezier becomes arcs through three sampled
// points per piece, with passes adding pieces until the joints and the end
// tangents agree within a turn limit derived from the tolerance and no piece
// strays from the curve by more than the tolerance; arcs are
// split into smaller arcs, flattened into lines and chains into one bezier.

#include "kernel/geom/curve_convert.h"

#include <cmath>
#include <vector>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/zstate.h"

zcurve_bridge_hooks curve_bridge_hooks{};

namespace {

zcoord_tag bez_at(const zcoord_tag* p0, const zcoord_tag* p1, const zcoord_tag* p2,
                  const zcoord_tag* p3, double t)
{
    double u = 1.0 - t;
    double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return zcoord_tag{static_cast<float>(b0 * p0->x + b1 * p1->x + b2 * p2->x + b3 * p3->x),
                      static_cast<float>(b0 * p0->y + b1 * p1->y + b2 * p2->y + b3 * p3->y)};
}

zitem* new_piece(int16_t pointage, int16_t type, uint8_t subtype)
{
    zitem* item = nullptr;
    if (item_new(&item, TLINE) == nullptr)
        return nullptr;
    item->pointage = pointage;
    item->type = type;
    item->subtype = subtype;
    return item;
}

// The piece from s through m to e: the arc through them, or the line between
// the farthest pair when they are collinear. True when it is an arc still
// without its sweep and length (seg_arc_3points_shape: *turn completes it).
bool piece_seg(const zcoord_tag& s, const zcoord_tag& m, const zcoord_tag& e, zgeomline_tag* seg,
               zcoord_tag* turn)
{
    zcoord_tag em{e.x - m.x, e.y - m.y}, ms{m.x - s.x, m.y - s.y};
    if (std::fabs(vec_cross(&em, &ms)) < 1e-6f) {
        float dsm = point_dist(s.x, s.y, m.x, m.y);
        float dme = point_dist(m.x, m.y, e.x, e.y);
        float dse = point_dist(s.x, s.y, e.x, e.y);
        if (dsm > dme && dsm > dse)
            seg_set_line(seg, &s, &m);
        else if (dme > dsm && dme > dse)
            seg_set_line(seg, &m, &e);
        else
            seg_set_line(seg, &s, &e);
        seg->centre = seg->start;
        seg->sweep = 0.0f;
        return false;
    }
    return seg_arc_3points_shape(&s, &m, &e, seg, turn);
}

// A piece of a pass. Most passes fail at a joint, which needs only the
// side an arc turns to, so an arc's sweep (an arc tangent) is worked out
// only where a length, a distance or the output needs it.
struct pass_piece {
    zgeomline_tag g;
    zcoord_tag turn;
    bool open;   // an arc whose sweep and length are still to be worked out
};

zgeomline_tag& piece_complete(pass_piece& p)
{
    if (p.open) {
        seg_arc_3points_sweep(&p.turn, &p.g);
        p.open = false;
    }
    return p.g;
}

// Length of (x, y); the values are float coordinates, far from overflow.
inline double len2d(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// Whether the direction w lies within the turn from u to v taken in the
// direction dir (1 counter-clockwise, -1 clockwise), for a turn of at most
// half a circle (`wide` false) or more (`wide` true): by the signs of cross
// products, without angles.
inline bool within_turn(double ux, double uy, double vx, double vy, double wx, double wy, double dir, bool wide)
{
    const double c1 = dir * (ux * wy - uy * wx);   // w turned on from u
    const double c2 = dir * (wx * vy - wy * vx);   // v turned on from w
    return wide ? (c1 >= 0.0 || c2 >= 0.0) : (c1 >= 0.0 && c2 >= 0.0);
}

// Distance from q to a piece: to its line, or to its arc's circle when q lies
// within the sweep, else to the nearer end.
double piece_dist(const zgeomline_tag& g, const zcoord_tag& q)
{
    const double sx = g.start.x, sy = g.start.y, ex = g.end.x, ey = g.end.y;
    if (g.radius < 0.0f || g.sweep == 0.0f) {
        const double dx = ex - sx, dy = ey - sy, l2 = dx * dx + dy * dy;
        double t = l2 > 0.0 ? ((q.x - sx) * dx + (q.y - sy) * dy) / l2 : 0.0;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        return len2d(q.x - (sx + t * dx), q.y - (sy + t * dy));
    }
    const double cx = g.centre.x, cy = g.centre.y;
    const double dir = g.sweep < 0.0f ? -1.0 : 1.0;
    const bool wide = std::fabs(static_cast<double>(g.sweep)) > geom_pi_d;
    if (within_turn(sx - cx, sy - cy, ex - cx, ey - cy, q.x - cx, q.y - cy, dir, wide))
        return std::fabs(len2d(q.x - cx, q.y - cy) - g.radius);
    return std::fmin(len2d(q.x - sx, q.y - sy), len2d(q.x - ex, q.y - ey));
}

// Distance from q to the two-segment path a, b, c.
double path_dist(const zcoord_tag& q, const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& c)
{
    zgeomline_tag ab{}, bc{};
    ab.radius = bc.radius = -1.0f;
    ab.start = a;
    ab.end = ab.centre = bc.start = b;
    bc.end = bc.centre = c;
    return std::fmin(piece_dist(ab, q), piece_dist(bc, q));
}

// The point of a circle about (cx, cy) of radius r halfway along the turn
// from direction u to direction v in the direction dir: along the sum of the
// two directions, or against it when the turn passes half a circle; across
// u when the two are opposite.
zcoord_tag turn_middle(double cx, double cy, double r, double ux, double uy, double vx, double vy, double dir)
{
    const double lu = len2d(ux, uy), lv = len2d(vx, vy);
    double bx = 0.0, by = 0.0;
    if (lu > 0.0 && lv > 0.0) {
        bx = ux / lu + vx / lv;
        by = uy / lu + vy / lv;
        if (dir * (ux * vy - uy * vx) < 0.0) {
            bx = -bx;
            by = -by;
        }
    }
    double lb = len2d(bx, by);
    if (!(lb > 1e-9)) {
        bx = -dir * uy;
        by = dir * ux;
        lb = len2d(bx, by);
    }
    if (!(lb > 0.0))
        return {static_cast<float>(cx), static_cast<float>(cy)};
    return {static_cast<float>(cx + r * bx / lb), static_cast<float>(cy + r * by / lb)};
}

// Whether piece i of n strays from the cubic: the curve at the eighths of
// the piece's stretch farther than the tolerance from the piece, or, for an
// arc, the middle of its way to the curve's middle sample (and on from it)
// farther than the tolerance from the curve's samples there, as when the
// arc through the three samples goes the long way round.
bool piece_strays(const zgeomline_tag& g, const zcoord_tag* p0, const zcoord_tag* p1, const zcoord_tag* p2,
                  const zcoord_tag* p3, int i, int n, float tol)
{
    zcoord_tag q[7];
    for (int k = 0; k < 7; ++k) {
        q[k] = bez_at(p0, p1, p2, p3, (i - 1 + (k + 1) / 8.0) / n);
        if (k != 3 && piece_dist(g, q[k]) > tol)
            return true;
    }
    if (g.radius < 0.0f || g.sweep == 0.0f)
        return false;
    // q[3] is the middle sample the arc passes through.
    const double cx = g.centre.x, cy = g.centre.y, r = g.radius;
    const double dir = g.sweep < 0.0f ? -1.0 : 1.0;
    const double ux = g.start.x - cx, uy = g.start.y - cy;
    const double mx = q[3].x - cx, my = q[3].y - cy;
    const double vx = g.end.x - cx, vy = g.end.y - cy;
    const zcoord_tag h1 = turn_middle(cx, cy, r, ux, uy, mx, my, dir);
    const zcoord_tag h2 = turn_middle(cx, cy, r, mx, my, vx, vy, dir);
    return path_dist(h1, g.start, q[1], q[3]) > tol || path_dist(h2, q[3], q[5], g.end) > tol;
}

}  // namespace

namespace {

// Bridges of one pass in bridge mode: f bridges per chain, width w.
struct bridge_pass {
    int f = 0;       // bridge count of the whole curve
    float w = 0.0f;  // bridge width
};

void piece_bridges(zitem* piece, int count, float width)
{
    if (count <= 0)
        return;
    zbridgework work{};
    work.kind = 1;
    work.count = static_cast<int16_t>(count);
    work.width = std::fmax(0.0f, std::fmin(width, 0.8f * item_as_line(piece)->seg.length - geom_tol));
    item_bridge_pattern_set(&work, piece);
}

// Evenly spaced single bridges over the pieces of a pass of n pieces: every
// g-th piece (from the c-th) when there are fewer bridges than pieces, else
// one on each (the single piece of the first pass carries them all).
void pass_bridges(zitem* head, int n, const bridge_pass& bp)
{
    if (bp.f <= 0)
        return;
    if (n == 1) {
        piece_bridges(head, bp.f, bp.w);
        return;
    }
    const int g = n / bp.f, c = (g + 1) / 2;
    int i = 1;
    for (zitem* it = head; it != nullptr; it = it->link, ++i)
        if (bp.f >= n || i % g == c)
            piece_bridges(it, 1, bp.w);
}

bridge_pass bridge_pass_for(zdoc_tag* doc, int16_t mode, float h)
{
    bridge_pass bp;
    bp.w = curve_bridge_hooks.size_by_length(doc, h);
    if (mode > 0)
        bp.f = mode;
    else
        bp.f = curve_bridge_hooks.count_by_length(doc, h, true);
    return bp;
}

// The piece count of the next bridge-mode pass after a pass of l pieces.
int bridge_pass_count(int l, int f)
{
    if (l == 1 && f > 1)
        return f;
    if (f <= 0)
        return l + 1;
    return f + ((l + 2 * f) / (2 * f)) * 2 * f;
}

}  // namespace

zitem* bezier_to_arcs(zdoc_tag* doc, float tol, int16_t bridge_mode, int16_t pointage, int16_t type,
                      uint8_t subtype, const zcoord_tag* p0, const zcoord_tag* p1,
                      const zcoord_tag* p2, const zcoord_tag* p3)
{
    // Bridges come from the document's table, through the rule-type hooks
    // (unset only in programs that never start the kernel).
    if (doc == nullptr || curve_bridge_hooks.item_auto == nullptr)
        bridge_mode = 0;
    float k = std::fmin(1.0f, tol / 0.0635f);
    float h0 = point_dist(p0->x, p0->y, p1->x, p1->y);
    float h1 = point_dist(p2->x, p2->y, p3->x, p3->y);
    int cap = ((h0 + h1) / tol > 30.0f) ? 30 : static_cast<int>((h0 + h1) / tol) + 1;
    zcoord_tag t0, t1;
    float d;
    bool degenerate = false;
    if (h0 < geom_tol) {
        point_unit_dir(p0, p2, &t0, &d);
        degenerate |= d <= geom_tol;
    } else {
        t0 = zcoord_tag{(p1->x - p0->x) / h0, (p1->y - p0->y) / h0};
    }
    if (h1 < geom_tol) {
        point_unit_dir(p1, p3, &t1, &d);
        degenerate |= d <= geom_tol;
    } else {
        t1 = zcoord_tag{(p3->x - p2->x) / h1, (p3->y - p2->y) / h1};
    }
    zitem* result = nullptr;
    if ((h0 < geom_tol && h1 < geom_tol) || degenerate) {
        result = new_piece(pointage, type, subtype);
        if (result != nullptr) {
            zgeomline_tag* s = &item_as_line(result)->seg;
            seg_set_line(s, p0, p3);
            s->centre = *p0;
            s->sweep = 0.0f;
            if (bridge_mode != 0)
                curve_bridge_hooks.item_auto(doc, result);
            itemlist_flat_arcs_to_lines(result);
        }
        return result;
    }
    // Tack-bridge user types: the middle piece keeps the code, the others
    // take the entry's generic code, and the count stays odd.
    int16_t outer_type = type;
    bool typed = false;
    if (bridge_mode == 0 && type >= 41 && type <= 79 && curve_bridge_hooks.tack_bridge_generic != nullptr) {
        int16_t generic = 0;
        if (curve_bridge_hooks.tack_bridge_generic(doc, type, &generic)) {
            typed = true;
            if (generic > 0 && generic != 32767)
                outer_type = generic;
        }
    }
    int n = 1;
    const int max_pieces = cap > 4 ? cap : 4;
    bridge_pass bp;
    if (bridge_mode != 0)
        bp = bridge_pass_for(doc, bridge_mode, point_dist(p0->x, p0->y, p3->x, p3->y));
    // The pieces of a pass are segments first; items are made for the pass
    // that holds. The count grows every pass and a pass of max_pieces or more
    // is always accepted, so the rounds are bounded; the cap guards the
    // bridge rule.
    static std::vector<pass_piece> segs;
    for (int round = 0; round < 64; ++round) {
        segs.clear();
        const bool tested = n < max_pieces && round < 63;
        bool fail = false;
        float t = 0.2f;
        zcoord_tag s = *p0;
        for (int i = 1; i <= n; ++i) {
            zcoord_tag m = bez_at(p0, p1, p2, p3, (2.0 * i - 1.0) / (2.0 * n));
            zcoord_tag e = (i == n) ? *p3 : bez_at(p0, p1, p2, p3, static_cast<double>(i) / n);
            segs.emplace_back();
            pass_piece& piece = segs.back();
            piece.open = piece_seg(s, m, e, &piece.g, &piece.turn);
            const zgeomline_tag& cur = piece.g;
            s = e;
            if (!tested)
                continue;
            if (i == 1) {
                float len1 = piece_complete(piece).length;
                t = (tol > len1) ? 0.2f : std::fmin(0.2f, 8.0f * tol * k / len1);
            } else if (n < cap) {
                const zgeomline_tag& prev = segs[segs.size() - 2].g;
                zcoord_tag de, ds;
                seg_dir_at(&prev, &prev.end, &de);
                seg_dir_at(&cur, &cur.start, &ds);
                if (std::fabs(vec_cross(&de, &ds)) > 1.9f * t)
                    fail = true;
            }
            // A failed pass needs no more pieces, except for the bridge rule's length.
            if (fail && bridge_mode == 0)
                break;
        }
        if (tested && !fail && n < 4) {
            const zgeomline_tag& sf = segs.front().g;
            const zgeomline_tag& sl = segs.back().g;
            zcoord_tag ds, de;
            seg_dir_at(&sf, &sf.start, &ds);
            seg_dir_at(&sl, &sl.end, &de);
            if (h0 >= geom_tol && std::fabs(vec_cross(&t0, &ds)) > t)
                fail = true;
            if (h1 >= geom_tol && std::fabs(vec_cross(&t1, &de)) > t)
                fail = true;
        }
        // A pass that holds at its joints and ends must also stay near the curve.
        if (tested && !fail)
            for (int i = 1; i <= n && !fail; ++i)
                fail = piece_strays(piece_complete(segs[static_cast<size_t>(i - 1)]), p0, p1, p2, p3, i, n, tol);
        if (!fail) {
            zitem* tail = nullptr;
            int i = 1;
            for (pass_piece& g : segs) {
                zitem* piece = new_piece(pointage, (typed && i != (n + 1) / 2) ? outer_type : type, subtype);
                if (piece == nullptr)
                    break;
                item_as_line(piece)->seg = piece_complete(g);
                itemlist_append_tail(piece, &result, &tail);
                ++i;
            }
            if (bridge_mode != 0)
                pass_bridges(result, n, bp);
            break;
        }
        if (bridge_mode != 0) {
            float h = 0.0f;
            for (pass_piece& g : segs)
                h += piece_complete(g).length;
            bp = bridge_pass_for(doc, bridge_mode, h);
            n = bridge_pass_count(n, bp.f);
        } else {
            n += (typed && n % 2 == 1) ? 2 : 1;
        }
    }
    itemlist_flat_arcs_to_lines(result);
    return result;
}

void itemlist_beziers_to_arcs_ex(zdoc_tag* doc, bool flag, zitem** head)
{
    zitem** link = head;
    while (*link != nullptr) {
        zitem* it = *link;
        if (it->kind != TBEZIER) {
            link = &it->link;
            continue;
        }
        const zbezier* b = item_as_bezier(it);
        float tol = 0.0635f;
        float c = point_dist(b->start.x, b->start.y, b->end.x, b->end.y);
        if (flag && c < 6.0f)
            tol = std::fmax(0.0635f * c / 6.0f, 0.01f);
        zitem* pieces = bezier_to_arcs(doc, tol, 0, b->pointage, b->type, b->subtype, &b->start,
                                       &b->control1, &b->control2, &b->end);
        zitem* after = it->link;
        if (pieces == nullptr) {
            link = &it->link;  // nothing could be made: the bezier stays
            continue;
        }
        zitem* last = pieces;
        while (last->link != nullptr)
            last = last->link;
        last->link = after;
        *link = pieces;
        item_free(&it);
        link = &last->link;
    }
}

void itemlist_beziers_to_arcs(zdoc_tag* doc, zitem** head)
{
    itemlist_beziers_to_arcs_ex(doc, false, head);
}

void item_bezier_to_chord(zitem** item)
{
    if ((*item)->kind != TBEZIER)
        return;
    const zbezier* b = item_as_bezier(*item);
    zitem* line = nullptr;
    item_new(&line, TLINE);
    line->line = b->line;
    line->type = b->type;
    line->pointage = b->pointage;
    line->subtype = b->subtype;
    zgeomline_tag& s = item_as_line(line)->seg;
    s.start = b->start;
    s.end = b->end;
    s.radius = -1.0f;
    s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
    item_free(item);
    *item = line;
}

void item_flat_arc_to_line(zitem* item)
{
    if (item->kind != TLINE)
        return;
    zgeomline_tag& s = item_as_line(item)->seg;
    float r = s.radius;
    if (r < 0.0f)
        return;
    bool flat = r < geom_tol;
    if (!flat) {
        float l = s.length;
        flat = (5e-6f * r + geom_tol > l * l / (8.0f * r)) &&
               (std::fabs(s.sweep) < geom_pi || l < geom_tol);
    }
    if (flat) {
        s.radius = -1.0f;
        s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
    }
}

void itemlist_flat_arcs_to_lines(zitem* list)
{
    for (; list != nullptr; list = list->link)
        item_flat_arc_to_line(list);
}

void itemlist_flatten_join(float tolerance, zitem* list)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zgeomline_tag& s = item_as_line(it)->seg;
        float r = s.radius, l = s.length;
        if (r > 0.0f && tolerance + geom_tol + 5e-6f * r > l * l / (8.0f * r) && std::fabs(s.sweep) < geom_pi) {
            s.radius = -1.0f;
            s.sweep = 0.0f;
            s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
        }
    }
    chain_join_tangent_ex(list, tolerance, 1);
}

namespace {

// Inserts a copy of the arc after it; the arc then ends and the copy starts at p.
zitem* arc_cut_at(zitem* it, const zcoord_tag* p)
{
    zitem* copy = item_copy(it);
    if (copy == nullptr)
        return nullptr;
    copy->link = it->link;
    it->link = copy;
    seg_move_end(1, p, &item_as_line(it)->seg);
    seg_move_end(2, p, &item_as_line(copy)->seg);
    return copy;
}

bool is_arc(const zitem* it)
{
    return it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f;
}

}  // namespace

void itemlist_split_wide_arcs(zitem* list)
{
    // 1. Wider than a half turn: cut at the middle angle.
    for (zitem* it = list; it != nullptr;) {
        zitem* next = it->link;
        if (it->kind == TLINE) {
            zgeomline_tag& s = item_as_line(it)->seg;
            if (s.radius > geom_tol && std::fabs(s.sweep) > 3.1365926f) {
                zitem* copy = item_copy(it);
                if (copy != nullptr) {
                    double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y,
                                           static_cast<double>(s.start.x) - s.centre.x);
                    double am = a0 + s.sweep / 2.0;
                    zcoord_tag m{static_cast<float>(s.centre.x + s.radius * std::cos(am)),
                                 static_cast<float>(s.centre.y + s.radius * std::sin(am))};
                    zgeomline_tag& c = item_as_line(copy)->seg;
                    s.end = m;
                    c.start = m;
                    s.sweep /= 2.0f;
                    c.sweep = s.sweep;
                    s.length = c.length = s.radius * std::fabs(s.sweep);
                    copy->link = next;
                    it->link = copy;
                }
            }
        }
        it = next;
    }
    // 2. Across the horizontal through the centre.
    for (zitem* it = list; it != nullptr;) {
        zitem* next = it->link;
        if (is_arc(it)) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            const float cy = s.centre.y;
            if ((s.start.y > cy + geom_tol && s.end.y < cy - geom_tol) ||
                (s.start.y < cy - geom_tol && s.end.y > cy + geom_tol)) {
                float x = ((s.start.y < s.end.y) == (s.sweep > 0.0f)) ? s.centre.x + s.radius : s.centre.x - s.radius;
                zcoord_tag p{x, cy};
                arc_cut_at(it, &p);
            }
        }
        it = next;
    }
    // 3. Across the vertical through the centre.
    for (zitem* it = list; it != nullptr;) {
        zitem* next = it->link;
        if (is_arc(it)) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            const float cx = s.centre.x;
            if ((s.start.x > cx + geom_tol && s.end.x < cx - geom_tol) ||
                (s.start.x < cx - geom_tol && s.end.x > cx + geom_tol)) {
                float y = ((s.start.x < s.end.x) == (s.sweep > 0.0f)) ? s.centre.y - s.radius : s.centre.y + s.radius;
                zcoord_tag p{cx, y};
                if (std::fabs(p.y - s.start.y) >= 0.003f && std::fabs(p.y - s.end.y) >= 0.003f)
                    arc_cut_at(it, &p);
            }
        }
        it = next;
    }
}

void itemlist_split_arcs_quarter(zitem* list)
{
    itemlist_split_wide_arcs(list);
    for (zitem* it = list; it != nullptr;) {
        zitem* next = it->link;
        if (is_arc(it)) {
            zgeomline_tag& s = item_as_line(it)->seg;
            int k = static_cast<int>(std::fabs(s.sweep) / geom_half_pi);
            if (k > 1) {
                zpcurve form;
                item_to_pcurve(it, &form);
                zitem* prev = it;
                for (int i = 1; i < k; ++i) {
                    zitem* piece = item_copy(it);
                    if (piece == nullptr)
                        break;
                    pcurve_piece_to_item(&form, static_cast<float>(i) / k, static_cast<float>(i + 1) / k, piece);
                    piece->link = prev->link;
                    prev->link = piece;
                    prev = piece;
                }
                if (prev != it) {
                    zcoord_tag end = s.end;
                    pcurve_piece_to_item(&form, 0.0f, 1.0f / k, it);
                    item_as_line(prev)->seg.end = end;
                }
            }
        }
        it = next;
    }
}

void itemlist_split_arcs_by_sweep_ex(float limit, float floor, zitem* list)
{
    constexpr int max_passes = 32;
    constexpr int max_added = 100000;
    int added = 0;
    for (int pass = 0; pass < max_passes && added < max_added; ++pass) {
        bool split = false;
        for (zitem* it = list; it != nullptr && added < max_added;) {
            zitem* next = it->link;
            if (it->type != 102 && is_arc(it)) {
                const zgeomline_tag& s = item_as_line(it)->seg;
                if (std::fabs(s.sweep) > limit && s.length > floor) {
                    zitem* copy = item_copy(it);
                    if (copy != nullptr) {
                        zcoord_tag mid;
                        item_mid_point(it, &mid);
                        copy->link = next;
                        it->link = copy;
                        item_trim_at_point(1, &mid, it);
                        item_trim_at_point(2, &mid, copy);
                        ++added;
                        split = true;
                    }
                }
            }
            it = next;
        }
        if (!split)
            break;
    }
}

void itemlist_split_arcs_by_sweep(float limit, zitem* list)
{
    itemlist_split_arcs_by_sweep_ex(limit, 0.2f * zstate->offset.params[0], list);
}

void item_seg_to_bezier(const zlineitem* body, zbezier* out)
{
    out->line = body->line;
    out->type = body->type;
    out->pointage = body->pointage;
    out->subtype = body->subtype;
    const zgeomline_tag& s = body->seg;
    out->start = s.start;
    out->end = s.end;
    if (s.radius > 0.0f) {
        arc_bezier_handles(&s, &out->control1, &out->control2);
    } else {
        seg_point_at(&s, 0.35f * s.length, &out->control1);
        seg_point_at(&s, 0.65f * s.length, &out->control2);
    }
}

void chain_to_one_bezier(const zitem* chain, zitem* bezier)
{
    if (chain == nullptr || bezier == nullptr || bezier->kind != TBEZIER)
        return;
    const zitem* last = chain;
    while (last->link != nullptr)
        last = last->link;
    zbezier* z = item_as_bezier(bezier);
    auto as_bezier = [z](const zitem* it, zbezier* out) {
        *out = *z;
        if (it->kind == TBEZIER)
            *out = *item_as_bezier(it);
        else if (it->kind == TLINE)
            item_seg_to_bezier(item_as_line(it), out);
    };
    zbezier f, g;
    as_bezier(chain, &f);
    as_bezier(last, &g);
    const float lambda = itemlist_length(chain);
    const float kf = lambda / std::fmax(item_length(chain), geom_tol);
    const float kg = lambda / std::fmax(item_length(last), geom_tol);
    z->start = f.start;
    z->end = g.end;
    z->control1 = zcoord_tag{f.start.x + (f.control1.x - f.start.x) * kf, f.start.y + (f.control1.y - f.start.y) * kf};
    z->control2 = zcoord_tag{g.end.x + (g.control2.x - g.end.x) * kg, g.end.y + (g.control2.y - g.end.y) * kg};
}
