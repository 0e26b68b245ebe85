// Geometric services of glue areas: attaching a glue area to the nearest
// plain panel of the fold model (a design without folds or glue areas) by
// its distance in 3D, the frame of another design seen from a glue area,
// the congruence of two glue outlines, and the nearest glue area.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfolddesign;
struct zgluearea;
struct zitem;

// Attaches the glue area to the nearest plain panel when one of its points
// (its interior point, then its outline's item ends, 20 at most) lies within
// 2 calipers + 3 of it (+ 10 with widen): its placement becomes the panel's
// first face frame seen from the glue area's tangent frame, its state 2, its
// partner design the panel. 1 when attached, 0 otherwise.
int glue_area_attach_nearest(zdoc_tag* doc, bool widen, zgluearea* area);
// Distance from the design-space point to the triangles of the design's
// first face (its mesh built when missing), or, for a design made from a 3D
// object, to the object's quads (only the distance beyond its bounding
// sphere when that exceeds r); above r the value may be only the height
// over a triangle's plane. 1e10 when nothing was measured.
float folddesign_distance_to_point(zdoc_tag* doc, const zcoord3* p, float r, zfolddesign* design);
// Distance from p to the triangle v0 v1 v2; above r only the height over
// its plane.
float triangle_point_distance(const zcoord3* p, const zcoord3* v0, const zcoord3* v1, const zcoord3* v2, float r);
// The glue area's placement becomes the other design's base transform seen
// from the glue area's tangent frame in the design.
void glue_area_relative_frame(zfolddesign* design, zfolddesign* other, zgluearea* area);
// Places the glue area on the placed design: its placement becomes the
// placed design's frame seen from the area's face frame at its interior
// point (glue_area_relative_frame). Returns the placed design.
zfolddesign* glue_attach_place(zfolddesign* design, zfolddesign* placed, zgluearea* area);
// True when a rotation and translation (after a mirror of y when asked) maps
// chain a onto chain b; the transform goes to out.
bool chains_congruent_xform(const zitem* a, const zitem* b, bool mirror, ztransform_tag* out);
// True when the transform taking a's point and direction onto b's (b's
// mirrored in y first when asked) maps chain a onto chain b; it goes to out.
bool chains_align_try(const zcoord_tag* pb, const zcoord_tag* db, const zcoord_tag* pa, const zcoord_tag* da,
                      bool mirror, const zitem* a, const zitem* b, ztransform_tag* out);
// The design's glue area whose interior point lies nearest to the given
// one's (the first on ties); null when it has none.
zgluearea* glue_area_nearest(const zfolddesign* design, const zgluearea* area);
