// The state of automatic tack placement: the lines seen and committed, the
// spacing wanted and the lengths that decide which lines take a tack. The
// TACK stage of processed scans keeps one process-wide state, set when its
// scan begins from the document's variables.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;

struct ztackstate {
    zitem* pending;          // copies of lines seen since the last committed one
    zitem* committed;        // copies committed, in order
    zitem* committed_tail;   // the last of them while committed is not empty
    float carry;             // distance from the last tack to the end of the pending lines
    float spacing;           // distance wanted between tacks
    int16_t tack_type;       // rule type given to committed lines
    float preferred_length;  // line length from which a line scores fully
    float minimum_length;    // lines shorter than this never take a tack
    int16_t depth;           // section depth of the item stream
    uint8_t started;         // a tack has been placed
    float first_gap;         // distance from the start to the first tack
    float tail;              // length after the last tack on the last committed line
    uint8_t command_mode;    // 1 for the command, 0 for the stage
};

// The state of the TACK stage.
extern ztackstate tack_stage_state;

// Sets the stage's state for a new scan from "&STEP" (spacing), "&TYPE"
// (tack type, rounded), "&MINLEN" (preferred length) and "&ABSLEN" (minimum
// length) of the document, lengths times its unit factor, every other field
// cleared. A missing variable leaves "PV" and the first four characters of
// its name.
void tack_stage_setup(zdoc_tag* doc);
// Frees the lists the state still holds and clears it.
void tack_state_clear(ztackstate* state);
