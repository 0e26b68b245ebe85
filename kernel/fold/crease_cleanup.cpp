// The three crease passes of the fold preparation. Lines of the cut list are
// found through a box index sorted by x, so each crease tests only the lines
// near it; a line removed or changed is looked at again through the index.
// Creases drawn as lines or arcs are joined, fitted to the lines they meet
// and marked loose alike; an arc is lengthened and cut along its own circle.
// Creases drawn as beziers are left as they are.

#include "kernel/fold/crease_cleanup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"

namespace {

constexpr float PT_TOL = 0.005f;
constexpr float JOIN_MAX_GAP = 10.0f;
constexpr float JOIN_CLEAR = 1.5f;
constexpr float GAP_LINE_OFFSET = 0.02f;
constexpr float END_SNAP = 0.02f;
constexpr float DENSE_MIN_LENGTH = 25.0f;
constexpr int DENSE_MIN_COUNT = 20;
constexpr float FAR = 100.0f;
constexpr float FOLD_NEAR = 0.2f;
constexpr float FOLD_MEET = 0.1f;
constexpr float CONTOUR_NEAR = 0.1f;
constexpr float CARRIER_NEAR = 0.05f;
constexpr float PIECE_NEAR = 0.02f;     // margin of a crossing inside a straight piece   // a cut line's end on a crease's carrier, or near its end
constexpr int16_t CREASE_CONTOUR_POINTAGE = 6;   // a loose crease copied into the contour list

// A line or an arc (a crease the passes fit); beziers are not.
bool is_linearc(const zitem* it)
{
    return it && it->kind == TLINE;
}

bool is_arc(const zgeomline_tag& s)
{
    return s.radius > 0;
}

bool is_full_circle(const zgeomline_tag& s)
{
    return s.radius > 0 && std::fabs(s.sweep) > 6.2831755f;
}

zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

const zgeomline_tag& seg_of(const zitem* it)
{
    return item_as_line(const_cast<zitem*>(it))->seg;
}

bool is_cut(const zitem* it)
{
    return it->kind == TLINE && (it->type == 1 || it->type == 261);
}

zsize_tag box_of(const zitem* it, float grow)
{
    zsize_tag b;
    item_extent(const_cast<zitem*>(it), &b);
    b.xmin -= grow;
    b.xmax += grow;
    b.ymin -= grow;
    b.ymax += grow;
    return b;
}

bool boxes_meet(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// The lines of a list with their boxes, sorted by the left side of the box.
struct zlineindex {
    struct zentry {
        zsize_tag box;
        zitem* item;
    };
    std::vector<zentry> entries;
    float widest = 0;

    explicit zlineindex(zitem* list)
    {
        for (zitem* it = list; it; it = it->link)
            if (it->kind == TLINE || it->kind == TBEZIER) {
                entries.push_back({box_of(it, 0), it});
                widest = std::max(widest, entries.back().box.xmax - entries.back().box.xmin);
            }
        std::sort(entries.begin(), entries.end(),
                  [](const zentry& a, const zentry& b) { return a.box.xmin < b.box.xmin; });
    }
    // Calls visit(item) for every live line whose box meets the box.
    template <class Visit>
    void query(const zsize_tag& box, Visit visit) const
    {
        auto lo = std::lower_bound(entries.begin(), entries.end(), box.xmin - widest,
                                   [](const zentry& e, float x) { return e.box.xmin < x; });
        for (auto it = lo; it != entries.end() && it->box.xmin <= box.xmax; ++it)
            if (it->item && boxes_meet(it->box, box))
                visit(it->item);
    }
};

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The point at distance d along the segment's carrier (its line or its
// circle), before the start for d < 0 and past the end for d > length.
zcoord_tag point_on(const zgeomline_tag& s, float d)
{
    zcoord_tag p;
    seg_point_at(&s, d, &p);
    return p;
}

void set_line(zgeomline_tag* s, const zcoord_tag& a, const zcoord_tag& b)
{
    seg_set_line(s, &a, &b);
}

// The piece of the segment's carrier from position a to position b (a <= b):
// a line for a line, an arc of the same circle and sense for an arc.
zgeomline_tag seg_piece(const zgeomline_tag& s, float a, float b)
{
    zgeomline_tag d = s;
    const zcoord_tag p = point_on(s, a), q = point_on(s, b);
    if (!is_arc(s)) {
        set_line(&d, p, q);
        return d;
    }
    d.start = p;
    d.end = q;
    d.length = b - a;
    d.sweep = (s.sweep < 0 ? -1.0f : 1.0f) * (b - a) / s.radius;
    return d;
}

// Moves the start (end 0) or the end (1) of a line or arc onto p; an arc
// keeps its centre and sense.
void seg_end_to(zgeomline_tag* s, int end, const zcoord_tag& p)
{
    if (!is_arc(*s)) {
        if (end == 0)
            set_line(s, p, zcoord_tag{s->end});
        else
            set_line(s, zcoord_tag{s->start}, p);
        return;
    }
    seg_move_end(end == 0 ? 2 : 1, &p, s);
}

// The box of a segment grown by a margin.
zsize_tag seg_box(const zgeomline_tag& s, float grow)
{
    zsize_tag b;
    seg_x_range(&s, grow, &b.xmin, &b.xmax);
    seg_y_range(&s, grow, &b.ymin, &b.ymax);
    return b;
}

// Position along the straight segment and signed offset from its carrier.
void project(const zgeomline_tag& s, const zcoord_tag& p, float* along, float* off)
{
    zcoord_tag foot;
    seg_project_point(&s, &p, &foot, along, off);
}

void crease_reverse(zitem* it)
{
    seg_reverse(&seg_of(it));
}

// Crossings of two segments at a tolerance: positions along a.
int crossings(const zgeomline_tag& a, const zgeomline_tag& b, float tol, zcoord_tag pts[2])
{
    int16_t n = 0;
    seg_intersect_tol(&a, &b, tol, &n, &pts[0], &pts[1]);
    return n < 0 ? 0 : std::min<int>(n, 2);
}

// True when the line crosses the straight piece inside it: at a point more
// than -0.02 along from the piece's start and less than its length - 0.02.
// A line ending on the piece's start crosses it; one ending on its end does
// not.
bool piece_crossed_by(const zgeomline_tag& piece, const zitem* k)
{
    if (k->kind != TLINE)
        return false;
    zcoord_tag pts[2];
    const int n = crossings(piece, seg_of(k), PT_TOL, pts);
    for (int i = 0; i < n; i++) {
        float along, off;
        project(piece, pts[i], &along, &off);
        if (along > -PIECE_NEAR && along < piece.length - PIECE_NEAR)
            return true;
    }
    return false;
}

bool gap_blocked(const zgeomline_tag& g, const zlineindex& cuts, const zitem* creases, const zitem* p,
                 const zitem* q, zitem** gap_line)
{
    *gap_line = nullptr;
    bool blocked = false;
    cuts.query(seg_box(g, JOIN_CLEAR), [&](zitem* k) {
        if (blocked || k->kind != TLINE)
            return;
        zcoord_tag pts[2];
        if (crossings(g, seg_of(k), JOIN_CLEAR, pts) > 0) {
            if (is_cut(k)) {
                blocked = true;
                return;
            }
        }
        float a1, o1, a2, o2;
        project(g, seg_of(k).start, &a1, &o1);
        project(g, seg_of(k).end, &a2, &o2);
        // The gap piece reaches 0.005 into each crease already: a gap line
        // projects onto it from 0 to its length, no further.
        if (std::fabs(o1) < GAP_LINE_OFFSET && std::fabs(o2) < GAP_LINE_OFFSET && a1 >= 0 && a2 >= 0 &&
            a1 <= g.length && a2 <= g.length && !is_cut(k))
            *gap_line = k;
    });
    if (blocked)
        return true;
    for (const zitem* w = creases; w; w = w->link) {
        if (w == p || w == q || w->kind != TLINE)
            continue;
        zcoord_tag pts[2];
        if (crossings(g, seg_of(w), JOIN_CLEAR, pts) > 0) {
            float a, o;
            project(g, pts[0], &a, &o);
            if (a > -JOIN_CLEAR && a < g.length + JOIN_CLEAR && std::fabs(o) < JOIN_CLEAR)
                return true;
        }
    }
    return false;
}

// For the start (end 0) or end (1) of the crease: among the cut lines whose
// crossing with it lies within t of that end (and within t of the cut line),
// the one whose nearer end is nearest to the crossing. A cut line stopping
// within t short of the crossing is lengthened onto it. The bound
// takes the crossing unless the crossing lies beyond the crease's end and
// the piece out to it crosses another cut line.
void end_bound_find(const zlineindex& cuts, zitem* crease, float t, int end, float* bound)
{
    const zgeomline_tag& rs = seg_of(crease);
    const float len = rs.length;
    const zcoord_tag tip = end == 0 ? rs.start : rs.end;
    zitem* best = nullptr;
    float best_gap = 1e30f, best_p = 0;
    zcoord_tag best_x{};
    bool best_at_start = false;
    const zsize_tag probe{tip.x - t, tip.x + t, tip.y - t, tip.y + t};
    cuts.query(probe, [&](zitem* k) {
        if (!is_cut(k) || k->kind != TLINE)
            return;
        const zgeomline_tag& ks = seg_of(k);
        zcoord_tag pts[2];
        const int n = crossings(rs, ks, t, pts);
        for (int i = 0; i < n; i++) {
            float p, o, q, oq;
            project(rs, pts[i], &p, &o);
            project(ks, pts[i], &q, &oq);
            if ((end == 0 ? std::fabs(p) : std::fabs(p - len)) > t || q < -t || q > ks.length + t)
                continue;
            const float ds = dist(ks.start, pts[i]), de = dist(ks.end, pts[i]);
            const float gap = std::min(ds, de);
            if (gap < best_gap) {
                best_gap = gap;
                best = k;
                best_p = p;
                best_x = pts[i];
                best_at_start = ds <= de;
            }
        }
    });
    if (!best)
        return;
    zgeomline_tag& ks = seg_of(best);
    if (best_gap > PT_TOL && best_gap <= t) {
        zgeomline_tag moved = ks;
        seg_end_to(&moved, best_at_start ? 0 : 1, best_x);
        if (moved.length >= ks.length)
            ks = moved;
    }
    const bool outside = end == 0 ? best_p < 0 : best_p > len;
    if (outside) {
        // Only cut lines can stand in the way; the crease itself is not among them.
        const float span = dist(tip, best_x);
        zgeomline_tag piece{};
        set_line(&piece, tip, best_x);
        const float grow = PIECE_NEAR;
        zsize_tag box{std::min(tip.x, best_x.x) - grow, std::max(tip.x, best_x.x) + grow,
                      std::min(tip.y, best_x.y) - grow, std::max(tip.y, best_x.y) + grow};
        bool crossed = false;
        if (span >= PT_TOL)
            cuts.query(box, [&](zitem* k) { crossed = crossed || piece_crossed_by(piece, k); });
        if (crossed)
            return;
    }
    *bound = best_p;
}

}  // namespace

float section_size_tolerance(const zitem* lines)
{
    zsize_tag all{1e11f, -1e11f, 1e11f, -1e11f};
    for (const zitem* it = lines; it; it = it->link) {
        zsize_tag b = box_of(it, 0);
        all.xmin = std::min(all.xmin, b.xmin);
        all.xmax = std::max(all.xmax, b.xmax);
        all.ymin = std::min(all.ymin, b.ymin);
        all.ymax = std::max(all.ymax, b.ymax);
    }
    if (all.xmin > all.xmax)
        return 0;
    return 0.014f * std::max(all.xmax - all.xmin, all.ymax - all.ymin);
}

bool segment_crosses_section(const zcoord_tag& a, const zcoord_tag& b, const zitem* lines)
{
    const float len = dist(a, b);
    if (len < PT_TOL)
        return false;
    zgeomline_tag s{};
    set_line(&s, a, b);
    for (const zitem* it = lines; it; it = it->link)
        if (piece_crossed_by(s, it))
            return true;
    return false;
}

bool crease_end_joins(const zitem* crease, const zitem* other, int end)
{
    if (!is_linearc(crease) || !is_linearc(other))
        return false;
    const zgeomline_tag& c = seg_of(crease);
    const zgeomline_tag& o = seg_of(other);
    const zcoord_tag p = end == 0 ? c.start : c.end;
    const bool at_start = std::fabs(p.x - o.start.x) <= PT_TOL && std::fabs(p.y - o.start.y) <= PT_TOL;
    const bool at_end = std::fabs(p.x - o.end.x) <= PT_TOL && std::fabs(p.y - o.end.y) <= PT_TOL;
    if (!at_start && !at_end)
        return false;
    zcoord_tag cd, od;
    if (end == 0)
        seg_start_dir(&c, &cd);
    else
        seg_end_dir(&c, &cd);
    if (at_start)
        seg_start_dir(&o, &od);
    else
        seg_end_dir(&o, &od);
    return std::fabs(cd.x * od.x + cd.y * od.y) > 0.98f;
}

void creases_join_collinear(zitem* cuts, zitem** creases, float fix_gap, float marker_size, zitem** problems)
{
    const zlineindex index(cuts);
    for (zitem* p = *creases; p; p = p->link) {
        bool joined = true;
        while (joined) {
            joined = false;
            for (zitem* q = p->link; q; q = q->link) {
                // A full circle has no ends to join at.
                if (!is_linearc(p) || !is_linearc(q) || is_full_circle(seg_of(p)) || is_full_circle(seg_of(q)))
                    continue;
                zgeomline_tag& ps = seg_of(p);
                zgeomline_tag qs = seg_of(q);
                const zcoord_tag qmid = point_on(qs, 0.5f * qs.length);
                float a, oa, b, ob, m, om;
                project(ps, qs.start, &a, &oa);
                project(ps, qs.end, &b, &ob);
                project(ps, qmid, &m, &om);
                if (std::fabs(oa) > PT_TOL || std::fabs(ob) > PT_TOL || std::fabs(om) > PT_TOL)
                    continue;
                const zgeomline_tag p_before = ps;
                if (a < 0 || b < 0) {
                    crease_reverse(p);
                    project(ps, qs.start, &a, &oa);
                    project(ps, qs.end, &b, &ob);
                }
                const zgeomline_tag q_before = qs;
                if (a > b) {
                    crease_reverse(q);
                    qs = seg_of(q);
                    std::swap(a, b);
                }
                auto undo = [&]() {
                    seg_of(p) = p_before;
                    seg_of(q) = q_before;
                };
                const float g0 = ps.length - PT_TOL, g1 = a + PT_TOL;
                const zgeomline_tag g = seg_piece(ps, std::min(g0, g1), std::max(g0, g1));
                zitem* gap_line = nullptr;
                if (a < 0 || g.length > JOIN_MAX_GAP || gap_blocked(g, index, *creases, p, q, &gap_line)) {
                    undo();
                    continue;
                }
                if (gap_line) {
                    gap_line->type = 14;
                } else if (a - ps.length < fix_gap) {
                    const zcoord_tag c = point_on(ps, 0.5f * (ps.length + a));
                    zitem* marker = item_new_circle(4, c.x, c.y, 2 * marker_size);
                    itemlist_append(problems, marker);
                }
                if (p->type != q->type) {
                    undo();
                    continue;
                }
                const float old_p = ps.length, old_q = qs.length;
                zgeomline_tag joined_seg = ps;
                seg_end_to(&joined_seg, 1, qs.end);
                if (joined_seg.length < old_p || joined_seg.length < old_q) {
                    undo();
                    continue;
                }
                ps = joined_seg;
                itemlist_unlink(q, creases);
                item_free(&q);
                joined = true;
                break;
            }
        }
    }
}

bool crease_near_contours(const zitem* crease, const zcontour* contours)
{
    if (!crease || crease->kind != TLINE)
        return false;
    const zgeomline_tag& rs = seg_of(crease);
    for (const zcontour* c = contours; c; c = c->next)
        for (const zitem* it = c->items; it; it = it->link)
            for (const zcoord_tag& e : {rs.start, rs.end}) {
                zcoord_tag foot;
                float along = 0, d = 0;
                item_nearest_point(&e, it, &foot, &along, &d);
                if (d <= CONTOUR_NEAR)
                    return true;
            }
    return false;
}

void crease_ends_adjust(zitem* cuts, float ext_crease, zitem** creases, zcontour** contours)
{
    const zlineindex index(cuts);
    for (zitem* r = *creases; r; r = r->link) {
        if (!is_linearc(r))
            continue;
        zgeomline_tag& rs = seg_of(r);
        const float len = rs.length;
        // An arc is fitted within half its radius, a full circle only at
        // its very ends.
        float t = ext_crease + PT_TOL;
        if (is_full_circle(rs))
            t = PT_TOL;
        else if (is_arc(rs) && 2 * t > rs.radius)
            t = 0.5f * rs.radius;
        float S = -FAR, E = len + FAR, Sx = -FAR, Ex = len + FAR;
        zcoord_tag near_start{}, near_end{};
        float best_s = 0.0201f, best_e = 0.0201f;
        index.query(box_of(r, t), [&](zitem* k) {
            if (!is_cut(k))
                return;
            const zgeomline_tag& ks = seg_of(k);
            for (const zcoord_tag& q : {ks.start, ks.end}) {
                const float ds = dist(q, rs.start), de = dist(q, rs.end);
                if (ds < best_s) {
                    best_s = ds;
                    near_start = q;
                }
                if (de < best_e) {
                    best_e = de;
                    near_end = q;
                }
            }
            zcoord_tag pts[2];
            const int n = crossings(rs, ks, t, pts);
            if (n == 0) {
                // A cut line running on from the crease's carrier without
                // crossing it bounds the end it lies beyond at its nearer end.
                float p1, o1, p2, o2;
                project(rs, ks.start, &p1, &o1);
                project(rs, ks.end, &p2, &o2);
                if (std::fabs(o1) <= CARRIER_NEAR && std::fabs(o2) <= CARRIER_NEAR) {
                    if (p1 < CARRIER_NEAR && p2 < CARRIER_NEAR && std::max(p1, p2) > S)
                        S = std::max(p1, p2);
                    if (p1 > len - CARRIER_NEAR && p2 > len - CARRIER_NEAR && std::min(p1, p2) < E)
                        E = std::min(p1, p2);
                }
            }
            for (int i = 0; i < n; i++) {
                float p, o, q, oq;
                project(rs, pts[i], &p, &o);
                project(ks, pts[i], &q, &oq);
                if (q <= -PT_TOL || q >= ks.length + PT_TOL)
                    continue;
                if (p < 0.05f && p > S)
                    S = p;
                if (p > len - 0.05f && p < E)
                    E = p;
                if (std::fabs(p) < std::fabs(Sx))
                    Sx = p;
                if (std::fabs(p - len) < std::fabs(Ex - len))
                    Ex = p;
            }
        });
        // Another crease that this one runs into bounds it there too. An end
        // already held by a cut line only takes a crossing that lies on the
        // other crease (within a margin growing with that end's distance).
        const bool s_found = S >= -t, e_found = E <= len + t;
        for (zitem* w = *creases; w; w = w->link) {
            if (w == r || !is_linearc(w))
                continue;
            const zgeomline_tag& ws = seg_of(w);
            // An arc of a small radius is met within its radius.
            const float tw = is_arc(ws) && t > 0.5f * ws.radius ? ws.radius : t;
            zcoord_tag pts[2];
            const int n = crossings(rs, ws, tw, pts);
            for (int i = 0; i < n; i++) {
                float p, o, q, oq;
                project(rs, pts[i], &p, &o);
                project(ws, pts[i], &q, &oq);
                if (q <= -tw || q >= ws.length + tw)
                    continue;
                const float ms = 0.05f * std::fabs(S) + PT_TOL, me = 0.05f * std::fabs(E - len) + PT_TOL;
                if (p < 0.05f && p > S && (!s_found || (q > -ms && q < ws.length + ms)))
                    S = p;
                if (p > len - 0.05f && p < E && (!e_found || (q > -me && q < ws.length + me)))
                    E = p;
            }
        }
        // An end that met nothing takes the crossing of the cut line that
        // comes nearest to it, that line lengthened onto it when it stops short.
        if (S < -t)
            end_bound_find(index, r, t, 0, &S);
        if (E > len + t)
            end_bound_find(index, r, t, 1, &E);
        // Another crease continuing this one ends it where they meet.
        bool start_joins = false, end_joins = false;
        for (zitem* w = *creases; w; w = w->link) {
            if (w == r || !is_linearc(w))
                continue;
            start_joins = start_joins || crease_end_joins(r, w, 0);
            end_joins = end_joins || crease_end_joins(r, w, 1);
        }
        if (start_joins)
            S = 0;
        if (end_joins)
            E = len;
        if (S < -t && E > len + t) {
            // A loose crease that ends on no contour leaves the creases
            // (line type 0), with or without a contour list to take its copy.
            if (r->type != 206) {
                if (!contours || !crease_near_contours(r, *contours)) {
                    if (contours) {
                        zitem* copy = item_copy(r);
                        copy->link = nullptr;
                        copy->pointage = CREASE_CONTOUR_POINTAGE;
                        zcontour* c = contour_new();
                        c->items = copy;
                        c->type = copy->type;
                        c->code = CREASE_CONTOUR_POINTAGE;
                        item_extent(copy, &c->box);
                        contourlist_append(c, contours);
                    }
                    r->type = 0;
                }
                r->pointage = CREASE_LOOSE_POINTAGE;
            }
            continue;
        }
        if (E > S + 1) {
            bool forced = false;
            if (std::fabs(S) > std::fabs(Sx) + PT_TOL) {
                S = Sx;
                forced = true;
            }
            if (std::fabs(E - len) > std::fabs(Ex - len) + PT_TOL && std::fabs(Ex - len) < t) {
                E = Ex;
                forced = true;
            }
            if (E > len / 2 + S) {
                const zgeomline_tag d = seg_piece(rs, S > -t ? S : 0, E < len + t ? E : len);
                if (d.length >= len - 0.5f || forced)
                    rs = d;
            }
        }
        if (best_s <= END_SNAP && dist(rs.start, near_start) <= END_SNAP)
            seg_end_to(&rs, 0, near_start);
        if (best_e <= END_SNAP && dist(rs.end, near_end) <= END_SNAP)
            seg_end_to(&rs, 1, near_end);
    }
}

void dense_cuts_on_creases_remove(const zitem* creases, zitem** cuts)
{
    zlineindex index(*cuts);
    bool marked = false;
    for (const zitem* c = creases; c; c = c->link) {
        if (!is_linearc(c) || seg_of(c).length <= DENSE_MIN_LENGTH)
            continue;
        // Within 0.005 of the crease itself (of its end points past its ends).
        auto on_crease = [&](const zcoord_tag& p) {
            zcoord_tag foot;
            float along = 0, d = 0;
            item_nearest_point(&p, c, &foot, &along, &d);
            return d <= PT_TOL;
        };
        std::vector<zitem*> on;
        int count = 0;
        index.query(box_of(c, PT_TOL), [&](zitem* k) {
            zcoord_tag m;
            item_mid_point(k, &m);
            if (!on_crease(m))
                return;
            count++;
            if (on_crease(item_start_point_val(k)) && on_crease(item_end_point_val(k)))
                on.push_back(k);
        });
        if (count <= DENSE_MIN_COUNT)
            continue;
        for (zitem* k : on) {
            k->type = 99;
            marked = true;
        }
    }
    if (!marked)
        return;
    // Cut lines of line type 261 (edge bands) are kept with those of type 1:
    // they are cut lines of the outline too, and dropping them would leave
    // the outline open wherever an edge band runs.
    zitem* kept = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = *cuts; it;) {
        zitem* next = it->link;
        it->link = nullptr;
        if ((it->kind == TLINE || it->kind == TBEZIER) && (it->type == 1 || it->type == 261))
            itemlist_append_tail(it, &kept, &tail);
        else
            item_free(&it);
        it = next;
    }
    *cuts = kept;
}

// Whether one of the two segments lies wholly along the other (within the
// point tolerance): a double line, which the double-line pass leaves once.
static bool cut_doubles(const zgeomline_tag& a, const zgeomline_tag& b)
{
    auto along = [](const zgeomline_tag& s, const zgeomline_tag& on) {
        for (const zcoord_tag& p : {s.start, s.end}) {
            float d, o;
            project(on, p, &d, &o);
            if (std::fabs(o) > PT_TOL || d < -PT_TOL || d > on.length + PT_TOL)
                return false;
        }
        return true;
    };
    return along(a, b) || along(b, a);
}

// A cut drawn twice along a fold is one cut there: its double is not
// another cut line that its far end meets, so both copies go (the
// double-line pass would have left one copy, and that one goes).
void cuts_on_folds_remove(const zitem* creases, zitem** cuts)
{
    const zlineindex index(*cuts);
    std::vector<zitem*> doomed;
    for (const zitem* f = creases; f; f = f->link) {
        if (!is_linearc(f))
            continue;
        const zgeomline_tag& fs = seg_of(f);
        // A cut that goes can leave another one along the same fold meeting
        // nothing: the fold is looked along again until a pass takes none.
        bool took = true;
        while (took) {
            took = false;
            index.query(box_of(f, FOLD_NEAR), [&](zitem* k) {
                if (!is_cut(k) || k->type == 99)
                    return;
                const zgeomline_tag& ks = seg_of(k);
                zcoord_tag m;
                item_mid_point(k, &m);
                float am, om, a1, o1, a2, o2;
                project(fs, m, &am, &om);
                project(fs, ks.start, &a1, &o1);
                project(fs, ks.end, &a2, &o2);
                // Within 0.2 of the fold itself: past its ends the distance
                // is taken to the end point.
                auto within = [&](const zcoord_tag& p) {
                    zcoord_tag foot;
                    float along = 0, d = 0;
                    item_nearest_point(&p, f, &foot, &along, &d);
                    return d <= FOLD_NEAR;
                };
                if (!within(m) || !within(ks.start) || !within(ks.end))
                    return;
                if (std::fabs(a1 - a2) <= std::fabs(o1 - o2))
                    return;
                const zcoord_tag far_end = std::fabs(o1) >= std::fabs(o2) ? ks.start : ks.end;
                bool met = false;
                zsize_tag probe{far_end.x - FOLD_MEET, far_end.x + FOLD_MEET, far_end.y - FOLD_MEET, far_end.y + FOLD_MEET};
                index.query(probe, [&](zitem* other) {
                    if (met || other == k || !is_cut(other) || other->type == 99 || cut_doubles(ks, seg_of(other)))
                        return;
                    zcoord_tag foot;
                    float along = 0, d = 0;
                    item_nearest_point(&far_end, other, &foot, &along, &d);
                    met = d <= FOLD_MEET;
                });
                if (!met) {
                    k->type = 99;   // out of later tests; removed below
                    doomed.push_back(k);
                    took = true;
                }
            });
        }
    }
    for (zitem* k : doomed) {
        itemlist_unlink(k, cuts);
        item_free(&k);
    }
}
