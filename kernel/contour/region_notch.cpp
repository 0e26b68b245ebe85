// Notch shapes of the region mode.

#include "kernel/contour/region_notch.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/region_outline.h"
#include "kernel/contour/region_work.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

const zgeomline_tag& seg_of(const zitem* it) { return item_as_line(it)->seg; }
zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }

zcoord_tag along(const zcoord_tag& p, const zcoord_tag& v, float d) { return zcoord_tag{p.x + d * v.x, p.y + d * v.y}; }

zitem* free_line(const zcoord_tag& p, const zcoord_tag& q, int16_t type = region_type_free)
{
    return item_new_line_typed(&p, &q, type, 4);
}

zitem* free_arc(const zcoord_tag& s, const zcoord_tag& e, const zcoord_tag& c, float radius, float sweep)
{
    zitem* it = free_line(s, e);
    zgeomline_tag& g = seg_of(it);
    g.centre = c;
    g.radius = radius;
    g.sweep = sweep;
    g.length = std::fabs(sweep) * radius;
    if (g.length < geom_tol)
        seg_set_line(&g, &s, &e);
    return it;
}

zcoord_tag toward(const zcoord_tag& from, const zcoord_tag& to, float f)
{
    return zcoord_tag{from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
}

}  // namespace

void notch_shape_build(const zcoord_tag& a0, const zcoord_tag& b0, float depth, float angle, bool plain_ends,
                       bool split, zitem** shape, zitem** extra)
{
    const zregionwork& w = regionwork();
    const float k = notch_flank_factor(angle);
    float len = 0.0f;
    const zcoord_tag u = point_unit_dir_xy(a0.x, a0.y, b0.x, b0.y, &len);
    zcoord_tag a = a0, b = b0;
    if (!plain_ends) {
        const float in = std::min(w.N, 0.4f * len);
        a = along(a0, u, in);
        b = along(b0, u, -in);
        len = point_dist(a.x, a.y, b.x, b.y);
    }
    const zcoord_tag n{-u.y, u.x};
    const float m = w.M;
    const zcoord_tag bs = along(b, n, m), ae = along(a, n, m);
    const zcoord_tag mid{0.5f * (bs.x + ae.x), 0.5f * (bs.y + ae.y)};
    const zcoord_tag c = along(mid, n, 0.5f * len * k);
    const float r = point_dist(c.x, c.y, ae.x, ae.y);
    // The flank angle is the half sweep; the arc bulges back over the chord.
    const float sweep = -2.0f * std::atan2(0.5f * len, 0.5f * len * k);
    zitem* items = nullptr;
    const float sag = r - 0.5f * len * k;
    if (sag > depth - m + geom_tol && sag > 0.0f) {
        const float f = std::max(0.0f, (depth - m) / sag);
        const zcoord_tag e1 = toward(bs, ae, f), s2 = toward(ae, bs, f);
        itemlist_concat(free_arc(bs, e1, toward(bs, c, f), f * r, sweep), &items);
        const float flat = point_dist(e1.x, e1.y, s2.x, s2.y);
        if (split && flat > w.notch_min + 0.01f) {
            float fl = 0.0f;
            const zcoord_tag v = point_unit_dir_xy(e1.x, e1.y, s2.x, s2.y, &fl);
            const float half = 0.5f * (flat - w.notch_min);
            itemlist_concat(free_line(e1, along(e1, v, half)), &items);
            itemlist_concat(free_line(along(s2, v, -half), s2), &items);
        } else {
            itemlist_concat(free_line(e1, s2), &items);
        }
        itemlist_concat(free_arc(s2, ae, toward(ae, c, f), f * r, sweep), &items);
    } else {
        itemlist_concat(free_arc(bs, ae, c, r, sweep), &items);
    }
    const zcoord_tag am = along(a, n, -m);
    if (plain_ends) {
        itemlist_concat(free_line(ae, am), &items);
    } else {
        const zcoord_tag a0p = along(a0, n, m), a0m = along(a0, n, -m);
        itemlist_concat(free_line(a0p, a0m, region_type_follow), extra);
        if (len >= 2.0f * m)
            itemlist_concat(free_arc(ae, am, a, m, -geom_pi), &items);
    }
    int16_t count = 0;
    itemlist_drop_tiny_n(&items, &count);
    itemlist_concat(items, shape);
}

void notch_shape_extent(float length, float depth, float angle, zsize_tag* extent)
{
    zitem* shape = nullptr;
    zitem* extra = nullptr;
    notch_shape_build(zcoord_tag{0.0f, 0.0f}, zcoord_tag{length, 0.0f}, depth, angle, true, false, &shape, &extra);
    *extent = zsize_tag{0.0f, length, 0.0f, 0.0f};
    bool first = true;
    for (const zitem* it = shape; it != nullptr; it = it->link) {
        float x0 = 0.0f, x1 = 0.0f, y0 = 0.0f, y1 = 0.0f;
        seg_x_range(&seg_of(it), 0.0f, &x0, &x1);
        seg_y_range(&seg_of(it), 0.0f, &y0, &y1);
        if (first) {
            *extent = zsize_tag{x0, x1, y0, y1};
            first = false;
            continue;
        }
        extent->xmin = std::min(extent->xmin, x0);
        extent->ymin = std::min(extent->ymin, y0);
        extent->xmax = std::max(extent->xmax, x1);
        extent->ymax = std::max(extent->ymax, y1);
    }
    itemlist_free(&shape);
    itemlist_free(&extra);
}

void region_notch_pair(const zitem* previous, const zitem* notch, const zitem* next, zitem** shapes, zitem** extra)
{
    const zregionwork& w = regionwork();
    const zgeomline_tag& s = seg_of(notch);
    float len = 0.0f;
    const zcoord_tag u = point_unit_dir_xy(s.start.x, s.start.y, s.end.x, s.end.y, &len);
    const float in = std::min(-w.E1, 0.5f * len - geom_tol);
    const zcoord_tag a = along(s.start, u, in), b = along(s.end, u, -in);
    float push = 0.0f, depth = 0.0f;
    notch_depths(notch, &push, &depth);
    // Room left by collinear neighbours: one ending before A, one starting after B.
    float limit = -1.0f;
    auto on_carrier = [&](const zcoord_tag& p, float* pos) {
        const zcoord_tag d{p.x - s.start.x, p.y - s.start.y};
        *pos = vec_dot(d, u);
        return std::fabs(vec_cross(&u, &d)) <= 0.1f;
    };
    float pos = 0.0f;
    if (previous != nullptr && on_carrier(seg_of(previous).end, &pos) && pos <= in)
        limit = -pos;
    if (next != nullptr && on_carrier(seg_of(next).start, &pos) && pos >= len - in) {
        const float l = pos - len;
        limit = limit < 0.0f ? l : std::min(limit, l);
    }
    const float chord = point_dist(a.x, a.y, b.x, b.y);
    float angle = w.notch_angle;
    if (limit >= 0.0f) {
        const float room = 0.5f * (limit - w.notch_base) + in;
        auto fits = [&](float t) {
            zsize_tag e{};
            notch_shape_extent(chord, depth, t, &e);
            return std::max(-e.xmin, e.xmax - chord) <= room;
        };
        if (!fits(angle)) {
            // Bisection toward pi/2, ending on the last angle that fits.
            float step = 0.5f * (geom_half_pi - angle);
            float fitting = geom_half_pi;
            angle += step;
            while (std::fabs(step) > 0.0025f) {
                step *= 0.5f;
                const bool ok = fits(angle);
                if (ok)
                    fitting = angle;
                angle += ok ? -step : step;
            }
            angle = fits(angle) ? angle : fitting;
        }
    }
    notch_shape_build(a, b, depth, angle, w.no_rule_outlines != 0, w.notch_both != 0, shapes, extra);
    notch_shape_build(b, a, depth, w.notch_angle, w.no_rule_outlines != 0, w.notch_both != 0, shapes, extra);
}
