// Measures of curve items: the length of a line, arc or bezier item and of a
// list, points and tangents at parameters, and the nearest point of an item.
#pragma once

#include <cstdint>

struct zitem;
struct zbezier;

// Stored segment length for a line/arc; the bezier length rule for a bezier
// (chords corrected by the local curvature); 0 for other kinds.
float item_length(const zitem* item);
float itemlist_length(const zitem* list);
float bezier_length(const zbezier* bezier);

struct zcoord_tag;

// The point of the bezier at parameter t (0 its start, 1 its end), in
// single precision.
void bezier_point_at(const zbezier* bezier, float t, zcoord_tag* out);
// The point of the item at t = 0.5 of its parametric form.
void item_mid_point(const zitem* item, zcoord_tag* out);
// The unit tangent at t (zero for a bezier standing still there).
void item_dir_at_param(const zitem* item, float t, zcoord_tag* out);
// Dot product of A's tangent at its end and B's tangent at its start: 1 for a smooth join.
float item_pair_turn_dot(const zitem* a, const zitem* b);
// Squared distance from p to the nearest point found on the bezier by a
// sampled search refined until the sample spacing is below the tolerance;
// t and the point found go out.
float bezier_nearest_point(const zcoord_tag* p, float tolerance, const zbezier* bezier, float* t,
                           zcoord_tag* foot);
// Nearest point of a line/arc or bezier item, clamped to its ends: the foot,
// its distance along the item and its distance from p. Other kinds give the
// distance 1e10 (they never compete as nearest).
void item_nearest_point(const zcoord_tag* p, const zitem* item, zcoord_tag* foot, float* along,
                        float* dist);
// Unclamped projection: a line/arc by seg_project_point (signed offset), a
// bezier by its nearest point (offset = its distance; 1e10 and along 0 when
// nothing was found).
void item_project_point(const zcoord_tag* p, const zitem* item, zcoord_tag* foot, float* along,
                        float* offset);

// Unlinks and frees the curves of the list shorter than the limit (count, when
// given, receives how many, at most 32767); the tiny forms use the point
// tolerance.
void itemlist_drop_short(zitem** head, int16_t* count, float limit);
void itemlist_drop_tiny(zitem** head);
void itemlist_drop_tiny_n(zitem** head, int16_t* count);
