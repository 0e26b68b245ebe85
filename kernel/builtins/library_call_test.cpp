// Tests of LIBRARY and TLIBRARY: routine files run from expressions of
// command files through the run-command entry, their arguments and results,
// failures that end only the routine, nesting, and the caller's values and
// state around the call.

#include "kernel/builtins/library_call.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/builtins/builtins.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/source_file.h"
#include "kernel/runtime/level.h"

namespace {

const std::string OK = "      ";

class LibraryCall : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        char tmpl[] = "/tmp/kvd_libXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        file_doc_ = doc_new();
        file_doc_->in_use = 1;
        file_doc_->unit = 1.0f;
        file_doc_->tolerance = DOC_TOLERANCE;
        file_doc_->root = section_node_new("");
        itemref_init(file_doc_, file_doc_->root, &file_doc_->pos);
        current_doc_set(file_doc_);
    }
    void TearDown() override
    {
        while (zstate->depth > 0)
            level_unwind_all(1, 0, 1);
        report_floor = 0;
        current_doc_set(doc_);
        doc_free(file_doc_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        MenuFixture::TearDown();
    }
    // Writes a routine file and gives its path.
    std::string routine(const std::string& name, const std::string& lines)
    {
        std::ofstream(dir_ + "/" + name) << lines;
        return dir_ + "/" + name;
    }
    // Runs the lines as a command file read through the run-command entry.
    std::string run(const std::string& lines)
    {
        std::string path = routine("MAIN.CMD", lines);
        char code_out[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
        command_run_entry(("REAd " + path).c_str(), code_out);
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
    std::string text(const char* name)
    {
        char t[4097] = {0};
        if (var_get_string(file_doc_, name, t) == 0)
            return "<none>";
        msgcode_clear();
        return t;
    }

    std::string dir_;
    zdoc_tag* file_doc_ = nullptr;
};

// Arguments arrive as the routine's parameters, reals first; the routine's
// last value comes back in place of the call, and the values of the calling
// expression on both sides of the call stay as they were. Without arguments
// the slot of the count takes the result.
TEST_F(LibraryCall, ArgumentsAndResultsInsideAnExpression)
{
    std::string twice = routine("TWICE.CMD", "PARameter &A &B &T$\nSET QSEEN$=&T$\nSET QY=&A*2+&B\n");
    std::string seven = routine("SEVEN.CMD", "SET QZ=7\n");
    EXPECT_EQ(run("SET QV=100+LIBRARY('" + twice + "', 5, 'hi', 1)*10+3\n"
                  "SET QW=LIBRARY('" + seven + "')\n"
                  "SET QU=2*(1+LIBRARY('" + seven + "'))\n"),
              OK);
    EXPECT_EQ(real("QV"), 213.0f);
    EXPECT_EQ(text("QSEEN$"), "hi");
    EXPECT_EQ(real("QW"), 7.0f);
    EXPECT_EQ(real("QU"), 16.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(report_floor, 0);
}

// TLIBRARY gives the routine's text slot 1; a routine that leaves no text
// gives the slot as the call left it (its first text argument), and text
// arguments around the call keep their characters.
TEST_F(LibraryCall, TextResults)
{
    std::string join = routine("JOIN.CMD", "PARameter &S$ &T$\nSET QJ$=&S$,'-',&T$\n");
    std::string none = routine("NONE.CMD", "PARameter &S$\nSET QN=1\n");
    EXPECT_EQ(run("SET QT$='<',TLIBRARY('" + join + "', 'ab', 'cd'),'>'\n"
                  "SET QK$=TLIBRARY('" + none + "', 'kept')\n"),
              OK);
    EXPECT_EQ(text("QT$"), "<ab-cd>");
    EXPECT_EQ(text("QK$"), "kept");
}

// A failing routine ends with its code for the caller: the call gives
// nothing, only the routine's levels go, and the caller's own TRY takes the
// code. A TRY inside the routine handles its own failure.
TEST_F(LibraryCall, FailuresEndOnlyTheRoutine)
{
    std::string bad = routine("BAD.CMD", "SET QB=1\nSET QB=1/0\nSET QB=3\n");
    std::string caught = routine("CAUGHT.CMD", "TRY UIDIVZ\n  SET QC=1/0\nRECover\n  SET QC=9\nENDTry\n");
    EXPECT_EQ(run("SET QV=5\nSET QV=LIBRARY('" + bad + "')\nSET QV=6\n"), "UIDIVZ");
    EXPECT_EQ(real("QV"), 5.0f);
    EXPECT_EQ(real("QB"), 1.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(run("SET QR=0\nTRY UIDIVZ\n  SET QV=LIBRARY('" + bad + "')+1\nRECover\n  SET QR=1\nENDTry\n"
                  "SET QAFTER=LIBRARY('" + caught + "')\n"),
              OK);
    EXPECT_EQ(real("QR"), 1.0f);
    EXPECT_EQ(real("QV"), 5.0f);   // the calling statement did not finish
    EXPECT_EQ(real("QC"), 9.0f);
    EXPECT_EQ(real("QAFTER"), 9.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(run("SET QV=LIBRARY('" + dir_ + "/MISSING.CMD')\n"), "UFANEX");
    EXPECT_EQ(zstate->depth, 0);
}

// Calls nest: each call restores its own caller's state, and a routine that
// calls itself stops at the level limit with every level given back.
TEST_F(LibraryCall, NestedCallsAndTheLevelLimit)
{
    std::string c = routine("C.CMD", "PARameter &X\nSET QCX=&X\n");
    std::string b = routine("B.CMD", "PARameter &X &S$\nSET QBX=&X*100+LIBRARY('" + c + "', &X+1)+2*SLEngth(&S$)\n");
    std::string a = routine("A.CMD", "PARameter &X\nSET QAX=&X*1000+LIBRARY('" + b + "', &X+1, 'four')*3\n");
    EXPECT_EQ(run("SET QTOP=LIBRARY('" + a + "', 1)-1\n"), OK);
    // C: 3; B: 2*100+3+8 = 211; A: 1000+633 = 1633.
    EXPECT_EQ(real("QCX"), 3.0f);
    EXPECT_EQ(real("QBX"), 211.0f);
    EXPECT_EQ(real("QTOP"), 1632.0f);

    std::string self = dir_ + "/SELF.CMD";
    routine("SELF.CMD", "SET QDEPTH=QDEPTH+1\nSET QW=LIBRARY('" + self + "')\n");
    EXPECT_EQ(run("SET QDEPTH=0\nSET QW=LIBRARY('" + self + "')\n"), "AEXLEV");
    EXPECT_GE(real("QDEPTH"), 35.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(report_floor, 0);
    // The interpreter still runs calls afterwards.
    EXPECT_EQ(run("SET QV=LIBRARY('" + c + "', 4)\n"), OK);
    EXPECT_EQ(real("QV"), 4.0f);
}

// With the command trace on for EXEcute every call writes its line to the
// log before the routine runs; with the trace off nothing is written.
TEST_F(LibraryCall, TraceLineOfEachCall)
{
    std::string seven = routine("SEVEN.CMD", "SET QZ=7\n");
    console_output();
    zstate->log_channel = console_;
    zstate->trace.command_trace = 1;
    zstate->trace_set.reset();
    zstate->trace_set.set(cmdno::C_EXECUTE);
    EXPECT_EQ(run("SET QW=LIBRARY('" + seven + "')+LIBRARY('" + seven + "')\n"), OK);
    const std::string traced = console_output();
    const std::string line = "Execute library function " + seven + "\n";
    const size_t first = traced.find(line);
    ASSERT_NE(first, std::string::npos) << traced;
    EXPECT_NE(traced.find(line, first + line.size()), std::string::npos) << traced;
    EXPECT_EQ(real("QW"), 14.0f);
    zstate->trace.command_trace = 0;
    EXPECT_EQ(run("SET QW=LIBRARY('" + seven + "')\n"), OK);
    EXPECT_EQ(console_output().find("Execute library function"), std::string::npos);
    zstate->trace_set.reset();
    zstate->log_channel = nullptr;
}

// Calls that cannot start: no document, a name past 260 characters, and
// counts that the stacks do not hold.
TEST_F(LibraryCall, RefusedCalls)
{
    const int LIBRARY = 152;
    auto call = [&](std::initializer_list<float> reals, std::initializer_list<std::string> texts) {
        zstate->value_top = 0;
        zstate->text_top = 0;
        for (float v : reals)
            valstack_push(v);
        for (const std::string& t : texts)
            textstack_push(t.data(), static_cast<int>(t.size()));
        msgcode_clear();
        builtin_dispatch(LIBRARY);
        return std::string(zstate->msgcode.data(), MSGCODE_LEN);
    };
    EXPECT_EQ(call({0, 1}, {std::string(261, 'A')}), "UIFLNG");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(call({0, 3}, {"R"}), "CICODE");        // two reals named, none stacked
    EXPECT_EQ(call({2, 3}, {"R", "x"}), "CICODE");   // two texts named, one stacked
    EXPECT_EQ(call({2, 1}, {"R", "x", "y"}), "CICODE");  // fewer arguments than texts
    current_doc_set(nullptr);
    EXPECT_EQ(call({0, 1}, {"R"}), "UWSCUR");
    current_doc_set(file_doc_);
}

}  // namespace
