// The base face of a folded design and the fold order derived from it: the
// hinge state of every fold and a breadth-first walk from the base face that
// turns each hinge so its first face is the one the walk came from. A full
// rebuild also merges or locks folds between the same faces, finds the
// collinear fold sets and the fold groups of the loops the walk meets.
// Also the turning test of a fold against its two faces.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;

// Makes the face the design's base face and rebuilds the fold order: mode 0
// keeps the hinge states (re-root), mode 2 decides them anew with the fold
// groups.
void folddesign_set_base_face(zdoc_tag* doc, zfolddesign* design, zface* face, int mode);
// The walk of the queue (decide 0 keeps states, 1 decides them, 2 also sorts
// each face's folds by group priority); the processed folds are appended to
// the design's walk output.
void folddesign_walk_folds(zdoc_tag* doc, zfolddesign* design, int mode, int decide, zfold** queue);
// Moves the hinge-state-0 folds of the chain touching the face to the end of
// the queue, each turned to have the face first; short folds go last.
void folds_take_at_face(zfolddesign* design, int decide, zface* face, zfold** chain, zfold** queue);
// Unlinks the fold from one chain and appends it to the other; false when it
// is not in the first chain.
bool fold_move_to_list(zfold* fold, zfold** from, zfold** to);
// Moves the folds whose ends are closer than 2 x caliper + 3 to the end.
void foldlist_short_last(const zfolddesign* design, zfold** list);
// Takes the one-face folds with a preset out of the fold chain (each with its
// face first) and returns them; has_edge_folds set when any.
zfold* folddesign_take_edge_folds(zfolddesign* design);
// The highest group-kind priority among the groups holding the fold; -1 none.
int fold_group_priority(const zfolddesign* design, const zfold* fold);
// Stable sort, highest priority first.
void foldlist_sort_by_group(const zfolddesign* design, zfold** list);
// The members of one collinear set become hinges together.
void folddesign_spread_hinges(zfolddesign* design);
// Faces between exactly two main folds become kind 3 and the secondary folds
// across them kind 4; 1 when a fold was locked for that.
int folddesign_mark_bridged_faces(zfolddesign* design);
// The fold itself for kinds below 2, else the main fold whose merged line
// passes nearest to its mid point (itself when none).
zfold* fold_nearest_main(const zfolddesign* design, zfold* fold);
// Every fold of kind 3 or 4 back to a possible hinge (state 0, no_hinge 0).
void folds_unlock_kind34(zfolddesign* design);
// Sets the mixed-types flag of folds whose lines hold two consecutive items
// of different positive rule types.
void folds_mark_mixed_rules(zfolddesign* design);
// Reverses the fold: ends exchanged, dir and angle_f negated, both item
// lists turned; faces kept.
void fold_reverse(zfold* fold);

// Renews dir; 1 when the first face lies on the right of end1 to end2.
int fold_needs_turning(zfold* fold);
// Reverses the fold when fold_needs_turning says so.
void fold_orient(zfold* fold);
