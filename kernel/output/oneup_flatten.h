// Flattened one-ups of an output build: each placed design is made once per
// design and print type into an output document of its own (kind 5) holding
// its cutting paths and texts; the placements become the entries of the
// output's "L1", and the layout's paths that belong to a one-up are moved
// beside its placement as "K%d" sections.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zoutpath;
struct zseldata;
struct zcodegroups;
struct zprocoptparams;
struct zsampleoptparams;

// Sizes of the tables of the path assignment: group numbers 0..100 (line of a
// "GROUP" section / 100) and the placements of "L1".
constexpr int ONEUP_GROUPS = 101;
constexpr int ONEUP_PLACEMENTS_MAX = 1201;

// The first flattened document of the chain named exactly like the design
// whose print type is the one wanted, or prints on the same section orders
// of its design under the filter; null when none.
zdoc_tag* outdoc_find_same(const zseldata* filter, const char* name, int print_type, zdoc_tag* chain);
// Appends the document at the end of the chain (next-document links).
void outdoc_list_append(zdoc_tag* doc, zdoc_tag** chain);
// The placed design of that file name flattened for the print type into a
// new document (use count 0; the caller counts), or null when the design is
// not open or gives nothing.
zdoc_tag* placed_design_flatten(zdoc_tag* cur, const char* name, int print_type, const zprocoptparams* process,
                                const zsampleoptparams* sample, bool mirror_differs, zcodegroups* groups);
// The flattened document of the geometry and texts (both consumed).
zdoc_tag* outdoc_new(zdoc_tag* cur, zdoc_tag* source, const char* name, int print_type, zitem* geometry,
                     zitem* texts, const zprocoptparams* process, bool sample, bool mirror_differs,
                     zcodegroups* groups);
// Each placed item whose flattened document is found gets the box of that
// document's root under the item's placement.
void oneup_boxes_set(const zseldata* filter, zdoc_tag* chain, zitem* items);
// The "L1" section of the placements (items consumed), inserted at line 100
// of the output root and returned.
zitemtree* oneup_placements_build(const zseldata* filter, zdoc_tag* chain, zitem* items,
                                  const zprocoptparams* process, const ztransform_tag* xform, zitemtree* root);
// Moves the path records that belong to a placement of "L1" into "K%d"
// sections beside it (the rest stay in the list); *first_group becomes the
// smallest first group of the placements. Placements past the table or
// groups outside 0..100 leave their paths in the list with "UILSPA".
void oneup_paths_assign(zitemtree* l1, zoutpath** paths, int32_t* first_group);
// Numbers the documents of the chain that share a name: "%s%d.KVD" for a
// name ending in ".KVD", else "%s%d", the stem shortened so that the number
// fits the name field.
void outdoc_names_unique(zdoc_tag* chain);
