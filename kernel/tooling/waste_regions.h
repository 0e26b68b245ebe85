// Waste regions of a layout sheet: everything on the sheet "SHEET" that is
// not a one-up of ":L1", cut by the stripping rules of ":STRIP" and "DIE"
// into closed regions, each with a state telling which tool strips it.
// Chopping, the automatic stripping tools and the ejection rubber build on
// the list.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zregionedge;
struct zwasteregion;

// Build modes.
constexpr int WASTE_BUILD_CHOP = 1;
constexpr int WASTE_BUILD_TOOLS = 2;
constexpr int WASTE_BUILD_RUBBER = 4;

// The waste regions of the layout (modes 1, 2 and 4): each a closed
// counter-clockwise outline with its state, the one-ups' holes after them.
// Null with the message code cleared when ":L1", ":STRIP" or "SHEET" is
// missing.
zwasteregion* region_build(zdoc_tag* doc, int mode, float width, int spare);
// The extent of the root section "SHEET"; a side that its "USABLE" box
// reaches within 0.005 moves 1 outwards. False with an empty box without it.
bool sheet_box_get(zdoc_tag* doc, zsize_tag* box);
// Copies of the carrier rules of "STRIP" (with the flag also its stripping
// rules and scrap knives) longer than 0.1 whose middle lies inside the
// outline; doubles removed. Null without "STRIP".
zitem* strip_lines_in_outline(zdoc_tag* doc, zitemtree* outline, bool with_rules);

// The connected chains of the items (consumed), angle tolerance 0.005.
std::vector<zitem*> items_follow_chains(zitem* items);
// Where a point touches a one-up outline or the sheet border.
struct zoutlinehit {
    zwasteregion* region;   // null for the border
    zitem* item;
    zcoord_tag point;
    float position;
};
// True at once (no region) when the point lies outside the sheet box shrunk
// by 0.005; else true when an outline item of the regions lies within the
// tolerance, the last such giving the hit.
bool point_on_outline_or_border(const zsize_tag* sheet, zwasteregion* regions, const zcoord_tag* point,
                                float tolerance, zoutlinehit* hit);
// The stripping rules (consumed down to the items that touch nothing, which
// stay in *rules) as loose boundary pieces: chains that run from a one-up
// outline to an outline or the border, then the other connected chains.
// Free ends within 20 of the frame that point at it are stretched to it.
zregionedge* strip_chains_to_edges(const zsize_tag* sheet, zwasteregion* outlines, zitem** rules);
// One region whose boundary runs round the sheet frame and, through a
// joining line and back, round every one-up outline (largest xmax first).
// Rule pieces used as joining cuts leave the loose list.
zwasteregion* sheet_region_build(const zsize_tag* sheet, zwasteregion* outlines, zregionedge** pieces);
