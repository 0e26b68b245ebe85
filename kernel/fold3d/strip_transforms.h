// Strip transforms of curved faces: the rigid transform that carries one
// fold's bent crease into the coordinates of another fold bounding a common
// strip of the face, and the crease ends, end tangents and nearest slot ends
// the placing of curved faces works with.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zcurvedface;

// The transform taking fold b's crease coordinates into fold a's across
// their common strips of face F (a simple face through its bent geometry).
// 1 on success; 0, out untouched, after recording a failure for F when the
// two folds bound no common strip or no vertex pair weighs anything.
int strip_hinge_transform(zdoc_tag* doc, zfolddesign* design, zfold* a, zface* face, zfold* b, ztransform3d* out);

// The first (at_end clear) or last crease end of a fold: its flat point, the
// flat direction from the neighbouring vertex to it, and the same in 3D.
// False when the fold has no crease with two vertices there.
bool curvedfold_end(const zfold* fold, bool at_end, zcoord_tag* flat, zcoord_tag* flat_dir, zcoord3* point,
                    zcoord3* dir);
// Where the end tangents of two creases (ends chosen by ea and eb) meet, in
// the face's frame through each fold's slot frame.
void curvedface_tangent_corner(const zcurvedface* cf, const zfold* a, const zfold* b, bool ea, bool eb,
                               zcoord3* pa, zcoord3* pb);
// Of slots 0 to 2 except skip, the one whose 3D crease end lies nearest to
// p: that end in 3D and flat, and whether it is the crease's last end.
// -1 (outputs untouched) when no slot qualifies.
int curvedface_nearest_slot_end(const zcurvedface* cf, int skip, const zcoord3* p, zcoord3* end3d,
                                zcoord_tag* end_flat, int* at_end);
