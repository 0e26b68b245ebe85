// Region mode of the joined offset: the notch shapes made for the notch
// items (doubled items marked as notches) at the final assembly.
#pragma once

#include "kernel/geom/geom_types.h"

struct zitem;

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
