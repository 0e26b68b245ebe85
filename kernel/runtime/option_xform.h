// Transforms from options: the 2D transform that the transform, copy, move and
// placement commands describe with STRetch, SCAle, NEGate, ROTate, ABOut,
// ABOUTLINE, FROm, BY, BYX, BYY, BYANGLE, BYLENGTH, POSition and TOLine, and
// the points that go with it. Failures are message codes; steps after a
// failure are skipped and the transform is then not to be used.

#ifndef KVD_KERNEL_RUNTIME_OPTION_XFORM_H
#define KVD_KERNEL_RUNTIME_OPTION_XFORM_H

#include "kernel/core/geom_types.h"

// Work record of opt_get_transform.
struct zxform_work {
    ztransform_tag xform;  // the transform built so far
    zcoord_tag about;      // the about-point A
    float sx;              // stretch factors
    float sy;
    bool mirror_x;         // x' = 2 * A.x - x
    bool mirror_y;         // y' = 2 * A.y - y
};

// The transform of the options with its from-point, about-point, displacement
// and target point. "UIKABO" (ABOut with FROm or POSition), "UIKPOS" (FROm
// without BY, POSition or TOLine, or TOLine without FROm), "UIDIVZ", "UIDMIS",
// and the codes of the accessors and line lookups.
void opt_get_transform(ztransform_tag* xform, zcoord_tag* from, zcoord_tag* about, zcoord_tag* disp,
                       zcoord_tag* target);
// opt_get_transform; with POSition the from-point is moved onto its point.
void opt_get_transform_pos(ztransform_tag* xform);
// Mirror flags from negative stretch factors (made positive) and NEGate.
void xform_mirror_flags(zxform_work* w);
// Applies the pending mirrors about the about-point after the transform built so far.
void xform_mirror_about(zxform_work* w);
// Applies a rotation by angle (radians) about the about-point after it.
void xform_rotate_about(zxform_work* w, float angle);
// The TOLine target: the point where the ray from `from` at AT's angle meets
// the TOLine line. "UIDMIS" without AT, "UIDVAL" for an angle beyond 4 pi.
void xform_to_line_target(float f, bool accept_degenerate, const zcoord_tag* from, zcoord_tag* target);

#endif
