// Panels around points: the closed path of a design's lines around a point
// (found by a ray to the right and path following from where it meets an
// edge), and the filled panel made of that path and the lines inside it.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zloop;

// The closed path around p among the items of tree (items: the same items as
// a list, for the ray), counter-clockwise; null with "UINPTH" when no path
// holds the point. The ray goes on past paths that do not hold the point, a
// bounded number of times.
zitem* panel_path_around_point(zdoc_tag* doc, zitemtree* tree, const zitem* items, zcoord_tag p);

// The panel around p in the document's cut and crease lines with the lines
// and beziers lying wholly inside it, as loops (an outline and its holes,
// gap tolerance 0.254) in *loops with their count. False with "UINPTH" when
// no closed path holds the point.
bool panel_at_point(zdoc_tag* doc, zcoord_tag p, zloop** loops, int16_t* count);
