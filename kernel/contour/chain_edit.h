// Small editing operations on items, item chains and item-tree nodes shared
// by the loop builder, the region code and path following: moving item ends,
// re-basing segments, construction items made drawable, attributes along a
// chain, closing tiny gaps, halving a chain, items of a section at or near a
// point, temporary trees over chains and emptying tree nodes.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;

// Moves both ends of a line/arc or bezier. A nearly straight arc becomes a
// line first; an arc whose new ends coincide becomes a straight line of
// unchanged length, any other arc is re-centred keeping its sense.
void item_set_ends(const zcoord_tag* s, const zcoord_tag* e, zitem* item);
// The same for the start alone.
void item_set_start(const zcoord_tag* s, zitem* item);
// Re-bases a line or arc item at s (turned end for end first when reverse is
// set): full closes it into the whole circle; otherwise the new length is
// the old one less x, or x itself when reverse is set.
void seg_restart_at(bool full, bool reverse, const zcoord_tag* s, float x, zitem** item);
// Moves a construction item to s: a circle becomes the full-circle arc item
// through s (sweep turned when reverse is set), a line gets s as its point
// (direction turned when reverse is set).
void conline_rebase(bool reverse, const zcoord_tag* s, zitem** item);
// Replaces a construction item by its line (100 units) or full-circle item,
// with the current document's rule type and pointage (1 and 2 without one).
void conline_to_item(zitem** item);
void chain_set_attrs(zitem* list, int16_t pointage, int16_t type, uint8_t subtype);
// The last record of a chain; null for null.
zitem* chain_last(zitem* first);
// Cuts the chain at half its length: the first part stays in the chain, the
// second goes to *second, *point is where the first part ends. A cut within
// 0.005 of an item's end falls between items.
void chain_split_half(zitem* chain, zitem** second, zcoord_tag* point);
// Trims or extends each item (not full circles) to end exactly at the next
// item's start (the last at the first's start) when the gap is under 0.01.
void chain_close_gaps(zitem* chain);
// Takes the 30000 mark off the rule-type codes of the chain.
void chain_unmark_types(zitem* chain);
// The section's own item nearest to p among those the scan finds within the
// tolerance; *item null and *distance 1e10 when none.
void section_nearest_item(zitemtree* tree, const zcoord_tag* p, float tolerance, zitem** item, float* distance,
                          zcoord_tag* foot);
// Pushes on *list (through their own links) the section's items, not yet
// taken (line number 0), that can join a chain at p; *count grows by one for
// every item with an end at p.
void section_items_at_point(zitemtree* tree, const zcoord_tag* p, bool forward, const zitem* skip, zitem** list,
                            int16_t* count);
// An item tree of the current document over the chain (the chain keeps its
// links and each item its own line number).
void chain_to_temp_tree(zitem* first, zitemtree** tree);
// Frees everything below the node, items included, and leaves it an empty inner node.
void itemtree_node_clear(zitemtree* node);
// The same keeping the items alive.
void itemtree_node_clear_nodes(zitemtree* node);
// Recomputes a leaf's segment and its bridges, then the leaf's box.
void itemtree_leaf_refresh(zitemtree* leaf);
// Frees the items that reach the edge of the chain's box shrunk by 0.005.
void chain_drop_box_edge_items(zitem** chain);
