// End bridges of older workspaces: a rule whose bridges sat at its ends was
// stored shortened by the bridge width with a count of 252 (a bridge at the
// start), 253 (at the end) or 254 (at both ends); these turn it back into the
// full rule with explicit bridges at its ends.

#pragma once

struct zlineitem;
struct zbridgework;

constexpr int BRIDGE_END_START = 252;
constexpr int BRIDGE_END_END = 253;
constexpr int BRIDGE_END_BOTH = 254;

// For a work record whose count is 252 to 254 (width: the gap width), extends
// the line at those ends by the gap width again and makes the record a
// pattern of explicit positions with one or two bridges centred half a gap
// width from the ends. Other counts are left as they are.
void bridge_end_gaps_restore(zlineitem* line, zbridgework* work);
