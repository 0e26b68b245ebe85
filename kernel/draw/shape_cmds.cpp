// Shape commands: ellipses, rectangles, parallels and holes. Each builds its
// items in a list first and inserts them in one step, so a failure leaves the
// document as it was.

#include "kernel/draw/shape_cmds.h"

#include <cmath>

#include "kernel/draw/arc_follow.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/cmd_result.h"
#include "kernel/draw/draw_helpers.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/fillet.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/draw/arc_pieces.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_CMTYPE = 39;
constexpr int KW_CSDIAM = 56;
constexpr int KW_CSSUBTYPE = 57;
constexpr int KW_DIAMETERY = 74;
constexpr int KW_NEGATE = 170;
constexpr int KW_POSITION = 204;
constexpr int KW_STEP = 240;

constexpr float SHAPE_TOL = 0.005f;          // points coincide, lengths vanish
constexpr float ELLIPSE_TOL = 0.2f;          // arcs approximate the ellipse within this
constexpr float TWO_PI = 6.28318531f;
constexpr float HALF_PI = 1.57079633f;
constexpr float PI_F = 3.14159265f;
constexpr int HOLE_CLASS = 1000;

zgeomline_tag& seg_of(zitem* it) { return item_as_line(it)->seg; }

// Makes the item the straight line a to b numbered line; returns it.
zitem* straight_set(zitem* it, zcoord_tag a, zcoord_tag b, int line)
{
    it->line = static_cast<int16_t>(line);
    zgeomline_tag& s = seg_of(it);
    s.start = a;
    s.end = b;
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.length = std::hypot(b.x - a.x, b.y - a.y);
    return it;
}

// A new straight line with the default attributes.
zitem* line_new(zdoc_tag* doc, zcoord_tag a, zcoord_tag b, int line)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    item_attrs_from_options(doc, it);
    return straight_set(it, a, b, line);
}

// A new arc about c with radius r from angle a0 over sweep (ccw positive).
zitem* arc_new(zdoc_tag* doc, zcoord_tag c, float r, float a0, float sweep, int line)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    item_attrs_from_options(doc, it);
    it->line = static_cast<int16_t>(line);
    zgeomline_tag& s = seg_of(it);
    s.centre = c;
    s.radius = r;
    s.sweep = sweep;
    s.start = {c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
    s.end = {c.x + r * std::cos(a0 + sweep), c.y + r * std::sin(a0 + sweep)};
    s.length = std::fabs(sweep) * r;
    return it;
}

// A copy of the item as a straight line from a to b.
zitem* line_copy_between(const zitem* model, zcoord_tag a, zcoord_tag b, int line)
{
    return straight_set(item_copy(model), a, b, line);
}

// Inserts the list as one labelled section; the list is consumed.
bool shape_insert(const char* label, zitem* list, int cls)
{
    return line_insert_noted(label, list, cls, true) != nullptr;
}

// The line or arc named by the positional values: a copy and where it is.
// With straight_only an arc is refused ("UILARC") before its length is asked.
zitem* positional_line_copy(zitemref* ref, bool straight_only)
{
    zitem* item = positional_line_node(false, ref);
    if (item && item->kind != TLINE)
        msgcode_set("UIDLIN");
    else if (item && straight_only && seg_of(item).radius >= 0.0f)
        msgcode_set("UILARC");
    else if (item && seg_of(item).length < SHAPE_TOL)
        msgcode_set("UILZER");
    if (!msgcode_ok())
        item_free(&item);
    return item;
}

// THRough or OFFset of a straight line: how far along its right normal
// n = (u.y, -u.x) the parallel lies. "UIDMIS" without either.
bool straight_offset(const zgeomline_tag& s, float f, zcoord_tag* normal, float* dist)
{
    float len = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
    zcoord_tag u{(s.end.x - s.start.x) / len, (s.end.y - s.start.y) / len};
    *normal = {u.y, -u.x};
    if (opt_given(KW_OFFSET)) {
        *dist = opt_get_length(KW_OFFSET, f);
    } else if (opt_given(KW_THROUGH)) {
        zcoord_tag t{};
        opt_get_point(KW_THROUGH, f, &t);
        *dist = (t.x - s.start.x) * normal->x + (t.y - s.start.y) * normal->y;
    } else {
        msgcode_set("UIDMIS");
        return false;
    }
    return msgcode_ok();
}

bool through_or_offset_given()
{
    if (opt_given(KW_OFFSET) || opt_given(KW_THROUGH))
        return true;
    msgcode_set("UIDMIS");
    return false;
}

void rectangle_on_line(zdoc_tag* doc, float f)
{
    if (!through_or_offset_given())
        return;
    zitemref ref{};
    zitem* line = positional_line_copy(&ref, true);
    if (!line)
        return;
    const zgeomline_tag s = seg_of(line);
    zcoord_tag n{};
    float d = 0.0f;
    if (!straight_offset(s, f, &n, &d)) {
        item_free(&line);
        return;
    }
    zcoord_tag s2{s.start.x + d * n.x, s.start.y + d * n.y};
    zcoord_tag e2{s.end.x + d * n.x, s.end.y + d * n.y};
    zitem* list = nullptr;
    zitem* tail = nullptr;
    itemlist_append_tail(line_copy_between(line, s.end, e2, 100), &list, &tail);
    itemlist_append_tail(line_copy_between(line, e2, s2, 200), &list, &tail);
    itemlist_append_tail(line_copy_between(line, s2, s.start, 300), &list, &tail);
    item_free(&line);
    itemlist_bridges_auto(doc, list);
    shape_insert("R", list, 0);
}

// Fillets the corner between sides a and b when one fits; the fillet goes
// after a, numbered a's line + 1.
void corner_fillet(zitem* a, zitem* b, float r)
{
    zgeomline_tag sa = seg_of(a);
    zgeomline_tag sb = seg_of(b);
    zgeomline_tag fillet{};
    zmsgcode saved = zstate->msgcode;
    int ok = seg_fillet(&sa, &sb, r, &fillet);
    zstate->msgcode = saved;
    if (!ok)
        return;
    seg_of(a) = sa;
    seg_of(b) = sb;
    zitem* arc = item_copy(a);
    arc->line = static_cast<int16_t>(a->line + 1);
    seg_of(arc) = fillet;
    arc->link = a->link;
    a->link = arc;
}

// An arc about c with radius r from a to b over sweep. The ends are the
// points given, not recomputed from angles: a cosine or sine of a rounded
// angle misses them by a few ten-millionths of the radius, which for a large
// hole is more than the point tolerance (a full circle whose start and end
// differ).
zitem* arc_through(zdoc_tag* doc, zcoord_tag c, float r, zcoord_tag a, zcoord_tag b, float sweep)
{
    zitem* it = arc_new(doc, c, r, 0.0f, sweep, 0);
    seg_of(it).start = a;
    seg_of(it).end = b;
    return it;
}

// A full circle about c with radius r, from and to (c.x - r, c.y).
zitem* hole_circle(zdoc_tag* doc, zcoord_tag c, float r)
{
    const zcoord_tag p{c.x - r, c.y};
    return arc_through(doc, c, r, p, p, TWO_PI);
}

// The outline of a slot of half width w and straight length h (upright when
// upright is set), clockwise round the slot.
void slot_outline(zdoc_tag* doc, zcoord_tag c, float w, float h, bool upright, zitem** list, zitem** tail)
{
    const float k = h / 2.0f;
    if (upright) {
        zcoord_tag top{c.x, c.y + k};
        zcoord_tag bottom{c.x, c.y - k};
        itemlist_append_tail(arc_through(doc, top, w, {c.x - w, top.y}, {c.x + w, top.y}, -PI_F), list, tail);
        itemlist_append_tail(line_new(doc, {c.x + w, top.y}, {c.x + w, bottom.y}, 0), list, tail);
        itemlist_append_tail(arc_through(doc, bottom, w, {c.x + w, bottom.y}, {c.x - w, bottom.y}, -PI_F), list,
                             tail);
        itemlist_append_tail(line_new(doc, {c.x - w, bottom.y}, {c.x - w, top.y}, 0), list, tail);
    } else {
        zcoord_tag left{c.x - k, c.y};
        zcoord_tag right{c.x + k, c.y};
        itemlist_append_tail(arc_through(doc, left, w, {left.x, c.y - w}, {left.x, c.y + w}, -PI_F), list, tail);
        itemlist_append_tail(line_new(doc, {left.x, c.y + w}, {right.x, c.y + w}, 0), list, tail);
        itemlist_append_tail(arc_through(doc, right, w, {right.x, c.y + w}, {right.x, c.y - w}, -PI_F), list,
                             tail);
        itemlist_append_tail(line_new(doc, {right.x, c.y - w}, {left.x, c.y - w}, 0), list, tail);
    }
}

void list_set_subtype(zitem* list, int subtype)
{
    for (zitem* it = list; it; it = it->link)
        it->subtype = static_cast<uint8_t>(subtype);
}

}  // namespace

void ellipse_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const float f = doc_unit_factor();
    zcoord_tag c = view->cur_point;
    if (opt_given(KW_FROM))
        opt_get_point(KW_FROM, f, &c);
    if (!msgcode_ok())
        return;   // a bad centre answers as such, ahead of a missing size
    float a = 0.0f;
    float b = 0.0f;
    if (opt_given(KW_TO)) {
        zcoord_tag t{};
        opt_get_point(KW_TO, f, &t);
        a = std::fabs(c.x - t.x);
        b = std::fabs(c.y - t.y);
    } else if (opt_given(KW_BY)) {
        zcoord_tag d{};
        opt_get_point(KW_BY, f, &d);
        a = std::fabs(d.x) / 2.0f;
        b = std::fabs(d.y) / 2.0f;
    } else {
        msgcode_set("UIDMIS");
    }
    if (!msgcode_ok())
        return;
    int n = 0;
    if (opt_given(KW_STEP)) {
        float v = optval(opt_first_value(KW_STEP));
        // A step count beyond any line count is refused below like any
        // other that the section cannot number, not dropped without a word.
        n = v > 0.0f ? (v < 30000.0f ? static_cast<int>(v + 0.5f) : LINE_LAST) : 0;
    } else {
        float big = a > b ? a : b;
        if (big > 0.0f) {
            float step = 0.0f;
            float rx = b > a ? a / b : 1.0f;
            float ry = b > a ? 1.0f : b / a;
            ellipse_arc_steps(big, TWO_PI, rx, ry, ELLIPSE_TOL, &step, &n);
        }
    }
    if (n < 1)
        return;
    // The arcs are lines 100, 200, ... of their section: more than its lines
    // hold (a STEp above 300, or a flat ellipse, whose pieces run to the step
    // rule's cap of 100000) would wrap their numbers and pile them on one
    // another, so the command is refused before anything is made.
    if (n > LINE_LAST / 100) {
        msgcode_set("UILFUL");
        return;
    }
    zitem* arc = arc_new(doc, {0.0f, 0.0f}, 1.0f, HALF_PI, TWO_PI, 0);
    seg_of(arc).start = seg_of(arc).end = {0.0f, 1.0f};
    ztransform_tag xf{c.x, c.y, a, 0.0f, 0.0f, b};
    arc_split_transform(&xf, n, &arc);
    item_stream_number(arc, 100, 100);
    shape_insert("EL", arc, 0);
}

void rectangle_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const float f = doc_unit_factor();
    if (opt_given(KW_POSITIONAL) && opt_value_count(KW_POSITIONAL) > 0) {
        rectangle_on_line(doc, f);
        return;
    }
    zcoord_tag p1 = view->cur_point;
    if (opt_given(KW_FROM))
        opt_get_point(KW_FROM, f, &p1);
    if (!msgcode_ok())
        return;   // a bad first corner answers as such, ahead of a missing second
    zcoord_tag p2{};
    if (opt_given(KW_TO)) {
        opt_get_point(KW_TO, f, &p2);
    } else if (opt_given(KW_BY)) {
        zcoord_tag d{};
        opt_get_point(KW_BY, f, &d);
        p2 = {p1.x + d.x, p1.y + d.y};
    } else {
        msgcode_set("UIDMIS");
    }
    if (!msgcode_ok())
        return;
    if (opt_given(KW_CENTER))
        p1 = {2.0f * p1.x - p2.x, 2.0f * p1.y - p2.y};
    zitem* s100 = line_new(doc, p1, {p2.x, p1.y}, 100);
    zitem* s200 = line_new(doc, {p2.x, p1.y}, p2, 200);
    zitem* s300 = line_copy_between(s100, p2, {p1.x, p2.y}, 300);
    zitem* s400 = line_copy_between(s200, {p1.x, p2.y}, p1, 400);
    seg_of(s300).length = seg_of(s100).length;
    seg_of(s400).length = seg_of(s200).length;
    s100->link = s200;
    s200->link = s300;
    s300->link = s400;
    if (opt_given(KW_BLEND)) {
        float r = opt_get_length(KW_BLEND, f);
        if (!msgcode_ok()) {
            itemlist_free(&s100);
            return;
        }
        if (r > SHAPE_TOL) {
            zitem* sides[4] = {s100, s200, s300, s400};
            for (int i = 0; i < 4; i++)
                corner_fillet(sides[i], sides[(i + 1) % 4], r);
        }
    }
    itemlist_bridges_auto(doc, s100);
    if (shape_insert("R", s100, 0))
        view->cur_point = p2;
}

void parallel_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const float f = doc_unit_factor();
    if (!through_or_offset_given())
        return;
    zitemref ref{};
    zitem* item = positional_line_copy(&ref, false);
    if (!item)
        return;
    zgeomline_tag& s = seg_of(item);
    if (s.radius >= 0.0f) {
        float r = s.radius;
        if (opt_given(KW_THROUGH)) {
            zcoord_tag t{};
            opt_get_point(KW_THROUGH, f, &t);
            r = std::hypot(t.x - s.centre.x, t.y - s.centre.y);
        } else {
            r += opt_get_length(KW_OFFSET, f);
        }
        // A new radius below the point tolerance (an offset to or past the
        // centre, or a THRough point at it) is refused with "UILCON" rather
        // than made: an arc of radius 0 has no extent, and a negative radius
        // marks a straight line, so the copy would read as another kind.
        if (msgcode_ok() && r < SHAPE_TOL)
            msgcode_set("UILCON");
        if (!msgcode_ok()) {
            item_free(&item);
            return;
        }
        const float k = r / s.radius;
        const float old_length = s.length;
        s.start = {s.centre.x + (s.start.x - s.centre.x) * k, s.centre.y + (s.start.y - s.centre.y) * k};
        s.end = {s.centre.x + (s.end.x - s.centre.x) * k, s.centre.y + (s.end.y - s.centre.y) * k};
        s.radius = r;
        s.length = std::fabs(s.sweep) * r;
        bridge_layout(1, old_length, item);
    } else {
        zcoord_tag n{};
        float d = 0.0f;
        if (!straight_offset(s, f, &n, &d)) {
            item_free(&item);
            return;
        }
        s.start = {s.start.x + d * n.x, s.start.y + d * n.y};
        s.end = {s.end.x + d * n.x, s.end.y + d * n.y};
    }
    item->line = 0;
    // The copy goes in as a new line; the line ITEMREF names, when given, is
    // the one it replaces.
    itemrefs_replace_by_item(item);
}

void addhole_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const float f = doc_unit_factor();
    if (!opt_given(KW_DIAMETER) || !opt_given(KW_POSITION)) {
        msgcode_set("UIDMIS");
        return;
    }
    const float r = opt_get_length(KW_DIAMETER, f) / 2.0f;
    zcoord_tag c{};
    opt_get_point(KW_POSITION, f, &c);
    if (!msgcode_ok())
        return;
    if (r < SHAPE_TOL) {
        msgcode_set("VSMALL");
        return;
    }
    float ry = r;
    if (opt_given(KW_DIAMETERY)) {
        ry = opt_get_length(KW_DIAMETERY, f) / 2.0f;
        if (!msgcode_ok())
            return;
        if (ry < SHAPE_TOL) {
            msgcode_set("VSMALL");
            return;
        }
    }
    const bool slot = std::fabs(r - ry) >= SHAPE_TOL;
    float rc = 0.0f;
    int cs_subtype = 0;
    if (opt_given(KW_CSDIAM)) {
        if (!opt_given(KW_CSSUBTYPE)) {
            msgcode_set("UIDMIS");
            return;
        }
        rc = opt_get_length(KW_CSDIAM, f) / 2.0f;
        cs_subtype = opt_get_signed_int(KW_CSSUBTYPE, f);
        if (!msgcode_ok())
            return;
    } else if (opt_given(KW_CSSUBTYPE)) {
        msgcode_set("UIKNAM");
        return;
    }
    float cross = 0.0f;
    if (opt_given(KW_LENGTH)) {
        cross = opt_get_length(KW_LENGTH, f) / 2.0f;
        if (!msgcode_ok())
            return;
    }
    int16_t cross_type = opt_given(KW_CMTYPE) ? opt_get_signed_int(KW_CMTYPE, f) : 0;
    if (!msgcode_ok())
        return;

    const float half_width = slot ? (r < ry ? r : ry) : r;
    const bool second = rc >= SHAPE_TOL && rc > half_width;
    const bool upright = r < ry;
    const float h = upright ? 2.0f * (ry - r) : 2.0f * (r - ry);
    zitem* list = nullptr;
    zitem* tail = nullptr;
    if (!slot) {
        itemlist_append_tail(hole_circle(doc, c, r), &list, &tail);
        if (second) {
            zitem* outer = hole_circle(doc, c, rc);
            list_set_subtype(outer, cs_subtype);
            itemlist_append_tail(outer, &list, &tail);
        }
    } else {
        slot_outline(doc, c, half_width, h, upright, &list, &tail);
        if (second) {
            zitem* outer = nullptr;
            zitem* outer_tail = nullptr;
            slot_outline(doc, c, rc, h, upright, &outer, &outer_tail);
            list_set_subtype(outer, cs_subtype);
            tail->link = outer;
            tail = outer_tail;
        }
    }
    if (cross > SHAPE_TOL) {
        if (!slot) {
            cross_mark_append(c.x, c.y, cross, cross_type, &list);
        } else {
            const float k = h / 2.0f;
            zcoord_tag a = upright ? zcoord_tag{c.x, c.y + k} : zcoord_tag{c.x - k, c.y};
            zcoord_tag b = upright ? zcoord_tag{c.x, c.y - k} : zcoord_tag{c.x + k, c.y};
            cross_mark_append(a.x, a.y, cross, cross_type, &list);
            cross_mark_append(b.x, b.y, cross, cross_type, &list);
        }
    }
    // Items in outline order: 100, 200, ...
    item_stream_number(list, 100, 100);
    shape_insert("RH", list, HOLE_CLASS);
}

void followarc_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const float f = doc_unit_factor();
    if (!opt_given(KW_POSITIONAL) || opt_value_count(KW_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    zcoord_tag from = view->cur_point;
    if (opt_given(KW_FROM))
        opt_get_point(KW_FROM, f, &from);
    if (!msgcode_ok())
        return;   // a bad FROm answers as such, ahead of a missing TO
    if (!opt_given(KW_TO)) {
        msgcode_set("UIDMIS");
        return;
    }
    zcoord_tag to{};
    opt_get_point(KW_TO, f, &to);
    if (!msgcode_ok())
        return;
    int v = opt_first_value(KW_POSITIONAL);
    int t = opt_item_ref_count(KW_POSITIONAL) > 0 ? opt_item_ref_text(KW_POSITIONAL, 1) : 0;
    zitem* item = line_arc_follow(&from, &to, v, t, opt_given(KW_NEGATE));
    if (!item)
        return;
    const zgeomline_tag seg = item_as_line(item)->seg;
    item->line = 0;
    zitemtree* section = line_insert(nullptr, false, item, 0, false);
    if (!section)
        return;
    // The item now belongs to the section.
    change_note_new_item_host(doc, section, item);
    // The position and the direction only: the view's last length stays.
    view->cur_point = to;
    view->cur_dir = seg_end_angle(&seg);
}
