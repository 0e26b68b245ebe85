// Moves of whole subtrees between item-tree nodes, as the commands that set a
// section's contents aside and put them back later (the rebuild of a
// parametric design among them) need them.

#pragma once

struct zitemtree;

// Empties the target (everything below it is freed), moves the source's two
// children and its node kind to the target, fixes the children's parent
// links and the extents up to the root, makes the target the parent section
// of the sections directly below it, and leaves the source with no children
// and an empty box. A named-section target stays a section node and keeps its
// own line; a named-section source keeps its header and its line.
void itemtree_move_children(zitemtree* source, zitemtree* target);
