// Points, vectors and angles: the plane-geometry rules every other geometric
// routine inherits (when two points are the same, how a distance is taken,
// how angles are measured and reduced). All routines are pure and allocate nothing.
#pragma once

#include "kernel/core/geom_types.h"

struct zdimitem;

// |x1-x2| < 0.005 and |y1-y2| < 0.005, both strict.
bool point_same(const zcoord_tag* p, const zcoord_tag* q);
bool point_same_xy(float x1, float y1, float x2, float y2);
// True when point_dist of the two points is below the limit.
bool point_within(const zcoord_tag* p, const zcoord_tag* q, float limit);
// Distance with exact axis-parallel shortcuts; otherwise sqrt in double, stored as float.
float point_dist(float x1, float y1, float x2, float y2);
void point_delta(const zcoord_tag* p, const zcoord_tag* q, zcoord_tag* out);
zcoord_tag point_mid(zcoord_tag p, zcoord_tag q);
// Distance |q-p| and unit vector (q-p)/distance, or (0,0) below 0.005.
void point_unit_dir(const zcoord_tag* p, const zcoord_tag* q, zcoord_tag* unit, float* dist);
// Distance out; unit vector returned, or (0,0) when the points coincide exactly.
zcoord_tag point_unit_dir_xy(float x1, float y1, float x2, float y2, float* dist);
// Distance and direction angle in [0, 2*pi) of q-p; angle pi/2 below 1e-6.
void point_polar_to(const zcoord_tag* p, const zcoord_tag* q, float* dist, float* angle);
void vec_polar(double x, double y, float* length, float* angle);
void point_polar_offset(const zcoord_tag* p, float d, float a, zcoord_tag* out);
zcoord_tag* point_add_scaled(const zcoord_tag* p, float vx, float vy, float s, zcoord_tag* out);
zcoord_tag vec_from_angle(float a);
zcoord_tag vec_add(zcoord_tag u, zcoord_tag v);
zcoord_tag vec_scale(float s, zcoord_tag v);
zcoord_tag vec_rotate(zcoord_tag v, float a);
float vec_dot(zcoord_tag u, zcoord_tag v);
// u.x*v.y - u.y*v.x: positive when v lies counter-clockwise of u.
float vec_cross(const zcoord_tag* u, const zcoord_tag* v);
// Snaps a direction within 1e-5 of an axis onto that axis.
void dir_snap_axis(float* x, float* y);
// The angle reduced into (-pi, pi].
float angle_norm_pi(double a);
bool angle_same_mod2pi(float a, float b);
// Index of the nearest multiple of 90 degrees (no wrap: 315 and above give 4).
int angle_quadrant(float degrees);
// Distance of (a along, c across) from the span [0, L] of an axis.
float span_point_dist(float length, float a, float c);
float point_param_on_chord(const zcoord_tag* p, const zcoord_tag* q, const zcoord_tag* r);
// Intersection of the line P + s*u with Q + t*v; 0 (out untouched) when parallel.
int line_line_intersect(const zcoord_tag* p, const zcoord_tag* u, const zcoord_tag* q,
                        const zcoord_tag* v, zcoord_tag* out);
bool point_in_rotated_box(const zcoord_tag* p, const zcoord_tag* m, float w, float h,
                          const zcoord_tag* u);
// Strictly inside the box grown by the margin.
bool box_contains_point(const zcoord_tag* p, const zsize_tag* box, float margin);
// Vertex where the legs P1-P3 and P2-P4 of an angle dimension meet (P1 when parallel).
void angledim_vertex(const zdimitem* item, zcoord_tag* out);
