// Cutting and moving item ends. Arcs keep their circle and their sense of
// travel; beziers are cut as exact sub-curves at the parameter of the point.

#include "kernel/geom/item_trim.h"

#include <cmath>

#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"

// Changes the ends of items in place and brings the values that depend on them, such as length,
// sweep, radius and control points, back into step. A negative radius marks a straight segment
// throughout, and arcs need their signed sweep to tell the sense of travel. Trimming a line goes
// through seg_move_end and then lays out its bridges, while a bezier is converted to parametric
// form, cut there and written back. Old ends and lengths are read before they are overwritten, so
// the order of the steps matters.
void seg_move_end(int mode, const zcoord_tag* p, zgeomline_tag* seg)
{
    if (mode == 1)
        seg->end = *p;
    else
        seg->start = *p;
    if (seg->radius < 0.0f) {
        seg->length = point_dist(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
        return;
    }
    double a1 = std::atan2(static_cast<double>(seg->start.y) - seg->centre.y,
                           static_cast<double>(seg->start.x) - seg->centre.x);
    double a2 = std::atan2(static_cast<double>(seg->end.y) - seg->centre.y,
                           static_cast<double>(seg->end.x) - seg->centre.x);
    // The short way from start to end, whose sign may disagree with the arc's sense; the branches
    // below then add or take off a full turn.
    double e = angle_norm_pi(a2 - a1);
    const float old = seg->sweep;
    bool degenerate = false;
    // With the end at angle -0.005 from the start, a sweep of 1 becomes a line, while a sweep of 2
    // exceeds a quarter turn and grows to 2 pi - 0.005.
    if (old > 0.0f && e < 0.0) {
        degenerate = e > -0.01 && old < geom_half_pi;
        e += geom_2pi_d;
    } else if (old < 0.0f && e > 0.0) {
        degenerate = e < 0.01 && old > -geom_half_pi;
        e -= geom_2pi_d;
    }
    if (degenerate) {
        seg->radius = -1.0f;
        seg->length = point_dist(seg->start.x, seg->start.y, seg->end.x, seg->end.y);
        return;
    }
    seg->sweep = static_cast<float>(e);
    seg->length = static_cast<float>(std::fabs(e) * seg->radius);
}

void item_trim_at_point(int mode, const zcoord_tag* p, zitem* item)
{
    // Folds modes 3 and 4 onto 1 and 2 for the geometry; the bridge layout still gets the caller's
    // mode.
    const int m = (mode == 3 || mode == 4) ? mode - 2 : mode;
    if (item->kind == TLINE) {
        zgeomline_tag& seg = item_as_line(item)->seg;
        // Kept for the bridge layout, as seg_move_end overwrites the length.
        float old_length = seg.length;
        seg_move_end(m == 1 ? 1 : 2, p, &seg);
        bridge_layout(mode + 1, old_length, item);
        return;
    }
    if (item->kind != TBEZIER)
        return;
    zbezier* z = item_as_bezier(item);
    float t = 0.0f;
    zcoord_tag foot;
    bezier_nearest_point(p, 0.02f, z, &t, &foot);
    // The form is taken before the cut because the piece is written into the same item.
    zpcurve form;
    item_to_pcurve(item, &form);
    // The ends are put back from saved values, and the cut end from p, so that they meet
    // neighbouring items exactly instead of within the rounding of the cut.
    const zcoord_tag old_start = z->start, old_end = z->end;
    if (m == 1) {
        pcurve_piece_to_item(&form, 0.0f, t, item);
        z->start = old_start;
        z->end = *p;
    } else {
        pcurve_piece_to_item(&form, t, 1.0f, item);
        z->start = *p;
        z->end = old_end;
    }
}

void item_split_at(zitem* item, const zcoord_tag* p)
{
    if (item->kind != TLINE)
        return;
    zitem* copy = item_copy(item);
    if (copy == nullptr)
        return;
    // The copy must take over the successor first; the other way round it would link to itself and
    // lose the rest of the list.
    copy->link = item->link;
    item->link = copy;
    item_as_line(item)->seg.end = *p;
    item_as_line(copy)->seg.start = *p;
    item_seg_recompute(item);
    item_seg_recompute(copy);
}

void arrow_move_end(const zcoord_tag* v, zitem* arrow)
{
    if (arrow->kind != TARROW)
        return;
    zarrowitem* a = item_as_arrow(arrow);
    a->end.x += v->x;
    a->end.y += v->y;
}

void item_move_start_curve(const zcoord_tag* p, zitem* item)
{
    zcoord_tag s, e;
    if (item_end_points(item, &s, &e) == 0)
        return;
    double sx = static_cast<double>(s.x) - e.x, sy = static_cast<double>(s.y) - e.y;
    double q = sx * sx + sy * sy;
    // q is a squared distance, so this is the 1e-3 limit; it also guards the division below.
    if (q <= 1e-6)
        return;
    // The similarity about E taking S to p: x -> E + k (x - E), k = (p - E) / (S - E).
    double px = static_cast<double>(p->x) - e.x, py = static_cast<double>(p->y) - e.y;
    // The factor k as a complex number. For S (0, 0), E (10, 0) and p (20, 0) it is -1 + 0i, a
    // half turn, which takes a control point (0, 2) to (20, -2).
    double kr = (px * sx + py * sy) / q, ki = (py * sx - px * sy) / q;
    auto map = [&](zcoord_tag* x) {
        double dx = static_cast<double>(x->x) - e.x, dy = static_cast<double>(x->y) - e.y;
        x->x = static_cast<float>(e.x + kr * dx - ki * dy);
        x->y = static_cast<float>(e.y + ki * dx + kr * dy);
    };
    switch (item->kind) {
    case TLINE: {
        zgeomline_tag& seg = item_as_line(item)->seg;
        seg.start = *p;
        if (seg.radius < 0.0f) {
            seg.length = point_dist(seg.start.x, seg.start.y, seg.end.x, seg.end.y);
        } else {
            // The centre moves first, since the radius is measured from it. The sweep stays,
            // because turning and scaling keep angles and sense.
            map(&seg.centre);
            seg.radius = point_dist(seg.centre.x, seg.centre.y, p->x, p->y);
            seg.length = std::fabs(seg.sweep) * seg.radius;
        }
        break;
    }
    case TARROW:
        item_as_arrow(item)->start = *p;
        break;
    case TBEZIER: {
        zbezier* z = item_as_bezier(item);
        z->start = *p;
        map(&z->control1);
        map(&z->control2);
        break;
    }
    default:
        break;
    }
}
