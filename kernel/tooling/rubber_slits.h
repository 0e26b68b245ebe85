// Rubber pieces bent round corners carry slits: a straight cut (an item and
// its reverse, side by side) from the edge into the rubber. Laid flat, such a
// piece is cut along each slit on to the nearest corner, its parts are turned
// flat and joined again at the hinges where they were cut.

#pragma once

struct zdoc_tag;
struct zitem;
struct zitemtree;

// Puts each slit of the list back into the chain right after the item ending
// at the slit's start, followed by its reverse; slits whose start no item
// ends at are left out. The slits stay with the caller.
void rubber_slits_reinsert(zitem** chain, const zitem* slits);
// A loop left with a gap by a split: a pair of items going out and back from
// one end of the gap is removed, the slit lying on the pair is taken out of
// *slits (and freed), and the gap is closed by a slit line. Returns whether
// the loop was changed.
bool rubber_slit_split_tidy(zitem** loop, zitem** slits);
// The piece's outline laid flat: cut along its slits into parts joined by
// hinge lines, the parts turned flat and united at their hinges, the hinges
// removed. ring is set when the outline without slits is a ring of rubber
// edges behind a lead-in. Null when the piece has no slits or no part.
zitem* rubber_piece_split_flat(zdoc_tag* doc, zitemtree* piece, bool ring);
