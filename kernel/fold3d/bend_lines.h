// Bend lines of curved faces: the straight lines a curved face bends along
// (the rulings of its strips, or for a face resolved through its partner the
// lines joining its two main fold lines), clipped to the face's inner
// polygon, respaced and tidied, and the bend-line step the face mesh divides by.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zface;
struct zfold;
struct zfolddesign;
struct zcurvedface;
struct zcurvedstrip;

// The step of a face whose bends give no measure of their own.
constexpr float bend_step_default = 60.0f;

// How the folds of a face lie: up to four groups of folds on one straight
// line, each with its first fold as representative.
struct zfoldlayout {
    int32_t ngroups;
    zfold* groups[4];
};

// The bend lines of the face clipped to the inner polygon (a new list, empty
// for a face that is neither curved nor of kind 4); in a tear-away design a
// strip keeps at most six rulings (its count is lowered for good).
zitem* face_bend_lines(const zfolddesign* design, zface* face, const zitem* inner);
// The lines between corresponding vertices of the two main fold lines of a
// kind-4 face; only the items both lines have are paired, and a face with
// fewer than two kind-4 folds gets none.
zitem* kind4_face_bend_lines(const zfolddesign* design, zface* face, const zitem* inner);
// True when the line a-b is a bend line of the strip.
bool strip_line_keep(const zcurvedface* curved, const zcurvedstrip* strip, const zcoord_tag& a,
                     const zcoord_tag& b);
// Ends every line at its farthest crossing with the inner polygon, or 5 from
// its start when it crosses nothing; the starts stay.
void bend_lines_clip_to_outline(const zitem* inner, zitem* lines);
// Replaces the lines by evenly spaced ones between the first and the last
// and updates the step (kept when one line is left to divide by); false when
// the lines were left as they were.
bool bend_lines_respace(const zfolddesign* design, const zitem* inner, int nfirst, float* step, zitem** lines);
// Every item lengthened by d at both ends.
void lines_extend_ends(float d, zitem* list);
// Drops lines at the polygon's border or shorter than 2, snaps ends within x
// to polygon vertices, adds lines at joints of like-typed fold items and
// clips everything to the polygon.
void bend_lines_tidy(const zitem* inner, float x, zitem** lines);
// The first item with its start or end within 0.03 of p, else null.
zitem* lines_find_near_point(zitem* list, const zcoord_tag& p);
// Sets the face's bend-line step from its fold slots (60 where they give no
// measure); nothing for a face without curved record.
void curved_face_step(const zfolddesign* design, zface* face);
// True when the n folds lie simply: not too close end to end, in at most two
// straight groups of at most two; fills the layout for two to four folds.
bool face_folds_simple_layout(const zfolddesign* design, const zface* face, zfold* const* folds, int n,
                              zfoldlayout* layout);
// Folds grouped in the design's fold-group chain.
int folddesign_group_count(const zfolddesign* design);
