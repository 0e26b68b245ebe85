// Curve conversions: a cubic bezier becomes arcs through three sampled
// points per piece, with passes adding pieces until the joints and the end
// tangents agree within a turn limit derived from the tolerance and no piece
// strays from the curve by more than the tolerance; arcs are
// split into smaller arcs, flattened into lines and chains into one bezier.

#include "kernel/geom/curve_convert.h"

#include <algorithm>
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

// Whether a line/arc segment is an arc so nearly straight that
// item_flat_arc_to_line makes it a line.
bool seg_flat_arc(const zgeomline_tag& s)
{
    const float r = s.radius;
    if (r < 0.0f)
        return false;
    if (r < geom_tol)
        return true;
    const float l = s.length;
    return (5e-6f * r + geom_tol > l * l / (8.0f * r)) && (std::fabs(s.sweep) < geom_pi || l < geom_tol);
}

// The cubic in power form, B(t) = ((a t + b) t + c) t + d, for the dense
// samples of the error test (the pieces' own points come from bez_at).
struct cubic_poly {
    double ax, bx, cx, dx, ay, by, cy, dy;
};

cubic_poly cubic_poly_of(const zcoord_tag* p0, const zcoord_tag* p1, const zcoord_tag* p2, const zcoord_tag* p3)
{
    cubic_poly c;
    c.ax = -p0->x + 3.0 * p1->x - 3.0 * p2->x + p3->x;
    c.bx = 3.0 * p0->x - 6.0 * p1->x + 3.0 * p2->x;
    c.cx = 3.0 * (p1->x - static_cast<double>(p0->x));
    c.dx = p0->x;
    c.ay = -p0->y + 3.0 * p1->y - 3.0 * p2->y + p3->y;
    c.by = 3.0 * p0->y - 6.0 * p1->y + 3.0 * p2->y;
    c.cy = 3.0 * (p1->y - static_cast<double>(p0->y));
    c.dy = p0->y;
    return c;
}

// The distance of points to one piece as it is given out (a nearly straight
// arc as its line): for an arc to its circle when the point lies within the
// sweep, else to the nearer end; for a line to the segment. An arc's circle
// counts as wide as the float radius and the distances of the float ends
// from the float centre disagree (by thousandths for a flat arc of a few
// hundred), so that it holds whichever of them a reader draws it with.
struct piece_gauge {
    bool line;
    double sx, sy, ex, ey, cx, cy, r, dir, dx, dy, l2;
    bool wide;
    double slop;

    explicit piece_gauge(const zgeomline_tag& g)
        : line(g.radius < 0.0f || g.sweep == 0.0f || seg_flat_arc(g)), sx(g.start.x), sy(g.start.y),
          ex(g.end.x), ey(g.end.y), cx(g.centre.x), cy(g.centre.y), r(g.radius),
          dir(g.sweep < 0.0f ? -1.0 : 1.0), dx(ex - sx), dy(ey - sy), l2(dx * dx + dy * dy),
          wide(std::fabs(static_cast<double>(g.sweep)) > geom_pi_d), slop(0.0)
    {
        if (!line)
            slop = std::fmax(std::fabs(std::sqrt((sx - cx) * (sx - cx) + (sy - cy) * (sy - cy)) - r),
                             std::fabs(std::sqrt((ex - cx) * (ex - cx) + (ey - cy) * (ey - cy)) - r));
    }

    double dist(double qx, double qy) const
    {
        const double px = qx - sx, py = qy - sy;
        if (line) {
            const double along = px * dx + py * dy;
            if (along <= 0.0 || l2 <= 0.0)
                return std::sqrt(px * px + py * py);
            if (along >= l2)
                return std::sqrt((qx - ex) * (qx - ex) + (qy - ey) * (qy - ey));
            return std::fabs(px * dy - py * dx) / std::sqrt(l2);
        }
        const double ux = sx - cx, uy = sy - cy, vx = ex - cx, vy = ey - cy, wx = qx - cx, wy = qy - cy;
        const double c1 = dir * (ux * wy - uy * wx), c2 = dir * (wx * vy - wy * vx);
        if (wide ? (c1 >= 0.0 || c2 >= 0.0) : (c1 >= 0.0 && c2 >= 0.0))
            return std::fabs(std::sqrt(wx * wx + wy * wy) - r) + slop;
        return std::sqrt(std::fmin(px * px + py * py, (qx - ex) * (qx - ex) + (qy - ey) * (qy - ey)));
    }
};

// Samples of the error test per piece.
constexpr int stray_steps = 16;

// Whether the cubic between two samples at t0 and t1 (distances f0 and f1
// from the piece) may leave the band of the tolerance. The curve stays within
// (t1 - t0)^2 / 8 * |B''| of its chord (B'' is linear, so its larger end
// bounds it), and along the chord the distance to a line or an end point
// grows to no more than the larger end's, to a circle of radius r by no more
// than chord^2 / (4 r) inwards; an interval the bound cannot clear is halved.
bool interval_strays(const piece_gauge& pg, const cubic_poly& c, double t0, double x0, double y0, double f0,
                     double t1, double x1, double y1, double f1, double tol, int depth)
{
    const double h = t1 - t0;
    const double s0x = 6.0 * c.ax * t0 + 2.0 * c.bx, s0y = 6.0 * c.ay * t0 + 2.0 * c.by;
    const double s1x = 6.0 * c.ax * t1 + 2.0 * c.bx, s1y = 6.0 * c.ay * t1 + 2.0 * c.by;
    const double bend = h * h / 8.0 * std::sqrt(std::fmax(s0x * s0x + s0y * s0y, s1x * s1x + s1y * s1y));
    const double chord2 = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
    const double sag = pg.line ? 0.0 : chord2 / (4.0 * std::fmax(pg.r - std::fmax(f0, f1), 1e-9));
    if (std::fmax(f0, f1) + bend + sag <= tol)
        return false;
    if (depth >= 6)
        return std::fmax(f0, f1) > tol;
    const double tm = 0.5 * (t0 + t1);
    const double xm = ((c.ax * tm + c.bx) * tm + c.cx) * tm + c.dx;
    const double ym = ((c.ay * tm + c.by) * tm + c.cy) * tm + c.dy;
    const double fm = pg.dist(xm, ym);
    if (fm > tol)
        return true;
    return interval_strays(pg, c, t0, x0, y0, f0, tm, xm, ym, fm, tol, depth + 1) ||
           interval_strays(pg, c, tm, xm, ym, fm, t1, x1, y1, f1, tol, depth + 1);
}

// Whether the stretch [a, b] of the cubic surely lies within the band of the
// tolerance about the piece: nine samples inside a band narrowed by the most
// the curve can bend away from the chord between two of them and the most
// such a chord can dip into a circle, and no turn the other way round the
// centre. Compares squares only; false leaves the question to the full test.
bool piece_surely_holds(const piece_gauge& pg, const cubic_poly& c, double a, double b, double tol, double gx,
                        double gy, bool gap)
{
    constexpr int steps = 8;
    const double h = (b - a) / steps;
    const double s0x = 6.0 * c.ax * a + 2.0 * c.bx, s0y = 6.0 * c.ay * a + 2.0 * c.by;
    const double s1x = 6.0 * c.ax * b + 2.0 * c.bx, s1y = 6.0 * c.ay * b + 2.0 * c.by;
    const double bend = h * h / 8.0 * std::sqrt(std::fmax(s0x * s0x + s0y * s0y, s1x * s1x + s1y * s1y));
    double qx[steps + 1], qy[steps + 1];
    double chord2 = 0.0;
    for (int k = 0; k <= steps; ++k) {
        const double t = k == steps ? b : a + k * h;
        qx[k] = ((c.ax * t + c.bx) * t + c.cx) * t + c.dx;
        qy[k] = ((c.ay * t + c.by) * t + c.cy) * t + c.dy;
        if (k > 0)
            chord2 = std::fmax(chord2, (qx[k] - qx[k - 1]) * (qx[k] - qx[k - 1]) + (qy[k] - qy[k - 1]) * (qy[k] - qy[k - 1]));
    }
    double lim = tol - bend;
    if (!pg.line) {
        if (pg.r <= 2.0 * tol)
            return false;
        lim -= chord2 / (4.0 * (pg.r - tol));
    }
    if (lim <= 0.0)
        return false;
    const double lim2 = lim * lim;
    const double rlim = lim - pg.slop;
    if (!pg.line && rlim <= 0.0)
        return false;
    const double lo2 = (pg.r - rlim) * (pg.r - rlim), hi2 = (pg.r + rlim) * (pg.r + rlim);
    const double ux = pg.sx - pg.cx, uy = pg.sy - pg.cy, vx = pg.ex - pg.cx, vy = pg.ey - pg.cy;
    double pside = gx * uy - gy * ux;
    for (int k = 0; k <= steps; ++k) {
        const double px = qx[k] - pg.sx, py = qy[k] - pg.sy;
        const double ex2 = (qx[k] - pg.ex) * (qx[k] - pg.ex) + (qy[k] - pg.ey) * (qy[k] - pg.ey);
        if (pg.line) {
            const double along = px * pg.dx + py * pg.dy;
            if (along <= 0.0 || pg.l2 <= 0.0) {
                if (px * px + py * py > lim2)
                    return false;
            } else if (along >= pg.l2) {
                if (ex2 > lim2)
                    return false;
            } else {
                const double across = px * pg.dy - py * pg.dx;
                if (across * across > lim2 * pg.l2)
                    return false;
            }
            continue;
        }
        const double wx = qx[k] - pg.cx, wy = qy[k] - pg.cy;
        const double c1 = pg.dir * (ux * wy - uy * wx), c2 = pg.dir * (wx * vy - wy * vx);
        if (pg.wide ? (c1 >= 0.0 || c2 >= 0.0) : (c1 >= 0.0 && c2 >= 0.0)) {
            const double w2 = wx * wx + wy * wy;
            if (w2 < lo2 || w2 > hi2)
                return false;
        } else if (std::fmin(px * px + py * py, ex2) > lim2) {
            return false;
        }
        if (gap) {
            const double side = gx * wy - gy * wx;
            if (k > 0 && (side > 0.0) != (pside > 0.0)) {
                const double pwx = qx[k - 1] - pg.cx, pwy = qy[k - 1] - pg.cy;
                const double f = pside / (pside - side);
                if (gx * (pwx + f * (wx - pwx)) + gy * (pwy + f * (wy - pwy)) > 0.0)
                    return false;
            }
            pside = side;
        }
    }
    return true;
}

// Whether the stretch [a, b] of the cubic leaves the band of the tolerance
// about the piece g, taken as it is given out. A stretch inside the band also
// brings every point of the piece within the tolerance of the stretch: it
// runs from one end of the piece to the other, so it passes every foot on the
// line, and every direction from the centre in between unless it went round
// the other way (a hook whose three points an arc joins the long way round),
// which shows as a crossing of the ray from the centre through the middle of
// the directions the arc leaves out.
bool piece_strays(const zgeomline_tag& g, const cubic_poly& c, double a, double b, float tol)
{
    const piece_gauge pg(g);
    const double ux = pg.sx - pg.cx, uy = pg.sy - pg.cy, vx = pg.ex - pg.cx, vy = pg.ey - pg.cy;
    // The ray through the gap of the arc: against the middle of a sweep below
    // half a circle, along it above; across the start when the ends are opposite.
    double gx = ux + vx, gy = uy + vy;
    if (std::fabs(static_cast<double>(g.sweep)) < geom_pi_d) {
        gx = -gx;
        gy = -gy;
    }
    if (gx * gx + gy * gy < 1e-12 * (ux * ux + uy * uy)) {
        gx = pg.dir * uy;
        gy = -pg.dir * ux;
    }
    const bool gap = !pg.line && std::fabs(g.sweep) < geom_2pi;
    if (piece_surely_holds(pg, c, a, b, tol, gx, gy, gap))
        return false;
    int winding = 0;
    double pside = gx * uy - gy * ux;
    double pt = a, px = 0.0, py = 0.0, pf = 0.0;
    const double h = (b - a) / stray_steps;
    for (int k = 0; k <= stray_steps; ++k) {
        const double t = k == stray_steps ? b : a + k * h;
        const double qx = ((c.ax * t + c.bx) * t + c.cx) * t + c.dx;
        const double qy = ((c.ay * t + c.by) * t + c.cy) * t + c.dy;
        const double f = pg.dist(qx, qy);
        if (f > tol)
            return true;
        if (gap) {
            const double wx = qx - pg.cx, wy = qy - pg.cy;
            const double side = gx * wy - gy * wx;
            if (k > 0 && (side > 0.0) != (pside > 0.0)) {
                const double pwx = px - pg.cx, pwy = py - pg.cy;
                const double u = pside / (pside - side);
                if (gx * (pwx + u * (wx - pwx)) + gy * (pwy + u * (wy - pwy)) > 0.0)
                    winding += side > 0.0 ? 1 : -1;
            }
            pside = side;
        }
        if (k > 0 && interval_strays(pg, c, pt, px, py, pf, t, qx, qy, f, tol, 0))
            return true;
        pt = t;
        px = qx;
        py = qy;
        pf = f;
    }
    return winding != 0;
}

// A piece of a pass. Most passes fail at a joint, which needs only the
// side an arc turns to, so an arc's sweep (an arc tangent) is worked out
// only where a length, a distance or the output needs it.
struct pass_piece {
    zgeomline_tag g;
    zcoord_tag turn;
    zcoord_tag s, e;  // the pass's points at the ends of the piece's stretch
    bool open;        // an arc whose sweep and length are still to be worked out
    bool built;       // made in this pass
};

zgeomline_tag& piece_complete(pass_piece& p)
{
    if (p.open) {
        seg_arc_3points_sweep(&p.turn, &p.g);
        p.open = false;
    }
    return p.g;
}

// The cubic of one conversion with the tolerance it is held to.
struct cubic_job {
    const zcoord_tag *p0, *p1, *p2, *p3;
    cubic_poly poly;
    float tol;
};

// The arc (or line) from s through the cubic's point at the middle of
// [a, b] to e, split in halves where it strays, down to a bounded depth
// (a stretch that small lies within any tolerance the conversion is given),
// appended to out with the index of the pass piece it stands for.
struct split_piece {
    zgeomline_tag g;
    int from;
};

void stretch_pieces(const cubic_job& job, double a, double b, const zcoord_tag& s, const zcoord_tag& e, int depth,
                    int from, std::vector<split_piece>& out)
{
    const double mid = 0.5 * (a + b);
    const zcoord_tag m = bez_at(job.p0, job.p1, job.p2, job.p3, mid);
    pass_piece p{};
    p.open = piece_seg(s, m, e, &p.g, &p.turn);
    piece_complete(p);
    if (depth >= 10 || !piece_strays(p.g, job.poly, a, b, job.tol)) {
        out.push_back({p.g, from});
        return;
    }
    stretch_pieces(job, a, mid, s, m, depth + 1, from, out);
    stretch_pieces(job, mid, b, m, e, depth + 1, from, out);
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
    const cubic_job job{p0, p1, p2, p3, cubic_poly_of(p0, p1, p2, p3), tol};
    int n = 1;
    const int max_pieces = cap > 4 ? cap : 4;
    bridge_pass bp;
    if (bridge_mode != 0)
        bp = bridge_pass_for(doc, bridge_mode, point_dist(p0->x, p0->y, p3->x, p3->y));
    // The pieces of a pass are made as its tests reach them and become items
    // once a pass holds. Any joint failing fails the pass, so the joint that
    // failed last (as a share of the curve) is tried first: the passes that
    // fail then make few pieces. The count grows every pass, and a pass of
    // max_pieces or more is not tested at its joints and ends, so the rounds
    // are bounded; the cap guards the bridge rule.
    static std::vector<pass_piece> segs;
    static std::vector<split_piece> kept;
    kept.clear();
    double hot = 0.5;
    for (int round = 0; round < 64; ++round) {
        segs.assign(static_cast<size_t>(n), pass_piece{});
        auto piece = [&](int i) -> pass_piece& {
            pass_piece& p = segs[static_cast<size_t>(i - 1)];
            if (!p.built) {
                p.s = (i == 1) ? *p0 : bez_at(p0, p1, p2, p3, static_cast<double>(i - 1) / n);
                const zcoord_tag m = bez_at(p0, p1, p2, p3, (2.0 * i - 1.0) / (2.0 * n));
                p.e = (i == n) ? *p3 : bez_at(p0, p1, p2, p3, static_cast<double>(i) / n);
                p.open = piece_seg(p.s, m, p.e, &p.g, &p.turn);
                p.built = true;
            }
            return p;
        };
        // The bridge rule needs the length of every piece, held or not.
        if (bridge_mode != 0)
            for (int i = 1; i <= n; ++i)
                piece(i);
        const bool tested = n < max_pieces && round < 63;
        bool fail = false;
        if (tested) {
            const float len1 = piece_complete(piece(1)).length;
            const float t = (tol > len1) ? 0.2f : std::fmin(0.2f, 8.0f * tol * k / len1);
            if (n < cap && n > 1) {
                const int first = std::min(std::max(static_cast<int>(hot * n), 1), n - 1);
                for (int q = 0; q < n - 1 && !fail; ++q) {
                    const int j = q == 0 ? first : (q < first ? q : q + 1);
                    const zgeomline_tag& prev = piece(j).g;
                    const zgeomline_tag& cur = piece(j + 1).g;
                    zcoord_tag de, ds;
                    seg_dir_at(&prev, &prev.end, &de);
                    seg_dir_at(&cur, &cur.start, &ds);
                    const float turn = std::fabs(vec_cross(&de, &ds));
                    if (turn > 1.9f * t) {
                        fail = true;
                        hot = static_cast<double>(j) / n;
                    }
                }
            }
            if (!fail && n < 4) {
                const zgeomline_tag& sf = piece(1).g;
                const zgeomline_tag& sl = piece(n).g;
                zcoord_tag ds, de;
                seg_dir_at(&sf, &sf.start, &ds);
                seg_dir_at(&sl, &sl.end, &de);
                if (h0 >= geom_tol && std::fabs(vec_cross(&t0, &ds)) > t)
                    fail = true;
                if (h1 >= geom_tol && std::fabs(vec_cross(&t1, &de)) > t)
                    fail = true;
            }
            // A pass that holds at its joints and ends must also stay near the curve.
            for (int i = 1; i <= n && !fail; ++i)
                fail = piece_strays(piece_complete(piece(i)), job.poly, static_cast<double>(i - 1) / n,
                                    static_cast<double>(i) / n, tol);
        }
        if (!fail) {
            // An untested pass (at the piece cap) is held to the tolerance too:
            // a piece that strays is split until its halves hold.
            for (int i = 1; i <= n; ++i) {
                pass_piece& p = piece(i);
                const zgeomline_tag& g = piece_complete(p);
                const double a = static_cast<double>(i - 1) / n, b = static_cast<double>(i) / n;
                if (!tested && piece_strays(g, job.poly, a, b, tol))
                    stretch_pieces(job, a, b, p.s, p.e, 1, i, kept);
                else
                    kept.push_back({g, i});
            }
            zitem* tail = nullptr;
            for (const split_piece& g : kept) {
                zitem* item = new_piece(pointage, (typed && g.from != (n + 1) / 2) ? outer_type : type, subtype);
                if (item == nullptr)
                    break;
                item_as_line(item)->seg = g.g;
                itemlist_append_tail(item, &result, &tail);
            }
            if (bridge_mode != 0)
                pass_bridges(result, static_cast<int>(kept.size()), bp);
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
    if (seg_flat_arc(s)) {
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
