// Following a line or arc item between two points on its carrier.

#include "kernel/draw/arc_follow.h"

#include <cmath>

#include "kernel/draw/new_items.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float FOLLOW_TOL = 0.005f;
constexpr double TWO_PI_D = 6.283185307179586;

bool on_carrier(const zgeomline_tag& s, const zcoord_tag& p)
{
    if (s.radius < 0.0f) {
        double dx = s.end.x - s.start.x;
        double dy = s.end.y - s.start.y;
        double len = std::hypot(dx, dy);
        if (len < FOLLOW_TOL)
            return std::hypot(p.x - s.start.x, p.y - s.start.y) <= FOLLOW_TOL;
        double cross = ((p.x - s.start.x) * dy - (p.y - s.start.y) * dx) / len;
        return std::fabs(cross) <= FOLLOW_TOL;
    }
    return std::fabs(std::hypot(p.x - s.centre.x, p.y - s.centre.y) - s.radius) <= FOLLOW_TOL;
}

}  // namespace

zitem* line_arc_follow(const zcoord_tag* a, const zcoord_tag* b, int v, int t, bool reverse)
{
    zitem* item = nullptr;
    zitemref ref{};
    opt_get_line_node(v, t, false, &item, &ref);
    if (!msgcode_ok() || !item) {
        item_free(&item);
        return nullptr;
    }
    bool from_circle = false;
    if (item->kind == TCONLINE && item_as_conline(item)->mode != 0) {
        zgeomline_tag seg{};
        seg_from_conline(item_as_conline(item), &seg);
        zitem* arc = nullptr;
        item_new(&arc, TLINE);
        item_attrs_from_options(current_doc_get(), arc);
        arc->line = item->line;
        item_as_line(arc)->seg = seg;
        item_free(&item);
        item = arc;
        from_circle = true;
    } else if (item->kind != TLINE) {
        msgcode_set("UILDAT");
        item_free(&item);
        return nullptr;
    }
    zgeomline_tag& s = item_as_line(item)->seg;
    if (!on_carrier(s, *a) || !on_carrier(s, *b)) {
        msgcode_set("UILCON");
        item_free(&item);
        return nullptr;
    }
    const float old_length = s.length;
    bool clockwise = s.sweep < 0.0f;
    if (reverse)
        clockwise = !clockwise;
    s.start = *a;
    s.end = *b;
    const double chord = std::hypot(b->x - a->x, b->y - a->y);
    if (s.radius < 0.0f) {
        s.length = static_cast<float>(chord);
    } else {
        double sweep = TWO_PI_D;
        if (chord >= FOLLOW_TOL) {
            double a0 = std::atan2(a->y - s.centre.y, a->x - s.centre.x);
            double a1 = std::atan2(b->y - s.centre.y, b->x - s.centre.x);
            sweep = angle_norm_pi(a1 - a0);
            if (clockwise && sweep > 0.0)
                sweep -= TWO_PI_D;
            if (!clockwise && sweep < 0.0)
                sweep += TWO_PI_D;
        } else if (clockwise) {
            sweep = -TWO_PI_D;
        }
        // Two points that coincide on an arc or circle give the whole circle
        // in the running sense (sweep +-2 pi, length 2 pi r), not an arc of
        // their distance, about 0: following a circle from a point back to
        // that point (FOLLOWARC FROm p TO p, or an outline of MFOLLOW that
        // goes once round) would otherwise leave a piece of no length and
        // lose the circle. A straight line still takes the points' distance.
        s.sweep = static_cast<float>(sweep);
        s.length = static_cast<float>(std::fabs(sweep) * s.radius);
        // Points that lie within the tolerance of the circle but not on it:
        // the centre moves onto the bisector of the new ends and the radius
        // and sweep follow, so that both ends lie on the item's circle. The
        // whole circle of two coinciding points keeps its centre.
        if (chord >= FOLLOW_TOL)
            arc_recompute(&s);
    }
    if (from_circle)
        item_bridges_auto(current_doc_get(), item);
    else
        bridge_layout(1, old_length, item);
    return item;
}
