// Extents and hit tests: boxes of every item kind (texts as they were last
// measured) and whether an item touches a box. The tests reject by boxes
// first and use the tolerance 0.005.

#include "kernel/geom/extent.h"

#include <algorithm>
#include <cmath>

#include "kernel/geom/curve_convert.h"
#include "kernel/geom/dim_geom.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"

// ---- Boxes ----

void extent_init(zsize_tag* box)
{
    *box = zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
}

// Comparing x is enough, as extent_init inverts both axes together. The box of a single point,
// with xmin equal to xmax, is not empty.
bool extent_is_empty(const zsize_tag* box)
{
    return box->xmin > box->xmax;
}

void extent_of_points(const zcoord_tag* p, const zcoord_tag* q, zsize_tag* out)
{
    *out = zsize_tag{std::min(p->x, q->x), std::max(p->x, q->x), std::min(p->y, q->y),
                     std::max(p->y, q->y)};
}

void extent_add_point(const zcoord_tag* p, zsize_tag* box)
{
    // Four separate tests without else, because the first point put in an empty box has to set
    // both the low and the high side. A coordinate that is not a number fails its tests and leaves
    // that axis alone.
    if (p->x < box->xmin) box->xmin = p->x;
    if (p->x > box->xmax) box->xmax = p->x;
    if (p->y < box->ymin) box->ymin = p->y;
    if (p->y > box->ymax) box->ymax = p->y;
}

void extent_union(const zsize_tag* s, zsize_tag* t)
{
    // An empty source from extent_init changes nothing, as its inverted sides lose each
    // comparison.
    if (s->xmin < t->xmin) t->xmin = s->xmin;
    if (s->xmax > t->xmax) t->xmax = s->xmax;
    if (s->ymin < t->ymin) t->ymin = s->ymin;
    if (s->ymax > t->ymax) t->ymax = s->ymax;
}

// A negative margin shrinks the box, as the text functions use it. The result is built before it
// is stored, so s and out may be the same box.
void extent_grow(const zsize_tag* s, float m, zsize_tag* out)
{
    *out = zsize_tag{s->xmin - m, s->xmax + m, s->ymin - m, s->ymax + m};
}

// Boxes that merely touch do not overlap here, so item_in_box grows its box by geom_tol first. An
// empty box overlaps nothing.
bool extent_overlap(const zsize_tag* a, const zsize_tag* b)
{
    return a->xmax > b->xmin && b->xmax > a->xmin && a->ymax > b->ymin && b->ymax > a->ymin;
}

bool extent_same(const zsize_tag* a, const zsize_tag* b)
{
    return std::fabs(a->xmin - b->xmin) < geom_tol && std::fabs(a->xmax - b->xmax) < geom_tol &&
           std::fabs(a->ymin - b->ymin) < geom_tol && std::fabs(a->ymax - b->ymax) < geom_tol;
}

bool extent_compare(const zsize_tag* a, const zsize_tag* b)
{
    return a->xmin == b->xmin && a->xmax == b->xmax && a->ymin == b->ymin && a->ymax == b->ymax;
}

static void box_of_corners(const zsize_tag* box, const ztransform_tag* t, bool inverse,
                           zsize_tag* out)
{
    // The sides of an empty box are no real coordinates; transforming them could give a box that
    // no longer reads as empty.
    if (box->xmin >= extent_empty_limit) {
        *out = *box;
        return;
    }
    // All four corners are needed once the transform rotates: a unit square turned by 45 degrees
    // has a box 1.41 wide, while two opposite corners alone could give a width of 0.
    zcoord_tag c[4] = {{box->xmin, box->ymin}, {box->xmax, box->ymin},
                       {box->xmax, box->ymax}, {box->xmin, box->ymax}};
    // Collected apart from out, so that out may be the same box as the input.
    zsize_tag r;
    extent_init(&r);
    for (zcoord_tag& p : c) {
        if (inverse)
            xform_unapply_point(p.x, p.y, t, &p);
        else
            xform_apply_point(p.x, p.y, t, &p);
        extent_add_point(&p, &r);
    }
    *out = r;
}

void extent_transform(const ztransform_tag* t, const zsize_tag* box, zsize_tag* out)
{
    box_of_corners(box, t, false, out);
}

void extent_untransform(const ztransform_tag* t, const zsize_tag* box, zsize_tag* out)
{
    box_of_corners(box, t, true, out);
}

// ---- Item extents ----

void seg_extent(const zgeomline_tag* s, zsize_tag* out)
{
    extent_of_points(&s->start, &s->end, out);
    if (s->radius <= 0.0f)
        return;
    // A clockwise arc covers the same points as the counter-clockwise one from its end, so the
    // tests below need only one sense.
    const zcoord_tag& first = s->sweep > 0.0f ? s->start : s->end;
    float m, a0;
    vec_polar(static_cast<double>(first.x) - s->centre.x,
              static_cast<double>(first.y) - s->centre.y, &m, &a0);
    // The end angle is not reduced to one turn; with a0 between 0 and 2 pi it can reach 4 pi. The
    // top, left and bottom are therefore tested on the first lap and again a turn later, at pi/2
    // and 5 pi/2 for the top. From pi/4 with a quarter turn, r is 3 pi/4, so only ymax is raised.
    float r = a0 + std::fabs(s->sweep);
    if (r >= 6.2831855f)
        out->xmax = s->centre.x + m;
    if (r >= 7.853982f || (a0 < geom_half_pi && r > geom_half_pi))
        out->ymax = s->centre.y + m;
    if (r >= 9.424778f || (a0 < geom_pi && r > geom_pi))
        out->xmin = s->centre.x - m;
    if (r >= 10.995575f || (a0 < 3.0f * geom_half_pi && r > 3.0f * geom_half_pi))
        out->ymin = s->centre.y - m;
}

namespace {

// Roots of the derivative of one coordinate of a cubic; returns their number.
int bezier_axis_roots(float p0, float p1, float p2, float p3, double roots[2])
{
    // The coordinate is m t^3 + l t^2 + h t + p0, so its derivative is 3m t^2 + 2l t + h.
    double h = 3.0 * (p1 - p0);
    double l = 3.0 * (p2 - p1) - h;
    double m = p3 - p0 - h - l;
    int n = 0;
    // Without a cubic term the derivative is linear with the root -h / 2l; without a square term
    // either, there is no turning point to report.
    if (std::fabs(m) < 1e-8) {
        if (std::fabs(l) > 1e-8)
            roots[n++] = h / (-2.0 * l);
        return n;
    }
    double v = l * l - 3.0 * m * h;
    // Zero means a double root, where the coordinate pauses but does not turn, so it is left out.
    // Roots may lie outside 0 to 1; the callers drop those.
    if (v > 0.0) {
        double sq = std::sqrt(v);
        roots[n++] = (-l + sq) / (3.0 * m);
        roots[n++] = (-l - sq) / (3.0 * m);
    }
    return n;
}

double cubic_value(float p0, float p1, float p2, float p3, double t)
{
    double h = 3.0 * (p1 - p0);
    double l = 3.0 * (p2 - p1) - h;
    double m = p3 - p0 - h - l;
    return ((m * t + l) * t + h) * t + p0;
}

void widen_axis(float p0, float p1, float p2, float p3, float* lo, float* hi)
{
    double roots[2];
    int n = bezier_axis_roots(p0, p1, p2, p3, roots);
    for (int i = 0; i < n; ++i) {
        double t = roots[i];
        // The ends are already in the range; the negated test also drops a root that is not a
        // number.
        if (!(t > 0.0 && t < 1.0))
            continue;
        float v = static_cast<float>(cubic_value(p0, p1, p2, p3, t));
        // The else is enough because lo and hi already hold the end values. For 0, 2, 2, 0 the
        // cubic term vanishes, the root is 6 / 12 = 0.5 and the value there 1.5, so hi becomes 1.5
        // and not the control points' 2.
        if (v < *lo)
            *lo = v;
        else if (v > *hi)
            *hi = v;
    }
}

}  // namespace

void bezier_extent(const zbezier* b, zsize_tag* out)
{
    // The end points must go in first, since widen_axis only pushes existing bounds outwards.
    extent_of_points(&b->start, &b->end, out);
    widen_axis(b->start.x, b->control1.x, b->control2.x, b->end.x, &out->xmin, &out->xmax);
    widen_axis(b->start.y, b->control1.y, b->control2.y, b->end.y, &out->ymin, &out->ymax);
}

void param_insert_sorted(float t, float* array, int* count)
{
    // Four is the most that two axes with two roots each can give, and the size of the array in
    // bezier_axis_points.
    if (!(t > 0.0f && t < 1.0f) || *count >= 4)
        return;
    int i = *count;
    while (i > 0 && array[i - 1] > t) {
        array[i] = array[i - 1];
        --i;
    }
    array[i] = t;
    ++*count;
}

// The points come out in order along the curve, and out needs room for four of them.
int bezier_axis_points(const zbezier* b, zcoord_tag* out)
{
    float ts[4];
    int nt = 0;
    double roots[2];
    int n = bezier_axis_roots(b->start.x, b->control1.x, b->control2.x, b->end.x, roots);
    for (int i = 0; i < n; ++i)
        param_insert_sorted(static_cast<float>(roots[i]), ts, &nt);
    n = bezier_axis_roots(b->start.y, b->control1.y, b->control2.y, b->end.y, roots);
    for (int i = 0; i < n; ++i)
        param_insert_sorted(static_cast<float>(roots[i]), ts, &nt);
    int count = 0;
    for (int i = 0; i < nt; ++i) {
        zcoord_tag p{
            static_cast<float>(cubic_value(b->start.x, b->control1.x, b->control2.x, b->end.x, ts[i])),
            static_cast<float>(cubic_value(b->start.y, b->control1.y, b->control2.y, b->end.y, ts[i]))};
        if (point_same(&p, &b->start) || point_same(&p, &b->end))
            continue;
        // An x root and a y root can fall on the same place. The parameters are sorted, so such
        // points are neighbours and the last one kept is enough to compare with.
        if (count > 0 && point_same(&p, &out[count - 1]))
            continue;
        out[count++] = p;
    }
    return count;
}

void plottext_corners(const ztextplace* place, int just, zcoord_tag out[4])
{
    // The code is 3 * row + column, with columns from left to right and rows from top to bottom: 6
    // is bottom left, 4 the centre, 2 top right.
    int g = just % 3, k = just / 3;
    if (g < 0 || k < 0 || k > 2) {
        g = 0;  // a code outside 0..8 is taken as bottom left
        k = 2;
    }
    float c = std::cos(place->angle), s = std::sin(place->angle);
    zcoord_tag u{c, s}, v{-s, c};
    float w = place->width, h = place->height;
    float fu = (g / 2.0f) * w, fv = ((2 - k) / 2.0f) * h;
    zcoord_tag bl{place->pos.x - fu * u.x - fv * v.x, place->pos.y - fu * u.y - fv * v.y};
    zcoord_tag br{bl.x + w * u.x, bl.y + w * u.y};
    out[0] = bl;
    out[1] = br;
    out[2] = zcoord_tag{br.x + h * v.x, br.y + h * v.y};
    out[3] = zcoord_tag{bl.x + h * v.x, bl.y + h * v.y};
}

static void box_of(const zcoord_tag* pts, int n, zsize_tag* out)
{
    extent_init(out);
    for (int i = 0; i < n; ++i)
        extent_add_point(&pts[i], out);
}

void plottext_extent(const ztextplace* place, int just, bool full, zsize_tag* out)
{
    zcoord_tag c[4];
    plottext_corners(place, just, c);
    box_of(c, 4, out);
    if (!full)
        extent_grow(out, -0.42f * place->size, out);
}

static ztextplace place_of(const zplottext* t)
{
    return ztextplace{t->size, t->angle, t->slant, t->pos, t->width, t->height};
}

// The shaft of an arrow as a segment.
static void arrow_shaft(const zarrowitem* a, zgeomline_tag* seg)
{
    arc_from_chord(seg, &a->start, &a->end, a->sweep);
}

void arrow_extent(const zarrowitem* a, zsize_tag* out)
{
    zgeomline_tag shaft;
    arrow_shaft(a, &shaft);
    seg_extent(&shaft, out);
    zcoord_tag u;
    float dist;
    point_unit_dir(&a->start, &a->end, &u, &dist);
    // The head is limited to 1/1.6 of the chord so that it fits on a short arrow: head size 10 on
    // a chord of 8 becomes 5, and the base lies 5.5 behind the tip.
    float b = std::min(a->head_size, dist / 1.6f);
    zcoord_tag base{a->end.x - 1.1f * b * u.x, a->end.y - 1.1f * b * u.y};
    float w = (a->flags == 4 ? 0.42f : 0.24f) * b;
    zcoord_tag p1{base.x + w * u.y, base.y - w * u.x};
    zcoord_tag p2{base.x - w * u.y, base.y + w * u.x};
    extent_add_point(&p1, out);
    extent_add_point(&p2, out);
}

void dim_extent(const zdimitem* d, zsize_tag* out)
{
    zcoord_tag c[4];
    plottext_corners(&d->place, dim_text_justify(d), c);
    box_of(c, 4, out);
    float sz = d->place.size;
    if (d->dim_kind == TDISTANCE || d->dim_kind == TANGLE) {
        extent_add_point(&d->p3, out);
        extent_add_point(&d->p4, out);
        zcoord_tag u;
        float dist;
        // The lines from p3 to p1 and from p4 to p2 run on by 0.24 of the text size, which is 1.2
        // for size 5.
        point_unit_dir(&d->p3, &d->p1, &u, &dist);
        zcoord_tag q1{d->p1.x + 0.24f * sz * u.x, d->p1.y + 0.24f * sz * u.y};
        point_unit_dir(&d->p4, &d->p2, &u, &dist);
        zcoord_tag q2{d->p2.x + 0.24f * sz * u.x, d->p2.y + 0.24f * sz * u.y};
        extent_add_point(&q1, out);
        extent_add_point(&q2, out);
        if (d->dim_kind == TDISTANCE) {
            // A negative length1 puts the line's end outside p1: with -5, the point lies 5 beyond
            // p1 on the side away from p2.
            if (d->length1 < 0.0f) {
                point_unit_dir(&d->p1, &d->p2, &u, &dist);
                zcoord_tag a{d->p1.x + d->length1 * u.x, d->p1.y + d->length1 * u.y};
                zcoord_tag b{d->p2.x - d->length2 * u.x, d->p2.y - d->length2 * u.y};
                extent_add_point(&a, out);
                extent_add_point(&b, out);
            }
            return;
        }
        zcoord_tag v;
        angledim_vertex(d, &v);
        float r, a1, r2, a2;
        point_polar_to(&v, &d->p1, &r, &a1);
        point_polar_to(&v, &d->p2, &r2, &a2);
        float turn = angle_norm_pi(static_cast<double>(a2) - a1);
        float s = turn < 0.0f ? -1.0f : 1.0f;
        // Along the arc a length becomes an angle by dividing by r, so r must be above 0. A
        // length1 of -5 at radius 20 starts 0.25 rad before a1, on the side away from a2.
        if (d->length1 < 0.0f && r > 0.0f) {
            zcoord_tag e1, e2;
            point_polar_offset(&v, r, a1 + s * d->length1 / r, &e1);
            point_polar_offset(&v, r, a2 - s * d->length2 / r, &e2);
            extent_add_point(&e1, out);
            extent_add_point(&e2, out);
        }
        // The arc from a1 to a2 taken counter-clockwise adds the circle's
        // extreme at every quarter boundary it passes.
        // An angle that is not finite (points at an infinity) has no
        // quadrant: such an arc adds no extremes.
        auto quadrant = [](float a, int* q) {
            const float turns = (a + geom_2pi) / geom_half_pi;
            if (!real_to_int(turns, q))
                return false;
            *q = ((*q % 4) + 4) % 4;
            return true;
        };
        int q = 0, qe = 0;
        if (!quadrant(a1, &q) || !quadrant(a2, &qe))
            return;
        int guard = 0;
        // Both indices are 0 to 3, so at most three boundaries are passed and guard is only a
        // second stop. From quadrant 0 to 1 one boundary is crossed and ymax is raised; within one
        // quadrant nothing is added.
        while (q != qe && guard++ < 4) {
            int boundary = (q + 1) % 4;
            switch (boundary) {
            case 0: out->xmax = std::max(out->xmax, v.x + r); break;
            case 1: out->ymax = std::max(out->ymax, v.y + r); break;
            case 2: out->xmin = std::min(out->xmin, v.x - r); break;
            default: out->ymin = std::min(out->ymin, v.y - r); break;
            }
            q = boundary;
        }
        return;
    }
    extent_add_point(&d->p1, out);
    extent_add_point(&d->p2, out);
    if (d->dim_kind == TRADIUS && point_same(&d->p3, &d->p4)) {
        zcoord_tag a{d->p4.x - 0.4f * sz, d->p4.y - 0.4f * sz};
        zcoord_tag b{d->p4.x + 0.4f * sz, d->p4.y + 0.4f * sz};
        extent_add_point(&a, out);
        extent_add_point(&b, out);
    }
}

void picture_extent(const zimageitem* p, zsize_tag* out)
{
    if (p->corners_set) {
        box_of(p->corners, 4, out);
        return;
    }
    // Pixels become millimetres at 25.4 to the inch: 600 pixels at 300 dpi are 50.8. A resolution
    // of 0 gives size 0 and no division.
    float w = p->dpi.x != 0.0f ? 25.4f / p->dpi.x * p->pixels.x : 0.0f;
    float h = p->dpi.y != 0.0f ? 25.4f / p->dpi.y * p->pixels.y : 0.0f;
    // The picture hangs below its origin, so y runs from -h to 0 before the placement is applied.
    zsize_tag box{0.0f, w, -h, 0.0f};
    extent_transform(&p->placement, &box, out);
}

void window_extent(const zfilewinitem* w, zsize_tag* out)
{
    zcoord_tag a{w->window.x0, w->window.y0}, b{w->window.x1, w->window.y1};
    extent_of_points(&a, &b, out);
}

void item_extent_full(zitem* item, bool full, zsize_tag* out)
{
    switch (item->kind) {
    case TNULL:
    case TCONLINE:
    case TMASK:
        extent_init(out);
        break;
    case TLINE:
        seg_extent(&item_as_line(item)->seg, out);
        break;
    case TSECTION:
        *out = item_as_section(item)->extent;
        break;
    case TPLOTTEXT: {
        zplottext* t = item_as_text(item);
        ztextplace pl = place_of(t);
        plottext_extent(&pl, t->just, full, out);
        break;
    }
    case TARROW:
        arrow_extent(item_as_arrow(item), out);
        break;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        dim_extent(item_as_dim(item), out);
        break;
    case TBEZIER:
        bezier_extent(item_as_bezier(item), out);
        break;
    case TIMAGE:
        picture_extent(item_as_image(item), out);
        break;
    case TFILEWIN:
        window_extent(item_as_filewin(item), out);
        break;
    // Nothing is written to out here, so the list functions put an empty box in it first.
    default:
        break;
    }
}

void item_extent(zitem* item, zsize_tag* out)
{
    item_extent_full(item, true, out);
}

void itemlist_extent(zitem* list, zsize_tag* out)
{
    extent_init(out);
    for (; list != nullptr; list = list->link) {
        if (list->kind == TLINE) {
            // The common case without a call per kind.
            zsize_tag b;
            // seg_extent writes all four sides, so this box needs no extent_init, unlike the
            // general way below.
            seg_extent(&item_as_line(list)->seg, &b);
            extent_union(&b, out);
            continue;
        }
        zsize_tag b;
        extent_init(&b);
        item_extent(list, &b);
        extent_union(&b, out);
    }
}

void itemlist_extent_xform(const zitem* list, const ztransform_tag* t, zsize_tag* out)
{
    extent_init(out);
    for (; list != nullptr; list = list->link) {
        // The transform changes the item, so a copy takes it. Measuring the transformed item is
        // also tighter than turning its box: a circle keeps its size under rotation, while its
        // turned box grows.
        zitem* c = item_copy(list);
        if (c == nullptr)
            continue;
        xform_apply_item(t, c);
        zsize_tag b;
        extent_init(&b);
        item_extent(c, &b);
        extent_union(&b, out);
        item_free(&c);
    }
}

// ---- Hit tests ----

bool line_in_box(const zgeomline_tag* s, const zsize_tag* box)
{
    // This rejects along x and y, and the corner test below along the segment's normal; both are
    // needed. For (0, 0) to (10, 10) and the box 8..9 by 1..2 this one passes, but the corners all
    // lie on one side.
    if (std::max(s->start.x, s->end.x) < box->xmin || std::min(s->start.x, s->end.x) > box->xmax ||
        std::max(s->start.y, s->end.y) < box->ymin || std::min(s->start.y, s->end.y) > box->ymax)
        return false;
    float len = point_dist(s->start.x, s->start.y, s->end.x, s->end.y);
    // Too short to have a direction; as a point it has already passed the overlap test.
    if (len <= geom_tol)
        return true;
    zcoord_tag u{(s->end.x - s->start.x) / len, (s->end.y - s->start.y) / len};
    zcoord_tag c[4] = {{box->xmin, box->ymin}, {box->xmax, box->ymin},
                       {box->xmax, box->ymax}, {box->xmin, box->ymax}};
    bool pos = false, neg = false;
    for (const zcoord_tag& p : c) {
        zcoord_tag w{p.x - s->start.x, p.y - s->start.y};
        float d = vec_cross(&u, &w);
        if (std::fabs(d) < geom_tol)
            return true;
        if (d > 0.0f)
            pos = true;
        else
            neg = true;
    }
    return pos && neg;
}

bool points_line_in_box(const zcoord_tag* p, const zcoord_tag* q, const zsize_tag* box)
{
    zgeomline_tag s;
    seg_set_line(&s, p, q);
    return line_in_box(&s, box);
}

// The point is taken to lie on the arc's circle; only its angle is tested, by its side of the
// start and end radii.
bool arc_contains_point(const zcoord_tag* p, const zgeomline_tag* arc)
{
    float r = arc->radius;
    float sg = arc->sweep < 0.0f ? -1.0f : 1.0f;
    zcoord_tag sz{arc->start.x - arc->centre.x, arc->start.y - arc->centre.y};
    zcoord_tag ez{arc->end.x - arc->centre.x, arc->end.y - arc->centre.y};
    zcoord_tag pz{p->x - arc->centre.x, p->y - arc->centre.y};
    float a = sg * vec_cross(&sz, &pz);
    float b = sg * vec_cross(&ez, &pz);
    // The cross products are a distance times r, so the tolerance is scaled by r too.
    bool in_a = a > -geom_tol * r, in_b = b < geom_tol * r;
    // Up to a half turn the point must be past the start and before the end. Beyond that either is
    // enough: for 270 degrees from 0, a point at 200 fails the start test but passes the end test,
    // and one at 315 fails both.
    if (std::fabs(arc->sweep) <= geom_pi)
        return in_a && in_b;
    return in_a || in_b;
}

bool arc_edge_cross(const zcoord_tag* p0, const zcoord_tag* p1, const zgeomline_tag* arc)
{
    // This is the edge's length only if it runs along an axis, as the four box sides do.
    float e = std::max(std::fabs(p1->x - p0->x), std::fabs(p1->y - p0->y));
    zcoord_tag d{0.0f, 0.0f};
    if (e > geom_tol)
        d = zcoord_tag{(p1->x - p0->x) / e, (p1->y - p0->y) / e};
    zcoord_tag z = arc->centre;
    float g = (z.x - p0->x) * d.x + (z.y - p0->y) * d.y;
    zcoord_tag f{p0->x + g * d.x, p0->y + g * d.y};
    float q = (z.x - f.x) * (z.x - f.x) + (z.y - f.y) * (z.y - f.y);
    float r = arc->radius;
    if (q > (r + geom_tol) * (r + geom_tol))
        return false;
    // Near tangency the half chord is set to 0, which also keeps a slightly negative value out of
    // the root.
    float c = (q > (r - geom_tol) * (r - geom_tol)) ? 0.0f : std::sqrt(r * r - q);
    float lo = -geom_tol, hi = e + geom_tol;
    // The centre's foot lies at g along the edge, so the circle meets the edge's line at g - c and
    // g + c; a crossing has to lie on the edge and on the arc.
    if (g - c > lo && g - c < hi) {
        zcoord_tag p{f.x - c * d.x, f.y - c * d.y};
        if (arc_contains_point(&p, arc))
            return true;
    }
    if (g + c > lo && g + c < hi) {
        zcoord_tag p{f.x + c * d.x, f.y + c * d.y};
        if (arc_contains_point(&p, arc))
            return true;
    }
    return false;
}

bool arc_in_box(const zgeomline_tag* s, const zsize_tag* box)
{
    zsize_tag grown, ext;
    extent_grow(box, geom_tol, &grown);
    seg_extent(s, &ext);
    if (ext.xmax < grown.xmin || ext.xmin > grown.xmax || ext.ymax < grown.ymin ||
        ext.ymin > grown.ymax)
        return false;
    // An arc with both ends outside can touch the box only by crossing a side, so the four edge
    // tests complete the answer. A box lying inside the circle without touching it is no hit.
    if (box_contains_point(&s->start, &grown, 0.0f) || box_contains_point(&s->end, &grown, 0.0f))
        return true;
    zcoord_tag bl{box->xmin, box->ymin}, br{box->xmax, box->ymin};
    zcoord_tag tr{box->xmax, box->ymax}, tl{box->xmin, box->ymax};
    return arc_edge_cross(&bl, &br, s) || arc_edge_cross(&br, &tr, s) ||
           arc_edge_cross(&tr, &tl, s) || arc_edge_cross(&tl, &bl, s);
}

bool seg_in_box(const zgeomline_tag* s, const zsize_tag* box)
{
    return s->radius < 0.0f ? line_in_box(s, box) : arc_in_box(s, box);
}

bool arrow_in_box(const zarrowitem* a, const zsize_tag* box)
{
    zgeomline_tag shaft;
    arrow_shaft(a, &shaft);
    return seg_in_box(&shaft, box);
}

bool bezier_in_box(const zitem* item, const zsize_tag* box)
{
    // The conversion replaces items in its list, so it works on a copy; this may become a chain
    // and is freed as a list.
    zitem* copy = item_copy(item);
    if (copy == nullptr)
        return false;
    itemlist_beziers_to_arcs(nullptr, &copy);
    bool hit = false;
    for (zitem* it = copy; it != nullptr && !hit; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag* s = &item_as_line(it)->seg;
        hit = s->radius < 0.0f ? line_in_box(s, box) : arc_in_box(s, box);
    }
    itemlist_free(&copy);
    return hit;
}

bool plottext_in_box(const zplottext* t, const zsize_tag* box)
{
    ztextplace pl = place_of(t);
    zcoord_tag c[4];
    plottext_corners(&pl, t->just, c);
    zsize_tag b;
    box_of(c, 4, &b);
    // A quarter of the size comes off each side, so the box must reach into the text and not just
    // its margin.
    extent_grow(&b, -0.25f * t->size, &b);
    return extent_overlap(&b, box);
}

bool conline_in_box(const zconline* con, const zsize_tag* box)
{
    if (con->mode != 0) {
        zgeomline_tag s;
        s.centre = con->point;
        s.start = zcoord_tag{con->point.x + con->vector.x, con->point.y + con->vector.y};
        s.end = s.start;
        s.radius = point_dist(0.0f, 0.0f, con->vector.x, con->vector.y) + geom_tol;
        s.sweep = geom_2pi;
        s.length = geom_2pi * s.radius;
        return arc_in_box(&s, box);
    }
    const zcoord_tag& v = con->vector;
    if (std::fabs(v.y) < geom_angle_tol)
        return con->point.y > box->ymin - geom_tol && con->point.y < box->ymax + geom_tol;
    if (std::fabs(v.x) < geom_angle_tol)
        return con->point.x > box->xmin - geom_tol && con->point.x < box->xmax + geom_tol;
    // Half the width plus half the height is never less than half the diagonal, so with v of
    // length 1 a line farther than h from the box's middle misses it. For a box of 10 by 6, h is 8
    // against 5.83.
    float h = (box->xmax - box->xmin + box->ymax - box->ymin) * 0.5f + geom_tol;
    zcoord_tag o{(box->xmin + box->xmax) * 0.5f - con->point.x,
                 (box->ymin + box->ymax) * 0.5f - con->point.y};
    if (std::fabs(vec_cross(&o, &v)) > h)
        return false;
    // The stretch reaches past the projection of the box's middle by h, so it spans the whole box
    // whichever way v points.
    float half = std::fabs(vec_dot(o, v)) + h;
    zcoord_tag p{con->point.x - half * v.x, con->point.y - half * v.y};
    zcoord_tag q{con->point.x + half * v.x, con->point.y + half * v.y};
    return points_line_in_box(&p, &q, box);
}

bool conline_crosses_box(const zsize_tag* box, const zcoord_tag* point, const zcoord_tag* dir)
{
    zcoord_tag c1, c2;
    // Picks the diagonal that the direction cuts across: for a rising line, top left and bottom
    // right. The line crosses the box when these two corners lie on different sides.
    if ((dir->x < 0.0f) != (dir->y < 0.0f)) {
        c1 = zcoord_tag{box->xmin, box->ymin};
        c2 = zcoord_tag{box->xmax, box->ymax};
    } else {
        c1 = zcoord_tag{box->xmin, box->ymax};
        c2 = zcoord_tag{box->xmax, box->ymin};
    }
    zcoord_tag w1{c1.x - point->x, c1.y - point->y}, w2{c2.x - point->x, c2.y - point->y};
    bool s1 = vec_cross(dir, &w1) >= 0.0f, s2 = vec_cross(dir, &w2) >= 0.0f;
    return s1 != s2;
}

void box_point_add(float x, float y, zboxpoints* list)
{
    zcoord_tag p{x, y};
    if (!box_contains_point(&p, &list->box, geom_tol))
        return;
    // A line through a corner meets two sides at the same point, which counts once.
    for (int i = 0; i < list->count; ++i)
        if (point_same(&p, &list->pts[i]))
            return;
    if (list->count < 4)
        list->pts[list->count++] = p;
}

void conline_clip_box(const zconline* con, const zsize_tag* box, zgeomline_tag* out, bool* hit)
{
    *hit = false;
    if (con->mode != 0) {
        float g = point_dist(0.0f, 0.0f, con->vector.x, con->vector.y) + geom_tol;
        if (!box_contains_point(&con->point, box, g))
            return;
        seg_from_conline(con, out);
        *hit = seg_in_box(out, box);
        return;
    }
    const zcoord_tag& v = con->vector;
    zcoord_tag a, b;
    // Lines along an axis are handled apart, as the general way below divides by v.x and v.y.
    if (std::fabs(v.y) < geom_angle_tol) {
        float y = con->point.y;
        if (!(y > box->ymin - geom_tol && y < box->ymax + geom_tol))
            return;
        a = zcoord_tag{box->xmin, y};
        b = zcoord_tag{box->xmax, y};
    } else if (std::fabs(v.x) < geom_angle_tol) {
        float x = con->point.x;
        if (!(x > box->xmin - geom_tol && x < box->xmax + geom_tol))
            return;
        a = zcoord_tag{x, box->ymin};
        b = zcoord_tag{x, box->ymax};
    } else {
        zboxpoints pts;
        pts.box = *box;
        pts.count = 0;
        const zcoord_tag& p = con->point;
        // The line meets x = xmin, x = xmax, y = ymin and y = ymax.
        for (float x : {box->xmin, box->xmax})
            box_point_add(x, p.y + (x - p.x) * v.y / v.x, &pts);
        for (float y : {box->ymin, box->ymax})
            box_point_add(p.x + (y - p.y) * v.x / v.y, y, &pts);
        // One point is a mere touch at a corner and gives no segment. Through (0, 0) along (0.6,
        // 0.8) in the box -3..3 by -8..8, the sides x = -3 and x = 3 give (-3, -4) and (3, 4),
        // while y = -8 and y = 8 fall outside at x = -6 and x = 6.
        if (pts.count != 2)
            return;
        a = pts.pts[0];
        b = pts.pts[1];
    }
    seg_set_line(out, &a, &b);
    out->centre = a;
    out->sweep = 0.0f;
    *hit = true;
}

bool item_in_box(const zitem* item, const zsize_tag* box)
{
    zsize_tag g;
    extent_grow(box, geom_tol, &g);
    switch (item->kind) {
    case TLINE:
        return seg_in_box(&item_as_line(item)->seg, &g);
    case TPLOTTEXT:
        return plottext_in_box(item_as_text(item), &g);
    case TARROW:
        return arrow_in_box(item_as_arrow(item), &g);
    case TCONLINE:
        return conline_in_box(item_as_conline(item), &g);
    case TBEZIER:
        return bezier_in_box(item, &g);
    case TNULL:
    case TSECTION:
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
    case TMASK:
    case TIMAGE: {
        zsize_tag e;
        extent_init(&e);
        // item_extent only reads the item, so casting away const changes nothing.
        item_extent(const_cast<zitem*>(item), &e);
        return extent_overlap(&e, &g);
    }
    default:
        return false;
    }
}
