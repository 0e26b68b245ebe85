// Transforms from options: scale about a point, mirrors, a rotation, and a move
// given as a displacement, a target point, a direction with a length or a
// component, or a line to reach along a direction.

#include "kernel/runtime/option_xform.h"

#include <cmath>

#include "kernel/geom/construct.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/cmd_echo.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"

namespace {

// Turns the placement options of a command into one 2D transform and the points that go with it.
// opt_get_transform fills a zxform_work step by step: scale about the about-point, then the
// mirrors and the rotation in an order taken from the options' value numbers, then a translation.
// The message code is the shared error state: a step that fails sets it, and later steps test it
// before they run. opt_get_transform reports POSition's point without moving anything onto it;
// opt_get_transform_pos adds that last shift.
constexpr int KW_ABOUT = 0;
constexpr int KW_ABOUTLINE = 1;
constexpr int KW_AT = 6;
constexpr int KW_BY = 22;
constexpr int KW_BYANGLE = 23;
constexpr int KW_BYLENGTH = 24;
constexpr int KW_BYX = 25;
constexpr int KW_BYY = 26;
constexpr int KW_FROM = 119;
constexpr int KW_NEGATE = 170;
constexpr int KW_PICKUP = 196;
constexpr int KW_POSITION = 204;
constexpr int KW_ROTATE = 220;
constexpr int KW_SCALE = 223;
constexpr int KW_STRETCH = 242;
constexpr int KW_TOLINE = 266;

// Smallest |cos| or |sin| that a BYX or BYY component is divided by. Directions within about
// 0.0006 degrees of the perpendicular get "UIDIVZ" instead of an enormous displacement.
constexpr float DIRECTION_MIN = 1e-5f;

float unit_factor()
{
    return doc_unit_factor();
}

void echo_fail(int k, float f, const char* code)
{
    cmdecho_append_keyword(k, f);
    msgcode_set(code);
}

// Value number of the keyword that decides whether a rotation comes before
// the mirrors: NEGate when given, else STRetch (else SCAle, whose negative
// factor is the only other source of a mirror).
int mirror_option_value()
{
    if (opt_given(KW_NEGATE))
        return opt_first_value(KW_NEGATE);
    if (opt_given(KW_STRETCH))
        return opt_first_value(KW_STRETCH);
    // The 0 is not reached from opt_get_transform: it asks when a mirror flag is set outside the
    // ABOUTLINE branch, and that takes one of these three keywords.
    return opt_given(KW_SCALE) ? opt_first_value(KW_SCALE) : 0;
}

// The displacement of BY, BYX, BYY, or of BYANGLE with BYLENGTH, BYX or BYY.
void displacement(float f, zcoord_tag* d)
{
    *d = zcoord_tag{0.0f, 0.0f};
    if (opt_given(KW_BYANGLE)) {
        float a = opt_get_angle(KW_BYANGLE, f);
        if (!msgcode_ok())
            return;
        zcoord_tag k{0.0f, 0.0f};
        if (opt_given(KW_PICKUP) && opt_value_count(KW_PICKUP) == 4) {
            zcoord_tag p1{}, p2{};
            opt_get_box(KW_PICKUP, f, false, &p1, &p2);
            if (!msgcode_ok())
                return;
            // k is the vector between the two PICKUP points. The part of the move it already
            // covers is subtracted below, so the requested length or component counts from the
            // first point.
            k = zcoord_tag{p2.x - p1.x, p2.y - p1.y};
        }
        float c = std::cos(a), s = std::sin(a);
        if (opt_given(KW_BYLENGTH)) {
            // k is projected on the direction and taken off the length. With angle 0, k = (3, 4)
            // and BYLENGTH 10, l is 10 - 3 = 7 and the displacement is (7, 0).
            float l = opt_get_length(KW_BYLENGTH, f) - (k.y * s + k.x * c);
            *d = zcoord_tag{l * c, l * s};
        } else if (opt_given(KW_BYX)) {
            // The x component is fixed and y follows from the slope: at 45 degrees with BYX 5 and
            // no PICKUP the displacement is (5, 5). BYY below does the same with the axes
            // exchanged.
            float x = opt_get_length(KW_BYX, f) - k.x;
            if (std::fabs(c) < DIRECTION_MIN)
                msgcode_set("UIDIVZ");
            else
                *d = zcoord_tag{x, x * s / c};
        } else if (opt_given(KW_BYY)) {
            float y = opt_get_length(KW_BYY, f) - k.y;
            if (std::fabs(s) < DIRECTION_MIN)
                msgcode_set("UIDIVZ");
            else
                *d = zcoord_tag{y * c / s, y};
        } else {
            msgcode_set("UIDMIS");
        }
        return;
    }
    if (opt_given(KW_BY))
        opt_get_point(KW_BY, f, d);
    else if (opt_given(KW_BYX))
        d->x = opt_get_length(KW_BYX, f);
    else if (opt_given(KW_BYY))
        d->y = opt_get_length(KW_BYY, f);
}

}  // namespace

void xform_mirror_flags(zxform_work* w)
{
    if (w->sx < 0.0f) {
        w->mirror_x = true;
        w->sx = -w->sx;
    }
    if (w->sy < 0.0f) {
        w->mirror_y = true;
        w->sy = -w->sy;
    }
    if (opt_given(KW_NEGATE)) {
        // The value is rounded to an integer: 1 flips x, 2 flips y, 3 flips both. The flags are
        // toggled, not set, so NEGate 1 together with a negative x stretch cancels out.
        int n = static_cast<int>(optval(opt_first_value(KW_NEGATE)) + 0.5f);
        if (n % 2 != 0)
            w->mirror_x = !w->mirror_x;
        if (n > 1)
            w->mirror_y = !w->mirror_y;
    }
}

void xform_mirror_about(zxform_work* w)
{
    // x' is a * x + b * y + tx, so a mirror in x negates that whole row and reflects tx at the
    // about-point; c, d and ty do the same for y.
    ztransform_tag& t = w->xform;
    if (w->mirror_x) {
        t.a = -t.a;
        t.b = -t.b;
        t.tx = 2.0f * w->about.x - t.tx;
    }
    if (w->mirror_y) {
        t.c = -t.c;
        t.d = -t.d;
        t.ty = 2.0f * w->about.y - t.ty;
    }
}

void xform_rotate_about(zxform_work* w, float angle)
{
    ztransform_tag r;
    xform_rotation_about(angle, 1.0f, &w->about, &r);
    // The product goes to a separate record because w->xform is still an input of xform_compose.
    ztransform_tag out;
    xform_compose(w->xform, r, &out);
    w->xform = out;
}

void xform_to_line_target(float f, bool accept_degenerate, const zcoord_tag* from, zcoord_tag* target)
{
    if (!opt_given(KW_AT)) {
        msgcode_set("UIDMIS");
        return;
    }
    float angle = opt_get_angle(KW_AT, f);
    if (!msgcode_ok())
        return;
    // Both lookups are checked before ray_hit_seg, so it does not run on a failed angle or an
    // unfilled line.
    zgeomline_tag line{};
    bool construction = false;
    optval_get_line_geom(opt_first_value(KW_TOLINE), opt_first_text(KW_TOLINE), &line, &construction);
    if (!msgcode_ok())
        return;
    ray_hit_seg(from, angle, &line, construction, accept_degenerate, target);
}

void opt_get_transform(ztransform_tag* xform, zcoord_tag* from, zcoord_tag* about, zcoord_tag* disp,
                       zcoord_tag* target)
{
    float f = unit_factor();
    zxform_work w{};
    *from = zcoord_tag{0.0f, 0.0f};
    *disp = zcoord_tag{0.0f, 0.0f};
    *target = zcoord_tag{0.0f, 0.0f};

    // 1, 2: stretch factors and mirror flags.
    w.sx = 1.0f;
    w.sy = 1.0f;
    if (opt_given(KW_STRETCH)) {
        int n = opt_first_value(KW_STRETCH);
        w.sx = optval(n);
        w.sy = optval(n + 1);
    }
    // SCAle multiplies the stretch factors before the signs are examined: STRetch -2 with SCAle -1
    // gives +2 and therefore no mirror.
    if (opt_given(KW_SCALE)) {
        float s = optval(opt_first_value(KW_SCALE));
        w.sx *= s;
        w.sy *= s;
    }
    xform_mirror_flags(&w);

    // 3: the about-point.
    bool aboutline = opt_given(KW_ABOUTLINE);
    float line_angle = 0.0f;
    if (aboutline) {
        zgeomline_tag line{};
        bool construction = false;
        zitemref ref{};
        opt_get_line_item(opt_first_value(KW_ABOUTLINE), opt_first_text(KW_ABOUTLINE), true, &line,
                          &construction, &ref);
        if (msgcode_ok()) {
            w.about = line.start;
            w.mirror_y = true;
            float dist = 0.0f, dir = 0.0f;
            point_polar_to(&line.start, &line.end, &dist, &dir);
            // A reflection in a line equals a y mirror about a point of the line followed by a
            // rotation by twice the line's angle. For a line at 45 degrees, the point one unit
            // right of its start stays put in the mirror and is then turned by 90 degrees to one
            // unit above.
            line_angle = 2.0f * dir;
        }
    } else if (opt_given(KW_ABOUT)) {
        if (opt_given(KW_FROM) || opt_given(KW_POSITION))
            echo_fail(KW_ABOUT, f, "UIKABO");
        else
            opt_get_point(KW_ABOUT, f, &w.about);
    } else if (opt_given(KW_FROM) && opt_given(KW_BY)) {
        // With FROm and BY the from-point is the fixed point of scale, mirrors and rotation, so
        // that it moves by exactly the displacement.
        opt_get_point(KW_FROM, f, &w.about);
    }
    *about = w.about;

    // 4, 5: scale about A, then the mirrors and the rotation.
    if (msgcode_ok()) {
        // The translation keeps the about-point in place: with sx = 2 and about.x = 10, tx is -10
        // and x = 10 maps to 20 - 10 = 10.
        w.xform = ztransform_tag{(1.0f - w.sx) * w.about.x, (1.0f - w.sy) * w.about.y, w.sx, 0.0f, 0.0f, w.sy};
        bool mirrors = w.mirror_x || w.mirror_y;
        if (aboutline) {
            xform_mirror_about(&w);
            xform_rotate_about(&w, line_angle);
        } else if (opt_given(KW_ROTATE)) {
            float angle = optval(opt_first_value(KW_ROTATE)) * OPT_DEG_TO_RAD;
            if (!mirrors) {
                xform_rotate_about(&w, angle);
            } else if (opt_first_value(KW_ROTATE) < mirror_option_value()) {
                // Rotation and mirror do not commute. About the origin, (1, 0) turned by 90
                // degrees and then mirrored in x ends at (0, 1); mirrored first, it ends at (0,
                // -1).
                xform_rotate_about(&w, angle);
                xform_mirror_about(&w);
            } else {
                xform_mirror_about(&w);
                xform_rotate_about(&w, angle);
            }
        } else {
            xform_mirror_about(&w);
        }
    }

    // 6: the from-point. FROm needs BY, POSition or TOLine to say where it goes.
    bool by = opt_given(KW_BY);
    bool toline = opt_given(KW_TOLINE);
    if (msgcode_ok() && opt_given(KW_FROM)) {
        opt_get_point(KW_FROM, f, from);
        if (msgcode_ok() && !opt_given(KW_POSITION) && !by && !toline)
            echo_fail(KW_FROM, f, "UIKPOS");
    }

    // 7: TOLine moves the from-point along AT's direction onto the line.
    if (msgcode_ok() && toline) {
        if (!opt_given(KW_FROM)) {
            echo_fail(KW_TOLINE, f, "UIKPOS");
        } else {
            zdoc_tag* doc = current_doc_get();
            xform_to_line_target(f, doc && doc->flag2 != 0, from, target);
            if (msgcode_ok()) {
                zcoord_tag p{};
                // Scale, mirrors or rotation may already have moved the from-point, so the shift
                // is measured from its image p. The reported displacement is measured from the
                // original point.
                xform_apply_point(from->x, from->y, &w.xform, &p);
                w.xform.tx += target->x - p.x;
                w.xform.ty += target->y - p.y;
                *disp = zcoord_tag{target->x - from->x, target->y - from->y};
            }
        }
        *xform = w.xform;
        // Returning here keeps BY and POSition from adding a second move or replacing the target.
        return;
    }

    // 8, 9: the displacement.
    if (msgcode_ok()) {
        displacement(f, disp);
        // Added after scale and rotation, so the displacement itself is neither scaled nor turned.
        w.xform.tx += disp->x;
        w.xform.ty += disp->y;
    }

    // 10: the target point.
    if (msgcode_ok()) {
        if (opt_given(KW_POSITION))
            opt_get_point(KW_POSITION, f, target);
        else if (opt_given(KW_FROM) && by)
            *target = zcoord_tag{from->x + disp->x, from->y + disp->y};
    }
    *xform = w.xform;
}

void opt_get_transform_pos(ztransform_tag* xform)
{
    zcoord_tag from{}, about{}, disp{}, target{};
    opt_get_transform(xform, &from, &about, &disp, &target);
    if (!msgcode_ok() || !opt_given(KW_POSITION))
        return;
    zcoord_tag p{};
    // The shift starts from where the transform, displacement included, has put the from-point, so
    // that point lands exactly on the target. Without FROm, from is still (0, 0) and the origin is
    // moved there.
    xform_apply_point(from.x, from.y, xform, &p);
    xform->tx += target.x - p.x;
    xform->ty += target.y - p.y;
}
