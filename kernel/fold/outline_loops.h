// Outline loops of a design to fold: open cut chains running across an
// outline split it into the outlines of the parts that fold apart, and
// outlines that cross themselves lose the small ears between the crossings.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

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

// Joins the open chains of the open list into the closed loops they run
// across, in up to three passes while anything joins. A chain from a loop's
// outline to an inner loop (or to the ends of further chains) is followed
// along the inner loop to the next chain leaving it, and so on back to the
// outline, and the loop is cut along that path; of the two parts a thin one
// (an inward offset by 5 leaves less than half of its area) goes to
// *aside with the chains of the path instead of becoming a loop. Then inner
// loops touching an outline at two points or more are cut there into chains
// and joined the same way. New loops follow the loop they were cut from; the
// chains and inner loops used leave their lists. `inner` and `aside` may be
// null. Returns how many joins were made.
int open_chains_join_all(zloop** loops, zloop** open, zloop** inner = nullptr, zitem** aside = nullptr);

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

struct zcontour;

// ---- Contours of the cut lines

// Contour counts of the region build: above the first the contours are
// reduced to the second.
constexpr int OUTLINE_CONTOURS_MANY = 1400;
constexpr int OUTLINE_CONTOURS_KEEP = 1000;

// While more than `limit` contours remain and a pass removed one: the
// smallest closed contour (size width + height) sets the mark, and when it is
// below 1000 every closed contour smaller than 1.03 times it + 0.005 goes,
// as long as more than 20 remain. Returns how many went.
int contours_reduce(int limit, zcontour** contours);

// When the point lies within 0.01 of the chain of a contour of the list other
// than `own` and more than 0.01 from both its ends, that contour is split
// there (the second piece inserted after it) and the answer is true.
bool contour_split_at(const zcontour* own, const zcoord_tag& point, zcontour* list);

// Splits every contour at each end point of another contour of the list
// that lies on it (within 0.005) away from its own ends; the second piece
// follows it in the list. Returns whether a contour was split.
bool contours_split_at_ends(zcontour* list);

// The cut lines (consumed; every item becomes line type 1, 261 stays, with
// pointage 0) assembled into contours; the dangling ones (open, with an end
// that meets no other contour's end within the gap nor lies on another
// contour) come back as open loops, the rest as one item list in *cuts.
// More than 1400 contours set *many and are first reduced to 1000.
zloop* open_chains_separate(float gap, zitem** cuts, bool* many);

// Splits each loop whose chain runs through one point twice (two item starts
// within 0.005) into two loops there; a piece turning the other way round is
// a hole pinched onto the outline and goes to the inner list (freed when
// `inner` is null). Returns how many splits were made.
int loops_split_at_double_points(zloop** loops, zloop** inner);

// Settles the outline loops: open loops are the open chains, loops inside
// others the inner loops; open chains and inner loops touching an outline
// cut it (`open_chains_join_all`, through inner loops and further chains,
// thin parts set aside); loops that do not close are closed by a cut line
// and marked by a circle of the marker size (line type 3 past the gap plus
// 0.005, else 2). The status becomes 10 when a loop had to be closed or all
// are shorter than 0.1, else 11 when the chains left outside every loop are
// longer than 0.02 of the loops (they then come back first, line type 1).
// The loop list keeps the outer loops; returns the problem lines with the
// markers.
zitem* outline_loops_settle(float gap, float marker, zloop** loops, int32_t* status);

// A loop whose chain's ends are between 0.003 and 0.01 apart has its last
// item cut at the chain's start point.
void loop_gaps_close_small(zloop* loops);
