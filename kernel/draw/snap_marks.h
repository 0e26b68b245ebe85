// Snap marks and pointer tracking of the drag tool's snap engine: temporary
// construction lines on the current view through points the pointer rested
// on (horizontal and vertical, tangents, normals), carrier lines of picked
// lines, alignment lines level with the ends of items, and the arcs the
// pointer passed over. The pointer history and the anchor are process-wide;
// marks and acquired arcs belong to the view. The clock is timeGetTime of
// platform/win (only differences are used).

#pragma once

#include <cstdint>

#include "kernel/draw/snap_engine.h"
#include "kernel/core/geom_types.h"

struct zview_tag;

// Alignment tracking: both alignment bits of the view and a level of 1 or more.
bool snap_alignment_on(const zview_tag* view);
// Marks at rested points: a level of 1 or more and a mode other than "no marks".
bool snap_marks_on(const zview_tag* view);

// A new mark on the current view with a copy of the text and geometry, the
// anchor point and the section node and first placement of the result's item
// reference (res may be null). An alignment mark gets id -1 (view state 3),
// any other the mark counter (view state 2).
zsnapmark* snapmark_add(const zsnapresult* res, const zgeomline_tag& geom, zcoord_tag anchor, bool alignment,
                        const char* text);
// Drops every mark with a text and a negative id; with keep, a mark of id -2
// stays (and the view state becomes 3).
void snapmarks_drop_temporary(zview_tag* view, bool keep);
// Drops the marks with a text, an id of at least the counter less 1 and an
// anchor within 5 x tol of the current anchor (view state 1 when any went).
void snapmarks_drop_near_anchor(float tol);
// Appends a candidate for each mark of the current view whose carrier passes
// within tol of the point: a line or arc item carrying the mark's geometry
// (subtype 1 unless SNAPOPT_NO_CONLIKE), pointing back to the mark.
void snapmarks_as_candidates(zcoord_tag point, float tol, uint32_t options, zsnapcands* out);

// Switches the view's arc acquisition (off frees the list and gives 0) and
// writes, per acquired arc, its centre and, for a sweep below 0.9 pi, its
// apex; for the hit arc also its quadrant points on the arc. At most max points.
int snap_acquired_points(zview_tag* view, bool on, float tol, const zitem* hit, zcoord_tag* points, int max);
// Keeps, drops and adds the view's acquired arcs for the pointer (a picked
// arc joins at the front; never more than 9).
void snap_acquired_update(zview_tag* view, zcoord_tag point, float tol, const zsnapresult* res);

// The pointer history (12 entries with their times).
void pointer_history_add(zcoord_tag point);
void pointer_history_add_at(zcoord_tag point, uint32_t ms);
bool pointer_lingers(float tol);
// Empties the history and clears the anchor and the mark counter (1).
void snap_tracking_reset();

// Alignment marks at the start of an engine call.
void snap_alignment_marks(const zitemref* doc_ref, const zseldata* filter, const ztransform_tag& placement,
                          zcoord_tag point, float tol, uint32_t options);
// Marks at a rested point at the end of an engine call.
void snap_rested_marks(zview_tag* view, const zsnapresult* res, const zsnapcands& cands, zcoord_tag point,
                       float tol, uint32_t options);

// Arc helpers shared by the engine and the marks.
double snap_arc_param(const zgeomline_tag& s, zcoord_tag p);
zcoord_tag snap_arc_point(const zgeomline_tag& s, double t);
zcoord_tag snap_arc_apex(const zgeomline_tag& s);
zcoord_tag snap_quadrant_point(const zgeomline_tag& s, int q);
bool snap_quadrant_on_arc(const zgeomline_tag& s, int q, float tol);

// The view's extent in model units, set by the drag tool with its view
// position: alignment marks search bands across it (none while it is empty).
void snap_view_extent_set(const zsize_tag& box);
