// 3D points, vectors and rigid transforms of the folded model: every face,
// hinge and slot frame is a ztransform3d, and all placing and meshing of the
// fold model is written with these few operations on single-precision floats.
// Output records must be distinct from the inputs of the same call, except
// where a routine says it works in place.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

// Lengths below which a vector is not divided by its length.
constexpr float vec3_unit_min = 1e-7f;          // cross products, normalising
constexpr float vec3_between_unit_min = 1e-6f;  // differences of two points
// First-component length below which the hinge basis takes the x axis.
constexpr double hinge_vertical_min = 1e-5;

// ---- Transforms

ztransform3d* matrix3x4_identity(ztransform3d* m);
void matrix3x4_apply_point(const zcoord3* p, const ztransform3d* m, zcoord3* out);
// The image of a vector: no translation.
void matrix3x4_apply_vector(const zcoord3* v, const ztransform3d* m, zcoord3* out);
// The image of the flat point (q.x, q.y, 0).
void matrix3x4_apply_flat_point(const zcoord_tag* q, const ztransform3d* m, zcoord3* out);
// out := b after a: out(p) = b(a(p)).
void matrix3x4_multiply(const ztransform3d* a, const ztransform3d* b, ztransform3d* out);
// The inverse of a rigid transform (rotation transposed); wrong for others.
void matrix3x4_invert_rigid(const ztransform3d* m, ztransform3d* out);
// The rotation about the unit axis u (not normalised here) by the dihedral
// angle theta minus pi, right-hand rule; a flat hinge (pi) is the identity.
void matrix3x4_hinge_rotation(const zcoord3* u, float theta, ztransform3d* out);
// The same rotation about the line through p with direction u (p stays fixed).
void matrix3x4_hinge_rotation_at(const zcoord3* u, float theta, const zcoord3* p, ztransform3d* out);
// The rotation about the common normal a x b that turns the unit vector a
// onto the unit vector b; no translation. Equal vectors give the identity,
// opposite ones a half turn about an axis across a.
void matrix3x4_rotation_between(const zcoord3* a, const zcoord3* b, ztransform3d* out);
// In place: makes the rotation orthonormal and right-handed, keeping the
// direction of the first row and of Z's (y, z) part; T is untouched. A frame
// whose first row is zero has no direction to keep and is left as it was.
void matrix3x4_orthonormalize(ztransform3d* m);
// In place: mode 1 turns the axes (X, Y, Z) into (Y, Z, X), mode 2 into
// (Z, X, Y); other modes change nothing.
void matrix3x4_rotate_columns(int mode, ztransform3d* m);
// The linear part of a 2D transform applied to a vector.
void xform_apply_vector(const zcoord_tag* v, const ztransform_tag* t, zcoord_tag* out);

// ---- Vectors

float vec3_dot(const zcoord3* a, const zcoord3* b);
void vec3_cross(const zcoord3* a, const zcoord3* b, zcoord3* out);
// out := a x b, divided by its length L when L > 1e-7; returns L.
float vec3_cross_unit(const zcoord3* a, const zcoord3* b, zcoord3* out);
// out := b - a.
void vec3_between(const zcoord3* a, const zcoord3* b, zcoord3* out);
// out := b - a, divided by its length L when L >= 1e-6 (else the raw
// difference); returns L.
float vec3_unit_between(const zcoord3* a, const zcoord3* b, zcoord3* out);
// In place: divides v by its length L when L > 1e-7; returns L.
float vec3_normalize(zcoord3* v);
float vec3_distance(const zcoord3* a, const zcoord3* b);
zcoord3* vec3_negate(zcoord3* v);
// out := t*a + (1 - t)*b.
void vec3_lerp(const zcoord3* a, const zcoord3* b, float t, zcoord3* out);
// out := p + s*v.
void vec3_add_scaled(const zcoord3* p, const zcoord3* v, float s, zcoord3* out);
// out := p + s*v + t*w.
void vec3_add_scaled2(const zcoord3* p, const zcoord3* v, const zcoord3* w, float s, float t, zcoord3* out);
