// Face triangulation. Holes are bridged first (innermost slit first, to the
// nearest vertex on their left within a growing band), then each simple
// piece is split along a diagonal that runs from the vertex nearest to an
// inside point straight into the polygon, each bridge and diagonal leaving
// both its ends into the inside corner there. Pieces are handled on a work
// stack, first piece first, so a long polygon cannot exhaust the C stack.

#include "kernel/fold3d/face_triangulate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/item_measure.h"

namespace {

constexpr float same_tol = 0.005f;

struct zslit {
    int32_t first;
    int32_t second;
};

struct ztriwork {
    const zcoord_tag* points;
    int32_t* triangles;
    int32_t ntri;
    int32_t capacity;
    int32_t mode;
};

// A piece of the polygon still to be cut: its positions and the slits in it.
struct zpiece {
    std::vector<int32_t> pos;
    std::vector<zslit> slits;
    bool holes_done;
};

bool same(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::fabs(a.x - b.x) <= same_tol && std::fabs(a.y - b.y) <= same_tol;
}

double dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

void triangle_add(ztriwork* w, int32_t a, int32_t b, int32_t c)
{
    if (w->ntri >= w->capacity) {
        w->capacity = 2 * w->capacity + 8;
        w->triangles = static_cast<int32_t*>(std::realloc(w->triangles, sizeof(int32_t) * 3 * w->capacity));
    }
    int32_t* t = w->triangles + 3 * w->ntri++;
    t[0] = a;
    t[1] = b;
    t[2] = c;
}

const zcoord_tag& pt(const ztriwork* w, const std::vector<int32_t>& pos, size_t i)
{
    return w->points[pos[i]];
}

// Distance of p from the segment a-b.
double seg_dist(const zcoord_tag& p, const zcoord_tag& a, const zcoord_tag& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// 0 on the boundary (within tol), 1 inside, 2 outside.
int locate(const ztriwork* w, const std::vector<int32_t>& pos, const zcoord_tag& p, double tol)
{
    const size_t n = pos.size();
    bool in = false;
    for (size_t i = 0; i < n; ++i) {
        const zcoord_tag& a = pt(w, pos, i);
        const zcoord_tag& b = pt(w, pos, (i + 1) % n);
        if (seg_dist(p, a, b) <= tol)
            return 0;
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (static_cast<double>(p.y) - a.y) * (b.x - a.x) / (static_cast<double>(b.y) - a.y);
            if (x > p.x)
                in = !in;
        }
    }
    return in ? 1 : 2;
}

// A point inside the polygon: the middle of the widest inside span of a
// few horizontal scan lines.
bool inside_point(const ztriwork* w, const std::vector<int32_t>& pos, zcoord_tag* out)
{
    const size_t n = pos.size();
    float ymin = 1e30f, ymax = -1e30f;
    for (size_t i = 0; i < n; ++i) {
        ymin = std::min(ymin, pt(w, pos, i).y);
        ymax = std::max(ymax, pt(w, pos, i).y);
    }
    double best = 0.0;
    bool found = false;
    std::vector<double> xs;
    static const double fractions[] = {0.5, 0.3, 0.7, 0.1, 0.9, 0.4, 0.6, 0.2, 0.8};
    for (double f : fractions) {
        const double y = ymin + f * (ymax - ymin);
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            const zcoord_tag& a = pt(w, pos, i);
            const zcoord_tag& b = pt(w, pos, (i + 1) % n);
            if ((a.y > y) != (b.y > y))
                xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (static_cast<double>(b.y) - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            if (xs[k + 1] - xs[k] > best) {
                best = xs[k + 1] - xs[k];
                *out = {static_cast<float>((xs[k] + xs[k + 1]) / 2), static_cast<float>(y)};
                found = true;
            }
        }
        if (found && best > 0.04)
            break;
    }
    return found;
}

// Crossings of the segment p-q with the polygon's edges (all edges, or the
// open sequence without the closing edge), as distances along the segment
// with the sine of the angle there; the edge index comes along.
struct zcross {
    double along;
    double sine;
    size_t edge;
};

void crossings(const ztriwork* w, const std::vector<int32_t>& pos, const zcoord_tag& p, const zcoord_tag& q,
               bool closed, std::vector<zcross>* out)
{
    out->clear();
    const size_t n = pos.size();
    const double sx = q.x - p.x, sy = q.y - p.y;
    const double len = std::hypot(sx, sy);
    if (len <= 0)
        return;
    const double ux = sx / len, uy = sy / len;
    const double sxmin = std::min(p.x, q.x) - same_tol, sxmax = std::max(p.x, q.x) + same_tol;
    const double symin = std::min(p.y, q.y) - same_tol, symax = std::max(p.y, q.y) + same_tol;
    const size_t edges = closed ? n : n - 1;
    for (size_t i = 0; i < edges; ++i) {
        const zcoord_tag& a = pt(w, pos, i);
        const zcoord_tag& b = pt(w, pos, (i + 1) % n);
        if (std::max(a.x, b.x) < sxmin || std::min(a.x, b.x) > sxmax || std::max(a.y, b.y) < symin
            || std::min(a.y, b.y) > symax)
            continue;
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double el = std::hypot(ex, ey);
        if (el <= 0)
            continue;
        const double vx = ex / el, vy = ey / el;
        const double sine = ux * vy - uy * vx;
        const double ax = a.x - p.x, ay = a.y - p.y;
        if (std::fabs(sine) < 1e-9) {
            // Parallel: when on the segment's carrier, the edge ends inside it count.
            if (std::fabs(ax * uy - ay * ux) > same_tol)
                continue;
            for (const zcoord_tag* e : {&a, &b}) {
                const double t = (e->x - p.x) * ux + (e->y - p.y) * uy;
                if (t >= -same_tol && t <= len + same_tol)
                    out->push_back({t, 0.0, i});
            }
            continue;
        }
        // p + t·u = a + s·v
        const double t = (ax * vy - ay * vx) / sine;
        const double s = (ax * uy - ay * ux) / sine;
        if (t < -same_tol || t > len + same_tol || s < -same_tol || s > el + same_tol)
            continue;
        out->push_back({t, sine, i});
    }
}

// Twice the signed area of the triangle a, b, c (positive when c lies left
// of a to b).
double area2(const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& c)
{
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y)
           - (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
}

// Orientation of the piece: +1 counter-clockwise, -1 clockwise.
double piece_sense(const ztriwork* w, const std::vector<int32_t>& pos)
{
    double a = 0.0;
    const size_t n = pos.size();
    for (size_t i = 0; i < n; ++i) {
        const zcoord_tag& u = pt(w, pos, i);
        const zcoord_tag& v = pt(w, pos, (i + 1) % n);
        a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
    }
    return a < 0 ? -1.0 : 1.0;
}

// Whether the diagonal from position i towards q leaves i into the inside
// wedge between its two edges. A slit end shares its point with another
// position whose wedge differs, so the point alone cannot tell.
bool diagonal_in_wedge(const ztriwork* w, const std::vector<int32_t>& pos, size_t i, const zcoord_tag& q,
                       double sense)
{
    const size_t n = pos.size();
    const zcoord_tag& a = pt(w, pos, i);
    const zcoord_tag& prev = pt(w, pos, (i + n - 1) % n);
    const zcoord_tag& next = pt(w, pos, (i + 1) % n);
    if (same(a, prev) || same(a, next))
        return true;
    if (sense * area2(a, next, prev) >= 0)  // convex or straight corner
        return sense * area2(a, q, prev) > 0 && sense * area2(q, a, next) > 0;
    return !(sense * area2(a, q, next) >= 0 && sense * area2(q, a, prev) >= 0);
}

// sense: the piece's orientation (piece_sense).
bool diagonal_ok(const ztriwork* w, const std::vector<int32_t>& pos, size_t i, size_t j, double tol, double sense)
{
    const zcoord_tag& p = pt(w, pos, i);
    const zcoord_tag& q = pt(w, pos, j);
    if (!diagonal_in_wedge(w, pos, i, q, sense) || !diagonal_in_wedge(w, pos, j, p, sense))
        return false;
    const double len = dist(p, q);
    std::vector<zcross> xs;
    crossings(w, pos, p, q, true, &xs);
    const size_t n = pos.size();
    for (const zcross& c : xs) {
        const bool hard = c.along > 0.012 && c.along < len - 0.012;
        const bool soft = c.along > 0.004 && c.along < len - 0.004 && std::fabs(c.sine) > 0.1;
        if (!hard && !soft)
            continue;
        const zcoord_tag& a = pt(w, pos, c.edge);
        const zcoord_tag& b = pt(w, pos, (c.edge + 1) % n);
        if (same(a, p) || same(a, q) || same(b, p) || same(b, q))
            continue;
        return false;
    }
    const zcoord_tag mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
    const int where = locate(w, pos, mid, same_tol);
    return tol >= 0.01 ? where == 1 : where <= 1;
}

// The part of the segment inside the polygon decides in mode 2.
bool diagonal_ok_mode2(const ztriwork* w, const std::vector<int32_t>& pos, size_t i, size_t j)
{
    const zcoord_tag& p = pt(w, pos, i);
    const zcoord_tag& q = pt(w, pos, j);
    const double len = dist(p, q);
    std::vector<zcross> xs;
    crossings(w, pos, p, q, true, &xs);
    std::vector<double> cuts{0.0, len};
    for (const zcross& c : xs)
        cuts.push_back(std::clamp(c.along, 0.0, len));
    std::sort(cuts.begin(), cuts.end());
    double inside = 0.0;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double a = cuts[k], b = cuts[k + 1];
        if (b - a <= 1e-9)
            continue;
        const double m = (a + b) / 2 / len;
        const zcoord_tag mp{static_cast<float>(p.x + m * (q.x - p.x)), static_cast<float>(p.y + m * (q.y - p.y))};
        if (locate(w, pos, mp, 1e-6) == 1)
            inside += b - a;
    }
    if (inside >= 0.01)
        return inside >= len - 0.01;
    const zcoord_tag mid{(p.x + q.x) / 2, (p.y + q.y) / 2};
    return locate(w, pos, mid, same_tol) <= 1;
}

bool repeated(const ztriwork* w, const std::vector<int32_t>& pos, size_t i)
{
    for (size_t k = 0; k < pos.size(); ++k)
        if (k != i && same(pt(w, pos, k), pt(w, pos, i)))
            return true;
    return false;
}

double boundary_path(const ztriwork* w, const std::vector<int32_t>& pos, size_t a, size_t b)
{
    const size_t n = pos.size();
    if (a > b)
        std::swap(a, b);
    double inner = 0.0, total = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double e = dist(pt(w, pos, k), pt(w, pos, (k + 1) % n));
        total += e;
        if (k >= a && k < b)
            inner += e;
    }
    return std::min(inner, total - inner);
}

// Preferred partner of the start vertex in mode 2; false when none.
bool partner_mode2(const ztriwork* w, const std::vector<int32_t>& pos, size_t nearest, size_t* start,
                   size_t* partner)
{
    const size_t n = pos.size();
    std::vector<size_t> candidates{nearest};
    for (size_t k = 0; k < n; ++k)
        candidates.push_back(k);
    for (size_t s : candidates) {
        if (repeated(w, pos, s))
            continue;
        const zcoord_tag& sp = pt(w, pos, s);
        const zcoord_tag& nx = pt(w, pos, (s + 1) % n);
        const zcoord_tag& pv = pt(w, pos, (s + n - 1) % n);
        double best = 1e11;
        bool found = false;
        for (size_t v = 0; v < n; ++v) {
            if (v == s || v == (s + 1) % n || v == (s + n - 1) % n)
                continue;
            const zcoord_tag& vp = pt(w, pos, v);
            if (dist(vp, sp) <= same_tol || dist(vp, nx) <= same_tol || dist(vp, pv) <= same_tol
                || repeated(w, pos, v))
                continue;
            const double path = boundary_path(w, pos, s, v);
            const double rating = path > 0 ? dist(vp, sp) / path : 1e11;
            if (rating < best && diagonal_ok_mode2(w, pos, s, v)) {
                best = rating;
                *partner = v;
                found = true;
            }
        }
        if (found) {
            *start = s;
            return true;
        }
    }
    return false;
}

// The vertex straight ahead of the start vertex into the polygon.
size_t partner_ahead(const ztriwork* w, const std::vector<int32_t>& pos, size_t s, zcoord_tag inner)
{
    const size_t n = pos.size();
    const zcoord_tag& sp = pt(w, pos, s);
    const zcoord_tag& pv = pt(w, pos, (s + n - 1) % n);
    const zcoord_tag& nx = pt(w, pos, (s + 1) % n);
    double l1 = dist(pv, sp), l2 = dist(sp, nx);
    if (l1 > 0 && l2 > 0) {
        const double t1x = (sp.x - pv.x) / l1, t1y = (sp.y - pv.y) / l1;
        const double t2x = (nx.x - sp.x) / l2, t2y = (nx.y - sp.y) / l2;
        double bx = t2x - t1x, by = t2y - t1y;
        double bl = std::hypot(bx, by);
        if (bl < 1e-6) {
            bx = -t1y;
            by = t1x;
            bl = 1.0;
        }
        bx /= bl;
        by /= bl;
        const double proj = std::fabs((inner.x - sp.x) * bx + (inner.y - sp.y) * by);
        if (proj > same_tol) {
            for (double sign : {1.0, -1.0}) {
                const zcoord_tag c{static_cast<float>(sp.x + sign * bx * proj),
                                   static_cast<float>(sp.y + sign * by * proj)};
                if (locate(w, pos, c, same_tol) == 1) {
                    inner = c;
                    break;
                }
            }
        }
    }
    const double dl = dist(sp, inner);
    size_t best_v = (s + n / 2) % n;
    if (dl <= 0)
        return best_v;
    const double dx = (inner.x - sp.x) / dl, dy = (inner.y - sp.y) / dl;
    double best = 1e30;
    for (size_t v = 0; v < n; ++v) {
        if (v == s)
            continue;
        const zcoord_tag& vp = pt(w, pos, v);
        const double rx = vp.x - inner.x, ry = vp.y - inner.y;
        const double proj = rx * dx + ry * dy;
        if (proj <= same_tol)
            continue;
        const double lat = std::fabs(rx * dy - ry * dx);
        const double rating = proj + 2 * lat + (lat > proj ? 6 * lat : 0.0);
        if (rating < best) {
            best = rating;
            best_v = v;
        }
    }
    return best_v;
}

void split_at(const std::vector<int32_t>& pos, size_t a, size_t b, std::vector<int32_t>* one,
              std::vector<int32_t>* two)
{
    if (a > b)
        std::swap(a, b);
    one->assign(pos.begin() + a, pos.begin() + b + 1);
    two->assign(pos.begin() + b, pos.end());
    two->insert(two->end(), pos.begin(), pos.begin() + a + 1);
}

// Without slits a point listed twice is a pinch where two lobes of the
// outline touch. No diagonal may start there, so a lobe behind it could never
// be cut off: the piece is parted at the pinch instead, the lobe (from the
// first listing up to the second) and the rest each becoming a piece of
// their own. False when the piece has no pinch with three points each side.
bool pinch_split(const ztriwork* w, const zpiece& piece, std::vector<zpiece>* stack)
{
    const std::vector<int32_t>& pos = piece.pos;
    const size_t n = pos.size();
    for (size_t a = 0; a + 3 < n; ++a)
        for (size_t b = a + 3; b < n && n - (b - a) >= 3; ++b) {
            if (!same(pt(w, pos, a), pt(w, pos, b)))
                continue;
            zpiece lobe{{pos.begin() + a, pos.begin() + b}, {}, true};
            zpiece rest{{pos.begin(), pos.begin() + a + 1}, {}, true};
            rest.pos.insert(rest.pos.end(), pos.begin() + b + 1, pos.end());
            stack->push_back(std::move(rest));
            stack->push_back(std::move(lobe));
            return true;
        }
    return false;
}

// Cuts one simple piece by one diagonal; pushes the two pieces (or emits
// the triangle) and reports whether anything is left to do.
void polygon_triangulate(ztriwork* w, zpiece& piece, std::vector<zpiece>* stack)
{
    const std::vector<int32_t>& pos = piece.pos;
    const size_t n = pos.size();
    if (n < 3)
        return;
    if (n == 3) {
        triangle_add(w, pos[0], pos[1], pos[2]);
        return;
    }
    if (w->mode == triangulate_no_slits && pinch_split(w, piece, stack))
        return;
    zcoord_tag inner{};
    const bool has_inner = inside_point(w, pos, &inner);
    size_t start = 0;
    size_t partner = n / 2;
    bool try_cut = true;
    if (has_inner) {
        double best = 1e11;
        for (size_t k = 0; k < n; ++k) {
            if (w->mode == triangulate_no_slits && repeated(w, pos, k))
                continue;
            const double d = dist(pt(w, pos, k), inner);
            if (d < best) {
                best = d;
                start = k;
            }
        }
        if (w->mode == triangulate_no_slits) {
            if (!partner_mode2(w, pos, start, &start, &partner))
                return;
        } else {
            partner = partner_ahead(w, pos, start, inner);
        }
    } else if (w->mode == triangulate_no_slits) {
        try_cut = false;
    }
    size_t da = 0, db = 2;
    bool found = false;
    if (try_cut) {
        const double sense = piece_sense(w, pos);
        for (double tol : {0.01, 0.004}) {
            for (size_t i = 0; i < n && !found; ++i) {
                const size_t e = (start + i) % n;
                for (size_t j = 0; j < n && !found; ++j) {
                    const size_t o = (partner + j) % n;
                    const size_t gap = e > o ? e - o : o - e;
                    if (gap < 2 || gap > n - 2)
                        continue;
                    if (diagonal_ok(w, pos, e, o, tol, sense)) {
                        da = e;
                        db = o;
                        found = true;
                    }
                }
            }
            if (found)
                break;
        }
    }
    if (!found) {
        da = 0;
        db = 2;
    }
    zpiece one{{}, {}, true}, two{{}, {}, true};
    split_at(pos, da, db, &one.pos, &two.pos);
    stack->push_back(std::move(two));
    stack->push_back(std::move(one));
}

// Whether the segment from t to h crosses an edge of the open sequence.
// Every edge whose box meets the segment's is intersected, whichever way it
// runs: a filter on the edge's direction or on its lying left of h alone
// would miss edges that cross the bridge running upwards or reaching past h.
bool bridge_crosses(const ztriwork* w, const std::vector<int32_t>& pos, const zcoord_tag& t, const zcoord_tag& h)
{
    const double len = dist(t, h);
    const double ylo = std::min(t.y, h.y), yhi = std::max(t.y, h.y);
    const double xlo = std::min(t.x, h.x), xhi = std::max(t.x, h.x);
    for (size_t i = 0; i + 1 < pos.size(); ++i) {
        const zcoord_tag& a = pt(w, pos, i);
        const zcoord_tag& b = pt(w, pos, i + 1);
        if (std::max(a.x, b.x) < xlo - same_tol || std::min(a.x, b.x) > xhi + same_tol)
            continue;
        if (!(std::max(a.y, b.y) >= ylo - same_tol && std::min(a.y, b.y) <= yhi + same_tol))
            continue;
        std::vector<int32_t> edge{pos[i], pos[i + 1]};
        std::vector<zcross> xs;
        crossings(w, edge, t, h, false, &xs);
        for (const zcross& c : xs)
            if (c.along > same_tol && c.along < len - same_tol)
                return true;
    }
    return false;
}

// Bridges the innermost hole of the first run of nested slits; false when
// no target was found (the piece is then cut as it is).
bool polygon_split_holes(ztriwork* w, zpiece& piece, std::vector<zpiece>* stack)
{
    const std::vector<int32_t>& pos = piece.pos;
    const std::vector<zslit>& slits = piece.slits;
    size_t k = 0;
    while (k + 1 < slits.size() && slits[k + 1].second < slits[k].second)
        ++k;
    const zslit s = slits[k];
    if (s.second - s.first < 2)
        return false;
    size_t hi = s.first + 1;
    for (int32_t i = s.first + 1; i < s.second; ++i)
        if (pt(w, pos, i).x < pt(w, pos, hi).x)
            hi = i;
    const zcoord_tag h = pt(w, pos, hi);
    // A vertex of a hole still to be bridged is no target: the split would
    // cut that hole's slit in two and leave the hole unbridged.
    std::vector<bool> blocked(pos.size(), false);
    for (size_t j = k + 1; j < slits.size(); ++j)
        for (int32_t i = slits[j].first + 1; i < slits[j].second; ++i)
            blocked[i] = true;
    const double sense = piece_sense(w, pos);
    double c = 0.01;
    long target = -1;
    while (target < 0 && c < 160.0) {
        float best_x = -1e30f;
        for (size_t i = 0; i < pos.size(); ++i) {
            const zcoord_tag& q = pt(w, pos, i);
            if (blocked[i] || std::fabs(q.y - h.y) >= c || !(q.x < h.x) || !(q.x > best_x))
                continue;
            if (!diagonal_in_wedge(w, pos, i, h, sense) || !diagonal_in_wedge(w, pos, hi, q, sense))
                continue;
            if (c >= 50.0 && bridge_crosses(w, pos, q, h))
                continue;
            best_x = q.x;
            target = static_cast<long>(i);
        }
        if (target >= 0 && bridge_crosses(w, pos, pt(w, pos, target), h))
            target = -1;
        c = 1.3 * c + 1.0;
    }
    if (target < 0)
        return false;
    const size_t a = std::min(hi, static_cast<size_t>(target));
    const size_t b = std::max(hi, static_cast<size_t>(target));
    const size_t n1 = b - a + 1;
    const size_t n2 = pos.size() - b + a + 1;
    if (n1 < 3 || n2 < 3)
        return false;
    zpiece one{{}, {}, false}, two{{}, {}, false};
    split_at(pos, a, b, &one.pos, &two.pos);
    for (size_t j = k + 1; j < slits.size(); ++j) {
        const zslit r = slits[j];
        if (r.first <= s.second)
            continue;
        const bool in_one = static_cast<size_t>(r.first) >= a && static_cast<size_t>(r.second) <= b;
        const bool in_two = (static_cast<size_t>(r.first) >= b || static_cast<size_t>(r.first) <= a)
                            && (static_cast<size_t>(r.second) >= b || static_cast<size_t>(r.second) <= a);
        if (in_one) {
            one.slits.push_back({static_cast<int32_t>(r.first - a), static_cast<int32_t>(r.second - a)});
        } else if (in_two) {
            auto renum = [&](int32_t p) {
                return static_cast<int32_t>(static_cast<size_t>(p) >= b ? p - b : p + (pos.size() - b));
            };
            zslit q{renum(r.first), renum(r.second)};
            if (q.first > q.second)
                std::swap(q.first, q.second);
            two.slits.push_back(q);
        }
    }
    one.holes_done = one.slits.empty();
    two.holes_done = two.slits.empty();
    stack->push_back(std::move(two));
    stack->push_back(std::move(one));
    return true;
}

// The slit pairs in the order found; room for count / 2 + 1 of them, a slit
// past that is not recorded (its hole is then cut as part of the outline).
std::vector<zslit> slits_find(const zcoord_tag* p, int32_t count)
{
    std::vector<zslit> out;
    const size_t room = static_cast<size_t>(count) / 2 + 1;
    for (int32_t j = 0; j < count; ++j) {
        for (int32_t i = j + 1; i < count; ++i) {
            if (!same(p[i], p[j]))
                continue;
            bool slit = false;
            if (i > j + 3 && same(p[j + 1], p[i - 1]) && std::fabs(p[j + 1].y - p[j].y) <= same_tol
                && p[j + 1].x < p[j].x - 0.04f)
                slit = true;
            if (!slit && j > 0 && i < count - 1 && same(p[j - 1], p[i + 1])
                && std::fabs(p[j - 1].y - p[j].y) <= same_tol && p[j - 1].x > p[j].x + 0.04f)
                slit = true;
            if (slit) {
                if (out.size() >= room)
                    return out;
                out.push_back({j, i});
                if (i == j + 2)
                    break;
            }
        }
    }
    return out;
}

}  // namespace

int32_t* face_triangulate(const zcoord_tag* points, int32_t count, int32_t mode, int32_t* ntri)
{
    *ntri = 0;
    if (count < 3 || points == nullptr)
        return nullptr;
    ztriwork w{points, nullptr, 0, count + 6, mode};
    w.triangles = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 3 * w.capacity));
    std::vector<zpiece> stack(1);
    stack[0].pos.resize(count);
    for (int32_t i = 0; i < count; ++i)
        stack[0].pos[i] = i;
    if (mode != triangulate_no_slits)
        stack[0].slits = slits_find(points, count);
    stack[0].holes_done = stack[0].slits.empty();
    while (!stack.empty()) {
        zpiece piece = std::move(stack.back());
        stack.pop_back();
        if (!piece.holes_done && polygon_split_holes(&w, piece, &stack))
            continue;
        polygon_triangulate(&w, piece, &stack);
    }
    *ntri = w.ntri;
    if (w.ntri == 0) {
        std::free(w.triangles);
        return nullptr;
    }
    return w.triangles;
}

float itemlist_sum_by_type(const zitem* items, int16_t type)
{
    float sum = 0.0f;
    for (const zitem* it = items; it; it = it->link)
        if (it->type == type)
            sum += item_length(it);
    return sum;
}

bool itemlist_has_type(const zitem* items, int16_t type)
{
    for (const zitem* it = items; it; it = it->link)
        if (it->type == type)
            return true;
    return false;
}
