// The copy of a design by tool class: the output pass that walks the chosen
// layers of the current document and sorts what it meets into the sections
// of a new output tree: cutting paths in "STRIP", annotations as plain
// output geometry in "T", and, with flattening, the placed one-ups as
// documents of their own placed again in "L1" with the layout's paths that
// belong to them beside each placement.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zoutpath;
struct zcodegroups;
struct zprocoptparams;
struct zsampleoptparams;

// The one-up labels: the largest label height, a zero word, and the value
// given to the text field after the angle.
struct zlabelopts {
    float height_max;
    int32_t zero;
    float slant;
};

// The inputs of one copy pass.
struct zcopyrun {
    const ztransform_tag* xform;      // the output transform (one-up sequencing only)
    int layer_count;
    char** layer_paths;
    int32_t strip_kind;               // stripping output kind (1: male board)
    int32_t guillotine;               // 1: the upper half of "GUILL" is visited, 2: the lower
    zprocoptparams* process;          // never null
    zsampleoptparams* sample;         // null unless sample output; the layer filter may
                                      // change its cut-stripping option
    int32_t label_mode;               // one-up labels: 0 none, 1 file name, 2 print name
    int32_t rule_labels;              // lines of user rule types get their labels
    bool mirrored;                    // the output transform mirrors
    zlabelopts labels;
    zcodegroups* groups;              // may be null
};

// Output rule-type code of the annotations and of the pieces of a sample
// tool map entry.
constexpr int16_t OUTPUT_TEXT_CODE = 20;
int16_t sample_tool_rule_code(int entry);

// Builds the output tree of the current document and returns its root
// (never null; it may be empty). The flattened one-ups are linked into the
// document chain behind the current document. *first_group is the smallest
// output group of the flattened one-ups (0 without them). A message code of
// a step ends the walk and stays for the caller.
zitemtree* output_copy_by_tool(const zcopyrun* run, int32_t* first_group);

// One path record per item of the list (consumed), each with the code as its
// tool, both counters 1, in list order; null for an empty list.
zoutpath* outpaths_from_items(zitem* items, int32_t code);
// A label of the placed one-up's name (file name, or with mode 2 the print
// name of its rule type) centred on its box in the layout's "L1", appended to
// the annotations; nothing without the design or its box.
void oneup_label_add(zdoc_tag* doc, const zitem* placed, int label_mode, const zlabelopts* opts,
                     zitem** annotations);
// Annotations (consumed) exploded into plain items of the code; texts take
// the default font unless their own is found (never with plot text 1), with
// plot text 2 their outlines. Dimensions of a mirrored output are exploded
// as the mirror sees them.
zitem* annotations_explode(zdoc_tag* doc, zitem* items, int plot_text, int16_t code, bool mirrored);
// Lines and beziers under the filter shorter than 0.005 go to the code groups
// under code 41.
void short_lines_report(zdoc_tag* doc, const struct zseldata* filter, const struct zitemref* ref,
                        zcodegroups* groups);
