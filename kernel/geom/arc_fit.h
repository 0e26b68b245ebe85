// Arcs fitted to points: the arc through three points and the step rule for
// approximating an elliptical arc (a circle under unequal scaling) by arcs.
#pragma once

#include "kernel/core/geom_types.h"

// The arc from s through m to e (a line when the three are collinear, the
// full circle on the diameter s-m when s and e coincide).
void seg_arc_3points(const zcoord_tag* s, const zcoord_tag* m, const zcoord_tag* e,
                     zgeomline_tag* out);
// seg_arc_3points in two steps, for callers that test many arcs and need
// the angle of few: the shape gives everything but an arc's sweep and
// length, leaving only the sweep's sign and the turn at m (cosine, sine) and
// answering true; the sweep step then completes the arc from that turn, to
// the bit as seg_arc_3points does. A line or a full circle comes whole
// (false) and needs no second step.
bool seg_arc_3points_shape(const zcoord_tag* s, const zcoord_tag* m, const zcoord_tag* e,
                           zgeomline_tag* out, zcoord_tag* turn);
void seg_arc_3points_sweep(const zcoord_tag* turn, zgeomline_tag* out);
// Number of arcs and their step angle for an elliptical arc of base radius a
// and sweep s with axis ratios x and y at tolerance c (count 0 for nothing).
void ellipse_arc_steps(float a, float sweep, float x, float y, float c, float* step, int* count);
// The arc from p to q through r, written into seg; a straight line (radius
// -1) when the chord is 0.1 or less, the points are collinear within 0.005
// or the arc would sweep more than three quarters of a circle.
void itemseg_arc_3points_capped(const zcoord_tag* p, const zcoord_tag* q, const zcoord_tag* r,
                                zgeomline_tag* seg);
