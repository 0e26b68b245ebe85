// Folds between the same two faces: a crease interrupted by slots leaves a
// bundle of folds between two panels. A bundle whose folds lie on one line is
// merged into one fold spanning it, the outlines between them kept as side
// pieces of that fold; otherwise one fold stays the hinge and the others are
// locked. Short kinks are taken out of fold lines and shorter folds lying on
// a longer one beside a sliver face are removed.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfolddesign;
struct zfold;
struct zface;
struct zitem;
struct zloop;

// The whole step; nothing for fewer than two folds or with bend meshes on.
void folddesign_merge_parallel_folds(zdoc_tag* doc, zfolddesign* design);
// The fold of a bundle that stays the hinge when the bundle is locked: the
// only one of line type 2, 8 or 223, else the heaviest (first of equal).
zfold* foldbundle_keep(zfold* first, zfold* const* bundle, int n);
// Removes the shorter of two overlapping folds when a face next to them is
// missing or a sliver.
void folddesign_drop_sliver_overlaps(zfolddesign* design);
// Removes short items at sharp kinks of fold lines; neighbours meet at the
// removed item's mid point.
void folds_remove_kinks(zfolddesign* design);

// ---- Side pieces of a merged fold ----

// Keeps the side pieces that lie along the fold (open, or starting on its
// line), joins pieces continuing each other, turns their arcs into lines and
// inserts the usable ones into the faces' outlines.
void fold_settle_side_lists(zdoc_tag* doc, zfolddesign* design, zfold* fold);
// Each piece that sidepiece_simplify reports usable replaces the stretch of
// both faces' outlines between its ends that holds its points at 0.4 and 0.6
// of its length.
void fold_insert_side_pieces(zdoc_tag* doc, zfolddesign* design, zfold* fold, zloop* list);
// Replaces the face outline's stretch between the piece's ends by a copy of
// the piece when the stretch holds r and s; nothing when any of them is off
// the outline. A face with a section tree has the tree refilled.
void face_outline_insert_piece(zdoc_tag* doc, zfolddesign* design, const zitem* piece, zcoord_tag r, zcoord_tag s,
                               zface* face);
// Cuts a piece that comes back near its start or end (within 0.05, more than
// 1 from both ends) down to its longest part joined to both ends by lines;
// true when it did or when the piece was a lock notch made a line.
bool sidepiece_simplify(zitem** piece);
// A piece of five items (after tiny first and last items are dropped) shaped
// as a lock notch over its chord becomes that chord; true when it did.
bool sidepiece_notch_to_line(zitem** piece);

// ---- Steps of the merge ----

// Moves out of the list the loops whose chain starts within 0.01 of a fold.
zloop* loops_touching_folds(zfold* const* folds, int n, zloop** list);
// A copy of the fold's items replaces the chain's stretch between their ends
// (reversed to run with the chain); small closed runs of the chain are kept.
void chain_splice_fold_items(const zitem* fold_items, zitem** chain);
// Every run of the chain that leaves the other chain (mid points 0.03 or
// more away; cut lines always leave it) is replaced by one bridge item and
// returned as a loop; the flag is set when any was.
zloop* chain_bridge_departures(zitem** chain, const zitem* other, bool* departed);
// Each open run of one side without a counterpart on the other gets one
// there: the merged chain's stretch with the other side's runs spliced in.
void sidepieces_complete(zloop** runs, const zitem* merged, zloop** other);
// Drops a short cut-line item at either end that stands off its neighbour's line.
void chain_trim_end_stubs(zitem** chain);
