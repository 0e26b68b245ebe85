// The side sections a fold preparation hangs under its work section besides
// the creases: the arrows of arrow sections exploded one sub-section an arrow
// ("PARROWS"), the tear tapes as coloured strips ("TAPES"), and the contour
// list of tear and label lines that the build and the crease clean-up read.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zcontour;
struct zdoc_tag;
struct zitem;
struct zitemtree;

constexpr float ARROW_SIZE_MIN = 0.2f;       // arrow size written into the headers at least
constexpr float ARC_STRAIGHTEN_RADIUS = 50;  // notch arcs tighter than this become chords

// A line item of radius above 0 and below 50 becomes the straight line
// between its ends; other items stay as they are.
void arc_straighten_small(zitem* item);

// The "PARROWS" node: one sub-section "A<n>" an arrow (orders 100, 200, ...),
// each holding one sub-section a group of the arrow's exploded lines, "F"
// for a filled head (stroke 10) and "S" otherwise, whose header gets the
// class value, the stroke and, below stroke 10, the arrow size (at least
// 0.2). Lines the explosion leaves outside a group join a last "S", so
// that no line of an arrow is lost. The
// arrow list is consumed; the caller inserts the node.
zitemtree* fold_arrows_section(zdoc_tag* doc, int16_t class_value, zitem** arrows);

// Tear tapes: the items are followed into chains (0.005); each chain becomes
// a sub-section "S<n>" at order n of a section "TAPES" (class 17) inserted
// under the parent at its last line + 10: items of line type 14, pointage 0,
// the section class 1000 + the colour of the chain's rule type added to the
// colour table of doc (its CMYK fitted from the packed RGB colour of the
// rule), stroke 1. The items are consumed; nothing is made for none.
void tapes_section_build(zdoc_tag* doc, zdoc_tag* rules, zitem** items, zitemtree* parent);

// The contour list of the preparation: the items are followed into chains
// of one line type and pointage (0.005); each contour keeps the line type in
// `type` and the label kind (the items' pointage) in `code`. The items are
// consumed; null for none.
zcontour* fold_contours_build(zdoc_tag* doc, zitem** items);
