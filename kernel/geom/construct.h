// Constructive geometry used by the drawing and transform commands: where a
// ray from a point meets a line or arc segment, the circle touching three
// lines, the apex of an arc's end tangents, and the placement and scale of a
// rotated box inside a frame.

#ifndef KVD_KERNEL_GEOM_CONSTRUCT_H
#define KVD_KERNEL_GEOM_CONSTRUCT_H

#include "kernel/core/geom_types.h"

// The point where the ray from p at angle (radians) meets seg, into out. The
// segment is taken as its whole carrier (line or circle) when unbounded is set.
// With accept_degenerate a segment shorter than 0.005 gives the foot of its
// start on the ray's line. The nearest meeting ahead of p is preferred (one
// just at p is skipped when another lies ahead); failing that the segment's
// carrier is tried and a meeting behind p accepted, the nearest to p.
// "UILCON" when the ray never meets it.
void ray_hit_seg(const zcoord_tag* p, float angle, const zgeomline_tag* seg, bool unbounded,
                 bool accept_degenerate, zcoord_tag* out);

// Runs the intersection engine on its loaded operands, the ray as the first
// operand (unbounded) and the second bounded unless the flag says otherwise,
// and picks one meeting by its distance along the ray: mode 0 the nearest not
// behind the start (one at the start skipped when another lies ahead), mode 1
// also one behind (an ahead one preferred; of two behind the nearer). False
// and "UILCON" when none is chosen.
bool isect_pick_ahead(int mode, bool b_unbounded, const zcoord_tag* start, zcoord_tag* out);
// The circle touching three lines on the sides chosen by the flag bits (bit 2
// the first line, bit 1 the second, bit 0 the third); 0 when there is none.
int circle_touch_3lines(const zgeomline_tag* l1, const zgeomline_tag* l2, const zgeomline_tag* l3,
                        int flags, zcoord_tag* centre, float* radius);
// Where the tangents at an arc's two ends meet; a line (or an arc of radius
// below 0.005) gives its start. The arc must turn less than half a circle.
void arc_tangent_apex(const zgeomline_tag* arc, zcoord_tag* out);
// The translation that aligns the design box, turned by the angle, scaled and
// optionally mirrored, inside the frame shrunk by the margin: alignment 1..9,
// columns left, centre, right by (alignment - 1) / 3, rows top, middle,
// bottom by (alignment - 1) % 3.
void box_align_offset(const zsize_tag* frame, const zsize_tag* design, float angle, float margin,
                      float scale, bool mirror, int alignment, zcoord_tag* out);
// The largest scale at which the turned design box fits the shrunk frame.
float box_fit_scale(const zsize_tag* frame, const zsize_tag* design, float angle, float margin);

#endif
