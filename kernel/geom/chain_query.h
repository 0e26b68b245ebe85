// Chain queries: the item and point of a chain nearest to a point, the point
// and direction at a distance along a chain, points offset beside segments,
// the pieces of a segment outside a rotated rectangle, the free run of a ray
// among items, and shape comparisons of items and chains. Chains are only
// read; where a working copy is needed it is made and freed again.
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/geom/pcurve.h"

struct zitem;
struct zdoc_tag;

// ---- Nearest points ----

// The item nearest to p (item_nearest_point; a strictly smaller distance
// replaces the best, which starts at 1e10), its foot and the distance along
// the chain to the foot. Null for an empty chain (outputs untouched).
zitem* chain_nearest_point(const zitem* chain, const zcoord_tag* p, zcoord_tag* foot, float* along);
// The nearest item by the same rule, the foot and the fraction of that item's
// length at which the foot lies.
zitem* itemlist_nearest_item(const zitem* list, const zcoord_tag* p, float* fraction, zcoord_tag* foot);
// The nearest item by the same rule, its foot, the distance along that item
// to the foot and the distance to p (1e10, foot untouched, for an empty list).
zitem* itemlist_nearest_foot(const zitem* list, const zcoord_tag* p, zcoord_tag* foot, float* item_along, float* dist);
// As chain_nearest_point for line/arc items, by seg_project_point with the
// foot clamped to the item's ends; items of type code 0 (and other kinds)
// neither compete nor count in the distance along.
zitem* chain_nearest_seg_point(const zitem* list, const zcoord_tag* p, float* along, zcoord_tag* foot);
// The smallest item_nearest_point distance over the list, 1e11 for an empty list.
float itemlist_min_dist(const zcoord_tag* p, const zitem* list);
float item_abs_dist(const zcoord_tag* p, const zitem* item);

// ---- Points at distances ----

// The first line/arc item whose cumulative stored length reaches d and on it
// the point at the rest of d; beyond the total the end of the last item
// (which is returned). Null for a chain without line/arc items.
zitem* chain_point_at(const zitem* chain, float d, zcoord_tag* out);
// The point at d along the chain moved by the offset to the left of travel;
// beyond the total the last segment is extended. An empty chain gives (0, 0).
void chain_point_at_offset(const zitem* chain, float d, float offset, zcoord_tag* out);
// Point and unit tangent at a distance along one item (a bezier through a
// temporary arc conversion mapped back to its own parameter).
void item_eval_at_length(zdoc_tag* doc, const zitem* item, float d, zpcurvepoint* out);
// The point at a distance along a chain of curve items and its direction;
// beyond the total the last item's end; an empty chain gives (0, 0) and (1, 0).
void chain_eval_at_length(zdoc_tag* doc, const zitem* chain, float d, zcoord_tag* point,
                          zcoord_tag* dir);

// A distance along a segment and an offset to the left of travel.
struct zsegoffset {
    float a0;
    float offset;
};
// The point at a0 + x along the segment moved by the offset to the left.
void seg_point_offset_at(const zsegoffset* rec, float x, const zgeomline_tag* seg, zcoord_tag* out);
// The same; at the segment's end (a0 + x >= length - 0.005) with a next item
// given, the offset follows that item's start tangent.
void seg_point_offset_at_joint(const zsegoffset* rec, float x, const zgeomline_tag* seg,
                               const zitem* next, zcoord_tag* out);

// ---- Rays and rectangles ----

// Distance from p along the unit direction v (and along -v when no item is
// excluded) to the nearest crossing with a line/arc item of the list other
// than the excluded one; crossings within 0.005 of p are ignored. The limit
// when nothing is crossed.
float ray_nearest_item_dist(const zitem* list, const zitem* excluded, const zcoord_tag* p,
                            float limit, const zcoord_tag* v);

constexpr int rect_split_outputs = 5;
// The pieces of the segment outside the rectangle of centre m, width a along
// the unit axis u and height b: their count is returned and set; pieces 1 to 5
// go to the outputs in order, and with fewer than three pieces the second
// output holds the last piece.
int seg_split_by_rect(const zgeomline_tag* seg, const zcoord_tag* m, float a, float b,
                      const zcoord_tag* u, int* count, zgeomline_tag out[rect_split_outputs]);


// ---- Shape comparison ----

// One kind, ends coinciding (point_same) in the same or the opposite
// direction, and coinciding midpoints.
bool item_same(const zitem* a, const zitem* b);
// The same with distances strictly below the tolerance.
bool item_same_tol(const zitem* a, const zitem* b, float tolerance);

struct ztransform_tag;

// Counts within 2, total lengths within 0.06, and all but a few items (fewer
// than one in six, at most 2) matched within 0.02, the unmatched ones lying
// within 0.025 of the other chain. An empty first chain passes.
bool chain_same_shape(const zitem* a, const zitem* b);
// chain_same_shape of a transformed copy of A and B.
bool chain_same_shape_xform(const zitem* a, const ztransform_tag* t, const zitem* b);
// Equal counts, total lengths within 0.06 and every item of A matched within
// 0.02 by an item of B of the same type code. An empty A passes.
bool chain_same_items(const zitem* a, const zitem* b);
bool chain_same_items_xform(const zitem* a, const ztransform_tag* t, const zitem* b);
// On copies of both joined tangentially (0.005, type 1): counts within 1,
// total lengths within x, and every curve item of A longer than x matched
// within x; false when no item is longer than x.
bool chain_same_joined(const zitem* a, const zitem* b, float x);
// Counts within 1 and the untransformed total lengths within x; then every
// curve item of the transformed copy of A longer than x matched within x by
// an item of B; false when no item is longer than x.
bool chain_match_xform_tol(const zitem* a, const ztransform_tag* t, const zitem* b, float x);
// chain_match_xform_tol with 0.02.
bool chain_match_xform(const zitem* a, const ztransform_tag* t, const zitem* b);
