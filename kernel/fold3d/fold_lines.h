// Folds from the crease lines of one region: the creases chained through
// joints that bend less than 15 degrees, continuing chains merged, chains cut
// at corners and junctions, each kept chain a fold with its label, ends, mid
// point, direction and edge kind. Also the split of folds where creases or
// cut lines cross them, their numbered names, and the split of the walk
// tree's cut lines where folds cross them.
#pragma once

#include <cstdint>

#include "kernel/fold/gap_record.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zcontour;
struct zfolddesign;
struct zfold;

// The fold line types (2 to 6, 8, 9, 15, 206, 223, 224, 251 to 256) and the
// tear lines 108 and 109.
bool ruletype_is_fold_or_tear(int16_t type);
// Copies of the region's lines and beziers of the fold set-up's line types
// (mode 1: 1..6, 8..9, 15, 100, 108..109, 205..206, 223..224, 251..256, 261;
// else 1..2, 108, 109 and 41..79), beziers turned into arcs.
zitem* region_fold_items_copy(zdoc_tag* doc, zitemtree* region, int mode);
// Builds the design's fold chain from the region's creases (extra fold lines
// are accepted for unlabelled chains near them) and returns its first fold.
// *found counts the folds whose label was found.
zfold* folds_build_from_lines(zdoc_tag* ws, zdoc_tag* doc, zitemtree* region, zitem* extra, zfolddesign* design,
                              int32_t* found);
// Merges continuing crease chains, cuts them at corners sharper than the
// angle (radians) and at junctions, and drops chains that wander too far
// from the line between their ends.
void crease_chains_prepare(float angle, zitemtree* region, zcontour** chains);
// Takes out the crease chains holding arcs of radius below 60, grown at
// both ends by the chains continuing them best (ends within 2.5): a group
// that closes or is longer than 180 and that no cut line of the region
// meets is dropped (its doubles in the region with it), every other group
// goes into *chains.
void crease_arc_groups_take(zitemtree* region, zcontour** creases, zcontour** chains);
// True when the region's line or arc the item lies on (of its line type)
// runs against it: the item was copied from it and turned round.
bool chain_runs_reversed(zitemtree* region, const zitem* item);
// The labelled line of the fold model matching the item (-1 none); a second
// match goes to *second.
int label_index_for_item(zdoc_tag* ws, const zitem* item, int* second);
// end1 and end2 from the line's ends, kept in the direction of dir; dir the
// unit vector between them.
void fold_set_ends(zfold* fold);
// mid at half the line's length (moved to a later item's start within 0.05).
void fold_set_mid(zfold* fold);
bool fold_is_curved(const zfold* fold);

// Splits folds where other folds or the region's cut lines cross them; the
// pieces are named "%s#%d". Returns the number of split points.
int folds_split_at_crossings(zdoc_tag* doc, zitemtree* region, zfolddesign* design, const zgaprec* gap,
                             int32_t* found);
// Folds that share one name are renamed "%s#%d" by their place along the
// first one's line.
void folds_number_same_names(zdoc_tag* doc, zitemtree* region, zfolddesign* design);
// Cuts the cut lines of the walk tree (and the fold lines) where they cross;
// the new pieces go into a section "SPLIT" under the tree.
void section_split_cuts_at_folds(zdoc_tag* doc, zitemtree* tree);
