// Value stacks of the builtins: the checks, pops and pushes through which
// every builtin handler takes its arguments from the real and text stacks of
// zstate and leaves its results there, with lengths and points in the
// current document's unit.

#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// True when the real (text) stack holds n values; otherwise "CICODE" (the
// compiled code is wrong or was read from a damaged file) and false.
bool vstack_check_reals(int n);
bool vstack_check_texts(int n);
// The real k places below the top of the real stack (0 is the top), to read
// or to overwrite in place; the caller has checked the stack holds it.
float& vstack_real_at(int k);
// Drops the top n reals.
void vstack_drop_reals(int n);
// Pops a count stacked as a real above count values (rounded to the nearest
// integer) and gives it; false with "CICODE", popping nothing, when fewer
// than the count (at least 1) values lie below it.
bool vstack_pop_count(int* count);

// Pushes x unchanged ("UILSPA" when the real stack is full).
void vstack_push_real(float x);
// Pushes x divided by the current document's unit factor (x itself without
// a current document).
void vstack_push_length(float x);
// Pushes p.x and then p.y, each divided by the document's unit factor (25.4
// without a current document).
void vstack_push_point(const zcoord_tag& p);
// Pushes a text of length bytes ("UITBUF" when the text area would overflow).
void vstack_push_text(const char* text, int length);
// Copies the top text into buffer (which holds 4096 bytes) and gives its
// length; does not pop. A top text of 4096 characters or more sets "UITBUF"
// and gives length 0 ("CICODE" when there is no text).
void vstack_copy_text(char* buffer, int* length);
// The same copy upper-cased; no length test beyond the buffer's room.
void vstack_copy_text_upper(char* buffer, int* length);
// Pops an item operand (a section-path text and a real holding the line
// number / 100) and gives a copy of the item, which the caller frees with
// item_free on every path; null with "UILINV" when the real is no line number
// 1..30000 in hundredths, "UILNEX" when no item is at that line. With
// walk_back an earlier line of the section is taken when the line is empty.
void vstack_pop_itemref(zitem** item, bool walk_back = false);
