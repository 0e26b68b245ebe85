// Signed area of a closed path of items, the orientation test that loops,
// quads and contours use: positive for counter-clockwise paths.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// Signed area of the closed path formed by the line, arc and bezier items
// of the list (other kinds are skipped), measured from the start of its first
// such item; positive counter-clockwise, 0 for an empty chain.
double path_signed_area(const zitem* path);
// Twice the signed area swept by one line or arc segment seen from r.
double segment_area_term(const zgeomline_tag* seg, const zcoord_tag* r);
