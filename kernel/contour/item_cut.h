// Cutting one item of a section between two points on it: the item is
// shortened to the stretch, marked, or cut in two with the stretch between
// dropped, the section keeping valid line numbers, a valid tree and a
// correct undo record.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zitemref;
struct zdoc_tag;

// The marker type of items found double; an item of this type is never cut.
extern int16_t doubles_mark_type;

// Set (never cleared) by itemtree_cut_item_between when it rebuilt a rubber
// section, freeing every node and item below it: a caller that walks the
// tree while it cuts clears it first and, once it is set, must let go of
// every node it holds and start its walk again.
extern bool itemtree_cut_rebuilt;

// Cuts the leaf's item between A and B (on the item, A before B). Mode 0 or
// 2 keeps the stretch from A to B; mode 1 gives the item the marker type (and
// in the insert mode of the SPLIT command cuts it as mode 3); mode 3 or more
// keeps the part before A in the item and puts the part after B into a copy
// on the next line. With a document the changes are noted for undo. When no
// line is free after the item's line up to 30000 the item stays uncut and
// "UILSPA" is set. True when at most the leaf's own item changed, where it
// stands (shortened or marked); false when items were made, moved, renumbered
// or rebuilt.
bool itemtree_cut_item_between(const zitemref* context, zdoc_tag* doc, zitemtree* leaf, int mode,
                               const zcoord_tag* a, const zcoord_tag* b);
// A new leaf for the item in *slot below parent: its line range is the
// item's line, a line or arc has its segment and bridges refreshed, its box
// is the item's extent.
zitemtree* itemtree_leaf_new(zitem* item, zitemtree** slot, zitemtree* parent);
// Adds 1 to every line number from low up to high - 1 in the subtree's node
// ranges and leaf items; sub-sections keep their contents.
void itemtree_shift_lines(zitemtree* subtree, int low, int high);
