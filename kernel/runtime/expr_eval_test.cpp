// Tests of the isolated evaluations: compiled selection codes, code run on a
// page of its own, and expression texts evaluated while a statement is being
// written, which must find the writer and its page exactly as they were.

#include "kernel/runtime/expr_eval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/core/stmt_reading.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/icode_buffer.h"

namespace {

class ExprEvalTest : public MenuFixture {
protected:
    // Puts the writer in the middle of page 53, as if a statement were being
    // compiled there, with a known pattern in that page.
    void writer_busy()
    {
        icode_buf_reset();
        icode_buf_reserve(1000);
        icode_buf_reserve(200);
        std::memset(zstate->icode_pages[53].bytes.data(), 0x5A, 200);
        before_ = zstate->writer;
    }
    void expect_writer_unchanged()
    {
        const zicodewriter& w = zstate->writer;
        EXPECT_EQ(w.page, before_.page);
        EXPECT_EQ(w.fill, before_.fill);
        EXPECT_EQ(w.start, before_.start);
        EXPECT_EQ(w.pos, before_.pos);
        EXPECT_EQ(w.start_pos, before_.start_pos);
        EXPECT_EQ(w.file, before_.file);
        EXPECT_EQ(zstate->icode_pages[53].bytes[0], 0x5A);
        EXPECT_EQ(zstate->icode_pages[53].bytes[199], 0x5A);
    }
    int compile(const char* text, uint8_t* code)
    {
        int len = 0;
        selection_compile(text, static_cast<int>(std::strlen(text)), code, 256, &len);
        return len;
    }
    // The tests move the shared kernel's writer (to the last page, among
    // others); the tests after them compile into it again.
    void TearDown() override
    {
        icode_buf_reset();
        MenuFixture::TearDown();
    }
    zicodewriter before_{};
};

TEST_F(ExprEvalTest, CompiledCodeRunsOnAPageOfItsOwn)
{
    uint8_t bytes[256];
    int len = 0;
    expr_compile_text("2+3*4", 5, bytes, 256, &len, 328);
    cmdtext_restore();
    ASSERT_TRUE(msgcode_ok()) << code();
    ASSERT_GT(len, 0);
    writer_busy();
    EXPECT_FLOAT_EQ(code_eval_real(bytes, len), 14.0f);
    expect_code(nullptr);
    expect_writer_unchanged();
    EXPECT_EQ(zstate->value_top, 0);

    // A failing code (constant operation 15) leaves the writer as it was too.
    const uint8_t bad[] = {15, 1};
    EXPECT_EQ(code_eval_real(bad, 2), 0.0f);
    expect_code("CICODE");
    expect_writer_unchanged();
    EXPECT_EQ(zstate->value_top, 0);
    msgcode_clear();

    EXPECT_EQ(code_eval_real(bytes, 0), 0.0f);
    expect_writer_unchanged();

    // No page is left after the last in-memory page.
    zstate->writer.page = ICODE_MEM_LAST_PAGE;
    zicodewriter last = zstate->writer;
    EXPECT_EQ(code_eval_real(bytes, len), 0.0f);
    expect_code("EXPLNG");
    EXPECT_EQ(zstate->writer.page, last.page);
}

TEST_F(ExprEvalTest, SelectionCodes)
{
    EXPECT_TRUE(selection_true(nullptr, 0));
    uint8_t bytes[256];
    int len = compile("3>2", bytes);
    ASSERT_TRUE(msgcode_ok()) << code();
    EXPECT_TRUE(selection_true(bytes, len));
    len = compile("3<2", bytes);
    EXPECT_FALSE(selection_true(bytes, len));
    // The command text is the caller's again after a compile.
    std::memcpy(zstate->cmdtext.data() + 1, "KEEP", 4);
    zstate->cmdlen = 4;
    compile("1", bytes);
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, 4), "KEEP");
    EXPECT_EQ(zstate->cmdlen, 4);
}

TEST_F(ExprEvalTest, TextResultIsCopiedAndCut)
{
    uint8_t bytes[256];
    int len = 0;
    expr_compile_text("'abc' 'def'", 11, bytes, 256, &len, 323);
    cmdtext_restore();
    ASSERT_TRUE(msgcode_ok()) << code();
    writer_busy();
    char text[16];
    EXPECT_EQ(code_eval_text(bytes, len, text, sizeof text), 6);
    EXPECT_STREQ(text, "abcdef");
    char small[4];
    EXPECT_EQ(code_eval_text(bytes, len, small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(code_eval_text(bytes, 0, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    expect_writer_unchanged();
    EXPECT_EQ(zstate->text_top, 0);
}

TEST_F(ExprEvalTest, IsolatedTextEvaluationKeepsThePage)
{
    writer_busy();
    EXPECT_FLOAT_EQ(eval_isolated("6*7", 3), 42.0f);
    expect_writer_unchanged();
    // A failure gives 0 and no code.
    EXPECT_EQ(eval_isolated("6*", 2), 0.0f);
    expect_code(nullptr);
    expect_writer_unchanged();
}

TEST_F(ExprEvalTest, RangeOfTheCommandText)
{
    const char* t = "GOTo 3+4";
    std::memcpy(zstate->cmdtext.data() + 1, t, std::strlen(t));
    zstate->cmdlen = static_cast<int16_t>(std::strlen(t));
    float v = -1.0f;
    text_range_eval(zstate->cmdtext.data(), 6, 8, &v);
    expect_code(nullptr);
    EXPECT_FLOAT_EQ(v, 7.0f);
    EXPECT_EQ(zstate->value_top, 0);
    text_range_eval(zstate->cmdtext.data(), 6, 5, &v);
    expect_code("UIDMIS");
}

}  // namespace
