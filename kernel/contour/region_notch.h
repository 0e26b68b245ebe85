// Region mode of the joined offset: the notch shapes made for the notch
// items (doubled items marked as notches) at the final assembly.
#pragma once

#include <cstddef>
#include <vector>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;

// The notch shape on the chord A to B (the notch lies to the right of A to
// B): an arc from B to A set M to the left of the chord, bulging back over it
// with the flank angle (a half circle at pi/2, flatter below, overhanging
// above) and flattened to depth E when it goes deeper, then the cross item
// from A + M*n to A - M*n. Without plain ends A and B are first set in by
// min(N, 0.4*L), the cross item (type 102) goes to *extra and a half circle
// of radius M about the set-in A takes its place in the shape. With split a
// flattened bottom longer than notch_min + 0.01 keeps a gap of notch_min.
// Shape items are type 103 with pointage 4; *shape gets them (appended).
void notch_shape_build(const zcoord_tag& a, const zcoord_tag& b, float depth, float angle, bool plain_ends,
                       bool split, zitem** shape, zitem** extra);
// The extent of the notch shape on (0, 0) to (length, 0) with plain ends.
void notch_shape_extent(float length, float depth, float angle, zsize_tag* extent);
// The two notch shapes of a notch item (set in from its ends by
// min(-E1, L/2 - 0.005)) appended to *shapes: the one from A to B with its
// flank angle turned from notch_angle toward pi/2 until it fits the room
// left by the collinear neighbours (null when none), the one back from B to
// A with notch_angle.
void region_notch_pair(const zitem* previous, const zitem* notch, const zitem* next, zitem** shapes,
                       zitem** extra);
// Pushes the outline's free items back from each notch item where they
// come within its push-back D = notch_base + shape depth over the notch's
// window along it (long free items near it are first cut into pieces of at
// most 0.3 times the window); *changed tells whether anything moved.
void region_notches_apply(zitemtree* union_tree, zitem** items, bool* changed);
// Moves the ends of the run of free items round v[nearest] (ends within
// depth of the notch item q and inside the window from..to) out from q by
// a depth bounded by the free room before the bands (half width step/2) of
// the union tree's items, and lowers q's shape depth to the room left.
void region_notch_cut(zitemtree* union_tree, std::vector<zitem*>& v, zitem* q, float from, float to, float depth,
                      float step, size_t nearest, bool* changed);
// Drops what follows last in the union list (the notch shapes of an earlier
// call), appends the notch shapes of every notch item both ways (plain ends,
// no split, notch_angle) and builds the list's tree (nodes only) again.
void region_notches_rebuild(zitem* union_list, zitem* last, zitemtree** union_tree);
