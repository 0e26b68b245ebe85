// Processing stages of processed scans: the one table of stage codes and
// names, the dispatch of the numbered stages (1..15) and of the offset, mask,
// mask outline and stretch steps to their processors, the set-up and release
// of their data records, and the ACTUAL stage. kernel/model's pipelines reach
// these through its stage hooks (output_hooks_install).
#pragma once

#include <cstdint>

struct zchainnode;
struct zdoc_tag;
struct zitem;
struct zscandata;

constexpr int16_t STAGE_FIL = 1;
constexpr int16_t STAGE_CC1 = 2;
constexpr int16_t STAGE_CC4 = 3;
constexpr int16_t STAGE_CC5 = 4;
constexpr int16_t STAGE_TOOL = 5;
constexpr int16_t STAGE_INSIDE = 7;
constexpr int16_t STAGE_ADDLOOP = 11;
constexpr int16_t STAGE_ACTUAL = 12;
constexpr int16_t STAGE_TACK = 14;

// Writes the ten-character name of a stage code into name10 (no terminator):
// the stage's name blank-padded for 1..15, "**********" for 16 and above; a
// code of 0 or below leaves the buffer as it was.
void proc_stage_name(int code, char* name10);

// Runs one item (the caller's) through a numbered stage 1..15 of the scan;
// the stage appends what it gives out to its own output, or with no item (a
// stage that cleared its input flag goes on producing). Any other code does
// nothing. Stages not built in this system set "UICSYS".
void proc_stage_run(zscandata* scan, zchainnode* stage, zitem* item);
// Runs one item through the offset (-11), mask (-6), mask outline (-5),
// stretch (-4) or automatic dimensioning (-3) step; any other code does nothing.
// True when the step appended nothing and the item goes on as it came.
bool proc_step_item(zscandata* scan, zchainnode* stage, zitem* item);

// Makes the data record of a step when its scan begins: the offset and mask
// records, the loop stages' records from the document's current section, and
// the tack state from the document's variables. Codes set by a set-up stay.
void proc_stage_init(zdoc_tag* doc, zchainnode* stage);
// Releases the data record of a numbered stage and clears the step's data
// pointer (ACTUAL, BURN and TACK own none).
void proc_stage_free(zchainnode* stage);
// proc_stage_free for every step, the offset and mask records included.
void proc_step_release(zchainnode* stage);

// The ACTUAL processor: a line or bezier of a special rule goes out as the
// actual lines the rule stands for, anything else as a copy.
void stage_actual_item(zscandata* scan, zchainnode* stage, zitem* item);

// The data record slot of a step.
void** proc_stage_data(zchainnode* stage);
