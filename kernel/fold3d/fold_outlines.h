// Face outlines along folds: when a folded design is rebuilt, the stretch of
// each face outline between a fold's two ends is replaced by the fold's own
// line, or, where the fold already lies on an outline edge, that edge takes
// the fold's rule type; holes and curved strips are treated the same way.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zitem;

// Rebuilds the outlines of both faces of the fold along its line (its
// loops and the strips of a curved face too). Nothing without a line.
void fold_faces_outline_rebuild(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// Inserts a straight item of the previous item's rule type wherever an item
// of the fold line does not end where the next starts.
void fold_line_close_gaps(zfold* fold);
// One straight item, at most three second items, no side lists, and under
// the line's middle every face outline has an item at least as long.
bool fold_is_outline_edge(const zfold* fold);
// Replaces the closed chain's stretch between the fold's ends by the fold's
// line; with edge set a straight fold lying on an outline edge only retypes
// (and splits) that edge.
void outline_insert_fold_line(zfold* fold, bool edge, zitem** chain);
// Retypes the outline item under the middle of the fold's longest straight
// item (when at least as long) and splits it at the joints of the second
// item list; true when it did.
bool outline_edge_take_fold(const zfold* fold, zitem** chain);
// Cuts the fold's line to the part that meets the closed chain (mode 1: a
// part longer than the line less x); true when it cut.
bool outline_trim_fold_line(const zitem* chain, zfold* fold, float x, int mode);
// A copy of the list cut to the part between the points nearest p and q.
zitem* fold_line_between(const zitem* list, const zcoord_tag* p, const zcoord_tag* q);
// Replaces the chain's stretch along the fold's second item list (its
// points within 0.005 of the chain spanning more than 10) by that part of it.
void outline_replace_by_second_items(const zfold* fold, zitem** chain);
// Rule types copied between the fold line and the chain where they run
// together (within 0.07, parallel), short stubs left alone.
void outline_types_from_fold(const zfold* fold, float caliper, zitem* chain);
// A cut item shorter than 1.6 calipers (at least 0.2) that turns back on a
// neighbour.
bool item_is_short_stub(float caliper, const zitem* chain, const zitem* item);
// Runs of untyped items of a fold piece being inserted: a run whose ends a
// chain of the fold's side lists joins takes the type of the item after it
// (the piece's first item's when it ends the piece); any other run is
// replaced by the outline's stretch between its ends, or dropped.
void inserted_runs_resolve(const zfold* fold, const zitem* outline, zitem** piece);
