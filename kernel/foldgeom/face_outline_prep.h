// Fold geometry services that prepare the faces of a folded design for
// meshing during the fold-model build: small detours cut out of the face
// outlines, the clean outline of a face with its inner loops and its inner
// cut lines joined into chains, and the preset angles of rule types.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zfolddesign;
struct zface;

// Where an outline comes back within 0.035 of an item's end after more
// than 0.2 of length and goes on straight from there (dot product above
// 0.92), the items between are cut out. True when it cut something.
bool outline_cut_short_loops(zitem** outline);
// outline_cut_short_loops on every face of the design (the item trees are
// rebuilt where the outline changed).
void faces_cut_short_loops(zfolddesign* design);
// Replaces the face's outline by its clean outline with the board caliper as
// offset, its holes by the inner loops that do not touch it, and its inner
// cut lines by their chains joined across gaps of 0.2 x caliper + 0.1.
// Returns the number of those chains; with mode 0 more than 500 give 0 and
// the inner lines are dropped.
int32_t face_outline_and_holes_build(zdoc_tag* ws, zfolddesign* design, zface* face, int32_t mode);
// For every fold whose line has an item coinciding with an item of the
// list: the item's rule type gives the fold a preset angle (notch rules: the
// angle in degrees, negated when the rule names a side other than the item's
// pointage; the fold is reversed and its line made type 8 for a negative
// angle, type 2 otherwise) or, for a recompensation rule, the radius ratio.
void folds_apply_rule_presets(zdoc_tag* doc, const zitem* items, zfolddesign* design);
