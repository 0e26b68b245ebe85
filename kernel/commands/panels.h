// Panel finding: the faces of a flat box design found from points the user
// gives (the closed path of the design's lines around each point), combined
// with moved and turned copies of other such paths, or made from selected
// lines; and the ray reference that names the first panel edge met from a
// point. The panel artwork, bleed and place-holder commands build on it.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zrefset;
struct zitemref;
struct zitemtree;
struct zseldata;

constexpr int PANELS_MAX = 100;

// One panel: a closed counter-clockwise chain, its kind (1..5; 0 for a panel
// that came out empty), its side (0 front .. 5 bottom, -1 none), its angle
// in radians and a copy of its base path.
struct zpanel {
    zitem* chain;
    int16_t kind;
    int16_t side;
    float angle;
    zitem* base;
};

struct zpanelset {
    int count;
    int main_index;          // -1 without a main panel
    std::array<zpanel, PANELS_MAX> panels;
};

// Drops detours from a path: where a later item starts where an earlier one
// starts (within 0.005), the items between go.
void chain_drop_detours(zitem** chain);

// The design's lines, arcs and beziers under the filter (a copy, beziers as
// arcs when asked) for the panel searches: cut lines always, other lines
// only inside the design's outline or reaching into it (not on it, not
// outside it), with the fold lines extended (fold_lines_extend). Null when
// nothing passes.
zitemtree* design_outline_tree(zdoc_tag* doc, const zseldata* filter, bool arcs);

// design_outline_tree (beziers as arcs) under the standard filter of the
// panel searches: sections 0..2 and 1000 up, the cut, crease and graphic
// line types, with varnish also the varnish types and sections.
zitemtree* panel_outline_tree(zdoc_tag* doc, bool varnish);

// The design's lines, arcs and beziers under the filter (beziers as arcs),
// kept as design_outline_tree keeps them, without extending fold lines.
zitem* design_outline_items(zdoc_tag* doc, const zseldata* filter);

// The closed path around p among the tree's items (items: the same as a
// list): followed from p snapped onto a line within 1 of it when that path
// runs counter-clockwise and holds p, else found by a ray to the right of p.
// Null with "UINPTH" when no path holds p.
zitem* panel_path_snapped(zdoc_tag* doc, zitemtree* tree, const zitem* items, zcoord_tag p);

// Lets the straight fold lines of the list end on the cut lines they stop
// short of (or run just past): a free end (one that meets no other line's
// end) moves along the line to the nearest crossing with a cut line within
// the extension ("FOLDA.EXTCR", 1.5875 when 0) beyond it or 0.05 before it.
// Returns the number of lines changed.
int fold_lines_extend(zdoc_tag* doc, zitem* items);

void panelset_init(zpanelset* set);
void panelset_free(zpanelset* set);

// The panels of the current command: positional x y pairs (document units)
// with their LN numbers, LOOp groups, POSition and ROTate of each operation
// and, in panel use, ORIent angle and side of each group. Bleed use returns
// each operation's overlap with its base as a panel of its own. Returns the
// number of panels; 0 on a message code ("UILSPA" past 100 points or panels,
// "UIDINV" for a group naming a point that is not there, "UINPTH" for a
// point without a closed path around it).
// With varnish a point numbered 1 or more finds its path among the varnish
// lines too.
int panels_find(zdoc_tag* doc, bool panel_use, zpanelset* out, bool varnish = false);

// The lines, arcs and beziers the set names, seen from base, as a fresh
// list; *foreign tells that the set names items of other kinds too.
zitem* selection_line_items(const zitemref* base, zrefset* set, bool* foreign);

// The closed chains of the lines, arcs and beziers the set names (beziers
// as arcs, line type 1, pointage 0), each turned counter-clockwise, as panels
// of kind 1 without side. Returns their number; 0 with "UIDINV" when the set
// names an item of another kind, "UILSPA" past 100 chains.
int panels_from_selection(zdoc_tag* doc, const zitemref* base, zrefset* set, zpanelset* out);

// "DIV((path,line),parameter)": the line printed as line / 100 and the
// parameter with five decimals, trailing zeros and a trailing point removed.
void panel_ray_text(const char* path, int16_t line, float param, char* out, int cap);

// Where panel_ray_reference looks: an outline tree of the caller's, else
// the design's lines (mode 2: with the varnish lines) limited to the
// filter's section orders and to those the print item prints on.
struct zrayrefargs {
    const zseldata* filter = nullptr;
    zitemtree* outline = nullptr;
    int print_item = 0;
    int filter_mode = 0;
};

// The panel met by a ray to the right of p: the first design edge crossed
// beyond the start (by 0.005, or -0.005 with back set) whose closed path
// encloses p. The text names the edge crossed (panel_ray_text), cross is the
// crossing and *path (when asked) the panel's path. True when p lies inside
// the panel found; the passes are bounded. Sets no message code.
bool panel_ray_reference(zdoc_tag* doc, zcoord_tag p, bool back, char* text, int cap, zcoord_tag* cross,
                         zitem** path, const zrayrefargs& opts = zrayrefargs{});
