// Routines the builders of the fold model call on folds and faces: matching
// and deduplicating folds, giving collinear folds one angle, walking the
// face-fold graph, holding faces flat, and comparing bend parameters. Each
// is one pass with fixed tolerances and sets no message code.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/geom/coord3.h"

struct zdoc_tag;
struct zitem;
struct zcoord_tag;
struct zfolddesign;
struct zface;
struct zfold;

// Two five-float bend parameter blocks are equal when both are absent, or
// both present with the two positional values (words 0 and 1) less than
// 0.005 apart and the three angular values (words 2 to 4) less than 1e-5.
bool fold_params_equal(const float* a, const float* b);
// Two folds whose directions are parallel (|cos| above 0.98), that share an
// end point and join the same two faces get one angle: a flat fold (|angle|
// at least 3.1415827) takes the other's, else the other takes its.
void folds_align_collinear_angles(zfolddesign* design);
// The fold of the design whose line passes within 0.05 of the fold's mid
// point with the smallest distance + min(1, 0.01 x length difference).
zfold* fold_match_by_midpoint(const zfold* fold, const zfolddesign* design);
// Repeatedly: a fold whose line covers another fold's mid point, start and
// end (the other not longer than it plus 0.005) and joins the same two faces
// removes the other; a covered fold joining other faces stops the search.
// Returns whether one was removed.
bool folds_remove_duplicates(zfolddesign* design);
// Outline items of faces with a side value become code 4 (side 1) or 9
// (other sides), except code 99; every fold whose first line item is of
// code 4 or 8 and that has a face with a side value is held flat at pi.
void faces_hold_flat(zfolddesign* design);

// The state of a walk through the face-fold graph from one face: the faces
// and folds not reached yet and those reached, in the order reached.
struct zfaceswalk {
    zfolddesign* design;
    int32_t nfaces;
    int32_t nfolds;
    std::vector<zface*> faces_left;
    std::vector<zface*> faces_seen;
    std::vector<zfold*> folds_left;
    std::vector<zfold*> folds_seen;
};
// Fills the walk with the design's faces and folds and walks from the face
// (faces_component_walk); returns the number of faces reached.
int32_t faces_walk_start(zfolddesign* design, zface* face, zface* const* excluded, int32_t count,
                         zfaceswalk* walk);
// Moves the face from the faces not reached to those reached and goes on
// through every fold joining it. An excluded face (without a list: a face
// of kind 99) stops the walk; a face reached already is passed by.
void faces_component_walk(zfaceswalk* walk, zface* const* excluded, int32_t count, zface* face);
// Moves the fold to the folds reached and walks its two faces.
void folds_component_walk(zfaceswalk* walk, zface* const* excluded, int32_t count, zfold* fold);

struct zregion;

// The folds of the region whose line's mid point lies on the other region's
// path (0.005) move, in order, to the end of the other region's folds.
void folds_move_to_region(zregion* region, zregion* other);

// Resamples the crease profiles of the design's folds: in mode 1 those of
// the fold chain (every fold kind but 4), in mode 2 those of the glue-fold
// chain (fold kinds 1 and 3 only). Each profile entry gets at least four
// segments spread over the fold line between its two points (code-99 items
// left out, short runs smoothed at 0.04): every item at least one, by the
// running length; when the items cannot fit, the count becomes their sum.
// The entry's points (count + 1, each with its item's code, 0 for subtype
// 255) are rebuilt; in mode 1 the line of a fold of kind 1 or 3 becomes the
// straight lines joining them. Returns the mode.
int32_t crease_profiles_resample(zfolddesign* design, int32_t mode);

// For each fold of the face whose line holds items of code 103: its line,
// copied and run the way the face outline runs near the fold's mid point,
// is walked; at each joint between a code-103 item and another the outline
// item lying within 0.045 under the joint is split there, and the piece
// after the joint takes the code of the line item after it.
void fold_line_crease_types(zfolddesign* design, zface* face);

// ---- Tear strips and part lines ----

// The tear-away test of a point: some item of the design's tear-away
// contours passes within tol of it. False for a design without them.
bool tear_contours_near(const zfolddesign* design, const zcoord_tag* point, float tol);
// Only for designs with tear-away contours: the chain, when longer than
// caliper + 1, is cut where it turns by more than 30 degrees; true when the
// tear-away test (0.5) passes at the mid point of a piece longer than
// caliper + 1. The chain is not changed; the document and face are the
// caller's context.
bool tear_pieces_test(zdoc_tag* doc, const zfolddesign* design, const zface* face, const zitem* chain);
// Whether the face is a tear strip along its edges: with w = 2 x area /
// perimeter of its outline, when the cut (code 1) and connector (code 105)
// items together are longer than 0.8 w, their chains (cut at 50-degree
// turns) longer than 0.1 of the longest are tested, else the chains of its
// code-4 items; true when the tear-away test (2.2) passes at the mid point
// of a tested chain. carries_105 reports that such a chain held a code-105
// item. The line is the caller's context and not read.
bool face_tear_strip_test(zdoc_tag* doc, const zfolddesign* design, const zface* face, const zitem* line,
                          bool* carries_105);
// True when the list has an item of code 4 or 9 and every such item has its
// mid point within 0.02 of a code-4 or code-9 item of subtype 4 among the
// design's tear-away (part) lines.
bool items_on_part_lines(const zfolddesign* design, const zitem* list);

// On a design with an active kind-1 mechanism: the normal of the bent panel
// at the flat point, from its four neighbours at distance 1 in x and in y
// mapped onto the face (the fold model's flat-to-3D mapping, bends and all):
// the cross product of the x and the y difference, unit, turned to agree
// with the vector. False (out untouched) without such a mechanism or when
// the neighbours give no normal.
bool face_normal_bent(zfolddesign* design, zface* face, const zcoord_tag* point, const zcoord3* vector,
                      zcoord3* out);
