// Mesh contours minus the loops of a face: holes, fold-side loops and the
// loops of inner cut lines are cut out of the contours of a face mesh. A
// contour crossed by a loop loses the part inside it, a contour inside a
// loop ends empty, a loop inside a contour becomes a hole joined into it.
#pragma once

#include <cstdint>

struct zitem;
struct zloop;
struct zcontour;
struct zface;

// Every loop of the chain that has items but no item tree yet gets one
// built over its items; loops with a tree keep it.
void loops_contours_ensure(zloop* chain);

// Cuts the loops (first list, then others) out of every contour that is not
// a crease band (kind 2). The first list is sorted by its right edge,
// oriented counter-clockwise, cleared of offset notches and given trees;
// loops left without items leave it. Loops are tested against a contour by
// their extents first, so only loops that reach a contour are combined.
void facemesh_fit_contours(float caliper, const zface* face, zloop** loops, zcontour** contours, zloop* others);
// Sorts by the right edge of the loops' extents, largest first (stable).
void looplist_sort_by_right(zloop** loops);
// The contour minus the region of the closed chain (in place; the contour
// may end without items or be followed by new contours of its kind). A
// result losing more than the loop accounts for (beyond 0.5 %) leaves the
// contour as it was.
void contour_subtract_loop(const zface* face, const zitem* loop, zcontour* contour);
// Cuts the loops, all lying inside the contour, out of it at once: they
// become its holes, joined into its chain.
void contour_subtract_many_loops(const zloop* loops, zcontour* contour);
// Splits every loop that passes twice through one vertex into two, the
// second linked after the first; true when one was split.
bool looplist_split_pinched(zloop* loops);
// The union of the regions of two closed chains through the section
// regions (gap tolerance 0.005): its largest loop, seam pieces left out (the
// caller's; null when the union has no loop), and its other loops in
// *others (the caller's). The chains stay the caller's.
zitem* hole_region_add(const zitem* h, const zitem* g, zloop** others);
// True when an item has type 99 or does not start where the one before it
// ends (0.005 in x or y); items of type 100 passed on the way become type 3.
bool chain_has_seams_or_gaps(zitem* chain);
// Pieces shorter than length (not of types 3 or 14) merge into a straight
// successor of the same type (not 99) when their joint lies within tol of
// the merged line.
void chain_merge_short_pieces(float length, float tol, zitem** list);
// Region combinations made by the cut-outs since the process started
// (diagnostics and benchmarks).
int64_t facemesh_fit_combine_count();
