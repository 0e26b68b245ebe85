// Placements of solved mechanisms in the fold model: a fold's bend strip laid
// on a 3D segment, two strips joined where they meet on a face, a mechanism
// fold's angle measured from the solved points with the frame of the face it
// carries, the hinge frame of a mechanism fold, and angles copied into paired
// folds.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zfold;
struct zmechanism;
struct zfolddesign;

// Lays the fold's strip vertices on the segment from Q (the strip's start)
// to P, reversed when the strip's flat direction does not oppose the
// direction (cos angle, sin angle); the frame becomes the fold's hinge frame
// and the fold with its faces is marked changed. Without a strip only the
// frame is copied and the marks set.
void fold_strip_place(zfold* fold, float angle, const zcoord3* p, const zcoord3* q, const ztransform3d* frame);
// Joins the strips of two folds sharing a face: each strip's vertices get the
// unit direction from its free end to the other strip's free end (the first
// fold's in their first edge slot, the second's in their second), and the
// shared face's frame becomes the identity.
void bend_strips_link(zfold* a, zfold* b);
// The hinge frame of the mechanism fold in the arm-1 slot (11, 12, 13, or any
// other for arm 2's slot 12): origin at the edge's first point, x along the
// edge, z across towards the panel's raised point. origin and axis may be null.
void mechanism_fold_frame(const zmechanism* mechanism, int slot, zcoord3* origin, zcoord3* axis, ztransform3d* frame);
// A kind-1 mechanism fold's angle from the solved points (only when the
// mechanism is closed) and, unless it is the driving fold, the frame of its
// second face: the face turned about the hinge and carried by transform t.
void mechanism_fold_angle_step(zmechanism* mechanism, const ztransform3d* t, const zcoord3* points, zfold* fold);
// Kinds 1 and 7 set arm 1's slots 1 and 7, kinds 2 and 8 its slots 2 and 8.
void mechanism_pair_angle_set(zmechanism* mechanism, int kind, float angle);
