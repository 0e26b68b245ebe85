// Repairs of item chains and contour lists taken from real designs: open
// contours joined at their nearest ends and small closing gaps bridged. Each
// is one pass with fixed tolerances and reports no message code.
#pragma once

struct zcontour;
struct zitem;

// A chain whose end lies more than 0.005 from its start but nearer than
// limit and nearer than factor x its length gets a closing line of code 1.
// True when the gap exceeds 0.5.
bool chain_close_small_gap(float limit, float factor, zitem** chain);

// Joins the two open contours whose nearest ends are closest (below limit),
// turning either round so that the ends meet and bridging a remaining gap
// with a line of code 1; then closes small own gaps (chain_close_small_gap,
// factor 0.1): of every contour when limit is below 10, else only of a
// single remaining contour. True when a join was made.
bool contours_join_nearest(float limit, zcontour** list);

// Closes the gaps of a closed chain (the last item against the first) that
// lie between 0.005 and the tolerance by moving the shorter item's end onto
// the longer one's. True when a wider gap remains.
bool contour_close_gaps(zitem* chain, float tolerance);
