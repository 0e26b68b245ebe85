// Varnish outlines: the panels around picked points, grown or shrunk by an
// offset and cut back where they would reach into the rest of the one-up,
// made into a labelled section of varnish lines.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zseldata;

// The varnish lines of the panels around the points: 1 with the lines in
// *out, 2 when the design has no one-up outline (nothing made, no code), 0
// when nothing results or on an error (its code kept; "UINPTH" when a point
// lies in no closed path). d1 offsets the one-up region, d2 the panels; with
// d2 < 0 and -d1 > d2 each panel is only inset by d2 (re-offset by line
// type). The lines are typed 213 when the current overlay has class 18, else
// 85. The filter's section orders limit the design's lines.
int varnish_build(zdoc_tag* doc, const zseldata* filter, const zcoord_tag* points, int count, float d1, float d2,
                  zitem** out);

// VARNISH x y ... [OFFset d1 [d2]]: "UIDMIS" without values; a lone last
// value makes no point. The lines go into a new section "VA" of class 1000.
void varnish_cmd();
