// Constructive geometry used by the drawing and transform commands: where a
// ray from a point meets a line or arc segment.

#ifndef KVD_KERNEL_GEOM_CONSTRUCT_H
#define KVD_KERNEL_GEOM_CONSTRUCT_H

#include "kernel/geom/geom_types.h"

// The point where the ray from p at angle (radians) meets seg, into out. The
// segment is taken as its whole carrier (line or circle) when unbounded is set.
// With accept_degenerate a segment shorter than 0.005 gives the foot of its
// start on the ray's line. The nearest meeting ahead of p is preferred (one
// just at p is skipped when another lies ahead); failing that the segment's
// carrier is tried and a meeting behind p accepted, the nearest to p.
// "UILCON" when the ray never meets it.
void ray_hit_seg(const zcoord_tag* p, float angle, const zgeomline_tag* seg, bool unbounded,
                 bool accept_degenerate, zcoord_tag* out);

#endif
