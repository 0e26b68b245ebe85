// One chosen intersection of two segments through the intersection engine's
// work area, with the side rule of the whole carriers and the nearest-approach
// fallback of a TRY block.

#include "kernel/contour/isect_choose.h"

#include <cmath>

#include "kernel/geom/intersect.h"
#include "kernel/model/document.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/display_hooks.h"

namespace {

// Finds where two segments cross by filling the shared work area zisectwork, running isect_compute
// on it and reading points and positions back, then picks one point by range, order or side.
// Failure is reported through the global message code and leaves the output point unwritten, so
// callers must test the code. The marking entry point chains these steps: choose, retry on
// unbounded carriers, then approximate.
constexpr float TOL = 0.005f;

void load(const zgeomline_tag* a, const zgeomline_tag* b, bool a_unbounded, bool b_unbounded)
{
    zisectwork.seg_a = *a;
    zisectwork.seg_b = *b;
    zisectwork.a_unbounded = a_unbounded ? 1 : 0;
    zisectwork.b_unbounded = b_unbounded ? 1 : 0;
    zisectwork.tolerance = TOL;
}

}  // namespace

void seg_intersection_side(const zgeomline_tag* a, const zgeomline_tag* b, bool side, zcoord_tag* out)
{
    load(a, b, true, true);
    isect_compute();
    const zisectwork_tag& w = zisectwork;
    if (w.count < 1) {
        msgcode_set("UILCON");
        return;
    }
    // A lone point is returned whichever side was asked for.
    if (w.count == 1) {
        *out = w.a1;
        return;
    }
    bool value = false;
    // A negative radius marks a line. With line A and a counterclockwise B, side true gives the
    // point farther along A: for ta1 = 3 and ta2 = 7, value is false and a2 is taken; were the two
    // swapped, a1 would be the same point. A clockwise B reverses the choice. Two arcs rely on the
    // order in which the engine returns its points.
    if (a->radius < 0.0f)
        value = (w.ta2 > w.ta1) == (b->sweep < 0.0f);
    else if (b->radius < 0.0f)
        value = (w.tb1 > w.tb2) == (a->sweep < 0.0f);
    else
        value = (a->sweep > 0.0f) != (b->sweep > 0.0f);
    *out = side != value ? w.a2 : w.a1;
}

void seg_intersection_choose(const zgeomline_tag* a, const zgeomline_tag* b, bool a_unbounded,
                             bool b_unbounded, int mode, zcoord_tag* out)
{
    if (mode >= 4) {
        seg_intersection_side(a, b, mode == 4, out);
        return;
    }
    load(a, b, a_unbounded, b_unbounded);
    isect_compute();
    zisectwork_tag& w = zisectwork;
    int count = w.count;
    if (count < 1) {
        msgcode_set("UILCON");
        return;
    }
    zcoord_tag pts[2] = {w.a1, w.a2};
    float ta[2] = {w.ta1, w.ta2};
    float tb[2] = {w.tb1, w.tb2};
    // Positions are lengths along a segment, ambiguous by a full turn on an arc. One before A's
    // start becomes one beyond its end, and one past B's end becomes one before its start, the
    // overruns modes 2 and 3 accept. The shifted values are stored back because the final
    // comparison uses them.
    auto fails = [&](int i) {
        float t = ta[i], u = tb[i];
        if (a->radius >= 0.0f && t < -TOL)
            t += geom_2pi * a->radius;
        if (b->radius >= 0.0f && u > b->length + TOL)
            u -= geom_2pi * b->radius;
        ta[i] = t;
        tb[i] = u;
        if (t < -TOL && !a_unbounded)
            return true;
        if (u > b->length + TOL && !b_unbounded)
            return true;
        // With A of length 10 and a crossing at 15, mode 0 fails here while mode 2 passes.
        if (mode < 2 && ((t > a->length + TOL && !a_unbounded) || (u < -TOL && !b_unbounded)))
            return true;
        return false;
    };
    if (fails(0)) {
        if (count < 2) {
            msgcode_set("UILCON");
            return;
        }
        pts[0] = pts[1];
        ta[0] = ta[1];
        tb[0] = tb[1];
        count = 1;
    }
    if (count == 2 && fails(1))
        count = 1;
    if (count == 1) {
        // Needed when the second point has just moved into slot 0, where it is still untested.
        if (fails(0)) {
            msgcode_set("UILCON");
            return;
        }
        *out = pts[0];
        return;
    }
    bool even = mode % 2 == 0;
    if (even)
        *out = ta[1] < ta[0] ? pts[1] : pts[0];
    else
        *out = ta[0] > ta[1] ? pts[0] : pts[1];
}

void seg_nearest_approach(const zgeomline_tag* a, const zgeomline_tag* b, zcoord_tag* out)
{
    bool a_arc = a->radius >= 0.0f, b_arc = b->radius >= 0.0f;
    if (!a_arc && !b_arc) {
        msgcode_set("UILCON");
        return;
    }
    if (a_arc && b_arc) {
        double dx = double(b->centre.x) - a->centre.x, dy = double(b->centre.y) - a->centre.y;
        double d = std::hypot(dx, dy);
        // Concentric circles give no direction, so the point at angle zero is used.
        if (d < 1e-9) {
            dx = 1.0;
            d = 1.0;
        }
        out->x = static_cast<float>(a->centre.x + a->radius * dx / d);
        out->y = static_cast<float>(a->centre.y + a->radius * dy / d);
        return;
    }
    const zgeomline_tag* arc = a_arc ? a : b;
    const zgeomline_tag* line = a_arc ? b : a;
    double lx = double(line->end.x) - line->start.x, ly = double(line->end.y) - line->start.y;
    double len = std::hypot(lx, ly);
    double nx = 1.0, ny = 0.0;
    if (len >= TOL) {
        nx = ly / len;
        ny = -lx / len;
    }
    double r = arc->radius;
    // The normal must point from the centre towards the line.
    double side = (double(line->start.x) - arc->centre.x) * nx + (double(line->start.y) - arc->centre.y) * ny;
    // For a line from (0,0) to (10,0) and centre (5,10), radius 2, the normal is (0,-1) and side
    // is 10, so the result is (5,8).
    if (side < 0.0)
        r = -r;
    out->x = static_cast<float>(arc->centre.x + r * nx);
    out->y = static_cast<float>(arc->centre.y + r * ny);
}

void seg_intersection_mark(const zgeomline_tag* a, const zgeomline_tag* b, bool a_unbounded,
                           bool b_unbounded, int mode, zcoord_tag* out)
{
    // The message code must be clear on entry, or a found point would be taken for a failure.
    seg_intersection_choose(a, b, a_unbounded, b_unbounded, mode, out);
    if (msgcode_ok())
        return;
    zdoc_tag* doc = current_doc_get();
    if (!doc || !doc->flag2)
        return;
    if (mode < 4) {
        msgcode_clear();
        seg_intersection_choose(a, b, true, true, mode, out);
    }
    // Modes 4 and 5 have already used the whole carriers, so they skip the retry and arrive with
    // the code still set.
    if (!msgcode_ok() || mode >= 4) {
        msgcode_clear();
        seg_nearest_approach(a, b, out);
    }
    if (msgcode_ok())
        display_mark_point(2, out);
}
