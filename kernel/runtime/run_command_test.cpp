// Tests of the interpreter step and the run-command entry, driven by a fetch
// and a dispatcher written for the test, and of the command journal.

#include "kernel/runtime/run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// What the test fetch and dispatcher saw and do.
int fetches = 0;
int dispatches = 0;
const char* handler_code = nullptr;      // set by the handler into msgcode
const char* handler_deferred = nullptr;  // set by the handler into deferred_code
const char* handler_file = nullptr;      // the file the deferred code names
std::string fetched_source;

// Reads the whole source line as one command (number 10) and ends the line.
void test_fetch(uint8_t* replay)
{
    *replay = 0;
    ++fetches;
    // The source line is 1-based: its text starts at index 1 and source_len counts from there, so
    // a copy from index 0 would begin one byte too early.
    fetched_source.assign(zstate->source_line.data() + 1, static_cast<size_t>(zstate->source_len));
    zstate->command = 10;
    zstate->fetch_kind = 5;
    // A column equal to the line's length tells the step that nothing is left on the line. The
    // journal tests set a smaller column to stand for further commands.
    zstate->line_column = zstate->source_len;
}

void test_dispatch()
{
    ++dispatches;
    if (handler_code != nullptr)
        msgcode_set(handler_code);
    // The deferred code goes into its own field while the message code stays blank, so the step
    // has to find and report it after a command that otherwise succeeded.
    if (handler_deferred != nullptr) {
        code_set(zstate->deferred_code, handler_deferred);
        std::snprintf(zstate->file_error_name.data(), FILE_NAME_LEN, "%s", handler_file);
    }
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RunCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        // The step pointers are global. They are saved here and put back in TearDown, because the
        // later tests through the kernel's own fetch and dispatcher depend on the original values.
        saved_fetch_ = step_fetch;
        saved_dispatch_ = step_dispatch;
        step_fetch = test_fetch;
        step_dispatch = test_dispatch;
        fetches = dispatches = 0;
        handler_code = handler_deferred = handler_file = nullptr;
        msgcode_clear();
    }
    void TearDown() override
    {
        step_fetch = saved_fetch_;
        step_dispatch = saved_dispatch_;
        // zstate outlives a test, so a stop request or a code left in it would reach the next one.
        // The console channel is dropped too, because the test that sets it deletes its stream.
        zstate->interrupt = 0;
        zstate->console.channel = nullptr;
        zstate->console.active = 0;
        msgcode_clear();
        code_clear(zstate->deferred_code);
    }
    static std::string run(const char* text)
    {
        char code[MSGCODE_LEN];
        // Question marks show up in the comparison if the entry leaves the code unwritten. The
        // code carries no terminating zero, so the string is built from its length.
        std::memset(code, '?', sizeof code);
        command_run_entry(text, code);
        return std::string(code, MSGCODE_LEN);
    }

private:
    void (*saved_fetch_)(uint8_t*) = nullptr;
    void (*saved_dispatch_)() = nullptr;
};

TEST_F(RunCommandTest, CommandRunsOnceAndSucceeds)
{
    EXPECT_EQ(run("LINE FROM 0,0 TO 10,0"), "      ");
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(dispatches, 1);
    EXPECT_EQ(fetched_source, "LINE FROM 0,0 TO 10,0");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(RunCommandTest, StopRequestBecomesZZSTOPWithoutDispatch)
{
    zstate->interrupt = 1;
    EXPECT_EQ(run("LINE"), "ZZSTOP");
    EXPECT_EQ(dispatches, 0);
    EXPECT_EQ(zstate->interrupt, 0);
    // Besides consuming the request, the stop resets the input mode of the level at kind3_depth:
    // the first entry goes to 0 and the second to 1.
    EXPECT_EQ(zstate->levels[zstate->kind3_depth].input_mode[0], 0);
    EXPECT_EQ(zstate->levels[zstate->kind3_depth].input_mode[1], 1);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(RunCommandTest, HandlerCodesReachTheHost)
{
    handler_code = "WILNON";
    EXPECT_EQ(run("DELETE"), "      ");   // a warning is success
    handler_code = "UILCON";
    EXPECT_EQ(run("CONSTRUCT"), "UILCON");
    EXPECT_TRUE(msgcode_ok());
    // An error at level 0 parks the line column past any line.
    EXPECT_EQ(zstate->line_column, 4095);
}

TEST_F(RunCommandTest, DeferredCodeIsShownWithItsFileAfterTheCommand)
{
    iostat* con = nullptr;
    newiostat(&con);
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    setiodevice("CON", 1, con, status);
    openio(0, 1, 1, 0, con, status);
    zstate->console.channel = con;
    zstate->console.active = 1;

    handler_deferred = "UIFEOF";
    handler_file = "BOX.KVD";
    // The step is called directly here, so the test lays out the source line itself: eleven
    // characters from index 1, with none consumed yet.
    std::strcpy(zstate->source_line.data() + 1, "RESTORE BOX");
    zstate->source_len = 11;
    zstate->line_column = 0;
    ::testing::internal::CaptureStdout();
    command_execute_current(nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(dispatches, 1);
    EXPECT_NE(out.find("End of file reached"), std::string::npos) << out;
    EXPECT_NE(out.find("File BOX.KVD\n"), std::string::npos) << out;
    EXPECT_LT(out.find("End of file reached"), out.find("File BOX.KVD"));
    // The report empties both the file name and the deferred code; if either stayed, the next
    // command would be reported with them again.
    EXPECT_EQ(zstate->file_error_name[0], '\0');
    EXPECT_TRUE(code_blank(zstate->deferred_code));
    EXPECT_TRUE(msgcode_ok());

    closeio(con, status);
    deliostat(&con);
}

TEST_F(RunCommandTest, RunTextKeepsTheDepth)
{
    handler_code = "UILCON";
    int16_t depth = zstate->depth;
    command_run_text("CONSTRUCT");
    EXPECT_EQ(zstate->depth, depth);
    EXPECT_EQ(dispatches, 1);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(RunCommandTest, OverlongTextIsRefused)
{
    // 4097 characters are the longest text accepted. One more is refused before the fetch, which
    // the fetch count of 0 shows.
    std::string text(4098, 'A');
    EXPECT_EQ(run(text.c_str()), "UITBUF");
    EXPECT_EQ(fetches, 0);
    std::string fits(4097, 'A');
    EXPECT_EQ(run(fits.c_str()), "      ");
    EXPECT_EQ(fetched_source.size(), 4097u);
}

class JournalTest : public RunCommandTest {
protected:
    void SetUp() override
    {
        RunCommandTest::SetUp();
        std::string templ = std::string(::testing::TempDir()) + "journalXXXXXX";
        // mkstemp writes the final name into the template and leaves the file open. That
        // descriptor is closed because the I/O library opens the path itself.
        int fd = mkstemp(templ.data());
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = templ;
        iostat* ch = nullptr;
        newiostat(&ch);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(path_.c_str(), 1, ch, status);
        openio(0, 1, 1, 0, ch, status);
        ASSERT_EQ(status[0], ' ');
        journal_ = zjournal_state{};
        journal_.channel = ch;
        // 10 is the number test_fetch gives its command, so commands run through the whole step
        // are in the set as well as those passed to journal().
        journal_.set.set(10);
        saved_journal_ = journal_state;
        journal_state = &journal_;
        zstate->command = 10;
        // Column and length are equal, which means the source line is used up and the journal ends
        // its own line after the command.
        zstate->source_len = 5;
        zstate->line_column = 5;
    }
    void TearDown() override
    {
        close_journal();
        journal_state = saved_journal_;
        std::remove(path_.c_str());
        RunCommandTest::TearDown();
    }
    void close_journal()
    {
        // written() closes the channel before it reads, and TearDown comes here again, so an
        // already closed journal has to be accepted.
        if (journal_.channel == nullptr)
            return;
        char status[6];
        closeio(journal_.channel, status);
        deliostat(&journal_.channel);
    }
    void journal(const std::string& text)
    {
        // The text must fit the 256 bytes of the journal record. It gets no terminator; len alone
        // tells where it ends.
        std::memcpy(journal_.text.data(), text.data(), text.size());
        journal_.len = static_cast<int16_t>(text.size());
        journal_write_command();
    }
    std::string written()
    {
        // Closing first makes sure that buffered output is in the file before it is read back.
        close_journal();
        return read_file(path_);
    }
    std::string path_;
    zjournal_state journal_{};
    zjournal_state* saved_journal_ = nullptr;
};

TEST_F(JournalTest, LongCommandIsBrokenWithAmpersands)
{
    std::string text(200, 'x');
    journal(text);
    // Without a blank or semicolon to break at, 78 characters go on a line and "&" is the 79th:
    // 200 = 78 + 78 + 44.
    EXPECT_EQ(written(), std::string(78, 'x') + "&\n" + std::string(78, 'x') + "&\n" +
                             std::string(44, 'x') + "\n");
    EXPECT_EQ(journal_.len, 0);
}

TEST_F(JournalTest, BreakAfterTheLastBlank)
{
    std::string text(120, 'y');
    text[59] = ' ';   // position 60
    journal(text);
    EXPECT_EQ(written(), text.substr(0, 60) + "&\n" + text.substr(60) + "\n");
}

TEST_F(JournalTest, SemicolonBeatsBlankAndCommandsNotJournalledAreSkipped)
{
    std::string text(120, 'z');
    // The semicolon at index 56 gives a first line of 57 characters. Breaking after the blank at
    // index 69 would give 70, yet the semicolon is preferred although it makes the shorter line.
    text[56] = ';';
    text[69] = ' ';
    journal(text);
    zstate->command = 11;   // not in the journal set
    journal("SKIPPED");
    EXPECT_EQ(written(), text.substr(0, 57) + "&\n" + text.substr(57) + "\n");
}

TEST_F(JournalTest, MoreCommandsOnTheLineKeepItOpen)
{
    // Column 2 of 5 means that more commands follow on the source line, so ";" is written after
    // this one. The second call is at column 5 and ends the line.
    zstate->line_column = 2;
    journal("A=1");
    zstate->line_column = 5;
    journal("B=2");
    EXPECT_EQ(written(), "A=1;B=2\n");
}

TEST_F(JournalTest, StepJournalsASucceededCommandAtLevelZero)
{
    run("SET X=1");
    handler_code = "UILCON";
    run("BAD");
    // Only the command that ended without a code was journalled; the fetch
    // fills the journal text, which the test fetch leaves as it was.
    EXPECT_EQ(dispatches, 2);
    std::string out = written();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

} // namespace

namespace {

// Through the kernel's own fetch and dispatcher.
class RunCommandRealTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    static std::string run(const char* text)
    {
        char code[MSGCODE_LEN];
        std::memset(code, '?', sizeof code);
        command_run_entry(text, code);
        return std::string(code, MSGCODE_LEN);
    }
};

TEST_F(RunCommandRealTest, InterfaceCommandSucceedsAndUnknownWordFails)
{
    EXPECT_EQ(run("ZOOM"), "      ");
    EXPECT_EQ(run("NOSUCHWORD 1"), "UICNAM");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_TRUE(msgcode_ok());
}

} // namespace
