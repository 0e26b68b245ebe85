// Frame strips and carrier cuts in waste regions: a waste region that
// touches the sheet frame loses the narrow pockets along its inner side (cut
// off at the strip distance from it) and the pieces that carrier rules cut
// off; the pieces become regions of their own.
#pragma once

#include <vector>

struct zdoc_tag;
struct zitem;
struct zloop;
struct zcontour;
struct zregionedge;
struct zwasteregion;

// The slot width (the caller's width when above 0, else "MSTRP.SLOTW") and
// the strip distance: half of it plus the glue offset ("MSTRP.GLOFF", not
// with a caller's width) plus 0.005, at least 4 without a caller's width.
// Values that are not finite count as 0.
void frame_strip_distance(zdoc_tag* doc, float width, float* slot, float* distance);
// Cuts the frame strips and the carrier pieces out of every region touching
// the sheet frame (those get origin mark 2); new regions (origin mark 1) are
// appended to the list and visited too. The side pieces are the stripping
// rules reaching the sheet's left or right side.
void regions_cut_frame_strips(zdoc_tag* doc, int mode, float width, const zregionedge* side, zwasteregion** regions);
// Cuts pieces off the region along the chains whose ends lie on its outline
// (shortest way along the outline first); each shorter side becomes a new
// region in state 5 (3 when it lies off the lower board's fixed edge).
void region_split_by_chains(zdoc_tag* doc, std::vector<zitem*>& chains, float width, zwasteregion* region,
                            zwasteregion** fresh);
// The inward offset of the closed chain by d, else 1.03 d, else 0.94 times
// that; the distance used in *used. Null when all three fail.
zitem* frame_strip_offset(const zitem* chain, float d, float* used);
// Straightens the chains' narrow necks: a chain whose ends come within half
// the width of the region outline's nearest item ends becomes a straight
// line when that line stays inside the region.
void chains_bridge_narrow(std::vector<zitem*>& chains, float width, const zwasteregion* region);
// Drops the strip pieces not to be cut off: tiny, narrow along the offset
// side (rule type 101), a dead end close to it, or crossed by a side piece.
// A piece is an outer loop with the loops of its holes, tested and dropped
// together; the list is freed when no piece is kept.
void section_drop_thin_pieces(float x, const zregionedge* side, zloop** pieces);
// True when a chain of the pieces crosses the items.
bool edges_cross_tree(const zregionedge* pieces, const zitem* items);
// The items' connected chains, each through ends meeting exactly one other
// item (0.005), as contours with boxes grown by 0.005.
zcontour* items_to_contours(const zitem* items);
// Drops the contours whose absolute area is below 0.1 of the largest.
void contours_drop_small(zcontour** contours);
// The loop (split where an item's end misses the next start) of the largest
// box width plus height; the others are freed.
zitem* chain_keep_largest_loop(zitem* chain);
// Splits the chain (moved, not copied) into closed loops.
zloop* chain_to_loops(zitem* chain);
// Closes the gaps between consecutive items by extending or trimming them to
// their crossing, else by a straight line; with closing also last to first.
void chain_close_corners(bool closing, zitem** chain);
// Appends the other chain (consumed) to the chain with straight lines where
// the ends do not meet.
void chain_bridge_ends(zitem* other, zitem** chain);
