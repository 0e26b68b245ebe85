// The record pool and the kernel's one instance of it. The standard library's
// pool resource was measured first: after a mass free it spends about 115 ns
// finding a block against 15 ns for a free list, since it searches chunk
// bitmaps. The kernel runs one call at a time (the facade's lock), so the pool
// needs no lock of its own.

#include "kernel/core/record_memory.h"

#include <cstdint>

#include <malloc.h>
#include <sys/mman.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

constexpr size_t first_chunk = 64 * 1024;
// Chunks grow to 1 MB: the unused rest of the newest chunk is resident
// (mapped with its pages present), so larger chunks raise the peak.
constexpr size_t last_chunk = 1024 * 1024;

struct free_block {
    free_block* next;
};

size_t class_of(size_t n)
{
    return n == 0 ? 1 : (n + RECORD_GRAIN - 1) / RECORD_GRAIN;
}

// A chunk mapped with its pages made present in one call: a record cut from
// it is written at once, and one fault per page costs more than the whole
// mapping where page faults are dear (virtual machines).
char* chunk_map(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}

// A block cut from the newest chunk, a new chunk mapped when it has no room
// left (its rest stays unused). A block whose size is a multiple of 16 starts
// at a multiple of 16 (chunks are page-aligned, so the cut is always at a
// multiple of 8 and at most 8 bytes are skipped).
void* cut_block(zrecordslab* slab, size_t bytes)
{
    if (bytes % RECORD_ALIGN == 0 && slab->cut != nullptr &&
        reinterpret_cast<uintptr_t>(slab->cut) % RECORD_ALIGN != 0 && slab->cut < slab->cut_end)
        slab->cut += RECORD_GRAIN;
    if (static_cast<size_t>(slab->cut_end - slab->cut) < bytes) {
        if (slab->next_chunk == 0)
            slab->next_chunk = first_chunk;
        char* chunk = chunk_map(slab->next_chunk);
        if (chunk == nullptr)
            return nullptr;
        try {
            slab->chunks.emplace_back(chunk, slab->next_chunk);
        } catch (const std::bad_alloc&) {
            munmap(chunk, slab->next_chunk);
            return nullptr;
        }
        slab->held += slab->next_chunk;
        slab->cut = chunk;
        slab->cut_end = chunk + slab->next_chunk;
        if (slab->next_chunk < last_chunk)
            slab->next_chunk *= 2;
    }
    void* p = slab->cut;
    slab->cut += bytes;
    return p;
}

// The kernel's pool, made at the first record and never destroyed: records
// may still be given back by destructors that run at exit.
zrecordslab& kernel_slab()
{
    static zrecordslab* slab = new zrecordslab();
    return *slab;
}

size_t plain_live = 0;

}  // namespace

void* recordslab_take(zrecordslab* slab, size_t n)
{
    void* p = nullptr;
    if (n > RECORD_LARGEST) {
        p = ::operator new(n, std::nothrow);
    } else {
        const size_t c = class_of(n);
        free_block* f = static_cast<free_block*>(slab->free[c]);
        if (f != nullptr) {
            slab->free[c] = f->next;
            p = f;
        } else {
            p = cut_block(slab, c * RECORD_GRAIN);
        }
    }
    if (p != nullptr)
        ++slab->live;
    return p;
}

void recordslab_give(zrecordslab* slab, void* block, size_t n)
{
    if (block == nullptr)
        return;
    --slab->live;
    if (n > RECORD_LARGEST) {
        ::operator delete(block);
        return;
    }
    const size_t c = class_of(n);
    free_block* b = static_cast<free_block*>(block);
    b->next = static_cast<free_block*>(slab->free[c]);
    slab->free[c] = b;
}

bool recordslab_release_unused(zrecordslab* slab)
{
    if (slab->live != 0 || slab->chunks.empty())
        return false;
    for (const auto& chunk : slab->chunks)
        munmap(chunk.first, chunk.second);
    slab->chunks.clear();
    slab->chunks.shrink_to_fit();
    for (void*& f : slab->free)
        f = nullptr;
    slab->cut = slab->cut_end = nullptr;
    slab->next_chunk = 0;
    slab->held = 0;
    return true;
}

void* record_memory_take(size_t n)
{
    if (pooled)
        return recordslab_take(&kernel_slab(), n);
    void* p = ::operator new(n, std::nothrow);
    if (p != nullptr)
        ++plain_live;
    return p;
}

void record_memory_give(void* block, size_t n)
{
    if (pooled) {
        recordslab_give(&kernel_slab(), block, n);
    } else if (block != nullptr) {
        --plain_live;
        ::operator delete(block);
    }
}

size_t record_memory_live()
{
    return pooled ? kernel_slab().live : plain_live;
}

size_t record_memory_held()
{
    return pooled ? kernel_slab().held : 0;
}

void pages_populate(void* from, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = 4096;
    const uintptr_t start = reinterpret_cast<uintptr_t>(from) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)bytes;
#endif
}

void record_memory_trim()
{
    // The heap is trimmed only when the records are all gone: a trim walks
    // the whole heap, and documents are freed often while others stay open.
    // A pool that never grew past its first chunk keeps it for the next
    // design, and the heap with it: giving back a few dozen kilobytes costs
    // an unmap and a heap walk, more than a small design took to make.
    if (pooled && kernel_slab().held <= first_chunk)
        return;
    const bool unused = pooled ? recordslab_release_unused(&kernel_slab()) : plain_live == 0;
    if (unused)
        malloc_trim(0);
}
