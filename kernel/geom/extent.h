// Extents and hit tests: box operations on zsize_tag, the extent of every
// item kind (exact for arcs and beziers, boxes of texts, arrows and
// dimensions), and the tests of items against a box (tolerance 0.005).
// Extents that need the workspace model are in kernel/model/extent.h.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zbezier;
struct zplottext;
struct ztextplace;
struct zarrowitem;
struct zdimitem;
struct zimageitem;
struct zfilewinitem;
struct zconline;

// ---- Box operations ----

void extent_init(zsize_tag* box);
bool extent_is_empty(const zsize_tag* box);
void extent_of_points(const zcoord_tag* p, const zcoord_tag* q, zsize_tag* out);
void extent_add_point(const zcoord_tag* p, zsize_tag* box);
void extent_union(const zsize_tag* source, zsize_tag* target);
void extent_grow(const zsize_tag* source, float margin, zsize_tag* out);
bool extent_overlap(const zsize_tag* a, const zsize_tag* b);
bool extent_same(const zsize_tag* a, const zsize_tag* b);
bool extent_compare(const zsize_tag* a, const zsize_tag* b);
void extent_transform(const ztransform_tag* t, const zsize_tag* box, zsize_tag* out);
void extent_untransform(const ztransform_tag* t, const zsize_tag* box, zsize_tag* out);

// ---- Item extents ----

// Extent by kind; a text's box is the one it was last measured with
// (item_extent_ex in kernel/model measures it first), narrowed unless `full`.
void item_extent_full(zitem* item, bool full, zsize_tag* out);
void item_extent(zitem* item, zsize_tag* out);
void itemlist_extent(zitem* list, zsize_tag* out);
void itemlist_extent_xform(const zitem* list, const ztransform_tag* t, zsize_tag* out);
void seg_extent(const zgeomline_tag* seg, zsize_tag* out);
void bezier_extent(const zbezier* bezier, zsize_tag* out);
// Points where x or y is extreme inside the curve (at most 4); returns their number.
int bezier_axis_points(const zbezier* bezier, zcoord_tag* out);
void plottext_corners(const ztextplace* place, int just, zcoord_tag out[4]);
// The corner box, narrowed by 0.42 * size on all sides unless `full`.
void plottext_extent(const ztextplace* place, int just, bool full, zsize_tag* out);
void arrow_extent(const zarrowitem* arrow, zsize_tag* out);
void dim_extent(const zdimitem* dim, zsize_tag* out);
void picture_extent(const zimageitem* picture, zsize_tag* out);
void window_extent(const zfilewinitem* window, zsize_tag* out);

// ---- Hit tests (true when the object touches the box) ----

bool item_in_box(const zitem* item, const zsize_tag* box);
bool seg_in_box(const zgeomline_tag* seg, const zsize_tag* box);
bool line_in_box(const zgeomline_tag* seg, const zsize_tag* box);
bool arc_in_box(const zgeomline_tag* seg, const zsize_tag* box);
// One axis-parallel box edge from p0 to p1 against an arc.
bool arc_edge_cross(const zcoord_tag* p0, const zcoord_tag* p1, const zgeomline_tag* arc);
bool arc_contains_point(const zcoord_tag* p, const zgeomline_tag* arc);
bool points_line_in_box(const zcoord_tag* p, const zcoord_tag* q, const zsize_tag* box);
bool arrow_in_box(const zarrowitem* arrow, const zsize_tag* box);
bool bezier_in_box(const zitem* item, const zsize_tag* box);
bool plottext_in_box(const zplottext* text, const zsize_tag* box);
bool conline_in_box(const zconline* con, const zsize_tag* box);
bool conline_crosses_box(const zsize_tag* box, const zcoord_tag* point, const zcoord_tag* dir);
void conline_clip_box(const zconline* con, const zsize_tag* box, zgeomline_tag* out, bool* hit);

// Small point list of box_point_add: the box and up to 4 points.
struct zboxpoints {
    zsize_tag box;
    int count;
    zcoord_tag pts[4];
};
void box_point_add(float x, float y, zboxpoints* list);
// Inserts t into the ascending array when 0 < t < 1.
void param_insert_sorted(float t, float* array, int* count);
