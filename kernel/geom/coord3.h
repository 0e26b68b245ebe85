// The 3D point and the rigid 3D transform records: the folded model places
// faces, hinges and slots with them, and the records of curved folds and
// faces hold them. The operations on them are in kernel/fold3d/transform3d.h.
#pragma once

#include "KVDLib/kvdlib_geom.h"   // zcoord3, the 3D point the host sees too

// A 3D transform: the images of the unit x, y and z axes (the columns of the
// rotation, one after the other) and the translation. A point p maps to
// p.x*X + p.y*Y + p.z*Z + T. A face frame maps the face's flat (x, y, 0) into
// the space of its folded design, so X and Y are the flat axes and Z the normal.
struct ztransform3d {
    zcoord3 X;
    zcoord3 Y;
    zcoord3 Z;
    zcoord3 T;
};
static_assert(sizeof(ztransform3d) == 12 * sizeof(float), "a 3D transform is twelve floats");
