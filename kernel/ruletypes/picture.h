// Shared picture records: the process-wide list of pictures that image items
// share, each counting the items of item trees that use it. A record leaves
// the list and is freed when its last use is released, unless it is locked
// or kept.

#pragma once

#include <cstdint>

struct zimageitem;
struct zimage;

struct zpicture {
    int32_t use_count;   // items of item trees using the record
    int16_t locked;      // a locked record is never released
    uint8_t keep;        // kept while commands that rebuild pictures run
    zpicture* next;      // shared picture list
    zimage* raster;      // the picture's pixel data (image_record.h), owned by the record
};

// A new record with no use, put at the head of the shared list.
zpicture* picture_new();
// The image item's shared record counts one more use (nothing without one).
void picture_use(zimageitem* item);
// Lowers the use count of the item's shared record; at 0 it is taken out of
// the list and freed (not a locked or kept record).
void picture_release(zimageitem* item);
// Number of records in the shared list.
int picture_list_count();
// The first record of the shared list (walk on through `next`); null when empty.
zpicture* picture_list_first();
// Takes the record out of the shared list and frees it with its raster,
// whatever its use count (the caller has decided it is no longer used).
void picture_free(zpicture* record);
