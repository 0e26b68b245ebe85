// The rolling start of a fold animation: a design whose first animation
// instruction begins with T is rolled up from a labelled fold. The faces met
// on the straight way from the far side of the design to that fold form the
// roll; its last face (form T) or its middle face (form T2) is cut so that
// the roll can close, and the new face becomes the base face.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;

// One face of a roll with the fold that leads on to the next entry (null for
// the last).
struct zrollentry {
    zface* face;
    zfold* fold;
    int32_t spare;
};

// A roll. The caller clears it, fills design, start_face, start and target,
// and releases it with roll_free.
struct zroll {
    zrollentry* entries;       // heap array of capacity entries (owned)
    int32_t count;
    int32_t capacity;          // room: the faces found plus two
    int32_t split_index;       // form T2: the entries kept from the start
    int16_t has_target;        // 1: a one-face roll is cut across start -> target
    zfolddesign* design;
    zface* start_face;         // the face under start
    zcoord_tag start;          // on the start face, the far side from target
    zcoord_tag target;         // middle of the labelled fold, design coordinates
    zcoord_tag direction;      // unit, start to target
    float length;              // start to target
    float depth;               // tuck-panel depth of the start face from start along direction
};

// Frees the entry array and clears the count.
void roll_free(zroll* roll);

// Runs the T instruction of the design's animation ("<prefix>I1$" of the
// document, "FOLDA." for ordinal 1 and "FOLDA.D<n>." for the others) when it
// begins with T, suppress is 0 and the document has an "ANIM." record: form
// T2 (second character 2) adds two closing folds across the middle face,
// form T one closing fold across the last face. Without a labelled fold or a
// roll nothing changes. Sets no message code.
void roll_instruction_apply(zdoc_tag* ws, zdoc_tag* doc, int32_t suppress, zfolddesign* design);

// Fills the roll's face path from its start face and start and target
// points: when the start lies on a fold of the start face, the face of that
// fold whose far end along the path is nearer the target starts the roll;
// then the faces met along the line start -> target, each with the fold that
// the line crosses into the next (a face is met once). direction, length and
// has_target (start and target more than 0.005 apart) are set, and depth, the
// panel depth of the start face entered at start along the direction (0
// without a target). A design cut into pieces takes the start face as its
// base face. Returns the entries, or
// null (roll unchanged apart from those values) without a start face.
zrollentry* start_fold_place(zdoc_tag* ws, int32_t ignored, zroll* roll);

// Cuts a strip 1 wide off the far end of the roll's last face, across the
// direction of the fold into it (of start -> target, or of the chord of the
// arc nearest start of a circle clipped to a lone face), joined by a new
// fold of rule type 206 named by the instruction text. The strip becomes the
// base face and the last entry of the roll. False, nothing changed, when the
// cut finds no two crossings.
bool roll_close_single(zdoc_tag* ws, const char* instruction, zroll* roll);

// Cuts the roll's middle face (the first entry whose fold lies beyond half the
// roll's length) across the roll in three: the side towards the start stays
// the face, a middle strip 1 wide and the far side become new faces, joined
// by two flat folds of rule type 206 at the head of the fold chain (named
// "T2..." and "T3..."); the strip becomes the base face and the entries are
// rebuilt with two more. False, nothing changed, when the cut lines do not
// cross the face.
bool roll_close_double(zdoc_tag* ws, zroll* roll);

// Longest fold name a roll gives, terminator included.
constexpr int ROLL_NAME_SIZE = 300;

// Names the fold after the label of the flat design's line at the position
// (design coordinates): the text when given, else prefix followed by the
// label. Without a label table in the fold model, without a label, or for a
// name that would not fit in ROLL_NAME_SIZE, the fold keeps its name.
void fold_name_from_label(zdoc_tag* ws, const zcoord_tag& position, const char* prefix, const char* text,
                          zfold* fold);
