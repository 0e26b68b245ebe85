// Cutting and moving item ends: an end of a line or arc moved to a point, a
// line/arc or bezier cut at a point on it, a line/arc split in two, an
// arrow's tip moved, and the first point of an item moved with the rest of
// the item following by a similarity about its other end.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// Moves the end (mode 1) or the start (any other mode) of the segment to the
// point. An arc keeps centre, radius and sense; when the moved end passes its
// other end by less than 0.01 radians on an arc of less than a quarter turn,
// the arc becomes the straight line between its ends.
void seg_move_end(int mode, const zcoord_tag* p, zgeomline_tag* seg);
// Cuts a line/arc or bezier item at a point on it: modes 1 and 3 keep the part
// before the point, 2 and 4 the part after. A line's bridges are laid out
// again for its new length (layout mode = mode + 1).
void item_trim_at_point(int mode, const zcoord_tag* p, zitem* item);
// Inserts a copy of the line/arc item right after it; the item then ends and
// the copy starts at the point. Both keep the full bridge pattern.
void item_split_at(zitem* item, const zcoord_tag* p);
// The arrow's tip moves by the vector.
void arrow_move_end(const zcoord_tag* v, zitem* arrow);
// Moves the first point of a line/arc, arrow or bezier to p; an arc's centre
// and a bezier's control points follow the rotation and scale about the
// item's other end that takes the old first point to p. Nothing changes when
// the two ends lie within 1e-3 of each other, nor for other kinds (a distance
// dimension's start moves through item_move_start, kernel/ruletypes).
void item_move_start_curve(const zcoord_tag* p, zitem* item);
