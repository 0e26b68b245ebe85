// Reference-set records: per section of a workspace, a list of line ranges,
// as commands take them from item-reference texts and write them back. The
// records come from free lists and are never returned to the heap.

#pragma once

#include <cstdint>

#include "kernel/model/itemref.h"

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
