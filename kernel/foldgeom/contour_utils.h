// Contour and item-list utilities of the fold model: contour lists turned
// into loops, the test whether a chain passes an
// item's ends, a fold taken out of its chain, and the quad contour of a band.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zcontour;
struct zfold;
struct zcoord_tag;

// Each contour's items become a loop of kind 2, turned clockwise first (a
// positive signed area is reversed); the contour records are released and
// the list cleared. Returns the loops in list order.
zloop* contours_to_loops(zcontour** list);
// 1 when some chain passes within 0.1 of the item's start or end point.
uint8_t chain_near_item_ends(const zitem* item, const zcontour* chains);
// Takes the fold out of the chain (linked by next) and clears its next.
void fold_unlink(zfold* fold, zfold** chain);
// Lines A1-A2 and B1-B2; kind 1 or 2 splits the second at its middle, kind 2
// or 3 the first. The outline A1, A2, B1, B2 drops its tiny items and, when
// its signed area is at least 0.001 x its length, is appended to the list as
// a new contour of class 0; otherwise it is freed.
void band_quad_contour(const zcoord_tag* a1, const zcoord_tag* a2, const zcoord_tag* b1, const zcoord_tag* b2,
                       int kind, zcontour** list);
