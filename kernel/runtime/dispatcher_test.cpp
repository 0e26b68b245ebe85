// Tests of the command dispatcher: the fixed cases of the table and the
// compiled GOTo.

#include "kernel/runtime/dispatcher.h"

#include "kernel/commands/command_table.h"

#include <gtest/gtest.h>

#include "kernel/lang/command_tables.h"
#include "kernel/core/text_routines.h"
#include "kernel/runtime/option_test_fixture.h"

namespace {

// The table of handlers is installed by the start-up; a fresh state without
// the start-up installs it itself.
class Dispatcher : public OptionFixture {
protected:
    void SetUp() override
    {
        OptionFixture::SetUp();
        command_table_install();
    }
};

int command_number(const char* word)
{
    char w[11];
    field_set(w, 10, word);
    w[10] = '\0';
    return command_find(w);
}

TEST_F(Dispatcher, FixedCasesSetTheirCodes)
{
    struct Case {
        const char* word;
        const char* code;  // nullptr: no code
    };
    const Case cases[] = {
        {"IF", "UICCOD"},    {"TRY", "UICCOD"},     {"DEFINE", "UICCOD"}, {"LABEL", "UICCOD"},
        {"LPS", "UICLNK"},   {"MATRIX", "UICSYS"},  {"ZOOM", nullptr},    {"WSLIST", nullptr},
        {"VERSION", nullptr}, {"ENDASSIST", nullptr},
    };
    for (const Case& c : cases) {
        reset();
        zstate->command = command_number(c.word);
        ASSERT_LT(zstate->command, CMD_NONE) << c.word;
        command_dispatch();
        expect_code(c.code);
    }
}

TEST_F(Dispatcher, NoCommandLeavesTheCodeAlone)
{
    msgcode_set("XXXXXX");
    zstate->command = CMD_NONE;
    command_dispatch();
    EXPECT_TRUE(msgcode_is("XXXXXX"));
    zstate->command = 9999;
    command_dispatch();
    EXPECT_TRUE(msgcode_is("XXXXXX"));
}

TEST_F(Dispatcher, AssignmentsBlankTheCodeThatTheExecutorLeft)
{
    msgcode_set("WIXXXX");
    zstate->command = command_number("SET");
    command_dispatch();
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(Dispatcher, HandlersOfMissingSubsystemsFailLoudly)
{
    // A command whose handler is not part of the kernel yet must not pass
    // silently.
    for (int cmd = 0; cmd <= CMD_KEYWORD_STMT; cmd++) {
        if (dispatch_table[cmd].kind != DISP_PENDING)
            continue;
        reset();
        zstate->command = cmd;
        command_dispatch();
        ASSERT_TRUE(msgcode_is("UICSYS")) << cmd;
    }
}

TEST_F(Dispatcher, DoNothingAndInterfaceCommandsAreAccepted)
{
    int nothing = 0, ui = 0;
    for (int cmd = 0; cmd <= CMD_KEYWORD_STMT; cmd++) {
        if (dispatch_table[cmd].kind == DISP_NOTHING)
            nothing++;
        if (dispatch_table[cmd].kind == DISP_UI_HOOK)
            ui++;
    }
    EXPECT_EQ(nothing, 36);
    EXPECT_EQ(ui, 33);
}

}  // namespace
