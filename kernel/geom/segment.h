// Line and arc segments: repair, measure and query of the segment record
// (zgeomline_tag), the construction-line form, the end points of items, and
// the small constructors of line, arc and circle items the kernel uses.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zconline;

// ---- Segment repair and construction (in place) ----

void seg_set_line(zgeomline_tag* seg, const zcoord_tag* p, const zcoord_tag* q);
// The zero-length segment at a point: start = end = centre = p, radius -1, sweep 0.
void seg_point(zgeomline_tag* seg, const zcoord_tag* p);
void seg_full_circle(zgeomline_tag* seg, float cx, float cy, float r);
// Moves start, end and centre by d; radius, sweep and length stay.
void seg_translate(zgeomline_tag* seg, const zcoord_tag& d);
// Arc from a chord and a signed sweep (a line when |sweep| < 1e-5).
void arc_from_chord(zgeomline_tag* seg, const zcoord_tag* start, const zcoord_tag* end, float sweep);
// Sets the sweep from start, end and centre in the sense of `sense` (its sign);
// the length is not touched.
void arc_set_sweep(zgeomline_tag* seg, float sense);
// Re-centres and re-sweeps an arc after its ends moved, keeping its sense.
void arc_recompute(zgeomline_tag* seg);
void seg_recompute(zgeomline_tag* seg);
void seg_recompute_or_line(zgeomline_tag* seg);
void item_seg_recompute(zitem* item);
void seg_from_conline(const zconline* con, zgeomline_tag* seg);
void seg_to_conline(const zgeomline_tag* seg, zconline* con);

// ---- Segment queries ----

float seg_start_angle(const zgeomline_tag* seg);
float seg_end_angle(const zgeomline_tag* seg);
void seg_start_dir(const zgeomline_tag* seg, zcoord_tag* out);
void seg_end_dir(const zgeomline_tag* seg, zcoord_tag* out);
void seg_dir_at(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* out);
// Unit normal to the right of travel.
void seg_normal_at(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* out);
void seg_point_at(const zgeomline_tag* seg, float d, zcoord_tag* out);
// Foot point, distance along from the start and signed offset of p with
// respect to the carrier (lines: positive left; arcs: positive outside).
void seg_project_point(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* foot,
                       float* along, float* offset);
// As seg_project_point, with a positive offset to the left of travel for arcs too.
void seg_project_point_left(const zgeomline_tag* seg, const zcoord_tag* p, zcoord_tag* foot,
                            float* along, float* offset);
void seg_x_range(const zgeomline_tag* seg, float margin, float* lo, float* hi);
void seg_y_range(const zgeomline_tag* seg, float margin, float* lo, float* hi);
// Quick overlap of the segment grown by the margin with a box.
bool seg_box_overlap(const zgeomline_tag* seg, const zsize_tag* box, float margin, bool quick);

// ---- Items ----

// Start (end) point of a line/arc or bezier item; every other kind gives
// (0, 0). Those kinds keep other fields where a bezier keeps its end points
// (a text its size and angle, an arrow its head size), and some records are
// smaller than a bezier, so their body is not read as one; callers that want
// the ends of arrows, dimensions or texts use item_end_points or
// itemlist_ends_any.
void item_start_point(const zitem* item, zcoord_tag* out);
void item_end_point(const zitem* item, zcoord_tag* out);
zcoord_tag item_start_point_val(const zitem* item);
zcoord_tag item_end_point_val(const zitem* item);
// Ends by kind (lines, beziers, arrows, dimensions); 0 for kinds without ends.
int item_end_points(const zitem* item, zcoord_tag* start, zcoord_tag* end);
void chain_end_points(const zitem* list, zcoord_tag* start, zcoord_tag* end);
void itemlist_ends_any(const zitem* list, zcoord_tag* start, zcoord_tag* end);
float item_start_dir_angle(const zitem* item);
float item_end_dir_angle(const zitem* item);
bool item_is_circle(const zitem* item);
zitem* itemlist_longest(zitem* list);
int16_t item_curve_type(const zitem* item);
int16_t item_curve_pointage(const zitem* item);

// ---- Item constructors (each allocates one item; header fields not named are 0) ----

zitem* item_new_line(const zcoord_tag* p, const zcoord_tag* q);          // type 14
zitem* item_new_line_xy(float x1, float y1, float x2, float y2);         // type 14
zitem* item_new_line_plain(const zcoord_tag* p, const zcoord_tag* q);    // type 0
zitem* item_new_line_typed(const zcoord_tag* p, const zcoord_tag* q, int16_t type, int16_t pointage);
// Null when |E-P| >= 0.005 and Q1 or Q2 lies 0.005 or more off the line P-E.
zitem* item_new_collinear_line(const zcoord_tag* p, const zcoord_tag* e, const zcoord_tag* q1,
                               const zcoord_tag* q2, int16_t type, uint8_t subtype, int16_t pointage);
zitem* item_new_circle(int16_t type, float cx, float cy, float diameter);
zitem* item_new_semicircle(const zcoord_tag* p, const zcoord_tag* q);
void item_copy_semicircle(const zitem* tmpl, const zcoord_tag* p, const zcoord_tag* q,
                          zitem** out, zitem** out2);
zitem* item_new_arc_radius(float x1, float y1, float x2, float y2, float r);
zitem* itemlist_add_line(zitem** head, int16_t type, const zcoord_tag* p, const zcoord_tag* q);
zitem* itemlist_add_seg(zitem** head, const zgeomline_tag* seg, int16_t type);
// Closed counter-clockwise loop of four lines P1->P2->P3->P4->P1 (type 14).
zitem* itemlist_new_quad(const zcoord_tag* p1, const zcoord_tag* p2, const zcoord_tag* p3,
                         const zcoord_tag* p4);
zitem* itemlist_new_ellipse(int16_t type, float x1, float y1, float x2, float y2);
