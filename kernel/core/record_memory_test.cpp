// The record pool: blocks of mixed sizes stay apart and are counted until
// given back, and the pool hands its memory back once none is in use.

#include "kernel/core/record_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(RecordMemory, BlocksAreCountedAndReturned)
{
    const size_t live = record_memory_live();
    std::vector<std::pair<void*, size_t>> blocks;
    for (int i = 0; i < 20000; ++i) {
        const size_t n = 16 + static_cast<size_t>(i % 7) * 40;
        void* p = record_memory_take(n);
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xFF, n);
        blocks.emplace_back(p, n);
    }
    EXPECT_EQ(record_memory_live(), live + blocks.size());
    // Every block still holds what was written to it: none overlaps another.
    for (size_t i = 0; i < blocks.size(); ++i) {
        const unsigned char* b = static_cast<const unsigned char*>(blocks[i].first);
        EXPECT_EQ(b[0], i & 0xFF);
        EXPECT_EQ(b[blocks[i].second - 1], i & 0xFF);
    }
    for (auto& b : blocks)
        record_memory_give(b.first, b.second);
    record_memory_give(nullptr, 64);
    EXPECT_EQ(record_memory_live(), live);
    if (live == 0) {
        record_memory_trim();
        EXPECT_EQ(record_memory_held(), 0u);
    }
}
