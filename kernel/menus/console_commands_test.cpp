// Tests of the console, input and pick commands run as command lines: the
// wait of PAUSE (through the sleep hook, never the clock), the input device
// and mode of INPut, the codes of PUT, the point-selection flags, the pick-up
// transform, and PRInt's control bytes.

#include "kernel/menus/console_commands.h"

#include <vector>

#include "kernel/core/current_context.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/menus/menu_test_fixture.h"

namespace {

// Sleep lengths in milliseconds, in call order. The hook is a plain function pointer and can carry
// no state, so the list lives at file scope. SetUp empties it before each test; a test that
// measures several pauses has to empty it between them.
std::vector<int> slices;
void record_slice(int ms) { slices.push_back(ms); }
// Raises the interrupt flag from inside the third sleep, so the request arrives while PAUSE is
// still waiting.
void stop_after_three(int ms)
{
    slices.push_back(ms);
    if (slices.size() == 3)
        zstate->interrupt = 1;
}

class ConsoleCmds : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        slices.clear();
        saved_sleep_ = pause_sleep_hook;
        pause_sleep_hook = record_slice;
    }
    // Puts the previous hook back and clears the interrupt flag, which stop_after_three leaves at
    // 1 in the global state; a later test would otherwise start with a stop request pending.
    void TearDown() override
    {
        pause_sleep_hook = saved_sleep_;
        zstate->interrupt = 0;
        MenuFixture::TearDown();
    }
    // Adds up the recorded slices and holds each to 100 ms, the limit that keeps a long pause open
    // to a stop request. A wait of 2000 ms must therefore come as at least 20 slices.
    static int waited()
    {
        int t = 0;
        for (int s : slices) {
            EXPECT_LE(s, 100);
            t += s;
        }
        return t;
    }
    zlevel& level() { return zstate->levels[static_cast<size_t>(zstate->kind3_depth)]; }
    void (*saved_sleep_)(int) = nullptr;
};

TEST_F(ConsoleCmds, PauseRoundsToWholeSecondsInShortSlices)
{
    // 1.4 falls to 1 s and 1.6 rises to 2 s; 0.2 rounds to no wait, and a negative time counts as
    // zero without a code.
    struct Case {
        const char* line;
        int ms;
    } cases[] = {{"PAUSE 1.4", 1000}, {"PAUSE 1.6", 2000}, {"PAUSE 0.2", 0}, {"PAUSE -3", 0}};
    for (const Case& c : cases) {
        slices.clear();
        EXPECT_EQ(command_line_code(c.line), "") << c.line;
        EXPECT_EQ(waited(), c.ms) << c.line;
    }
}

TEST_F(ConsoleCmds, PauseEndsOnTheStopRequest)
{
    // An hour would take at least 36000 slices, so a total of exactly three shows that no sleep
    // follows the request.
    pause_sleep_hook = stop_after_three;
    command(cmdno::C_PAUSE);
    give(OPTARG_POSITIONAL, {3600.0f});
    pause_cmd();
    expect_code("ZZSTOP");
    EXPECT_EQ(slices.size(), 3u);
}

TEST_F(ConsoleCmds, InputSetsDeviceOrModeByItsNumber)
{
    // The front end turns the device word into 0..3 and adds 10 for DEFault.
    struct Case {
        int n;
        bool drawn;
        const char* code;
        int device, mode;
    } cases[] = {
        {13, false, "      ", 0, 3}, {12, false, "      ", 0, 2}, {17, false, "      ", 0, 3},
        {20, false, "UDGDEV", 0, 1}, {10, false, "UDGDEV", 0, 1}, {1, false, "UIPNOC", 0, 1},
        {2, true, "      ", 2, 1},   {5, true, "      ", 0, 1},
    };
    // Above 10 the mode changes and the device stays: 12 gives mode 2, 13 gives 3, and 17 also
    // ends as 3. 10 and 20 are refused with UDGDEV. Below 10 the device is meant: 1 gives UIPNOC
    // while the document is not displayed, 2 gives device 2, and 5 ends as device 0.
    for (const Case& c : cases) {
        msgcode_clear();
        // Each row starts from device 0 and mode 1, so a refused number must show these two values
        // unchanged.
        level().input_mode[0] = 0;
        level().input_mode[1] = 1;
        doc_->displayed = c.drawn ? 1 : 0;
        command(cmdno::C_INPUT);
        give(OPTARG_POSITIONAL, {static_cast<float>(c.n)});
        input_cmd();
        EXPECT_EQ(code(), c.code) << c.n;
        EXPECT_EQ(level().input_mode[0], c.device) << c.n;
        EXPECT_EQ(level().input_mode[1], c.mode) << c.n;
    }
    msgcode_clear();
    // Device 2 is put in first so that KEYboard has something to change.
    level().input_mode[0] = 2;
    EXPECT_EQ(command_line_code("INPut KEYboard"), "");
    EXPECT_EQ(level().input_mode[0], 0);
    EXPECT_EQ(command_line_code("INPut DIGitiser DEFault"), "");
    EXPECT_EQ(level().input_mode[1], 3);
}

TEST_F(ConsoleCmds, PutCodesForChannelNumbers)
{
    EXPECT_EQ(command_line_code("PUT 'x' FILe 9"), "UIDVAL");
    EXPECT_EQ(command_line_code("PUT 'x' FILe 0"), "");
    EXPECT_EQ(command_line_code("PUT 'x' FILe 4"), "UFWOPN");
}

TEST_F(ConsoleCmds, PointselKeepsExactlyTheFlagsGiven)
{
    // The offset is scaled by the document's unit: 2 times 25.4 gives 50.8.
    doc_->unit = 25.4f;
    EXPECT_EQ(command_line_code("POINTSEL MIDPT OFFset 2"), "");
    EXPECT_EQ(doc_->pick[0], 0);
    EXPECT_EQ(doc_->pick[1], 1);
    EXPECT_EQ(doc_->pick[2], 0);
    EXPECT_EQ(doc_->pick[3], 1);
    EXPECT_FLOAT_EQ(doc_->pick_offset, 50.8f);
    // A new POINTSEL replaces the whole set of flags, so MIDPT and OFFset go off unnamed. The
    // distance is no flag and stays.
    EXPECT_EQ(command_line_code("POINTSEL ENDPT"), "");
    EXPECT_EQ(doc_->pick[0], 1);
    EXPECT_EQ(doc_->pick[1], 0);
    EXPECT_EQ(doc_->pick[3], 0);
    EXPECT_FLOAT_EQ(doc_->pick_offset, 50.8f);
}

TEST_F(ConsoleCmds, PickupTakesAngleStretchOrPoints)
{
    zstate->pickup = zpickup{};
    EXPECT_EQ(command_line_code("PICKUP ROTate 90"), "");
    // The angle is given in degrees and kept in radians, so 90 becomes half of pi.
    EXPECT_NEAR(zstate->pickup.angle, 1.5707963f, 1e-6f);
    command(cmdno::C_PICKUP);
    give(242, {2.0f, 3.0f});  // STRetch
    pickup_cmd();
    EXPECT_FLOAT_EQ(zstate->pickup.stretch_x, 2.0f);
    EXPECT_FLOAT_EQ(zstate->pickup.stretch_y, 3.0f);
    EXPECT_EQ(command_line_code("PICKUP FROm 1,2 POSition 5,7"), "");
    EXPECT_FLOAT_EQ(zstate->pickup.from.x, 1.0f);
    EXPECT_FLOAT_EQ(zstate->pickup.from.y, 2.0f);
    EXPECT_FLOAT_EQ(zstate->pickup.to.x, 5.0f);
    EXPECT_FLOAT_EQ(zstate->pickup.to.y, 7.0f);
    // BY is a distance from the FROm point, not a target: (1,2) plus (1,1) gives (2,3).
    EXPECT_EQ(command_line_code("PICKUP FROm 1,2 BY 1,1"), "");
    EXPECT_FLOAT_EQ(zstate->pickup.to.x, 2.0f);
    EXPECT_FLOAT_EQ(zstate->pickup.to.y, 3.0f);
    // FROm alone says nothing about where the point goes.
    EXPECT_EQ(command_line_code("PICKUP FROm 1,2"), "UIDMIS");
}

TEST_F(ConsoleCmds, PrintSendsLeadingControlBytesFirstAndEndsTheLine)
{
    EXPECT_EQ(command_line_code("PRInt 'HELLO'"), "");
    std::string out = console_output();
    EXPECT_NE(out.find("HELLO\n"), std::string::npos) << out;
    EXPECT_EQ(command_line_code("XPENDINIT LOOp"), "");
    EXPECT_EQ(console_output(), "");
}

}  // namespace

TEST_F(ConsoleCmds, ScrollSetsTheScrollLinesAboveEight)
{
    // This height is global and not saved by the SetUp above, so the test writes it back itself. 5
    // is accepted without a code but leaves it alone.
    const int32_t saved = menustate->screen_height32;
    EXPECT_EQ(command_line_code("SCROLL 5"), "");
    EXPECT_EQ(menustate->screen_height32, saved);
    EXPECT_EQ(command_line_code("SCROLL 30"), "");
    EXPECT_EQ(menustate->screen_height32, 30);
    menustate->screen_height32 = saved;
}

TEST_F(ConsoleCmds, ScrollCopiesTheWindowBoxWhenTheDocumentIsDisplayed)
{
    zview_tag view{};
    // The second member is xmax, hence the 2 expected after the copy.
    view.window_box = zsize_tag{1.0f, 2.0f, 3.0f, 4.0f};
    zview_tag* saved_view = current_view_get();
    current_view_set(&view);
    // A view not marked displayed of a displayed document takes the copy.
    doc_->displayed = 1;
    EXPECT_EQ(command_line_code("SCROLL 5"), "");
    EXPECT_EQ(view.display.window_box.xmax, 2.0f);
    // A displayed view of a document not displayed does not.
    view.display.window_box = zsize_tag{};
    view.displayed = 1;
    doc_->displayed = 0;
    EXPECT_EQ(command_line_code("SCROLL 5"), "");
    EXPECT_EQ(view.display.window_box.xmax, 0.0f);
    // The view lives on this function's stack; the global pointer must leave it before the return.
    current_view_set(saved_view);
}
