// Chain clean-up, splitting and simple outlines: items that run back over
// the item before them, double items, closed chains turned to begin at a
// corner or a line type, chains cut at a point, the outlines of a box and of
// the band around a line, and small box and parameter tolerances.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;

// Removes neighbouring pairs whose second item retraces the first until none
// is left; the chain's first item always stays.
void chain_remove_backtracks(zitem* chain);
// The same where the head may go too; with the option "CHECK" (a count and a
// length) the end points of long runs of removed pairs are marked in the
// current document (at most 10, mark type 2).
void chain_remove_backtracks_marked(zitem** chain);
// The same with the "CHECK" values given: a run of removed pairs is marked at
// the end of its first removed item when it has at least count_limit pairs
// whose first items add up to length_limit or more.
void chain_remove_backtracks_checked(zitem** chain, bool check, int count_limit, float length_limit);
// For the outline of a one-up: tiny items and backtracks go, then retraced
// pairs across the closing point, then a retraced pair at the start.
void chain_clean_closed(zitem** chain);
// Removes double and overlapping items of a chain of two or more items with
// the double-line pass at the tolerance; the survivors stay in line order.
void chain_dedupe(float tolerance, zitem** chain);
// Removes the first and last items when the last retraces the first across
// the closing point (flag set); also sets the flag for two arcs of equal
// radius whose sweeps add up to more than a full turn.
void chain_drop_closing_backtrack(zitem** chain, bool* flag);
// While the last item continues the first one's direction it moves to the front.
void chain_rotate_to_corner(zitem** chain);
// Rotates the closed chain behind the head record (head->link is the first
// item) to begin at an item of the line type; mode above 0 first begins at the
// longest item. Returns the item described with the rule; *found tells
// whether the type occurs.
zitem* chain_rotate_to_type(int16_t type, zitem* head, int mode, bool* found);
// The item of the chain that ends at the point, cutting the item the point
// lies on when it is not at one of its ends.
void chain_item_ending_at_point(zitem* chain, const zcoord_tag* point, zitem** item);
// Cuts the chain at its point nearest to the point: *chain gets the first
// part, the second is returned; the old chain is freed.
zitem* chain_split_at_point(const zcoord_tag* point, zitem** chain);
// Every open item of A lies along some item of B within 0.0254.
bool chain_lies_along_chain(const zitem* a, zitem* b);
// Four straight lines of type 14 around the corners, counter-clockwise from (x1, y1).
zitem* chain_from_corners(float x1, float y1, float x2, float y2);
// The four edges of the box counter-clockwise from its lower left corner.
zitem* chain_from_box(const zsize_tag* box, int16_t type);
zitemtree* itemtree_from_box(const zsize_tag* box);
// The closed outline at half width w around a line or arc: the left offset
// reversed, a half circle, the right offset and a half circle (straight at the
// end with the flat flag when the item has a successor); null when neither
// offset exists.
zitem* lineitem_band_outline(const zitem* item, float w, bool flat_end);
zitem* lineitem_band(const zitem* item, float w);
bool extent_overlap_tol(const zsize_tag* a, const zsize_tag* b, float t);
// 0.005 over the radius (arcs) or the length, plus 1e-5, at least 1.3e-4.
float seg_param_tolerance(const zgeomline_tag* seg);
