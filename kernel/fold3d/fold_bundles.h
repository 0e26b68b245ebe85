// Folds between the same two faces: a crease interrupted by slots leaves a
// bundle of folds between two panels. A bundle whose folds do not lie on one
// line keeps one hinge and locks the others; short kinks are taken out of
// fold lines and shorter folds lying on a longer one beside a sliver face
// are removed.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zfold;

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
