// The CC5 stage of processed scans: cutting-table paths in, tool-5 paths
// out. The paths of tools 1 and 2 mark creases; a channel of a fixed margin
// is cleared around each, the tool-3 and tool-4 paths are kept only outside
// the channels, and the outer boundary of what remains is followed. All of
// it goes to tool 5.
#pragma once

#include <cstdint>

struct zchainnode;
struct zcreasebox;
struct zdoc_tag;
struct zitem;

struct ztool5stage {
    float margin;            // channel half-width about a crease
    zcreasebox* boxes;       // one per crease path
    zitem* pieces;           // the tool-3 and tool-4 paths, later their pieces outside the channels
    uint8_t keep_inside;     // 0: the pieces kept are those outside
    int16_t pointage;        // of the output, 5
    int16_t depth;           // section depth of the item stream
    int16_t counter;         // line numbers of the working section
    zitem* tail;             // last of the pieces, for appending
};

// Makes the record from "TW1", "TW2" (0 when missing), "TW5" and "SB5" and
// attaches it (state 2); the first other missing name leaves its "PV" code.
void tool5_channel_stage_init(zdoc_tag* doc, zchainnode* stage);
// One item of the stream (the caller's). At the close of the outermost
// section the channels are cleared and the tool-5 paths handed on in one
// blank-named section; "WILNON" when there is nothing to cut or no crease.
void tool5_channel_stage_process(zdoc_tag* doc, zchainnode* stage, zitem* item);
// Frees the record with its boxes and pieces and clears the step's pointer.
void tool5_channel_stage_free(zchainnode* stage);
