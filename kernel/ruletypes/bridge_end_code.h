// End bridges written for older workspaces: a rule whose only bridges sit at
// its ends is stored shortened by the bridge width with the count 252, 253
// or 254 (see bridge_ends.h for the way back).
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zbridgework;

// For an explicit pattern (kind 3) with one bridge centred at w/2, one at
// L - w/2, or two at both places (within 0.005), cuts the gaps off the ends
// of the segment (a copy of the rule's) and sets *count to 252, 253 or 254.
// Any other pattern leaves segment and count alone.
void bridge_end_gaps_trim(const zbridgework* work, zgeomline_tag* seg, int16_t* count);
