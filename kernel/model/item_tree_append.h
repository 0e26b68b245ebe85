// Appending items to a section in rising line order with the upward refresh
// put off: the walk of the balanced insert is followed down the section's
// right-hand spine only, and the boxes, ranges and flags of the nodes on it
// are taken once, when a node leaves the spine or the run is closed. The
// tree that results is node for node the one the same inserts give, and the
// nodes come off the pool in the same order.
#pragma once

#include <vector>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zdoc_tag;

// One run of appends. Between the first append and the flush only the run
// may touch the section and the sections above it; nothing may read their
// boxes.
struct zitemappend {
    zitemtree* section = nullptr;      // the section of the run; null when none is open
    std::vector<zitemtree*> spine;     // inner nodes down the right-hand side, top first
    zitemtree* tail = nullptr;         // the last entry of the section
};

// Appends the item as itemtree_insert_item would insert it, when it can:
// the section is a plain named section, the item is neither a section nor a
// picture and its line is above every line of the section. Consumes the item
// and returns true then; otherwise closes the open run and returns false,
// leaving the item to the caller. A run open on another section is closed
// first.
bool itemtree_append_item(zitemappend* run, zdoc_tag* doc, zitem** item, zitemtree* section);
// Closes the open run: refreshes the nodes on the spine, the section and
// the nodes above it. Nothing to do when no run is open.
void itemtree_append_flush(zitemappend* run);
// The box of an inner node over the children L and R: a picture section
// followed by a leaf keeps the section's own box, any other pair the union
// of both.
zsize_tag itemtree_children_box(const zitemtree* l, const zitemtree* r);
// A new inner node takes Q's place in its parent (if any), with Q and N as
// its children (N first when BEFORE). It starts with Q's kind over both,
// range, box and flag; nothing above is refreshed. Returns the new node.
zitemtree* itemtree_node_split(zitemtree* q, zitemtree* n, bool before);
