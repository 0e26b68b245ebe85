// The process-wide record pool: blocks are cut in the order asked from
// chunks taken from the heap, and a given-back block waits on the free list
// of its size (sizes rounded up to 16 bytes) for the next record of that
// size. The standard library's pool resource was measured first: after a mass
// free it spends about 115 ns finding a block against 15 ns here, since it
// searches chunk bitmaps. The kernel runs one call at a time (the facade's
// lock), so the pool needs no lock of its own.

#include "kernel/core/record_memory.h"

#include <malloc.h>

#include <cstdint>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

constexpr size_t grain = 16;                 // block sizes are multiples of this
constexpr size_t largest_block = 4096;       // larger blocks come from the heap
constexpr size_t size_classes = largest_block / grain + 1;
constexpr size_t first_chunk = 64 * 1024;    // chunks double up to the last size
constexpr size_t last_chunk = 4 * 1024 * 1024;

struct free_block {
    free_block* next;
};

struct record_pool {
    free_block* free[size_classes] = {};
    std::vector<char*> chunks;   // every chunk taken, freed together
    char* cut = nullptr;         // the unused rest of the newest chunk
    char* cut_end = nullptr;
    size_t next_chunk = first_chunk;
    size_t held = 0;             // bytes of all chunks
    size_t live = 0;
};

// Made at the first record and never destroyed: records may still be given
// back by destructors that run at exit.
record_pool& the_pool()
{
    static record_pool* pool = new record_pool();
    return *pool;
}

size_t plain_live = 0;

size_t class_of(size_t n)
{
    return (n + grain - 1) / grain;
}

// A block of the class's size cut from the newest chunk, a new chunk taken
// when it has no room left (its rest stays unused).
void* cut_block(record_pool& rp, size_t bytes)
{
    if (static_cast<size_t>(rp.cut_end - rp.cut) < bytes) {
        char* chunk = static_cast<char*>(::operator new(rp.next_chunk, std::nothrow));
        if (chunk == nullptr)
            return nullptr;
        try {
            rp.chunks.push_back(chunk);
        } catch (const std::bad_alloc&) {
            ::operator delete(chunk);
            return nullptr;
        }
        rp.held += rp.next_chunk;
        rp.cut = chunk;
        rp.cut_end = chunk + rp.next_chunk;
        if (rp.next_chunk < last_chunk)
            rp.next_chunk *= 2;
    }
    void* p = rp.cut;
    rp.cut += bytes;
    return p;
}

}  // namespace

void* record_memory_take(size_t n)
{
    if (!pooled || n > largest_block) {
        void* p = ::operator new(n, std::nothrow);
        if (p != nullptr) {
            if (pooled)
                ++the_pool().live;
            else
                ++plain_live;
        }
        return p;
    }
    record_pool& rp = the_pool();
    const size_t c = class_of(n == 0 ? 1 : n);
    void* p = rp.free[c];
    if (p != nullptr)
        rp.free[c] = rp.free[c]->next;
    else
        p = cut_block(rp, c * grain);
    if (p != nullptr)
        ++rp.live;
    return p;
}

void record_memory_give(void* block, size_t n)
{
    if (block == nullptr)
        return;
    if (!pooled) {
        --plain_live;
        ::operator delete(block);
        return;
    }
    record_pool& rp = the_pool();
    --rp.live;
    if (n > largest_block) {
        ::operator delete(block);
        return;
    }
    const size_t c = class_of(n == 0 ? 1 : n);
    free_block* b = static_cast<free_block*>(block);
    b->next = rp.free[c];
    rp.free[c] = b;
}

size_t record_memory_live()
{
    return pooled ? the_pool().live : plain_live;
}

size_t record_memory_held()
{
    return pooled ? the_pool().held : 0;
}

void record_memory_trim()
{
    if (pooled) {
        record_pool& rp = the_pool();
        if (rp.live == 0 && !rp.chunks.empty()) {
            for (char* chunk : rp.chunks)
                ::operator delete(chunk);
            rp.chunks.clear();
            rp.chunks.shrink_to_fit();
            for (free_block*& f : rp.free)
                f = nullptr;
            rp.cut = rp.cut_end = nullptr;
            rp.next_chunk = first_chunk;
            rp.held = 0;
        }
    }
    malloc_trim(0);
}
