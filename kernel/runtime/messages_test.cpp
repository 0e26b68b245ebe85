// Tests of the message texts: lookup in the message file named by
// "ERRORFILE", the generated texts, and the appended names.

#include "kernel/runtime/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "kernel/runtime/state_test_fixture.h"
#include "kernel/core/zstate.h"
#include "kernel/core/varname.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Checks the message texts by writing small message files, binding them to ERRORFILE and comparing
// what the lookup returns. Each test runs between SetUp, which enters the test state and clears
// the message code and the last file-not-found name, and TearDown, which restores the environment
// and deletes the file. The binding and that name outlive a single test, so both are reset to keep
// tests independent of their order.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter();
        msgcode_clear();
        // The value is copied into a string because the pointer from getenv may not survive a
        // later setenv. The flag keeps an unset variable distinct from one set to empty.
        const char* old = std::getenv("ERRORFILE");
        had_env_ = old != nullptr;
        if (had_env_)
            old_env_ = old;
        setfilenamerr("");
    }
    void TearDown() override
    {
        if (had_env_)
            setenv("ERRORFILE", old_env_.c_str(), 1);
        else
            unsetenv("ERRORFILE");
        if (!path_.empty())
            std::remove(path_.c_str());
        setfilenamerr("");
        state_.leave();
    }

    // Binds "ERRORFILE" to a file holding the given lines.
    void message_file(const std::string& content)
    {
        // mkstemp overwrites the six X characters in place, so it needs a writable buffer. Only
        // the last path is remembered for deletion, so call this once per test.
        std::string templ = std::string(::testing::TempDir()) + "msgXXXXXX";
        int fd = mkstemp(templ.data());
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = templ;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before any lookup reads it.
        std::ofstream(path_, std::ios::binary) << content;
        setenv("ERRORFILE", path_.c_str(), 1);
    }
    static std::string lookup(const char* code)
    {
        char text[MESSAGE_TEXT_MAX];
        int16_t len = -1;
        message_lookup(code, text, &len);
        return std::string(text, static_cast<size_t>(len));
    }

    std::string path_;

private:
    TestState state_;
    bool had_env_ = false;
    std::string old_env_;
};

TEST_F(MessageTest, TextFromColumnEight)
{
    // The seventh character is a separator of any kind: "UIDINV:x" gives "x". Of the two UILCON
    // lines the first must win.
    message_file("UILSIZ Size out of range\n"
                 "UILCON Construction impossible\n"
                 "\n"
                 "UILCON A later line with the same code\n"
                 "UIDMIS\n"
                 "UIDINV:x\n");
    // Asking for the second line before the first shows that a lookup does not continue from where
    // the previous one stopped.
    EXPECT_EQ(lookup("UILCON"), "Construction impossible");
    EXPECT_EQ(lookup("UILSIZ"), "Size out of range");
    // A line of the code alone, or of seven characters, gives an empty text.
    EXPECT_EQ(lookup("UIDMIS"), "");
    EXPECT_EQ(lookup("UIDINV"), "x");
}

TEST_F(MessageTest, AbsentCodeOrNoFileGivesTheCode)
{
    message_file("UILCON Construction impossible\n");
    EXPECT_EQ(lookup("UIXXXX"), "UIXXXX");
    setenv("ERRORFILE", "/nonexistent/dir/messages.txt", 1);
    EXPECT_EQ(lookup("UILCON"), "UILCON");
}

TEST_F(MessageTest, GeneratedTexts)
{
    unsetenv("ERRORFILE");
    EXPECT_EQ(lookup("PVABCD"), "Process variable ABCD not present");
    const char exit_text[] = "Leaving the menu";
    // The exit text starts at index 1 and its length, here 16, is stored separately without a
    // terminator.
    std::memcpy(zstate->exit_text.data() + 1, exit_text, sizeof exit_text - 1);
    zstate->exit_text_len = sizeof exit_text - 1;
    EXPECT_EQ(lookup("ZMEXIT"), "Leaving the menu");
}

TEST_F(MessageTest, FileNotFoundNamesTheFile)
{
    message_file("UFANEX File does not exist\n");
    EXPECT_EQ(lookup("UFANEX"), "File does not exist");
    setfilenamerr("BOX.KVD");
    EXPECT_EQ(lookup("UFANEX"), "File does not exist: BOX.KVD");
}

TEST_F(MessageTest, OverlongLineIsCutAndItsRestDoesNotMatch)
{
    // The tail of an overlong line begins with a code; it must not count as a line.
    std::string filler(io_line_max - 7, 'a');
    // The code, blank and filler make exactly io_line_max bytes, so "UILCON tail" starts just past
    // the limit. Were the rest read as a new line, the lookup would give "tail".
    message_file("UIAAAA " + filler + "UILCON tail\nUILCON Real text\n");
    EXPECT_EQ(lookup("UILCON"), "Real text");
    std::string long_text = lookup("UIAAAA");
    EXPECT_LE(long_text.size(), static_cast<size_t>(MESSAGE_TEXT_MAX));
    EXPECT_EQ(long_text.substr(0, 3), "aaa");
}

TEST_F(MessageTest, UndefinedVariableNameIsAppended)
{
    message_file("UIVUND Variable not defined\n");
    zvarname name{};
    std::strcpy(zstate->cmdtext.data() + 1, "ABC$");
    varname_parse(1, 4, &name);
    zstate->undefined_var = name.keys[0];
    // With no code set, message_text must go by its argument, while the append function below goes
    // by msgcode.
    msgcode_clear();

    char text[MESSAGE_TEXT_MAX];
    int16_t len = 0;
    message_text("UIVUND", text, &len);
    EXPECT_EQ(std::string(text, static_cast<size_t>(len)), "Variable not defined ABC$");

    std::strcpy(text, "Variable not defined");
    message_append_undefined_name(text);   // no code set: unchanged
    EXPECT_STREQ(text, "Variable not defined");
    msgcode_set("UIVUND");
    message_append_undefined_name(text);
    EXPECT_STREQ(text, "Variable not defined ABC$");
}

TEST_F(MessageTest, DefaultMessageFileHasTheCommonCodes)
{
    // Without a binding, "ERRORFILE" resolves to the project's message file.
    unsetenv("ERRORFILE");
    EXPECT_EQ(lookup("UILCON"), "Construction impossible");
    EXPECT_EQ(lookup("ZZSTOP"), "Stopped");
}

} // namespace
