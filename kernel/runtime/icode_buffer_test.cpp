// Tests of the I-code buffer (reservations in memory pages and output
// blocks) and the record reader with its routine-table lookups.

#include "kernel/runtime/icode_buffer.h"

#include "kernel/runtime/block_test_fixture.h"
#include "kernel/runtime/block_cache.h"

namespace {

class IcodeBufferTest : public BlockStateTest {};

// Positions run on across pages: the first page begins at 1024, so 1000 bytes end at 2024. Another
// 30 would need 1030 bytes of a 1024-byte page, so the reservation moves whole to page 53 and runs
// from 2048 to 2078.
TEST_F(IcodeBufferTest, ReservationMovesToTheNextPage)
{
    zicodewriter& w = zstate->writer;
    // Without this non-zero fill, the check for a zeroed tail would also pass on a page that was
    // simply never written.
    zstate->icode_pages[52].bytes.fill(0xEE);
    icode_buf_reserve(1000);
    EXPECT_EQ(w.page, 52);
    EXPECT_EQ(w.pos, 2024);
    icode_buf_reserve(30);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(w.page, 53);
    EXPECT_EQ(w.start, 0);
    EXPECT_EQ(w.start_pos, 2048);
    EXPECT_EQ(w.pos, 2078);
    // The free tail of the left page is zero.
    for (int i = 1000; i < 1024; ++i)
        ASSERT_EQ(zstate->icode_pages[52].bytes[static_cast<size_t>(i)], 0);
    EXPECT_EQ(zstate->icode_pages[52].bytes[999], 0xEE);
}

// A reservation that ends exactly at 1024 still belongs to the page; the page changes only when
// the next byte is asked for, which then occupies 2048.
TEST_F(IcodeBufferTest, ExactlyFullPageStaysAndTheNextReservationOpensAPage)
{
    zicodewriter& w = zstate->writer;
    icode_buf_reserve(1024);
    EXPECT_EQ(w.page, 52);
    EXPECT_EQ(w.fill, 1024);
    icode_buf_reserve(1);
    EXPECT_EQ(w.page, 53);
    EXPECT_EQ(w.start_pos, 2048);
    EXPECT_EQ(w.pos, 2049);
}

TEST_F(IcodeBufferTest, ThirteenPagesThenExplng)
{
    // Each 1000-byte reservation leaves 24 bytes free, too few for the next one, so every pass
    // uses up one page and the fourteenth reservation has none left.
    for (int p = 52; p <= 64; ++p) {
        icode_buf_reserve(1000);
        ASSERT_TRUE(msgcode_ok()) << p;
        ASSERT_EQ(zstate->writer.page, p);
    }
    icode_buf_reserve(1000);
    EXPECT_EQ(mcode(), "EXPLNG");
}

TEST_F(IcodeBufferTest, OutputFileReservationsFetchTheNextBlockDirty)
{
    int code = filecode_open_ops(MemStream::ops(), "", FOPEN_BLOCK, CFILEWRITE);
    ASSERT_NE(code, 0);
    zicodewriter& w = zstate->writer;
    int slot = 0;
    // With an output file, the writer's page is a slot of the block cache rather than one of the
    // pages 52..64, so block 1 must be in a slot before the writer is pointed at it.
    block_cache_get(code, 1, &slot);
    w.file = static_cast<uint8_t>(code);
    w.block = 1;
    w.page = static_cast<int16_t>(slot);
    // Four bytes remain in block 1, so reserving 10 goes to block 2: 2048 + 10 = 2058.
    w.fill = 1020;
    w.pos = 1024 + 1020;
    icode_buf_reserve(10);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(w.block, 2);
    EXPECT_EQ(w.start_pos, 2048);
    EXPECT_EQ(w.pos, 2058);
    EXPECT_EQ(zstate->blockfiles.slots[w.page].block, 2);
    EXPECT_EQ(zstate->blockfiles.slots[w.page].dirty, 1);
}

// A stream file holding the given blocks.
class IcodeReaderTest : public BlockStateTest {
protected:
    // Pads each block with zeros to 1024 bytes and drops anything beyond. The first block answers
    // to position 1024, so b2 of the tests starts at 2048 and b3 at 3072. Blocks are appended to
    // the fixture's stream, so a second call in one test would add to the first.
    int open_stream(const std::vector<std::vector<uint8_t>>& blocks)
    {
        for (const auto& b : blocks) {
            std::vector<uint8_t> page(1024, 0);
            std::memcpy(page.data(), b.data(), b.size() < 1024 ? b.size() : 1024);
            stream_.bytes.insert(stream_.bytes.end(), page.begin(), page.end());
        }
        int code = filecode_open_ops(MemStream::ops(), "", FOPEN_BLOCK, CFILEREAD);
        // An ASSERT macro returns without a value and cannot stand in a function that returns int.
        EXPECT_NE(code, 0);
        return code;
    }
    // High byte first; -3 is stored as FF FD. The caller keeps off + 1 inside the vector.
    static void put16(std::vector<uint8_t>& b, int off, int v)
    {
        b[static_cast<size_t>(off)] = static_cast<uint8_t>(v >> 8);
        b[static_cast<size_t>(off) + 1] = static_cast<uint8_t>(v);
    }
    static void put32(std::vector<uint8_t>& b, int off, int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[static_cast<size_t>(off + i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
    }
};

TEST_F(IcodeReaderTest, RecordsNeverStraddleABlock)
{
    // 6-byte records from position 2048 + 1014: one fits, the next starts block 3.
    std::vector<uint8_t> b1 = header(1100), b2(1024, 0), b3(1024, 0);
    put16(b2, 1014, 11);
    put32(b2, 1016, 111);
    put16(b3, 0, 22);
    put32(b3, 2, 222);
    int code = open_stream({b1, b2, b3});
    icode_read_seek(code, 2048 + 1014, 6);
    // The seek only sets the place; this first call loads the record standing there, not the one
    // after it.
    icode_record_next();
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(zstate->reader.first_short, 11);
    EXPECT_EQ(zstate->reader.first_long, 111);
    icode_record_next();
    ASSERT_TRUE(msgcode_ok());
    // The first record ends at offset 1020 and the 4 bytes left cannot hold 6, so the position
    // jumps from 3068 to 3072.
    EXPECT_EQ(zstate->reader.pos, 3 * 1024);
    EXPECT_EQ(zstate->reader.first_short, 22);
    EXPECT_EQ(zstate->reader.first_long, 222);
}

TEST_F(IcodeReaderTest, SkipAndEntryTables)
{
    // Part 4 at 2048 (entries 1..300 in 4-byte records), part 5 at 4096,
    // part 7 splitting the numbering after 100 entries.
    std::vector<uint8_t> b1 = header(1100), b2(1024, 0), b3(1024, 0), b4(1024, 0), b5(1024, 0);
    part(b1, 14, 4, 2048, 0);
    part(b1, 24, 5, 4096 + 1024, 0);
    part(b1, 34, 7, 0, 100);
    for (int e = 1; e <= 256; ++e)
        put32(e <= 256 ? b2 : b3, (e - 1) * 4, 1000 + e);
    for (int e = 1; e <= 10; ++e)
        put32(b5, (e - 1) * 4, 5000 + e);
    put32(b3, 0, 1257);  // entry 257: first of the next block
    int code = open_stream({b1, b2, b3, b4, b5});
    int32_t v = 0;
    // A direct read ignores the split at 100 and indexes part 4 itself: 2048 + 256 * 4 = 3072. The
    // table position 1038 is offset 14 of block 1, where the first part entry was put.
    icode_entry_read(code, 1038, 257, true, &v);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(v, 1257);
    icode_entry_read(code, 1038, 40, false, &v);
    EXPECT_EQ(v, 1040);
    icode_entry_read(code, 1038, 103, false, &v);  // beyond the split: entry 3 of part 5
    EXPECT_EQ(v, 5003);
    icode_read_seek(code, 2048 + 8, 4);
    icode_read_skip(300);  // from entry 3 on: block 3, offset of entry 302 - 256 - 1
    EXPECT_EQ(zstate->reader.block, 3);
    EXPECT_EQ(zstate->reader.offset, (302 - 256 - 1) * 4);
}

TEST_F(IcodeReaderTest, LineOfPosition)
{
    // Code starts at 2048; line table at 3072: steps (1 line, 5 bytes),
    // (2 lines, 3 bytes) packed; then a long step: -3 lines, 300 bytes.
    std::vector<uint8_t> b1 = header(1100), b2(1024, 0), b3(1024, 0);
    part(b1, 14, 1, 2048, 0);
    part(b1, 24, 3, 3072, 3072 + 6);
    // A packed step holds the lines above the low 11 bits and the bytes in them: 1 * 2048 + 5 is
    // one line over five bytes.
    put16(b3, 0, 1 * 2048 + 5);
    put16(b3, 2, 2 * 2048 + 3);
    put16(b3, 4, -3);
    put16(b3, 6, 300);
    int code = open_stream({b1, b2, b3});
    struct Row {
        int32_t pos;
        int32_t line;
    };
    // A position at or before a step's end belongs to the line before the step.
    for (Row r : {Row{2048, 0}, Row{2053, 0}, Row{2054, 1}, Row{2056, 1}, Row{2057, 3}, Row{2356, 3},
                  Row{2357, 6}}) {
        int32_t line = -1;
        icode_line_of_position(code, 1038, r.pos, &line);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_EQ(line, r.line) << r.pos;
    }
}

TEST_F(IcodeReaderTest, RecordLengthTables)
{
    uint8_t* p = zstate->icode_pages[52].bytes.data();
    struct Row {
        bool ws;
        int b;
        int next;
        int len;
    };
    // The second byte matters only for some codes: 168 followed by 10 gives 10 + 2 = 12, while 213
    // followed by 40 gives 40 itself. A length of 0 is also a result, as for 226.
    const Row rows[] = {
        {false, 0, 0, 1},     {false, 129, 0, 1},  {false, 130, 0, 2},  {false, 135, 0, 3},
        {false, 150, 0, 5},   {false, 160, 0, 5},  {false, 161, 0, 7},  {false, 168, 10, 12},
        {false, 175, 130, 4}, {false, 175, 12, 14}, {false, 221, 0, 2}, {false, 226, 0, 0},
        {true, 207, 0, 0},    {true, 208, 0, 3},   {true, 212, 0, 17},  {true, 213, 40, 40},
        {true, 218, 0, 78},   {true, 219, 0, 34},  {true, 245, 0, 0},   {true, 247, 0, 73},
        {true, 253, 0, 26},   {true, 255, 9, 9},
    };
    for (const Row& r : rows) {
        p[0] = static_cast<uint8_t>(r.b);
        p[1] = static_cast<uint8_t>(r.next);
        // The last argument counts from 1, so 1 names p[0] and 1024 names p[1023].
        EXPECT_EQ(icode_record_length(r.ws, 52, 1), r.len) << r.b;
    }
    p[1023] = 168;  // a counted instruction on the last byte has no count
    EXPECT_EQ(icode_record_length(false, 52, 1024), 0);
}

}  // namespace
