// Tests of the fetch on real command files: skipping of IF branches, GOTo and
// LABel, RETurn, the end of a file and the structure errors, with the kernel
// started and the block-command step of the menu subsystem in place.

#include "kernel/runtime/fetch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "kernel/runtime/command_file_fixture.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class FetchFiles : public CommandFileTest {
protected:
    // Runs the lines as a command file, fetching and dispatching as the
    // interpreter step does, until the file's level has ended or a code is set.
    std::string run_file(const std::string& lines)
    {
        std::string path = dir_ + "/T.CMD";
        std::ofstream(path) << lines;
        return step_file(path, 1000);
    }
};

TEST_F(FetchFiles, CallersTextRefusesStructuredCommands)
{
    const char* t = "IF 1";
    std::memcpy(zstate->source_line.data() + 1, t, 4);
    zstate->source_len = 4;
    zstate->line_column = 0;
    uint8_t replay = 0;
    command_fetch(&replay);
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "UMCINP");
}

TEST_F(FetchFiles, FalseIfSkipsToElseOrEndif)
{
    EXPECT_EQ(run_file("SET QA=0\nIF 0\nSET QA=1\nIF 1\nSET QA=5\nENDIF\nELSE\nSET QA=2\nENDIF\nSET QB=QA+1\n"),
              "      ");
    EXPECT_EQ(real("QA"), 2.0f);
    EXPECT_EQ(real("QB"), 3.0f);
    EXPECT_EQ(zstate->depth, 0);
}

TEST_F(FetchFiles, GotoAndLabels)
{
    EXPECT_EQ(run_file("SET QN=0\nLABEL 1\nSET QN=QN+1\nIF QN<3\nGOTO 1\nENDIF\nGOTO 7\nSET QN=100\nLABEL 7\n"),
              "      ");
    EXPECT_EQ(real("QN"), 3.0f);
    EXPECT_EQ(run_file("GOTO -1\n"), "UIDVAL");
}

// A loop of labels, jumps and value statements never reaches the executor's
// poll of the stop request: the fetch polls it before each statement.
TEST_F(FetchFiles, AStopRequestEndsALoopOfLabelsJumpsAndValues)
{
    std::string path = dir_ + "/LOOP.CMD";
    std::ofstream(path) << "SET QS=0\nLABEL 1\nSET QS=QS+1\nIF QS<500\nGOTO 1\nENDIF\n";
    int32_t pos = 0;
    level_push(LEVEL_READ, nullptr, path.c_str(), "", &pos);
    ASSERT_TRUE(msgcode_ok());
    zstate->interrupt = 1;
    uint8_t replay = 0;
    command_fetch(&replay);
    zstate->interrupt = 0;
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "ZZSTOP");
    EXPECT_FALSE(var_exists(doc_, "QS"));
}

TEST_F(FetchFiles, ReturnEndsTheFile)
{
    EXPECT_EQ(run_file("SET QR=1\nRETURN\nSET QR=2\n"), "      ");
    EXPECT_EQ(real("QR"), 1.0f);
    EXPECT_EQ(zstate->depth, 0);
}

TEST_F(FetchFiles, StructureErrors)
{
    EXPECT_EQ(run_file("ENDIF\n"), "AENDIF");
    TearDown();
    SetUp();
    EXPECT_EQ(run_file("TRY\nELSE\n"), "AAELSE");
}

}  // namespace

#include "kernel/runtime/run_command.h"

namespace {

TEST_F(FetchFiles, NestedBlocksRunThroughTheInterpreterStep)
{
    std::string path = dir_ + "/N.CMD";
    std::ofstream(path) << "SET QT=0\n"
                           "SET QN=0\n"
                           "LABEL 1\n"
                           "SET QN=QN+1\n"
                           "IF QN<2\n"
                           "  IF 0\n"
                           "    SET QT=99\n"
                           "  ELSE\n"
                           "    GOTO 1\n"
                           "  ENDIF\n"
                           "ENDIF\n"
                           "TRY\n"
                           "  GOTO -1\n"
                           "  SET QT=5\n"
                           "RECOVER\n"
                           "  SET QT=QT+QN\n"
                           "ENDTRY\n";
    int32_t pos = 0;
    level_push(LEVEL_READ, nullptr, path.c_str(), "", &pos);
    ASSERT_TRUE(msgcode_ok());
    char code[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    for (int i = 0; i < 200 && zstate->depth > 0; i++) {
        code[0] = ' ';
        command_execute_current(code);
    }
    EXPECT_EQ(std::string(code, 6), "      ");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(real("QN"), 2.0f);
    EXPECT_EQ(real("QT"), 2.0f);
}

}  // namespace

namespace {

TEST_F(FetchFiles, CallersTextThatIsUsedUpEndsWithNoCommand)
{
    // A blank text at level 0: no line input is asked for; nothing to dispatch.
    const char* t = "   ";
    std::memcpy(zstate->source_line.data() + 1, t, 3);
    zstate->source_len = 3;
    zstate->line_column = 0;
    zstate->command = 0;
    uint8_t replay = 0;
    command_fetch(&replay);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(zstate->command, 376);

    // Statements that complete without dispatch are followed by the next one.
    const char* two = "SET QZ=4;SET QY=QZ*2";
    std::memcpy(zstate->source_line.data() + 1, two, std::strlen(two));
    zstate->source_len = static_cast<int16_t>(std::strlen(two));
    zstate->line_column = 0;
    command_fetch(&replay);
    command_dispatch();
    EXPECT_TRUE(msgcode_ok()) << std::string(zstate->msgcode.data(), 6);
    EXPECT_EQ(real("QY"), 8.0f);
}

}  // namespace

namespace {

// Runs a host's command text through the run-command entry; gives the code.
std::string entry(const std::string& text)
{
    char code[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    command_run_entry(text.c_str(), code);
    return std::string(code, 6);
}

// DEFine in a command file read with REAd declares a real, a text and a
// record with a member; the statements after it use them before any SET.
// The declaration is completed by the executor and is never dispatched.
TEST_F(FetchFiles, DefineInACommandFileDeclaresItsVariables)
{
    std::string path = dir_ + "/D.CMD";
    std::ofstream(path) << "DEFine QA QB$\n"
                           "DEFINE QR. QR.X\n"
                           "SET QC=QA+1\n"
                           "SET QT$=QB$\n"
                           "SET QR.X=QC*3\n"
                           "SET QD=QR.X+1\n";
    ASSERT_EQ(entry("REAd " + path), "      ");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(real("QA"), 0.0f);
    EXPECT_EQ(real("QC"), 1.0f);
    EXPECT_EQ(real("QR.X"), 3.0f);
    EXPECT_EQ(real("QD"), 4.0f);
    char text[64] = "?";
    EXPECT_EQ(var_get_string(doc_, "QT$", text), 1);
    EXPECT_STREQ(text, "");

    // Without the declaration the member does not exist.
    std::ofstream(path) << "SET QS.Y=1\n";
    EXPECT_EQ(entry("REAd " + path), "UIVUND");
    EXPECT_EQ(zstate->depth, 0);

    // In the host's text a declaration is followed by the next statement.
    EXPECT_EQ(entry("DEFine QE;SET QF=QE+2"), "      ");
    EXPECT_EQ(real("QF"), 2.0f);
    EXPECT_EQ(zstate->command, 376);
}

// With the command trace on, a declaration read from a text file is traced
// once, as its line.
TEST_F(FetchFiles, DefineInACommandFileIsTracedOnce)
{
    std::string out_path = dir_ + "/TRACE.OUT";
    iostat* ch = nullptr;
    newiostat(&ch);
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    setiodevice(out_path.c_str(), 1, ch, status);
    openio(0, 1, 1, 0, ch, status);
    ASSERT_EQ(status[0], ' ');
    iostat* saved_console = zstate->console.channel;
    uint8_t saved_active = zstate->console.active;
    zstate->console.channel = ch;
    zstate->console.active = 1;
    zstate->log_channel = ch;
    zstate->trace.command_trace = 1;
    zstate->trace_set.set();

    std::string path = dir_ + "/D.CMD";
    std::ofstream(path) << "DEFine QA QB\nSET QC=QA+1\n";
    std::string code = entry("REAd " + path);

    zstate->trace.command_trace = 0;
    zstate->trace_set.reset();
    zstate->log_channel = nullptr;
    zstate->console.len = 0;
    zstate->console.channel = saved_console;
    zstate->console.active = saved_active;
    closeio(ch, status);
    deliostat(&ch);
    std::ifstream in(out_path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    EXPECT_EQ(code, "      ");
    EXPECT_EQ(real("QC"), 1.0f);
    EXPECT_NE(out.find("1: DEFine QA QB"), std::string::npos) << out;
    EXPECT_EQ(out.find("DEFINE"), std::string::npos) << out;
}

// With the variable trace on, every assignment of a command file is echoed
// on the log, also when the file runs a second time from the statements
// kept for it; each echo is the name, "=" and the value.
TEST_F(FetchFiles, AssignmentsAreEchoedWithTheVariableTrace)
{
    std::string out_path = dir_ + "/VARS.OUT";
    iostat* ch = nullptr;
    newiostat(&ch);
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    setiodevice(out_path.c_str(), 1, ch, status);
    openio(0, 1, 1, 0, ch, status);
    ASSERT_EQ(status[0], ' ');
    zstate->log_channel = ch;
    zstate->trace.var_trace = 1;

    std::string path = dir_ + "/V.CMD";
    std::ofstream(path) << "SET QX=2\nSET QX=QX+1\nSET QT$='ab'\nSET QY=QX\n";
    std::string first = entry("REAd " + path);
    std::string second = entry("REAd " + path);

    zstate->trace.var_trace = 0;
    zstate->log_channel = nullptr;
    zstate->console.len = 0;
    closeio(ch, status);
    deliostat(&ch);
    std::ifstream in(out_path, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    EXPECT_EQ(first, "      ");
    EXPECT_EQ(second, "      ");
    EXPECT_EQ(real("QY"), 3.0f);
    int lines = 0, x = 0, t = 0, y = 0;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = out.substr(at, end - at);
        ++lines;
        x += line.rfind("QX=", 0) == 0;
        t += line == "QT$=\"ab\"";
        y += line.rfind("QY=3", 0) == 0;
    }
    EXPECT_EQ(lines, 8) << out;
    EXPECT_EQ(x, 4) << out;
    EXPECT_EQ(t, 2) << out;
    EXPECT_EQ(y, 2) << out;
}

}  // namespace
