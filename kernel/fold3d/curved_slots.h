// Completing the fold slots of a curved face: after the strips are placed,
// the main fold of a gusset gets its frame from the bent side creases, a
// member of a collinear set its main fold's frame, and every other fold a
// frame fitted to the crease ends of the placed folds its ends touch.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zfoldgroup;
struct zcurvedvertex;

// Appends slots for the folds of the face that hold none; returns the number
// of folds left to the fitting stage, or 0 after recording a failure. With
// glued set every fitted fold takes the identity frame.
int face_slots_complete(zdoc_tag* doc, zfolddesign* design, zface* face, bool glued);

// One gusset whose main fold is being placed on a face.
struct zgussetentry {
    zfoldgroup* group;
    int side_slot;          // slot of the side fold on the face
    zface* gusset_face;     // the face both side folds bend
    zfold* side_fold;
    zfold* fold1;
    zfold* fold2;
    ztransform3d main_frame;
};
// Entries for the kind-5 groups whose main fold is u (at most max); the side
// fold on the face gets an identity slot when it holds none. A gusset whose
// folds lack curved records, or whose gusset face lacks a curved record or
// two slots, is passed over.
int face_gusset_frames(zdoc_tag* doc, zfolddesign* design, zface* face, zfold* u, zgussetentry* out, int max);
// The main fold's frame on the gusset face from the side creases' slot frames.
void gusset_main_frame(zdoc_tag* doc, zfolddesign* design, zfoldgroup* group, const ztransform3d* t1,
                       const ztransform3d* t2, ztransform3d* out);
// The direction the side fold's board leaves corner vertex v, in the side
// fold's crease coordinates.
void gusset_side_direction(zdoc_tag* doc, zfolddesign* design, zfold* side, zfold* main, const zcurvedvertex* v,
                           bool side1, zcoord3* out);
// The rigid transform with p0 to r0 turning the direction p0-p1 onto r0-r1.
void matrix3x4_segment_align(const zcoord3* p0, const zcoord3* p1, const zcoord3* r0, const zcoord3* r1,
                             ztransform3d* out);
// The crease vertex of the fold nearest to p over all its paths (null when
// it has none); its index into the returned path's array.
zcurvedvertex* curvedfold_nearest_crease_vertex(const zfold* fold, const zcoord_tag* p, int* index);
