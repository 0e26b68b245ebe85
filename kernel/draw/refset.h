// Reference sets: an item reference with a list of line ranges, as the copy,
// move and edit commands build them from their options and from reference
// texts. Sets and ranges come from free lists and are never returned to the heap.

#ifndef KVD_KERNEL_DRAW_REFSET_H
#define KVD_KERNEL_DRAW_REFSET_H

#include <cstdint>

#include "kernel/model/itemref.h"

// A range of lines first..last (0..30001 is the whole section).
struct zlinerange {
    int16_t first;
    int16_t last;
    zlinerange* next;
};

struct zrefset {
    zitemref ref;
    zlinerange* ranges;
    zrefset* next;
};

// A cleared set / range from the free list (else the heap).
void itemref_node_new(zrefset** out);
void itemref_range_new(zlinerange** out);
// Returns a list of sets with their ranges to the free lists; *set becomes null.
void itemref_set_free(zrefset** set);

#endif
