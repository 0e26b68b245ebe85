// Pieces of the stripping boards: the outline of a stripping tool, the
// female board piece under a point or a male piece, and the congruent pieces
// of a board that a template piece repeats onto, with the line of a piece
// that corresponds to a line of the template.
#pragma once

#include <vector>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// One board piece that repeats a template and the transform carrying the
// template onto it.
struct zpiecematch {
    zitemtree* piece;
    ztransform_tag xform;
};

// The closed outline round an open or closed chain at the half width: the
// chain offset to both sides joined by a half circle at each end,
// counter-clockwise. Null when either offset fails or the half width is not
// above 0.005.
zitem* chain_stadium(const zitem* chain, float half_width);
// Copies of the items joined into one ordered chain, closed by a straight
// line when its ends lie more than 0.005 apart. Null for no items.
zitem* chain_join_close(const zitem* items, float unit);
// The closed outline of a stripping tool from copies of its items: upper
// stripping rules (186) become their stadium at extra + the larger of the
// half width and 0.3556 x pointage (0.5334 for pointage 255), else rules of
// type 188 their stadium at 0.3556; tool lines of types 180 and 181 are each
// joined and closed; block outlines (184) drop the pusher clearance (190).
// The outer loop of the result when its box agrees with the items' box
// within 0.01, else the box as four lines of rule type 190. Null for no
// curves.
zitem* tool_outline(const zitem* items, float half_width, float extra);
// tool_outline of the section's curves.
zitem* section_tool_outline(zitemtree* section, float half_width, float extra);
// Copies of the curves of the first block section (class 950): the node
// itself, else its first child of that class. Null when there is none.
zitem* mstrip_piece_items(zitemtree* section);
// The first named section of ":FSTRIP:STRIPIN" (in line order) whose closed
// shape holds a point inside the tree's closed shape; null when none.
zitemtree* fstrip_piece_at(zdoc_tag* doc, zitemtree* tree);
// The female piece under a male piece: the piece holding its tool outline.
zitemtree* fstrip_piece_of_mstrip(zdoc_tag* doc, zitemtree* section);
// The pieces of a board (1: the entries of ":FSTRIP:STRIPIN", with the
// stripping lines of ":STRIP" inside each; 2: those of
// ":MSTRIP:STRIPOUT:GUL", then of ":MSTRIP:STRIPIN", as their block items)
// that the template repeats onto under the orientations of the mode (below
// 3: the first n of identity, x negated; from 3: also y negated and both),
// each moved so that the boxes' lower-left corners meet. Without all only the
// first matching orientation of a piece counts.
std::vector<zpiecematch> strip_piece_copies_find(zdoc_tag* doc, int board, const zitem* templ, int mode,
                                                 bool all);
// The last item below the section that coincides within 0.02 with the line
// moved by the transform (ends either way round and middle points); *inner is
// the innermost section it was found in. Null when none does.
zitem* tool_line_copy_match(const zitem* line, const ztransform_tag* xform, zitemtree* section,
                            zitemtree** inner);
