// Collinear fold sets: folds on one fold line of a face that carries a curved
// fold turn about one axis. The fold chain is cleaned of empty and duplicate
// folds first; each set gets a main fold (the longest) holding the merged
// line of the whole set, and its other members are marked secondary.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zfolddesign;
struct zfold;

constexpr int collinear_max_sets = 40;
constexpr int collinear_max_members = 40;

// The whole step; nothing for a design with fewer than two faces.
void folddesign_collinear_sets(zfolddesign* design);
// Removes and frees the folds without line items; work chain relinked.
void folddesign_drop_empty_folds(zfolddesign* design);
// Removes the duplicate of a pair of folds (the higher hinge state, the later
// when equal); stops at a duplicate with a preset.
void folddesign_merge_duplicate_folds(zfolddesign* design);
// Of two folds whose mid point lies near the other's line, the shorter is
// kept out of the sets (fold kind -1).
void folddesign_mark_close_folds(zfolddesign* design);
// True when the two folds belong to one set.
bool folds_same_line(zfolddesign* design, zfold* a, zfold* b);
// The segment from the end of the first list to the start of the second:
// an arc following both tangents when they turn alike, else a line.
// Returns 1 when the join is smooth.
int chains_bridge(const zitem* first, const zitem* second, zgeomline_tag* out);
