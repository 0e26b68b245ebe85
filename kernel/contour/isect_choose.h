// Choosing one intersection of two line or arc segments: the first or the
// last along the first segment, within the segments or beyond the first's end
// and before the second's start, or the left or the right one of the two
// carriers; with a retry on the whole carriers and the point of nearest
// approach when a TRY block keeps going. Failures are "UILCON".

#pragma once

#include "kernel/core/geom_types.h"

// Mode 0..3: within the bounded segments (0, 1) or also beyond A's end and
// before B's start (2, 3), the smaller (even) or larger (odd) position on A;
// modes 4 and 5 the intersection of the whole carriers on one side.
void seg_intersection_choose(const zgeomline_tag* a, const zgeomline_tag* b, bool a_unbounded,
                             bool b_unbounded, int mode, zcoord_tag* out);
// One intersection of the two carriers by orientation (side true: mode 4).
void seg_intersection_side(const zgeomline_tag* a, const zgeomline_tag* b, bool side, zcoord_tag* out);
// The point of a circle nearest the other segment when they miss; "UILCON"
// for two lines.
void seg_nearest_approach(const zgeomline_tag* a, const zgeomline_tag* b, zcoord_tag* out);
// seg_intersection_choose; when it fails and the current document's try flag
// is set, modes below 4 retry with both carriers whole and then fall back on
// the nearest approach (the code cleared before each try); a point found so
// is marked in the document (mark type 2).
void seg_intersection_mark(const zgeomline_tag* a, const zgeomline_tag* b, bool a_unbounded,
                           bool b_unbounded, int mode, zcoord_tag* out);
