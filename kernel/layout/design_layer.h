// The design layer ":L1" of a layout: its one-ups (placing sections numbered
// 100, 200, ...) with their knife sections; finding placements, listing the
// placed designs, extents of lines, orientation and side of the placed
// designs, renumbering after deletions, and loading a design into an
// embedded document.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_geom.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;

// The transform of the first one-up of the current document's ":L1" whose
// design name equals the name without case; 1 when found, else 0 with the
// identity.
int l1_find_placement(const char* name, ztransform_tag* out);
// The distinct designs under ":L1" in order of first appearance with their
// keys (section classes) and one-up counts (at most `cap` entries); with the
// by-key flag a one-up joins an entry only when design and key agree.
int l1_design_list(zdoc_tag* doc, bool by_key, zdoc_tag** designs, int16_t* keys, int* counts, int cap);
// Extent of the line items of ":L1"; 0 when ":L1" is missing or the box empty.
int l1_line_extent(zdoc_tag* doc, zsize_tag* box);
// Line numbers of the one-ups of ":L1" inside the ranges (pairs low, high,
// each capped at 30000), in line order; at most `cap`; returns their count.
int l1_oneup_lines(zdoc_tag* doc, const int16_t* ranges, int range_count, int16_t* lines, int cap);
// Extent of the line items of a section scanned with rule types 1 to 16
// (kinds 0 to 2 with line types 100..111 in a document of kind 6).
void section_lines_extent(zdoc_tag* doc, zitemtree* section, zsize_tag* box);
// As section_lines_extent; a box narrower than 0.005 is taken again with
// rule types 1 to 19, and then the section's own box is used.
void design_lines_extent(zdoc_tag* doc, zitemtree* section, zsize_tag* box);
// Sets "SIDE" of the layout and of each embedded design placed under ":L1"
// (negated for a design whose first placement mirrors).
void layout_side_set(zdoc_tag* layout, int side);
// Renumbers the one-ups of the current document's ":L1" to 100, 200, ...
// named "N<d>", knife sections following their one-up; other entries are
// taken out and their items added again. Nothing past 300 one-ups or 601
// entries.
void l1_renumber_oneups();
// Loads a design file into an embedded document that has no items yet; 1 on
// success, else 0 with the message code of the file opening.
int layout_design_load(zdoc_tag* doc, const char* file);
// True when the node is a section and it or a section below it places the
// design.
bool tree_places_design(zitemtree* node, zdoc_tag* design);
// Copies of the design's lines, arcs and beziers longer than 0.005 that the
// design's layer filter passes (filter_for_layers), only from the top-level
// sections print item n prints on when n is above 0, as a new section
// numbered 1, 2, 3, ...; null when nothing passes.
zitemtree* design_rules_for_layers(zdoc_tag* design, int print_item);
// Replaces a closed chain by copies of its items from the first item with
// the smallest start x round to the first with the largest start x, each
// copy of rule type 1 and pointage 2.
void chain_left_to_right(zitem** chain);

// Extent of the line items under the current document's ":L1" of the
// one-ups with the key (section class); 1 for a non-empty box.
int l1_extent_by_key(int key, zsize_tag* box);
// The same over all of ":L1" scanned down to the depth (section levels
// below ":L1"; 0 no limit).
int l1_extent_at(int depth, zsize_tag* box);
// Placements of the named design under ":L1" and its sub-sections: their
// number; the first one's angle (degrees, folded into [0, 180)) and mirror
// flag, and whether a later one differs in either.
int l1_design_orientation(const ztransform_tag* reference, const char* name, bool* angle_differs, float* angle,
                          bool* mirror_differs, bool* mirrored);

struct zrefholder;
// Makes the target a copy of the source: the record, the item tree (with a
// record of picked items, a design holding only those items in ":S:D"),
// the variables and the rule-type tables. With keep-layout and a source
// layout holding one-ups the target becomes a layout and takes over the
// source's chain. The target's chain link and owner are left cleared.
void doc_duplicate(zdoc_tag* source, zdoc_tag* target, bool keep_layout, const zrefholder* record);
// Merges embedded designs of the same name (without case): for each design
// of the layout's chain up to `last`, the last other design of its name has
// its placements in every document of the chain pointed at it and is freed.
// Returns the design that now stands for `last` (itself unless it was merged
// away).
zdoc_tag* layout_designs_dedupe(zdoc_tag* layout, zdoc_tag* last);
