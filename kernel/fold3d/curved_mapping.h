// The ruled mapping of curved faces: a flat point of a curved face is found
// in its strip, between the two rulings that bracket it, and mapped to the
// face-local 3D point and normal that those rulings' bent vertices give
// through the slot frames of their folds.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zfolddesign;
struct zface;
struct zruling;

// Face-local point and unit normal of the flat point (x, y) on the curved
// face; a simple face bent by its folds maps through its bent geometry.
void curved_face_point(zfolddesign* design, zface* face, float x, float y, zcoord3* point, zcoord3* normal);
// The 3D ends of ruling `index`: its first vertex through slot frame a, its
// second through slot frame b, or without one the start plus length along
// the first vertex's 3D ruling on the face's side turned by frame a. Slot
// indexes outside the face's slots stand for the identity.
void ruling_ends_3d(const zface* face, int a, int b, const zruling* rulings, float length, int index,
                    zcoord3* start, zcoord3* end);
// The normal of the curved face at p from its points at p, p + (1, 0) and
// p + (0, 1) (ey x ex); the mapped normal at p and the x tangent ex go to
// the other outputs when given. A flat face gives (0, 0, -1).
void curved_face_normal_at(zfolddesign* design, zface* face, const zcoord_tag* p, zcoord3* normal,
                           zcoord3* surface_normal, zcoord3* tangent);
// Caches the face's interior point and sets its reference normal and flip
// flag there (a simple face's bent geometry updated first); the x tangent
// there goes to tangent when given.
void curved_face_prepare(zfolddesign* design, zface* face, zcoord3* tangent);

