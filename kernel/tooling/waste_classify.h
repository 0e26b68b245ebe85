// Classification and ordering of waste regions: which region falls out in
// the stripping station (states 2, 3, 4, 8) and which stays in the sheet
// frame (5; 6 and 7 for conflicts), from the stripping holes of "FSTRIP",
// the upper-board tooling of "MSTRIP", the position on the sheet and the
// regions' neighbours across cuts and joining lines.
#pragma once

struct zdoc_tag;
struct zitemtree;
struct zwasteregion;

// Regions under a lower stripping hole get state 3; with fix also the edge
// waste its state (5, 8, or 4 with upper-board tooling), and the decided
// regions leave the list (fixed flag set) and are returned in that order.
zwasteregion* regions_classify_tools(zdoc_tag* doc, bool fix, zwasteregion** regions);
// State 4 when upper-board tooling of the board lies inside the region.
void region_test_upper_board(zitemtree* board, zwasteregion* region);
// regions_classify_tools with fix, then the regions bordered by one one-up
// and no sheet frame (state 2, fixed) after them.
zwasteregion* regions_classify_fixed(zdoc_tag* doc, zwasteregion** regions);
// The whole classification: decided regions first, the states spread to
// their neighbours, conflicts resolved; the list is replaced by the
// ordered one.
void regions_order_states(zdoc_tag* doc, zwasteregion** regions);
// The neighbour rule for the region: check mode reports a conflict with the
// regions of the list; move mode moves its neighbours from the list to the
// queue with the states they must take.
bool region_neighbours_propagate(zwasteregion* region, bool check, zwasteregion** list, zwasteregion** queue);
// Moves every conflict region (state 6) to the end of the list, each
// followed by the corridors of alternating states behind its neighbours.
void regions_resolve_conflicts(zwasteregion** regions);
// The distinct neighbours of the region with the kinds of the shared pieces
// (at most 10 pieces looked at); the count of shared pieces is returned.
int region_neighbour_list(zwasteregion* region, zwasteregion** neighbours, int* kinds, int* count);
// The corridor of regions with one or two neighbour pieces from the start,
// taken out of the list with states alternating between 6 and 7 across cuts.
zwasteregion* region_chain_alternate(zwasteregion* start, int kind, zwasteregion** list);
