// The loop search of the fold-order walk: a fold whose second face was
// reached before closes a loop of faces, and the loops of two, three and four
// faces through it become fold groups (or only couple their folds' angles).
// Also the small queries on groups that the walk and the placing use.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zfolddesign;
struct zface;
struct zfold;
struct zfoldgroup;
struct zgluearea;
struct zfoldlinkage;

constexpr int folds_touching_max = 50;

// Fold pairs compared by the loop search since start-up (the benchmark reports it).
extern int64_t foldloop_pair_tests;

// 1 when at least one two-face loop was met or a group of kind 1, 2, 3 or 5
// was made or found for a loop through the fold; walked holds the folds the
// walk has processed (linked through next).
int folddesign_loop_groups(zfolddesign* design, zfold* fold, zfold* walked);
// The faces the fold joins for the loop search (through kind-4 groups and
// attached glue areas).
void fold_faces_resolved(const zfolddesign* design, const zfold* fold, zface** first, zface** second);
// Folds other than the excluded one, not of hinge state 1, touching the face
// (from the walk output, then the chain; at most 50). Returns the count.
int folds_touching_face(const zfolddesign* design, zfold* chain, const zface* face, const zfold* excluded,
                        bool partner, zfold** out);
// 1 the face is one of the fold's, 2 one of its kind-4 partner's, 3 glued to
// one of the fold's faces; else 0.
int fold_face_relation(const zfolddesign* design, const zfold* fold, const zface* face);
// The other fold of the kind-4 group holding the fold in slot 0 or 1 (of the
// design, else of the other design); the fold itself otherwise.
zfold* fold_group_partner(const zfolddesign* design, const zfolddesign* other, zfold* fold);
// The last group of kind 4 or 5 holding the fold; null when none.
zfoldgroup* fold_group_find(const zfolddesign* design, const zfold* fold);
// The last group with n faces holding all n given faces (any group for n <= 0).
zfoldgroup* fold_group_find_by_faces(const zfolddesign* design, zface* const* faces, int n);
// Appends the group to the area's six group slots unless there or full.
void groups_add_unique(zfoldgroup* group, zgluearea* area);
// Both of fold kind 1 or more, or the shorter within the tolerance of the
// longer one's curve at its ends and mid point.
bool folds_collinear(const zfold* a, const zfold* b, float tolerance);
// The n folds lie in one connected set of groups (n = 1: in any group).
bool foldgroups_connected(zfolddesign* design, zfold* const* folds, int n);
// Whether the fold curves (the line or arc through end1, mid, end2 of each
// bar's fold, placed by the bar's plane) of the first n bars meet at one
// vertex: the crossing of the pair crossing most steeply (written to *out),
// within caliper x 1.2 + 0.75 of every fold's end piece.
bool foldlinkage_find_vertex(const zfolddesign* design, const zfoldlinkage* linkage, int n, zcoord_tag* out);
// Parallel folds of a four-face loop on one line take each other's angles.
void folds_couple_collinear(const zfolddesign* design, int locked, zfold* const* folds);
// The angle triple of src copied to dst.
void fold_take_angles(zfold* dst, const zfold* src);
