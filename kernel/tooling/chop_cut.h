// Chopping the waste of a die layout: chop lines that start near a concave
// corner of a waste region, run across it parallel to an axis (with a
// slanted lead-in and end where the outline leans) and split it, until every
// piece is small enough; and the thin regions the chopping steers around.
#pragma once

#include "kernel/core/geom_types.h"

struct zchopframe;
struct zchopparams;
struct zcontour;
struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zwasteregion;

// What every stage of a grid run reads: the document, the parameters, the
// frame the ends snap to and the box of the root section "SHEET".
struct zchopctx {
    zdoc_tag* doc;
    const zchopparams* params;
    const zchopframe* frame;
    zsize_tag sheet;
};

// Candidate modes of chop_candidate_at_corner.
constexpr int CHOP_MODE_CHOP = 1;     // the chop loop
constexpr int CHOP_MODE_NECK = 2;     // neck search at every corner
constexpr int CHOP_MODE_OPENED = 3;   // neck found by opening the outline
// Reach of a chop line in the chop loop and in the neck search.
constexpr float CHOP_REACH = 1000.0f;
constexpr float CHOP_NECK_REACH = 500.0f;

// Fills the context; the sheet box is empty without "SHEET".
void chop_context_init(zdoc_tag* doc, const zchopparams* params, const zchopframe* frame, zchopctx* ctx);

// The chop loop: the regions are cut in place (pieces linked after the
// region they came from, states 0 open and 1 done) and the accepted chop
// lines come back, one contour each. At most a bounded number of passes.
zcontour* chop_regions(const zchopctx* ctx, zwasteregion** regions);

// The best chop line starting at the corner after I1 of the region's outline
// (tree: a temporary tree over it), or null. flag is set when the thin
// regions decided between two candidates; bonus is the length of the corner
// item the line does not start on (0 for a small arc).
zitem* chop_candidate_at_corner(const zchopctx* ctx, float reach, zwasteregion* region, zitemtree* tree,
                                zitem* i1, int mode, bool* flag, float* bonus);
// Adds the slanted end piece at the first (1) or last (2) end of the line:
// 0 unchanged, 1 slanted, 2 the slant cannot be made.
int chop_line_slant_end(const zchopctx* ctx, const zitem* outline, int which, zitem** line);
// The end of the line's snapped item (the second when it is axis-parallel,
// else the first) moved onto the frame where it reaches the sheet box's side.
void chop_line_snap(const zchopctx* ctx, zitem* line);
// True when the candidate runs so close along the outline that it must go.
bool chop_candidate_hugs_outline(const zchopctx* ctx, const zwasteregion* region, const zitem* candidate);
// True when the outline item nearest to either end of the candidate is a grid line.
bool chop_ends_on_grid(const zitem* candidate, const zitem* outline);
// True when the middle of the candidate's first item lies in a thin region.
bool chop_in_thin_region(const zchopctx* ctx, const zitem* candidate);

// Copies of the closed outline from a to b and from b to a (null on failure).
void outline_split_at(const zitem* outline, const zcoord_tag* a, const zcoord_tag* b, zitem** first,
                      zitem** second);
// Joins regions whose outlines hold twin seam lines (rule type 99, one the
// other reversed); a seam without a twin becomes 98, and before the third
// pass every 98 becomes 99 again.
void regions_join_seams(int pass, zwasteregion** regions);

// The thin regions of the sheet (closed by exactly one line of rule type
// 101, bulging out from it, small), each with a tree over a copy of its
// outline; stored in params->thin and returned.
zwasteregion* thin_regions_find(zdoc_tag* doc, zchopparams* params);
// The greatest distance from the item's middle to the start and the middle
// of any item of the chain.
float item_spread_from_middle(const zitem* item, const zitem* chain);

// Width and height of a box.
inline float box_width(const zsize_tag& b) { return b.xmax - b.xmin; }
inline float box_height(const zsize_tag& b) { return b.ymax - b.ymin; }
