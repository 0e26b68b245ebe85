// Tests of block files and the block cache: the page accessors, the cache
// list and its replacement, write-back order, file codes and open-file
// slots, and the I-code header and part-table checks.

#include "kernel/runtime/block_cache.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "kernel/runtime/block_test_fixture.h"
#include "kernel/runtime/state_test_fixture.h"

namespace {

class BlockCacheTest : public BlockStateTest {
protected:
    // A write file reached through the in-memory stream.
    int stream_file(int32_t kind = CFILEWRITE)
    {
        int code = filecode_open_ops(MemStream::ops(), "", FOPEN_BLOCK, kind);
        EXPECT_NE(code, 0);
        return code;
    }
    static bool exists(const std::string& p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0;
    }
};

// Start-up writes only the fields of a new record that do not start at
// zero; the tables it leaves are those a full reset makes, to the byte, and
// the other fields it sets match too.
TEST(BlockFilesStart, NewRecordMatchesAFullReset)
{
    TestState started, reset;
    started.enter();
    block_files_start();
    const zstate_rec* a = zstate;
    started.leave();
    reset.enter();
    block_files_reset();
    const zstate_rec* b = zstate;
    reset.leave();
    EXPECT_EQ(std::memcmp(&a->blockfiles, &b->blockfiles, sizeof a->blockfiles), 0);
    EXPECT_EQ(a->line_column, b->line_column);
    EXPECT_EQ(a->cmdlen, b->cmdlen);
    EXPECT_EQ(a->blockfiles.files[1].open_state, FOPEN_UNUSED);
    EXPECT_EQ(a->blockfiles.slots[a->blockfiles.tail].next, a->blockfiles.head);
}

TEST_F(BlockCacheTest, PageAccessorsAreBigEndian)
{
    uint8_t* base = icode_pages_base();
    be_put_i32(2, 1, 0x01020304, base);
    EXPECT_EQ(base[1024], 1);
    EXPECT_EQ(base[1027], 4);
    int32_t i = 0;
    be_get_i32(2, 1, &i, base);
    EXPECT_EQ(i, 0x01020304);
    base[10] = 0xFF;
    base[11] = 0xFE;
    int16_t s = 0;
    be_get_i16(1, 11, &s, base);
    EXPECT_EQ(s, -2);
    be_put_i16(1, 11, 0x12345, base);  // the low 16 bits
    be_get_i16(1, 11, &s, base);
    EXPECT_EQ(s, 0x2345);
    struct Row {
        float v;
        bool zero;
    };
    for (Row r : {Row{5e-11f, true}, Row{-5e-11f, true}, Row{1e-10f, false}, Row{2.5f, false}}) {
        be_put_i32(3, 5, -1, base);
        be_put_real(3, 5, r.v, base);
        int32_t bits = 0;
        be_get_i32(3, 5, &bits, base);
        if (r.zero) {
            EXPECT_EQ(bits, 0) << r.v;
        } else {
            float back = 0;
            be_get_real(3, 5, &back, base);
            EXPECT_EQ(back, r.v);
        }
    }
}

TEST_F(BlockCacheTest, FreshMissesTakeTheTailAndTurnTheCircle)
{
    int code = stream_file();
    int slot = 0;
    block_cache_get(code, 1, &slot);
    EXPECT_EQ(slot, 51);
    block_cache_get(code, 2, &slot);
    EXPECT_EQ(slot, 50);
    block_cache_get(code, 3, &slot);
    EXPECT_EQ(slot, 49);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(zstate->blockfiles.files[code].use_count, 4);  // the caller's and three blocks
    EXPECT_EQ(stream_.reads, 0);  // new blocks of a write file are made, not read
    // A hit on the head changes nothing; a hit on an older slot moves it to the head.
    std::vector<int> before = cache_order();
    block_cache_get(code, 3, &slot);
    EXPECT_EQ(cache_order(), before);
    block_cache_get(code, 1, &slot);
    EXPECT_EQ(slot, 51);
    EXPECT_EQ(cache_order()[0], 51);
    EXPECT_EQ(cache_order()[1], 49);
    EXPECT_EQ(zstate->blockfiles.files[code].use_count, 4);  // a hit changes no use
}

TEST_F(BlockCacheTest, BlockHeldOnlyInTheTailIsFetchedAgainAfterWriteBack)
{
    int code = stream_file();
    int slot = 0;
    for (int b = 1; b <= 51; ++b)
        block_cache_get(code, b, &slot);
    // Block 1 is in slot 51, now the tail.
    EXPECT_EQ(zstate->blockfiles.tail, 51);
    zstate->icode_pages[51].bytes[0] = 0x5A;
    zstate->blockfiles.slots[51].dirty = 1;
    block_cache_get(code, 1, &slot);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(slot, 51);
    EXPECT_EQ(stream_.written_blocks, std::vector<int32_t>{1});
    EXPECT_EQ(zstate->icode_pages[51].bytes[0], 0x5A);  // read back from the stream
    EXPECT_EQ(zstate->blockfiles.slots[51].dirty, 0);
}

TEST_F(BlockCacheTest, FlushWritesDirtyBlocksInAscendingOrder)
{
    int code = stream_file();
    int s7 = 0, s2 = 0, s9 = 0;
    // Blocks of a write file are made in memory when beyond its highest block.
    block_cache_get(code, 2, &s2);
    block_cache_get(code, 7, &s7);
    block_cache_get(code, 9, &s9);
    zstate->blockfiles.slots[s7].dirty = 1;
    zstate->blockfiles.slots[s2].dirty = 1;
    zstate->blockfiles.slots[s9].dirty = 1;
    block_cache_flush(code);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(stream_.written_blocks, (std::vector<int32_t>{2, 7, 9}));
    EXPECT_EQ(zstate->blockfiles.slots[s7].dirty, 0);
    EXPECT_EQ(zstate->blockfiles.slots[s7].file, code);  // flushed blocks stay cached
}

TEST_F(BlockCacheTest, NewWriteFileMakesBlocksBeyondItsEndInMemory)
{
    std::string p = path("new.kvd");
    int code = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &code);
    ASSERT_NE(code, 0);
    int slot = 0;
    zstate->icode_pages[51].bytes.fill(0x77);
    block_cache_get(code, 5, &slot);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(slot, 51);
    for (uint8_t b : zstate->icode_pages[51].bytes)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(zstate->blockfiles.files[code].highest_block, 5);
    EXPECT_FALSE(exists(p));  // nothing touched the disk
    // Block 3 is not beyond: it is read, and the file does not have it.
    block_cache_get(code, 3, &slot);
    EXPECT_EQ(mcode(), "UIFEOF");
    EXPECT_EQ(slot, 0);
    // The failed fetch leaves no slot naming block 3.
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k)
        EXPECT_FALSE(zstate->blockfiles.slots[k].file == code && zstate->blockfiles.slots[k].block == 3);
}

TEST_F(BlockCacheTest, DirtyVictimIsWrittenBeforeItsSlotIsReused)
{
    int code = stream_file();
    int slot = 0;
    block_cache_get(code, 1, &slot);
    zstate->icode_pages[slot].bytes[3] = 9;
    zstate->blockfiles.slots[slot].dirty = 1;
    for (int b = 2; b <= 52; ++b)
        block_cache_get(code, b, &slot);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(stream_.written_blocks, std::vector<int32_t>{1});
    EXPECT_EQ(stream_.bytes[3], 9);
}

TEST_F(BlockCacheTest, FailedWriteBackKeepsTheBlockDirtyAndTheCacheUsable)
{
    int code = stream_file();
    int slot = 0;
    block_cache_get(code, 1, &slot);
    int dirty_slot = slot;
    zstate->icode_pages[slot].bytes[0] = 42;
    zstate->blockfiles.slots[slot].dirty = 1;
    for (int b = 2; b <= 51; ++b)
        block_cache_get(code, b, &slot);
    stream_.fail_writes = true;
    // Block 1 is the victim of the next miss: its write fails and is reported.
    block_cache_get(code, 60, &slot);
    EXPECT_FALSE(msgcode_ok());
    EXPECT_EQ(zstate->blockfiles.slots[dirty_slot].dirty, 1);
    EXPECT_EQ(zstate->blockfiles.slots[dirty_slot].block, 1);
    msgcode_clear();
    // The next miss takes the next victim.
    block_cache_get(code, 61, &slot);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NE(slot, dirty_slot);
    EXPECT_EQ(zstate->blockfiles.slots[dirty_slot].dirty, 1);
    // The next flush writes the change.
    stream_.fail_writes = false;
    block_cache_flush(code);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(stream_.written_blocks, std::vector<int32_t>{1});
    EXPECT_EQ(stream_.bytes[0], 42);
}

TEST_F(BlockCacheTest, IcodeHeaderFormatsAndOldTextFlag)
{
    struct Row {
        int format;
        bool magic;
        const char* code;
        int old_text;
    };
    const Row rows[] = {
        {1003, true, "      ", 1}, {1100, true, "      ", 0}, {1000, true, "      ", 1},
        {1099, true, "      ", 0}, {1150, true, "UICODE", 0}, {2000, true, "AICODE", 0},
        {900, true, "AICODE", 1},  {1100, false, "NICODE", 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        std::vector<uint8_t> b1 = header(r.format, r.magic);
        part(b1, 14, 6, 2048, 2100);
        std::string p = path(("h" + std::to_string(n++)).c_str());
        write_file(p, {b1});
        int code = 0;
        filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEREAD, &code);
        ASSERT_NE(code, 0) << r.format;
        int32_t first = -1, second = -1;
        icode_table_lookup(code, 1038, 6, &first, &second);
        EXPECT_EQ(mcode(), r.code) << r.format;
        EXPECT_EQ(zstate->blockfiles.files[code].old_text, r.old_text) << r.format;
        if (msgcode_ok()) {
            EXPECT_EQ(first, 2048);
            EXPECT_EQ(second, 2100);
        } else {
            EXPECT_EQ(first, 0);
            EXPECT_STREQ(zstate->file_error_name.data(), p.c_str());
        }
        msgcode_clear();
        filecode_release(code);
    }
}

TEST_F(BlockCacheTest, PartTableEndsAtItsEndEntryOrThePageEnd)
{
    std::vector<uint8_t> b1 = header(1100);
    part(b1, 14, 15, 1, 2);
    part(b1, 24, 6, 3, 4);
    // Block 2 holds a table that runs to the end of the page without an end entry.
    std::vector<uint8_t> b2(1024, 0);
    for (int off = 904; off + 10 <= 1024; off += 10)
        part(b2, off, 5, 7, 8);
    std::string p = path("t.kvd");
    write_file(p, {b1, b2});
    int code = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEREAD, &code);
    ASSERT_NE(code, 0);
    int32_t a = 0, b = 0;
    icode_table_lookup(code, 1038, 6, &a, &b);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(a, 3);
    icode_table_lookup(code, 1038, 9, &a, &b);
    EXPECT_EQ(mcode(), "ATABLE");
    EXPECT_EQ(zstate->file_error_name[0], '\0');  // not named for a missing part
    msgcode_clear();
    icode_table_lookup(code, 2048 + 904, 9, &a, &b);
    EXPECT_EQ(mcode(), "ATABLE");
    msgcode_clear();
    icode_table_lookup(code, 500, 1, &a, &b);  // no block 0
    EXPECT_EQ(mcode(), "ATABLE");
    msgcode_clear();
    icode_table_lookup(code, 5 * 1024, 1, &a, &b);  // beyond the file
    EXPECT_EQ(mcode(), "UIFEOF");
    filecode_release(code);
}

TEST_F(BlockCacheTest, SameNameAndKindShareACode)
{
    std::string p = path("s.kvd");
    write_file(p, {header(1100)});
    int a = 0, b = 0, c = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEREAD, &a);
    filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEREAD, &b);
    filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEWSREAD, &c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(zstate->blockfiles.files[a].use_count, 2);
    filecode_release(a);
    filecode_release(a);
    filecode_release(c);
}

TEST_F(BlockCacheTest, OpenFileSlotsAreSharedAndWriteFilesAreNeverEvicted)
{
    std::vector<int> writers;
    for (int i = 0; i < 16; ++i) {
        std::string p = path(("w" + std::to_string(i)).c_str());
        int code = 0;
        filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEWRITE, &code);
        ASSERT_NE(code, 0);
        filecode_ensure_open(code);
        ASSERT_TRUE(msgcode_ok()) << i;
        writers.push_back(code);
    }
    std::string rp = path("r.kvd");
    write_file(rp, {header(1100), header(1100)});
    int reader = 0;
    filecode_open(rp.c_str(), "", FOPEN_BLOCK, CFILEREAD, &reader);
    EXPECT_EQ(mcode(), "UFCOPN");
    EXPECT_EQ(reader, 0);
    msgcode_clear();
    // Free one slot by discarding a writer (never written: nothing to delete).
    filecode_discard(writers[0]);
    filecode_open(rp.c_str(), "", FOPEN_BLOCK, CFILEREAD, &reader);
    ASSERT_NE(reader, 0);
    int slot = 0;
    block_cache_get(reader, 1, &slot);
    ASSERT_TRUE(msgcode_ok());
    filecode_release(reader);  // idle now, but still open in its slot
    EXPECT_NE(zstate->blockfiles.files[reader].open_slot, 0);
    // Another file takes the idle reader's slot; the reader reopens on its next fetch.
    std::string p2 = path("r2.kvd");
    write_file(p2, {header(1100)});
    int other = 0;
    filecode_open(p2.c_str(), "", FOPEN_BLOCK, CFILEREAD, &other);
    ASSERT_NE(other, 0);
    EXPECT_EQ(zstate->blockfiles.files[reader].open_slot, 0);
    for (int b = 0; b < 51; ++b)
        block_cache_get(other, 1, &slot);  // hits; block 1 of the reader stays cached
    filecode_release(other);
    filecode_use(reader);
    block_cache_get(reader, 2, &slot);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NE(zstate->blockfiles.files[reader].open_slot, 0);  // reopened by the fetch
    filecode_release(reader);
    for (size_t i = 1; i < writers.size(); ++i)
        filecode_discard(writers[i]);
}

TEST_F(BlockCacheTest, DiscardDeletesAWrittenTemporaryFile)
{
    std::string p = path("tmp.kvd");
    int code = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEWRITE, &code);
    int slot = 0;
    block_cache_get(code, 1, &slot);
    zstate->blockfiles.slots[slot].dirty = 1;
    block_cache_flush(code);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_TRUE(exists(p));
    filecode_discard(code);
    EXPECT_FALSE(exists(p));
    EXPECT_EQ(zstate->blockfiles.files[code].use_count, 0);
}

TEST_F(BlockCacheTest, LastFileCodePrintsTheListingAndIsStillHandedOut)
{
    for (int i = 1; i <= 111; ++i)
        zstate->blockfiles.files[i].use_count = 1;
    testing::internal::CaptureStdout();
    int code = filecode_alloc("last", "", FOPEN_NONE, CFILEREAD);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 112);
    EXPECT_NE(out.find("Internal error, used last filecode, file last\n"), std::string::npos);
    EXPECT_NE(out.find("Filename           Filetype   Usecount Opencode\n"), std::string::npos);
    filecode_use(code);
    EXPECT_EQ(filecode_alloc("more", "", FOPEN_NONE, CFILEREAD), 0);
    EXPECT_EQ(mcode(), "UILSPA");
    msgcode_clear();
    for (int i = 1; i <= 112; ++i)
        zstate->blockfiles.files[i].use_count = 0;
}

TEST_F(BlockCacheTest, TooLongNameIsRefused)
{
    std::string longname(300, 'a');
    int code = 0;
    filecode_open(longname.c_str(), "", FOPEN_BLOCK, CFILEREAD, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(mcode(), "UITBUF");
}

}  // namespace
