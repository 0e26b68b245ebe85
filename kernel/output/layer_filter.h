// The output layer filter: which top-level sections of a document and which
// item kinds the output copies, from the view's filter, the host's layer
// sections and the rules between the standard sections of a manufacturing
// document ("L1", "STRIP", "FSTRIP", "MSTRIP", "GUILL", "DIE", "RULEPATH",
// "RUBBER", "RLAYOUT").
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zseldata;
struct zitemref;
struct zcodegroups;

// Rubber result bits of output_layer_filter.
constexpr int32_t OUTFILTER_RUBBER = 1;
constexpr int32_t OUTFILTER_RLAYOUT = 2;

struct zoutfilterrun {
    int layer_count;
    char** layer_paths;
    int32_t strip_output_kind;
    int32_t guillotine;
    bool plain;                      // drop sections of classes 19, 20, 21, 23 of a design
    int32_t* cut_stripping;          // sample output's cut-stripping option, or null
    int scan_mode;
    zcodegroups* groups;             // or null
    bool rubber_removal;
    bool rubber_output;
};

struct zoutfilterresult {
    int32_t rubber;                  // OUTFILTER_RUBBER | OUTFILTER_RLAYOUT
    bool rubber_output;
    bool rubber_layout;
};

// Fills the filter (which the caller resets) and the reference of the
// current document for the output of the layers; may change the
// cut-stripping option. Missing sections are simply not chosen.
void output_layer_filter(const zoutfilterrun* run, zitemref* ref, zseldata* filter, zoutfilterresult* result);
// The named top-level section exists and its line is a single value of the
// filter's first line criterion.
bool filter_has_section(zdoc_tag* doc, const zseldata* filter, const char* name);
// One of the layer paths is the path and the section there holds something.
bool layer_paths_include(zdoc_tag* doc, int count, char** paths, const char* path);
// In a design: the chosen sections of classes 19, 20, 21 and 23 leave the filter.
void filter_drop_class_sections(zdoc_tag* doc, zseldata* filter);
// "MSTRIP", when the document has it, joins the filter with the rule codes
// of the tool type.
void filter_add_male_strip(zdoc_tag* doc, zseldata* filter, int tool_type);
// Which rubber sections the filter chooses: "RUBBER" leaves it with the
// removal flag unless it is the only section; the output flags need the
// output option and "RUBBER" or "DIE" (rubber output) or "RLAYOUT" (layout).
void rubber_sections_filter(zdoc_tag* doc, bool removal, bool output_option, zseldata* filter,
                            zoutfilterresult* result);
// No line criterion, or one holding a single value and nothing more.
bool filter_single_section(const zseldata* filter);
