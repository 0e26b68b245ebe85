// Memory of the kernel's small records (items, tree nodes, text blocks): one
// process-wide pool with a free list per block size, so that making and
// dropping records by the million costs no allocator search and records made
// together lie together. Sanitizer builds take every record from the heap and
// give it straight back, so that a record used after its free is reported.
#pragma once

#include <cstddef>
#include <new>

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
// the heap's free pages with it; called when a document is freed.
void record_memory_trim();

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
