// Geometry builtins. Numbers and points cross the stack in document units and
// angles in degrees; handlers that work on item geometry take popped
// coordinates to millimetres and push points back through
// vstack_push_point. Segment operands (nine reals) stay in millimetres and
// radians. Item copies are freed on every path.

#include "kernel/builtins/geometry_builtins.h"

#include <cmath>
#include <cstring>

#include "kernel/builtins/anchor_expr.h"
#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/pick.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/construct.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float DEG = 0.01745329f;
constexpr float POINT_TOL = 0.005f;
constexpr float CON_LENGTH = 100.0f;       // construction segments are 100 mm long
constexpr float CORNER_SWEEP_MAX = 2.827433f;  // 0.9 pi
constexpr float EXTENT_EMPTY = 1e10f;         // an empty extent box starts at this

enum : int {
    B_ANGLE = 4, B_ARCCOS = 6, B_CONEXTEND = 51, B_CONNORMAL = 52, B_CONTAN = 53, B_CONX = 57,
    B_CONY = 58
};

zcoord_tag point_at(int k)
{
    return zcoord_tag{vstack_real_at(k + 1), vstack_real_at(k)};
}

// Pops a point and takes it to millimetres.
zcoord_tag pop_point_mm()
{
    const float unit = doc_unit_factor();
    zcoord_tag p{vstack_real_at(1) * unit, vstack_real_at(0) * unit};
    vstack_drop_reals(2);
    return p;
}

zgeomline_tag straight(const zcoord_tag& from, const zcoord_tag& to)
{
    zgeomline_tag s{};
    s.start = from;
    s.end = to;
    s.centre = {0.0f, 0.0f};
    s.radius = -1.0f;
    s.length = CON_LENGTH;
    s.sweep = 0.0f;
    return s;
}

}  // namespace

// P3 moved from the frame P1->P2 onto the frame P4->P5: the part along the
// frame scales with the frames' lengths, the part across it is kept.
void builtin_alignoscal(int)
{
    if (!vstack_check_reals(10))
        return;
    const zcoord_tag p1 = point_at(8), p2 = point_at(6), p3 = point_at(4), p4 = point_at(2), p5 = point_at(0);
    zcoord_tag u1{}, u2{};
    float d1 = 0.0f, d2 = 0.0f;
    point_unit_dir(&p1, &p2, &u1, &d1);
    point_unit_dir(&p4, &p5, &u2, &d2);
    zcoord_tag r = p4;
    if (!(d1 < POINT_TOL / doc_unit_factor() || d2 < POINT_TOL)) {
        const double vx = p3.x - p1.x, vy = p3.y - p1.y;
        const double j = vx * u1.x + vy * u1.y;
        const double k = -vx * u1.y + vy * u1.x;
        const double along = j * d2 / d1;
        r.x = static_cast<float>(p4.x + along * u2.x - k * u2.y);
        r.y = static_cast<float>(p4.y + along * u2.y + k * u2.x);
    }
    vstack_drop_reals(8);
    vstack_real_at(1) = r.x;
    vstack_real_at(0) = r.y;
}

void builtin_anchor(int)
{
    if (!vstack_check_reals(5))
        return;
    const float t = vstack_real_at(2), dx = vstack_real_at(1), dy = vstack_real_at(0);
    vstack_real_at(4) += t * dx;
    vstack_real_at(3) += t * dy;
    vstack_drop_reals(3);
}

// ANCHORREF(item, x, y): the reference expression of the point near the
// item, anchored on the ends and middles of the design's lines; "UIDREF"
// when the item has no extent.
void builtin_anchorref(int)
{
    if (!vstack_check_reals(3))
        return;
    const zcoord_tag p = pop_point_mm();
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    if (item == nullptr)
        return;
    zsize_tag box{};
    item_extent(item, &box);
    item_free(&item);
    if (!(box.xmin < EXTENT_EMPTY)) {
        msgcode_set("UIDREF");
        return;
    }
    const zview_tag* view = current_view_get();
    static char text[ANCHOR_TEXT_SIZE];
    anchor_expression_build(view ? &view->filter : nullptr, &box, p, text, ANCHOR_TEXT_SIZE);
    if (msgcode_ok())
        vstack_push_text(text, static_cast<int>(std::strlen(text)));
}

// ANGle: the direction of P1->P2 in degrees, 0 to below 360 (90 for a
// vector shorter than 1e-6); DIStance: the length of P1->P2.
void builtin_plane(int number)
{
    if (!vstack_check_reals(4))
        return;
    const double dx = static_cast<double>(vstack_real_at(1)) - vstack_real_at(3);
    const double dy = static_cast<double>(vstack_real_at(0)) - vstack_real_at(2);
    float length = 0.0f, angle = 0.0f;
    vec_polar(dx, dy, &length, &angle);
    vstack_drop_reals(3);
    if (number != B_ANGLE) {
        vstack_real_at(0) = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        return;
    }
    // The factor 0.01745329 is a hair below a degree: a direction just
    // under a full turn would come out as 360.00003. It keeps to 0 to below
    // 360 as the direction in radians does (a full turn reads 0).
    const float degrees = angle / DEG;
    vstack_real_at(0) = degrees >= 360.0f ? 0.0f : degrees;
}

// ARCCos and ARCSin in degrees, in (-180, 180]; a value outside -1..1 gives
// "UIDARG" and stays in place.
void builtin_arc_inverse(int number)
{
    if (!vstack_check_reals(1))
        return;
    const double c = vstack_real_at(0);
    if (c * c > 1.0) {
        msgcode_set("UIDARG");
        return;
    }
    const double s = std::sqrt(1.0 - c * c);
    float length = 0.0f, angle = 0.0f;
    if (number == B_ARCCOS)
        vec_polar(c, s, &length, &angle);
    else
        vec_polar(s, c, &length, &angle);
    // A half turn divided by the factor 0.01745329 is 180.00003: it is kept
    // at 180, the top of the range (-180, 180].
    const float degrees = angle_norm_pi(angle) / DEG;
    vstack_real_at(0) = degrees > 180.0f ? 180.0f : degrees;
}

// The radius of the arc from P1 through P2 to P3, negative when it turns
// clockwise; 0 for three collinear points.
void builtin_arcthro(int)
{
    if (!vstack_check_reals(6))
        return;
    const zcoord_tag p1 = point_at(4), p2 = point_at(2), p3 = point_at(0);
    zgeomline_tag arc{};
    seg_arc_3points(&p1, &p2, &p3, &arc);
    vstack_drop_reals(5);
    vstack_real_at(0) = arc.radius < 0.0f ? 0.0f : arc.sweep > 0.0f ? arc.radius : -arc.radius;
}

// The direction, in degrees, of the tangent from Q to the circle of radius r
// whose centre lies at r across the direction a from (x0, y0).
void builtin_csradat(int)
{
    if (!vstack_check_reals(6))
        return;
    const float u = doc_unit_factor();
    const float a = vstack_real_at(0) * DEG;
    float r = vstack_real_at(1) * u;
    const zcoord_tag q{vstack_real_at(3) * u, vstack_real_at(2) * u};
    const zcoord_tag p{vstack_real_at(5) * u - r * std::sin(a), vstack_real_at(4) * u + r * std::cos(a)};
    vstack_drop_reals(5);
    vstack_real_at(0) = tangent_direction(p, &r, q) / DEG;
}

// The construction segments: CONX and CONY through a point, CONextend the
// item's own segment, CONNORMal and CONTAN across or along the item at a
// point. Pushed as segment operands in millimetres.
void builtin_construction(int number)
{
    zcoord_tag p{};
    if (number != B_CONEXTEND) {
        if (!vstack_check_reals(2))
            return;
        p = pop_point_mm();
    }
    if (number == B_CONX || number == B_CONY) {
        const zcoord_tag to{p.x + (number == B_CONY ? CON_LENGTH : 0.0f),
                            p.y + (number == B_CONX ? CON_LENGTH : 0.0f)};
        vstack_push_segment(straight(p, to));
        return;
    }
    zgeomline_tag seg{};
    int conline = 0;
    if (!centre_operand_pop(&seg, &conline))
        return;
    if (number == B_CONEXTEND) {
        vstack_push_segment(seg);
        return;
    }
    zcoord_tag dir{};
    if (number == B_CONNORMAL)
        seg_normal_at(&seg, &p, &dir);
    else
        seg_dir_at(&seg, &p, &dir);
    // On an arc the geometry primitives scale the radial vector by the
    // point's distance from the centre over the radius; a point picked off
    // the arc would give a segment longer or shorter than the 100 its length
    // says. The normal and the direction are taken as unit vectors.
    const float size = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (size > 0.0f) {
        dir.x /= size;
        dir.y /= size;
    }
    vstack_push_segment(straight(p, {p.x + CON_LENGTH * dir.x, p.y + CON_LENGTH * dir.y}));
}

// The corner a filleted corner arc replaces: where the arc's end tangents
// meet. An empty line takes the section's line before it; then (or for a
// line shorter than 0.005) the result is the segment's end.
void builtin_corner(int)
{
    if (!vstack_check_reals(1))
        return;
    const float asked = std::floor(vstack_real_at(0) * 100.0f + 0.5f);
    zitem* item = nullptr;
    vstack_pop_itemref(&item, true);
    if (item == nullptr) {
        if (msgcode_ok())
            msgcode_set("UILNEX");
        return;
    }
    if (item->kind != TLINE) {
        item_free(&item);
        msgcode_set("UILDAT");
        return;
    }
    const zgeomline_tag seg = item_as_line(item)->seg;
    const bool same_line = static_cast<float>(item->line) == asked;
    item_free(&item);
    zcoord_tag corner = seg.end;
    if (same_line && !(seg.length < POINT_TOL)) {
        if (seg.radius < 0.0f) {
            msgcode_set("UILARC");
            return;
        }
        if (std::fabs(seg.sweep) > CORNER_SWEEP_MAX) {
            msgcode_set("UILCON");
            return;
        }
        arc_tangent_apex(&seg, &corner);
    }
    vstack_push_point(corner);
}

// The point at parameter t of a line, arc or bezier (0 at the start, 1 at
// the end); for a construction item t is a distance in document units along
// its 100-millimetre segment.
void builtin_divide(int)
{
    if (!vstack_check_reals(2))
        return;
    float t = vstack_real_at(0);
    vstack_drop_reals(1);
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    if (item == nullptr)
        return;
    if (item->kind == TCONLINE) {
        zgeomline_tag seg{};
        seg_from_conline(item_as_conline(item), &seg);
        item_free(&item);
        item_new(&item, TLINE);
        item_as_line(item)->seg = seg;
        t = t * doc_unit_factor() / CON_LENGTH;
    } else if (item->kind != TLINE && item->kind != TBEZIER) {
        item_free(&item);
        msgcode_set("UILDAT");
        return;
    }
    zpcurve form{};
    item_to_pcurve(item, &form);
    item_free(&item);
    zcoord_tag p{};
    pcurve_point_at(&form, t, &p);
    vstack_push_point(p);
}

// The centre of bridge n of a line's bridge pattern.
void builtin_bripos(int)
{
    if (!vstack_check_reals(2))
        return;
    const float n = vstack_real_at(0);
    vstack_drop_reals(1);
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    if (item == nullptr)
        return;
    if (item->kind != TLINE) {
        item_free(&item);
        msgcode_set("UILDAT");
        return;
    }
    static zbridgework work;  // large: kept out of the stack frame
    bridge_pattern_of_item(item, &work);
    const float k = std::trunc(n + 0.5f);
    const zgeomline_tag seg = item_as_line(item)->seg;
    item_free(&item);
    if (!(k >= 1.0f && k <= static_cast<float>(work.count))) {
        msgcode_set("UIDVAL");
        return;
    }
    zcoord_tag gap_start{}, gap_end{}, p{};
    const float along = bridge_gap_endpoints(&seg, &work, static_cast<int>(k), &gap_start, &gap_end, false);
    seg_point_at(&seg, along, &p);
    vstack_push_point(p);
}

// DIVNEAR and DIVPlot: the division text "DIV(ref,fraction)" of the point on
// the given item (m not 0; the item operand above the point) or on the item
// picked nearest to the point (m 0).
// Nothing near the point leaves an empty text and no code.
void builtin_divnear(int)
{
    if (!vstack_check_reals(3))
        return;
    const float m = vstack_real_at(0);
    vstack_drop_reals(1);
    static zpickresult pick;
    pickresult_init(&pick);
    if (m != 0.0f) {
        int length = 0;
        char path[TEXT_AREA_LEN];
        vstack_copy_text(path, &length);
        if (!msgcode_ok())
            return;
        const int kept = length < ITEMREF_PATH_MAX ? length : ITEMREF_PATH_MAX - 1;
        std::memcpy(pick.path1, path, static_cast<size_t>(kept));
        pick.path1_len = static_cast<int16_t>(kept);
        if (!vstack_check_reals(3))
            return;
        // The reference follows the point in the call, DIVNEAR(x, y, ref),
        // as the compiler emits it: its line real lies on top of the point.
        zitem* item = nullptr;
        vstack_pop_itemref(&item);
        if (item == nullptr) {
            if (msgcode_ok())
                msgcode_set("UILNEX");
            return;
        }
        if (item->kind != TLINE && item->kind != TCONLINE && item->kind != TBEZIER) {
            item_free(&item);
            msgcode_set("UILDAT");
            return;
        }
        pick.item1 = item;
    }
    const zcoord_tag p = pop_point_mm();
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr || !doc->displayed) {
        pickresult_free(&pick);
        msgcode_set("UIPNOC");
        return;
    }
    vstack_push_text("", 0);
    if (!msgcode_ok()) {
        pickresult_free(&pick);
        return;
    }
    const float tolerance = pick_tolerance(view);
    if (m == 0.0f)
        // Divisions on, point snapping off: the nearest item is taken, never
        // a neighbour whose end lies within the aperture.
        pick_point_in_view(&view->cur, view->filter, p, false, true, 5, tolerance, &pick);
    if (msgcode_ok() && pick.item1 == nullptr)
        msgcode_set("WILNON");
    if (msgcode_ok()) {
        pick.point = p;
        pick.division = 1;
        pick.found = 1;
        pick.label_len = 0;
        item_fraction_at_point(&p, pick.item1, tolerance, &pick.fraction);
        static char text[PICK_TEXT_MAX];
        int16_t pos = 0;
        picked_point_text(text, &pos, &pick, true);
        if (msgcode_ok()) {
            textstack_pop();
            vstack_push_text(text, pos);
        }
    }
    if (msgcode_is("WILNON"))
        msgcode_clear();
    pickresult_free(&pick);
}
