// Arc smoothing of the Illustrator export: the pending run of tangent arcs,
// the one cubic fitted through sample points of the run and checked by
// Newton's method against points of every arc, the splitting of long arcs
// into quarter pieces, and the conversion of exploded items. Geometry is
// computed in double; the items keep their single-precision fields.

#include "kernel/exchange/epsf_smooth.h"

#include <cmath>
#include <vector>

#include "kernel/exchange/epsf_export.h"
#include "kernel/exchange/export_out.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// Slightly above pi/2, so a sweep of exactly a quarter turn never divides to more than 1.
constexpr double QUARTER = 1.5707964;
constexpr double PIECE_ROUND = 0.95;
// About the cosine of 15 degrees: the largest bend allowed where two arcs meet, given unit
// direction vectors.
constexpr float JOIN_DOT = 0.966f;
// Larger than practical radii, so the first real radius compared with it replaces it.
constexpr float NO_RADIUS = 1e10f;
constexpr float TOL_SMALL_RADIUS = 10.0f;
constexpr float TOL_RADIUS_SHIFT = 2.5f;
constexpr float TOL_RADIUS_SCALE = 12.5f;
constexpr float TOL_SQUARED = 0.0025f;
constexpr int NEWTON_STEPS = 10;
constexpr double NEWTON_DONE = 1e-4;
constexpr double NEWTON_MAX_STEP = 0.2;
constexpr int16_t RUN_TYPE = 14;

struct dpoint {
    double x, y;
};

const zgeomline_tag& seg_of(const zitem* it)
{
    return item_as_line(it)->seg;
}

// The point of the arc at a fraction of its sweep.
dpoint arc_at(const zgeomline_tag& s, double f)
{
    double a = f * s.sweep;
    double vx = static_cast<double>(s.start.x) - s.centre.x;
    double vy = static_cast<double>(s.start.y) - s.centre.y;
    double c = std::cos(a);
    double n = std::sin(a);
    return dpoint{s.centre.x + vx * c - vy * n, s.centre.y + vx * n + vy * c};
}

// Sample k (1..2n) of the run: odd k the middle of a piece, even k its end.
dpoint epsf_out_run_sample(const std::vector<const zitem*>& pieces, int k)
{
    // Samples 1 and 2 belong to piece 1, samples 3 and 4 to piece 2: k = 3 gives 2.05 and k = 4
    // gives 2.55, both cut to 2. The extra 0.1 keeps odd k clear of the whole number.
    int piece = static_cast<int>((k + 1.1) * 0.5);
    const zgeomline_tag& s = seg_of(pieces[static_cast<size_t>(piece - 1)]);
    if (k % 2 == 1)
        return arc_at(s, 0.5);
    return dpoint{s.end.x, s.end.y};
}

struct cubic {
    dpoint p0, c1, c2, c3;   // x(t) = p0 + c1 t + c2 t^2 + c3 t^3
    dpoint at(double t) const
    {
        return dpoint{p0.x + t * (c1.x + t * (c2.x + t * c3.x)), p0.y + t * (c1.y + t * (c2.y + t * c3.y))};
    }
    dpoint d1(double t) const
    {
        return dpoint{c1.x + t * (2 * c2.x + 3 * t * c3.x), c1.y + t * (2 * c2.y + 3 * t * c3.y)};
    }
    dpoint d2(double t) const
    {
        return dpoint{2 * c2.x + 6 * t * c3.x, 2 * c2.y + 6 * t * c3.y};
    }
};

double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Newton's method on the derivative of the squared distance from the curve
// to q, starting at t; false when it diverges or ends farther than tol.
bool epsf_out_fit_check(const cubic& cu, dpoint q, double t, double tol)
{
    // f1 and f2 are half the first and second derivatives of the squared distance; the halves
    // cancel in the quotient. Running out of steps is no failure by itself, since the distance
    // test at the end still decides.
    for (int step = 0; step < NEWTON_STEPS; ++step) {
        dpoint p = cu.at(t);
        dpoint v = cu.d1(t);
        dpoint w = cu.d2(t);
        double dx = p.x - q.x;
        double dy = p.y - q.y;
        double f1 = dx * v.x + dy * v.y;
        double f2 = v.x * v.x + v.y * v.y + dx * w.x + dy * w.y;
        // Refuses a step longer than the whole parameter range. It also catches f2 = 0 with f1 not
        // 0, so the zero case below is left with h = 0, a point already stationary.
        if (std::fabs(f1) > std::fabs(f2))
            return false;
        double h = f2 != 0.0 ? f1 / f2 : 0.0;
        if (std::fabs(h) > NEWTON_MAX_STEP)
            return false;
        t -= h;
        if (std::fabs(h) < NEWTON_DONE)
            break;
    }
    dpoint p = cu.at(t);
    double d2 = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
    return d2 <= tol;
}

zitem* bezier_new(const zcoord_tag& start, const zcoord_tag& c1, const zcoord_tag& c2, const zcoord_tag& end)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    if (it == nullptr)
        return nullptr;
    zbezier* b = item_as_bezier(it);
    b->start = start;
    b->control1 = c1;
    b->control2 = c2;
    b->end = end;
    return it;
}

// The run becomes the one arc.
void run_start(zitem* arc)
{
    // The old run pointer is overwritten without being freed, so the run must be empty here. The
    // state owns the arc from now on. Its own handles are stored as the current cubic, which lets
    // a run of one arc be written without a fit.
    zepsfoutstate& s = epsfout;
    arc->link = nullptr;
    s.run = arc;
    s.run_last = arc;
    s.run_count = 1;
    s.run_min_radius = NO_RADIUS;
    arc_bezier_handles(&seg_of(arc), &s.c1, &s.c2);
    s.end = seg_of(arc).end;
}

} // namespace

int epsf_arc_pieces(float sweep)
{
    // The cast cuts off the fraction: 90 degrees gives 1.95 and so 1 piece, 100 degrees gives
    // about 2.06 and so 2. A sweep near zero gives 0, which callers must treat as one piece.
    return static_cast<int>(std::fabs(static_cast<double>(sweep)) / QUARTER + PIECE_ROUND);
}

float epsf_fit_tolerance(float r)
{
    // The scale meets the constant at r = 10, where q is 1. At r = 5, q is 0.6 and the result
    // 0.0009, a distance of 0.03 against 0.05 for large radii.
    if (r < TOL_SMALL_RADIUS) {
        float q = (r + TOL_RADIUS_SHIFT) / TOL_RADIUS_SCALE;
        return q * q * TOL_SQUARED;
    }
    return TOL_SQUARED;
}

void epsf_smooth_reset()
{
    itemlist_free(&epsfout.run);
    epsfout.run_last = nullptr;
    epsfout.run_count = 0;
    epsfout.run_min_radius = NO_RADIUS;
    itemlist_free(&epsfout.pending);
}

void epsf_out_run_flush()
{
    zepsfoutstate& s = epsfout;
    // An empty run writes nothing, so callers may flush at every break in the path without asking
    // first.
    if (s.run == nullptr)
        return;
    // The start point exists only in the first arc and must be read before the list is freed; the
    // other three points are kept in the state.
    zcoord_tag start{};
    item_start_point(s.run, &start);
    itemlist_free(&s.run);
    s.run_last = nullptr;
    s.run_count = 0;
    s.run_min_radius = NO_RADIUS;
    zitem* b = bezier_new(start, s.c1, s.c2, s.end);
    if (b == nullptr)
        return;
    b->type = RUN_TYPE;
    b->pointage = 0;
    char code[7] = "      ";
    epsf_out_item(b, code);
}

bool epsf_out_fit_run(const zitem* run, int n, float min_radius, zcoord_tag* c1, zcoord_tag* c2)
{
    std::vector<const zitem*> pieces;
    pieces.reserve(static_cast<size_t>(n));
    for (const zitem* it = run; it != nullptr && static_cast<int>(pieces.size()) < n; it = it->link)
        pieces.push_back(it);
    // One arc needs no fit, and a list shorter than n would leave the samples below without a
    // piece.
    if (n < 2 || static_cast<int>(pieces.size()) != n)
        return false;
    double tol = epsf_fit_tolerance(min_radius);
    const zgeomline_tag& first = seg_of(pieces.front());
    const zgeomline_tag& last = seg_of(pieces.back());
    dpoint p0{first.start.x, first.start.y};
    dpoint p3{last.end.x, last.end.y};
    // Picks the samples nearest one third and two thirds of the run, mirrored about its middle.
    // Each arc gets an equal share of t, whatever its length. For n = 2, k1 = 1 and k2 = 3, the
    // middles of both arcs, at t = 0.25 and 0.75; for n = 3 they are 2 and 4, at 1/3 and 2/3.
    int k1 = static_cast<int>(std::floor(n / 1.5 + 0.5));
    int k2 = 2 * n - k1;
    double t1 = static_cast<double>(k1) / (2.0 * n);
    double t2 = static_cast<double>(k2) / (2.0 * n);
    dpoint s1 = epsf_out_run_sample(pieces, k1);
    dpoint s2 = epsf_out_run_sample(pieces, k2);
    // t c1 + t^2 c2 + t^3 c3 = sample - P0 at t1, t2 and 1 (Cramer's rule).
    double d = det3(t1, t1 * t1, t1 * t1 * t1, t2, t2 * t2, t2 * t2 * t2, 1, 1, 1);
    // With n at least 2, t1 and t2 are distinct and lie strictly between 0 and 1, so the
    // determinant is nonzero but for rounding; the test guards the divisions.
    if (d == 0.0)
        return false;
    // Each unknown replaces its own column of the matrix by the right-hand side. The matrix
    // depends only on t, so x and y share d.
    auto solve = [&](double r1, double r2, double r3, double* a, double* b, double* c) {
        *a = det3(r1, t1 * t1, t1 * t1 * t1, r2, t2 * t2, t2 * t2 * t2, r3, 1, 1) / d;
        *b = det3(t1, r1, t1 * t1 * t1, t2, r2, t2 * t2 * t2, 1, r3, 1) / d;
        *c = det3(t1, t1 * t1, r1, t2, t2 * t2, r2, 1, 1, r3) / d;
    };
    cubic cu{p0, {}, {}, {}};
    solve(s1.x - p0.x, s2.x - p0.x, p3.x - p0.x, &cu.c1.x, &cu.c2.x, &cu.c3.x);
    solve(s1.y - p0.y, s2.y - p0.y, p3.y - p0.y, &cu.c1.y, &cu.c2.y, &cu.c3.y);
    static constexpr double fractions[] = {0.25, 0.5, 0.75, 1.0};
    for (int i = 1; i <= n; ++i) {
        const zgeomline_tag& s = seg_of(pieces[static_cast<size_t>(i - 1)]);
        for (double f : fractions) {
            // The end of the last arc is met by construction at t = 1. The ends of earlier arcs
            // are checked, which covers the joints.
            if (f == 1.0 && i == n)
                continue;
            // The starting guess follows the equal shares of t: the middle of arc 2 of 2 starts at
            // 0.75. One failed point rejects the whole fit, and the outputs stay untouched.
            if (!epsf_out_fit_check(cu, arc_at(s, f), (i - 1 + f) / n, tol))
                return false;
        }
    }
    // Turns the power form into Bezier control points: P0 + c1/3, then P0 + (2 c1 + c2)/3.
    dpoint q1{p0.x + cu.c1.x / 3.0, p0.y + cu.c1.y / 3.0};
    dpoint q2{q1.x + (cu.c1.x + cu.c2.x) / 3.0, q1.y + (cu.c1.y + cu.c2.y) / 3.0};
    *c1 = zcoord_tag{static_cast<float>(q1.x), static_cast<float>(q1.y)};
    *c2 = zcoord_tag{static_cast<float>(q2.x), static_cast<float>(q2.y)};
    return true;
}

void epsf_out_arc_split(const zitem* arc, int n, bool write_now, zitem** pending)
{
    if (n < 1)
        n = 1;
    const zgeomline_tag& whole = seg_of(arc);
    zcoord_tag from = whole.start;
    zitem** tail = pending;
    // Finds the end of the list so that pieces go behind what is already there; pending may be
    // null when the pieces are written at once.
    while (tail != nullptr && *tail != nullptr)
        tail = &(*tail)->link;
    for (int i = 1; i <= n && out_writable(); ++i) {
        zitem* piece = item_copy(arc);
        if (piece == nullptr)
            return;
        piece->link = nullptr;
        zgeomline_tag& s = item_as_line(piece)->seg;
        s.sweep = whole.sweep / static_cast<float>(n);
        s.length = std::fabs(s.sweep) * whole.radius;
        s.start = from;
        // The last piece takes the stored end, so the outline closes without a rounding gap. Inner
        // ends are computed from the whole arc, so errors do not add up from piece to piece.
        if (i == n) {
            s.end = whole.end;
        } else {
            dpoint e = arc_at(whole, static_cast<double>(i) / n);
            s.end = zcoord_tag{static_cast<float>(e.x), static_cast<float>(e.y)};
        }
        from = s.end;
        // The run takes over the piece and the flush frees it, hence the continue past item_free.
        // The caller must have flushed the run beforehand, or its arcs would be lost.
        if (write_now) {
            run_start(piece);
            epsf_out_run_flush();
            continue;
        }
        zcoord_tag c1{}, c2{};
        arc_bezier_handles(&s, &c1, &c2);
        zitem* b = bezier_new(s.start, c1, c2, s.end);
        if (b != nullptr) {
            b->line = arc->line;
            b->type = arc->type;
            b->pointage = arc->pointage;
            *tail = b;
            tail = &b->link;
        }
        item_free(&piece);
    }
}

void epsf_out_arc_enter(zitem* arc)
{
    zepsfoutstate& s = epsfout;
    arc->link = nullptr;
    const zgeomline_tag& a = seg_of(arc);
    int n = epsf_arc_pieces(a.sweep);
    // A long arc never joins a run. The pending run is written first to keep the path order, and
    // the arc is freed here because the split works on copies.
    if (n >= 2) {
        epsf_out_run_flush();
        epsf_out_arc_split(arc, n, true, nullptr);
        item_free(&arc);
        return;
    }
    if (s.run == nullptr) {
        run_start(arc);
        return;
    }
    const zgeomline_tag& l = seg_of(s.run_last);
    bool joins = s.run_count < EPSF_RUN_MAX && point_same(&l.end, &a.start);
    if (joins) {
        zcoord_tag u{}, v{};
        seg_dir_at(&l, &l.end, &u);
        seg_dir_at(&a, &a.start, &v);
        joins = u.x * v.x + u.y * v.y >= JOIN_DOT;
    }
    if (joins) {
        // The new arc's radius is left out; it enters the minimum when the next arc is tried.
        float min_radius = s.run_min_radius < l.radius ? s.run_min_radius : l.radius;
        // Linked on trial, since the fit walks the list. run_last and the stored cubic change only
        // on success, so a refused arc leaves the run's last good cubic ready to write.
        s.run_last->link = arc;
        zcoord_tag c1{}, c2{};
        if (epsf_out_fit_run(s.run, s.run_count + 1, min_radius, &c1, &c2)) {
            s.run_last = arc;
            ++s.run_count;
            s.run_min_radius = min_radius;
            s.c1 = c1;
            s.c2 = c2;
            s.end = a.end;
            return;
        }
        // Without this unlinking the flush below would free the new arc along with the run, just
        // before run_start uses it.
        s.run_last->link = nullptr;
    }
    epsf_out_run_flush();
    run_start(arc);
}

void epsf_out_explode_convert(zitem** list)
{
    zitem* out = nullptr;
    zitem** tail = &out;
    zitem* it = *list;
    *list = nullptr;
    while (it != nullptr) {
        // Saved first because the item may be freed below. Its link is then cleared so that an
        // item kept as it is does not drag the unconverted rest into the output.
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind == TLINE && seg_of(it).radius > 0.0f) {
            const zgeomline_tag& s = seg_of(it);
            int n = epsf_arc_pieces(s.sweep);
            if (n > 1) {
                epsf_out_arc_split(it, n, false, tail);
                item_free(&it);
            } else {
                zcoord_tag c1{}, c2{};
                arc_bezier_handles(&s, &c1, &c2);
                zitem* line = item_new_collinear_line(&s.start, &s.end, &c1, &c2, it->type, it->subtype, it->pointage);
                zitem* made = line;
                // No line came back, so the arc is written as a curve instead. If that fails too,
                // the arc drops out of the list.
                if (made == nullptr) {
                    made = bezier_new(s.start, c1, c2, s.end);
                    if (made != nullptr) {
                        made->type = it->type;
                        made->pointage = it->pointage;
                    }
                }
                if (made != nullptr)
                    made->line = it->line;
                // s refers into this item, so it may be freed only after the last use of s and of
                // the line number.
                item_free(&it);
                if (made != nullptr)
                    *tail = made;
            }
        } else if (it->kind == TBEZIER) {
            const zbezier* b = item_as_bezier(it);
            zitem* line =
                item_new_collinear_line(&b->start, &b->end, &b->control1, &b->control2, it->type, it->subtype, it->pointage);
            if (line != nullptr) {
                line->line = it->line;
                item_free(&it);
                *tail = line;
            } else {
                *tail = it;
            }
        } else {
            *tail = it;
        }
        // Steps over whatever this item added, be it nothing, one item or all the pieces of a
        // split arc, so that tail again points at the empty end.
        while (*tail != nullptr)
            tail = &(*tail)->link;
        it = next;
    }
    *list = out;
}
