// Constructive geometry: the meeting of a ray with a line or arc segment
// (through the intersection engine, the ray a 100-unit line taken as
// unbounded, parameters along it lengths from its start), the circle
// touching three lines, the tangent apex of an arc, and boxes in frames.

#include "kernel/geom/construct.h"

#include <cmath>
#include <utility>

#include "kernel/geom/intersect.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float RAY_LENGTH = 100.0f;

}  // namespace

bool isect_pick_ahead(int mode, bool b_unbounded, const zcoord_tag* start, zcoord_tag* out)
{
    zisectwork_tag& w = zisectwork;
    w.tolerance = geom_tol;
    w.a_unbounded = 1;
    w.b_unbounded = b_unbounded ? 1 : 0;
    int n = isect_compute_bounded();
    // The positions along the ray, nearest first, with their points.
    float c[2] = {0.0f, 0.0f};
    zcoord_tag p[2] = {w.a1, w.a2};
    if (n >= 1)
        c[0] = w.ta1;
    if (n >= 2) {
        c[1] = w.ta2;
        if (c[1] < c[0]) {
            std::swap(c[0], c[1]);
            std::swap(p[0], p[1]);
        }
    }
    const float tol = geom_tol;
    int pick = -1;
    for (int i = 0; i < n && i < 2; ++i) {
        if (c[i] >= -tol) {
            pick = i;
            break;
        }
    }
    if (pick >= 0 && std::fabs(c[pick]) < tol && pick + 1 < n && c[pick + 1] > tol)
        ++pick;
    if (pick < 0 && mode == 1 && n >= 1)
        pick = n >= 2 ? 1 : 0;  // both behind: the larger is the nearer
    if (pick < 0) {
        msgcode_set("UILCON");
        return false;
    }
    (void)start;
    *out = p[pick];
    return true;
}

void ray_hit_seg(const zcoord_tag* p, float angle, const zgeomline_tag* seg, bool unbounded,
                 bool accept_degenerate, zcoord_tag* out)
{
    double ux = std::cos(static_cast<double>(angle));
    double uy = std::sin(static_cast<double>(angle));
    zgeomline_tag ray;
    zcoord_tag q{static_cast<float>(p->x + RAY_LENGTH * ux), static_cast<float>(p->y + RAY_LENGTH * uy)};
    seg_set_line(&ray, p, &q);
    if (accept_degenerate && seg->length < geom_tol) {
        float along = 0.0f, offset = 0.0f;
        seg_project_point(&ray, &seg->start, out, &along, &offset);
        return;
    }
    zisectwork.seg_a = ray;
    zisectwork.seg_b = *seg;
    if (isect_pick_ahead(0, unbounded, p, out))
        return;
    msgcode_clear();
    zisectwork.seg_a = ray;
    zisectwork.seg_b = *seg;
    isect_pick_ahead(1, true, p, out);
}

int circle_touch_3lines(const zgeomline_tag* l1, const zgeomline_tag* l2, const zgeomline_tag* l3,
                        int flags, zcoord_tag* centre, float* radius)
{
    const zgeomline_tag* lines[3] = {l1, l2, l3};
    zcoord_tag u[3];
    for (int i = 0; i < 3; ++i) {
        float d = 0.0f;
        point_unit_dir(&lines[i]->start, &lines[i]->end, &u[i], &d);
        if (d < geom_tol)
            return 0;
    }
    const bool flag[3] = {(flags & 4) != 0, (flags & 2) != 0, (flags & 1) != 0};
    const float c12 = std::fabs(vec_cross(&u[0], &u[1]));
    const float c23 = std::fabs(vec_cross(&u[1], &u[2]));
    const float c31 = std::fabs(vec_cross(&u[2], &u[0]));
    int f;
    if (c12 > c31 && c23 > c31)
        f = 0;
    else if (c12 > c31)
        f = 2;
    else if (c12 < c23)
        f = 1;
    else
        f = 2;
    const int g = f, h = (f + 1) % 3, j = (f + 2) % 3;
    // Only the pair the construction is built on (line h, which crosses the
    // other two most clearly, and line g) is refused as nearly parallel. A
    // third line parallel to g still gives the circle between the parallels
    // touching line h (three sides of a rectangle give the half-width
    // circle), which refusing every parallel pair would lose.
    if (std::fabs(vec_cross(&u[h], &u[g])) < 1e-5f)
        return 0;
    zcoord_tag x, y;
    if (!line_line_intersect(&lines[h]->start, &u[h], &lines[g]->start, &u[g], &x) ||
        !line_line_intersect(&lines[h]->start, &u[h], &lines[j]->start, &u[j], &y))
        return 0;
    const zcoord_tag dg = flag[g] != flag[h] ? zcoord_tag{-u[g].x, -u[g].y} : u[g];
    const zcoord_tag dh = flag[h] != flag[j] ? zcoord_tag{-u[h].x, -u[h].y} : u[h];
    zcoord_tag zero{0.0f, 0.0f}, bx, by;
    zcoord_tag vx{u[h].x - dg.x, u[h].y - dg.y}, vy{u[j].x - dh.x, u[j].y - dh.y};
    float d = 0.0f;
    point_unit_dir(&zero, &vx, &bx, &d);
    point_unit_dir(&zero, &vy, &by, &d);
    zcoord_tag c;
    if (!line_line_intersect(&x, &bx, &y, &by, &c))
        return 0;
    zcoord_tag w{c.x - lines[g]->start.x, c.y - lines[g]->start.y};
    *centre = c;
    *radius = std::fabs(vec_cross(&w, &u[g]));
    return 1;
}

void arc_tangent_apex(const zgeomline_tag* arc, zcoord_tag* out)
{
    if (arc->radius < geom_tol) {
        *out = arc->start;
        return;
    }
    zcoord_tag t0, t1;
    seg_start_dir(arc, &t0);
    seg_end_dir(arc, &t1);
    float chord = point_dist(arc->start.x, arc->start.y, arc->end.x, arc->end.y);
    float sum = point_dist(0.0f, 0.0f, t0.x + t1.x, t0.y + t1.y);
    float k = sum > 0.0f ? chord / sum : 0.0f;
    *out = zcoord_tag{arc->start.x + t0.x * k, arc->start.y + t0.y * k};
}

namespace {

// The frame shrunk by the margin and the extent of the design box turned and scaled.
void box_frames(const zsize_tag* frame, const zsize_tag* design, float angle, float margin,
                float scale, bool mirror, zsize_tag* f, zsize_tag* d)
{
    *f = zsize_tag{frame->xmin + margin, frame->xmax - margin, frame->ymin + margin, frame->ymax - margin};
    ztransform_tag t;
    xform_rot_scale(scale, angle, mirror, &t);
    *d = zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    const float xs[2] = {design->xmin, design->xmax}, ys[2] = {design->ymin, design->ymax};
    for (float x : xs) {
        for (float y : ys) {
            zcoord_tag q;
            xform_apply_point(x, y, &t, &q);
            d->xmin = std::fmin(d->xmin, q.x);
            d->xmax = std::fmax(d->xmax, q.x);
            d->ymin = std::fmin(d->ymin, q.y);
            d->ymax = std::fmax(d->ymax, q.y);
        }
    }
}

}  // namespace

void box_align_offset(const zsize_tag* frame, const zsize_tag* design, float angle, float margin,
                      float scale, bool mirror, int alignment, zcoord_tag* out)
{
    zsize_tag f, d;
    box_frames(frame, design, angle, margin, scale, mirror, &f, &d);
    const float l = static_cast<float>((alignment - 1) / 3) * 0.5f;
    const float m = static_cast<float>((alignment - 1) % 3) * 0.5f;
    out->x = (f.xmin - d.xmin) * (1.0f - l) + (f.xmax - d.xmax) * l;
    out->y = (f.ymax - d.ymax) * (1.0f - m) + (f.ymin - d.ymin) * m;
}

float box_fit_scale(const zsize_tag* frame, const zsize_tag* design, float angle, float margin)
{
    zsize_tag f, d;
    box_frames(frame, design, angle, margin, 1.0f, false, &f, &d);
    return std::fmin((f.xmax - f.xmin) / std::fmax(d.xmax - d.xmin, geom_tol),
                     (f.ymax - f.ymin) / std::fmax(d.ymax - d.ymin, geom_tol));
}
