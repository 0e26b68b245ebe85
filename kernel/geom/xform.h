// Transforms: the 2D affine placement record, the kernel's identity record,
// constructors and tests, and the application of a transform to points,
// segments, every item kind and item lists (with the fast mapping of line
// items by a classified placement and the arc-cutting map for non-similarities).
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zbezier;
struct zplottext;
struct ztextplace;

// Mapping record for item lists that may hold arcs.
struct zxformmap {
    ztransform_tag xform;
    float sigma1;       // larger singular value of the linear part
    float sigma2;       // determinant / sigma1 (negative for a mirroring map)
    float tolerance;    // 0.0508
    zcoord_tag dir;     // unit direction (mode 2)
    int32_t mode;       // 0 similarity, 1 unequal scale, 2 collapses the plane onto a line
};

// The process-wide identity record, filled by xform_identity_init at start-up.
extern ztransform_tag xform_identity;

void xform_identity_init();
void xform_mirror_code(int code, ztransform_tag* out);
void xform_mirror_x(ztransform_tag* out);
void xform_rotation(float angle, ztransform_tag* out);
void xform_rotation_d(double angle, ztransform_tag* out);
void xform_rotation_about(float angle, float scale, const zcoord_tag* centre, ztransform_tag* out);
// The transform that applies t1 first, then t2.
void xform_compose(ztransform_tag t1, ztransform_tag t2, ztransform_tag* out);
// The inverse; the identity when |determinant| < 1e-8.
void xform_invert(ztransform_tag t, ztransform_tag* out);
void xform_scale_linear(float factor, ztransform_tag* t);
float xform_scale(const ztransform_tag* t);
bool xform_is_mirrored(const ztransform_tag* t);
bool xform_is_identity(const ztransform_tag* t);
bool xform_is_identity_tol(const ztransform_tag* t);
bool xform_is_mirror_x(const ztransform_tag* t);
bool xform_is_nonuniform(const ztransform_tag* t);
// Translations within 0.005 and all four linear coefficients within 1e-5.
bool xform_equal(const ztransform_tag* t1, const ztransform_tag* t2);
void xform_rotation_angle(const ztransform_tag* t, bool* mirrored, float* degrees);
// Direction angle in [0, 2*pi) of the mapped direction; 1e10 or more is left unchanged.
void xform_map_angle(const ztransform_tag* t, float* angle);
void xformmap_init(const ztransform_tag* t, zxformmap* out);
// Rotation by a about the origin scaled by s; the mirror flag negates x after it.
void xform_rot_scale(float s, float a, bool mirror, ztransform_tag* out);

// ---- Application (in place unless an output is named) ----

void xform_apply_point(float x, float y, const ztransform_tag* t, zcoord_tag* out);
// Maps by the inverse; the caller keeps the transform regular.
void xform_unapply_point(float x, float y, const ztransform_tag* t, zcoord_tag* out);
void xform_apply_seg(const ztransform_tag* t, zgeomline_tag* seg);
void xform_unapply_seg(const ztransform_tag* t, zgeomline_tag* seg);
void lineitem_apply_xform(const ztransform_tag* t, zitem* item);
void lineitem_unapply_xform(const ztransform_tag* t, zitem* item);
// Placement classes of lineitem_apply_placement.
enum : int {
    placement_identity = 0,
    placement_translation = 1,
    placement_axis_scale = 2,   // b = c = 0
    placement_axis_swap = 3,    // a = d = 0
    placement_general = 4,
};
// Classifies a placement once for lineitem_apply_placement.
int xform_placement_class(const ztransform_tag* t);
// Fast mapping of a line/arc item (source into out; both may be the same item).
void lineitem_apply_placement(const zitem* source, const ztransform_tag* t, int cls, float scale,
                              bool scale_bridges, zitem* out);
void xform_apply_item(const ztransform_tag* t, zitem* item);
void itemlist_transform(const ztransform_tag* t, zitem* list);
void itemlist_scale(float factor, zitem* list);
void itemlist_rotate(float angle, zitem* list);
// Maps a list by a mapping record, cutting arcs where the map is not a similarity.
void itemlist_xform_split_arcs(const zxformmap* map, zitem** head);
void bezier_apply_xform(const ztransform_tag* t, zbezier* bezier);
void textplace_map_size_angle(const ztransform_tag* t, float* size, float* angle);
void textplace_apply_xform(const ztextplace* place, const ztransform_tag* t, ztextplace* out);
void plottext_apply_xform(const ztransform_tag* t, zplottext* text);
void filewin_apply_xform(const ztransform_tag* t, zitem* item);
// Field-by-field copy with the three text chains duplicated.
void plottext_copy(const zplottext* source, zplottext* out);
void seg_reverse(zgeomline_tag* seg);
void lineitem_reverse(zitem* item);
void lineitem_mirror_bridges(zitem* item);
void lineitem_scale_bridges(float factor, float old_length, zitem* item);

struct zdimitem;

// Texts turned upright after a transform, when the current view asks for it
// (its text fix-up flag): whether it asks, and the upright check of a
// dimension's text, which the dimension layout makes. Filled by
// kernel/ruletypes (ruletypes_hooks_install, from kernel_hooks_install).
struct zxform_text_hooks {
    bool (*fixup_wanted)();
    void (*dim_upright)(zdimitem* dim);
};
extern zxform_text_hooks xform_text_hooks;
