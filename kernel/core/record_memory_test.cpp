// The record pool: blocks of mixed sizes stay apart and are counted until
// given back, a given-back block is the next one of its size, large blocks
// come from the heap, and the chunks are unmapped once no block is in use.

#include "kernel/core/record_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

TEST(RecordMemory, SlabBlocksStayApartAndComeBackByLastFreed)
{
    zrecordslab slab;
    std::vector<std::pair<void*, size_t>> blocks;
    for (int i = 0; i < 30000; ++i) {
        const size_t n = 1 + static_cast<size_t>(i % 9) * 37;   // 1 to 297 bytes, 9 classes
        void* p = recordslab_take(&slab, n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % RECORD_GRAIN, 0u);
        // Blocks of sizes that are multiples of 16 keep 16-byte alignment
        // among blocks that are not.
        if ((n + RECORD_GRAIN - 1) / RECORD_GRAIN * RECORD_GRAIN % RECORD_ALIGN == 0) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % RECORD_ALIGN, 0u) << n;
        }
        std::memset(p, i & 0xFF, n);
        blocks.emplace_back(p, n);
    }
    EXPECT_EQ(slab.live, blocks.size());
    EXPECT_GT(slab.held, 0u);
    EXPECT_GT(slab.chunks.size(), 1u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const unsigned char* b = static_cast<const unsigned char*>(blocks[i].first);
        ASSERT_EQ(b[0], i & 0xFF) << i;
        ASSERT_EQ(b[blocks[i].second - 1], i & 0xFF) << i;
    }
    // The last block given back is the next of its size; other sizes are apart.
    recordslab_give(&slab, blocks[5].first, blocks[5].second);
    recordslab_give(&slab, blocks[14].first, blocks[14].second);   // same class as 5
    recordslab_give(&slab, blocks[6].first, blocks[6].second);
    EXPECT_EQ(recordslab_take(&slab, blocks[14].second), blocks[14].first);
    EXPECT_EQ(recordslab_take(&slab, blocks[5].second), blocks[5].first);
    EXPECT_EQ(recordslab_take(&slab, blocks[6].second), blocks[6].first);
    // Nothing is unmapped while a block is out.
    for (size_t i = 1; i < blocks.size(); ++i)
        recordslab_give(&slab, blocks[i].first, blocks[i].second);
    recordslab_give(&slab, nullptr, 64);
    EXPECT_EQ(slab.live, 1u);
    EXPECT_FALSE(recordslab_release_unused(&slab));
    recordslab_give(&slab, blocks[0].first, blocks[0].second);
    EXPECT_TRUE(recordslab_release_unused(&slab));
    EXPECT_EQ(slab.held, 0u);
    EXPECT_TRUE(slab.chunks.empty());
    // The slab starts again from a first chunk.
    void* again = recordslab_take(&slab, 80);
    ASSERT_NE(again, nullptr);
    recordslab_give(&slab, again, 80);
    EXPECT_TRUE(recordslab_release_unused(&slab));
}

TEST(RecordMemory, RecordsOfSeventyTwoBytesLieSideBySide)
{
    // Line items and tree nodes: a million of each must not take 80 bytes apiece.
    zrecordslab slab;
    char* a = static_cast<char*>(recordslab_take(&slab, 72));
    char* b = static_cast<char*>(recordslab_take(&slab, 72));
    char* c = static_cast<char*>(recordslab_take(&slab, 64));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 72);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % RECORD_ALIGN, 0u);
    EXPECT_GE(c - b, 72);
    recordslab_give(&slab, a, 72);
    recordslab_give(&slab, b, 72);
    recordslab_give(&slab, c, 64);
    EXPECT_TRUE(recordslab_release_unused(&slab));
}

TEST(RecordMemory, LargeBlocksComeFromTheHeap)
{
    zrecordslab slab;
    void* big = recordslab_take(&slab, RECORD_LARGEST + 1);
    ASSERT_NE(big, nullptr);
    std::memset(big, 7, RECORD_LARGEST + 1);
    EXPECT_EQ(slab.held, 0u);   // no chunk was mapped for it
    EXPECT_EQ(slab.live, 1u);
    recordslab_give(&slab, big, RECORD_LARGEST + 1);
    EXPECT_EQ(slab.live, 0u);
}

TEST(RecordMemory, KernelRecordsAreCountedUntilGivenBack)
{
    const size_t live = record_memory_live();
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i)
        blocks.push_back(record_memory_take(72));
    EXPECT_EQ(record_memory_live(), live + blocks.size());
    for (void* b : blocks)
        record_memory_give(b, 72);
    record_memory_give(nullptr, 72);
    EXPECT_EQ(record_memory_live(), live);
}
