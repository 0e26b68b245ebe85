// Stripping tool sections of a layout: finding a section under the root by
// name, and the lower stripping hole section of the female board under a point.
#pragma once

#include "kernel/geom/geom_types.h"

struct zdoc_tag;
struct zitemtree;

// The section of the name (a path such as "FSTRIP:STRIPIN" too) under the
// document's root; null without the document, its root or the section. No
// message code is left set.
zitemtree* layout_root_section(zdoc_tag* doc, const char* name);

// The last sub-section (in line order) of "FSTRIP:STRIPIN" whose box grown
// by 0.5 holds the point and whose items, as a closed path, have it inside
// or on them (tolerance 0.5). Null without "FSTRIP:STRIPIN" or such a
// section; no message code is left set.
zitemtree* stripin_hole_at_point(zdoc_tag* doc, const zcoord_tag* point);
