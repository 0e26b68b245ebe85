// Tests of the kernel start-up: the state after the first start, the display
// format and colours, the run-once rule, and the save and replacement of the
// command text.

#include "kernel/runtime/kernel_startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/core/run_mode.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/menus/menu_state.h"
#include "kernel/ruletypes/overprint_colours.h"
#include "kernel/core/zstate.h"
#include "kernel/model/rule_type_class.h"

namespace {

// The code is a fixed-width field padded with blanks, so the string is built from exactly
// MSGCODE_LEN characters and not up to a terminator. Comparisons therefore see the padding: "AB"
// comes back as "AB" and four blanks.
std::string code_of(const zmsgcode& c)
{
    return std::string(c.data(), MSGCODE_LEN);
}

// The suite's tests share the process-wide state records, so a test that changes them has to put
// them back for the next one.
class StartupTest : public ::testing::Test {
protected:
    // A derived fixture inherits this and calls it again for its own suite; the run-once flag
    // makes that second call do nothing.
    static void SetUpTestSuite() { kernel_start_once(); }
};

// The interpreter state a first start leaves.
void first_start_state_check()
{
    // A fatal assertion only returns from this function, which must therefore be void; the caller
    // finds the failure through HasFailure.
    ASSERT_NE(zstate, nullptr);
    EXPECT_EQ(kernel_run_mode(), 1);
    EXPECT_EQ(zstate->command, 376);
    EXPECT_EQ(code_of(zstate->msgcode), "      ");
    EXPECT_EQ(code_of(zstate->deferred_code), "      ");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->levels[0].kind, 2);
    EXPECT_EQ(zstate->levels[0].amp_counter_entry, 64);
    EXPECT_EQ(zstate->levels[0].local_base, 64);
    EXPECT_EQ(zstate->act_depth, 0);
    EXPECT_EQ(zstate->act_stack[0].command, 376);
    // This is the base record, one below the int32_t maximum. With act_depth 0 no structure is
    // open, and structures_unwind returns before it looks at record 0.
    EXPECT_EQ(zstate->act_stack[0].code_end, 2147483646);
    EXPECT_EQ(zstate->interrupt, 0);
    // Channels are numbered from 1, so the loop includes CHANNEL_COUNT and leaves entry 0 out.
    for (int ch = 1; ch <= CHANNEL_COUNT; ++ch) {
        EXPECT_EQ(zstate->channels[ch].handle, nullptr) << ch;
        EXPECT_EQ(zstate->channels[ch].state, 0) << ch;
    }
    EXPECT_TRUE(zstate->zoptset.none());
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(zstate->text_top, 0);
    EXPECT_EQ(zstate->menu_count, 1);
    EXPECT_EQ(zstate->console.bell, 1);
    EXPECT_EQ(zstate->source_flags[0], 1);
    EXPECT_EQ(zstate->outsec.limit, 15000000);
    EXPECT_EQ(zstate->report.h6, 184);
    EXPECT_EQ(zstate->outtable.reals[1], 140.0f);
    // One sum covers six trace switches; 0 means all are off as long as none is negative, but a
    // failure does not tell which one was on.
    EXPECT_EQ(zstate->trace.var_trace + zstate->trace.step + zstate->trace.command_trace +
                  zstate->trace.runcmd_trace + zstate->trace.error_trace + zstate->trace.log_copy,
              0);
    EXPECT_EQ(zstate->log_channel, nullptr);
}

// Seen in a process of its own, where this suite makes the first start:
// other tests of the program may have started the kernel and run commands.
TEST_F(StartupTest, InterpreterStateAfterStartUp)
{
    // The threadsafe style runs the test program anew for the child and only this test in it, so
    // SetUpTestSuite there makes a real first start. A plain fork would inherit whatever earlier
    // tests had left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has to report through its exit status, since its expectation failures are not
    // counted in the parent: status 1 for any failure, 0 otherwise. The empty pattern accepts
    // whatever is written to stderr.
    EXPECT_EXIT(
        {
            first_start_state_check();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupTest, DisplayFormatDefaults)
{
    ASSERT_NE(zdispfmt, nullptr);
    EXPECT_EQ(zdispfmt->inch_format, 'F');
    EXPECT_EQ(zdispfmt->inch_decimals, 3);
    EXPECT_EQ(zdispfmt->metric_format, 'D');
    EXPECT_EQ(zdispfmt->metric_decimals, 2);
    EXPECT_EQ(zdispfmt->fraction_mode, 0);
    EXPECT_FLOAT_EQ(zdispfmt->gap, 0.254f);
    EXPECT_EQ(zdispfmt->word, 80);
    EXPECT_STREQ(zdispfmt->default_font.data(), "Helvetica");
    EXPECT_STREQ(zdispfmt->default_font_file.data(), "HELVET.FT");
    EXPECT_FLOAT_EQ(zdispfmt->label_real, 5.08f);
    EXPECT_FLOAT_EQ(zdispfmt->real2, 12.7f);
    ASSERT_NE(zoutwords, nullptr);
    EXPECT_EQ(zoutwords->words[0], 0);
}

TEST_F(StartupTest, ColourTableAndRoles)
{
    EXPECT_EQ(colour_table[0], 0);
    EXPECT_EQ(colour_table[13], 62);
    EXPECT_EQ(colour_table[26], 124);
    // The index is 9a + 3b + c with digits from 0 to 2, here 2, 0, 1, which is entry 19. The four
    // tested entries fit 50a + 10b + 2c: 100 + 0 + 2 = 102, and entry 13 (1, 1, 1) gives 62.
    EXPECT_EQ(colour_table[9 * 2 + 3 * 0 + 1], 102);
    const int32_t roles0_11[] = {0, 124, 100, 120, 20, 24, 4, 104, 62, 10, 2, 50};
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(colour_roles[static_cast<size_t>(s)], roles0_11[s]) << s;
    EXPECT_EQ(colour_roles[12], 0xFFFFFF);
    EXPECT_EQ(colour_roles[14], 124);
    EXPECT_EQ(colour_roles[23], 114);
    EXPECT_EQ(colour_roles[40], 74);
    EXPECT_EQ(colour_roles[41], 0);
}

TEST_F(StartupTest, SubsystemTablesAreFilled)
{
    // Besides ordinary codes the pairs cover the upper end (272 and 273) and a negative code,
    // which must give class 0.
    struct { int code; int cls; } cases[] = {
        {0, 0}, {1, 1}, {12, 2}, {18, 5}, {41, 1}, {79, 1}, {80, 0}, {100, 6}, {138, 7},
        {140, 8}, {169, 8}, {171, 3}, {170, 4}, {261, 1}, {266, 7}, {272, 0}, {273, 0}, {-1, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(rule_type_class(c.code), c.cls) << c.code;
    // The two lookups classify separately: code 100 is class 6 above but class 3 here.
    EXPECT_EQ(rule_type_class_mfg(100), 3);
    EXPECT_EQ(rule_type_class_mfg(103), 4);
    EXPECT_EQ(rule_type_class_mfg(113), 2);
    EXPECT_EQ(rule_type_class_mfg(273), 0);
    EXPECT_EQ(overprint_colours[1].r, 240);
    ASSERT_NE(menustate, nullptr);
    // The journal record lies inside the menu state, so journal_state must point into it and not
    // at a record of its own.
    EXPECT_EQ(journal_state, &menustate->journal);
    EXPECT_EQ(journal_state->channel, nullptr);
    EXPECT_EQ(overprint_colours[5].b, 124);
}

TEST_F(StartupTest, SecondStartRepeatsNothing)
{
    // The pointers show whether the records were allocated again; the four changed fields show
    // whether an initialiser ran again over the same records.
    zstate_rec* before = zstate;
    zdispfmt_rec* fmt_before = zdispfmt;
    zstate->zoptset.set(17);
    zstate->value_top = 3;
    zstate->levels[0].kind = 5;
    zdispfmt->metric_decimals = 4;

    kernel_start_once();

    EXPECT_EQ(zstate, before);
    EXPECT_EQ(zdispfmt, fmt_before);
    EXPECT_TRUE(zstate->zoptset.test(17));
    EXPECT_EQ(zstate->value_top, 3);
    EXPECT_EQ(zstate->levels[0].kind, 5);
    EXPECT_EQ(zdispfmt->metric_decimals, 4);

    // Put back by hand because other tests in this process read these defaults, such as the 2
    // metric decimals.
    zstate->zoptset.reset(17);
    zstate->value_top = 0;
    zstate->levels[0].kind = 2;
    zdispfmt->metric_decimals = 2;
}

class CmdtextTest : public StartupTest {
protected:
    // Command text starts at index 1 and its length is kept in cmdlen; no terminator is written,
    // so text() must read by length.
    static void put(const std::string& text)
    {
        std::memcpy(zstate->cmdtext.data() + 1, text.data(), text.size());
        zstate->cmdlen = static_cast<int16_t>(text.size());
    }
    static std::string text()
    {
        return std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen));
    }
    void TearDown() override
    {
        msgcode_clear();
        zstate->cmdlen = 0;
    }
};

TEST_F(CmdtextTest, SaveReplaceAndRestore)
{
    put("LINE FROM 0,0 TO 10,0");
    // The restore has to bring back the length as well as the bytes: 21 characters go down to 3
    // and back to 21.
    cmdtext_save_replace("A+1", 3);
    EXPECT_EQ(text(), "A+1");
    cmdtext_restore();
    EXPECT_EQ(text(), "LINE FROM 0,0 TO 10,0");

    // A longer replacement, and one of the full 4,097 characters.
    put("X=1");
    std::string longer(4097, 'q');
    cmdtext_save_replace(longer.data(), static_cast<int16_t>(longer.size()));
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(text(), longer);
    cmdtext_restore();
    EXPECT_EQ(text(), "X=1");
}

TEST_F(CmdtextTest, OverlongReplacementIsRefused)
{
    put("SET A=2");
    // One character more than the longest accepted replacement, so this and the 4,097 case above
    // pin both sides of the limit.
    std::string overlong(4098, 'z');
    cmdtext_save_replace(overlong.data(), static_cast<int16_t>(overlong.size()));
    EXPECT_TRUE(msgcode_is("UITBUF"));
    EXPECT_EQ(text(), "SET A=2");
    // Without this clear, the code left by the first refusal would satisfy the check for the
    // negative length too.
    msgcode_clear();
    cmdtext_save_replace("abc", -1);
    EXPECT_TRUE(msgcode_is("UITBUF"));
    EXPECT_EQ(text(), "SET A=2");
}

TEST(MessageCode, SetTestAndClear)
{
    // A record of its own lets this test run without a kernel start. The global pointer must be
    // put back before the end, because the record is freed when the test returns.
    std::unique_ptr<zstate_rec> state(new zstate_rec{});
    zstate_rec* saved = zstate;
    zstate = state.get();
    msgcode_clear();
    EXPECT_TRUE(msgcode_ok());
    msgcode_set("UILCON");
    EXPECT_FALSE(msgcode_ok());
    EXPECT_TRUE(msgcode_is("UILCON"));
    // Differs only in the sixth character, so a comparison of a shorter prefix would fail here.
    EXPECT_FALSE(msgcode_is("UILCOX"));
    msgcode_set("AB");  // a short code is padded with blanks
    EXPECT_EQ(code_of(zstate->msgcode), "AB    ");
    EXPECT_TRUE(msgcode_is("AB"));
    msgcode_clear();
    EXPECT_EQ(code_of(zstate->msgcode), "      ");
    zstate = saved;
}

} // namespace
