// Processed-scan stage records: the record a view keeps for the stages of
// its processed scans (a head, a transform and three flag words). Records
// come from one free list and go back to it.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zstagerecord {
    std::array<void*, 4> head;     // stage lists, cleared when taken
    ztransform_tag xform;          // the identity when taken
    std::array<int32_t, 3> flags;  // 0, 1, 0 when taken
    zstagerecord* free_next;
};

// Takes a record from the free list (or the heap) into the holder.
void stage_record_new(zstagerecord** holder);
// Returns the holder's record to the free list and clears the holder.
void stage_record_free(zstagerecord** holder);
// Frees the pooled records to the heap.
void stage_records_release();
