// Line and arc segments: repair after end points moved, directions,
// projections, box overlap, the end points of items, and the small item
// constructors. Everything here is allocation-free except the constructors.

#include "kernel/geom/segment.h"

#include <cmath>
#include <utility>

#include "kernel/geom/chain.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"

// ---- Repair and construction ----

void seg_set_line(zgeomline_tag* seg, const zcoord_tag* p, const zcoord_tag* q)
{
    seg->start = *p;
    seg->end = *q;
    seg->radius = -1.0f;
    seg->length = point_dist(p->x, p->y, q->x, q->y);
}

void seg_point(zgeomline_tag* seg, const zcoord_tag* p)
{
    seg->start = *p;
    seg->end = *p;
    seg->centre = *p;
    seg->radius = -1.0f;
    seg->sweep = 0.0f;
    seg->length = 0.0f;
}

void seg_translate(zgeomline_tag* seg, const zcoord_tag& d)
{
    seg->start.x += d.x;
    seg->start.y += d.y;
    seg->end.x += d.x;
    seg->end.y += d.y;
    seg->centre.x += d.x;
    seg->centre.y += d.y;
}

void seg_full_circle(zgeomline_tag* seg, float cx, float cy, float r)
{
    seg->centre = zcoord_tag{cx, cy};
    seg->start = zcoord_tag{cx + r, cy};
    seg->end = seg->start;
    seg->radius = r;
    seg->sweep = geom_2pi;
    seg_recompute(seg);
}

void arc_from_chord(zgeomline_tag* seg, const zcoord_tag* start, const zcoord_tag* end, float sweep)
{
    seg->start = *start;
    seg->end = *end;
    if (std::fabs(sweep) < geom_angle_tol) {
        seg->radius = -1.0f;
        seg->sweep = 0.0f;
        seg->length = point_dist(start->x, start->y, end->x, end->y);
        return;
    }
    float dx = end->x - start->x, dy = end->y - start->y;
    float chord = std::sqrt(dx * dx + dy * dy);
    zcoord_tag mid = point_mid(*start, *end);
    float h = chord * 0.5f;
    zcoord_tag n{0.0f, 0.0f};
    if (chord > 0.0f)
        n = zcoord_tag{-dy / chord, dx / chord};
    float k = h / std::tan(sweep * 0.5f);
    seg->centre = zcoord_tag{mid.x + k * n.x, mid.y + k * n.y};
    seg->radius = point_dist(start->x, start->y, seg->centre.x, seg->centre.y);
    seg->sweep = sweep;
    seg->length = std::fabs(sweep) * seg->radius;
}

void arc_set_sweep(zgeomline_tag* seg, float sense)
{
    if (std::fabs(seg->end.x - seg->start.x) + std::fabs(seg->end.y - seg->start.y) <= geom_tol) {
        seg->sweep = 0.0f;
        return;
    }
    float d, a0, a1;
    point_polar_to(&seg->centre, &seg->start, &d, &a0);
    point_polar_to(&seg->centre, &seg->end, &d, &a1);
    float s = a1 - a0;
    while (s < 0.0f)
        s += geom_2pi;
    while (s >= geom_2pi)
        s -= geom_2pi;
    if (sense < 0.0f)
        s -= geom_2pi;
    seg->sweep = s;
}

void arc_recompute(zgeomline_tag* seg)
{
    zcoord_tag u;
    float d;
    if (point_same(&seg->start, &seg->end)) {
        zcoord_tag r;
        point_unit_dir(&seg->centre, &seg->start, &r, &d);
        u = zcoord_tag{r.y, -r.x};  // turned 90 degrees clockwise
    } else {
        point_unit_dir(&seg->start, &seg->end, &u, &d);
    }
    zcoord_tag ws{seg->start.x - seg->centre.x, seg->start.y - seg->centre.y};
    zcoord_tag we{seg->end.x - seg->centre.x, seg->end.y - seg->centre.y};
    float shift = 0.5f * (vec_dot(ws, u) + vec_dot(we, u));
    seg->centre.x += shift * u.x;
    seg->centre.y += shift * u.y;
    float r, a0, a1, dd;
    point_polar_to(&seg->centre, &seg->start, &r, &a0);
    point_polar_to(&seg->centre, &seg->end, &dd, &a1);
    seg->radius = r;
    float old = seg->sweep;
    float s = angle_norm_pi(static_cast<double>(a1) - a0);
    if (old > 0.0f) {
        if (s < 0.0f)
            s += geom_2pi;
    } else if (s > 0.0f) {
        s -= geom_2pi;
    }
    seg->sweep = s;
    seg->length = std::fabs(s) * r;
}

void seg_recompute(zgeomline_tag* seg)
{
    if (seg->radius < 0.0f) {
        seg->length = point_dist(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
        return;
    }
    if (point_same(&seg->start, &seg->end)) {
        seg->sweep = seg->sweep > 0.0f ? geom_2pi : -geom_2pi;
        seg->end = seg->start;
        seg->length = geom_2pi * seg->radius;
        return;
    }
    arc_recompute(seg);
}

void seg_recompute_or_line(zgeomline_tag* seg)
{
    if (seg->radius >= 0.0f && point_same(&seg->start, &seg->end)) {
        seg->radius = -1.0f;
        seg->length = point_dist(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
        return;
    }
    seg_recompute(seg);
}

void item_seg_recompute(zitem* item)
{
    if (item->kind == TLINE)
        seg_recompute(&item_as_line(item)->seg);
}

void seg_from_conline(const zconline* con, zgeomline_tag* seg)
{
    seg->start = con->point;
    if (con->mode == 0) {
        seg->end = zcoord_tag{con->point.x + 100.0f * con->vector.x,
                              con->point.y + 100.0f * con->vector.y};
        seg->radius = -1.0f;
        seg->sweep = 0.0f;
        seg->centre = con->point;
        seg->length = 100.0f;
        return;
    }
    seg->centre = con->point;
    seg->start = zcoord_tag{con->point.x + con->vector.x, con->point.y + con->vector.y};
    seg->end = seg->start;
    seg->radius = point_dist(0.0f, 0.0f, con->vector.x, con->vector.y);
    seg->sweep = con->mode == 1 ? geom_2pi : -geom_2pi;
    seg->length = geom_2pi * seg->radius;
}

void seg_to_conline(const zgeomline_tag* seg, zconline* con)
{
    if (seg->radius < 0.0f) {
        con->mode = 0;
        con->point = seg->start;
        float len = seg->length > 0.0f ? seg->length : 1.0f;
        con->vector = zcoord_tag{(seg->end.x - seg->start.x) / len, (seg->end.y - seg->start.y) / len};
        return;
    }
    con->mode = seg->sweep >= 0.0f ? 1 : 2;
    con->point = seg->centre;
    con->vector = zcoord_tag{seg->start.x - seg->centre.x, seg->start.y - seg->centre.y};
}

// ---- Queries ----

static float tangent_angle(const zgeomline_tag* seg, const zcoord_tag* p)
{
    double dx = p->x - seg->centre.x, dy = p->y - seg->centre.y;
    double a = std::atan2(dx, -dy);  // angle of (-dy, dx)
    if (seg->sweep < 0.0f)
        a += geom_pi_d;
    return angle_norm_pi(a);
}

float seg_start_angle(const zgeomline_tag* seg)
{
    if (seg->radius < 0.0f)
        return angle_norm_pi(std::atan2(static_cast<double>(seg->end.y) - seg->start.y,
                                        static_cast<double>(seg->end.x) - seg->start.x));
    return tangent_angle(seg, &seg->start);
}

float seg_end_angle(const zgeomline_tag* seg)
{
    if (seg->radius < 0.0f)
        return seg_start_angle(seg);
    return tangent_angle(seg, &seg->end);
}

static void line_dir(const zgeomline_tag* seg, zcoord_tag* out)
{
    if (seg->length == 0.0f) {
        *out = zcoord_tag{0.0f, 0.0f};
        return;
    }
    *out = zcoord_tag{(seg->end.x - seg->start.x) / seg->length,
                      (seg->end.y - seg->start.y) / seg->length};
}

static void arc_dir(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* out)
{
    float k = seg->sweep < 0.0f ? -seg->radius : seg->radius;
    if (k == 0.0f) {
        *out = zcoord_tag{0.0f, 0.0f};
        return;
    }
    zcoord_tag d{p->x - seg->centre.x, p->y - seg->centre.y};
    *out = zcoord_tag{-d.y / k, d.x / k};
}

void seg_start_dir(const zgeomline_tag* seg, zcoord_tag* out)
{
    if (seg->radius < 0.0f)
        line_dir(seg, out);
    else
        arc_dir(seg, &seg->start, out);
}

void seg_end_dir(const zgeomline_tag* seg, zcoord_tag* out)
{
    if (seg->radius < 0.0f)
        line_dir(seg, out);
    else
        arc_dir(seg, &seg->end, out);
}

void seg_dir_at(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* out)
{
    if (seg->radius < 0.0f) {
        line_dir(seg, out);
        return;
    }
    float r = seg->radius;
    if (r == 0.0f) {
        *out = zcoord_tag{0.0f, 0.0f};
        return;
    }
    zcoord_tag v{(seg->centre.y - p->y) / r, (p->x - seg->centre.x) / r};
    if (seg->sweep < 0.0f)
        v = zcoord_tag{-v.x, -v.y};
    *out = v;
}

void seg_normal_at(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* out)
{
    if (seg->radius < 0.0f) {
        if (seg->length == 0.0f) {
            *out = zcoord_tag{0.0f, 0.0f};
            return;
        }
        *out = zcoord_tag{(seg->end.y - seg->start.y) / seg->length,
                          (seg->start.x - seg->end.x) / seg->length};
        return;
    }
    float k = seg->sweep > 0.0f ? seg->radius : -seg->radius;
    if (k == 0.0f) {
        *out = zcoord_tag{0.0f, 0.0f};
        return;
    }
    *out = zcoord_tag{(p->x - seg->centre.x) / k, (p->y - seg->centre.y) / k};
}

void seg_point_at(const zgeomline_tag* seg, float d, zcoord_tag* out)
{
    if (seg->radius < 0.0f) {
        if (seg->length == 0.0f) {
            *out = seg->start;
            return;
        }
        float f = d / seg->length;
        *out = zcoord_tag{seg->start.x + (seg->end.x - seg->start.x) * f,
                          seg->start.y + (seg->end.y - seg->start.y) * f};
        return;
    }
    float rho, a0;
    point_polar_to(&seg->centre, &seg->start, &rho, &a0);
    if (rho < 1e-6f) {
        *out = seg->centre;
        return;
    }
    double a = seg->sweep > 0.0f ? a0 + d / rho : a0 - d / rho;
    out->x = seg->centre.x + rho * static_cast<float>(std::cos(a));
    out->y = seg->centre.y + rho * static_cast<float>(std::sin(a));
}

void seg_project_point(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* foot,
                       float* along, float* offset)
{
    if (seg->radius < 0.0f) {
        if (seg->length < geom_tol) {
            *foot = seg->start;
            *along = 0.0f;
            *offset = point_dist(p->x, p->y, seg->start.x, seg->start.y);
            return;
        }
        zcoord_tag u{(seg->end.x - seg->start.x) / seg->length,
                     (seg->end.y - seg->start.y) / seg->length};
        zcoord_tag w{p->x - seg->start.x, p->y - seg->start.y};
        float a = vec_dot(w, u);
        *along = a;
        *offset = w.y * u.x - w.x * u.y;
        *foot = zcoord_tag{seg->start.x + a * u.x, seg->start.y + a * u.y};
        return;
    }
    const float b = point_dist(seg->centre.x, seg->centre.y, p->x, p->y);
    *offset = b - seg->radius;
    if (b < geom_tol) {
        *foot = seg->start;
        *along = 0.0f;
        return;
    }
    // The turn from the start's radius to the point's, in (-pi, pi], from
    // one arc tangent of the two vectors' cross and dot products.
    const double sx = static_cast<double>(seg->start.x) - seg->centre.x;
    const double sy = static_cast<double>(seg->start.y) - seg->centre.y;
    const double px = static_cast<double>(p->x) - seg->centre.x;
    const double py = static_cast<double>(p->y) - seg->centre.y;
    float delta = sx * sx + sy * sy < 1e-12 ? static_cast<float>(std::atan2(py, px)) - geom_half_pi
                                              : static_cast<float>(std::atan2(sx * py - sy * px, sx * px + sy * py));
    float dminus = delta > geom_tol / b ? delta - geom_2pi : delta;
    float dplus = delta < -geom_tol / b ? delta + geom_2pi : delta;
    float a = seg->sweep > 0.0f ? dplus * seg->radius : -dminus * seg->radius;
    float full = geom_2pi * seg->radius;
    if (a > seg->length && (a - seg->length) > (full - a))
        a -= full;
    *along = a;
    float f = seg->radius / b;
    *foot = zcoord_tag{seg->centre.x + (p->x - seg->centre.x) * f,
                       seg->centre.y + (p->y - seg->centre.y) * f};
}

void seg_project_point_left(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* foot,
                            float* along, float* offset)
{
    seg_project_point(seg, p, foot, along, offset);
    if (seg->radius >= 0.0f && seg->sweep > 0.0f)
        *offset = -*offset;
}

// Range classes: a line takes its end points; a quarter arc or less its end
// points grown by the bulge; any wider arc its whole circle.
static void seg_range(const zgeomline_tag* seg, float margin, bool xaxis, float* lo, float* hi)
{
    float s = xaxis ? seg->start.x : seg->start.y;
    float e = xaxis ? seg->end.x : seg->end.y;
    float c = xaxis ? seg->centre.x : seg->centre.y;
    if (seg->radius <= 0.0f) {
        *lo = std::fmin(s, e) - margin;
        *hi = std::fmax(s, e) + margin;
        return;
    }
    float sw = std::fabs(seg->sweep);
    if (sw <= geom_half_pi) {
        float g = sw < geom_angle_tol ? margin : seg->length * 0.1187052f * sw + margin;
        *lo = std::fmin(s, e) - g;
        *hi = std::fmax(s, e) + g;
        return;
    }
    *lo = c - (seg->radius + margin);
    *hi = c + (seg->radius + margin);
}

void seg_x_range(const zgeomline_tag* seg, float margin, float* lo, float* hi)
{
    seg_range(seg, margin, true, lo, hi);
}

void seg_y_range(const zgeomline_tag* seg, float margin, float* lo, float* hi)
{
    seg_range(seg, margin, false, lo, hi);
}

bool seg_box_overlap(const zgeomline_tag* seg, const zsize_tag* box, float margin, bool quick)
{
    if (quick) {
        if (seg->radius <= 0.0f)
            return true;
        float g = seg->radius + margin;
        return seg->centre.x > box->xmin - g && seg->centre.x < box->xmax + g &&
               seg->centre.y > box->ymin - g && seg->centre.y < box->ymax + g;
    }
    float lo, hi;
    seg_x_range(seg, margin, &lo, &hi);
    if (!(box->xmax > lo && hi > box->xmin))
        return false;
    seg_y_range(seg, margin, &lo, &hi);
    return box->ymax > lo && hi > box->ymin;
}

// ---- Items ----

void item_start_point(const zitem* item, zcoord_tag* out)
{
    if (item->kind == TLINE)
        *out = item_as_line(item)->seg.start;
    else if (item->kind == TBEZIER)
        *out = item_as_bezier(item)->start;
    else
        *out = zcoord_tag{0.0f, 0.0f};  // not a curve: no body read (see segment.h)
}

void item_end_point(const zitem* item, zcoord_tag* out)
{
    if (item->kind == TLINE)
        *out = item_as_line(item)->seg.end;
    else if (item->kind == TBEZIER)
        *out = item_as_bezier(item)->end;
    else
        *out = zcoord_tag{0.0f, 0.0f};
}

zcoord_tag item_start_point_val(const zitem* item)
{
    zcoord_tag p;
    item_start_point(item, &p);
    return p;
}

zcoord_tag item_end_point_val(const zitem* item)
{
    zcoord_tag p;
    item_end_point(item, &p);
    return p;
}

int item_end_points(const zitem* item, zcoord_tag* start, zcoord_tag* end)
{
    switch (item->kind) {
    case TLINE:
    case TBEZIER:
        item_start_point(item, start);
        item_end_point(item, end);
        return 1;
    case TARROW:
        *start = item_as_arrow(item)->start;
        *end = item_as_arrow(item)->end;
        return 1;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        *start = item_as_dim(item)->p2;
        *end = item_as_dim(item)->p3;
        return 1;
    default:
        return 0;
    }
}

void chain_end_points(const zitem* list, zcoord_tag* start, zcoord_tag* end)
{
    if (list == nullptr)
        return;
    const zitem* last = list;
    while (last->link != nullptr)
        last = last->link;
    item_start_point(list, start);
    item_end_point(last, end);
}

void itemlist_ends_any(const zitem* list, zcoord_tag* start, zcoord_tag* end)
{
    if (list == nullptr)
        return;
    const zitem* last = list;
    while (last->link != nullptr)
        last = last->link;
    if (list->kind == TPLOTTEXT)
        *start = item_as_text(list)->pos;
    else if (list->kind == TARROW)
        *start = item_as_arrow(list)->start;
    else
        item_start_point(list, start);
    if (last->kind == TPLOTTEXT)
        *end = item_as_text(last)->pos;
    else if (last->kind == TARROW)
        *end = item_as_arrow(last)->end;
    else
        item_end_point(last, end);
}

static float seg_start_dir_angle(const zgeomline_tag* s)
{
    if (s->radius < 0.0f) {
        if (s->start.x == s->end.x && s->start.y == s->end.y)
            return 0.0f;
        return angle_norm_pi(std::atan2(static_cast<double>(s->end.y) - s->start.y,
                                        static_cast<double>(s->end.x) - s->start.x));
    }
    if (s->start.x == s->centre.x && s->start.y == s->centre.y)
        return 0.0f;
    return tangent_angle(s, &s->start);
}

float item_start_dir_angle(const zitem* item)
{
    if (item->kind != TLINE)
        return 0.0f;
    return seg_start_dir_angle(&item_as_line(item)->seg);
}

// The start angle of the item turned end for end, brought into (-2*pi, 0], plus pi.
float item_end_dir_angle(const zitem* item)
{
    if (item->kind != TLINE)
        return 0.0f;
    zgeomline_tag s = item_as_line(item)->seg;
    seg_reverse(&s);
    float th = seg_start_dir_angle(&s);
    int guard = 0;
    while (th > 0.0f && guard++ < 4)
        th -= geom_2pi;
    return th + geom_pi;
}

bool item_is_circle(const zitem* item)
{
    if (item->kind != TLINE)
        return false;
    const zgeomline_tag& s = item_as_line(item)->seg;
    return s.radius > 0.0f && std::fabs(s.sweep) > 6.2831755f;
}

zitem* itemlist_longest(zitem* list)
{
    zitem* best = nullptr;
    float best_len = 0.0f;
    for (; list != nullptr; list = list->link) {
        if (list->kind != TLINE)
            continue;
        float len = item_as_line(list)->seg.length;
        if (best == nullptr || len > best_len) {
            best = list;
            best_len = len;
        }
    }
    return best;
}

int16_t item_curve_type(const zitem* item)
{
    return item_is_curve(item) ? item->type : 0;
}

int16_t item_curve_pointage(const zitem* item)
{
    return item_is_curve(item) ? item->pointage : 0;
}

// ---- Item constructors ----

static zitem* new_line_item(const zcoord_tag* p, const zcoord_tag* q, int16_t type)
{
    zitem* item = nullptr;
    if (item_new(&item, TLINE) == nullptr)
        return nullptr;
    zlineitem* l = item_as_line(item);
    l->type = type;
    seg_set_line(&l->seg, p, q);
    l->seg.centre = *p;
    l->seg.sweep = 0.0f;
    return item;
}

zitem* item_new_line(const zcoord_tag* p, const zcoord_tag* q)
{
    return new_line_item(p, q, 14);
}

zitem* item_new_line_xy(float x1, float y1, float x2, float y2)
{
    zcoord_tag p{x1, y1}, q{x2, y2};
    return new_line_item(&p, &q, 14);
}

zitem* item_new_line_plain(const zcoord_tag* p, const zcoord_tag* q)
{
    return new_line_item(p, q, 0);
}

zitem* item_new_line_typed(const zcoord_tag* p, const zcoord_tag* q, int16_t type, int16_t pointage)
{
    zitem* item = new_line_item(p, q, type < 0 ? 0 : type);
    if (item == nullptr)
        return nullptr;
    item->pointage = pointage;
    seg_recompute(&item_as_line(item)->seg);
    return item;
}

zitem* item_new_collinear_line(const zcoord_tag* p, const zcoord_tag* e, const zcoord_tag* q1,
                               const zcoord_tag* q2, int16_t type, uint8_t subtype, int16_t pointage)
{
    zcoord_tag u;
    float d;
    point_unit_dir(p, e, &u, &d);
    if (d >= geom_tol) {
        for (const zcoord_tag* q : {q1, q2}) {
            zcoord_tag w{q->x - p->x, q->y - p->y};
            if (std::fabs(vec_cross(&u, &w)) >= geom_tol)
                return nullptr;
        }
    }
    zitem* item = new_line_item(p, e, type);
    if (item == nullptr)
        return nullptr;
    item->subtype = subtype;
    item->pointage = pointage;
    return item;
}

zitem* item_new_circle(int16_t type, float cx, float cy, float diameter)
{
    zitem* item = nullptr;
    if (item_new(&item, TLINE) == nullptr)
        return nullptr;
    zlineitem* l = item_as_line(item);
    l->type = type;
    zgeomline_tag& s = l->seg;
    s.radius = diameter * 0.5f;
    s.centre = zcoord_tag{cx, cy};
    s.start = zcoord_tag{cx, cy - s.radius};
    s.end = s.start;
    s.sweep = geom_2pi;
    s.length = geom_2pi * s.radius;
    return item;
}

static void make_semicircle(zgeomline_tag* s, const zcoord_tag* p, const zcoord_tag* q)
{
    seg_set_line(s, p, q);
    s->centre = point_mid(*p, *q);
    s->radius = s->length * 0.5f;
    s->sweep = geom_pi;
    s->length = geom_pi * s->radius;
}

zitem* item_new_semicircle(const zcoord_tag* p, const zcoord_tag* q)
{
    zitem* item = item_new_line(p, q);
    if (item != nullptr)
        make_semicircle(&item_as_line(item)->seg, p, q);
    return item;
}

void item_copy_semicircle(const zitem* tmpl, const zcoord_tag* p, const zcoord_tag* q,
                          zitem** out, zitem** out2)
{
    zitem* item = item_copy(tmpl);
    if (item != nullptr && item->kind == TLINE)
        make_semicircle(&item_as_line(item)->seg, p, q);
    if (out != nullptr)
        *out = item;
    if (out2 != nullptr)
        *out2 = item;
}

zitem* item_new_arc_radius(float x1, float y1, float x2, float y2, float r)
{
    zitem* item = item_new_line_xy(x1, y1, x2, y2);
    if (item == nullptr)
        return nullptr;
    zgeomline_tag& s = item_as_line(item)->seg;
    float c;
    zcoord_tag u = point_unit_dir_xy(x1, y1, x2, y2, &c);
    if (c > 0.0f && c < 1.0f)
        u = zcoord_tag{(x2 - x1) / c, (y2 - y1) / c};
    float y = c * 0.5f;
    float rr = r * r - y * y;
    float x = rr > 0.0f ? std::sqrt(rr) : 0.0f;  // an unreachable radius gives the half circle
    float sweep = 2.0f * std::atan2(y, x);
    if (r < 0.0f) {
        sweep = -sweep;
        x = -x;
    }
    zcoord_tag mid{(x1 + x2) * 0.5f, (y1 + y2) * 0.5f};
    s.centre = zcoord_tag{mid.x + x * (-u.y), mid.y + x * u.x};
    s.radius = std::fabs(r);
    s.sweep = sweep;
    s.length = std::fabs(sweep) * s.radius;
    return item;
}

zitem* itemlist_add_line(zitem** head, int16_t type, const zcoord_tag* p, const zcoord_tag* q)
{
    zitem* item = new_line_item(p, q, type);
    if (item != nullptr)
        itemlist_append(head, item);
    return item;
}

zitem* itemlist_add_seg(zitem** head, const zgeomline_tag* seg, int16_t type)
{
    zitem* item = nullptr;
    if (item_new(&item, TLINE) == nullptr)
        return nullptr;
    item->type = type;
    item_as_line(item)->seg = *seg;
    itemlist_append(head, item);
    return item;
}

zitem* itemlist_new_quad(const zcoord_tag* p1, const zcoord_tag* p2, const zcoord_tag* p3,
                         const zcoord_tag* p4)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    const zcoord_tag* pts[5] = {p1, p2, p3, p4, p1};
    for (int i = 0; i < 4; ++i) {
        zitem* l = new_line_item(pts[i], pts[i + 1], 14);
        if (l != nullptr)
            itemlist_append_tail(l, &head, &tail);
    }
    if (path_signed_area(head) < 0.0)
        chain_reverse(&head);
    return head;
}

zitem* itemlist_new_ellipse(int16_t type, float x1, float y1, float x2, float y2)
{
    float xm = (x1 + x2) * 0.5f, ym = (y1 + y2) * 0.5f;
    const float k = 0.552185f;
    // Quarter ends in order and, per quarter, the box corner its controls lean towards.
    zcoord_tag ends[5] = {{x1, ym}, {xm, y1}, {x2, ym}, {xm, y2}, {x1, ym}};
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < 4; ++i) {
        zitem* item = nullptr;
        if (item_new(&item, TBEZIER) == nullptr)
            break;
        zbezier* b = item_as_bezier(item);
        b->type = type;
        zcoord_tag s = ends[i], e = ends[i + 1];
        // The corner of the box shared by both ends lies on the two sides the controls sit on.
        zcoord_tag corner = (s.x == xm) ? zcoord_tag{e.x, s.y} : zcoord_tag{s.x, e.y};
        b->start = s;
        b->end = e;
        b->control1 = zcoord_tag{s.x + (corner.x - s.x) * k, s.y + (corner.y - s.y) * k};
        b->control2 = zcoord_tag{e.x + (corner.x - e.x) * k, e.y + (corner.y - e.y) * k};
        itemlist_append_tail(item, &head, &tail);
    }
    return head;
}
