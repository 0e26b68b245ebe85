// Tests of the page-store engine: the record definitions file, the real
// encoding and the name codes, record addresses, the page cache and its file,
// the header pages, the limits of the page map and the directory, and the
// fault stops.

#include "kernel/files/pagestore_test_fixture.h"

namespace {

// Our definitions file is the one the table describes; KVD_WRITE_RECDEFS=1
// writes it again after the table changed.
TEST(RecDefs, DataFileMatchesTheTable)
{
    std::vector<uint8_t> want = recdefs_bytes(recdefs_table());
    std::string p = std::string(KVD_DATA_DIR) + "/RECDEFS";
    if (const char* w = std::getenv("KVD_WRITE_RECDEFS"); w != nullptr && w[0] == '1') {
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(want.data()), static_cast<std::streamsize>(want.size()));
    }
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(have, want);
}

TEST(PageStoreValues, RealEncoding)
{
    struct Case {
        float value;
        int32_t stored;
    };
    const Case cases[] = {
        {1.0f, 200000010},
        {-2.5f, -(25000000 * 20 + 1 + 9)},
        {0.0f, 0},
        {1e-9f, 0},
        {-1e-9f, 0},
        {0.5f, 50000000 * 20 + 9},
        {12.5f, 12500000 * 20 + 2 + 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store_real_encode(c.value), c.stored) << c.value;
        EXPECT_FLOAT_EQ(store_real_decode(c.stored), std::fabs(c.value) <= 1e-9f ? 0.0f : c.value);
    }
    for (float v : {3.14159f, -0.001234f, 2.5e-8f, 9.87e9f, 254.0f, 1e-3f}) {
        float back = store_real_decode(store_real_encode(v));
        EXPECT_NEAR(back, v, std::fabs(v) * 2e-7f) << v;
    }
    // Nothing outside the exponent field, and no endless scaling.
    EXPECT_NEAR(store_real_decode(store_real_encode(1e12f)), 9.9999999e9f, 1e3f);
    EXPECT_NEAR(store_real_decode(store_real_encode(-HUGE_VALF)), -9.9999999e9f, 1e3f);
    EXPECT_EQ(store_real_encode(std::nanf("")), 0);
}

TEST(PageStoreValues, NameCodes)
{
    for (const char* name : {"A", "AB$", "X1", "ZZZZ", "S", "T9$", "Q", "AB12"}) {
        int16_t c1 = 0, c2 = 0;
        varname_code_encode(name, static_cast<int>(std::strlen(name)), &c1, &c2);
        char back[5];
        int n = varname_code_decode(c1, c2, back);
        EXPECT_EQ(std::string(back, static_cast<size_t>(n)), name);
    }
    int16_t c1 = 0, c2 = 0;
    varname_code_encode("A", 1, &c1, &c2);
    EXPECT_EQ(c1, 2 * 1600 + 1 * 40 + 1);
    EXPECT_EQ(c2, 1);
    // A first character from "S" on has a code of 20 or more: the code is negated.
    varname_code_encode("SA", 2, &c1, &c2);
    EXPECT_EQ(c1, -(0 * 1600 + 2 * 40 + 1));
    varname_code_encode("AB$", 3, &c1, &c2);
    EXPECT_EQ(c1, 2 * 1600 + 3 * 40 + 38);
}

class PageStoreEngineTest : public PageStoreTest {
protected:
    // A new store in memory; the stream's bytes hold what was flushed.
    void create(int16_t size)
    {
        MemStream::reset();
        pagestore_init();
        pagestore_create(nullptr, MemStream::io(), size);
        ASSERT_EQ(code(), "      ");
    }
    void finish()
    {
        pagestore_header_write();
        page_cache_flush();
        pagestore_close();
        page_cache_forget();
    }
    static std::string captured_faults(const std::function<void()>& run)
    {
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(PageStoreEngineTest, NewStoreLayoutAndFirstDirectAddress)
{
    create(100);
    zrecstore* s = recstore_get();
    // One header page, two definition pages, one map page: logical page 5 is
    // the first free one and holds the area of area descriptors.
    EXPECT_EQ(s->anchors[0], -32608);
    EXPECT_EQ(s->anchors[0], static_cast<int16_t>(0x8000 + 5 * 32));
    EXPECT_EQ(s->maps[0].page, 4);
    EXPECT_EQ(s->maps[0].highest, 100);
    EXPECT_EQ(s->types[PSR_CHUNK].length, 34);
    finish();
    const std::vector<uint8_t>& b = MemStream::bytes();
    ASSERT_GE(b.size(), 6u * PS_PAGE);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0, 1, 0, 3}));
    auto be16 = [&](size_t at) { return static_cast<int16_t>((b[at] << 8) | b[at + 1]); };
    EXPECT_EQ(be16(8), 100);                     // size
    EXPECT_EQ(be16(PS_PAGE), PSK_DEFINITIONS);  // page 2
    size_t map = 3 * PS_PAGE;                    // page 4
    EXPECT_EQ(be16(map), PSK_MAP);
    for (int j = 1; j <= 4; ++j)
        EXPECT_EQ(be16(map + 4 + 2 * (j - 1)), -j) << j;
    // Pages 5 and 6 are in use (area descriptors, main area); 7 heads the free chain.
    EXPECT_EQ(be16(map + 2), 7);
    EXPECT_EQ(be16(map + 4 + 2 * 6), 8);
    EXPECT_EQ(be16(map + 4 + 2 * 99), 1);

    // The header reads back into the same tables.
    zrecstore before = *s;
    MemStream::at() = 0;
    pagestore_init();
    s->io = MemStream::io();
    pagestore_header_check();
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(s->size, 100);
    EXPECT_EQ(s->anchors, before.anchors);
    for (int t = 1; t <= PS_REC_TYPES; ++t)
        EXPECT_EQ(s->types[t].length, before.types[t].length) << t;
    EXPECT_EQ(s->maps[0].free_physical, before.maps[0].free_physical);
    pagestore_close();
}

TEST_F(PageStoreEngineTest, HeaderEntriesMoveWholeToTheNextHeaderPage)
{
    create(1200);
    zrecstore* s = recstore_get();
    // Ten map descriptors end page 1's fixed part at 92; directory entries run
    // from position 95, and the one that would reach position 251 moves on.
    for (int k = 0; k < 40; ++k)
        s->dirs[k] = zpsdirentry{static_cast<int16_t>(500 + k), static_cast<int16_t>(125 * (k + 1)),
                                 static_cast<int16_t>(k)};
    finish();
    const std::vector<uint8_t>& b = MemStream::bytes();
    auto be16 = [&](size_t at) { return static_cast<int16_t>((b[at] << 8) | b[at + 1]); };
    EXPECT_EQ(be16(92), 40);
    EXPECT_EQ(be16(94 + 6 * 25), 525);         // the 26th entry ends at position 250
    EXPECT_EQ(b[250], 0);                       // position 251 stays empty
    EXPECT_EQ(be16(PS_PAGE), PSK_HEADER);
    EXPECT_EQ(be16(PS_PAGE + 2), 526);          // the 27th entry at position 3 of page 2

    pagestore_init();
    MemStream::at() = 0;
    s->io = MemStream::io();
    pagestore_header_check();
    EXPECT_EQ(code(), "      ");
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(s->dirs[k].page, 500 + k) << k;
    EXPECT_EQ(s->types[PSR_CONLINE].length, 22);
    pagestore_close();
}

TEST_F(PageStoreEngineTest, HeaderThatIsNoStoreOrOverflowsItsTablesIsRefused)
{
    create(100);
    finish();
    const std::vector<uint8_t> good = MemStream::bytes();
    struct Case {
        size_t at;
        uint8_t value;
    };
    // Byte 4 of the marker; descriptor count 18; directory count 61; type count 21.
    const Case cases[] = {{3, 4}, {11, 18}, {21, 61}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        MemStream::reset(bad);
        int16_t size = -1;
        oldws_open(nullptr, MemStream::io(), &size);
        EXPECT_EQ(code(), "UIFWSP") << c.at;
        EXPECT_EQ(size, 0);
        msgcode_clear();
        oldws_close();
    }
    // The type count follows the directory entries.
    std::vector<uint8_t> bad = good;
    int dirs = (bad[20] << 8) | bad[21];
    bad[23 + 6 * static_cast<size_t>(dirs)] = 21;
    MemStream::reset(bad);
    int16_t size = -1;
    oldws_open(nullptr, MemStream::io(), &size);
    EXPECT_EQ(code(), "UIFWSP");
    msgcode_clear();
    oldws_close();
}

TEST_F(PageStoreEngineTest, FlushBeyondTheFileEndFillsTheGap)
{
    MemStream::reset(std::vector<uint8_t>(3 * PS_PAGE, 7));
    pagestore_init();
    zrecstore* s = recstore_get();
    s->io = MemStream::io();
    s->file_pages = 3;
    zrecpage entry{};
    entry.page.fill(9);
    entry.number = 9;
    entry.dirty = 1;
    page_flush(&entry, 9);
    EXPECT_EQ(MemStream::writes(), (std::vector<int>{4, 5, 6, 7, 8, 9, 9}));
    EXPECT_EQ(s->file_pages, 9);
    EXPECT_EQ(MemStream::bytes().size(), 9u * PS_PAGE);
    EXPECT_EQ(MemStream::bytes()[3 * PS_PAGE], 9);
    EXPECT_EQ(entry.dirty, 1);
    pagestore_close();
}

TEST_F(PageStoreEngineTest, EleventhPageWrittenEvictsTheLeastRecentlyUsed)
{
    MemStream::reset();
    pagestore_init();
    zrecstore* s = recstore_get();
    s->io = MemStream::io();
    s->file_pages = 0;
    page_cache_make();
    EXPECT_EQ(page_cache_count(), PS_CACHE_PAGES);
    zpspage page{};
    for (int p = 1; p <= 10; ++p) {
        page.fill(static_cast<uint8_t>(p));
        page_write(p, page);
    }
    EXPECT_TRUE(MemStream::writes().empty());
    page_read(1, page);   // page 1 becomes the most recently used
    page.fill(11);
    page_write(11, page);
    // Page 2 was least recently used: written out first (page 1 fills the gap).
    EXPECT_EQ(MemStream::writes(), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(MemStream::bytes()[PS_PAGE], 2);
    page_cache_flush();
    EXPECT_EQ(MemStream::bytes()[10 * PS_PAGE], 11);
    pagestore_close();
}

TEST_F(PageStoreEngineTest, TheRecordNumberAfter7500IsRefused)
{
    create(1200);
    zrecstore* s = recstore_get();
    int16_t area = 0;
    store_area_new(0, &area);
    ASSERT_NE(area, 0);
    int faults = store_fault_count();
    int16_t pos = 0, recno = 0;
    for (int i = 1; i <= 7500; ++i) {
        store_record_new(area, PSR_TEXTHEAD, &pos, &recno);
        ASSERT_EQ(recno, i) << code();
        store_page_put();
    }
    EXPECT_EQ(store_fault_count(), faults);
    EXPECT_EQ(s->dirs[59].highest, 7500);
    std::string out = captured_faults([&] { store_record_new(area, PSR_TEXTHEAD, &pos, &recno); });
    EXPECT_EQ(out, "### Internal error  -  Error code = FDRFUL\n");
    EXPECT_EQ(recno, 0);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(code(), "FDRFUL");
    msgcode_clear();
    pagestore_close();
}

TEST_F(PageStoreEngineTest, RecordsOver230BytesFitNoPage)
{
    // Type 18 of 231 bytes and type 19 of 230 bytes in a definitions file of the test.
    std::vector<RecType> table = recdefs_table();
    table.push_back({18, {{50, 3, 231}}});
    table.push_back({19, {{51, 3, 230}}});
    std::string defs = path("RECDEFS");
    write_bytes(defs, recdefs_bytes(table));
    setenv("RECDEFS", defs.c_str(), 1);
    create(100);
    int16_t area = 0, pos = 0, recno = 0;
    store_area_new(0, &area);
    store_record_new(area, 19, &pos, &recno);
    EXPECT_EQ(code(), "      ");
    EXPECT_NE(recno, 0);
    store_page_put();
    store_record_new(area, 18, &pos, &recno);
    EXPECT_EQ(code(), "SDRVRC");
    EXPECT_EQ(recno, 0);
    msgcode_clear();
    pagestore_close();
}

TEST_F(PageStoreEngineTest, AFullStoreSetsACodeWithoutAFaultStop)
{
    create(16);
    int faults = store_fault_count();
    int16_t physical = 0, logical = 0;
    int pages = 0;
    while (msgcode_ok() && pages < 100) {
        store_page_alloc_logical(&physical, &logical);
        ++pages;
    }
    EXPECT_EQ(code(), "FDPPHF");
    EXPECT_EQ(pages, 16 - 6 + 1);   // 6 pages in use after the creation
    EXPECT_EQ(store_fault_count(), faults);
    msgcode_clear();
    pagestore_close();
}

TEST_F(PageStoreEngineTest, SlotEntryWithoutPositionIsAFaultStop)
{
    create(100);
    int16_t area = 0, pos = 0, recno = 0;
    store_area_new(0, &area);
    store_record_new(area, PSR_TEXTHEAD, &pos, &recno);
    data_put16(PS_VAR_HEADER + 1, 0);   // slot 1's position
    store_page_put();
    int16_t type = 0, length = 0;
    std::string out = captured_faults([&] { EXPECT_FALSE(store_record_locate(recno, &type, &length, &pos)); });
    EXPECT_EQ(out, "### Internal error  -  Error code = ADRVOF\n");
    EXPECT_EQ(code(), "      ");
    pagestore_close();
}

TEST_F(PageStoreEngineTest, FaultStopLeavesTheCodeAndReturnsAtTheEndOfInput)
{
    msgcode_set("UIVUND");
    int before = store_fault_count();
    std::string out = captured_faults([] { store_fault("ADDLEN"); });
    EXPECT_EQ(out, "### Internal error  -  Error code = ADDLEN\n");
    EXPECT_EQ(code(), "UIVUND");
    EXPECT_EQ(store_fault_count(), before + 1);
    EXPECT_STREQ(store_fault_last(), "ADDLEN");
}

TEST_F(PageStoreEngineTest, ReadingRunsWithoutACache)
{
    create(100);
    int16_t area = 0, pos = 0, recno = 0;
    store_area_new(0, &area);
    store_record_new(area, PSR_TEXTHEAD, &pos, &recno);
    store_page_put();
    finish();
    std::vector<uint8_t> bytes = MemStream::bytes();
    MemStream::reset(bytes);
    pagestore_init();
    zrecstore* s = recstore_get();
    s->io = MemStream::io();
    pagestore_header_check();
    EXPECT_EQ(page_cache_count(), 0);
    int16_t type = 0, length = 0;
    int reads = MemStream::reads();
    ASSERT_TRUE(store_record_locate(recno, &type, &length, &pos));
    EXPECT_EQ(type, PSR_TEXTHEAD);
    int first = MemStream::reads() - reads;
    EXPECT_GE(first, 2);   // directory, map and record pages come from the stream
    s->data.physical = s->dir.physical = s->map.physical = 0;
    reads = MemStream::reads();
    ASSERT_TRUE(store_record_locate(recno, &type, &length, &pos));
    EXPECT_EQ(MemStream::reads() - reads, first);
    pagestore_close();
}

}  // namespace
