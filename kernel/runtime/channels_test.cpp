// Tests of the output channels: opening numbered channels with and without
// FILe, PUT, CLOse, reading channels, the console redirection of listing
// commands, the undo-journal channel, and the yes/no prompt.

#include "kernel/runtime/channels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kernel/menus/menu_state.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/option_test_fixture.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"

namespace {

// Drives the channel functions the way commands do: the helpers put a command number, options and
// a variable name into the interpreter state, then call the function directly. The function finds
// its work in that shared state, so command() has to come first, before the options and the name
// are added. Outcomes are read from the message code, the channel records in zstate and the text
// of files in a scratch folder. The last tests cover the console redirection and the yes/no
// prompt, which is fed with typed-ahead keys.
constexpr int CMD_CLOSE = 43;
constexpr int CMD_LIST = 161;
constexpr int CMD_OPEN = 242;
constexpr int CMD_PUT = 276;
constexpr int KW_APPEND = 3;
constexpr int KW_FILE = 107;
constexpr int KW_GET = 124;
constexpr int KW_LOWERCASE = 160;
constexpr int KW_OUTPUT = 189;

// The started kernel with a document of its own and a folder for the files.
class ChannelState : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_start_once();
        saved_doc_ = current_doc_get();
        doc_ = doc_new();
        doc_->in_use = 1;
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        current_doc_set(doc_);
        char tmpl[] = "/tmp/kvd_chanXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        // Channels are closed while the test document is still current and alive, because closing
        // one looks into the current document's journal. Closing a closed channel changes nothing,
        // so the loop needs no check.
        for (int16_t ch = 1; ch <= CHANNEL_COUNT; ++ch)
            output_channel_close(ch);
        zstate->stmt_name_count = 0;
        msgcode_clear();
        current_doc_set(saved_doc_);
        doc_free(doc_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }

    zdoc_tag* doc_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
    std::string dir_;
};

class Channels : public OptionHelpers<ChannelState> {
protected:
    std::string path(const char* name) const { return dir_ + "/" + name; }
    std::string file_text(const char* name) const
    {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A command with its options: the file name given lower case is kept so.
    void command(int cmd)
    {
        reset();
        zstate->command = cmd;
        zstate->stmt_name_count = 0;
        give(KW_LOWERCASE, {});
    }
    // The variable named with the command (FILe=N).
    void name_variable(const char* name)
    {
        command_text(name);
        varname_parse(1, static_cast<int>(std::strlen(name)), &zstate->stmt_names[1]);
        ASSERT_TRUE(msgcode_ok());
        zstate->stmt_name_count = 1;
        command_text("");
    }
    void open_out(const char* name, bool with_file, bool append = false)
    {
        command(CMD_OPEN);
        if (with_file) {
            // Must follow command(), which sets the name count back to 0; an open with FILe but no
            // name ends in "UIDMIS".
            name_variable("N");
            give(KW_FILE, {});
        }
        give_texts(append ? KW_APPEND : KW_OUTPUT, {path(name)});
        output_open();
    }
    // A negative file stands for no FILe at all, since 0 is a value the tests have to pass.
    void put(const std::string& text, float file = -1.0f)
    {
        command(CMD_PUT);
        if (file >= 0.0f)
            give(KW_FILE, {file});
        output_put(text.data(), static_cast<int>(text.size()));
    }
    void close_out(float file = -1.0f)
    {
        command(CMD_CLOSE);
        if (file >= 0.0f)
            give(KW_FILE, {file});
        give(KW_OUTPUT, {});
        output_close();
    }
    float variable(const char* name)
    {
        float v = -1.0f;
        var_get_real(doc_, name, &v);
        msgcode_clear();
        return v;
    }
};

TEST_F(Channels, FileHandsOutChannelsThreeToEightIntoTheVariable)
{
    // An open takes the lowest closed channel from 3 up and the earlier ones stay open, so the
    // numbers run from 3 to 8.
    for (int expected = 3; expected <= 8; ++expected) {
        open_out(("A" + std::to_string(expected) + ".TXT").c_str(), true);
        expect_code(nullptr);
        EXPECT_EQ(zstate->channels[expected].state, CHANNEL_WRITING);
        EXPECT_EQ(variable("N"), static_cast<float>(expected));
    }
    open_out("A9.TXT", true);
    expect_code("UFCFUL");
    msgcode_clear();
    // The refused open returns before it sets the variable, so the number of the last success
    // stays.
    EXPECT_EQ(variable("N"), 8.0f);
    // Channel 2 stays free for OPEn without FILe.
    EXPECT_EQ(zstate->channels[2].state, CHANNEL_CLOSED);
}

TEST_F(Channels, PutWritesLinesAndCloseEndsTheFile)
{
    open_out("OUT.TXT", false);
    expect_code(nullptr);
    put("first line");
    put("second");
    expect_code(nullptr);
    close_out();
    expect_code(nullptr);
    EXPECT_EQ(zstate->channels[2].state, CHANNEL_CLOSED);
    EXPECT_EQ(zstate->channels[2].handle, nullptr);
    EXPECT_EQ(file_text("OUT.TXT"), "first line\nsecond\n");

    open_out("OUT.TXT", false, true);
    put("third");
    close_out();
    EXPECT_EQ(file_text("OUT.TXT"), "first line\nsecond\nthird\n");
}

TEST_F(Channels, RefusalsOfOpenPutAndClose)
{
    open_out("ONE.TXT", false);
    // Channel 2 is still writing, so the open is refused before TWO.TXT is touched.
    open_out("TWO.TXT", false);
    expect_code("UIFOPN");
    msgcode_clear();

    // FILe=0 names no channel: nothing is written and no code is left.
    put("nothing", 0.0f);
    expect_code(nullptr);
    // 9 lies above the last channel, 8. output_put takes "UIDVAL" back for the value 0 only, so
    // here the code stays.
    put("nothing", 9.0f);
    expect_code("UIDVAL");
    expect_echo_of("FIL");
    msgcode_clear();
    // 4,096 bytes is the first length refused; the check comes before the channel is looked up, so
    // ONE.TXT stays empty.
    put(std::string(4096, 'x'));
    expect_code("UITBUF");
    close_out();
    EXPECT_EQ(file_text("ONE.TXT"), "");

    close_out();
    expect_code("UFWOPN");
    msgcode_clear();
    close_out(5.0f);
    expect_code("UFWOPN");
}

TEST_F(Channels, ReadingChannelOpensAndClosesThroughGet)
{
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before it is opened for reading.
    std::ofstream(path("IN.TXT")) << "line\n";
    command(CMD_OPEN);
    give_texts(KW_GET, {path("IN.TXT")});
    input_open();
    expect_code(nullptr);
    EXPECT_EQ(zstate->channels[1].state, CHANNEL_READING);
    // A reading channel is no writing channel.
    put("x", 1.0f);
    expect_code("UFWOPN");
    msgcode_clear();

    command(CMD_CLOSE);
    give(KW_GET, {});
    // Without FILe the expected state doubles as the channel number: reading is 1, so channel 1 is
    // closed.
    input_channel_close();
    expect_code(nullptr);
    EXPECT_EQ(zstate->channels[1].state, CHANNEL_CLOSED);
    input_channel_close();
    expect_code("UFROPN");
}

TEST_F(Channels, FailedOpenLeavesTheChannelClosed)
{
    command(CMD_OPEN);
    // The folder does not exist, so the file cannot be created; the new stream is freed again and
    // the channel record is never touched.
    give_texts(KW_OUTPUT, {dir_ + "/missing/folder/X.TXT"});
    output_open();
    EXPECT_FALSE(msgcode_ok());
    EXPECT_EQ(zstate->channels[2].state, CHANNEL_CLOSED);
    EXPECT_EQ(zstate->channels[2].handle, nullptr);
}

TEST_F(Channels, ClosingTheUndoJournalChannelClearsIt)
{
    open_out("UNDO.TXT", false);
    doc_->journal.channel = 2;
    output_channel_close(2);
    EXPECT_EQ(doc_->journal.channel, 0);
}

TEST_F(Channels, ListingCommandRedirectsTheConsoleUntilClosed)
{
    command(CMD_LIST);
    give_texts(KW_OUTPUT, {path("LIST.TXT")});
    output_open();
    expect_code(nullptr);
    EXPECT_EQ(zstate->console.active, 1);
    console_write_line("listed");
    // A second redirection without a close ends the first one's file.
    command(CMD_LIST);
    give_texts(KW_OUTPUT, {path("LIST2.TXT")});
    // Flushes the console first, then finds it still on the first redirection's stream and closes
    // that before opening LIST2.TXT.
    output_open();
    console_write_line("again");
    // With a command other than CLOse, output_close ends the redirection and leaves the numbered
    // channels alone.
    command(CMD_LIST);
    output_close();
    EXPECT_EQ(zstate->console.active, 0);
    EXPECT_EQ(zstate->console.channel, nullptr);
    EXPECT_EQ(file_text("LIST.TXT"), "listed\n");
    EXPECT_EQ(file_text("LIST2.TXT"), "again\n");
    // Closing again does nothing.
    output_close();
    expect_code(nullptr);
}

TEST_F(Channels, YesNoPromptReadsYOrNAndTakesTheDefault)
{
    ASSERT_NE(menustate, nullptr);
    int16_t rows = menustate->screen_height;
    struct Case {
        const char* keys;
        bool fallback;
        bool answer;
    };
    // In "x?n" the first two keys are no answer, so the prompt asks again until it reads n,
    // whatever the default.
    const Case cases[] = {
        {"y", false, true}, {"N", true, false}, {" ", false, false}, {" ", true, true},
        {"x?n", true, false},
        // Without a key the answer is the default.
        {"", false, false}, {"", true, true},
    };
    menustate->screen_height = 24;
    for (const Case& c : cases) {
        console_type_ahead(c.keys, static_cast<int>(std::strlen(c.keys)));
        // Starts as the opposite of the expected answer, so a prompt that leaves it unset fails.
        bool answer = !c.answer;
        prompt_yes_no(c.fallback, &answer);
        EXPECT_EQ(answer, c.answer) << "'" << c.keys << "'";
        console_type_ahead("", 0);
    }
    // A one-row text screen answers yes without reading a key.
    menustate->screen_height = 1;
    // Both the waiting key and the default say no, so a yes can come only from the early return
    // for one row.
    console_type_ahead("n", 1);
    bool answer = false;
    prompt_yes_no(false, &answer);
    EXPECT_TRUE(answer);
    console_type_ahead("", 0);
    menustate->screen_height = rows;
}

} // namespace
