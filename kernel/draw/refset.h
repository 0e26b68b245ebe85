// Reference sets: per section of a workspace, a list of line ranges, as
// commands take them from item-reference texts and write them back: the text
// form, sorting and folding for display, toggling single lines in and out,
// deleting and gathering the lines a set names. The records and their pools
// are the workspace model's (kernel/model/refset_records.h).

#ifndef KVD_KERNEL_DRAW_REFSET_H
#define KVD_KERNEL_DRAW_REFSET_H

#include <cstdint>

#include "kernel/model/itemref.h"
#include "kernel/model/refset_records.h"

struct zitem;
struct zitemtree;

// Sort keys stop at this many section levels; the key ends with 0.
constexpr int REFSET_SORT_LEVELS = 51;
// Results of item_ref_text.
constexpr int REFTEXT_REFUSED = 0;
constexpr int REFTEXT_DONE = 1;
constexpr int REFTEXT_CUT = 4;
// Limits callers give item_ref_text (buffers of 4,096 bytes).
constexpr int REFTEXT_HANDLE_LIMIT = 1600;
constexpr int REFTEXT_FOLD_LIMIT = 3800;

// A line number (x 100) as reference texts write it: divided by 100, at
// most two decimals, trailing zeros dropped ("1", "1.5", "1.05"). out holds
// 32 bytes; returns the length (no terminator).
int line_number_text(int16_t line, char* out);

// Writes the holder's set into buffer (limit + 2 bytes) as blank-separated
// "(path,ranges)"; REFTEXT_DONE, REFTEXT_CUT at the limit, or REFTEXT_REFUSED
// (nothing written) for kinds 51..56 and bases that do not resolve.
int item_ref_text(zrefholder* holder, int mode, char* buffer, int limit);
// "HANDLE(`set`,n)" or, for kind 20, "HANDLE1(`set`,n)" with n = index - 17,
// the set written absolute with mode 1 and limit 1,600; out holds 4,096 bytes.
int itemref_handle_text(zrefholder* holder, int index, char* out);
// Sorts the set by the section lines on the path from the root (stable).
zrefset* itemref_set_sort(zrefholder* holder);
// A folded copy: nodes naming all lines of an unprotected section become
// that section's line in its parent.
void itemref_set_compact(const zrefholder* holder, zrefset** out);
bool itemref_holder_base_check(int32_t kind, const zitemref* current, zitemref* base);
// 1 line added, 2 line removed, 0 nothing done.
int itemref_set_toggle(int32_t kind, const zitemref* section, int16_t line, zrefset** set);
int16_t itemref_line_after(const zitemref* ref, int16_t line);
int16_t itemref_line_before(const zitemref* ref, int16_t line);
// Deletes every line the set names. Sections are found again from the root
// by their absolute paths (deleting frees tree nodes); a node whose path no
// longer resolves is skipped.
void itemref_set_delete_lines(zdoc_tag* doc, const zrefset* set);
// Copies of the items the holder's set names (no masks; construction lines
// only with the flag).
zitem* itemref_set_items(const zrefholder* holder, bool construction_lines, bool option);
bool itemref_section_protected(const zitemtree* node);

#endif
