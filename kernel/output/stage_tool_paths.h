// The TOOl stage of processed scans: chains of connected cutting-table tool
// paths (lines of type 40 whose pointage modulo 10 names a tool 1..7) become
// the closed outline each tool sweeps, the paths offset by the tool's radius
// on both sides and capped by half circles; every other item passes through.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zchainnode;
struct zdoc_tag;
struct zitem;

// The stage's record, hung on the stage node as its data.
struct ztoolpathstage {
    zcoord_tag last_end;      // end of the last path taken (1e11, 1e11 at first)
    int16_t last_tool;
    zitem* right;             // offsets to the right of the pending chain, in path order
    zitem* left;              // offsets to the left, reversed, the newest first
    int16_t depth;
    zcoord_tag last_start;    // start and length of the last path taken
    float last_length;
    zcoord_tag chain_start;
    zcoord_tag chain_end;
    float start_normal[2];    // negated left normal at the chain's start; [0] >= 1e10: no chain
    float end_normal[2];      // left normal at the chain's end
    float radius[7];          // R1..R7
};

constexpr int16_t TOOL_PATH_TYPE = 40;

// Makes the record from "TW1".."TW7" (a found value v gives the radius
// v/2 times the unit factor). With none of the seven the stage gets no data
// and the code is "PVTW1 ".
void tool_path_stage_init(zdoc_tag* doc, zchainnode* stage);
// One item through the stage: a tool path joins (or starts) the pending
// chain; anything else is copied on, a section end flushing the chain first.
// Clears the message code on entry.
void tool_path_stage_process(zchainnode* stage, zitem* item);
// Frees the record and its lists and clears the node's data.
void tool_path_stage_free(zchainnode* stage);

// The left normals of a path at its start and end ((0, 1) for a path
// shorter than 0.005).
void tool_path_normals(const zgeomline_tag* seg, zcoord_tag* at_start, zcoord_tag* at_end);
