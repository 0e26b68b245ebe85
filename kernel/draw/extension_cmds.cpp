// EXTLINE: one end of a line or arc moved along its carrier (the item is
// changed on a copy that replaces the section's entry only when all went
// well); EXTGEOM: the piece of a tangent line or circle between the objects
// it touches; MOVEEXT: the outer ends of dimensions' extension lines.

#include "kernel/draw/extension_cmds.h"

#include <cmath>
#include <vector>

#include "kernel/contour/isect_choose.h"
#include "kernel/draw/construct_cmds.h"
#include "kernel/geom/construct.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/refset.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_BYLENGTH = 24;
constexpr int KW_ENDPT = 95;
constexpr int KW_STARTPT = 239;
constexpr float EXT_TOL = 0.005f;
constexpr double TWO_PI_D = 6.283185307179586;

double arc_angle(const zgeomline_tag& s, const zcoord_tag& p)
{
    return std::atan2(static_cast<double>(p.y) - s.centre.y, static_cast<double>(p.x) - s.centre.x);
}

// The point at arc length dist from the start along the carrier (either way).
zcoord_tag point_along(const zgeomline_tag& s, double dist)
{
    if (s.radius < 0.0f) {
        double dx = s.end.x - s.start.x;
        double dy = s.end.y - s.start.y;
        double len = std::hypot(dx, dy);
        return {static_cast<float>(s.start.x + dx / len * dist), static_cast<float>(s.start.y + dy / len * dist)};
    }
    double a = arc_angle(s, s.start) + (s.sweep < 0.0f ? -1.0 : 1.0) * dist / s.radius;
    return {static_cast<float>(s.centre.x + s.radius * std::cos(a)),
            static_cast<float>(s.centre.y + s.radius * std::sin(a))};
}

// The direction of travel at the start (at_end false) or end.
zcoord_tag travel_dir(const zgeomline_tag& s, bool at_end)
{
    if (s.radius < 0.0f) {
        double dx = s.end.x - s.start.x;
        double dy = s.end.y - s.start.y;
        double len = std::hypot(dx, dy);
        return {static_cast<float>(dx / len), static_cast<float>(dy / len)};
    }
    const zcoord_tag& p = at_end ? s.end : s.start;
    double a = arc_angle(s, p);
    double k = s.sweep < 0.0f ? -1.0 : 1.0;
    return {static_cast<float>(-std::sin(a) * k), static_cast<float>(std::cos(a) * k)};
}

// The point where the line through target across the axis (x for axis 0,
// y for 1), a 100-unit line, meets the item's carrier, both unbounded, in the
// intersection work area at tolerance 0.005: the one nearer the target; false
// for none. A circle passing within the tolerance of that line touches it.
bool carrier_cross(const zgeomline_tag& s, int axis, const zcoord_tag& target, zcoord_tag* out)
{
    const zcoord_tag p = axis == 0 ? zcoord_tag{target.x, target.y - 50.0f} : zcoord_tag{target.x - 50.0f, target.y};
    const zcoord_tag q = axis == 0 ? zcoord_tag{target.x, target.y + 50.0f} : zcoord_tag{target.x + 50.0f, target.y};
    zgeomline_tag across{};
    seg_set_line(&across, &p, &q);
    zisectwork.seg_a = s;
    zisectwork.seg_b = across;
    zisectwork.tolerance = EXT_TOL;
    zisectwork.a_unbounded = 1;
    zisectwork.b_unbounded = 1;
    isect_compute();
    if (zisectwork.count <= 0)
        return false;
    *out = zisectwork.a1;
    if (zisectwork.count == 2 &&
        point_dist(zisectwork.a2.x, zisectwork.a2.y, target.x, target.y) <
            point_dist(zisectwork.a1.x, zisectwork.a1.y, target.x, target.y))
        *out = zisectwork.a2;
    return true;
}

}  // namespace

void extline_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const bool from = opt_given(KW_FROM);
    const bool by_length = opt_given(KW_BYLENGTH);
    if (!opt_given(KW_POSITIONAL) || opt_value_count(KW_POSITIONAL) < 1 ||
        !(from || opt_given(KW_STARTPT) || opt_given(KW_ENDPT)) || !(by_length || opt_given(KW_BYX))) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    // The item is taken first, then the end to move, then the amount: a
    // reference to nothing or a FROm point off both ends answers as such
    // whatever the amount.
    zitemref ref{};
    zitem* item = positional_line_node(true, &ref);
    if (!item)
        return;
    if (item->kind != TLINE) {
        msgcode_set("UILDAT");
        item_free(&item);
        return;
    }
    zgeomline_tag& s = item_as_line(item)->seg;
    bool move_end = opt_given(KW_ENDPT);
    if (from) {
        zcoord_tag at{};
        opt_get_point(KW_FROM, f, &at);
        if (msgcode_ok()) {
            if (point_same(&s.end, &at))
                move_end = true;
            else if (point_same(&s.start, &at))
                move_end = false;
            else
                msgcode_set("UIDINV");
        }
    }
    const float d = msgcode_ok() ? opt_get_length(by_length ? KW_BYLENGTH : KW_BYX, f) : 0.0f;
    if (msgcode_ok() && !from && d > 0.0f)
        msgcode_set("UILCON");   // only shortening at a named end
    zcoord_tag target{};
    if (msgcode_ok() && by_length) {
        // The new length L + d is held at one full turn of an arc, whichever
        // end moves: the end then lies on the start, or the start on the end
        // (the start's distance from the old start is L less the new length).
        double new_length = s.length + d;
        if (s.radius >= 0.0f && std::fabs(new_length) > TWO_PI_D * s.radius)
            new_length = new_length < 0.0 ? -TWO_PI_D * s.radius : TWO_PI_D * s.radius;
        const double dist = move_end ? new_length : s.length - new_length;
        target = point_along(s, dist);
    } else if (msgcode_ok()) {
        zcoord_tag tan = travel_dir(s, move_end);
        if (!move_end)
            tan = {-tan.x, -tan.y};
        const int axis = std::fabs(tan.y) > std::fabs(tan.x) ? 1 : 0;
        const zcoord_tag& p = move_end ? s.end : s.start;
        const float sign = (axis == 0 ? tan.x : tan.y) < 0.0f ? -1.0f : 1.0f;
        zcoord_tag aim = axis == 0 ? zcoord_tag{p.x + sign * d, p.y} : zcoord_tag{p.x, p.y + sign * d};
        if (!carrier_cross(s, axis, aim, &target))
            msgcode_set("UILCON");
    }
    if (!msgcode_ok()) {
        item_free(&item);
        return;
    }
    const int16_t line = item->line;
    change_note_old_line(doc, &ref, line);
    const float old_length = s.length;
    const zcoord_tag old_dir = travel_dir(s, false);
    const zcoord_tag fixed = move_end ? s.start : s.end;
    const float radius = s.radius;
    const float old_sweep = s.sweep;
    item_trim_at_point(move_end ? 1 : 2, &target, item);
    if (radius >= 0.0f && d > 0.0f && from && (s.radius < 0.0f || s.length < old_length)) {
        // Past a full turn (the trim may have taken the closed arc for a
        // straight stub): the full circle in the arc's sense.
        s.radius = radius;
        s.sweep = old_sweep;
        (move_end ? s.end : s.start) = move_end ? s.start : s.end;
        s.length = static_cast<float>(TWO_PI_D * s.radius);
        s.sweep = static_cast<float>(s.sweep < 0.0f ? -TWO_PI_D : TWO_PI_D);
    } else if (d < 0.0f) {
        bool passed = false;
        if (radius >= 0.0f) {
            // An arc shortened by more than its length has passed the other
            // end even when the carrier, a circle, brings the new point back
            // within the old arc (a quarter of radius 10 shortened by 70 would
            // otherwise keep 8.54 of it): it collapses as well.
            passed = s.length > old_length || old_length + d < -EXT_TOL;
        } else if (s.length >= EXT_TOL) {
            zcoord_tag now = travel_dir(s, false);
            double turn = std::atan2(old_dir.x * now.y - old_dir.y * now.x, old_dir.x * now.x + old_dir.y * now.y);
            passed = std::fabs(turn) > EXT_TOL;
        }
        if (passed) {
            s.start = s.end = fixed;
            s.radius = -1.0f;
            s.sweep = 0.0f;
            s.length = 0.0f;
        }
    }
    itemref_replace_item(item, &ref);
    change_note_new_item(doc, &ref, item);
}

namespace {

constexpr int KW_EXTEND = 101;

// The end of the piece on object o: the object's point, or the first meeting
// of the construction's carrier with the object's carrier.
bool piece_end(const zgeomline_tag& con, const zthruobj& o, zcoord_tag* out)
{
    if (o.kind == 0) {
        *out = o.point;
        return true;
    }
    seg_intersection_choose(&con, &o.seg, true, true, 0, out);
    return msgcode_ok();
}

// True when the arc runs against the object's direction at the point.
bool runs_against(const zgeomline_tag& arc, const zthruobj& o, const zcoord_tag& p)
{
    zcoord_tag a{}, b{};
    seg_dir_at(&arc, &p, &a);
    seg_dir_at(&o.seg, &p, &b);
    return a.x * b.x + a.y * b.y < 0.0f;
}

// The outer point of one extension line moved to the foot of p on it.
void ext_point_move(const zcoord_tag& measured, zcoord_tag* outer, const zcoord_tag& p)
{
    const double ux = measured.x - outer->x;
    const double uy = measured.y - outer->y;
    const double len = std::hypot(ux, uy);
    if (len <= EXT_TOL)
        return;
    const double k = ((p.x - outer->x) * ux + (p.y - outer->y) * uy) / (len * len);
    *outer = {static_cast<float>(outer->x + k * ux), static_cast<float>(outer->y + k * uy)};
}

// The distance and angle dimensions among the entries at lines first..last
// of the section (and inside its sub-sections) get the extension line of the
// side moved; placed designs are left alone.
void dims_ext_move(zdoc_tag* doc, zitemtree* section, int first, int last, bool start_side, const zcoord_tag& p)
{
    std::vector<zitemtree*> entries;
    section_entries_collect(section, first, last, &entries);
    for (zitemtree* e : entries) {
        if (e->kind != TREE_LEAF) {
            if (e->header && !e->header->placement)
                dims_ext_move(doc, e, LINE_FIRST, LINE_LAST, start_side, p);
            continue;
        }
        if (!e->item || (e->item->kind != TDISTANCE && e->item->kind != TANGLE))
            continue;
        zitem* copy = item_copy(e->item);
        zdimitem* d = item_as_dim(copy);
        const zcoord_tag& measured = start_side ? d->p1 : d->p2;
        zcoord_tag& outer = start_side ? d->p3 : d->p4;
        if (point_dist(measured.x, measured.y, outer.x, outer.y) <= EXT_TOL) {
            item_free(&copy);
            continue;
        }
        change_note_old_leaf(doc, e);
        ext_point_move(measured, &outer, p);
        item_free(&e->item);
        e->item = copy;
        item_extent(copy, &e->extent);
        itemtree_update_up(e);
    }
}

// True when the point's angle about the arc's centre lies within the arc.
bool arc_holds_angle(const zgeomline_tag& arc, const zcoord_tag& p)
{
    const double a0 = arc_angle(arc, arc.start);
    const double a = arc_angle(arc, p);
    const double d = arc.sweep > 0.0f ? std::fmod(a - a0 + 2 * TWO_PI_D, TWO_PI_D)
                                       : std::fmod(a0 - a + 2 * TWO_PI_D, TWO_PI_D);
    return d <= std::fabs(arc.sweep) + 1e-4;
}

// EXTGEOM's three-line form: THRough solution line line line. The arc of
// the circle touching the three lines from where it touches the first line
// to where it touches the third, the way round that touches the second.
void three_lines_piece()
{
    const int v0 = opt_first_value(KW_THROUGH);
    const int t0 = opt_first_text(KW_THROUGH);
    const int solution = static_cast<int>(std::lround(optval(v0)));
    zgeomline_tag l[3];
    for (int i = 0; i < 3 && msgcode_ok(); i++) {
        bool construction = false;
        optval_get_line_geom(v0 + 1 + i, t0 + i, &l[i], &construction);
    }
    if (!msgcode_ok())
        return;
    zcoord_tag c{};
    float r = 0.0f;
    if (!circle_touch_3lines(&l[0], &l[1], &l[2], solution, &c, &r)) {
        msgcode_set("UILCON");
        return;
    }
    zconline con{};
    con.mode = 1;
    con.point = c;
    con.vector = {0.0f, -r};
    zgeomline_tag seg{};
    seg_from_conline(&con, &seg);
    zthruobj first{}, third{};
    first.kind = third.kind = 1;
    first.seg = l[0];
    third.seg = l[2];
    zcoord_tag start{}, end{};
    if (!piece_end(seg, first, &start) || !piece_end(seg, third, &end))
        return;
    seg.start = start;
    seg.end = end;
    seg_recompute(&seg);
    // The arc must meet the middle line. That line touches the circle at the
    // foot of the centre on it, so the arc meets it exactly when the arc holds
    // that foot: asked so rather than by intersecting a line that only grazes
    // the circle, where the tolerance could find the touch or miss it.
    zcoord_tag foot{};
    float along = 0.0f, offset = 0.0f;
    zgeomline_tag middle = l[1];
    seg_project_point(&middle, &c, &foot, &along, &offset);
    if (!arc_holds_angle(seg, foot)) {
        seg.sweep = -seg.sweep;
        seg_recompute(&seg);
    }
    seg_item_add(&seg);
}

}  // namespace

void extgeom_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const bool left = opt_given(KW_LEFT);
    // The radius is read before anything else, so a bad one answers first.
    const bool with_radius = opt_given(KW_RADIUS);
    const float r = with_radius ? opt_get_length(KW_RADIUS, doc_unit_factor()) : 0.0f;
    if (!msgcode_ok())
        return;
    if (!opt_given(KW_THROUGH)) {
        msgcode_set("UIDMIS");
        return;
    }
    if (opt_texts_given(KW_THROUGH) == 3) {
        three_lines_piece();
        return;
    }
    int selector = 0;
    zthruobj objs[2];
    if (!construct_read_through(&selector, objs))
        return;
    zconline con{};
    if (with_radius) {
        const int res = tangent_circle_radius(selector, &objs[0], &objs[1], r, &con);
        if (res == 1)
            msgcode_set("UILCON");
        else if (res == 2)
            msgcode_set("UILUND");
    } else if (!tangent_line_two_circles(selector, &objs[0], &objs[1], &con)) {
        msgcode_set("UILCON");
    }
    if (!msgcode_ok())
        return;
    zgeomline_tag seg{};
    seg_from_conline(&con, &seg);
    zcoord_tag start{}, end{};
    if (!piece_end(seg, objs[0], &start) || !piece_end(seg, objs[1], &end))
        return;
    seg.start = start;
    seg.end = end;
    seg_recompute(&seg);
    if (seg.radius > 0.0f) {
        bool opposed;
        if (objs[0].kind != 0)
            opposed = runs_against(seg, objs[0], start);
        else if (objs[1].kind != 0)
            opposed = runs_against(seg, objs[1], end);
        else
            opposed = seg.sweep < 0.0f;
        if (opposed != left) {
            seg.sweep = -seg.sweep;
            seg_recompute(&seg);
        }
    }
    seg_item_add(&seg);
}

void moveext_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    zcoord_tag p{};
    if (!opt_point_required(KW_EXTEND, doc_unit_factor(), &p))
        return;
    const bool starts = opt_given(KW_STARTPT), ends = opt_given(KW_ENDPT);
    if (!starts && !ends) {
        msgcode_set("UIDMIS");
        return;
    }
    for (int side = 0; side < 2 && msgcode_ok(); side++) {
        const int k = side == 0 ? KW_STARTPT : KW_ENDPT;
        if (!opt_given(k))
            continue;
        int next = 0;
        zrefset* set = opt_get_item_refs(k, 0, &view->cur, &next);
        for (zrefset* n = msgcode_ok() ? set : nullptr; n; n = n->next) {
            if (!n->ref.section || n->ref.placed_count > 0)
                continue;
            for (zlinerange* r = n->ranges; r; r = r->next)
                dims_ext_move(doc, n->ref.section, r->first, r->last, side == 0, p);
        }
        itemref_set_free(&set);
    }
}
