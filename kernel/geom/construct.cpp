// Constructive geometry: the meeting of a ray with a line or arc segment.
// Intersections are computed in double from the single-precision records and
// judged with the kernel's tolerance of 0.005; parameters along the ray are
// lengths from its start.

#include "kernel/geom/construct.h"

#include <cmath>

#include "kernel/geom/segment.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr double RAY_LENGTH = 100.0;

struct ray_hits {
    int count;        // 0, 1 or 2
    double param[2];  // along the ray from its start, ascending
};

// True when the point at angle phi (about the arc's centre) lies on the arc,
// allowing the tolerance as a distance at either end.
bool arc_holds_angle(const zgeomline_tag* seg, double phi)
{
    double r = seg->radius;
    double a0 = std::atan2(static_cast<double>(seg->start.y) - seg->centre.y,
                           static_cast<double>(seg->start.x) - seg->centre.x);
    double sweep = seg->sweep;
    if (std::fabs(sweep) >= geom_2pi_d - 1e-6)
        return true;
    double slack = r > 0.0 ? geom_tol / r : 0.0;
    double d = phi - a0;
    if (sweep >= 0.0) {
        d = std::fmod(d, geom_2pi_d);
        if (d < 0.0)
            d += geom_2pi_d;
        return d <= sweep + slack || d >= geom_2pi_d - slack;
    }
    d = std::fmod(-d, geom_2pi_d);
    if (d < 0.0)
        d += geom_2pi_d;
    return d <= -sweep + slack || d >= geom_2pi_d - slack;
}

void add_hit(ray_hits* h, double t)
{
    h->param[h->count++] = t;
    if (h->count == 2 && h->param[0] > h->param[1])
        std::swap(h->param[0], h->param[1]);
}

// Meetings of the unbounded line through p with direction (ux, uy) and the
// segment (bounded unless unbounded is set).
ray_hits ray_meet(const zcoord_tag* p, double ux, double uy, const zgeomline_tag* seg, bool unbounded)
{
    ray_hits h{0, {0.0, 0.0}};
    double px = p->x, py = p->y;
    if (seg->radius < 0.0f) {
        double ax = seg->start.x, ay = seg->start.y;
        double vx = static_cast<double>(seg->end.x) - ax, vy = static_cast<double>(seg->end.y) - ay;
        double len = std::hypot(vx, vy);
        if (len < geom_tol)
            return h;
        double denom = ux * vy - uy * vx;
        if (std::fabs(denom) < 1e-6 * len)  // parallel within float precision
            return h;
        double wx = ax - px, wy = ay - py;
        double t = (wx * vy - wy * vx) / denom;
        double s = (wx * uy - wy * ux) / denom;
        double slack = geom_tol / len;
        if (unbounded || (s >= -slack && s <= 1.0 + slack))
            add_hit(&h, t);
        return h;
    }
    double r = seg->radius;
    if (std::fabs(seg->sweep) * r < geom_tol && !unbounded)
        return h;
    double cx = seg->centre.x, cy = seg->centre.y;
    double wx = px - cx, wy = py - cy;
    double b = wx * ux + wy * uy;
    double c = wx * wx + wy * wy - r * r;
    double disc = b * b - c;
    // A ray that passes within the tolerance of the circle touches it.
    double dist = std::fabs(wx * uy - wy * ux);
    if (disc < 0.0 && dist > r + geom_tol)
        return h;
    double root = disc > 0.0 ? std::sqrt(disc) : 0.0;
    double ts[2] = {-b - root, -b + root};
    int n = root > 0.0 ? 2 : 1;
    for (int i = 0; i < n; i++) {
        double x = px + ts[i] * ux - cx, y = py + ts[i] * uy - cy;
        if (unbounded || arc_holds_angle(seg, std::atan2(y, x)))
            add_hit(&h, ts[i]);
    }
    return h;
}

// Chooses a meeting: mode 0 the nearest not behind the start (one at the start
// skipped when another lies ahead); mode 1 also accepts one behind, the
// nearest to the start, when none lies ahead.
bool pick_ahead(const ray_hits& h, int mode, double* t)
{
    const double tol = geom_tol;
    int ahead = -1;
    for (int i = 0; i < h.count; i++) {
        if (h.param[i] >= -tol) {
            ahead = i;
            break;
        }
    }
    if (ahead >= 0) {
        if (std::fabs(h.param[ahead]) < tol && ahead + 1 < h.count && h.param[ahead + 1] > tol)
            ahead++;
        *t = h.param[ahead];
        return true;
    }
    if (mode == 1 && h.count > 0) {
        *t = h.param[h.count - 1];  // both behind: the larger is the nearer
        return true;
    }
    return false;
}

}  // namespace

void ray_hit_seg(const zcoord_tag* p, float angle, const zgeomline_tag* seg, bool unbounded,
                 bool accept_degenerate, zcoord_tag* out)
{
    double ux = std::cos(static_cast<double>(angle));
    double uy = std::sin(static_cast<double>(angle));
    if (accept_degenerate && seg->length < geom_tol) {
        zgeomline_tag ray;
        zcoord_tag q{static_cast<float>(p->x + RAY_LENGTH * ux), static_cast<float>(p->y + RAY_LENGTH * uy)};
        seg_set_line(&ray, p, &q);
        float along = 0.0f, offset = 0.0f;
        seg_project_point(&ray, &seg->start, out, &along, &offset);
        return;
    }
    double t = 0.0;
    if (!pick_ahead(ray_meet(p, ux, uy, seg, unbounded), 0, &t) &&
        !pick_ahead(ray_meet(p, ux, uy, seg, true), 1, &t)) {
        msgcode_set("UILCON");
        return;
    }
    out->x = static_cast<float>(p->x + t * ux);
    out->y = static_cast<float>(p->y + t * uy);
}
