// Corners, blends and chamfers: BLEnd, CORner, BETween, CHAMFER and REBLEND
// join two lines of the design at a corner by an arc, a corner arc drawn as
// its tangent polygon, an arc through a point or a straight cut, moving the
// lines' ends, laying out their bridges again and adding the new item beside
// the first line.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/itemref.h"

struct zitem;

// The parameters of one blend command: the radius or the point the arc
// passes through, the corner count, the two lines (copies, the caller's) with
// their section references, and the chamfer's two lengths or length and angle.
struct zblendparams {
    float radius = 0.0f;
    zcoord_tag through{};
    bool has_through = false;
    int16_t corners = 0;
    zitem* line1 = nullptr;
    zitem* line2 = nullptr;
    zitemref ref1{};
    zitemref ref2{};
    float chamfer1 = 0.0f;
    float chamfer2 = 0.0f;
    float chamfer_angle = 0.0f;
    bool has_angle = false;
};

// The handler of the five commands (the command number tells them apart).
void blend_cmd();

// Chooses the joining ends of two lines and turns the lines so that the first
// ends and the second starts there. keep1 (0: not given) 2 joins the first
// line's start, another value its end; keep2 (0: not given) 1 joins the
// second line's end, another value its start; without keep2 the second
// line's end nearer the first's joining end. Without keep1 the nearest of the
// four end pairs (end-start, start-start, end-end, start-end; a later pair
// only when strictly nearer). Returns the distance of the joining ends.
float nearest_ends(zitem* first, zitem* second, int keep1, int keep2, bool* turned1, bool* turned2);

// Looks for a line item of the reference's section (other than lines line1
// and line2 of sections ref1 and ref2) with one end at p and the other at q,
// not a full circle. True with its line number and section reference.
bool old_blend_find(const zitemref* section, const zitemref* ref1, int line1, const zitemref* ref2,
                    int line2, const struct zcoord_tag* p, const struct zcoord_tag* q, int* line_out);

// The options of BLEnd, CORner and REBLEND (the radius first, then two
// positional lines) and of CHAMFER (two positional lines, BY two lengths, AT
// an angle); without two positional lines the last two lines of the view's
// section. "UIDMIS" without a radius or BY, "UILDAT" when a line is no line
// or arc, "WILNON" / "WILONE" when the section has none or one, "UIDINV" for
// a negative radius.
void blend_params_two_lines(int cmd, zblendparams* p);
// The options of BETween: BLEnd (radius) or THRough (point), CORners (1
// without a value) and the two positional lines; codes as above.
void blend_params_between(zblendparams* p);
// Chamfer of the two lines, which already meet at the first's end and the
// second's start: the corner is cut at the two distances (or at the first
// distance and the angle AT in degrees), both lines are shortened to the cut
// and *out is the cut. "UILCON" when a line is shorter than 0.1, the angle is
// outside 0..180 or a distance runs past a line.
void chamfer_lines(zblendparams* p, zgeomline_tag* out);
