// Processed-scan stage records and their free list.

#include "kernel/output/stage_record.h"

#include "kernel/geom/xform.h"

namespace {
// Freed records are chained through free_next and reused last in, first out, before the heap is
// asked for more.
zstagerecord* stage_free_list = nullptr;
}

void stage_record_new(zstagerecord** holder)
{
    zstagerecord* r = stage_free_list;
    // Unlink before the reset below, which clears free_next.
    if (r) stage_free_list = r->free_next;
    else r = new zstagerecord;
    *r = zstagerecord{};
    r->xform = xform_identity;
    r->flags = {0, 1, 0};
    *holder = r;
}

void stage_record_free(zstagerecord** holder)
{
    zstagerecord* r = *holder;
    if (!r) return;
    // Only the record is pooled; lists still in head are not freed here, and reuse clears those
    // pointers.
    r->free_next = stage_free_list;
    stage_free_list = r;
    *holder = nullptr;
}

void stage_records_release()
{
    while (stage_free_list) {
        zstagerecord* r = stage_free_list;
        stage_free_list = r->free_next;
        delete r;
    }
}
