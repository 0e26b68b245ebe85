// The offset step of processed scans (put in front by the copy worker for
// OFFset): it collects the lines and beziers of the outermost section and,
// when that section closes, gives out their offset chain as one section with
// a blank name.
#pragma once

#include <cstdint>

struct zchainnode;
struct zitem;

struct zoffsetstage {
    zitem* chain;      // collected lines and arcs (owned)
    zitem* tail;
    int16_t depth;     // section depth of the item stream
    uint8_t extend;    // EXTend was given: mitre corners
    float distance;    // the step's offset distance
};

// Offsets of this size or less leave the chain as it is.
constexpr float OFFSET_STAGE_MIN = 0.005f;

// Makes the step's record from its distance and the command's EXTend.
void offset_stage_init(zchainnode* stage);
// One item of the stream (the caller's). Sets "UILDAT" for an item that is
// not a line, bezier, section or null item, and for a section nested in
// another under KERf and TRAnsform; "UILINT" ("UKLOOP" when the offset kept
// looping) when the offset of the collected chain yields nothing.
void offset_stage_item(zchainnode* stage, zitem* item);
void offset_stage_free(zchainnode* stage);
