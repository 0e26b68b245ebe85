// Bent faces: a simple curved face (one strip over the whole face) rolled as
// a whole by the folds along it, onto a cone about their crossing when its
// two bending folds meet, else along its first fold in up to three circular
// bends given by the face's bend parameters; and the crease ends of folds.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;
struct zcurvedface;

// pi - x in (-pi, pi]: +pi or -pi for |x| <= 1e-6 by the sign of x, 0 for
// |x| > 3.1415827.
float angle_supplement(float x);

// The 3D crease ends of a fold (first vertex of its first path, last vertex
// of its last path) through its slot frame in the curved face (the identity
// without a curved face or slot); without a curved-fold record its flat ends
// at z = 0. Exchanged when swap is set.
void fold_end_points_3d(const zcurvedface* curved, const zfold* fold, bool swap, zcoord3* start, zcoord3* end);
// The flat points of the same two crease vertices, exchanged when swap is set.
void fold_end_points_flat(const zfold* fold, bool swap, zcoord_tag* start, zcoord_tag* end);

// Fills the bent-face geometry of the face's curved record from its first
// bending fold f1, the second f2 (may be null) and the 3D ruling direction r
// of the first fold; returns whether the face rolls onto a cone. Both folds
// need a curved-fold record with vertices.
bool bent_face_geometry(zfolddesign* design, zface* face, zfold* f1, zfold* f2, const zcoord3* r);
// The face-local point and unit normal of the flat point q on the bent face.
void bent_face_point(const zfolddesign* design, const zface* face, const zcoord_tag* q, zcoord3* point,
                     zcoord3* normal);
// The bent geometry of a simple face from its first strip's folds and the 3D
// ruling of its first ruling's first vertex on the face's side; nothing for
// other faces or when the strip lacks them.
void bent_face_update(zfolddesign* design, zface* face);
// bent_face_update on every simple curved face of the design; faces with
// vertex arrays have them built again.
void folddesign_update_curved_faces(zdoc_tag* doc, zfolddesign* design);
