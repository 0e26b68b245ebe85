// The string of a two-arm glue mechanism shown as a 3D solid: a tube of
// twelve-sided cross-section swept along a loop of two straight legs joined
// by a half circle, held by a folded design of its own, and that design's
// frame on the panel carrying the string. Also the sweep placement of a
// cross-section ring at a distance along a flat path segment.
#pragma once

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zmechanism;

constexpr int string_sides = 12;
constexpr int string_arc_steps = 50;
constexpr int string_rings = string_arc_steps + 3;
constexpr int string_vertices = string_rings * string_sides;
constexpr int string_quads = (string_rings - 1) * string_sides;

// The folded design showing the string of the mechanism's arm (1 or 2), or
// null: the design of the arm's glue area's partner when it has one (its
// solid reused), else a new design appended to the fold model holding a new
// solid (arm 1: named after the design's document with "_String", its mesh
// swept now; arm 2: arm 1's solid). A glue area not yet attached takes the
// result as its partner design and, on a panel between two or more folds,
// the string is placed on it and the area attached. A glue area without a
// partner on a panel of fewer than two folds gives null. The arm's
// string_design is set to the result.
zfolddesign* mechanism_string_build(zdoc_tag* doc, zfolddesign* design, zmechanism* mechanism, int arm);

// The count points and vectors (three floats each) carried into the plane
// across the segment at the distance along it: x across to the right of the
// segment's direction, y up (z), z along it, the origin at the segment's point
// at that distance. Points are moved to it, vectors only turned.
void section_sweep_place(const float* points, const float* vectors, int count, const zgeomline_tag* seg,
                         float distance, float* out_points, float* out_vectors);

// The frame of the arm's string design on the face carrying it: spanned by the
// mapped points (glue_x -+ glue_mid) at the face's top and at glue_y, moved
// down by half the glue span along the face's normal, then carried by the
// face's frame. The face's dimples are placed first. With refine the normal
// is the bent panel's there (face_normal_bent) rather than the mapping's.
void string_design_place(zfolddesign* design, zface* face, zmechanism* mechanism, int refine, int arm);

// Places both string designs of the design's last active mechanism of kind
// 1 (string_design_place on face1 for arm 1, face2 for arm 2), and each
// arm's glue area on its string design. No such mechanism: nothing happens.
void mechanism_strings_place(zfolddesign* design, int refine);
// mechanism_strings_place with refine 1, for a design with mechanisms in
// its folded state (state_flag).
void mechanism_strings_place_if_placed(zfolddesign* design);
