// Division of a curved face into strips: the folds around the face are
// paired across it, each fold taking part gets a crease-path record with one
// or two paths, and the face is cut into at most six strips, each between two
// paired crease paths or between one path and the face outline.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zfolddesign;
struct zface;
struct zfold;
struct zcurvedface;
struct zcurvedstrip;
struct zfacefoldentry;

// Pass 1 pairs the folds and allocates or widens crease-path records; pass 2
// also writes the path ends and, once per face, builds the strips. True when
// a record was allocated or widened or strips were made; false after a failure.
bool face_curved_divide(zdoc_tag* doc, zfolddesign* design, int pass, zface* face);

// Four folds, at least three curved, whose corners close within tol and
// whose opposite sides span each other; with exactly three curved folds a
// straight side bulging more than 0.2 off its chord becomes curved.
bool face_quad_curved_test(zfacefoldentry* entries, int ncurved, int n, float tol);
// Three entries of which two glued folds meet end to start within 0.1 and no
// two glued folds of equal chord run against each other.
bool face_glued_corner_test(const zfolddesign* design, const zfacefoldentry* entries);
// How squarely the fold's line faces the point along the unit normal.
float fold_facing_score(const zcoord_tag& p, const zcoord_tag& normal, const zfold* fold, const zitem* line);
// A fold of edge kind 4 with a curved outline neighbour lying on its carrier line.
bool entries_kind4_aligned(const zfacefoldentry* entries, int n);
// Replaces the outline stretch between the ends of each curved fold by the
// fold line where the stretch is longer by more than 0.02.
void outline_snap_to_curved_folds(const zfacefoldentry* entries, int n, zitem** outline);
// 2 when p lies within 0.02 of an end of a fold line, 1 on a fold line, else 0.
int point_fold_contact(const zfacefoldentry* entries, int n, const zcoord_tag& p);
// Fills the joins of the face's record from the division lines two strips
// share; at most five are kept.
void strips_joins_build(zface* face, const zfacefoldentry* entries, int n);
// Sets fold1 or fold2 (with its path) of a strip from the fold lines touching it.
void strip_folds_assign(const zfolddesign* design, const zfacefoldentry* entries, int n, bool aligned,
                        zcurvedstrip* strip);
// Clears a path and its fold whose ends lie off the strip, the second pair
// moving up when only it is left.
void strip_paths_check(zcurvedstrip* strip);
// Strips with more bounding paths first, then the larger ones.
void strips_sort(zcurvedface* curved, int count);
// Removes small thin strips while more than one is left.
void strips_drop_slivers(zcurvedface* curved, int* count);
// Closes every gap between consecutive items of the closed chain.
void itemlist_close_joints(zitem* chain);
// Deletes the last item longer than b whose start lies within a of its
// successor's end (cyclic), and that successor: the spike they make. True
// when one was deleted.
bool itemlist_drop_spike(float a, float b, zitem** chain);
// Corner clean-up of a closed chain: two short items between two long ones are
// replaced by extending the long ones to their crossing. True when it changed.
bool outline_smooth_corners(float caliper, int mode, zitem** chain);
// Fold items shorter than 0.3 are taken into a collinear cut neighbour (rule
// type 1 or 261); the face outline and its section are rewritten when any was.
void face_outline_absorb_short_folds(zdoc_tag* doc, zfolddesign* design, zface* face);
// Gives the strip the chain (owned) as its outline with a new tree and box.
void strip_items_set(zcurvedstrip* strip, zitem* items);
// Area of the strip's outline, 0 without one.
float strip_area(const zcurvedstrip* strip);
