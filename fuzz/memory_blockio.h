// A read-only block stream over the fuzz input, for the targets whose readers
// take a block file through an operations table: reads and seeks work on the
// bytes loaded last, writes fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/runtime/block_file.h"

namespace memory_blockio {

inline std::vector<uint8_t> g_bytes;
inline int64_t g_at = 0;

inline int32_t mem_read(int32_t, int32_t, void* buf, int32_t n)
{
    int64_t avail = static_cast<int64_t>(g_bytes.size()) - g_at;
    int32_t k = static_cast<int32_t>(avail < n ? (avail < 0 ? 0 : avail) : n);
    if (k > 0)
        std::memcpy(buf, g_bytes.data() + g_at, static_cast<size_t>(k));
    g_at += k;
    return k;
}

inline int32_t mem_write(int32_t, int32_t, const void*, int32_t)
{
    return -1;
}

inline int32_t mem_seek(int32_t, int32_t, int32_t off, int32_t)
{
    g_at = off;
    return 0;
}

// The operations table reading g_bytes.
inline const zblockio g_io{&mem_read, &mem_write, &mem_seek};

}  // namespace memory_blockio
