// The CC1 stage of processed scans: the creases of a design become the
// milling passes of counter-plate channels. Creases are grouped by their
// direction against the board's grain, joined where a straight cut continues
// them, sorted in rows or columns, and each replaced by the parallel passes
// of a tool narrower than its channel (channel_passes_build, which the mill
// paths of the output use too).
#pragma once

#include <cstdint>

struct zchainnode;
struct zdoc_tag;
struct zitem;

struct zcc1stage {
    float grain_angle;       // pi/2 when GRAIN is 1, else 0
    float grain_tolerance;   // WGAL in radians (30 degrees when missing)
    float channel_width1;    // TW1
    float channel_width2;    // TW2, 0 when missing
    zitem* creases1;         // group 1 (handed to the output)
    zitem* creases2;         // group 2 (handed to the output)
    int16_t depth;           // section depth of the item stream
    uint8_t grain_rule;      // WGAL exists
    float tool_width1;
    float tool_width2;
    float overlap1;
    float overlap2;
    int16_t pass_mode;       // 1: alternating passes with links; 2: passes all one way
    int16_t no_passes;       // KONGMP (2 when missing); 1 leaves every crease one pass
    uint8_t rule4_not_cut;   // PCOPT below 1.5: rule type 4 is no cut
    zitem* cuts;             // copies of the cuts seen so far (owned)
    zitem* tail1;            // last crease of each group list, for appending
    zitem* tail2;
};

// Reads a stage parameter of the document by its name (at most 7
// characters): the "&" form first, then the plain name. A missing one leaves
// "PV" and the first four letters of the plain name and a value of 0.
void stage_param_read(zdoc_tag* doc, const char* name, float* value);

// Makes the record from the document's variables and attaches it to the
// step (state 2). A missing required variable leaves its "PV" code.
void cc1_stage_init(zdoc_tag* doc, zchainnode* stage);
// One item of the stream (the caller's): creases and cuts are gathered; when
// the outermost section closes, one blank-named section of channel passes
// goes out.
void cc1_stage_item(zchainnode* stage, zitem* item);
// Frees the cut list, any creases not yet handed out and the record.
void cc1_stage_free(zchainnode* stage);

// Writes the group (1 along the grain, 2 across it or an arc) into the
// crease's pointage.
void crease_grain_group(float grain_angle, float grain_tolerance, zitem* crease);
// Joins creases that a straight cut of the record continues, sorts the list
// in rows or columns and turns the creases for the pass mode.
void crease_group_arrange(const zcc1stage* record, bool grain90, int pass_mode, zitem** creases);
// Replaces every crease of the list by its passes: n parallel copies spaced
// (W - T)/(n - 1) about the crease, n the least count covering the channel
// width W with tool width T and overlap V; pass mode 1 alternates their
// directions and links them into one chain. A channel no wider than the tool
// leaves the list as it is.
void channel_passes_build(zitem** creases, float width, float tool, float overlap, int pass_mode);
// channel_passes_build for the list's last crease only.
void channel_passes_last(zitem** creases, float width, float tool, float overlap, int pass_mode);
// The number of passes channel_passes_build makes for one crease (1 when the
// channel is no wider than the tool), the overlap limited as it limits it.
int channel_pass_count(float width, float tool, float overlap);

// The bubble sort of crease_group_arrange on an item list, relinked in the
// sorted order: rows of middle y (middles within 2 mm one row) by middle x
// when along_x, else columns of middle x by middle y.
void crease_list_sort(zitem** creases, bool along_x);
