// Zipper and tack-bridge shapes: the two kinds of user rule type drawn by
// shape code of their own rather than a repeated unit. A zipper lays slanted
// teeth with flat bases along a whole chain; a tack bridge cuts a window out
// of the middle of one line and adds small tack lines at its ends.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zscandata;
struct zruletype;

// Replaces the chain by its zipper pieces (code 1); a chain the zipper cannot
// be laid on (no width, a period below 0.1, a first item that is no line or
// arc) stays as it is.
void zipper_shape(zscandata* scan, const zruletype* entry, zitem** chain);
// Trims the teeth (reference frame: x along 0..length) at the end of the line.
void zipper_end_trim(float length, float scale, float land, zitem** pieces);
// Gives the item its generation code, cuts the window out of its middle and
// adds the tack lines: *item becomes the pieces.
void tack_bridge_shape(int mode, zscandata* scan, zitem** item, const zruletype* entry);
// Blends the corner where the first line ends and the second begins with an
// arc of the radius; both lines are shortened. False (nothing changed) when
// either is shorter than 0.005 or no line, the radius is below 0.005, the
// lines are tangent, or the tangent length does not fit on either line.
bool corner_blend(zgeomline_tag* first, zgeomline_tag* second, float radius, zgeomline_tag* arc);
// Parameters t1 < 0.5 < t2 of the cubic whose points lie the chord length
// apart, and those points.
void bezier_window(float length, float* t1, float* t2, zcoord_tag* p1, zcoord_tag* p2, const zitem* bezier);
