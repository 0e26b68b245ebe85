// Finishing an import: the import chain turned into a design or a layout.
// Placed designs are detected and flattened or left as one-ups, the
// attribute sections are distributed to their layers, the sheet and layout
// variables are written and the result is scaled and tidied.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitemtree;
struct zimporttune;
struct zimpattrtab;

constexpr int PLACEMENT_ROWS_MAX = 10000;
constexpr int REBALANCE_ENTRIES = 1500;

// One document of the chain with its placement depth (-1 never placed) and
// the number of its placements.
struct zplacementrow {
    zdoc_tag* doc;
    int32_t depth;
    int32_t placements;
};

// Finishes the import chain of doc; non-zero when an attribute section
// found no target.
int import_finish(zdoc_tag* doc, const char* format, zimporttune* tune, zimpattrtab* table, int layout, int zero,
                  float scale);
// The whole finish of an import of the kind with the tuning: the layout
// choice (detected when the options ask), the unit factor and the scale of
// DXF and converter files (by the units option; an unknown unit takes the
// default user unit, 1.0 metric or 25.4 inch), the tuning applied, side,
// grain and units set, and import_finish. Returns the layout choice (1 a
// layout, else 0).
int import_complete(zdoc_tag* doc, int kind, zimporttune* tune, float default_unit);
// 0, or the placement depth (1 to 9) of the one-ups of a layout.
int layout_detect(zdoc_tag* doc, float area, int mode);
// Replaces the placements of the chain by copies of the placed designs,
// keeping the documents of depth level (and those never placed); "UICINC"
// when more than 100 documents would stay (nothing is changed then).
int layout_flatten(zdoc_tag* doc, int level);
int placement_depths(zdoc_tag* doc, std::vector<zplacementrow>* rows);
void sheet_vars_from_section(zdoc_tag* doc, bool use_ssize);
void layout_file_vars(zdoc_tag* doc);
// Designs that every document of the chain places together, as often and
// with equal transforms, become one: the later design's tree is put into the
// earlier one's as a section "I<line>" at its last line + 1, and the later
// design's placements and its document leave the chain.
void placements_merge_coincident(zdoc_tag* doc);
// The entries of a section (items and sub-sections, in order) and the inner
// nodes of its tree that hold them.
void section_entries_collect(zitemtree* section, std::vector<zitemtree*>* entries, std::vector<zitemtree*>* inner);
// Gives inner tree nodes back, detached from their children.
void tree_nodes_recycle(const std::vector<zitemtree*>& inner);
// Sections of more than REBALANCE_ENTRIES entries get a balanced tree.
void itemtree_rebalance(zitemtree* section);
zitemtree* itemtree_build_balanced(const std::vector<zitemtree*>& entries, size_t from, size_t to);
void import_chain_scale(zdoc_tag* doc, float factor);
void itemtree_scale(zdoc_tag* doc, float factor);
void itemtree_transform(zdoc_tag* doc, const ztransform_tag& xform, zitemtree* section);
void doc_cut_lines_bridge(zdoc_tag* doc);
void overlay_sections_unclass(zdoc_tag* doc);
void lay_unit_set(zdoc_tag* doc);
// The factor of an HPGL import with the scale option: 1 / scale, 1 for a
// scale of 0 or less.
float hpgl_scale_factor(float scale);
// Recomputes the boxes of every node below node (placed boxes included).
void itemtree_extents_recompute(zitemtree* node);
