// Construction builtins. Lengths and points cross the stack in document
// units and angles in degrees; the handlers that work on item geometry take
// them to millimetres, those that work on numbers alone keep them as they
// are. Item copies and temporary items are freed on every path.

#include "kernel/builtins/construct_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/builtin_services.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/geom/intersect.h"
#include "kernel/builtins/builtins.h"
#include "kernel/contour/isect_choose.h"
#include "kernel/contour/isect_pick.h"
#include "kernel/contour/locate.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/pick.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/construct.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float DEG = 0.01745329f;
constexpr float POINT_TOL = 0.005f;
constexpr float AXIS_TOL = 0.005f;        // |cos| or |sin| below this: no run or rise
constexpr float RADIUS_DIFF_MAX = 0.5f;
constexpr float RADIUS_RATIO_TOL = 0.02f;
constexpr int SEGMENT_PICK_MAX = 5;       // picks above this use the general item intersection

enum : int {
    B_CINTERSECT = 47, B_LENXORD = 150, B_LINEPCON = 154, B_OFFSET = 190, B_PROJLEN = 204
};

int rounded(float x)
{
    return std::fabs(x) < 1e9f ? static_cast<int>(std::floor(x + 0.5f)) : 0;
}

int truncated(float x)
{
    return std::fabs(x) < 1e9f ? static_cast<int>(x) : -1;
}

// Replaces the n arguments on top by the point (x, y), values unchanged.
void result_point(int n, double x, double y)
{
    vstack_drop_reals(n - 2);
    vstack_real_at(1) = static_cast<float>(x);
    vstack_real_at(0) = static_cast<float>(y);
}

void result_real(int n, double x)
{
    vstack_drop_reals(n - 1);
    vstack_real_at(0) = static_cast<float>(x);
}

// Items of an intersection: a line or arc is a bounded segment, a
// construction item its unbounded segment, a bezier stays a bezier.
bool isect_operand(const zitem* item, zgeomline_tag* seg, bool* unbounded, bool* bezier)
{
    *unbounded = false;
    *bezier = false;
    switch (item->kind) {
    case TLINE: *seg = item_as_line(item)->seg; return true;
    case TCONLINE:
        seg_from_conline(item_as_conline(item), seg);
        *unbounded = true;
        return true;
    case TBEZIER: *bezier = true; return true;
    default: msgcode_set("UILDAT"); return false;
    }
}

zitem* line_item_of(const zgeomline_tag& seg)
{
    zitem* item = nullptr;
    item_new(&item, TLINE);
    item_as_line(item)->seg = seg;
    return item;
}

// The reference text "(path,l.ll)" of the item at line (hundredths) of the
// scan's section, the path relative to the view and left out when empty.
void push_scan_ref_text(const zscandata* scan, int line)
{
    std::unique_ptr<char[]> text(new char[ITEMREF_PATH_MAX + 32]);
    int n = 0;
    text[n++] = '(';
    int path_length = 0;
    scan_path_relative(scan, text.get() + n, &path_length, ITEMREF_PATH_MAX - 1);
    n += path_length;
    if (path_length > 0)
        text[n++] = ',';
    n += std::snprintf(text.get() + n, 24, "%.2f", line / 100.0);
    text[n++] = ')';
    vstack_push_text(text.get(), n);
}

}  // namespace

// INTERsect(ref1, ref2, k) and CINTERsect(seg1, seg2, k): intersection
// number k of the two items (segment operands taken as unbounded). Picks up
// to 5 choose among the segments' intersections; beziers and higher picks
// use the general item intersection.
void builtin_intersect(int number)
{
    if (!vstack_check_reals(1))
        return;
    const int k = truncated(vstack_real_at(0));
    vstack_drop_reals(1);
    zitem* items[2] = {nullptr, nullptr};
    for (int i = 1; i >= 0; --i) {
        if (number == B_CINTERSECT)
            items[i] = vstack_pop_segment();
        else
            vstack_pop_itemref(&items[i]);
        if (items[i] == nullptr)
            break;
    }
    zgeomline_tag segs[2]{};
    bool unbounded[2] = {false, false};
    bool bezier[2] = {false, false};
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        if (items[i] == nullptr)
            msgcode_set("UILNEX");
        else if (isect_operand(items[i], &segs[i], &unbounded[i], &bezier[i]) && number == B_CINTERSECT)
            unbounded[i] = true;
    }
    if (msgcode_ok() && k < 0)
        msgcode_set("UIDVAL");
    zcoord_tag p{};
    if (msgcode_ok()) {
        if (bezier[0] || bezier[1] || k > SEGMENT_PICK_MAX)
            items_intersection_pick(items[0], items[1], static_cast<int16_t>(k), &p);
        else
            seg_intersection_mark(&segs[0], &segs[1], unbounded[0], unbounded[1], k, &p);
    }
    item_free(&items[0]);
    item_free(&items[1]);
    if (msgcode_ok())
        vstack_push_point(p);
}

// INTOFFSET(ref1, ref2, len1, len2): where the two items meet once each is
// offset to the right of its direction by its length.
void builtin_intoffset(int)
{
    if (!vstack_check_reals(2))
        return;
    const float unit = doc_unit_factor();
    const float lengths[2] = {vstack_real_at(1) * unit, vstack_real_at(0) * unit};
    vstack_drop_reals(2);
    zgeomline_tag segs[2]{};
    int conline[2] = {0, 0};
    if (!centre_operand_pop(&segs[1], &conline[1]) || !centre_operand_pop(&segs[0], &conline[0]))
        return;
    zitem* offset[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        zitem* temp = line_item_of(segs[i]);
        zcoord_tag start{}, end{};
        lineitem_offset(temp, lengths[i], false, POINT_TOL, &offset[i], &start, &end);
        item_free(&temp);
    }
    if (offset[0] == nullptr || offset[1] == nullptr) {
        item_free(&offset[0]);
        item_free(&offset[1]);
        msgcode_set("UIKNON");
        return;
    }
    zisectwork.seg_a = item_as_line(offset[0])->seg;
    zisectwork.seg_b = item_as_line(offset[1])->seg;
    zisectwork.a_unbounded = static_cast<uint8_t>(conline[0]);
    zisectwork.b_unbounded = static_cast<uint8_t>(conline[1]);
    zisectwork.tolerance = POINT_TOL;
    item_free(&offset[0]);
    item_free(&offset[1]);
    if (isect_compute_bounded() <= 0) {
        isect_compute();
        if (zisectwork.count <= 0) {
            msgcode_set("UILINT");
            return;
        }
    }
    vstack_push_point(zisectwork.a1);
}

// OFFset(pt, ref): the signed distance of the point from the item's carrier,
// positive to the left of travel. OFFSET2(pt, ref): the distance to the
// nearest point of the item, negative to the left of travel.
void builtin_offset(int number)
{
    if (!vstack_check_reals(3))
        return;
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    if (item == nullptr)
        return;
    zgeomline_tag seg{};
    if (item->kind == TLINE) {
        seg = item_as_line(item)->seg;
    } else if (item->kind == TCONLINE && number == B_OFFSET) {
        seg_from_conline(item_as_conline(item), &seg);
    } else {
        item_free(&item);
        msgcode_set("UILDAT");
        return;
    }
    if (!vstack_check_reals(2)) {
        item_free(&item);
        return;
    }
    const float unit = doc_unit_factor();
    const zcoord_tag p{vstack_real_at(1) * unit, vstack_real_at(0) * unit};
    float result = 0.0f;
    if (seg.length < POINT_TOL) {
        result = point_dist(seg.start.x, seg.start.y, p.x, p.y);
    } else {
        zcoord_tag foot{};
        float along = 0.0f, s = 0.0f;
        seg_project_point(&seg, &p, &foot, &along, &s);
        if (seg.radius > 0.0f && seg.sweep > 0.0f)
            s = -s;
        result = s;
        if (number != B_OFFSET) {
            float d = 0.0f;
            item_nearest_point(&p, item, &foot, &along, &d);
            result = -s < 0.0f ? -d : d;
        }
    }
    item_free(&item);
    result_real(2, result / unit);
}

// MIDOFFSET(ref, len): the middle of a line moved by len to its right.
void builtin_midoffset(int)
{
    if (!vstack_check_reals(1))
        return;
    const float distance = vstack_real_at(0) * doc_unit_factor();
    vstack_drop_reals(1);
    zgeomline_tag seg{};
    if (!line_operand_pop(&seg))
        return;
    if (seg.length < POINT_TOL) {
        msgcode_set("UILZER");
        return;
    }
    zcoord_tag mid{}, normal{};
    seg_point_at(&seg, seg.length * 0.5f, &mid);
    seg_normal_at(&seg, &mid, &normal);
    vstack_push_point({mid.x + distance * normal.x, mid.y + distance * normal.y});
}

// LENOFF(r, d, s, order): the other leg of the right triangle with
// hypotenuse r and leg d, positive (s 1) or negative (s 2); a leg longer
// than the hypotenuse becomes it and the other leg 0.
void builtin_lenoff(int)
{
    if (!vstack_check_reals(4))
        return;
    const double r = vstack_real_at(3);
    double d = vstack_real_at(2);
    const int side = rounded(vstack_real_at(1));
    const int order = rounded(vstack_real_at(0));
    double h = 0.0;
    if (std::fabs(d) > std::fabs(r)) {
        d = d >= 0.0 ? r : -r;
    } else if (side == 1 || side == 2) {
        h = std::sqrt(r * r - d * d);
        if (side == 2)
            h = -h;
    } else {
        msgcode_set("UIDVAL");
        return;
    }
    if (order != 1 && order != 2) {
        msgcode_set("UIDVAL");
        return;
    }
    if (order == 1)
        result_point(4, d, h);
    else
        result_point(4, h, d);
}

// LENXORD(r, x, cx, cy, s) and LENYORD(r, y, cx, cy, s): the point of the
// circle of radius r about (cx, cy) at the abscissa x (ordinate y), on the
// upper (right) side for s 1 and the lower (left) for s 2; an abscissa off
// the circle moves onto its nearest extreme.
void builtin_lenord(int number)
{
    if (!vstack_check_reals(5))
        return;
    const bool by_x = number == B_LENXORD;
    const double r = vstack_real_at(4);
    double given = vstack_real_at(3);
    const double cx = vstack_real_at(2), cy = vstack_real_at(1);
    const int side = rounded(vstack_real_at(0));
    const double c_given = by_x ? cx : cy;
    const double c_other = by_x ? cy : cx;
    double other = c_other;
    if (std::fabs(given - c_given) > std::fabs(r)) {
        given = c_given > given ? c_given - r : c_given + r;
    } else if (side == 1 || side == 2) {
        const double q = std::sqrt(r * r - (given - c_given) * (given - c_given));
        other = side == 1 ? c_other + q : c_other - q;
    } else {
        msgcode_set("UIDVAL");
        return;
    }
    if (by_x)
        result_point(5, given, other);
    else
        result_point(5, other, given);
}

// OURUNPT(x1, y1, x2, y2, d, s): the line P1P2 extended beyond P2 by a
// length (s 1), a run in x (s 2) or a rise in y (s 3) of d.
void builtin_ourunpt(int)
{
    if (!vstack_check_reals(6))
        return;
    const double x2 = vstack_real_at(3), y2 = vstack_real_at(2);
    const double d = vstack_real_at(1);
    const int s = rounded(vstack_real_at(0));
    float length = 0.0f, angle = 0.0f;
    vec_polar(x2 - vstack_real_at(5), y2 - vstack_real_at(4), &length, &angle);
    const double c = std::cos(static_cast<double>(angle));
    const double sn = std::sin(static_cast<double>(angle));
    double x = x2, y = y2;
    switch (s) {
    case 1:
        x = x2 + d * c;
        y = y2 + d * sn;
        break;
    case 2: {
        if (std::fabs(c) < AXIS_TOL) {
            msgcode_set("UILCON");
            return;
        }
        const double run = c < 0.0 ? -std::fabs(d) : std::fabs(d);
        x = x2 + run;
        y = y2 + run * sn / c;
        break;
    }
    case 3: {
        if (std::fabs(sn) < AXIS_TOL) {
            msgcode_set("UILCON");
            return;
        }
        const double rise = sn < 0.0 ? -std::fabs(d) : std::fabs(d);
        y = y2 + rise;
        x = x2 + rise * c / sn;
        break;
    }
    default: msgcode_set("UIDVAL"); return;
    }
    result_point(6, x, y);
}

// PROJLEN: how far along the direction ang from S the point's projection
// lies, as a size; PROJRAD: the signed distance across it (left positive).
void builtin_projection(int number)
{
    if (!vstack_check_reals(5))
        return;
    const double a = static_cast<double>(vstack_real_at(0) * DEG);
    const double dx = static_cast<double>(vstack_real_at(4)) - vstack_real_at(2);
    const double dy = static_cast<double>(vstack_real_at(3)) - vstack_real_at(1);
    const double value = number == B_PROJLEN ? std::fabs(dx * std::cos(a) + dy * std::sin(a))
                                             : -dx * std::sin(a) + dy * std::cos(a);
    result_real(5, value);
}

// SCALE3PTS: the parameter of P3's projection on P1P2 (0 at P1, 1 at P2); 0
// when P1 and P2 are closer than 0.005, coincident points included.
void builtin_scale3pts(int)
{
    if (!vstack_check_reals(6))
        return;
    const zcoord_tag p1{vstack_real_at(5), vstack_real_at(4)}, p2{vstack_real_at(3), vstack_real_at(2)},
        p3{vstack_real_at(1), vstack_real_at(0)};
    zcoord_tag u{};
    float distance = 0.0f;
    point_unit_dir(&p1, &p2, &u, &distance);
    double value = 0.0;
    if (distance >= POINT_TOL)
        value = ((static_cast<double>(p3.x) - p1.x) * u.x + (static_cast<double>(p3.y) - p1.y) * u.y) / distance;
    result_real(6, value);
}

// SCATPT(x1, y1, x2, y2, ang, x3, y3): the signed radius of the arc from P1
// leaving at the angle that passes through P3 towards P2, as the drag tool's
// construction computes it.
void builtin_scatpt(int)
{
    if (!vstack_check_reals(7))
        return;
    const float unit = doc_unit_factor();
    const zcoord_tag a{vstack_real_at(6) * unit, vstack_real_at(5) * unit};
    const zcoord_tag b{vstack_real_at(4) * unit, vstack_real_at(3) * unit};
    const float angle = vstack_real_at(2) * DEG;
    const zcoord_tag d{vstack_real_at(1) * unit, vstack_real_at(0) * unit};
    result_real(7, arc_radius_through(a, b, angle, d) / unit);
}

// PFITPOS(box, frame, scale, ang, margin, mirror, align): the offset that
// places the box, turned, scaled and mirrored, in the shrunk frame at the
// alignment 1..9 ("UIDVAL" for another).
void builtin_pfitpos(int)
{
    if (!vstack_check_reals(13))
        return;
    const int align = static_cast<int>(vstack_real_at(0) + 0.5f);
    const bool mirror = static_cast<int>(vstack_real_at(1) + 0.5f) != 0;
    const float margin = vstack_real_at(2);
    const float angle = vstack_real_at(3) * DEG;
    const float scale = vstack_real_at(4);
    if (align < 1 || align > 9) {
        msgcode_set("UIDVAL");
        return;
    }
    vstack_drop_reals(5);
    zsize_tag frame{}, box{};
    vstack_pop_box(&frame);
    vstack_pop_box(&box);
    zcoord_tag offset{};
    box_align_offset(&frame, &box, angle, margin, scale, mirror, align, &offset);
    valstack_push(offset.x);
    if (msgcode_ok())
        valstack_push(offset.y);
}

// PFITSCALE(box, frame, ang, margin): the largest scale at which the turned
// box fits the shrunk frame.
void builtin_pfitscale(int)
{
    if (!vstack_check_reals(10))
        return;
    const float margin = vstack_real_at(0);
    const float angle = vstack_real_at(1) * DEG;
    vstack_drop_reals(2);
    zsize_tag frame{}, box{};
    vstack_pop_box(&frame);
    vstack_pop_box(&box);
    valstack_push(box_fit_scale(&frame, &box, angle, margin));
}

// INSIDE(x, y): 0 on the outline of the working section's items, 1 inside
// it with a counter-clockwise winding, 2 with a clockwise one, 3 outside or
// without items.
void builtin_inside(int)
{
    if (!vstack_check_reals(2))
        return;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float unit = doc_unit_factor();
    const zcoord_tag p{vstack_real_at(1) * unit, vstack_real_at(0) * unit};
    float angle = 0.0f;
    uint8_t bridged = 0;
    const int16_t where = itemtree_locate_point(&p, doc->pos.section, &angle, &bridged);
    float result = 3.0f;
    if (where == LOCATE_ON)
        result = 0.0f;
    else if (where == LOCATE_INSIDE)
        result = angle > 0.0f ? 1.0f : 2.0f;
    result_real(2, result);
}

// LINECon(ref) and LINEPcon(ref): the reference text of a construction line
// that carries the line (both ends on it, radii alike), searched in the
// document's working section (LINECon) or in the view's section with the
// view's filter (LINEPcon); an empty text when there is none.
void builtin_linecon(int number)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    zgeomline_tag line{};
    if (!line_operand_pop(&line))
        return;
    zview_tag* view = current_view_get();
    const bool picked = number == B_LINEPCON;
    if (picked && (view == nullptr || !doc->displayed)) {
        msgcode_set("UIPNOC");
        return;
    }
    zseldata fresh{};
    filter_init(&fresh);
    const zseldata* filter = picked ? &view->filter : &fresh;
    const zitemref* from = picked ? &view->cur : &doc->pos;
    zitem* clip = line_item_of(line);
    zscandata* scan = nullptr;
    scan_start(from, clip, POINT_TOL, filter, 0, xform_identity, 1, &scan);
    bool found = false;
    zitem* item = nullptr;
    while (!found && scan != nullptr && scan_next(&scan, &item)) {
        if (item != nullptr && item->kind == TCONLINE) {
            zgeomline_tag con{};
            seg_from_conline(item_as_conline(item), &con);
            zcoord_tag foot{};
            float along = 0.0f, start_off = 0.0f, end_off = 0.0f;
            seg_project_point(&con, &line.start, &foot, &along, &start_off);
            seg_project_point(&con, &line.end, &foot, &along, &end_off);
            const float radii = std::fabs(con.radius - line.radius);
            bool alike = std::fabs(start_off) < POINT_TOL && std::fabs(end_off) < POINT_TOL &&
                         radii < RADIUS_DIFF_MAX;
            if (alike && line.length > POINT_TOL) {
                const double ratio = static_cast<double>(line.radius) / line.length;
                alike = radii <= RADIUS_RATIO_TOL * ratio * ratio;
            }
            if (alike) {
                found = true;
                push_scan_ref_text(scan, item->line);
            }
        }
        item_free(&item);
    }
    if (scan != nullptr)
        scan_end(&scan);
    item_free(&clip);
    filter_reset(&fresh);
    if (!found && msgcode_ok()) {
        msgcode_set("WILNON");
        msgcode_clear();
        vstack_push_text("", 0);
    }
}

// NEARPlot(x, y): the reference text of the item point picked nearest to
// the point in the current view; an empty text when nothing is near.
void builtin_nearplot(int)
{
    if (!vstack_check_reals(2))
        return;
    const float unit = doc_unit_factor();
    const zcoord_tag p{vstack_real_at(1) * unit, vstack_real_at(0) * unit};
    vstack_drop_reals(2);
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr || !doc->displayed) {
        msgcode_set("UIPNOC");
        return;
    }
    static zpickresult pick;
    pickresult_init(&pick);
    // Point snapping and divisions on: away from an end the item itself is
    // picked as a division point, and its reference text is returned.
    pick_point_in_view(&view->cur, view->filter, p, true, true, 3, pick_tolerance(view), &pick);
    static char text[PICK_TEXT_MAX];
    int16_t pos = 0;
    if (msgcode_ok() && pick.found)
        picked_point_text(text, &pos, &pick, false);
    pickresult_free(&pick);
    if (msgcode_ok())
        vstack_push_text(text, pos);
}
