// The board a design is made of, as its "BRD." variables describe it: the
// liners and mediums of its build-up with their calipers and colours, the
// flutes of the mediums, and the flat values a folded design copies whole.
#pragma once

#include <cstdint>

struct zdoc_tag;

constexpr int BOARD_LINERS = 5;
constexpr int BOARD_MEDIUMS = 5;   // four mediums and the "3B" liner in slot 5
constexpr int BOARD_FLUTES = 4;

// One layer of the build-up: its position (derived by the flute geometry),
// caliper and colour.
struct zboardlayerrec {
    float position;
    float caliper;
    int32_t colour;
};

// One flute of a medium: a value the flute geometry derives, height, pitch.
struct zboardflute {
    float derived;
    float height;
    float pitch;
};

struct zboard {
    float outer_imh;
    float inner_imh;
    int16_t onp, inp, enp;
    int16_t nliners;
    int16_t nmediums;
    int16_t has_lin3b;
    int16_t wopt;
    float total_height;       // derived by the flute geometry
    float wghara;
    zboardlayerrec liners[BOARD_LINERS];
    zboardlayerrec mediums[BOARD_MEDIUMS];
    zboardflute flutes[BOARD_FLUTES];
    // The length over which the corrugated edge repeats, set when the edge
    // profile is drawn; the first doubles as the mark of a completed build-up.
    float repeat_length[2];
};

// Zero-fills the board and reads it from the document's "BRD." variables:
// liners from 1 while "BRD.LIN<n>.CAL" exists (a liner whose "BRD$" text is
// missing or empty keeps its caliper and ends the list), mediums likewise,
// the "3B" liner into medium slot 5. Sets no message code.
void board_read_layers(zdoc_tag* doc, zboard* board);
