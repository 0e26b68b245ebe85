// Plane constructions of the drag tool, the builtins and a few construction
// commands: direction angles, tangents to circles, arcs through points,
// intersections of lines given by point and angle, feet of perpendiculars,
// the corners and snap points of items, crossings of two segments with the
// side a trim keeps, and chains of connected lines. Pure functions except for
// one failure flag shared by the tangent and intersection constructions.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemref;
struct zrefset;
struct ztextplace;

// The shortest length a tangent construction works with.
constexpr float CONSTRUCT_MIN_LENGTH = 1.0f;

// The failure flag: set by constructions without a solution, cleared only by
// callers (and by arc_radius_through). Clear it before, test it after.
bool construct_failed();
void construct_failed_clear();

// Angle of the direction a -> b in [0, 2 pi); exactly pi/2, 3 pi/2, 0 or pi
// for (nearly) axis-parallel pairs.
float direction_angle(zcoord_tag a, zcoord_tag b);
// Where a tangent from p touches the circle of centre c and radius |r| (side
// by the sign of r). Fails (flag, p) from inside or too close; c for |r| < 1.
zcoord_tag tangent_point(zcoord_tag p, zcoord_tag c, float r);
zcoord_tag tangent_point_for(zcoord_tag p, zcoord_tag c, float r, zcoord_tag* out);
zcoord_tag tangent_arc_centre(zcoord_tag p, float angle, zcoord_tag q);
// Foot of q on the line a -> b with its distance along from a and its signed
// offset (positive to the left); a zero direction below 1.0 apart.
zcoord_tag line_project(zcoord_tag a, zcoord_tag b, zcoord_tag q, float* along, float* offset);
// Parallel or opposite directions fail (flag, p).
zcoord_tag lines_intersect(zcoord_tag p, float angle_p, zcoord_tag q, float angle_q);
zcoord_tag line_foot(zcoord_tag q, zcoord_tag p, float angle);

// The rotated box of a text or dimension text placed with a justification:
// its centre and corners c1 bottom-left, c2 top-left, c3 bottom-right, c4
// top-right in the text's own orientation.
void text_box(const ztextplace* place, int just, zcoord_tag* centre, zcoord_tag corners[4]);
// The characteristic corners of an item by kind; kinds without them leave
// the outputs unchanged.
void item_corners(const zitem* item, zcoord_tag* c1, zcoord_tag* c2, zcoord_tag* c3, zcoord_tag* c4);
// The point of the 3 x 3 grid of the item's corners (0 top-left .. 8
// bottom-right, 4 the centre); any other kind gives the top-left corner.
zcoord_tag item_snap_point(const zitem* item, int kind);
// As item_snap_point, but a section include of class 992 in the reference's
// section spans the grid with its extent.
zcoord_tag item_snap_point_framed(const zitem* item, const zitemref* ref, int kind);
zcoord_tag circle_quadrant_point(const zgeomline_tag* seg, int k);
zcoord_tag unit_vector(zcoord_tag v);

// The crossings (0..2) of the two segments' carriers through the
// intersection work area.
int segments_intersect(const zgeomline_tag* s1, const zgeomline_tag* s2, zcoord_tag* p1,
                       zcoord_tag* p2);
// The LEFT flag of the side rule for crossing s (0 first, 1 second) of two
// segments whose crossings lie in the intersection work area.
bool isect_side_left(const zgeomline_tag* s1, const zgeomline_tag* s2, int s);
// The crossing a trim between a and b takes, its side and whether a lies
// beyond it along s1. Returns the number of crossings.
int trim_intersection(const zgeomline_tag* s1, const zgeomline_tag* s2, bool keep_side,
                      zcoord_tag a, zcoord_tag b, zcoord_tag* taken, bool* side, bool* beyond);
bool common_tangent_normal(float r1, zcoord_tag c1, float r2, zcoord_tag c2, int which,
                           zcoord_tag* out);
// *r is negated first (in the caller's variable).
float tangent_direction(zcoord_tag p, float* r, zcoord_tag q);
zcoord_tag tangent_arc_through(zcoord_tag a, zcoord_tag b, float r, float angle, zcoord_tag* centre);
float arc_radius_through(zcoord_tag a, zcoord_tag b, float angle, zcoord_tag d);

// The chain of the referenced lines and beziers that begins at the point
// (copies, reversed where needed), or null when some cannot be joined.
zitem* chain_from_point(zcoord_tag point, zrefset* set);
// chain_from_point, plus the paths (relative to the document's position) of
// a referenced curve touching the chain's start and of one touching its end;
// each path buffer holds 4,096 bytes and is zero-terminated.
zitem* chain_from_point_ends(zcoord_tag point, zrefset* set, char* start_path, char* end_path);
// True when some item does not end where the next one starts (within 0.005
// per coordinate); false for an empty chain or a single item.
bool chain_has_gap(const zitem* chain);
