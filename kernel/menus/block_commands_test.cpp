// Tests of the block commands on real command files run through the
// run-command entry (REAd of the file): IF and ELSe branches, TRY and RECover
// with their code lists, structure errors, nesting limits, subroutines, GOTo
// and LABel inside blocks, and the command trace; and of the recovery and the
// dimension-error test on a prepared control stack.

#include "kernel/menus/block_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/menus/menu_test_fixture.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/run_command.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

class BlockFiles : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        char tmpl[] = "/tmp/kvd_blockXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        file_doc_ = doc_new();
        file_doc_->in_use = 1;
        file_doc_->unit = 1.0f;
        file_doc_->root = section_node_new("");
        itemref_init(file_doc_, file_doc_->root, &file_doc_->pos);
        current_doc_set(file_doc_);
    }
    void TearDown() override
    {
        while (zstate->depth > 0)
            level_unwind_all(1, 0, 1);
        zstate->trace.command_trace = 0;
        zstate->trace_set.reset();
        current_doc_set(doc_);
        doc_free(file_doc_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        MenuFixture::TearDown();
    }

    // Runs the lines as a command file through the run-command entry and
    // gives the code that comes back to the host.
    std::string run(const std::string& lines)
    {
        std::string path = dir_ + "/T.CMD";
        std::ofstream(path) << lines;
        std::string text = "REAd " + path;
        char code_out[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
        command_run_entry(text.c_str(), code_out);
        return std::string(code_out, MSGCODE_LEN);
    }
    float real(const char* name)
    {
        float v = -99.0f;
        if (var_get_real(file_doc_, name, &v) == 0)
            v = -99.0f;
        msgcode_clear();
        return v;
    }

    std::string dir_;
    zdoc_tag* file_doc_ = nullptr;
};

const std::string OK = "      ";

TEST_F(BlockFiles, IfRunsOnlyOneBranch)
{
    EXPECT_EQ(run("SET QA=0\nSET QB=0\nIF 0\nSET QA=1\nELSe\nSET QB=1\nENDIf\n"), OK);
    EXPECT_EQ(real("QA"), 0.0f);
    EXPECT_EQ(real("QB"), 1.0f);
    EXPECT_EQ(run("SET QA=0\nSET QB=0\nIF 1\nSET QA=1\nELSe\nSET QB=1\nENDIf\n"), OK);
    EXPECT_EQ(real("QA"), 1.0f);
    EXPECT_EQ(real("QB"), 0.0f);
    // Blocks nested in a skipped branch are skipped whole, their ELSe too.
    EXPECT_EQ(run("SET QA=0\nIF 0\nIF 1\nSET QA=1\nELSe\nSET QA=2\nENDIf\nELSe\nSET QA=QA+10\nENDIf\n"), OK);
    EXPECT_EQ(real("QA"), 10.0f);
    EXPECT_EQ(zstate->act_depth, 0);
    EXPECT_EQ(zstate->skip_state, 0);
}

// The IF word and the blanks after it are blanked before the condition is
// compiled, however wide they are; the condition itself is left whole.
TEST_F(BlockFiles, ConditionsAfterAnyRunOfBlanks)
{
    for (int gap : {1, 5, 6, 7, 20}) {
        for (int truth : {0, 1}) {
            std::string file = "SET QA=0\nSET QB=" + std::to_string(truth) + "\nIF" +
                               std::string(static_cast<size_t>(gap), ' ') + "QB>0\nSET QA=1\nENDIf\n";
            EXPECT_EQ(run(file), OK) << gap;
            EXPECT_EQ(real("QA"), static_cast<float>(truth)) << gap;
        }
    }
}

TEST_F(BlockFiles, StructureErrors)
{
    struct Case {
        const char* lines;
        const char* code;
    };
    const Case cases[] = {
        {"ENDIf\n", "AENDIF"},
        {"ELSe\n", "AENDIF"},
        {"TRY\nELSe\nENDTry\n", "AAELSE"},
        {"IF 1\nRECover\nENDIf\n", "ARECOV"},
        {"IF 1\nENDTry\n", "AENDTR"},
        {"TRY\nENDIf\n", "AENDIF"},
        {"IF 1\nENDIf X\n", "UIDSUR"},
        {"IF 1\nENDIf 1\n", "UIDSUR"},
        {"IF\nENDIf\n", "UIDMIS"},
        {"TRY UIDVA\nENDTry\n", "UIEINV"},
        {"IF 1\n", "AMENDI"},
        {"TRY\n", "AMENDT"},
        // Code blocks of forms need a form, which the library never opens.
        {"ACTion\nSET QA=1\nENDACTion\n", "ABFORM"},
        {"ACTion UPDate PRInt 'x'\n", "ABFORM"},
        {"IF 0\nACTion\nSET QA=1\nENDACTion\nENDIf\n", "      "},
        {"MINIt\nENDINIt\n", "ABFORM"},
        {"DEFSUB\nENDSUB\n", "UIDMIS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.lines), c.code) << c.lines;
}

TEST_F(BlockFiles, FiftyOpenBlocksAndNoMore)
{
    std::string fifty;
    for (int i = 0; i < 50; i++)
        fifty += "IF 1\n";
    std::string close;
    for (int i = 0; i < 50; i++)
        close += "ENDIf\n";
    EXPECT_EQ(run(fifty + "SET QN=50\n" + close), OK);
    EXPECT_EQ(real("QN"), 50.0f);
    EXPECT_EQ(run(fifty + "IF 1\nSET QN=51\nENDIf\n" + close), "ACTLEV");
    EXPECT_EQ(real("QN"), 50.0f);
}

TEST_F(BlockFiles, FiftyTrapCodesAndNoMore)
{
    std::string codes;
    for (int i = 0; i < 50; i++)
        codes += " UIL" + std::string(i < 10 ? "00" : "0") + std::to_string(i);
    EXPECT_EQ(run("TRY" + codes + "\nRECover\nENDTry\n"), OK);
    EXPECT_EQ(run("TRY" + codes + "\nTRY UIDZER\nENDTry\nRECover\nENDTry\n"), "AERLEV");
    EXPECT_EQ(zstate->aer_depth, 0);
}

TEST_F(BlockFiles, TryCatchesListedCodes)
{
    struct Case {
        const char* codes;
        const char* raised;
        const char* result;
    };
    const Case cases[] = {
        {"UIL???", "UILNEX", "      "},
        {"UIL???", "UILSHT", "      "},
        {"UIL???", "UIDZER", "UIDZER"},
        {"UIDZER UILNEX", "UIDZER", "      "},
        {"", "UIDZER", "      "},
        {"", "ZZSTOP", "ZZSTOP"},
        {"", "ABFORM", "ABFORM"},
        {"A?????", "ABFORM", "ABFORM"},
    };
    for (const Case& c : cases) {
        std::string file = std::string("SET QT=0\nSET QR=0\nTRY ") + c.codes + "\nEXIt '" + c.raised +
                           "'\nSET QT=1\nRECover\nSET QR=1\nENDTry\nSET QE=1\n";
        EXPECT_EQ(run(file), c.result) << c.codes << " " << c.raised;
        EXPECT_EQ(real("QT"), 0.0f) << c.codes << " " << c.raised;
        bool caught = std::string(c.result) == OK;
        EXPECT_EQ(real("QR"), caught ? 1.0f : 0.0f) << c.codes << " " << c.raised;
        EXPECT_EQ(real("QE"), caught ? 1.0f : -99.0f) << c.codes << " " << c.raised;
        if (caught) {
            EXPECT_EQ(std::string(zstate->saved_code.data(), 6), c.raised);
        }
        var_delete(file_doc_, "QE");
        msgcode_clear();
    }
}

TEST_F(BlockFiles, OuterTryCatchesWhatAnInnerOneLeaves)
{
    const char* file =
        "SET QI=0\nSET QO=0\nTRY\nIF 1\nTRY UILNEX\nIF 1\nEXIt 'UIDZER'\nENDIf\nSET QI=5\n"
        "RECover\nSET QI=1\nENDTry\nENDIf\nSET QO=5\nRECover\nSET QO=1\nENDTry\nSET QE=1\n";
    EXPECT_EQ(run(file), OK);
    EXPECT_EQ(real("QI"), 0.0f);
    EXPECT_EQ(real("QO"), 1.0f);
    EXPECT_EQ(real("QE"), 1.0f);
    EXPECT_EQ(zstate->aer_depth, 0);
}

// Nested IF, ELSe, GOTo, LABel, TRY, RECover and a routine of DEFSUBrout
// called by GOSUB, with the command trace off and on.
TEST_F(BlockFiles, WholeProgramWithAndWithoutTrace)
{
    const char* file =
        "DEFSUB ADDONE\n"
        "SET QS=QS+1\n"
        "ENDSUB\n"
        "SET QS=0\n"
        "SET QN=0\n"
        "LABel 1\n"
        "SET QN=QN+1\n"
        "IF QN<3\n"
        "  GOSUB ADDONE\n"
        "  GOTo 1\n"
        "ELSe\n"
        "  TRY UIDZER\n"
        "    IF QN=3\n"
        "      EXIt 'UIDZER'\n"
        "    ENDIf\n"
        "    SET QS=-1\n"
        "  RECover\n"
        "    SET QS=QS+100\n"
        "  ENDTry\n"
        "ENDIf\n"
        "GOTo 9\n"
        "SET QS=-2\n"
        "LABel 9\n"
        "SET QF=1\n";
    for (int trace = 0; trace <= 1; trace++) {
        zstate->trace.command_trace = static_cast<uint8_t>(trace);
        if (trace)
            zstate->trace_set.set();
        // The trace goes to the log channel: here the console's file.
        zstate->log_channel = trace ? console_ : nullptr;
        console_output();
        EXPECT_EQ(run(file), OK) << trace;
        EXPECT_EQ(real("QN"), 3.0f) << trace;
        EXPECT_EQ(real("QS"), 102.0f) << trace;
        EXPECT_EQ(real("QF"), 1.0f) << trace;
        EXPECT_EQ(zstate->depth, 0);
        EXPECT_EQ(zstate->act_depth, 0);
        std::string out = console_output();
        if (trace) {
            EXPECT_NE(out.find("ENDTry"), std::string::npos) << out;
            EXPECT_NE(out.find("GOSUB ADDONE"), std::string::npos) << out;
            // Statements of a skipped branch are not traced.
            EXPECT_EQ(out.find("QS=-1"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("ENDTry"), std::string::npos) << out;
        }
        zstate->log_channel = nullptr;
        var_delete(file_doc_, "QF");
    }
}

TEST_F(BlockFiles, EndOfRoutineWithoutBlockEndsTheLevel)
{
    // ENDSUBrout met in the flow of the caller's level (no open block) ends it.
    EXPECT_EQ(run("SET QA=1\nENDSUB\nSET QA=2\n"), OK);
    EXPECT_EQ(real("QA"), 1.0f);
    EXPECT_EQ(zstate->depth, 0);
}

// A control stack prepared by hand at level 1.
class Recovery : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        saved_file_ = zstate->blockfiles.files[TEXT_CODE];
        zstate->blockfiles.files[TEXT_CODE].open_state = FOPEN_TEXT;
        zstate->levels[1] = zstate->levels[0];
        zstate->levels[1].saved_act_depth = 0;
        zstate->levels[1].saved_aer_depth = 0;
        zstate->levels[1].file_code = TEXT_CODE;
        zstate->depth = 1;
    }
    void TearDown() override
    {
        zstate->blockfiles.files[TEXT_CODE] = saved_file_;
        zstate->trace.command_trace = 0;
        zstate->trace_set.reset();
        zstate->log_channel = nullptr;
        zstate->aer_depth = 0;
        doc_->flag2 = 0;
        MenuFixture::TearDown();
    }
    void push(int32_t kind, const char* codes = "")
    {
        zstate->act_depth++;
        act_record& r = zstate->act_stack[static_cast<size_t>(zstate->act_depth)];
        r = act_record{};
        r.command = kind;
        r.aer_depth = zstate->aer_depth;
        for (const char* c = codes; *c; c += 6) {
            zstate->aer_depth++;
            code_set(zstate->aer_codes[static_cast<size_t>(zstate->aer_depth)], c);
        }
    }
    static constexpr int TEXT_CODE = 9;
    zfilecode saved_file_{};
};

TEST_F(Recovery, DimensionErrorsOfMeasuringCommands)
{
    constexpr int32_t DISTANCE = 78;
    zstate->command = DISTANCE;
    EXPECT_TRUE(dimension_error_skippable("UIDZER"));   // no codes listed at this level
    EXPECT_FALSE(dimension_error_skippable("UIDVAL"));  // not a dimension error
    zstate->command = 320;                               // SET measures nothing
    EXPECT_FALSE(dimension_error_skippable("UIDZER"));
    zstate->command = DISTANCE;
    push(CMD_TRY, "UILNEX");
    EXPECT_FALSE(dimension_error_skippable("UILSHT"));  // the TRY lists codes of its own
    push(CMD_TRY);
    EXPECT_TRUE(dimension_error_skippable("UILSHT"));   // the innermost TRY lists none

    zstate->trace.command_trace = 1;
    zstate->trace_set.set();
    zstate->log_channel = console_;
    console_output();
    EXPECT_TRUE(dimension_error_skippable("UINPLL"));
    EXPECT_NE(console_output().find("Dimension error skipped"), std::string::npos);

    zstate->depth = 0;
    EXPECT_FALSE(dimension_error_skippable("UILARC"));
    doc_->flag2 = 1;
    EXPECT_TRUE(dimension_error_skippable("UILARC"));
}

// The trace echo of a command: its abbreviation letters, upper-cased, then
// the options; CHAnge gives the keywords of group 1 first, then TO, then the
// others, where every other command keeps the keyword table's order.
TEST_F(Recovery, CommandTraceEchoesAbbreviationAndOptionOrder)
{
    constexpr int32_t CHANGE = 34;
    constexpr int32_t LIST = 161;
    constexpr int K_ALL = 2;
    constexpr int K_SIZE = 228;
    constexpr int K_TO = 265;
    zstate->trace.command_trace = 1;
    zstate->trace_set.set();
    zstate->log_channel = console_;
    struct Case {
        int32_t cmd;
        const char* word;
        bool to_before_size;
    };
    for (const Case& c : {Case{LIST, "LIS ", false}, Case{CHANGE, "CHA ", true}}) {
        command(c.cmd);
        give(K_SIZE, {2});
        give(K_TO, {5, 5});
        give(K_ALL, {});
        console_output();
        command_trace_echo();
        const std::string out = console_output();
        EXPECT_EQ(out.rfind(c.word, 0), 0u) << out;
        const size_t all = out.find("ALL");
        const size_t to = out.find(" TO");
        const size_t size = out.find(" SIZ");
        ASSERT_NE(all, std::string::npos) << out;
        ASSERT_NE(to, std::string::npos) << out;
        ASSERT_NE(size, std::string::npos) << out;
        EXPECT_LT(all, std::min(to, size)) << out;
        EXPECT_EQ(to < size, c.to_before_size) << out;
    }
    // A command outside the trace set writes nothing.
    zstate->trace_set.reset(static_cast<size_t>(LIST));
    command(LIST);
    console_output();
    command_trace_echo();
    EXPECT_EQ(console_output(), "");
}

TEST_F(Recovery, FormsAboveATryAreClosed)
{
    push(CMD_TRY);
    push(CMD_IF);
    push(ENTRY_FORM_DEF);
    open_form();
    msgcode_set("UIDVAL");
    error_recover(1, 0);
    expect_code(nullptr);
    EXPECT_EQ(std::string(zstate->saved_code.data(), 6), "UIDVAL");
    EXPECT_EQ(menustate->level, 0);
    // Reading skips to the TRY's RECover: the block above it resumes skipping
    // with state 1 when it ends, those further up with 2.
    EXPECT_EQ(zstate->skip_state, 2);
    EXPECT_EQ(zstate->act_stack[2].skip_state, 1);
    EXPECT_EQ(zstate->act_stack[3].skip_state, 2);

    // Without an open form the form entry reports the menu recovery error.
    zstate->act_depth = 0;
    zstate->skip_state = 0;
    push(ENTRY_FORM_DEF);
    console_output();
    msgcode_set("UIDVAL");
    error_recover(1, 0);
    expect_code("UIDVAL");
    EXPECT_NE(console_output().find("**Menu recovery error"), std::string::npos);
}

// A form action block takes every code but "ZZSTOP" and the A-codes: the code
// becomes the form's saved code, statements run again and the entry becomes
// a running form.
TEST_F(Recovery, FormActionBlockTakesTheCodeForTheForm)
{
    open_form();
    zstate->levels[1].file_code = 0;  // compiled code: the form resumes at its address
    struct Case {
        const char* code;
        bool taken;
    };
    for (const Case& c : {Case{"UIDVAL", true}, Case{"ZZEXIT", true}, Case{"ZZSTOP", false}, Case{"AENDIF", false}}) {
        zstate->act_depth = 0;
        push(CMD_ACTION);
        zstate->skip_state = 1;
        code_clear(menustate->saved_code);
        msgcode_set(c.code);
        error_recover(1, 0);
        if (c.taken) {
            expect_code(nullptr);
            EXPECT_EQ(std::string(menustate->saved_code.data(), 6), c.code);
            EXPECT_EQ(zstate->skip_state, 0) << c.code;
            EXPECT_EQ(zstate->act_stack[1].command, ENTRY_FORM_RUN) << c.code;
        } else {
            expect_code(c.code);
            EXPECT_TRUE(code_blank(menustate->saved_code)) << c.code;
        }
        msgcode_clear();
    }
    zstate->act_depth = 0;
    zstate->skip_state = 0;
}

TEST_F(Recovery, CompiledTryContinuesAfterItsCode)
{
    zstate->levels[1].file_code = 0;  // compiled code
    push(CMD_TRY, "UIDVAL");
    zstate->act_stack[1].code_start = 100;
    zstate->act_stack[1].code_end = 5000;
    zstate->act_stack[1].trap_flag = 1;
    push(CMD_IF);
    msgcode_set("UIDVAL");
    error_recover(1, 0);
    expect_code(nullptr);
    EXPECT_EQ(zstate->levels[1].position, 5000);
    EXPECT_EQ(zstate->act_depth, 0);
    EXPECT_EQ(zstate->aer_depth, 0);
    EXPECT_EQ(doc_->flag2, 1);
    // An entry already in recovery (its saved state 2) takes nothing.
    push(CMD_TRY);
    zstate->act_stack[1].skip_state = 2;
    msgcode_set("UIDVAL");
    error_recover(1, 0);
    expect_code("UIDVAL");
}

}  // namespace
