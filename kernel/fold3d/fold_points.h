// The 3D points of a fold as the fold facade hands them out: the fold's two
// ends placed with a face beside it, or, for a fold whose crease carries a
// bent curved-fold record, the crease vertices of that record's paths.
#pragma once

#include "kernel/geom/coord3.h"

struct zface;
struct zfold;
struct zfolddesign;

// True when the face's curved surface lists the fold among its fold slots.
bool face_curved_lists_fold(const zface* face, const zfold* fold);

// The fold's points in 3D with the rule type of each; returns their number.
// Without a curved-fold record, or when the face tested (the first, or the
// second when the first's curved surface does not list the fold and the
// second is flat or lists it) is curved without listing the fold: the two
// ends, placed with the frame of the second face when it is flat, else of
// the first when flat, else the first's frame after the fold's own (a face
// of a collinear set taken through its partner), both with the rule type of
// the fold's first line item. Otherwise the crease vertices of the record's
// paths in order, path k from its vertex k on (a fold of kind 2 reads the
// main fold's path each time), placed by the fold's hinge frame, each with
// its own line type. With points null only the number is returned.
int fold_points_3d(zfolddesign* design, const zfold* fold, zcoord3* points, int* codes);
