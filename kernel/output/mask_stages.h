// The mask steps of processed scans: M blanks out the parts of lines that
// the masks before them in their section cover, MO draws each mask as the
// four sides of its rectangle.
#pragma once

struct zchainnode;
struct zcoord_tag;
struct zitem;

// Makes the mask step's stack empty. While the stack holds no mask in
// scope, the step tells the pipeline that it hands on lines untouched.
void mask_stage_init(zchainnode* stage);
// One item of the stream (the caller's): a line goes out cut by the masks in
// scope, appended to the step's output; anything else goes on as it came
// (true: the caller hands it on). Sections and masks are pushed on the stack,
// and a null item pops it down to and including its section.
bool mask_stage_item(zchainnode* stage, zitem* item);
void mask_stage_free(zchainnode* stage);
// The pieces of the line (a copy each, no bridges where cut) outside every
// mask of the stack down to the first include section; appended to *result.
void mask_clip_lines(const zitem* stack, const zitem* line, zitem** result);

// Tells the pipeline that MO hands on every item but masks untouched.
void mask_outline_stage_init(zchainnode* stage);
// One item of the MO step: a mask goes out as its four sides, appended to the
// step's output; anything else goes on as it came (true: the caller hands it
// on).
bool mask_outline_stage_item(zchainnode* stage, zitem* item);
// A side of the mask from one corner to the next, appended to the output.
void mask_outline_side(const zcoord_tag* from, const zcoord_tag* to, zchainnode* stage, const zitem* mask);
