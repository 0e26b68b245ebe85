// Faces and folds of a folded design made ready for a rebuild: outline edges
// forced to cuts and the hinges given back their fold types, faces cut only
// by torn lines marked, and the crease profiles of the folds laid out again
// with the members of a collinear set following their main fold.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zfolddesign;

// In each face outline every item whose rule type is not 1, 99, 102 or 105
// becomes a cut (type 1), except type 261 and, on a face whose holes hold a
// type-107 item, type 107; the retyped items are handed to
// folds_rebuild_hinges, which gives those lying along a fold its types back.
void faces_force_cut_edges(zdoc_tag* doc, zfolddesign* design);
// Rebuilds the hinge of every fold (fold_hinge_build with the items), first
// the folds marked inner, then the others.
void folds_rebuild_hinges(zdoc_tag* doc, zfolddesign* design, zitem* const* items, int count);
// The crease profiles made again: resampled over the fold chain, the bend
// records relaxed over the band (mode 2), resampled over the glue folds;
// then every fold of a collinear set (fold kind 2 or 4) copies into its one
// (kinds 1 and 3) or two profile entries the points of its main fold's
// first entry lying between its own ends, ordered along the main fold; the
// tube mechanisms' corners are solved again from their folds, and the
// hinges rebuilt with the faces' visited marks cleared before and after.
void design_crease_profiles_rebuild(zdoc_tag* doc, zfolddesign* design);
// Marks the faces cut only by torn lines: a face whose outline has items,
// all of rule type 4 or 9, and whose items' start points have no outline
// item of another face (of a type other than 4 and 9, lying in the face's
// extent box grown by 0.005) within 0.05, gets side_mode 1 when it has a
// type-4 item, else 2. Returns the last mark made, 0 when none.
int16_t faces_mark_torn(zfolddesign* design);
