// Section trees from item lists: a list of items becomes the content of a new
// section, numbered from line 100 or keeping the items' own line numbers, or
// is appended to a section. Large lists are split into named sub-sections
// (sequential chunks, about sqrt(n) chunks, runs of connected lines, or a grid
// over their extent) so that no section holds too many lines. The items are
// moved into the tree (the list is consumed, also on failure).

#ifndef KVD_KERNEL_MODEL_SECTION_BUILD_H
#define KVD_KERNEL_MODEL_SECTION_BUILD_H

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// A new tree holding the list: the first item at line 100, each next one step
// higher (step 0: 100 up to 299 items, 10 up to 2,999, else 1). An empty list
// gives a null tree. Items that would pass line 30000 are freed and "UILSPA" set.
void section_build(zdoc_tag* doc, zitem* list, int step, zitemtree** out);
// section_build in the current document.
void section_build_cur(zitem* list, int step, zitemtree** out);
// A tree in which every item keeps its own line number.
void section_build_keep_lines(zdoc_tag* doc, zitem* list, zitemtree** out);
// A tree numbered 1, 2, 3 and so on; null for an empty list.
zitemtree* section_build_from_1(zdoc_tag* doc, zitem* list);
// section_build_from_1 up to 29,900 items; above that sub-sections "S1",
// "S2", ... at lines 1, 2, ... of 2,990 items each.
zitemtree* section_build_sequential(zdoc_tag* doc, zitem* list);
// Step 100 below 300 items; otherwise about sqrt(n) sub-sections "S1", ...
zitemtree* section_build_sqrt(zdoc_tag* doc, zitem* list);
// One tree up to 1,000 lines; otherwise sub-sections cut after at least 100
// items where the chain of lines breaks.
zitemtree* section_build_chains(zdoc_tag* doc, zitem* list);
// Below 1,000 items one tree (or, with a section, the list appended to it);
// otherwise sub-sections "B1", ... of grid cells over the list's extent. With
// a section the result is that section.
zitemtree* section_build_grid(zdoc_tag* doc, zitem* list, zitemtree* section);
// One grid pass of nx by ny cells over the box: when more than half the cells
// get items, *out is a tree of row sections "S<row>" holding cell sections
// "S<column>"; returns the items that span more than two cells (and, without
// a tree, all the others after them). *out is null without a tree.
zitem* section_grid_bucket(zdoc_tag* doc, zitem* list, const zsize_tag* box, int nx, int ny,
                           zitemtree** out);
// Appends the list after the section's last line with a step that fits below
// limit (the view's preferred step when it is smaller than the room);
// "UILSPA" (the list freed, the section unchanged) when there is no room.
void section_append_items(zdoc_tag* doc, zitem* list, zitemtree* section, int limit);
// Renumbers the section's items (all levels, flattened) together with the
// list from line 100 with a common step. "UILSPA" before anything changes
// (the list freed) when the total passes 29,800 items.
void section_renumber_append(zdoc_tag* doc, zitem* list, zitemtree* section);
// Whether section_renumber_append would find room for extra more items.
bool section_renumber_room(zitemtree* section, int extra);

#endif
