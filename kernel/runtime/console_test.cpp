// Tests of console output: the byte rules of the console line, writing out to
// a file stream and to standard output, number output, and the copy to the log.

#include "kernel/runtime/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kernel/core/numfmt.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Binary mode keeps the bytes as written, so a test can compare line ends exactly. A file that
// cannot be opened gives an empty string, the same result as an empty file.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A state of its own with the console bound to a temporary file.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state has to be entered first, because the lines after it write through zstate.
        state_.enter(true);
        msgcode_clear();
        zstate->console.bell = 1;
        test_display_format_init();
        path_ = make_temp("console");
        console_ = open_channel(path_);
        // The flush uses this stream only while active is nonzero and the channel is not null.
        // With either one missing, the line falls through to the host's console device.
        zstate->console.channel = console_;
        zstate->console.active = 1;
    }
    void TearDown() override
    {
        // Drops bytes a test left pending, so that no later flush could send them to the channels
        // closed below.
        zstate->console.len = 0;
        // close_channel accepts a null pointer, so this also holds after console_file has closed
        // the stream, and for tests that opened no log.
        close_channel(&console_);
        close_channel(&log_);
        std::remove(path_.c_str());
        if (!log_path_.empty())
            std::remove(log_path_.c_str());
        state_.leave();
    }

    static std::string make_temp(const char* stem)
    {
        std::string templ = std::string(::testing::TempDir()) + stem + "XXXXXX";
        // mkstemp replaces the X characters inside templ itself and creates the file. The
        // descriptor is closed at once because only the name is needed; open_channel opens the
        // file again through the I/O library.
        int fd = mkstemp(templ.data());
        if (fd >= 0)
            close(fd);
        return templ;
    }
    static iostat* open_channel(const std::string& name)
    {
        iostat* ch = nullptr;
        newiostat(&ch);
        // The status starts as six blanks; a first character that is still blank after the open
        // means success.
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(name.c_str(), 1, ch, status);
        openio(0, 1, 1, 0, ch, status);
        EXPECT_EQ(status[0], ' ') << name;
        return ch;
    }
    static void close_channel(iostat** ch)
    {
        if (*ch == nullptr)
            return;
        char status[6];
        closeio(*ch, status);
        deliostat(ch);
    }
    // Closes the console's file and gives what was written to it.
    std::string console_file()
    {
        close_channel(&console_);
        // The state still points at the stream just freed, so it is unbound here before anything
        // can flush to it.
        zstate->console.channel = nullptr;
        zstate->console.active = 0;
        return read_file(path_);
    }
    // The bytes still pending in the console line, markers included; what was already flushed is
    // not in it.
    std::string line() const
    {
        return std::string(reinterpret_cast<const char*>(zstate->console.line.data()),
                           static_cast<size_t>(zstate->console.len));
    }

    std::string path_;
    std::string log_path_;
    iostat* console_ = nullptr;
    iostat* log_ = nullptr;

private:
    TestState state_;
};

TEST_F(ConsoleTest, LongLineIsWrittenOutPast80Bytes)
{
    // The 81st byte brings the length to 81, which is over 80, so 81 bytes go out together and the
    // remaining 100 - 81 = 19 stay pending.
    for (int i = 0; i < 100; ++i)
        console_write_char(static_cast<uint8_t>('a' + i % 26));
    EXPECT_EQ(zstate->console.len, 19);
    std::string out = console_file();
    ASSERT_EQ(out.size(), 81u);
    EXPECT_EQ(out.substr(0, 3), "abc");
}

TEST_F(ConsoleTest, EndOfLineBecomesNewlineOnAFile)
{
    console_write_text("first");
    console_end_line();
    console_write_line("second");
    EXPECT_EQ(zstate->console.len, 0);
    EXPECT_EQ(console_file(), "first\nsecond\n");
}

TEST_F(ConsoleTest, BellIsDroppedWhenTheBellIsOff)
{
    console_write_text("ab");
    zstate->console.bell = 0;
    console_write_char(CONSOLE_BELL);
    EXPECT_EQ(line(), "ab");
    zstate->console.bell = 1;
    console_write_char(CONSOLE_BELL);
    EXPECT_EQ(line(), "ab\a");
}

TEST_F(ConsoleTest, CursorSequenceFlushesALongLineFirst)
{
    // A cursor byte flushes first when the length is above 77: 78 + 3 would be 81 and split the
    // sequence, while 77 + 3 = 80 still fits.
    console_write_text(std::string(78, 'x').c_str());
    console_write_cursor(2, 5);
    // The 78 bytes went out before the cursor sequence was stored.
    EXPECT_EQ(zstate->console.len, 3);
    EXPECT_EQ(zstate->console.line[0], CONSOLE_CURSOR);
    // Row and column are stored with 8 added: 2 gives 10 and 5 gives 13.
    EXPECT_EQ(zstate->console.line[1], 10);
    EXPECT_EQ(zstate->console.line[2], 13);
}

TEST_F(ConsoleTest, FlushNowMarkerWritesTheLine)
{
    console_write_text("abc");
    console_write_char(CONSOLE_FLUSH_NOW);
    EXPECT_EQ(zstate->console.len, 0);
}

TEST_F(ConsoleTest, NothingIsWrittenWithoutAnActiveStream)
{
    // The channel stays bound; clearing active alone is enough to make the flush pass it by. The
    // length is reset even though the line goes nowhere.
    zstate->console.active = 0;
    console_write_line("lost");
    EXPECT_EQ(zstate->console.len, 0);
    EXPECT_EQ(console_file(), "");
}

TEST_F(ConsoleTest, ConsoleDeviceDropsMarkersAndTheCursorSequence)
{
    iostat* con = open_channel("CON");
    zstate->console.channel = con;
    ::testing::internal::CaptureStdout();
    // These three bytes open the line, so the flush to standard output skips them as a unit.
    console_write_cursor(1, 1);
    console_write_text("he");
    // Marker 146 with its high bit removed is 18, below 32, so it is dropped like the control byte
    // 1 after it.
    console_write_char(CONSOLE_SCREEN_ROW1);
    console_write_char(1);
    console_write_text("llo");
    console_end_line();
    console_write_text("tail");
    console_flush_line();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "hello\ntail");
    // Rebinds the file's stream before con is freed, so the state keeps no pointer to a deleted
    // stream.
    zstate->console.channel = console_;
    close_channel(&con);
}

// The host's console device takes the lines no stream takes: outside a
// redirection and in place of a log without a file; an active stream keeps
// its lines.
TEST_F(ConsoleTest, TheHostsConsoleDeviceTakesLinesNoStreamTakes)
{
    console_device_set(true);
    ::testing::internal::CaptureStdout();
    console_write_line("to the file");
    zstate->console.active = 0;
    console_write_line("to the device");
    // With no log channel this sets active to 0 and stores the log start marker, which standard
    // output drops; the line then reaches the device.
    console_select_log();
    console_write_line("log line");
    console_select_saved();
    console_write_text("held");
    // Turning the device off flushes the pending "held" first, without a line end. The text
    // written next finds no stream.
    console_device_set(false);
    console_write_line(" lost");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "to the device\nlog line\nheld");
    zstate->console.active = 1;
    EXPECT_EQ(console_file(), "to the file\n");
}

// The text real_format gives for a number format.
std::string formatted(float value, char letter, int width, int decimals)
{
    char buffer[NUMFMT_BUFFER_MAX];
    int16_t len = 0;
    real_format(value, letter, width, decimals, buffer, 0, &len);
    return std::string(buffer, static_cast<size_t>(len));
}

TEST_F(ConsoleTest, NumbersInTheDisplayFormat)
{
    console_write_real(2e10f, 1.0f);
    EXPECT_EQ(line(), " BIG");
    // Nothing here ends the line, so the length is reset by hand to let the next check see only
    // its own number.
    zstate->console.len = 0;
    // Metric documents: the metric format of zdispfmt; inch documents (unit
    // factor above 10): the inch format.
    console_write_real(1.5f, 1.0f);
    EXPECT_EQ(line(), formatted(1.5f, 'D', 1, 2));
    zstate->console.len = 0;
    console_write_real(1.5f, 25.4f);
    EXPECT_EQ(line(), formatted(1.5f, 'F', 1, 3));
    // Makes sure the two formats give different texts; otherwise the checks above could not tell
    // which one was chosen.
    EXPECT_NE(formatted(1.5f, 'F', 1, 3), formatted(1.5f, 'D', 1, 2));
    zstate->console.len = 0;
    zdispfmt->metric_format = 'F';
    console_write_real(1.5f, 1.0f);
    EXPECT_EQ(line(), formatted(1.5f, 'F', 1, 2));
    zstate->console.len = 0;
    // console_write_number uses 'D' whatever zdispfmt holds, so the 'F' set above must not show
    // here.
    console_write_number(3.0f, 4, 0);
    EXPECT_EQ(line(), formatted(3.0f, 'D', 4, 0));
}

TEST_F(ConsoleTest, NamesWithoutTheirBlanks)
{
    // Blanks inside the name are dropped as well as the padding. The field has to be 10
    // characters, since that many are read without looking for a NUL.
    console_write_name("AB  C     ");
    console_write_char('|');
    console_write_name_root("          ");
    console_write_char('|');
    console_write_name_root("TOP       ");
    EXPECT_EQ(line(), "ABC|:|TOP");
}

TEST_F(ConsoleTest, CopyToLogWritesTheLineTwice)
{
    log_path_ = make_temp("log");
    log_ = open_channel(log_path_);
    zstate->log_channel = log_;
    zstate->trace.log_copy = 1;
    console_write_text("copied line");
    // The first line end resets the length but leaves the bytes in the buffer. The copy restores
    // the length, 11 here, and ends the line again on the log channel.
    console_copy_to_log();
    EXPECT_EQ(zstate->console.channel, console_);
    EXPECT_EQ(zstate->console.active, 1);
    // The state and log_ share one stream, so the state's pointer is cleared before the stream is
    // freed through log_.
    zstate->log_channel = nullptr;
    close_channel(&log_);
    EXPECT_EQ(read_file(log_path_), "copied line\n");
    EXPECT_EQ(console_file(), "copied line\n");
}

TEST_F(ConsoleTest, TraceCloseClearsFlagsAndClosesTheLog)
{
    log_path_ = make_temp("log");
    // The state alone holds this stream and trace_close frees it. log_ stays null, so TearDown
    // does not free it a second time.
    zstate->log_channel = open_channel(log_path_);
    zstate->trace.var_trace = 1;
    zstate->trace.error_trace = 1;
    trace_close();
    EXPECT_EQ(zstate->log_channel, nullptr);
    EXPECT_EQ(zstate->trace.var_trace, 0);
    EXPECT_EQ(zstate->trace.error_trace, 0);
}

TEST_F(ConsoleTest, ReadLineFromTypeAhead)
{
    // With a maximum of 3: "ab", DEL leaves "a", then "ac", byte 1 is refused, "acd" is full, "e"
    // is refused, and 3 ends the line.
    const char keys[] = {'a', 'b', 127, 'c', 1, 'd', 'e', 3};
    console_type_ahead(keys, sizeof keys);
    char buffer[8];
    int length = 0;
    console_read_line(3, buffer, &length);
    // DEL removed "b"; the control byte rang the bell; "e" did not fit.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "acd");
    // Without keys the line ends at once.
    console_read_line(3, buffer, &length);
    // The key is preset to the end-of-line byte and an exhausted type-ahead leaves it unchanged,
    // so the loop stops on its first pass.
    EXPECT_EQ(length, 0);
}

} // namespace

#include "kernel/model/var_test_fixture.h"

namespace {

// The assignment echo, with a document that holds the variables.
class TraceAssignmentTest : public VarDocTest {
protected:
    void SetUp() override
    {
        VarDocTest::SetUp();
        saved_fmt_ = zdispfmt;
        // zdispfmt is a shared pointer, so the old one is kept and must be restored before this
        // fixture's record goes away.
        zdispfmt = &fmt_;
        fmt_.metric_format = 'D';
        fmt_.metric_decimals = 2;
        // trace_assignment reads the values from the current document, not from one passed to it.
        current_doc_set(doc());
        std::string templ = std::string(::testing::TempDir()) + "traceXXXXXX";
        int fd = mkstemp(templ.data());
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = templ;
        iostat* ch = nullptr;
        newiostat(&ch);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(path_.c_str(), 1, ch, status);
        openio(0, 1, 1, 0, ch, status);
        zstate->log_channel = ch;
        // With no patterns set, this flag alone selects every variable.
        zstate->trace.var_trace = 1;
    }
    void TearDown() override
    {
        trace_close();
        std::remove(path_.c_str());
        current_doc_set(nullptr);
        zdispfmt = saved_fmt_;
        VarDocTest::TearDown();
    }
    std::string log()
    {
        // Closing the log before reading also clears the trace flags, so log() ends tracing and
        // belongs after the last echo. The second trace_close in TearDown finds no channel left.
        trace_close();
        return read_file(path_);
    }
    std::string path_;
    zdispfmt_rec fmt_{};
    zdispfmt_rec* saved_fmt_ = nullptr;
};

std::string real_text(float value)
{
    char buffer[NUMFMT_BUFFER_MAX];
    int16_t len = 0;
    // Width 0 matches what trace_assignment passes; console_write_real would use width 1.
    real_format(value, 'D', 0, 2, buffer, 0, &len);
    return std::string(buffer, static_cast<size_t>(len));
}

TEST_F(TraceAssignmentTest, LevelZeroEchoHasNoPrefix)
{
    zvarname x = name("X");
    var_set_real_packed(doc(), &x, true, 2.5f);
    zvarname t = name("T$");
    var_set_string_packed(doc(), &t, true, "ab", 2);
    ASSERT_TRUE(msgcode_ok());
    trace_assignment(&x, 0);
    trace_assignment(&t, 0);
    // At depth 0 neither line number nor command word is written; the string value comes out in
    // its quoted form.
    EXPECT_EQ(log(), "X=" + real_text(2.5f) + "\nT$=\"ab\"\n");
}

TEST_F(TraceAssignmentTest, NestedLevelHasLineNumberAndCommandWord)
{
    zvarname x = name("X");
    var_set_real_packed(doc(), &x, true, 2.5f);
    zstate->depth = 1;
    // The copied level has file code 0, which gets the prefix but has no line to look up, so the
    // number stays 0 and is padded to width 4.
    zstate->levels[1] = zstate->levels[0];
    trace_assignment(&x, 1);
    zstate->depth = 0;
    EXPECT_EQ(log(), "   0: DSET X=" + real_text(2.5f) + "\n");
}

TEST_F(TraceAssignmentTest, UntracedVariableOrSetCodeGivesNothing)
{
    zvarname x = name("X");
    var_set_real_packed(doc(), &x, true, 1.0f);
    std::strcpy(zstate->trace_patterns.data(), "Y= Z?");
    zstate->trace_patterns_len = 5;
    trace_assignment(&x, 0);
    // An empty pattern list selects X again, so only the code set next can stop the second echo.
    zstate->trace_patterns_len = 0;
    msgcode_set("UILCON");
    trace_assignment(&x, 0);
    msgcode_clear();
    // Both calls return before the log is selected, so not even an empty line is written.
    EXPECT_EQ(log(), "");
}

} // namespace
