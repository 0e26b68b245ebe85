// Loop nesting: closed loops sorted into counter-clockwise outlines and the
// clockwise holes inside them, with ordering values; with bridging every
// hole is joined to the outline around it by a pair of straight lines of
// rule type 99, as consecutive records that looplist_join_groups merges.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zloop;

// Nests the list: without bridging the outlines (in the reverse order of
// their choice) and then their holes; each loop found inside another raises
// the count and gets order 1000 times it.
void looplist_nest(bool bridge, zloop** list, int16_t* count);
// Nesting with bridging, then the groups joined into single loops.
void looplist_nest_joined(zloop** list, int16_t* count);
// Bridges the direct holes into the outline; the pieces go to the result list.
void loop_bridge_holes(zloop* outline, zloop* holes, zloop** result);
// Moves the hole's bridge point lower or higher when an upward item inside
// the hole's height lies clearly closer than the ray from the point reaches.
void loop_bridge_point(zloop* result, zloop* hole, zcoord_tag* point, zitem** item, float* fraction);
// The rising item of the tree nearest in x inside the band from low to high.
void itemtree_band_min_x(float low, float high, const zcoord_tag* point, zitemtree* node, float* best_x,
                         zitemtree** out);
// Turns the loop to the kind (1 counter-clockwise, 2 clockwise), rebuilding its tree.
void loop_orient(zloop* loop, uint16_t kind);
