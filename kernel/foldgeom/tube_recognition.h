// Tube recognition of folded designs: the four end panels of a tube, each
// hanging on the tube by one fold, are classified by their flat outlines into
// one of seven closure shapes (edge patterns tested in a frame laid on each
// panel's fold), and the matching closure builder records the closure. Also
// the reset of the working marks the fold walks leave on faces and folds.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zface;
struct zfold;
struct zfolddesign;

// One end panel handed to recognition: the face, the design owning it (the
// design of panel 0 is the one built) and the fold it hangs on. The ten
// further words travel with the record when two panels change places.
struct ztubepanel {
    zface* face;
    zfolddesign* design;
    zfold* fold;
    int32_t words[10];
};

// The result of one edge-pattern test: the outline points matched to the
// pattern's corners, in pattern order, and the number of corners.
struct zedgematch {
    zcoord_tag points[8];
    int32_t count;
};

// One panel found by the automatic search from the glue folds.
struct ztubeentry {
    zface* face;                  // the panel
    zfold* hinge;                 // the fold it hangs on, or null
    zface* face_b;                // the glue fold's other face, or null
    zfold* glue;                  // the glue fold, or null
    int32_t other_count;
    zface* other_faces[4];        // second face of each other neighbouring fold
    zfold* other_folds[4];        // the other neighbouring folds
    zitem* outline;               // the outline tested (freed before a search result is handed back)
    float area;                   // signed area of outline
};

// What one recognition hands the closure builders: the four outlines in the
// panels' frames (owned), the frames mapping flat coordinates into them, and
// the match records of the tests that succeeded.
struct ztubework {
    zitem* outlines[4];
    ztransform_tag frames[4];
    zedgematch matches[4];
};

// Shape codes of tube_recognise.
enum : int32_t {
    tube_shape_none = 0,
    tube_shape_first = 1,          // first family
    tube_shape_third_half = 2,     // third family, panel 0 of height W/2
    tube_shape_third_full = 3,     // third family, panel 0 of height W
    tube_shape_second = 4,         // second family
    tube_shape_third_half_mirrored = 5,
    tube_shape_third_full_mirrored = 6,
    tube_shape_second_mirrored = 7,
};

// Tests one outline (an item list in the panel frame, not changed) against a
// corner pattern and an edge pattern of the same length (at most 8), matched
// to the first n of the eight points. With mirror set the outline is tested
// mirrored in x. Fills the match and returns whether every corner and every
// edge passed: corner digit "1" within tol = 2 caliper + 1 of its point,
// another digit within tol + 0.14 of the longer neighbouring chord; edge
// digit "1" a straight run at least 80 % cut rule, "2" a straight run less
// than that, another digit a run that is not straight.
bool edge_pattern_match(const zitem* outline, float caliper, bool mirror, const zcoord_tag* points,
                        const char* corners, const char* edges, zedgematch* match);

// Classifies four panels (any other count gives 0 at once) into a shape code
// 0 to 7; panels 2 and 3 may come back exchanged. The outlines are the
// entries' when entries are given, else each face's second outline when it
// has one, else its outline. With mode above 0 a recognised closure is built
// into the design of panel 0 and its derived 3D data rebuilt. Sets no
// message code; panels that fit no shape leave the fold model unchanged.
int32_t tube_recognise(zdoc_tag* doc, ztubepanel* panels, int count, int mode, const ztubeentry* entries);

// Clears the visited mark and the rebuild flag of every face and the changed
// mark of the curved record of every fold of the work chain that has one.
void fold_marks_reset(zfolddesign* design);
// fold_marks_reset on the design of every linked-design node of the
// document's fold model.
void fold_marks_reset(zdoc_tag* doc);
