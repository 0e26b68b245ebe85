// Execution levels and structure records: the level record `zlevel` (one per
// command file, routine call, menu action or loop-variable run), the record of an
// open structured command `act_record`, and the limits of the stacks that hold
// them in `zstate` (kernel/core/level_records.h). The operations that work on
// these stacks are declared here.

#ifndef KVD_KERNEL_RUNTIME_LEVEL_H
#define KVD_KERNEL_RUNTIME_LEVEL_H

#include <cstdint>

#include "kernel/core/level_records.h"

// ---- Value and text stacks of zstate
// Values are numbered from 1 up to value_top. Texts are numbered from 1 up to
// text_top; text n occupies text_area bytes text_bounds[n] .. text_bounds[n+1]-1
// (0-based offsets; text_bounds[1] is 0), without terminator. The texts may
// occupy at most 4,095 bytes of the 4,096-byte area.
constexpr int TEXT_STACK_USABLE = 4095;

// Pushes a value; "UILSPA" when the value stack is full (nothing pushed).
void valstack_push(float v);
// Pushes a text of len bytes after the top text; "UITBUF" when the texts would
// occupy more than 4,095 bytes, "UILSPA" when the text stack is full (nothing
// pushed either way).
void textstack_push(const char* text, int len);
// Appends len bytes to the top text (a new text when there is none); "UITBUF"
// as above.
void textstack_append(const char* text, int len);
// Gives the bytes and length of text n (1..text_top); an out-of-range n gives
// an empty text.
const char* textstack_get(int n, int* len);
// Pops the top text (nothing when there is none).
void textstack_pop();

#endif
