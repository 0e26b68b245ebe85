// Line queries on a section: the line numbers of a section's entries (items
// and named sub-sections) found in its balanced tree (next, previous, last,
// counts in a range), the numbering steps for new lines, and the same queries
// on the section of the current view.
//
// Line numbers run from 1 to 30000; 30001 means no line at or after, 0 no line
// at or before (LINE_NONE_AFTER and LINE_NONE_BEFORE of item_tree.h).

#pragma once

#include <cstdint>

#include "kernel/model/item_tree.h"

struct zitem;

// ---- Tree queries on a section node (its entries: items and sub-sections)
int16_t line_find_from(const zitemtree* node, int n);    // smallest line >= n
int16_t line_next(const zitemtree* node, int n);         // smallest line > n
int16_t line_find_before(const zitemtree* node, int n);  // largest line <= n
int16_t line_prev(const zitemtree* node, int n);         // largest line < n
int16_t line_last(const zitemtree* node);                // 0 for an empty section
// The first line at or after first that lies outside first..last (30001 for none).
int16_t line_after_range(const zitemtree* node, int first, int last);
void line_last_out(const zitemtree* node, int16_t* out);
// Adds to *count the entries below node whose line lies in lo..hi.
void line_count_in_range(const zitemtree* node, int lo, int hi, int* count);
// Numbering step for count new lines between lo and hi (at most max when max
// is above 0): 100, 10, 5, 2 or the raw gap; "UILSPA" and 0 when there is no room.
void line_step_choose(int lo, int hi, int count, int max, int16_t* step_out);
int16_t step_from_gap(int lo, int hi, int count);
// Numbers the top-level entries of an item stream from line by step.
void item_stream_number(zitem* list, int step, int line);

// ---- Queries on the current view's section (without a view: 0, no change)
void view_line_find_from(int n, int16_t* out);
void view_line_find_before(int n, int16_t* out);
void view_line_last(int16_t* out);
void view_line_find_outside(int n, int lo, int hi, int16_t* out);
void view_line_count(int lo, int hi, int* count);
int16_t view_line_step();

struct zview_tag;

constexpr float CURSOR_NO_DIRECTION = 1e11f;

// The view's current point, direction and size from the item at or before its current line.
void document_cp_update(zview_tag* view);
