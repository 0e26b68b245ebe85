// Section editing: adding items to the section an item reference names,
// fetching and replacing the item at a line, reading an item reference written
// as text ("(A:B,1.5)"), pouring item streams into sections, copying and
// rebuilding sections from scans, pruning empty sections, transforming a
// section in place, and the questions about section classes.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zitem;
struct zdoc_tag;
struct zview_tag;
struct zitemref;
struct zitemtree;
struct zsection_header;

// ---- Adding items
void itemref_add_item(zitem* item, const zitemref* ref);
void itemref_add_item_doc(zdoc_tag* doc, zitem* item, const zitemref* ref);
// The counter rises by 1 and becomes the item's line; the item goes into the
// tree (or becomes its first node when the tree is null).
void section_append_item_cur(zitem* item, zitemtree** tree, int16_t* counter);
void section_append_item(zdoc_tag* doc, zitem* item, zitemtree** tree, int16_t* counter);
// A section item named letter + number at `line` in front, a null item at the end.
void itemlist_wrap_section(char letter, int number, int16_t line, zitem** list);
// Consumes a stream: section items open sections (names made unique), null
// items close them, other items go into the current section.
void section_add_items(zitemtree* section, zitem* list);

// ---- Items at a line
// A copy of the entry at the line ("UILNEX" when there is none).
void section_line_item_get(const zitemref* ref, int line, zitem** item);
void path_line_item_get(const char* text, int length, int line, zitem** item, zitemref* ref);
// "(path,l.ll)": 1 with the reference and a copy of the item; 0 (codes cleared) otherwise.
int itemref_parse(zdoc_tag* doc, zview_tag* view, const char* text, zitemref* ref, zitem** item);
zitem* section_item_from_node(const zitemtree* node);
void itemref_replace_item(zitem* item, const zitemref* ref);

// ---- Whole sections
// The entries (leaves and sub-section nodes) directly in a section, in line
// order; is_section marks the section's own node (not itself an entry).
void section_entries(zitemtree* section, bool is_section, std::vector<zitemtree*>* out);
zitemtree* doc_tree_copy_transformed(zdoc_tag* doc, const ztransform_tag& placement);
void section_rebuild_from_scan(zitemtree* source, zitemtree* target);
zitemtree* section_scan_collect(zitemtree* section);
zitemtree* section_scan_collect_xf(zitemtree* section, const ztransform_tag& transform);
void section_apply_placement(zdoc_tag* doc, const ztransform_tag& placement, zitemtree* section);
void section_transform_items(const ztransform_tag& transform, zitemtree* section);
void section_prune_empty(zitemtree* section);
void section_drop_nested_class99(zitemtree* section, int depth);
void doc_placed_reset(zdoc_tag* doc, const char* name);

// ---- Class questions
bool section_is_special(const zitemtree* node);
int section_outer_class_find(zitemtree* node, zitemtree** outer, int* cls);
bool section_print_item_info(const zitemref* ref, bool* item_flag, bool* sub_flag, int* item_number,
                             float* width, int* sub_number);
