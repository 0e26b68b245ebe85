// I-code emission: opcode and constant encodings, long texts, page changes,
// quoted spans, names and variable references. Expected bytes are worked out
// from the encoding rules and cross-checked with the fixture's decoder.

#include "kernel/lang/icode_emit.h"

#include "kernel/runtime/block_test_fixture.h"
#include "kernel/lang/expr_test_fixture.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/varname.h"

namespace {

using bytes = std::vector<uint8_t>;

// Adds nothing to ExprTest; the tests compare raw bytes from emitted() with hand-made lists and
// use listing() or decode() for the readable "opcode:operand" form.
class IcodeEmitTest : public ExprTest {};

// Opcodes from 256 on take two bytes: 829 - 256 = 573 = 2 * 256 + 61, so the first byte is 221 + 2
// = 223 and the second 61. Integers 0 and 2 fit into the opcode itself (9 + value), 3 and 255 take
// 132 and one byte, and 256 and 32767 take 144 and two bytes, high byte first.
TEST_F(IcodeEmitTest, OpcodesAndIntegersUseTheirShortestForms)
{
    // Expected bytes from the encoding rules.
    struct row {
        bool is_int;
        int value;
        bytes expect;
        // An empty text skips the decoder check, for the row whose opcode is checked by its bytes
        // alone.
        const char* listed;
    };
    const row rows[] = {
        {false, 220, {220}, ""},
        {false, 256, {221, 0}, "256"},
        {false, 829, {223, 61}, "829"},
        {false, 1334, {225, 54}, "1334"},
        {true, 0, {9}, "9"},
        {true, 2, {11}, "11"},
        {true, 3, {132, 3}, "132:3"},
        {true, 255, {132, 255}, "132:255"},
        {true, 256, {144, 1, 0}, "144:256"},
        {true, 32767, {144, 127, 255}, "144:32767"},
    };
    for (const row& r : rows) {
        // emitted() returns everything since the last reset, so each row needs a fresh buffer.
        icode_buf_reset();
        if (r.is_int)
            icode_emit_int(r.value);
        else
            icode_emit_op(r.value);
        EXPECT_EQ(emitted(), r.expect) << r.value;
        if (*r.listed) {
            EXPECT_EQ(decode(emitted()), r.listed) << r.value;
        }
    }
}

// Both signs of 1e-11 must come out as four zero bytes, so the sign bit of the tiny negative value
// is dropped too.
TEST_F(IcodeEmitTest, RealsAreBigEndianAndTinyOnesBecomeZero)
{
    icode_emit_real(1e-11f);
    icode_emit_real(-1e-11f);
    icode_emit_real(1.5f);
    // 1.5 is 0x3FC00000.
    EXPECT_EQ(emitted(), (bytes{160, 0, 0, 0, 0, 160, 0, 0, 0, 0, 160, 0x3F, 0xC0, 0, 0}));
    EXPECT_EQ(listing(), "160:0 160:0 160:1.5");
}

// The first chunk has opcode 169 and the following one 168, each with its own length byte. With
// 300 characters that makes 2 + 255 bytes, then 2 + 45, so the second header stands at index 257.
TEST_F(IcodeEmitTest, LongTextsSplitIntoChunksOf255)
{
    std::string text(300, 'a');
    text[254] = 'b';  // last byte of the first chunk
    text[255] = 'c';  // first byte of the second
    icode_emit_text_long(text.data(), 300);
    bytes b = emitted();
    // Must stop the test on failure, because the checks below index the vector up to 259.
    ASSERT_EQ(b.size(), 2u + 255 + 2 + 45);
    EXPECT_EQ(b[0], 169);
    EXPECT_EQ(b[1], 255);
    EXPECT_EQ(b[2 + 254], 'b');
    EXPECT_EQ(b[257], 168);
    EXPECT_EQ(b[258], 45);
    EXPECT_EQ(b[259], 'c');

    icode_buf_reset();
    // An empty text still leaves a record with length 0.
    icode_emit_text_long("", 0);
    EXPECT_EQ(emitted(), (bytes{169, 0}));
}

// Opcode 170 needs both the caller's flag and the state's switch; with either one missing the text
// is written as 169.
TEST_F(IcodeEmitTest, TranslatableTextsNeedTheSwitch)
{
    icode_emit_text("Hi", 2, true);
    icode_emit_state.translate_texts = true;
    icode_emit_text("Hi", 2, true);
    icode_emit_text("Hi", 2, false);
    EXPECT_EQ(listing(), "169:\"Hi\" 170:\"Hi\" 169:\"Hi\"");
}

TEST_F(IcodeEmitTest, ARecordNeverStraddlesAPage)
{
    // Leaves two bytes of a 1024-byte page, too few for the five bytes of a real.
    icode_buf_reserve(1022);
    // Without the garbage, bytes that were zero from the start would pass the check for a cleared
    // tail.
    zstate->icode_pages[52].bytes[1022] = 0xEE;  // garbage where the tail lies
    zstate->icode_pages[52].bytes[1023] = 0xEE;
    icode_emit_real(2.0f);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(zstate->writer.page, 53);
    EXPECT_EQ(zstate->writer.start, 0);
    EXPECT_EQ(zstate->icode_pages[52].bytes[1022], 0);
    EXPECT_EQ(zstate->icode_pages[52].bytes[1023], 0);
    EXPECT_EQ(zstate->icode_pages[53].bytes[0], 160);
    EXPECT_EQ(zstate->writer.start_pos, 2048);
}

// Pages 52 to 64 are the thirteen available; once each is filled whole, even a one-byte opcode has
// no room.
TEST_F(IcodeEmitTest, TheThirteenthPageFullGivesExplng)
{
    for (int page = 52; page <= 64; ++page) {
        icode_buf_reserve(1024);
        ASSERT_TRUE(msgcode_ok()) << page;
    }
    EXPECT_EQ(zstate->writer.page, 64);
    icode_emit_op(29);
    EXPECT_EQ(code(), "EXPLNG");
}

TEST_F(IcodeEmitTest, SpansQuotesAndNames)
{
    // The two-character quoted span and the span whose end lies before its start are both empty,
    // and an empty text shrinks to the single opcode 14.
    set_cmdtext("'it''s' abc \"\" 'x'");
    icode_emit_quoted(1, 7, false);
    icode_emit_span_text(9, 11, true);
    icode_emit_quoted(13, 14, false);
    icode_emit_span_text(1, 0, false);
    EXPECT_EQ(listing(), "169:\"it's\" 169:\"ABC\" 14 14");
    // Index 9 is also column 9: command columns count from 1 and index cmdtext directly.
    EXPECT_EQ(zstate->cmdtext[9], 'A');  // upper-cased in place

    icode_buf_reset();
    set_cmdtext("abcdefghijk 9ab ok");
    // Eleven letters are one too many for a name, and the column points at the eleventh.
    icode_emit_name(1, 11, true);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(zstate->msgcol, 11);
    msgcode_clear();
    icode_emit_name(13, 15, true);
    EXPECT_EQ(code(), "UIDINV");
    EXPECT_EQ(zstate->msgcol, 13);
    msgcode_clear();
    icode_emit_name(17, 18, true);
    EXPECT_EQ(listing(), "169:\"OK\"");
}

// Each key takes four bytes, so the length byte is 4 for one part and 8 for two; a leading dot
// adds 128, giving 132. A single plain part read by value needs no length byte and uses the short
// opcode 155.
TEST_F(IcodeEmitTest, VariableKeysOneOrManyParts)
{
    zvarname one = {};
    one.keys[0] = key("X");
    one.count = 1;
    zvarname two = one;
    two.count = 2;
    two.keys[0] = key("A.");
    two.keys[1] = key("B$");
    zvarname dot = one;
    dot.lead_dot = 1;
    icode_emit_varkeys(OP_VAR_VALUE, &one);
    icode_emit_varkeys(OP_VAR_TEXT, &two);
    icode_emit_varkeys(OP_VAR_REF, &dot);
    icode_emit_varkeys(OP_MULTI_STORE3, &one);
    icode_emit_varkeys(OP_VAR_STORE2, &two);
    std::string kx = std::to_string(key("X"));
    std::string ka = std::to_string(key("A."));
    std::string kb = std::to_string(key("B$"));
    EXPECT_EQ(listing(), "155:" + kx + " 175:8:" + ka + "," + kb + " 178:132:" + kx + " 177:4:" + kx + " 176:8:" +
                             ka + "," + kb);
}

TEST_F(IcodeEmitTest, RewindZeroesWhatFollows)
{
    icode_emit_int(300);
    // 300 takes three bytes (144, 1, 44), so the mark lies at offset 3, where the real begins.
    int32_t mark = icode_position();
    icode_emit_real(3.0f);
    icode_emit_int(5);
    icode_rewind(mark);
    EXPECT_EQ(zstate->writer.fill, 3);
    EXPECT_EQ(zstate->icode_pages[52].bytes[3], 0);
    EXPECT_EQ(zstate->icode_pages[52].bytes[8], 0);
    icode_emit_int(7);
    EXPECT_EQ(listing(), "144:300 132:7");

    // Back across a page end into the page before.
    icode_buf_reset();
    // The real ends at offset 1005, and the 30 bytes reserved next do not fit in the remaining 19,
    // which forces the page change.
    icode_buf_reserve(1000);
    mark = icode_position();
    icode_emit_real(1.0f);
    icode_buf_reserve(30);
    ASSERT_EQ(zstate->writer.page, 53);
    icode_rewind(mark);
    EXPECT_EQ(zstate->writer.page, 52);
    EXPECT_EQ(zstate->writer.fill, 1000);
    EXPECT_EQ(zstate->icode_pages[52].bytes[1000], 0);
}

// The skip starts on the opening quote and ends on the closing one: columns 3 and 4 are a doubled
// quote, so it stops at 6. A quote left open reports the last column of the text, 12.
TEST_F(IcodeEmitTest, QuoteSkipPassesDoubledQuotes)
{
    set_cmdtext("'a''b' 'open");
    int p = 1;
    text_quote_skip(zstate->cmdtext.data(), zstate->cmdlen, &p);
    EXPECT_EQ(p, 6);
    p = 8;
    text_quote_skip(zstate->cmdtext.data(), zstate->cmdlen, &p);
    EXPECT_EQ(code(), "UIQMIS");
    EXPECT_EQ(zstate->msgcol, 12);
}

}  // namespace

namespace {

// Variable references through the slot tables of two I-code files.
class SlotTableTest : public BlockStateTest {
protected:
    // Two fresh block files supply the local and the global slot table, and the emitter finds them
    // through the file numbers stored in its state.
    void SetUp() override
    {
        BlockStateTest::SetUp();
        icode_emit_reset();
        std::string a = path("local.kvd");
        std::string b = path("global.kvd");
        int local = 0;
        int global = 0;
        filecode_open(a.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &local);
        filecode_open(b.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &global);
        ASSERT_NE(local, 0);
        ASSERT_NE(global, 0);
        icode_emit_state.local_file = static_cast<uint8_t>(local);
        icode_emit_state.global_file = static_cast<uint8_t>(global);
    }
    static zvarname name_of(const char* text)
    {
        zvarname n = {};
        varname_part_pack_text(text, static_cast<int>(std::strlen(text)), &n.keys[0]);
        n.count = 1;
        return n;
    }
    // Reads the first page only, which is enough while the writer has not moved on to a second
    // one.
    static std::vector<uint8_t> written()
    {
        const uint8_t* p = zstate->icode_pages[ICODE_MEM_FIRST_PAGE].bytes.data();
        return std::vector<uint8_t>(p, p + zstate->writer.fill);
    }
};

// The third argument of varslot_find decides about a missing or present name: 1 adds it, 2 refuses
// one already there with UIVDEF, and 0 only looks it up and reports UIVUND.
TEST_F(SlotTableTest, SlotFormsUseTheLocalThenTheGlobalTable)
{
    zvarname a = name_of("&A");
    zvarname b = name_of("&B");
    zvarname c = name_of("C");
    int slot = 0;
    varslot_find(a.keys[0], false, 1, &slot);  // the local table holds &A
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(icode_emit_state.local_count, 1);
    varslot_find(a.keys[0], false, 2, &slot);
    EXPECT_EQ(code(), "UIVDEF");
    msgcode_clear();
    varslot_find(b.keys[0], false, 0, &slot);
    EXPECT_EQ(code(), "UIVUND");
    EXPECT_EQ(slot, 0);
    msgcode_clear();

    icode_emit_state.slot_forms = true;
    icode_emit_varref(OP_VAR_VALUE, &a, 1);   // local slot 1: 135
    icode_emit_varref(OP_VAR_STORE, &b, 1);   // added to the global table: 141
    icode_emit_varref(OP_VAR_TEXT, &b, 1);    // found there: 140
    icode_emit_varref(OP_VAR_VALUE, &c, 1);   // a name without "&": by its key
    icode_emit_varref(OP_VAR_REF, &a, 1);     // references never use slots
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(icode_emit_state.global_count, 1);
    // Expected bytes from the encoding rules.
    std::vector<uint8_t> expect = {135, 0, 1, 141, 0, 1, 140, 0, 1};
    uint32_t kc = static_cast<uint32_t>(c.keys[0]);
    uint32_t ka = static_cast<uint32_t>(a.keys[0]);
    // C has no slot form and the reference to &A uses none, so both carry the four key bytes, high
    // byte first, after 155 for the value and 159 for the reference.
    for (uint32_t k : {kc, ka}) {
        expect.push_back(k == kc ? 155 : 159);
        for (int s = 24; s >= 0; s -= 8)
            expect.push_back(static_cast<uint8_t>(k >> s));
    }
    EXPECT_EQ(written(), expect);
}

}  // namespace
