// Record pools of the contour code: every small record kind (loops, contours,
// loop-builder and path records) is recycled through a free list of its own,
// an intrusive stack through the record's `next` field. Records on a free
// list are never handed back to the heap while the process runs.
#pragma once

#include <cstring>
#include <type_traits>

// The free list of one record kind.
template <typename T>
struct zrecordpool {
    T* free = nullptr;
};

// Pops a record from the pool or, when it is empty, allocates a zeroed one.
// The contents of a recycled record are what it held when it was pushed.
template <typename T>
T* pool_take(zrecordpool<T>& pool)
{
    T* rec = pool.free;
    if (rec == nullptr) return new T{};
    pool.free = rec->next;
    return rec;
}

// As pool_take, with the whole record zero-filled.
template <typename T>
T* pool_take_zeroed(zrecordpool<T>& pool)
{
    static_assert(std::is_trivially_copyable<T>::value, "pooled records are plain records");
    T* rec = pool_take(pool);
    std::memset(static_cast<void*>(rec), 0, sizeof(T));
    return rec;
}

// Pushes a record on the pool; a null record is ignored.
template <typename T>
void pool_push(zrecordpool<T>& pool, T* rec)
{
    if (rec == nullptr) return;
    rec->next = pool.free;
    pool.free = rec;
}

// The number of records waiting on the pool (tests and diagnostics).
template <typename T>
int pool_count(const zrecordpool<T>& pool)
{
    int n = 0;
    for (const T* r = pool.free; r != nullptr; r = r->next) ++n;
    return n;
}
