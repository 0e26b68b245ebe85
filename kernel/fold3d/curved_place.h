// Placing curved faces: a reference strip's folds take the first fold slots,
// the other folds are placed strip by strip through the strip transforms,
// loops of three or more folds around the face are closed so that their
// crease ends meet, and the remaining folds get fitted slot frames.
#pragma once

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zcurvedface;
struct ztransform3d;

// Places every curved face of the design anew (faces of a gusset first),
// then updates the bent faces. Stops at a failure of the fold model.
void folddesign_curved_faces_rebuild(zdoc_tag* doc, zfolddesign* design);
// Places again the curved faces whose rebuild flag is set, faces of a gusset
// first; stops at a failure.
void folddesign_curved_faces_place(zdoc_tag* doc, zfolddesign* design);
// Sets the gusset group of each curved face on which both side folds of a
// kind-5 group lie; clears it on the others.
void folddesign_gusset_faces_mark(zfolddesign* design);
// Fills the face's fold slots and slot frames from scratch.
void face_curved_place(zdoc_tag* doc, zfolddesign* design, zface* face);
// Closes a face of three fold slots: each slot frame turned about the crease
// end it shares so that the tangent corners at the free ends meet.
void curvedface_close3(zfolddesign* design, zface* face);
// Orders the face's slot folds along its outline and closes their loop:
// three by curvedface_close3, four or more, from the joint of widest 3D gap
// (at the first flat gap tolerance of 1, 4 and 7 that every joint keeps),
// by turning the chain at its joints until its end comes back to its start
// (at most 15 sweeps). False when the placement ends here: three slots, or
// a loop whose joints no tolerance keeps.
bool curvedface_loop_close(zdoc_tag* doc, zfolddesign* design, zface* face);

// Prepares every curved face of the design for mapping (interior point,
// reference normal, flip flag).
void folddesign_curved_faces_prepare(zfolddesign* design);
// The transform laying the curved face's tangent plane at its interior point
// onto the flat sheet: the point to its flat place, the normal to -z, the x
// tangent to +x.
void curved_base_face_frame(zfolddesign* design, zface* face, ztransform3d* out);
// Re-bases every slot frame of a curved base face on that transform.
void curved_base_face_align(zfolddesign* design, zface* face);

// Appends a slot for the fold with the frame (the identity when null),
// growing the slot arrays when they are full; returns its index.
int curvedface_slot_append(zcurvedface* cf, zfold* fold, const ztransform3d* frame);
// Number of slots that hold a fold.
int curvedface_slot_count(const zcurvedface* cf);
