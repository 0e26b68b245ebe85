// Arcs fitted to points: the arc through three points and the elliptic-arc
// step rule used when a map that scales unequally cuts arcs into pieces.

#include "kernel/geom/arc_fit.h"

#include <cmath>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

// Fits arcs to three points in two ways and counts the pieces for an unequally scaled arc.
// seg_arc_3points uses the turn from s-m to m-e, half the arc's sweep: the shape step derives
// radius and centre from its sine and cosine, and the sweep step, valid only after a true answer,
// adds angle and length. The capped fit solves for the centre on the chord's bisector instead.
bool seg_arc_3points_shape(const zcoord_tag* s, const zcoord_tag* m, const zcoord_tag* e,
                           zgeomline_tag* out, zcoord_tag* turn)
{
    zcoord_tag u1, u2, u3;
    float d1, d2, d3;
    point_unit_dir(s, m, &u1, &d1);
    point_unit_dir(m, e, &u2, &d2);
    point_unit_dir(s, e, &u3, &d3);
    float ct = 1.0f, st = 0.0f;
    if (d1 >= geom_tol && d2 >= geom_tol) {
        ct = vec_dot(u1, u2);
        st = vec_cross(&u1, &u2);
    }
    out->start = *s;
    out->end = *e;
    if (std::fabs(st) < geom_angle_tol) {
        // Without a sine, ct tells doubling back (-1) from running straight on (1); coincident
        // points keep the preset 1 and end as a line.
        if (ct <= 0.0f && point_same(s, e)) {
            out->radius = d1 * 0.5f;
            out->centre.x = s->x + u1.x * d1 * 0.5f;
            out->centre.y = s->y + u1.y * d1 * 0.5f;
            out->sweep = geom_2pi;
            out->length = geom_2pi * out->radius;
            return false;
        }
        out->radius = -1.0f;
        out->sweep = 0.0f;
        out->centre = *s;
        out->length = point_dist(s->x, s->y, e->x, e->y);
        return false;
    }
    // The turn at m lies at least geom_angle_tol clear of 0 and of half a
    // circle, so its side (and the sweep's) is the sign of st alone.
    float sigma = st < 0.0f ? -1.0f : 1.0f;
    out->radius = d3 / (2.0f * std::fabs(st));
    zcoord_tag mid = point_mid(*s, *e);
    // A negative ct puts the centre across the chord, as a sweep over half a circle needs. For
    // (1,0), (0,1), (-1,0), ct = 0 and st = 1 give radius 2 / 2 = 1 and centre (0,0).
    out->centre.x = mid.x + sigma * out->radius * ct * (-u3.y);
    out->centre.y = mid.y + sigma * out->radius * ct * u3.x;
    out->sweep = sigma;
    out->length = 0.0f;
    *turn = zcoord_tag{ct, st};
    return true;
}

void seg_arc_3points_sweep(const zcoord_tag* turn, zgeomline_tag* out)
{
    float len, theta;
    vec_polar(turn->x, turn->y, &len, &theta);
    float th = theta > geom_pi ? theta - geom_2pi : theta;
    out->sweep = 2.0f * th;
    out->length = out->radius * std::fabs(out->sweep);
}

void seg_arc_3points(const zcoord_tag* s, const zcoord_tag* m, const zcoord_tag* e,
                     zgeomline_tag* out)
{
    zcoord_tag turn;
    if (seg_arc_3points_shape(s, m, e, out, &turn))
        seg_arc_3points_sweep(&turn, out);
}

void ellipse_arc_steps(float a, float sweep, float x, float y, float c, float* step, int* count)
{
    float ex = std::fabs(x), ey = std::fabs(y);
    float big = ex > ey ? ex : ey;
    float small = ex > ey ? ey : ex;
    *step = sweep;
    if (big * a < geom_tol || std::fabs(sweep) < geom_angle_tol) {
        *count = 0;
        return;
    }
    float q = small / big;
    if (q > 0.99998f) {
        *count = 1;
        return;
    }
    // With a = 10, ratios 1 and 0.5 and c = 0.01, g = cbrt(1.28 / 22.5) = 0.385, and a quarter
    // circle takes trunc(4.08) + 1 = 5 pieces. A ratio of 0 makes g 0 and runs into the cap.
    double g = std::cbrt(256.0 * q * c / (3.0 * (1.0 - static_cast<double>(q) * q) * big * a));
    if (std::fabs(sweep) <= g) {
        *count = 1;
        return;
    }
    // Just above pi/2, the limit cuts a full circle into trunc(3.99997) + 1 = 4 pieces; pi/2
    // itself could give 5.
    if (g > geom_half_pi)
        g = 1.5708064;
    double n = std::trunc(std::fabs(sweep) / g) + 1.0;
    if (n > 100000.0)
        n = 100000.0;  // a degenerate ratio cannot ask for unbounded pieces
    *count = static_cast<int>(n);
    *step = static_cast<float>(sweep / n);
}

void itemseg_arc_3points_capped(const zcoord_tag* p, const zcoord_tag* q, const zcoord_tag* r,
                                zgeomline_tag* seg)
{
    constexpr float chord_min = 0.1f;
    constexpr float sweep_max = 4.712389f;
    seg->start = *p;
    seg->end = *q;
    const float chord = point_dist(p->x, p->y, q->x, q->y);
    seg->length = chord;
    bool line = chord <= chord_min;
    if (!line) {
        const float dx = q->x - p->x, dy = q->y - p->y;
        const float ex = r->x - p->x, ey = r->y - p->y;
        const float g = dx * ey - dy * ex;
        const float hx = (ey - dy) / 2.0f, hy = (dx - ex) / 2.0f;
        // k moves the centre from the chord's middle along (dy, -dx) until it is as far from r as
        // from p.
        float k = 0.0f;
        if (std::fabs(ex) < geom_tol) {
            line = std::fabs(dx) < geom_tol;
            if (!line) k = -hx / dx;
        } else if (std::fabs(ey) < geom_tol) {
            line = std::fabs(dy) < geom_tol;
            if (!line) k = -hy / dy;
        } else {
            line = std::fabs(g) < geom_tol;
            if (!line) k = (hy * ex - hx * ey) / g;
        }
        if (!line) {
            zcoord_tag mid = point_mid(*p, *q);
            seg->centre = {mid.x + k * dy, mid.y - k * dx};
            seg->radius = point_dist(p->x, p->y, seg->centre.x, seg->centre.y);
            // g is positive with r left of p-q, which the arc passes clockwise, hence the minus.
            arc_set_sweep(seg, -g);
            seg->length = std::fabs(seg->sweep) * seg->radius;
            line = std::fabs(seg->sweep) > sweep_max;
        }
    }
    if (line) {
        seg->radius = -1.0f;
        seg->sweep = 0.0f;
        seg->length = chord;
    }
}
