// Where a label goes: the point that stands for a chain, and a free spot for
// a label inside a section's outline with the angle it reads at.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;

// A point that stands for the chain: false without an out point, and (0, 0)
// and false for an empty chain; otherwise true and the centre of its first
// item's box when the chain has gaps, a point inside it when it is closed,
// else the point at half its length.
bool chain_ref_point(const zitem* chain, zcoord_tag* point);

// Where a label of size x fits inside the section's outline: for each item
// longer than 0.7x a place midway to the item facing its middle, scored by
// the free room around it upright and along the item; the best place goes to
// *point and the label angle (radians) is returned. Without room anywhere the
// point is an interior point of the items and the angle 0.
float section_label_spot(zitemtree* section, float x, zcoord_tag* point);
