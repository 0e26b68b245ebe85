// Changed-area boxes: the pooled records in which the changed areas of a
// view are collected for the host's redraw. Records are taken from one
// process-wide free list and given back to it; the interpreter reset empties
// the list.
#pragma once

#include "kernel/geom/geom_types.h"

// One changed box and the next link.
struct zareabox {
    zsize_tag box;
    zareabox* next;
};

// A record from the free list (else the heap): empty box, no link.
zareabox* areabox_new(zareabox** out);
// Gives one record back; the pointer is cleared.
void areabox_free(zareabox** box);
// Gives a whole list back; the head is cleared.
void areabox_list_free(zareabox** list);
// Frees every record waiting on the free list.
void areabox_pool_reset();
// The number of records waiting on the free list.
int areabox_pool_size();
