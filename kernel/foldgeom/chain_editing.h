// Chain editing and ordering routines of the fold geometry: long straight
// items subdivided, flat arcs and circles reshaped, gaps cut at a rule's
// bridge positions, chains split at corners, items cut by a line, and points,
// items and contours ordered along a segment or a chain. Every sort is
// stable (equal keys keep their order) and leaves ordered input untouched
// after one pass over it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zcontour;
struct zfolddesign;

// Every straight line item (negative radius) is divided into n equal items,
// n = floor(length / step + 0.7) in single precision, when n is above 1.
void chain_subdivide(zitem* list, float step);
// A line/arc item with radius above 100 and length above 10 that is not a
// full circle becomes three items: a line from its start to the point 3
// along it, an arc through its old mid point to the point 3 before its end,
// and a line to its end. Other items are left.
void flat_arc_ends(zitem* item);
// Every full-circle item is split at its mid point into two half circles.
void circles_halve(zitem* list);
// Gap g = 0.03 x max(caliper, 0.2), limited to 0.08 .. 0.36. Every item of
// rule type 3 and subtype 3 with bridges is cut at each bridge position d
// with d - g/2 above 0.1 and d + g/2 more than 0.1 short of its length, so
// that a gap g centred on d is left out; the pieces keep the bridges that
// fall on them.
void rule_gaps_cut(const zfolddesign* design, zitem* list);
// The line through the point along the direction, from -50 to +50, cut with
// the item: where they cross the item is cut (mode 1 keeps the part before,
// 2 the part after) and the crossing goes out; otherwise the item's end
// (mode 1) or start (other modes) goes out.
void item_cut_by_line(int mode, const zcoord_tag* point, const zcoord_tag* direction, zcoord_tag* out,
                      zitem* item);
// The contour ends with the item: the items after it become a new contour
// linked right after it, both boxes updated.
void contour_split_after(zcontour* c, zitem* it);
// The list (consumed) is chained (any items, no bend limit, 0.005); every
// chain is cut where the directions at a joint have a dot product below
// cos(angle), each cut-off part a new contour placed right after its own.
zcontour* chains_split_at_corners(zitem* list, float angle);

// Ordering. Keys are distances along the segment (of each item's start) or
// along the chain (of a contour's mid-length point, or of a point).

// Items whose direction at their mid point opposes the segment's there are
// turned end for end first; then the list is ordered by the distance along
// the segment of each item's start.
void items_orient_sort(const zgeomline_tag* segment, zitem** list);
// As items_orient_sort without turning items.
void items_sort_along(const zgeomline_tag* segment, zitem** list);
// Orders the contours by the distance along the chain of the point at half
// of each contour's length; nothing for fewer than two contours.
void contours_sort_along_chain(const zitem* chain, zcontour** list);
// Orders the contours by the smallest x of their extent boxes.
void contours_sort_by_xmin(zcontour** list);
// Points that coincide with an earlier one are removed (count updated), then
// the points are ordered by their distance along the chain, which goes to
// values (room for count entries).
void points_dedupe_sort_along(const zitem* chain, zcoord_tag* points, int* count, float* values);

// A and B move to the crossings of the segment A-B with the chain's items
// nearest the segment's middle: of the crossings beyond half its length the
// one nearest A replaces B, of the others the one farthest from A replaces A.
void crossings_nearest_middle(const zitem* chain, zcoord_tag* a, zcoord_tag* b);
// P and Q move by `across` along the left normal of P-Q (seen from P) and are
// pulled apart by `along` on its direction: P backwards, Q forwards. Two
// coincident points take the x axis as their direction.
void segments_offset_pair(float along, float across, zcoord_tag* p, zcoord_tag* q);
// For every line/arc of the list: the nearest end of the chain's items to
// its start becomes its start, and then the nearest to its end its end, each
// when nearer than the limit.
void item_ends_snap(const zitem* chain, zitem* list, float limit);
// Some item of the list has its ends on opposite sides of the line through
// the points at half the lengths of A and B and crosses the segment between
// those points.
bool chain_crosses_between(const zitem* list, const zcontour* a, const zcontour* b);

// Deletes every item whose start does not project more than 0.05 before the
// segment's end or whose end does not project more than 0.05 past its
// start; an item reaching before the segment's start (or beyond its end) is
// cut where it crosses the normal there (from -100 to +100; at the
// segment's end point itself when it does not cross). Then the list is
// oriented and ordered along the segment (items_orient_sort).
void items_trim_to_segment(const zgeomline_tag* segment, zitem** list);
// Orders count entries of entry_size bytes by the f32 weight each holds in
// its last four bytes, largest first; equal weights keep their order.
void entries_sort_by_weight(void* entries, int32_t count, size_t entry_size);
// Double and overlapping lines between the two lists removed at 0.005
// through item trees of both; the surviving items are threaded back into
// their lists.
void doubles_remove_between(zitem** list_a, zitem** list_b);
