// Flat design points of a face turned into 3D points and normals: in the
// face's own space (a flat face is z = 0 with the normal (0, 0, -1)) or in the
// space of its folded design through the face frame, with glued flaps laid on
// the face they are glued to and faces of kind 4 resolved through their
// partner. Also the tangent frame of a face and the frame of a fold line.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zfolddesign;
struct zface;
struct zfold;

// Face-local point and unit normal, resolving kind-4 faces, glued flaps and
// curved faces. A kind-4 face without a partner maps as a plain face.
void design_point_to_world(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal);
// As design_point_to_world without the glue test.
void face_point_to_local(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal);
// Face-local point and normal of a curved face, blended across the nearest
// line where two of its strips meet (within 10 calipers, at least 2 mm, and
// narrower near a fold end) when the two sides bend apart; elsewhere the
// plain ruled mapping. A flat face maps onto its plane.
void curved_face_point_smoothed(zfolddesign* design, zface* face, float x, float y, zcoord3* point,
                                zcoord3* normal);
// Design-space point and normal through the face frame (kind 4 not resolved).
void face_point_to_world(zfolddesign* design, zface* face, const zcoord_tag* p, zcoord3* point, zcoord3* normal);
// Face-local point and normal of a point of a glued flap, placed on the face
// it is glued to at half the sum of both calipers.
void glued_face_point(zfolddesign* design, zface* face, zface* source_face, zfolddesign* partner_design,
                      zface* partner_face, float x, float y, zcoord3* point, zcoord3* normal);
// True with the partner's design and face when the face is a glued flap
// whose glue area is attached; false (both outputs null) otherwise.
bool face_glued_partner(zfolddesign* design, zface* face, zfolddesign** out_design, zface** out_face);
// The face of b at the place the face holds in a's chain; null when absent.
zface* folddesign_face_at_same_position(const zfolddesign* a, const zfolddesign* b, const zface* face);
// For a face of kind 4, the last kind-3 face across the main fold of a kind-4
// fold touching it; null for other kinds or without one.
zface* face_kind4_partner(zfolddesign* design, const zface* face);
// Design-space tangent frame of the face at the point.
void face_tangent_frame(zfolddesign* design, zface* face, const zcoord_tag* p, ztransform3d* out);
// Face-local transform taking flat points near the fold line onto the face.
void fold_frame_on_face(zfolddesign* design, zface* face, const zfold* fold, ztransform3d* out);
// The rigid transform with p to P, the flat direction d to D and the flat +z
// axis to -N (d, D and N unit).
void matrix3x4_from_point_match(const zcoord_tag* p, const zcoord_tag* d, const zcoord3* P, const zcoord3* D,
                                const zcoord3* N, ztransform3d* out);
// The face with that id in the design's source design (the design itself when
// it is its own source); null when absent.
zface* folddesign_face_by_id(const zfolddesign* design, int32_t id);
// Unlinks the face from the chain; true when it was found there.
bool facelist_unlink(zface* face, zface** chain);
// Edge kind 5 with a line item of rule type 101.
bool fold_is_kind5_type101(const zfold* fold);
