// One-up outline: the closed outer contour of a design's cut shape, found by
// following the outer boundary with a gap tolerance raised step by step
// until it encloses a plausible share of the design's box; and its centroid.

#pragma once

#include "KVDLib/kvdlib_geom.h"

struct zdoc_tag;
struct zitem;

// The outline's item chain in *result (null when none; the caller's). With
// type99 rule type 99 becomes 1; a given transform maps the box before the
// area target is taken. A start tolerance above 0.005 runs the ladder upward
// from it. "UINPTH" when no outline of a sixteenth of the box area closes; a
// design narrower than 5 in x or y gives null with a blank code.
void oneup_outline(zdoc_tag* design, bool type99, bool box_only, const ztransform_tag* xform,
                   float start_tolerance, zitem** result);
// oneup_outline with type99 and no transform; 1 with an outline, else 0.
int oneup_outline_get(zdoc_tag* design, float start_tolerance, zitem** result);
// 1 with the outline's centroid (arcs taken as chords within 0.5), else 0
// with (0, 0); with copy the outline is handed out too.
int oneup_outline_centroid(zdoc_tag* design, zitem** copy, zcoord_tag* centroid);
// Signed area of the design's one-up outline; 0 without one (the code is
// cleared).
float oneup_outline_area(zdoc_tag* design);
