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

struct zcoord_tag;
struct zsize_tag;

// True when a or b lies nearer than limit to an end (chain start or end) of
// a contour of the list.
bool ends_near_list(const zcontour* list, const zcoord_tag* a, const zcoord_tag* b, float limit);
// The vertex of the chain (its first start or any item's end) nearest to the
// point; the point itself for an empty chain.
void item_ends_nearest(const zitem* chain, const zcoord_tag* point, zcoord_tag* out);
// The nearer of an item's two ends, over the item and the items behind it
// (1e10 start); out is left for an empty list.
void item_end_nearest(const zitem* item, const zcoord_tag* point, zcoord_tag* out);
// The point lies inside the box widened by 0.005.
bool point_in_box_tol(const zcoord_tag* point, const zsize_tag* box);
// The point lies within 0.01 of a contour whose box holds it (0.005).
bool point_near_contours(const zcoord_tag* point, const zcontour* list);
// The points at 0.25 and 0.75 of the item both lie more than 0.1 from the
// contour's chain.
bool item_mid_off_contour(const zcontour* contour, const zitem* item);
// The items of the list whose two ends and mid point lie within limit of the
// contour make up more than 0.8 of the list's length.
bool items_on_contour_count(const zcontour* contour, const zitem* list, float limit);
// Joins the first pair of contours (list order) with ends nearer than limit,
// turning either round so that the ends follow each other; no bridge is
// added. True when a join was made.
bool contours_join_first_pair(float limit, zcontour** list);
// Each end of the chain gets a straight line of code 107 to the nearest end
// of an item of code 107 of the list, when that end lies farther than 0.005
// and nearer than 30.
void chain_extend_to_type107(const zitem* list, zitem** chain);
// Removes each item shorter than limit that lies between two others; its
// neighbours meet at their crossing (tolerance 2 x limit) or, without one,
// at the first neighbour's end.
void chain_drop_short_items(float limit, zitem** list);
// Closes the gaps between the ends of open contours. Each open end, in list
// order, is joined to the nearest point of another contour nearer than limit
// (1e10 start): an end of it (the two chains become one, turned as needed) or
// a point inside it (the contour is split there into two and the end reaches
// the point). A joint is refused when it comes within limit of a third open
// end, or when one of its ends lies within 0.4 x limit of an end of a
// contour of the clash list (ends_near_list). A joint of 0.005 or less only
// snaps; a longer one is a line of code 1. A second pass joins the ends left
// open to their nearest partner without the third-end test, leaving out
// contours whose state is 2. Ends are found through a grid, not all pairs.
void contours_close_gaps(float limit, const zcontour* clash, zcontour** list);

struct zloop;

// Up to three passes: a loop whose box overlaps another's (0.005) and that
// touches it is united with it when the union is one loop whose area lies
// between 0.9 and 1.1 times the sum of the two areas. Returns the list.
zloop* loops_merge_overlapping(zloop* list);
// Every pair of loops with overlapping boxes that touch is united when the
// union is a single loop (until no pair is left, at most one round a loop).
void loops_merge_touching(zloop** list);
// Removes the items of the list whose mid point lies within 0.04 of an item
// of positive code of a contour whose box holds the point (0.005).
void items_drop_near_fold_lines(const zcontour* contours, zitem** list);
// Two consecutive arcs of one code that continue each other (direction
// cosine above 0.97) become one arc through the first's start, their joint
// and the second's end, when the mid points of both lie within
// 0.05 x the shorter length + 0.005 of it.
void arcs_merge_collinear(zitem* list);
// Removes the jogs of a closed chain of at least 6 items: two short items
// (below max(1.65 x caliper + 0.005, 0.7)) between two long ones (above 0.1)
// of which exactly one has code 1 go, and the long ones are extended to
// their crossing (tolerance 0.082) or, without one, the second's start is
// moved to the first's end when nearer than 0.025. Mode 1: both long items
// of code 14, short below 0.5, long above 3, tolerance 0.5, and a crossing
// counts only within 0.025 of an end of the removed items. True when a jog
// was removed.
bool chain_remove_jogs(float caliper, int mode, zitem** chain);

// Walks the chain: an item shorter than limit_a (not of code 99, 3 or 14)
// that shares its code with a straight neighbour (the one before it first)
// is taken into it when its far end lies within limit_b of the neighbour's
// line; the neighbour's end moves to that far end and the item goes.
void chain_smooth_short_runs(float limit_a, float limit_b, zitem** chain);
// For the end point of each item of the list: the chain's item nearest to
// it (not of code 105), nearer than limit and with its foot more than
// margin from that item's ends, is split at the foot, and so is one other
// such item as near within 0.005.
void items_split_at_crossings(const zitem* list, zitem* chain, float limit, float margin);
// Removes items lying on a neighbour (0.005), drops a run of at most two
// items between two connectors (codes 102 and 105) that meet, and with more
// than three items turns two consecutive connectors of code 105 into cut
// lines (code 1). True when anything changed.
bool chain_drop_overlaps(zitem** list);
// An item of the list whose pointage is 3 and whose mid point lies on the
// chain (0.005) gives the chain's item there its code and pointage.
void items_copy_type_at_ends(const zitem* list, zitem* chain);
// A contour whose start lies within 0.02 of the end of an item of the list
// (the nearest) is spliced into the list behind that item and its contour
// left without a chain. With link, the neighbouring items are trimmed to
// meet the chain's ends, or for a closed chain (ends within 0.005) the
// neighbours end 0.015 back along themselves and the chain's ends meet them.
void contours_link_at_ends(zcontour* list, bool link, zitem** items);
// Joins the list to the chain at a corner: the chain's last item runs into
// the list's first (with reverse, the list's last into the chain's first).
// The two items are cut with each other within a quarter of the shorter's
// length and trimmed to the crossing (of two, the one they overhang least);
// without a crossing a line of code 1 bridges them. The list is consumed
// and the chain holds the whole.
void chains_corner_join(bool reverse, zitem** list, zitem** chain);

struct zdoc_tag;

// A contour whose first item has a user rule type of kind 1 (cut and gap)
// and whose length over the type's repeat length, plus 1, exceeds 74 has
// all its items given the type's generation code. Types without a repeat
// length (below 0.005) or without a generation code are left alone.
void items_retype_long_perforations(zdoc_tag* doc, zcontour* list);
