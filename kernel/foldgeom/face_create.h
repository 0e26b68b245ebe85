// Faces and folds made while the fold model adjusts a design: a new face of a
// folded design with its sections in the 3D workspace and its share of the
// print items, the copy of a print tree restricted to a box, a new fold
// between two faces, and the side of a face outline a point lies on.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zfolddesign;
struct zface;
struct zfold;

// Appends a new face to the design (face count raised by one) whose outline is
// the given list (consumed: the items move into the face's "OUTSIDE" section and
// the face's outline threads them again). The face gets "FACE<n>" at order 10 n
// under the design's section, the identity frame, and a copy of the print tree
// limited to the box of the print tree (use_print_extent set) or of its own
// outline, widened by 0.005; its clip sections and print sections are then set
// up and every face of the design finds its section again.
zface* face_create(zdoc_tag* doc, zfolddesign* design, zitem* outline, const zitemtree* print,
                   bool use_print_extent);

// A copy of the node limited to the box: an item leaf is copied; a section is
// copied with its header, keeping every item line and every sub-section whose
// extent meets the box within 0.005 (copied the same way). Sub-sections named
// "F<number>" are numbered again F1, F2, ... in line order at lines 100, 101, ...
// Null for a null node.
zitemtree* section_copy_in_box(const zitemtree* node, const zsize_tag* box);

// A new flat fold (angle pi, edge kind 5) from start to end between faces a
// and b: its line is one new line item of the rule type, its ends, direction
// and mid point set from it. Linked after `after`, or at the head of the
// design's fold chain when `after` is null; the fold count is raised by one.
zfold* fold_between_faces(zfolddesign* design, zface* a, zface* b, const zcoord_tag* start,
                          const zcoord_tag* end, zfold* after, int16_t rule_type);

// 1 when the point, seen from its foot on the nearest item of the chain, lies
// against the right-hand normal of the outline item nearest to that item's
// middle (outside a clockwise outline); 0 otherwise, also for an empty chain
// or outline.
uint8_t point_outside_face(const zitem* outline, const zitem* items, const zcoord_tag* point);
