// Reference sets: per section of a workspace, a list of line ranges, as
// commands take them from item-reference texts and write them back. This
// file owns the records and their pools, the text form, sorting and folding
// for display, toggling single lines in and out, deleting and gathering the
// lines a set names. Records are never returned to the heap.

#ifndef KVD_KERNEL_DRAW_REFSET_H
#define KVD_KERNEL_DRAW_REFSET_H

#include <cstdint>

#include "kernel/model/itemref.h"

struct zitem;
struct zitemtree;

// A range of lines first..last (0 from the start, 30001 to the end; 0..30001
// is the whole section).
struct zlinerange {
    int16_t first;
    int16_t last;
    zlinerange* next;
};

// One node of a set: a section and its ranges (at least one).
struct zrefset {
    zitemref ref;
    zlinerange* ranges;
    zrefset* next;
};

// Selection kinds of a holder.
enum zrefkind : int32_t {
    REFKIND_ADD_ONLY = 0,
    REFKIND_FOLD_LINES = 3,
    REFKIND_RUBBER = 12,
    REFKIND_LAYER = 20,
};

// A reference holder: a selection kind and a set.
struct zrefholder {
    int32_t kind;
    zrefset* set;
};

// Sort keys stop at this many section levels; the key ends with 0.
constexpr int REFSET_SORT_LEVELS = 51;
// Results of item_ref_text.
constexpr int REFTEXT_REFUSED = 0;
constexpr int REFTEXT_DONE = 1;
constexpr int REFTEXT_CUT = 4;
// Limits callers give item_ref_text (buffers of 4,096 bytes).
constexpr int REFTEXT_HANDLE_LIMIT = 1600;
constexpr int REFTEXT_FOLD_LIMIT = 3800;

// A cleared node / range from the free list (else the heap).
void itemref_node_new(zrefset** out);
void itemref_range_new(zlinerange** out);
// A node with a copy of the reference and the one range line..line.
zrefset* itemref_node_new_line(const zitemref* ref, int16_t line);
zlinerange* itemref_ranges_copy(const zlinerange* ranges);
zrefset* itemref_node_copy(const zrefset* node);
zrefset* itemref_set_copy(const zrefset* set);
// Put one record back on its free list; the pointer is cleared.
void itemref_range_release(zlinerange** range);
void itemref_node_release(zrefset** node);
// Returns a set with all its ranges to the free lists; *set becomes null.
void itemref_set_free(zrefset** set);
// Links a node at the end of a set.
void refset_append(zrefset** set, zrefset* node);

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
