// Picking and joining intersections of two items: one intersection chosen by
// index (construction lines and circles included), and two items trimmed or
// extended so that the first ends where the second begins. Failures are
// "UILCON".
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;

// One intersection of the two items by pick index (0 the first along A, 1 to
// 5 the last, 6 or more the (index - 5)th); returns the number found (2 for
// two construction items that meet).
int items_intersection_pick(const zitem* a, const zitem* b, int16_t pick, zcoord_tag* out);
// Lengthens a straight segment so that it spans the box's projection on it.
void conline_extend_to_box(const zsize_tag* box, zgeomline_tag* seg);
// The unit normal of the line pointing at the circle's side and the signed
// radius to use with it.
void circle_point_toward_line(const zgeomline_tag* arc, const zgeomline_tag* line, zcoord_tag* normal,
                              float* radius);
// Copies of A and B trimmed or extended so that A's end and B's start meet
// at their intersection nearest the joint; both null when there is none.
void items_extend_to_meet(const zitem* a, const zitem* b, zitem** new_a, zitem** new_b);
// The two picked items.
struct zpickpair {
    zitem** a;
    zitem** b;
};
// Replaces both items by items_extend_to_meet's copies, or joins two items
// lying on one carrier (A extended to B's end, B a zero-length line there);
// else "UILCON".
void items_join_picked(zpickpair pair);
