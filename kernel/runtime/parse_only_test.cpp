// Tests of the parse-only mode: the references of a stored command line are
// recorded with their spans, the references written inside a HANDLE name are
// found where they stand in the stored text, and nothing compiled stays in the
// I-code writer.

#include "kernel/runtime/parse_only.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/runtime/block_cache.h"
#include "kernel/lang/compiler_test_fixture.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/lang/stmt_operands.h"
#include "kernel/runtime/filecode_test_util.h"

namespace {

class ParseOnlyTest : public CompilerTest {
protected:
    // The recorded object references as "number:text of the span".
    static std::vector<std::string> spans(const std::string& stored)
    {
        std::vector<std::string> out;
        for (int i = 0; i < expr_analysis.objref_count; ++i) {
            int s = expr_analysis.objref_start[static_cast<size_t>(i)];
            int e = expr_analysis.objref_end[static_cast<size_t>(i)];
            out.push_back(std::to_string(expr_analysis.objref_number[static_cast<size_t>(i)]) + ":" +
                          (s >= 1 && e <= static_cast<int>(stored.size()) && s <= e
                               ? stored.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1))
                               : "?"));
        }
        return out;
    }
};

TEST_F(ParseOnlyTest, ReferencesOfAStoredLineAreRecordedAndNothingCompiledStays)
{
    // Code already in the writer's page must survive the parse unchanged.
    icode_emit_int(7);
    icode_emit_op(OP_END);
    const zicodewriter before = zstate->writer;
    std::vector<uint8_t> page(zstate->icode_pages[before.page].bytes.begin(),
                              zstate->icode_pages[before.page].bytes.end());

    const std::string text = "DELete (:O5,1.5) (:O12,3)";
    EXPECT_EQ(cmdtext_parse_options(text.c_str()), -1);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(spans(text), (std::vector<std::string>{"5:O5", "12:O12"}));
    EXPECT_EQ(expr_analysis.objref_line[0], 150);
    EXPECT_EQ(zstate->command, 70);
    EXPECT_EQ(expr_analysis.mode, 0);

    EXPECT_EQ(zstate->writer.pos, before.pos);
    EXPECT_EQ(zstate->writer.fill, before.fill);
    EXPECT_EQ(zstate->writer.page, before.page);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), zstate->icode_pages[before.page].bytes.begin()));

    // A second parse starts its bookkeeping afresh.
    EXPECT_EQ(cmdtext_parse_options("DELete (:O9,2)"), -1);
    EXPECT_EQ(spans("DELete (:O9,2)"), (std::vector<std::string>{"9:O9"}));
}

TEST_F(ParseOnlyTest, ReferencesInsideAHandleNamePointIntoTheStoredText)
{
    for (const char* call : {"HANDLE", "HANDLE1"}) {
        const std::string text = std::string("TO HANDLE(`(:O5,1.5)`,3)").replace(3, 6, call);
        EXPECT_EQ(cmdtext_parse_options(text.c_str()), -1) << call;
        EXPECT_EQ(code(), "      ") << call;
        EXPECT_EQ(spans(text), (std::vector<std::string>{"5:O5"})) << call;
        // The stored text is the command text again, parsed as itself.
        EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen)), text);
        EXPECT_EQ(zstate->command, 375);
        EXPECT_GT(expr_analysis.handle_end, expr_analysis.handle_start);
    }
    // References before the call keep their own positions.
    const std::string both = "DUPlicate (:O7,1) FROm HANDLE(`(:O5,1)`,2)";
    cmdtext_parse_options(both.c_str());
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(spans(both), (std::vector<std::string>{"7:O7", "5:O5"}));
}

TEST_F(ParseOnlyTest, OverlongTextsAreRefused)
{
    // A HANDLE name of 255 bytes is parsed again; one of 256 is refused.
    for (int n : {255, 256}) {
        std::string name = "(:O5," + std::string(static_cast<size_t>(n - 9), ' ') + "1.5)";
        ASSERT_EQ(name.size(), static_cast<size_t>(n));
        const std::string text = "TO HANDLE(`" + name + "`,3)";
        msgcode_clear();
        cmdtext_parse_options(text.c_str());
        if (n == 255) {
            EXPECT_EQ(code(), "      ");
            EXPECT_EQ(spans(text), (std::vector<std::string>{"5:O5"}));
        } else {
            EXPECT_EQ(code(), "UITBUF");
            EXPECT_EQ(expr_analysis.objref_count, 0);
        }
        EXPECT_EQ(expr_analysis.mode, 0);
    }
    msgcode_clear();
    const zicodewriter before = zstate->writer;
    std::string longer(4097, 'A');
    EXPECT_EQ(cmdtext_parse_options(longer.c_str()), -1);
    EXPECT_EQ(code(), "UITBUF");
    EXPECT_EQ(zstate->writer.pos, before.pos);
}

TEST_F(ParseOnlyTest, AFailedParseKeepsItsCodeAndTheWriter)
{
    icode_emit_int(300);
    const zicodewriter before = zstate->writer;
    cmdtext_parse_options("DELete (:O5,1.5) GARBAGE");
    EXPECT_FALSE(msgcode_ok());
    EXPECT_EQ(zstate->writer.pos, before.pos);
    EXPECT_EQ(zstate->writer.fill, before.fill);
    EXPECT_EQ(expr_analysis.mode, 0);
}

TEST_F(ParseOnlyTest, CompileTimeDeclarationsAreLeftAlone)
{
    // With compile-time locals on, a parsed DEFine declares nothing and a
    // parsed GOSUB does not switch them off.
    compile_state.locals_on = true;
    cmdtext_parse_options("DEFine &A");
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(icode_emit_state.local_count, 0);
    cmdtext_parse_options("GOSUB SUB1");
    EXPECT_TRUE(compile_state.locals_on);
    compile_state.locals_on = false;
}

TEST_F(ParseOnlyTest, TheResultIsTheLastValueRecorded)
{
    expr_analysis.keyword_values = true;
    EXPECT_EQ(cmdtext_parse_options("DELete (:O5,12.5)"), 12);
    expr_analysis.keyword_values = false;
    EXPECT_EQ(cmdtext_parse_options("DELete (:O5,12.5)"), -1);
}

}  // namespace

namespace {

TEST_F(ParseOnlyTest, ObjectReferenceTablesRefuseTheThirtyFirst)
{
    for (int n : {30, 31}) {
        std::string text = "DELete";
        for (int i = 1; i <= n; ++i)
            text += " (:O" + std::to_string(i) + ",1)";
        msgcode_clear();
        const zicodewriter before = zstate->writer;
        cmdtext_parse_options(text.c_str());
        EXPECT_EQ(code(), n == 30 ? "      " : "UILSPA") << n;
        EXPECT_EQ(expr_analysis.objref_count, 30) << n;
        EXPECT_LE(line_analysis.objects, OBJTAB_MAX) << n;
        EXPECT_EQ(zstate->writer.pos, before.pos) << n;
    }
}

}  // namespace

namespace {

TEST_F(ParseOnlyTest, ReferenceListsKeepTheLinesOfTheirObjects)
{
    // Each newly recorded object keeps the line of its reference; a part
    // that names no object, or an object already recorded, leaves none.
    cmdtext_parse_options("DELete (:O5,1.5) (A,2) (:O7,N) (:O5,3)");
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(line_analysis.objects, 2);
    EXPECT_EQ(line_analysis.obj_number[0], 5);
    EXPECT_EQ(line_analysis.obj_number[1], 7);
    ASSERT_EQ(line_analysis.count, 2);
    EXPECT_EQ(line_analysis.low[0], 150);
    EXPECT_EQ(line_analysis.high[0], 150);
    EXPECT_EQ(line_analysis.low[1], -100);   // known only when the code runs
    EXPECT_EQ(line_analysis.obj_first[0], 1);
    EXPECT_EQ(line_analysis.obj_first[1], 2);
    // Outside the analysis nothing is recorded.
    line_analysis_reset();
    ASSERT_EQ(stmt("DELete (:O5,1.5)"), "      ");
    EXPECT_EQ(line_analysis.count, 0);
    EXPECT_EQ(line_analysis.objects, 0);
}

}  // namespace

namespace {

TEST_F(ParseOnlyTest, AWriterThatWritesAFileIsPutBackOnItsBlock)
{
    block_files_reset();
    char tmpl[] = "/tmp/kvd_parseonlyXXXXXX";
    const char* d = mkdtemp(tmpl);
    ASSERT_NE(d, nullptr);
    const std::string dir = d;
    int file = 0;
    filecode_open((dir + "/out.kvd").c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
    ASSERT_NE(file, 0);
    int slot = 0;
    block_cache_get(file, 1, &slot);
    ASSERT_TRUE(msgcode_ok());
    // The writer stands near the end of block 1, which holds code already.
    zicodewriter& w = zstate->writer;
    w.file = static_cast<uint8_t>(file);
    w.block = 1;
    w.page = static_cast<int16_t>(slot);
    w.fill = 1010;
    w.pos = 1024 + 1010;
    w.start = 1000;
    w.start_pos = 1024 + 1000;
    for (int i = 0; i < 1010; ++i)
        icode_page(slot)[i] = static_cast<uint8_t>(i % 200 + 1);
    std::vector<uint8_t> before(icode_page(slot), icode_page(slot) + ICODE_PAGE_SIZE);

    cmdtext_parse_options("DELete (:O5,1.5) (:O6,2) (:O7,3)");
    EXPECT_EQ(code(), "      ");
    // The parse ran on into block 2.
    EXPECT_GE(zstate->blockfiles.files[static_cast<size_t>(file)].highest_block, 2);
    EXPECT_EQ(expr_analysis.objref_count, 3);
    EXPECT_EQ(w.block, 1);
    EXPECT_EQ(w.pos, 1024 + 1010);
    EXPECT_EQ(w.fill, 1010);
    EXPECT_EQ(zstate->blockfiles.slots[static_cast<size_t>(w.page)].block, 1);
    std::vector<uint8_t> after(icode_page(w.page), icode_page(w.page) + ICODE_PAGE_SIZE);
    EXPECT_EQ(after, before);

    filecodes_close_everything();
    std::string cmd = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
