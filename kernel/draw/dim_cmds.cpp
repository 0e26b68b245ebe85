// Measuring commands, arrows and the annotation and construction defaults.
// A dimension command reads its two ends (points, lines, or the view's last
// segment), builds the dimension record of its kind and hands it to the
// dimension layout before it is inserted as a new line (or, with KEEp, into
// the section TEMPDIMS, which outputs leave out).

#include "kernel/draw/dim_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/draw/point_marks.h"
#include "kernel/draw/point_marks.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/core/geom_types.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/console.h"
#include "kernel/core/run_mode.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_layout_radial.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_table.h"

namespace {

// Turns the options of a parsed command into a dimension item, an arrow item or new document
// defaults. For dimensions, dim_cmd picks a builder by command code; the builder fills the common
// fields through dim_init_from_options, reads the measured geometry and sets the points and the
// value, and dim_layout and the insertion follow. Errors travel in a global message code, so a
// step has to test it before it uses what an earlier step read. Inserting into the view normally
// also moves the view's current point, direction and size, which a later dimension command can
// take as its first end.
constexpr int KW_AT = 6;
constexpr int KW_BY = 22;
constexpr int KW_BYX = 25;
constexpr int KW_BYY = 26;
constexpr int KW_CENTER = 28;
constexpr int KW_CP = 54;
constexpr int KW_DIMROUND = 76;
constexpr int KW_EXTEND = 101;
constexpr int KW_FONT = 114;
constexpr int KW_FORMAT = 117;
constexpr int KW_FROM = 119;
constexpr int KW_HEADTYPE = 130;
constexpr int KW_HORIZONTAL = 131;
constexpr int KW_ITEM = 139;
constexpr int KW_ITEMREF = 140;
constexpr int KW_KEEP = 143;
constexpr int KW_LENGTH = 150;
constexpr int KW_ORIENT = 186;
constexpr int KW_POSTYPE = 205;
constexpr int KW_RADIUS = 209;
constexpr int KW_RDSUFFIX = 210;
constexpr int KW_SCALE = 223;
constexpr int KW_SIZE = 228;
constexpr int KW_SLANT = 231;
constexpr int KW_SWIDTH = 249;
constexpr int KW_THROUGH = 260;
constexpr int KW_TO = 264;
constexpr int KW_TYPE = 275;
constexpr int KW_UNITTYPE = 276;
constexpr int KW_VARIABLE = 280;
constexpr int KW_VERTICAL = 282;
constexpr int KW_WIDTH = 285;
constexpr int KW_POSITIONAL = 290;

constexpr int CMD_ANGLE = 9;
constexpr int CMD_ANGLEOFFD = 12;
constexpr int CMD_DIAMETER = 73;
constexpr int CMD_DISTANCE = 78;
constexpr int CMD_RADIUS = 277;

// Lines and arcs shorter than this are not measured. It is compared with geometry lengths, before
// any conversion to the dimension's own units.
constexpr float SHORT_LINE = 0.1f;
// The end tangents of an arc meet at radius * tan(sweep / 2) from its ends, about 6.3 radii at
// this limit. Nearer to a half circle the apex runs off towards infinity.
constexpr float CORNER_SWEEP_MAX = 2.8274335f;   // 162 degrees
// read_line_end sets a mark of this type first; dim_cmd changes it to MARK_SHORT_LINE once the
// layout has succeeded.
constexpr int16_t MARK_PROBLEM = 3;
constexpr int16_t MARK_SHORT_LINE = 2;
constexpr int16_t TEMPDIMS_LINE = 29300;
constexpr int16_t TEMPDIMS_CLASS = 99;
constexpr double DEG = 0.01745329;

zcoord_tag sub(zcoord_tag a, zcoord_tag b) { return {a.x - b.x, a.y - b.y}; }
zcoord_tag add(zcoord_tag a, zcoord_tag b, float k = 1.0f) { return {a.x + k * b.x, a.y + k * b.y}; }
// A zero-length vector gives the zero vector instead of dividing by zero, so callers must expect a
// direction without length when two points coincide.
zcoord_tag unit_of(zcoord_tag a)
{
    float l = std::sqrt(a.x * a.x + a.y * a.y);
    return l > 0.0f ? zcoord_tag{a.x / l, a.y / l} : zcoord_tag{0.0f, 0.0f};
}

// Value n (from 1) of the positional values, and text n (0 when there is none).
int pos_value(int n) { return opt_first_value(KW_POSITIONAL) + n - 1; }
int pos_text(int n)
{
    if (!opt_given(KW_POSITIONAL) || opt_text_count(KW_POSITIONAL) < n)
        return 0;
    return opt_first_text(KW_POSITIONAL) + n - 1;
}
int pos_count() { return opt_given(KW_POSITIONAL) ? opt_value_count(KW_POSITIONAL) : 0; }

bool try_flag(const zdoc_tag* doc) { return doc != nullptr && doc->flag2 != 0; }

// Set when a too-short reference line left a marker point.
bool short_line_marked = false;

// The end code of the command's positional values.
int end_code()
{
    // DISTANCE carries the code as its last positional value, behind the items and coordinates.
    // The other commands have no code of their own: one positional value gives 0 (a single item),
    // anything else gives 2 (two items).
    if (zstate->command == CMD_DISTANCE) {
        int n = pos_count();
        return n > 0 ? static_cast<int>(optval(pos_value(n))) : 0;
    }
    return pos_count() == 1 ? 0 : 2;
}

// Reads item v (with text t) as a line end. Both the measuring point and the extension point are
// the line's middle, and the normal is the direction turned clockwise by 90 degrees: a line from
// (0,0) to (4,0) gives the middle (2,0) and the normal (0,-1).
void read_line_end(zdoc_tag* doc, int v, int t, zdimend* e)
{
    zgeomline_tag g{};
    bool con = false;
    zitemref ref{};
    opt_get_line_item(v, t, true, &g, &con, &ref);
    if (!msgcode_ok())
        return;
    e->from_construction = con;
    // A negative radius marks a straight segment, so zero or more means an arc, which has no
    // single normal to measure along.
    if (g.radius >= 0.0f) {
        msgcode_set("UILLIN");
        return;
    }
    float l = point_dist(g.start.x, g.start.y, g.end.x, g.end.y);
    if (l < SHORT_LINE) {
        // With the document flag set, a short line does not stop the command: its start stands in
        // as a point and is marked. is_line must be false here, because dividing by such a small
        // length gives no dependable normal.
        if (!try_flag(doc)) {
            msgcode_set("UILSHT");
            return;
        }
        e->is_line = false;
        e->mx = e->ex = g.start.x;
        e->my = e->ey = g.start.y;
        doc_mark_point(MARK_PROBLEM, &g.start);
        short_line_marked = true;
        return;
    }
    e->is_line = true;
    e->mx = e->ex = (g.start.x + g.end.x) / 2.0f;
    e->my = e->ey = (g.start.y + g.end.y) / 2.0f;
    e->nx = (g.end.y - g.start.y) / l;
    e->ny = -(g.end.x - g.start.x) / l;
}

void read_point_end(int v, zdimend* e)
{
    // The two coordinates are consecutive values, so v + 1 must belong to the same point. The
    // normal stays as the caller's reset left it, at zero.
    const float f = doc_unit_factor();
    e->is_line = false;
    e->mx = e->ex = optval_get_length(v, f);
    e->my = e->ey = optval_get_length(v + 1, f);
}

// Takes over the item, as dim_insert does. The section is made on first use and noted as a change
// of its own, apart from the note for the item.
void dim_insert_temp(zdoc_tag* doc, zitem* it)
{
    zitemtree* node = section_find_child(doc, doc->root, "TEMPDIMS");
    if (node == nullptr) {
        node = itemtree_node_new();
        section_name_insert(node, "TEMPDIMS", TEMPDIMS_LINE, doc->root);
        node->header->sclass = TEMPDIMS_CLASS;
        change_note_new_node(doc, node);
    }
    zitem* items = nullptr;
    section_item_list(node, &items);
    // New lines go 10 above the highest number in use, whatever the order of the list: an empty
    // section gives 100, a highest line of 120 gives 130. A number past LINE_LAST frees the item
    // here, since the caller has already given it up.
    int16_t last = 0;
    for (zitem* i = items; i != nullptr; i = i->link)
        if (i->line > last)
            last = i->line;
    it->line = static_cast<int16_t>(last == 0 ? 100 : last + 10);
    if (it->line > LINE_LAST) {
        item_free(&it);
        msgcode_set("UILSPA");
        return;
    }
    // The insert call is handed the address of it, so the item is remembered separately for the
    // change note.
    zitem* keep = it;
    itemtree_insert_item(doc, &it, node);
    if (zview_tag* view = current_view_get())
        view->temp_dims = 1;
    change_note_new_item_host(doc, node, keep);
}

// Inserts the laid-out dimension (consumed).
void dim_insert(zdoc_tag* doc, zitem* it)
{
    // A dimension made with KEEp goes to the section and leaves the view's current point,
    // direction and size as they were.
    if (opt_given(KW_KEEP)) {
        dim_insert_temp(doc, it);
        return;
    }
    zitem* keep = it;
    if (line_insert_item_copy(nullptr, false, it) == nullptr || !msgcode_ok_or_warning())
        return;
    change_note_new_view_line(doc, keep->line);
    zview_tag* view = current_view_get();
    // CP keeps the current point where it was; the line itself has been inserted by now.
    if (view == nullptr || opt_given(KW_CP))
        return;
    const zdimitem* d = item_as_dim(keep);
    // The extension line from p4 to p2 becomes the view's last segment. With p4 = (10,0) and p2 =
    // (10,5) the current point is (10,5), the size 5 and the direction straight up, from which
    // dim_end_from_options gets back to (10,0) as the extension point of a following dimension.
    view->cur_point = d->p2;
    float length = point_dist(d->p4.x, d->p4.y, d->p2.x, d->p2.y);
    zcoord_tag dir;
    // Without an extension line there is no direction to take, so the dimension line from p1 to p2
    // is turned left by 90 degrees: p1 = (0,0) and p2 = (10,0) give the direction (0,1).
    if (length < geom_tol) {
        zcoord_tag u = unit_of(sub(d->p2, d->p1));
        dir = zcoord_tag{-u.y, u.x};
    } else {
        dir = unit_of(sub(d->p2, d->p4));
    }
    view->cur_dir = std::atan2(dir.y, dir.x);
    view->cur_size = length;
}

// Measures the distance between the two ends along one direction: the AT angle if given, otherwise
// the normal of the first end that is a line, otherwise the line joining the two points. The
// second end is projected on that direction. With the points (0,0) and (3,4) and AT 0, p2 becomes
// (3,0), p4 stays at (3,4) and the value is 3.
void distdim_build(zdoc_tag* doc, zdimitem* d, zdimend* e1, zdimend* e2)
{
    dim_init_from_options(doc, TDISTANCE, d);
    if (!msgcode_ok())
        return;
    const float a = d->place.size * DIM_ARROW;
    const bool at = opt_given(KW_AT);
    zcoord_tag dir{1.0f, 0.0f};
    if (at) {
        float ang = opt_get_angle(KW_AT, 1.0f);
        dir = zcoord_tag{std::cos(ang), std::sin(ang)};
    }
    dim_end_from_options(doc, 1, e1);
    if (msgcode_ok())
        dim_end_from_options(doc, 2, e2);
    if (!msgcode_ok())
        return;
    zcoord_tag p1{e1->mx, e1->my}, p2{e2->mx, e2->my};
    if (e1->is_line || e2->is_line) {
        bool have = at;
        // The first normal sets the direction unless AT did; each later one must be parallel to
        // it. An AT angle is therefore refused when it is not square to a line being measured. The
        // sign of a normal does not matter to the cross product test.
        for (const zdimend* e : {e1, e2}) {
            if (!e->is_line)
                continue;
            zcoord_tag n{e->nx, e->ny};
            if (!have) {
                dir = n;
                have = true;
            } else if (std::fabs(vec_cross(&n, &dir)) >= geom_tol) {
                msgcode_set("UINPLL");
                return;
            }
        }
    } else if (!at) {
        // Coincident points give a zero direction here, so the projection below is 0 and falls
        // under the zero test.
        dir = unit_of(sub(p2, p1));
    }
    float e = vec_dot(dir, sub(p2, p1));
    d->p1 = p1;
    d->p2 = add(p1, dir, e);
    d->p3 = zcoord_tag{e1->ex, e1->ey};
    d->p4 = zcoord_tag{e2->ex, e2->ey};
    d->value = std::fabs(e);
    // The zero test uses the raw length, before dim_value_to_units, so that geom_tol is compared
    // in the units of the coordinates. Only postype 2 may show a zero distance.
    if (std::fabs(e) < geom_tol && d->postype != 2) {
        msgcode_set("UIDZER");
        return;
    }
    dim_value_to_units(doc, d, 1.0f);
    d->place.pos = add(p1, dir, e / 2.0f);
    // At zero distance p1 and p2 coincide, so p3 is moved one arrow length to the left of the
    // measuring direction instead of staying on p1.
    if (d->value < geom_tol)
        d->p3 = add(p1, zcoord_tag{-dir.y, dir.x}, a);
}

// Builds an angle between two legs. With HORIZONTAL or VERTICAL the second leg is an axis line
// through the given point; otherwise one positional item is measured against the view's last
// segment, and two items against each other.
void angledim_build(zdoc_tag* doc, zdimitem* d, zdimend* e1, zdimend* e2)
{
    dim_init_from_options(doc, TANGLE, d);
    if (!msgcode_ok())
        return;
    const bool hor = opt_given(KW_HORIZONTAL), ver = opt_given(KW_VERTICAL);
    if (hor && ver) {
        msgcode_set("UIDSUR");
        return;
    }
    const float f = doc_unit_factor();
    if (hor || ver) {
        // The point is read first: a bad one answers as such, ahead of a
        // surplus positional value.
        zcoord_tag p{};
        opt_get_point(hor ? KW_HORIZONTAL : KW_VERTICAL, f, &p);
        if (!msgcode_ok())
            return;
        if (pos_count() > 1) {
            msgcode_set("UIDSUR");
            return;
        }
        e2->is_line = true;
        e2->mx = e2->ex = p.x;
        e2->my = e2->ey = p.y;
        // The normal is square to the leg, so a horizontal leg has (0,1) and a vertical one (1,0).
        e2->nx = hor ? 0.0f : 1.0f;
        e2->ny = hor ? 1.0f : 0.0f;
    } else if (pos_count() == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    dim_end_from_options(doc, 1, e1);
    // The second end is skipped for an axis leg because dim_end_from_options begins by resetting
    // the record, which would wipe the leg stored in e2 above.
    if (msgcode_ok() && !hor && !ver)
        dim_end_from_options(doc, 2, e2);
    if (!msgcode_ok())
        return;
    d->p1 = zcoord_tag{e1->mx, e1->my};
    d->p2 = zcoord_tag{e2->mx, e2->my};
    d->p3 = zcoord_tag{e1->ex, e1->ey};
    d->p4 = zcoord_tag{e2->ex, e2->ey};
    zcoord_tag n1{e1->nx, e1->ny}, n2{e2->nx, e2->ny};
    // The legs are laid out with the document's default text size, not the
    // SIZe of this dimension's text: a larger text does not push the arc of
    // a short pair of legs further out.
    angledim_from_normals(doc ? doc->text_size : 2.5f, &n1, &n2, false, false, false, d);
}

// The tangent apex of an arc that starts within 0.005 of the far end of the
// line (from s to end) and continues its direction; the end itself without one.
// An arc that ends there is taken as well, read backwards: the line was
// turned towards the measured point, so which of the two items of a corner
// was drawn first says nothing about the corner, and an arc drawn into the
// far end is the same rounded corner as one drawn out of it.
zcoord_tag corner_apex_find(zdoc_tag* doc, const zitemref* ref, zcoord_tag s, zcoord_tag end)
{
    // For a line from (0,0) to (10,0) and an arc from (10,0) to (12,2) about (10,2), u is (1,0),
    // the tangent at the arc's far end is vertical, and the two meet in the apex (12,0).
    zcoord_tag u = unit_of(sub(end, s));
    zitem* items = nullptr;
    if (ref->section == nullptr)
        return end;
    section_item_list(ref->section, &items);
    (void)doc;
    for (zitem* it = items; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& g = item_as_line(it)->seg;
        // Straight segments carry a negative radius and have no tangent corner of this kind.
        if (g.radius < 0.0f || std::fabs(g.sweep) > CORNER_SWEEP_MAX)
            continue;
        for (int reversed = 0; reversed < 2; ++reversed) {
            zcoord_tag a0 = reversed ? g.end : g.start;
            zcoord_tag a1 = reversed ? g.start : g.end;
            if (point_dist(a0.x, a0.y, end.x, end.y) > geom_tol)
                continue;
            // The tangent at a0 must continue the line.
            zcoord_tag rad = unit_of(sub(a0, g.centre));
            zcoord_tag tan{-rad.y, rad.x};
            // Turning the radius by 90 degrees gives a tangent of either sense, so it is first
            // pointed along the line. The cross product then only has to reject a real bend, of
            // more than about 0.06 degrees.
            if (vec_dot(tan, u) < 0.0f)
                tan = zcoord_tag{-tan.x, -tan.y};
            if (std::fabs(vec_cross(&tan, &u)) > 1e-3f)
                continue;
            // Apex: where the tangents at both ends meet.
            zcoord_tag rad1 = unit_of(sub(a1, g.centre));
            zcoord_tag tan1{-rad1.y, rad1.x};
            zcoord_tag apex{};
            // A result of 0 counts as no intersection. The apex must also lie ahead of the line's
            // end; one behind it would not extend the line, and the search goes on.
            if (line_line_intersect(&a0, &u, &a1, &tan1, &apex) != 0 && vec_dot(sub(apex, a0), u) > 0.0f)
                return apex;
        }
    }
    return end;
}

// The sign of the variable chooses the dimension. Zero or more gives an angle through
// angledim_build; a negative value gives the distance from the given point to the line's corner,
// measured square to HORIZONTAL or VERTICAL.
void offsetdim_build(zdoc_tag* doc, zdimitem* d, zdimend* e1, zdimend* e2)
{
    if (!opt_given(KW_VARIABLE) || zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    float v = 0.0f;
    var_get_real_packed(doc, &zstate->stmt_names[1], &v);
    if (!msgcode_ok())
        return;
    if (v >= 0.0f) {
        // The item was created as a distance, and this call sets dim_kind to TANGLE; dim_cmd
        // notices the difference and exchanges the item.
        angledim_build(doc, d, e1, e2);
        if (msgcode_ok() && e1->from_construction)
            msgcode_set("UILDAT");
        return;
    }
    const bool hor = opt_given(KW_HORIZONTAL), ver = opt_given(KW_VERTICAL);
    if (!hor && !ver) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    zcoord_tag p{};
    opt_get_point(hor ? KW_HORIZONTAL : KW_VERTICAL, f, &p);
    // The axis is the direction measured along, not the direction named: HORIZONTAL measures up
    // and down.
    const zcoord_tag axis = hor ? zcoord_tag{0.0f, 1.0f} : zcoord_tag{1.0f, 0.0f};
    zgeomline_tag g{};
    bool con = false;
    zitemref ref{};
    if (msgcode_ok())
        opt_get_line_item(pos_value(1), pos_text(1), true, &g, &con, &ref);
    if (msgcode_ok() && con)
        msgcode_set("UILDAT");
    if (!msgcode_ok())
        return;
    dim_init_from_options(doc, TDISTANCE, d);
    if (!msgcode_ok())
        return;
    zcoord_tag s = g.start, e = g.end;
    // The line is turned so that e is the end nearer to the given point; the corner is looked for
    // there.
    if (point_dist(p.x, p.y, e.x, e.y) < point_dist(p.x, p.y, s.x, s.y))
        std::swap(s, e);
    zcoord_tag corner = corner_apex_find(doc, &ref, s, e);
    // The signed offset from the corner to the point. With HORIZONTAL, corner (12,0) and p =
    // (20,3), w is 3, so p2 starts at (12,3) and the value will be 3.
    float w = vec_dot(sub(p, corner), axis);
    d->p3 = corner;
    d->p2 = add(corner, axis, w);
    d->p4 = p;
    // The dimension line is shifted 2 away from the given point, past the corner. In the same
    // example the foot of p is (20,0), u is (-1,0), and the line runs from (10,0) to (10,3) with
    // its text at (10,1.5). If p lies straight along the axis from the corner, u is zero and
    // nothing is shifted.
    zcoord_tag u = unit_of(sub(corner, add(p, axis, -w)));
    d->p1 = add(corner, u, 2.0f);
    d->p2 = add(d->p2, u, 2.0f);
    d->value = std::fabs(w);
    if (d->value < geom_tol) {
        msgcode_set("UIDZER");
        return;
    }
    dim_value_to_units(doc, d, 1.0f);
    d->place.pos = add(d->p1, axis, w / 2.0f);
}

// Turns a measuring angle by 180 degrees when that brings it, and not it,
// within half the sweep of the arc's middle.
float angle_flip_into_sweep(float angle, float middle, float half_sweep)
{
    // With the middle at 0 and a half sweep of 0.5, an angle of 3.0 is outside but 3.0 + pi comes
    // to -0.14, which is inside and is returned. An angle of 1.5 misses both ways and stays as it
    // is. The small allowance keeps angles exactly on an arc's end from being lost to rounding.
    float in = std::fabs(angle_norm_pi(static_cast<double>(angle) - middle));
    float turned = std::fabs(angle_norm_pi(static_cast<double>(angle) + geom_pi - middle));
    const float limit = std::fabs(half_sweep) + 1e-5f;
    if (turned <= limit && in > limit)
        return angle_norm_pi(static_cast<double>(angle) + geom_pi);
    return angle;
}

// Serves both the radius and the diameter. p4 is the centre and p2 the measured point on the arc;
// the two kinds differ in the value and, with CENTER, in the length of the line.
void raddim_build(zdoc_tag* doc, int kind, zdimitem* d)
{
    const float f = doc_unit_factor();
    dim_init_from_options(doc, kind, d);
    if (!msgcode_ok())
        return;
    const float a = d->place.size * DIM_ARROW;
    // The arc and the measured point on it.
    zgeomline_tag g{};
    bool con = false;
    zitemref ref{};
    opt_get_line_item(pos_value(1), pos_text(1), true, &g, &con, &ref);
    if (!msgcode_ok())
        return;
    if (g.radius < 0.0f) {
        msgcode_set("UILARC");
        return;
    }
    // An arc shorter than 0.1, full circles included, has no radius to show.
    // The length is taken from sweep and radius, so that a circle whose
    // stored length was never set is still measured.
    if (std::fabs(g.sweep) * g.radius < SHORT_LINE) {
        msgcode_set("UIDZER");
        return;
    }
    const float a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    // The sweep is signed, so half of it added to the start angle reaches the middle for arcs of
    // either sense. The middle is the default place to measure.
    const float middle = angle_norm_pi(static_cast<double>(a0) + g.sweep / 2.0f);
    float angle = middle;
    if (opt_given(KW_AT)) {
        // AT wins over EXTEND when both are given. Either may name the side opposite to the arc,
        // which the flip brings back onto it.
        angle = angle_flip_into_sweep(opt_get_angle(KW_AT, 1.0f), middle, g.sweep / 2.0f);
    } else if (opt_given(KW_EXTEND)) {
        zcoord_tag q{};
        opt_get_point(KW_EXTEND, f, &q);
        angle = angle_flip_into_sweep(std::atan2(q.y - g.centre.y, q.x - g.centre.x), middle, g.sweep / 2.0f);
    }
    if (!msgcode_ok())
        return;
    d->p4 = g.centre;
    d->p2 = add(g.centre, zcoord_tag{std::cos(angle), std::sin(angle)}, g.radius);
    zcoord_tag u = unit_of(sub(d->p2, g.centre));
    const float r = g.radius;
    if (opt_given(KW_CENTER)) {
        // The line runs inward from the arc with the text at its middle. For radius 5 about (0,0)
        // at angle 0, a radius goes from (5,0) to (0,0) with its text at (2.5,0); a diameter goes
        // on to (-5,0) with its text at the centre.
        const float l = kind == TRADIUS ? r : 2.0f * r;
        d->p3 = g.centre;
        d->p1 = add(d->p2, u, -l);
        d->place.pos = add(d->p2, u, -l / 2.0f);
    } else {
        // The leader leaves the arc outwards by one arrow length, then bends by the same length
        // along the text direction, to whichever side points away from the arc. With a = 1, text
        // angle 0 and a measured point (5,0), p3 is (6,0) and p1 (7,0).
        d->p3 = add(d->p2, u, a);
        zcoord_tag t{std::cos(doc ? doc->text_angle : 0.0f), std::sin(doc ? doc->text_angle : 0.0f)};
        // A leader square to the text direction has t·d zero but for the
        // rounding of the angle's cosine and sine (the middle of a half
        // circle below its chord gives a d.x of -4e-8): it goes to the plus
        // side, as an exact zero does, whichever way the rounding fell.
        d->p1 = add(d->p3, t, vec_dot(t, u) < -1e-6f ? -a : a);
        d->place.pos = d->p1;
    }
    d->value = kind == TRADIUS ? r : 2.0f * r;
    dim_value_to_units(doc, d, 1.0f);
}

// Takes over the arrow. Only after a successful insertion does the view's current point move to
// the arrow's end, with the arrow's length and its direction there, so that for a curved arrow the
// direction follows the arc and not the chord.
void arrow_insert(zdoc_tag* doc, zitem* it)
{
    zitem* keep = it;
    if (line_insert_item_copy(nullptr, false, it) == nullptr || !msgcode_ok_or_warning())
        return;
    change_note_new_view_line(doc, keep->line);
    zview_tag* view = current_view_get();
    if (view == nullptr)
        return;
    const zarrowitem* a = item_as_arrow(keep);
    zgeomline_tag g{};
    if (a->sweep == 0.0f)
        seg_set_line(&g, &a->start, &a->end);
    else
        arc_from_chord(&g, &a->start, &a->end, a->sweep);
    view->cur_point = a->end;
    view->cur_size = g.length;
    view->cur_dir = seg_end_angle(&g);
}

void write_line_start(const char* label)
{
    console_write_text(label);
}

// Label, then the value with the given decimals, as one console line.
void write_value_line(const char* label, double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%.*f", label, decimals, value);
    console_write_line(text);
}

} // namespace

// Fills the fields the dimension kinds share. It must run before the geometry is worked out,
// because the builders derive their arrow length from place.size, and the extents of the text
// start at zero.
void dim_init_from_options(zdoc_tag* doc, int kind, zdimitem* d)
{
    const float f = doc_unit_factor();
    d->dim_kind = kind;
    d->place.size = doc ? doc->text_size : 2.5f;
    if (opt_given(KW_SIZE))
        d->place.size = opt_get_length(KW_SIZE, f);
    d->place.angle = doc ? doc->text_angle : 0.0f;
    d->place.slant = doc ? doc->text_slant : 0.0f;
    d->place.width = d->place.height = 0.0f;
    // An angle always gets unit type 0, even when UNITTYPE is given.
    d->unit_type = kind == TANGLE || !opt_given(KW_UNITTYPE) ? 0 : opt_get_int(KW_UNITTYPE);
    d->postype = opt_given(KW_POSTYPE) ? opt_get_signed_int(KW_POSTYPE, 1.0f) : 0;
    d->suffix_mode = opt_given(KW_RDSUFFIX) ? opt_get_signed_int(KW_RDSUFFIX, 1.0f) : 0;
    d->rounding = 0;
    if (opt_given(KW_DIMROUND)) {
        float r = optval(opt_first_value(KW_DIMROUND));
        // The raw value is kept in a short: one beyond its range is held at
        // 30000 rather than converted out of range (NaN counts as negative).
        d->rounding = r >= 0.0f ? static_cast<int16_t>(std::fmin(r, 30000.0f)) : 0;
    }
    d->type = doc ? doc->text_font : 1;
    // A host gives its dimensions its own font and style. Only a host that
    // has handed its dimension settings to the document (the set flag) does:
    // kvdhost always runs in host mode, and without settings every dimension
    // would take the missing-font code 20 and zero style fields whatever
    // BDEfault TYPe says, so the annotation default type stays then.
    if (kernel_run_mode() != 0 && doc != nullptr && doc->dim_host.set) {
        // A failed font lookup must not fail the dimension: a message it raises is cleared, but
        // only if none was pending before, so an earlier error survives.
        const bool clear = msgcode_ok();
        int16_t code = FONT_CODE_MISSING;
        if (doc->dim_host.font_face[0] != '\0')
            font_data_by_name(doc, doc->dim_host.font_file.data(), doc->dim_host.font_face.data(), &code);
        if (clear && !msgcode_ok())
            msgcode_clear();
        d->type = code;
        d->head_type = doc->dim_host.head_type;
        d->head_size = doc->dim_host.head_size;
        d->end_marks = doc->dim_host.end_marks;
    }
}

void dim_end_from_options(zdoc_tag* doc, int side, zdimend* e)
{
    *e = zdimend{};
    // Codes by first and second end: 0 is the last segment and a line, 1 the last segment and a
    // point, 2 line and line, 3 point and line, 4 line and point, 5 point and point. With
    // HORIZONTAL or VERTICAL, codes 0 and 1 make the positional value the first end instead of the
    // last segment.
    const int c = end_code();
    const bool hv = opt_given(KW_HORIZONTAL) || opt_given(KW_VERTICAL);
    if (side == 1) {
        if (c > 1) {
            if (c % 2 == 0)
                read_line_end(doc, pos_value(1), pos_text(1), e);
            else
                read_point_end(pos_value(1), e);
        } else if (!hv) {
            zview_tag* view = current_view_get();
            // A direction at or above cursor_no_direction means that the view has no last segment
            // to measure from.
            if (view == nullptr || view->cur_dir >= cursor_no_direction) {
                msgcode_set("UIDMIS");
                return;
            }
            const zcoord_tag dir{std::cos(view->cur_dir), std::sin(view->cur_dir)};
            e->is_line = true;
            // The measuring point is the current point and the extension point is the start of the
            // last segment, unlike read_line_end, where both are the middle. The normal is turned
            // left here and right there; distdim_build gets the same projected point with either
            // sign.
            e->mx = view->cur_point.x;
            e->my = view->cur_point.y;
            e->ex = view->cur_point.x - view->cur_size * dir.x;
            e->ey = view->cur_point.y - view->cur_size * dir.y;
            e->nx = -dir.y;
            e->ny = dir.x;
        } else if (c == 0) {
            read_line_end(doc, pos_value(1), pos_text(1), e);
        } else {
            read_point_end(pos_value(1), e);
        }
        return;
    }
    // The second end's values begin after those of the first: a point takes two values, so the
    // next is value 3, while a line takes one, so the next is value 2. A point has no text, which
    // is why the line after a point uses text 1 and the line after a line uses text 2.
    if (c < 2) {
        if (c == 0)
            read_line_end(doc, pos_value(1), pos_text(1), e);
        else
            read_point_end(pos_value(1), e);
    } else if (c < 4) {
        if (c % 2 == 1)
            read_line_end(doc, pos_value(3), pos_text(1), e);
        else
            read_line_end(doc, pos_value(2), pos_text(2), e);
    } else if (c % 2 == 1) {
        read_point_end(pos_value(3), e);
    } else {
        read_point_end(pos_value(2), e);
    }
}

// Runs a whole dimension command: create the item, build it, lay it out, insert it. The item
// belongs to this function until dim_insert takes it; on any earlier error it is freed at the end.
void dim_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (opt_given(KW_ITEMREF)) {
        if (view != nullptr)
            view->line_mode = 1;
    } else {
        current_line_check();
    }
    if (!msgcode_ok())
        return;
    // The flag outlives a command, so it has to be cleared before the ends are read.
    short_line_marked = false;
    zitem* it = nullptr;
    const int cmd = zstate->command;
    // ANGLEOFFD also starts as a distance, because its real kind is known only after the variable
    // has been read.
    zitemtype kind = cmd == CMD_ANGLE ? TANGLE
                     : cmd == CMD_RADIUS ? TRADIUS
                     : cmd == CMD_DIAMETER ? TDIAMETER
                                           : TDISTANCE;
    item_new(&it, kind);
    zdimitem* d = item_as_dim(it);
    zdimend e1{}, e2{};
    switch (cmd) {
    case CMD_ANGLE: angledim_build(doc, d, &e1, &e2); break;
    case CMD_RADIUS: raddim_build(doc, TRADIUS, d); break;
    case CMD_DIAMETER: raddim_build(doc, TDIAMETER, d); break;
    case CMD_ANGLEOFFD: offsetdim_build(doc, d, &e1, &e2); break;
    default: distdim_build(doc, d, &e1, &e2); break;
    }
    if (msgcode_ok() && d->dim_kind != it->kind) {
        // ANGLEOFFD makes an angle dimension for a non-negative variable.
        zitem* other = nullptr;
        item_new(&other, static_cast<zitemtype>(d->dim_kind));
        zdimitem* od = item_as_dim(other);
        // The new item keeps its own link, kind and line; the type is the
        // dimension's, which dim_init_from_options put into the header.
        zitem head = *other;
        head.type = d->type;
        *od = *d;
        static_cast<zitem&>(*od) = head;
        item_free(&it);
        it = other;
        d = od;
    }
    if (msgcode_ok()) {
        it->type = d->type;
        dim_layout(doc, d, DIM_NEW, e1.from_construction, e2.from_construction, nullptr, nullptr);
    }
    if (msgcode_ok()) {
        if (short_line_marked)
            doc_mark_last_type_set(MARK_SHORT_LINE);
        dim_insert(doc, it);
        // dim_insert consumes the item even when it fails, so the pointer is dropped and the
        // common item_free below must not see it.
        it = nullptr;
    }
    item_free(&it);
    doc->marks_flag = 0;
    // The hook can declare an error skippable; the command then ends without an error, and without
    // a dimension if the failure came before insertion.
    if (!msgcode_ok() && report_hooks.dimension_error_skippable != nullptr &&
        report_hooks.dimension_error_skippable(zstate->msgcode.data()))
        msgcode_clear();
}

// Overrides the defaults that arrow_cmd put into the arrow. The start is read first because BY and
// AT place the end relative to it.
void arrow_read_options(zarrowitem* a)
{
    const float f = doc_unit_factor();
    if (opt_given(KW_TYPE))
        a->type = opt_get_signed_int(KW_TYPE, 1.0f);
    if (msgcode_ok() && opt_given(KW_FROM))
        opt_get_point(KW_FROM, f, &a->start);
    if (msgcode_ok() && opt_given(KW_TO))
        opt_get_point(KW_TO, f, &a->end);
    if (!msgcode_ok())
        return;
    if (opt_given(KW_BY)) {
        if (opt_given(KW_TO)) {
            msgcode_set("UIKCON");
            return;
        }
        zcoord_tag by{};
        opt_get_point(KW_BY, f, &by);
        a->end = add(a->start, by);
    }
    // AT replaces any end set so far and needs one extent with it: BYX, BYY or LENGTH, tried in
    // that order. At 45 degrees a BYX of 2 puts the end 2 to the right and 2 up.
    if (msgcode_ok() && opt_given(KW_AT)) {
        const float at = opt_get_angle(KW_AT, 1.0f);
        const float c = std::cos(at), s = std::sin(at);
        if (opt_given(KW_BYX)) {
            // A vertical direction never gains any x distance, and the division by c would blow
            // up; BYY has the same limit for horizontal directions.
            if (std::fabs(c) < 1e-5f) {
                msgcode_set("UILCON");
                return;
            }
            float dx = opt_get_length(KW_BYX, f);
            a->end = zcoord_tag{a->start.x + dx, a->start.y + dx * s / c};
        } else if (opt_given(KW_BYY)) {
            if (std::fabs(s) < 1e-5f) {
                msgcode_set("UILCON");
                return;
            }
            float dy = opt_get_length(KW_BYY, f);
            a->end = zcoord_tag{a->start.x + dy * c / s, a->start.y + dy};
        } else if (opt_given(KW_LENGTH)) {
            float l = opt_get_length(KW_LENGTH, f);
            a->end = zcoord_tag{a->start.x + l * c, a->start.y + l * s};
        } else {
            msgcode_set("UIDMIS");
            return;
        }
    }
    if (msgcode_ok() && opt_given(KW_SIZE))
        a->head_size = opt_get_length(KW_SIZE, f);
    if (msgcode_ok() && opt_given(KW_SWIDTH))
        a->size2 = opt_get_length(KW_SWIDTH, f);
    if (msgcode_ok() && opt_given(KW_HEADTYPE))
        a->flags = opt_get_signed_int(KW_HEADTYPE, 1.0f);
    if (!msgcode_ok())
        return;
    if (opt_given(KW_RADIUS)) {
        float r = opt_get_length(KW_RADIUS, f);
        if (std::fabs(r) < geom_tol) {
            a->sweep = 0.0f;
        } else {
            // Half the chord over the radius is the sine of half the sweep: a chord of 10 with
            // radius 10 gives t = 0.5 and a sweep of 60 degrees. The sign of the radius decides
            // which way the arrow bends. A radius too small to span the chord is held at a half
            // circle, which also keeps asin within its domain.
            float t = point_dist(a->start.x, a->start.y, a->end.x, a->end.y) / (2.0f * r);
            a->sweep = t >= 1.0f ? geom_pi : t <= -1.0f ? -geom_pi : 2.0f * std::asin(t);
        }
    } else if (opt_given(KW_THROUGH)) {
        zcoord_tag m{};
        opt_get_point(KW_THROUGH, f, &m);
        if (!msgcode_ok())
            return;
        zgeomline_tag g{};
        seg_arc_3points(&a->start, &m, &a->end, &g);
        // A negative radius means that the three points gave a straight line, so the arrow gets no
        // sweep.
        a->sweep = g.radius >= 0.0f ? g.sweep : 0.0f;
    }
}

void arrow_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zitem* it = nullptr;
    item_new(&it, TARROW);
    zarrowitem* a = item_as_arrow(it);
    a->type = doc->text_font;
    // Start and end both begin at the current point, so an arrow with only TO starts there, and
    // one with only FROM ends there.
    a->start = a->end = view ? view->cur_point : zcoord_tag{0.0f, 0.0f};
    a->head_size = doc->text_size;
    a->size2 = 0.0f;
    a->sweep = 0.0f;
    a->flags = 0;
    const bool with_item = opt_given(KW_ITEM);
    int16_t line = 0, step = 0;
    zcoord_tag point{};
    float dir = 0.0f;
    // With ITEM, the line state handed out here is put back at the end if the command fails; after
    // success the new state stays.
    if (with_item)
        view_line_item_begin(&line, &step, &point, &dir);
    else
        current_line_check();
    if (msgcode_ok())
        arrow_read_options(a);
    if (msgcode_ok()) {
        arrow_insert(doc, it);
        it = nullptr;
    }
    item_free(&it);
    if (!msgcode_ok() && with_item)
        view_line_state_set(line, step, point.x, point.y, dir);
}

// out must hold at least 64 characters. Only the last digit of the precision is shown for
// fractions; the value 99 reads as no format, but only for letters that are not one of the
// fraction formats above.
void number_format_describe(char letter, int precision, char* out)
{
    const int digit = precision % 10;
    switch (letter) {
    case 'F': std::snprintf(out, 64, "%d/  (big fractions)", digit); return;
    case 'Q': std::snprintf(out, 64, "%d//  (fractions)", digit); return;
    case 'f': std::snprintf(out, 64, "%d./  (big fractions with trailing zeros)", digit); return;
    case 'q': std::snprintf(out, 64, "%d.//  (fractions with trailing zeros)", digit); return;
    case '`': std::snprintf(out, 64, "`  (sixteenths)"); return;
    default: break;
    }
    if (precision == 99)
        std::snprintf(out, 64, "(None)");
    else if (letter == 'D')
        std::snprintf(out, 64, "%d  (decimal places)", digit);
    else
        std::snprintf(out, 64, "%d  (decimal places with trailing zeros)", digit);
}

// The options are collected in local copies and written back together, so an error in any of them
// leaves all the defaults unchanged. Without an option the defaults are listed, unless the call
// comes for a dimension, which must not print.
void bdefault_apply(zdoc_tag* doc, bool for_dimension)
{
    const float f = doc_unit_factor();
    // A font is looked up in (and added to) the workspace's font table: FONt
    // asks for a workspace in use, not only for a document.
    if (opt_given(KW_FONT) && (doc == nullptr || !doc->in_use)) {
        msgcode_set("UWSCUR");
        return;
    }
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    int16_t type = doc->text_font;
    float size = doc->text_size, angle = doc->text_angle, slant = doc->text_slant, scale = doc->text_scale;
    char letter = static_cast<char>(doc->text_format);
    int decimals = doc->text_decimals;
    int16_t just = doc->text_just;
    bool given = false;
    if (opt_given(KW_FONT) || opt_given(KW_TYPE)) {
        font_style_from_options(doc, &type);
        given = true;
    }
    if (msgcode_ok() && opt_given(KW_SIZE)) {
        size = opt_get_length(KW_SIZE, f);
        given = true;
    }
    if (msgcode_ok() && opt_given(KW_ORIENT)) {
        angle = opt_get_angle(KW_ORIENT, 1.0f);
        given = true;
    }
    if (msgcode_ok() && opt_given(KW_SLANT)) {
        slant = opt_get_angle(KW_SLANT, 1.0f);
        given = true;
    }
    if (msgcode_ok() && opt_given(KW_FORMAT)) {
        opt_get_number_format(&letter, &decimals);
        given = true;
    }
    if (msgcode_ok() && opt_given(KW_SCALE)) {
        scale = optval(opt_first_value(KW_SCALE));
        given = true;
    }
    // The anchor is read on every call, and just starts from the stored value; the comparison
    // below is what tells whether it was changed.
    if (msgcode_ok())
        opt_get_anchor(&just);
    if (!msgcode_ok())
        return;
    if (given || just != doc->text_just) {
        doc->text_font = type;
        doc->text_size = size;
        doc->text_angle = angle;
        doc->text_slant = slant;
        doc->text_format = static_cast<uint8_t>(letter);
        doc->text_decimals = static_cast<int16_t>(decimals);
        doc->text_scale = scale;
        doc->text_just = just;
        return;
    }
    if (for_dimension)
        return;
    // Lengths are stored in internal units and divided by the document unit for printing; a unit
    // of zero or less counts as 1 to keep the division valid.
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    console_write_line("  Current defaults:");
    write_value_line("    Type     = ", doc->text_font, 0);
    // When no format is set (99), the places follow the unit: three for units above 10, otherwise
    // two.
    int places = doc->text_decimals == 99 ? (unit > 10.0f ? 3 : 2) : doc->text_decimals;
    write_value_line("    Size     = ", doc->text_size / unit, places);
    write_value_line("    Rotate   = ", angle_norm_pi(doc->text_angle) / DEG, 0);
    write_value_line("    Slant    = ", angle_norm_pi(doc->text_slant) / DEG, 0);
    write_line_start("    Justify  = ");
    // The anchor is row * 3 + column. So 0 prints Top Left and 7 Bottom Center, while the middle
    // row prints only the column: 5 gives Right and 4 Center.
    const int row = doc->text_just / 3, column = doc->text_just % 3;
    if (row == 0)
        console_write_text("Top ");
    else if (row == 2)
        console_write_text("Bottom ");
    console_write_text(column == 0 ? "Left" : column == 2 ? "Right" : "Center");
    console_end_line();
    write_line_start("    Format   = ");
    char text[64];
    number_format_describe(static_cast<char>(doc->text_format), doc->text_decimals, text);
    console_write_text(text);
    console_end_line();
}

void bdefault_cmd()
{
    bdefault_apply(current_doc_get(), false);
}

// Sets or lists the construction defaults in the same all-or-nothing way as bdefault_apply: the
// locals reach the document only when every option was read without error.
void cdefault_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const float f = doc_unit_factor();
    int16_t type = doc->cdef_type;
    float width = doc->cdef_width, length = doc->cdef_length;
    bool given = false;
    if (opt_given(KW_TYPE)) {
        type = opt_get_signed_int(KW_TYPE, 1.0f);
        given = true;
    }
    if (msgcode_ok() && opt_given(KW_WIDTH)) {
        width = opt_get_length(KW_WIDTH, f);
        given = true;
    }
    if (msgcode_ok() && opt_given(KW_LENGTH)) {
        length = opt_get_length(KW_LENGTH, f);
        given = true;
    }
    if (!msgcode_ok())
        return;
    // A given option changes the defaults silently; the listing below is for a command without
    // options.
    if (given) {
        doc->cdef_type = type;
        doc->cdef_width = width;
        doc->cdef_length = length;
        return;
    }
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    const int places = unit > 10.0f ? 3 : 2;
    console_write_line("  Current defaults:");
    write_value_line("    Type     = ", doc->cdef_type, 0);
    write_value_line("    Width    = ", doc->cdef_width / unit, places);
    write_value_line("    Length   = ", doc->cdef_length / unit, places);
}
