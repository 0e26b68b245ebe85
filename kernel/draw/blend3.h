// Three-line blend (BLEND3): the middle of three lines is replaced by the arc
// that touches all three, the outer two are trimmed to it. The arc is found
// by offsetting the three as one chain until the middle piece vanishes.

#pragma once

struct zitem;

// The handler: three positional line references. "UILDAT" for an item that
// is not a line or arc, "UILCON" when no blend exists; the document is
// unchanged on failure.
void blend3_cmd();

// Trims items[0] and items[2] to the blend arc and makes items[1] that arc.
// The items are copies owned by the caller; false (items unchanged in
// meaning, possibly reordered in direction) when there is no blend.
bool blend3_arc(zitem* items[3]);
