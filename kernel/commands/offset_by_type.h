// Offset by line type: a closed chain whose marked items move by a distance
// chosen by their line type (cut, varnish or other) while unmarked items stay,
// the moved runs joined again at their corners. Bleed lines, varnish margins
// and panel insets use it.
#pragma once

#include <cstdint>

struct zitem;

constexpr int16_t OFFSET_TYPE_CUT = 1;
constexpr int16_t OFFSET_TYPE_VARNISH = 85;

// Offsets the closed chain in place. An item with a pointage other than 0
// moves by cut - base (line type 1), varnish - base (type 85) or other - base
// (any other type), positive to the right of travel (a counter-clockwise
// chain grows); unmarked items move by 0. Runs of one distance are offset as
// pieces and each piece is joined to the next by cutting both at their
// crossing, extending them to meet, or bridging the gap. An unmarked chain
// comes back unchanged; the result may be empty when every piece vanished.
// Sets no message code.
void chain_offset_by_type(float base, float cut, float other, float varnish, zitem** chain);
