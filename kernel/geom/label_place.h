// The place of a label inside a closed outline: along its longest straight
// edge, half a strip width in from it, turned with that edge so that it
// reads from left to right.

#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// The items are a section's closed outline (in line order). Returns the
// label's angle in radians (-pi/2 to pi/2) and sets *point: along the
// longest straight edge longer than 0.7 x width, its middle moved width / 2
// into the outline; with no such edge 0 and a point inside the outline (the
// middle of the widest run of a horizontal through the box centre, or the
// box centre).
float section_label_place(const zitem* items, float width, zcoord_tag* point);
