// Shared picture records: the process-wide list of pictures that image items
// share, each counting the items of item trees that use it. A record leaves
// the list and is freed when its last use is released, unless it is locked
// or kept.

#pragma once

#include <cstdint>
#include <string>

struct zitem;
struct zimageitem;
struct zimage;

struct zpicture {
    int32_t use_count;   // items of item trees using the record
    int16_t locked;      // a locked record is never released
    uint8_t keep;        // kept while commands that rebuild pictures run
    // Made for a new picture item that has not been registered yet: its item
    // may still register it with its own use count, so no other picture is
    // matched to it (else that count would overwrite the use just taken).
    uint8_t fresh;
    zpicture* next;      // shared picture list
    zimage* raster;      // the picture's pixel data (image_record.h), owned by the record
    std::string name;    // file or picture name the record was registered under
    // Hash of the raster's stored bytes as last computed (for data and size):
    // registration compares bytes only where the hashes agree.
    const uint8_t* hashed_data;
    int32_t hashed_size;
    size_t data_hash;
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

// Enters a fresh picture item (its record used by no other item) in the
// shared list. With share set and use_count 0 an equal record is looked for:
// same width, height, bits per pixel and name, then the same stored bytes
// (data of one kind and size) or, for an item whose rows are loaded, the same
// pixel rows; records of items not registered yet are not matched. On a
// match the item gives up its own record and takes the
// match, whose use count rises by one; otherwise the item's record goes to
// the head of the list with the given use count. Gives the item's record.
zpicture* picture_register(bool share, int32_t use_count, zitem* item);
// Releases the item's use of its shared record: the use count (of users
// besides the first) falls by one; when it was already 0 the record is freed
// and taken from the list, unless it is locked or kept or the running
// command is TRAnsform or GROUP (which move items and keep their pictures).
void picture_item_release(zitem* item);
// Makes `to` use the shared record of `from` (one use more); the record `to`
// held before is released. Nothing when `from` has no record.
void picture_copy_shared(const zitem* from, zitem* to);
