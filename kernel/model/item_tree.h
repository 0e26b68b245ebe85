// Item tree: the numbered lines of one section, held in a balanced tree of
// leaf and inner nodes; every node keeps the line range, the kind and the
// extent box of what lies below it. Named sections are nodes of the same tree
// (section.h adds their headers and placements); sections, scans and the
// editing commands reach items only through here.

#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;
struct zsection_header;

// Line numbers inside a section, and the two sentinels of the line queries.
constexpr int16_t LINE_FIRST = 1;
constexpr int16_t LINE_LAST = 30000;
constexpr int16_t LINE_NONE_AFTER = 30001;   // no line at or after
constexpr int16_t LINE_NONE_BEFORE = 0;      // no line at or before

// Node kinds.
enum zitemtree_kind : int32_t {
    TREE_LEAF = 0,       // item leaf
    TREE_ITEMS = 1,      // inner node whose subtree holds only item leaves
    TREE_SECTIONS = 2,   // named section, or inner node with a named section below
    TREE_PLACED = 3      // named section that places another design
};

// One node of a document's item tree.
//  - leaf (kind 0): `item` is the item it owns; no children.
//  - inner node: two children, no header.
//  - named section (kind 2 or 3 with `header`): an entry of its parent
//    section (first = last = its line there) and the root of its own content:
//    no child (empty), `left` only, or both children.
struct zitemtree {
    int32_t kind;              // zitemtree_kind
    zsize_tag extent;          // box of everything below; for kind 3 the placed box
    uint8_t noextent;          // 1 when the node is or holds an item without extent
    int16_t first;             // smallest line number in the subtree
    int16_t last;              // largest line number in the subtree
    zitemtree* parent;         // null at a document's root and at a detached node
    zitemtree* left;           // first child (free-list link while pooled)
    zitemtree* right;          // second child
    zitem* item;               // the item of a leaf; null otherwise
    zsection_header* header;   // set on named-section nodes only
};

// ---- Node pool and making nodes

// A cleared node from the pool (else the heap) with the empty extent.
zitemtree* itemtree_node_new();
// Makes the node for an item and consumes the item pointer: a section item
// becomes a named-section node (kind 3 with a placement when it includes a
// design file) and is freed; any other item becomes a leaf that owns it.
zitemtree* itemtree_node_for_item(zdoc_tag* doc, zitem** item);
zitemtree* itemtree_node_for_item_cur(zitem** item);
// Gives one node back to the record pool without looking at what it holds.
void itemtree_node_recycle(zitemtree** node);
// Hands the record pool's memory back to the system when no record is in use
// (at the end of the application and of tests).
void itemtree_nodes_release();

// ---- Insert

// Inserts an item at its line into the section, after any twins of the
// same line; returns the new node.
zitemtree* itemtree_insert_item(zdoc_tag* doc, zitem** item, zitemtree* section);
zitemtree* itemtree_add_item_cur(zitem** item, zitemtree* section);
// Inserts a prepared node (leaf, section node, or inner node carrying a
// whole subtree) into the section.
void itemtree_insert(zitemtree* node, zitemtree* section);
// The recursive balanced insert below *slot (the section at the top).
void itemtree_insert_node(zitemtree** slot, zitemtree* node, zitemtree* section);
// Ancestors of the node get their kind, extent, range and flag refreshed;
// stops as soon as nothing changes.
void itemtree_update_up(zitemtree* node);

// ---- Find, detach, free

// The entry (leaf or sub-section node) at the line directly in the section,
// the first of twins; null when there is none.
zitemtree* section_find_line(zitemtree* section, int line);
zitemtree* itemtree_find_line(zitemtree* start, int line);
// Detaches the node from its parent and repairs the tree; returns the node's
// header (or null). The node and what it holds stay with the caller.
zsection_header* itemtree_unlink(zitemtree* node);
// Finds and unlinks the entry at the line; null when there is none.
zitemtree* section_take_line(zitemtree* section, int line);
// Finds, unlinks and frees the entry at the line with its items; false when
// the section has no such line.
bool section_delete_line(zitemtree* section, int line);
// Many edits of one section at once. `leaves` are item leaves of the
// section's own tree (not of its sub-sections), each at most once.
// section_leaves_refresh: the leaves' items were replaced or changed in
// place; their boxes are taken again and every node above them refreshed.
// section_leaves_delete: the leaves leave the section and are freed with
// their items; the tree closes up around them. Both walk only the parts of
// the tree whose line ranges hold one of the leaves, so a few leaves cost a
// few paths and every leaf of the section one walk. Delete gives the number
// of leaves removed.
void section_leaves_refresh(zitemtree* section, const std::vector<zitemtree*>& leaves);
int section_leaves_delete(zitemtree* section, const std::vector<zitemtree*>& leaves);
// Frees a subtree with its items and section headers; the pointer is cleared.
void itemtree_free(zitemtree** node);
// Frees the nodes and headers of a subtree, not its items.
void itemtree_free_nodes(zitemtree** node);
// Frees one node with its header and (for a leaf) its item.
void itemtree_node_free(zitemtree** node);
// A non-leaf node loses both subtrees (freed with items); a leaf loses its
// item and becomes an empty inner node. The extent is left as it was.
void itemtree_clear(zitemtree* node);
// Moves the content of `from` below `to` (what `to` held is overwritten).
void itemtree_move_content(zitemtree* from, zitemtree* to);
// True for a null node, an empty extent, or a node with nothing below.
bool itemtree_is_empty(const zitemtree* node);
// The largest line number directly in the section (its two subtrees); 0 for
// a null or empty one.
int itemtree_last_line(const zitemtree* section);

// Redirects the current document's and view's positions from a section node
// that moved to the node that now carries it.
void itemtree_refs_redirect(zitemtree* from, zitemtree* to);

// ---- Walks

// Threads every item of the subtree into one list in line order; the items
// stay in the tree.
void section_item_list(zitemtree* section, zitem** head);
// A copy of the subtree (items copied and mapped by the transform when
// given); a section's copy has no placement.
zitemtree* itemtree_copy(const zitemtree* node, const ztransform_tag* xform);
// Widens box by every item below the node mapped by the transform.
void itemtree_extent_transformed(const zitemtree* node, const ztransform_tag* xform,
                                 zsize_tag* box);
// Recomputes the boxes of texts (and with the second form of dimensions)
// with the document's text measuring, and of the inner nodes bottom up.
void itemtree_text_extents_refresh(zdoc_tag* doc, zitemtree* node);
void itemtree_dim_extents_refresh(zdoc_tag* doc, zitemtree* node);
void itemtree_unset_extents_refresh(zdoc_tag* doc, zitemtree* node);
void doc_extents_refresh(zdoc_tag* doc);
// The item reaching furthest in +x: its x and y, and a copy of its segment.
// x = -1e10 when there is no leaf.
void itemtree_rightmost_item(const zitemtree* node, float* x, float* y, zgeomline_tag* geom);
// True when some line/arc item of tree a crosses some line/arc item of tree
// b within both extents; pairs of subtrees whose boxes lie more than 0.005
// apart are not looked at, and the first crossing ends the walk.
bool itemtree_intersects(const zitemtree* a, const zitemtree* b);

// ---- Walks through the scan engine

// The line, arc and bezier items of the section (copies, in scan order).
zitem* section_curve_list(zitemtree* section);
// The number of section items below the section that include a design.
int section_count_placed(zdoc_tag* doc, zitemtree* section);
// The line, arc or bezier of the section reaching furthest in +x (beziers
// taken as their arc pieces; items of 0.022 or less only win by more than
// 0.022); x = -1e10 when the section holds none.
void section_rightmost_line(zitemtree* section, float* x, float* y, zgeomline_tag* geom);
