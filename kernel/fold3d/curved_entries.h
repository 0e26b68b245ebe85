// The folds around a curved face as working entries: each fold's line on the
// face, its ends in the order the face outline passes them and its position
// along the outline. The strip division pairs folds from these entries and
// the strip transforms read them.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zface;
struct zfold;

// Most folds a face keeps around it.
constexpr int face_max_fold_entries = 100;

// One fold around a face.
struct zfacefoldentry {
    zfold* fold;
    const zitem* line;       // the fold's line on this face (merged line of a main fold's common face)
    zcoord_tag start;
    zcoord_tag end;
    zcoord_tag mid;
    zcoord_tag first;        // the line's ends in outline order
    zcoord_tag second;
    zcoord_tag line_start;   // the line's ends and middle (merged line for fold kind 3)
    zcoord_tag line_end;
    zcoord_tag line_mid;
    float position;          // distance along the outline to the point nearest mid
    float chord;             // distance between first and second
    float length;            // length of the line
    int16_t partner1;        // entry facing the first end, -1 none
    int16_t partner2;        // entry facing the second end, -1 none
    uint8_t reversed;        // the line runs against the outline
    uint8_t reversed2;       // reversed, toggled when a kind-3 fold's merged line runs the other way
};

// Fills the geometry of n entries from their fold and line, then sorts them
// by outline position when n > 2 (stable for equal positions).
void face_fold_entries_build(const zface* face, zfacefoldentry* entries, int n);
