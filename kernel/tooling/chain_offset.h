// Offsets of section outlines: a closed chain of lines and arcs moved
// outward or inward by a distance, its corners joined again where the moved
// neighbours meet, and the result retyped; for stripping holes and board
// edges the hole modifiers are merged in first.

#pragma once

struct zitem;
struct zcontour;

// Appends to *out a copy of the chain offset by distance (a positive
// distance enlarges a closed chain of lines and arcs, whatever its
// orientation; for section codes 175 and 176 the modifier contours are
// applied first) and retyped: items of the section code get the new code and
// pointage, with section code 92 type 95 becomes 177, with section code 12
// and new code 171 type 4 becomes 171. When nothing is left of the offset,
// nothing is appended. Any other chain is copied with the new code and
// pointage. The chain itself is left as it is.
void section_outline_offset(const zitem* chain, int section_code, int new_code, int pointage, float distance,
                            const zcontour* modifiers, zitem** out);
