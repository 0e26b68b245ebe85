// Outline loops of a design to fold: open cut chains running across an
// outline split it into the outlines of the parts that fold apart, and
// outlines that cross themselves lose the small ears between the crossings.
#pragma once

struct zitem;
struct zloop;

// Point distance within which a chain end counts as lying on an outline.
constexpr float OUTLINE_END_TOL = 0.005f;

// The point halfway along the chain (its length measured item by item).
bool chain_half_point(const zitem* chain, float* x, float* y);

// Joins the open chain (consumed on success) into the closed loop when both
// its ends lie on the loop's chain and its half point inside it: the loop
// keeps its part from the chain's end round to its start closed by the
// chain, and a new loop, returned, gets the other part closed by a reversed
// copy of the chain. Null, with chain and loop untouched, when it does not
// join. Both loops keep the loop's direction.
zloop* open_chain_join(zloop* loop, zitem** chain);

// Joins every open chain of the open list that runs across one of the
// closed loops into it, in up to three passes while chains join; the new
// loops follow the loop they were cut from, the chains joined leave the open
// list. Returns how many joined.
int open_chains_join_all(zloop** loops, zloop** open);

// Cuts out of the chain the ears between crossings: after an item that
// ends at a crossing (its line type marked by the crossing split), the items
// up to the next one ending at that same point (within 0.005).
void chain_ears_remove(zitem** chain);

// Splits each loop's chain at its self-crossings (at most 10000); with four
// crossing points or more the ears are cut out. The cleaned chain replaces
// the loop's when it keeps at least 0.95 of its area, else the loop is
// dropped. True when the dropped loops are at least 0.2 of the length of the
// kept ones.
bool crossing_loops_clean(zloop** loops);
