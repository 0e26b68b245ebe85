// Splitting chains at points: copies of the part of a chain before a point
// on one of its items and of the part after it. The chain is not changed.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// The copied part of the chain before the point (on the given item, at the
// given fraction of its parametric form) and the copied part after it. A
// point at the item's start or end is set to that end exactly and the item
// copied whole into the second or first part; otherwise the item is cut, both
// pieces meeting exactly at the point. An arc piece longer than the item's
// length plus its radius becomes the straight line between its ends.
void chain_split_at_item_point(const zitem* chain, zcoord_tag* point, const zitem* item, float fraction,
                               zitem** first, zitem** second);

// Puts the start (at_start) or the end of a line/arc or bezier item exactly
// at the point; nothing else of the item changes.
void item_end_point_set(zitem* item, const zcoord_tag& p, bool at_start);
