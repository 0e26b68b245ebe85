// Tool contours: the items of one tool layer turned into closed contours for
// the cutting paths of the tooling outputs. Holes and board edges are joined
// into chains, items of one kind and pointage grouped, board edges joined
// across their size-only pieces, hole-modifier shapes merged into the holes
// and edges they cut (with the bridges carried over), and the channels of the
// lower stripping board added. Also the small contour routines these callers
// share: chains cut or taken between points, contour lists copied,
// and holes recognised as circles.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zcontour;
struct zdoc_tag;
struct zoutoptions;
struct zoutpath;
struct zcodegroups;
struct zloop;

// Board modes of tool_contours_build.
constexpr int TOOL_BOARD_NONE = 0;
constexpr int TOOL_BOARD_LOWER = 1;   // lower board edges joined, channels cut
constexpr int TOOL_BOARD_UPPER = 2;   // upper board edges joined

// True for the rule codes of holes and board edges (tooling classes 3 and 4).
bool rule_code_is_hole_or_edge(int16_t code);

// The contours of the items (consumed): with chain, holes and board edges
// joined into chains first and every group followed into chains; groups of
// one code and pointage (and subtype with the subtype flag); board edges of
// the board mode joined; with modifiers the hole modifiers applied; for the
// lower board with options its channels. Empty contours are dropped.
zcontour* tool_contours_build(zdoc_tag* doc, const zoutoptions* options, bool chain, bool modifiers, bool subtype,
                              int board_mode, zitem** list, zcodegroups* groups);
// tool_contours_build, the chains of all contours concatenated replacing the list.
void tool_contours_chain(zdoc_tag* doc, const zoutoptions* options, bool chain, bool modifiers, bool subtype,
                         int board_mode, zitem** list, zcodegroups* groups);
// Output path groups of the items (consumed): holes and board edges (given
// pointage 0) join the first group of their code; any other item joins the
// last group when code, pointage (and subtype with the flag) match, or with
// all_groups the first matching group; else it starts a group.
zoutpath* itemlist_group_outpaths(bool all_groups, bool subtype, zitem* items);
// Items that are no hole or board edge first, in order; then per hole or
// edge code, ascending, its items followed into chains and joined.
void itemlist_join_hole_edge_chains(zitem** list);
// Every contour starting with the edge code or 215 is joined with the others
// into connected chains; 215 pieces stay 215, closed chains start at their
// longest edge item after another code.
void board_edges_join(int16_t edge_code, zcontour** list);
// Merges the hole-modifier contours (180 inside, 181 outside) into the
// contours they cross: in mode 0 the lower board edges and stripping holes,
// in a mode above 0 every other contour (the modifiers offset by the offset
// first). The modifiers are consumed; with code groups and an offset, those
// that touched nothing go to the groups under code 21.
void contours_apply_hole_modifiers(zdoc_tag* doc, zcontour** list, int mode, float offset, zcodegroups* groups);
// Closes an open modifier that crosses the contour: the piece on its side is
// kept and the shorter way along the contour between its ends appended; the
// result runs counter-clockwise.
void modifier_close_on_contour(const zitem* contour, int mode, zitem** modifier);
// Carries the bridges of the source lines onto the nearest lines of the
// target chain that run along them within twice the tolerance.
void bridges_transfer(const zitem* source, zitem* target, int mode, float tolerance);
// Adds a bridge 1.5 times the width (at most half the target's length) at the
// position along the target, kept inside it.
void bridge_add_at(const zitem* source, float position, float width, int mode, zitem* target);
// Applies the modifier items (consumed) to the contour, offset by the offset;
// true when the contour runs clockwise afterwards.
bool contour_modify_by_items(zdoc_tag* doc, zitem* modifiers, float offset, zcontour* contour);
// Applies copies of the modifier contours to the contour.
void contour_apply_modifiers(zdoc_tag* doc, const zcontour* modifiers, zcontour* contour);

// The chains of every contour concatenated; the records are released.
zitem* contourlist_take_items(zcontour** list);
// Doubled straight rubber lines (type 221, the second the first reversed):
// the second is freed, the first moved to the result.
zitem* itemlist_take_doubled_rubber(zitem** list);
// Splits the list's items at their mutual crossings at the tolerance (the
// pieces linked in behind the items they come from), marks removed.
void itemlist_split_self(zitem** list, float tolerance);
// Unites the regions of the section's filled groups (one region per group
// sub-section) and writes the united loops back into the section in place of
// its content, as loop sections of a filled group (stroke code 20).
void section_unite_groups(zitemtree* section);
// True when more than 1, or more than 0.3 of the chain's length, lies inside
// the regions of the section's items.
bool chain_mostly_inside(const zitem* chain, zitemtree* section);
// Loops of the items (consumed) in mode 7 at the tolerance; with doubles the
// double lines are removed first at the same tolerance. Null without items.
zloop* loops_of_items(zitem* items, float tolerance, bool doubles);
// The list split at crossings and rebuilt as its loops (mode 7) at the tolerance.
void itemlist_loops_tol(float tolerance, zitem** list);
// Re-links the chain to start at the point nearest p, cutting the item there.
void chain_cut_at_point(const zcoord_tag* p, zitem** chain);
// A copy of the part of the chain from the point nearest p to the point nearest q.
zitem* chain_between_points(const zitem* chain, const zcoord_tag* p, const zcoord_tag* q);
// Replaces a hole outline by the circle it approximates (centre and radius
// found by offsetting inwards until it vanishes); an outline that is larger
// than 16, or does not shrink to a point, is emptied.
void outline_to_circle(zitem** list);
