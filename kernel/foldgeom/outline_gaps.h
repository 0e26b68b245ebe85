// Outline corners, gaps and offsets of the fold geometry: the face, bend and
// tear outlines taken from drawn designs seldom meet exactly; these routines
// close their gaps, join their corners, offset them with fallbacks and turn a
// face outline into the clean loop set the face mesh needs. The tolerances
// are part of the behaviour.
#pragma once

struct zitem;

// The face-outline clean-up before meshing: items of code 99 are left out
// and gaps up to 0.025 closed; the loops of the rest (mode 7, 0.005) are
// kept, at most 101 of them (while there are more, every loop whose |area| is
// at most 1.3 times the smallest goes), and become the chain (which gets its
// old items back when no loop is left). A non-empty chain's loops are then
// classified into inside and outside (0.02); with holes asked for, the loop
// sections that are neither the outer boundary nor outlines are dropped
// (outline_holes_collect). The chain is read back in line order and tangent
// neighbours joined within 0.02; an outline of open runs that gives no loop
// there is left as it was.
void face_outline_loops(zitem** chain, bool with_holes);
