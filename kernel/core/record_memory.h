// Memory of the kernel's small records (items, tree nodes, text blocks): one
// process-wide pool with a free list per block size, so that making and
// dropping records by the million costs no allocator search and records made
// together lie together. Sanitizer builds take every record from the heap and
// give it straight back, so that a record used after its free, or never
// freed, is reported.
#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// ---- A pool of blocks ----

constexpr size_t RECORD_GRAIN = 8;           // block sizes are multiples of this
constexpr size_t RECORD_ALIGN = 16;          // the alignment of a block whose size is a multiple of it
constexpr size_t RECORD_LARGEST = 4096;      // larger blocks come from the heap
constexpr size_t RECORD_CLASSES = RECORD_LARGEST / RECORD_GRAIN + 1;

// Blocks are cut in the order asked from chunks mapped from the system
// (64 KB doubling up to 1 MB); a given-back block waits on the free list of
// its size for the next block of that size. A block is aligned to 16 when its
// size (rounded up to the grain) is a multiple of 16, else to 8: a record's
// size is a multiple of its alignment, so every record gets what it needs,
// and the common 72-byte records (line items, tree nodes) take 72 bytes, not
// 80. The kernel's record memory is one of these; tests make their own.
struct zrecordslab {
    void* free[RECORD_CLASSES] = {};                 // free lists, linked through the blocks
    std::vector<std::pair<char*, size_t>> chunks;    // every chunk mapped, unmapped together
    char* cut = nullptr;                             // the unused rest of the newest chunk
    char* cut_end = nullptr;
    size_t next_chunk = 0;                           // size of the next chunk (0: the first)
    size_t held = 0;                                 // bytes of all chunks
    size_t live = 0;                                 // blocks handed out, not given back
};

// A block of n bytes (aligned as above), or null when memory is out.
void* recordslab_take(zrecordslab* slab, size_t n);
// Gives back a block of n bytes taken from this slab; null is ignored.
void recordslab_give(zrecordslab* slab, void* block, size_t n);
// Unmaps every chunk when no block is handed out (true when it did).
bool recordslab_release_unused(zrecordslab* slab);

// ---- The kernel's record memory ----

// A block of n bytes (aligned for any record), or null when memory is out.
// The contents are undefined: callers construct or clear the record.
void* record_memory_take(size_t n);
// Gives back a block of n bytes taken by record_memory_take; null is ignored.
void record_memory_give(void* block, size_t n);
// Blocks handed out and not given back.
size_t record_memory_live();
// Bytes the pool holds from the system (0 in sanitizer builds).
size_t record_memory_held();
// Hands the pool's memory back to the system when no block is in use, and
// then the heap's free pages with it; called when a document is freed.
void record_memory_trim();

// Maps the pages of [from, from + bytes) ready for writing in one call, where
// a record about to be written would otherwise fault on each of them. Failing
// (an older system) only leaves them to fault one by one.
void pages_populate(void* from, size_t bytes);

// A record of type T from the pool, value-initialised (zero-filled for plain
// records), or null when memory is out.
template <typename T>
T* record_new()
{
    void* mem = record_memory_take(sizeof(T));
    return mem != nullptr ? new (mem) T() : nullptr;
}

// Destroys a record made by record_new and gives its block back.
template <typename T>
void record_delete(T* record)
{
    if (record == nullptr)
        return;
    record->~T();
    record_memory_give(record, sizeof(T));
}
