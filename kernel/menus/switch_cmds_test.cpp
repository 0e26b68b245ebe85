// Tests of the switch, journal, trace and file commands: the switch listing
// and its holders, the command sets of JOUrnal and TRACe, the log files they
// open, and the refusals of OPEn and BYE.

#include "kernel/menus/switch_cmds.h"

#include <cstring>
#include <fstream>

#include "kernel/core/parser_numbers.h"
#include "kernel/lang/token_tables.h"
#include "kernel/menus/menu_test_fixture.h"

namespace {

using namespace cmdno;

// Calls the handlers directly, without the command line: command() names the command, give(),
// give_text() or list() supply its options, and the handler's effect is read from the document,
// view, interpreter state, menu state and console text. Trace, journal and quit mark live in
// records that outlast a single handler call, so TearDown closes and clears them before the base
// class takes over. The view is the fixture's own and starts zeroed, with its switches off.
class SwitchCmds : public MenuFixture {
protected:
    void TearDown() override
    {
        trace_close();
        zstate->trace_set.reset();
        // A test that stopped at a failed assertion may leave the journal open; it is closed here
        // directly, without going through the command.
        if (menustate->journal.channel != nullptr) {
            char status[6];
            closeio(menustate->journal.channel, status);
            deliostat(&menustate->journal.channel);
        }
        menustate->journal.set.reset();
        // Cleared because the BYE test sets it and the mark would otherwise stay set in the
        // interpreter state.
        zstate->flags.quit = 0;
        MenuFixture::TearDown();
    }
    // The plain argument as the front end leaves a command list.
    void list(std::initializer_list<float> tokens) { give(OPTARG_POSITIONAL, tokens); }
    // Option values are passed as reals, so the command's token is converted to float as the
    // handler expects to read it.
    static float tok(int cmd) { return static_cast<float>(command_tokens[cmd]); }
    zview_tag view_{};
};

TEST_F(SwitchCmds, OptionAloneListsNineSwitchesInTableOrder)
{
    doc_->bridge_table.on = 1;
    view_.switches.fill_graphics = 1;
    // The bell belongs to the interpreter state and not to this fixture, so its value is kept and
    // put back before the checks.
    uint8_t bell = zstate->console.bell;
    zstate->console.bell = 0;
    command(C_OPTION);
    option_cmd(doc_, &view_);
    zstate->console.bell = bell;
    expect_code(nullptr);
    // Only bridging and fill were set, so they alone read ON. The two switches with a text but no
    // place in the plain listing must be absent, which comparing the whole text ensures.
    EXPECT_EQ(console_output(),
              "Automatic bridging (BRIDGES) is ON.\n"
              "Automatic plot following (FOLLOW) is OFF.\n"
              "Current position following (CP) is OFF.\n"
              "Origin position following (ORIGIN) is OFF.\n"
              "Beep (BEEP) is OFF.\n"
              "Plot complement (COMP) is OFF.\n"
              "Seed menu cursor (SEED) is OFF.\n"
              "Menu graphics cursor (CURSOR) is OFF.\n"
              "Fill for graphics (FILL) is ON.\n");
}

TEST_F(SwitchCmds, OptionSetsEachHolderAndShowsNamedSwitch)
{
    // CP on sets the switch and its copy; NEWOLAY is shown only when named.
    command(C_OPTION);
    // 4 * 4 + 2 = 18 is switch 4 with action 2 (on); further down, remainder 1 switches off and
    // remainder 0 shows the state.
    give(OPTARG_POSITIONAL, {4 * 4 + 2});
    option_cmd(doc_, &view_);
    EXPECT_EQ(view_.switches.cp_follow, 1);
    EXPECT_EQ(view_.switches.cp_follow_copy, 1);
    command(C_OPTION);
    give(OPTARG_POSITIONAL, {17 * 4 + 2});
    option_cmd(doc_, &view_);
    EXPECT_EQ(zstate->flags.skip_main, 1);
    command(C_OPTION);
    give(OPTARG_POSITIONAL, {17 * 4 + 1});
    option_cmd(doc_, &view_);
    EXPECT_EQ(zstate->flags.skip_main, 0);
    // Drops earlier output so that the exact comparison below sees only the line for switch 20.
    console_output();
    command(C_OPTION);
    give(OPTARG_POSITIONAL, {20 * 4});
    option_cmd(doc_, &view_);
    EXPECT_EQ(console_output(), "Disable error for NEW/SEC [standard overlay] (NEWOLAY) is OFF.\n");

    // PLOtfit ON is accepted and changes nothing.
    zview_tag before = view_;
    zdoc_tag doc_before = *doc_;
    command(C_OPTION);
    give(OPTARG_POSITIONAL, {2 * 4 + 2});
    option_cmd(doc_, &view_);
    expect_code(nullptr);
    // Comparing the whole block of view switches catches a write to a wrong byte, not just to an
    // expected one.
    EXPECT_EQ(std::memcmp(&before.switches, &view_.switches, sizeof view_.switches), 0);
    EXPECT_EQ(doc_before.bridge_table.on, doc_->bridge_table.on);
    EXPECT_EQ(console_output(), "");

    command(C_OPTION);
    // 21 * 4 = 84 gives switch number 21, the first one past the table.
    give(OPTARG_POSITIONAL, {21 * 4});
    option_cmd(doc_, &view_);
    expect_code("UIDINV");
}

TEST_F(SwitchCmds, RerunZeroClearsAndBareRerunPrintsTheMark)
{
    doc_->rerun_mark = 1;
    command(C_RERUN);
    // Zero is a given value, so this clears the mark; the bare command further down has no value
    // and prints instead.
    give(OPTARG_POSITIONAL, {0});
    rerun_cmd(doc_);
    EXPECT_EQ(doc_->rerun_mark, 0);
    command(C_RERUN);
    rerun_cmd(doc_);
    EXPECT_EQ(console_output(), "RERUN level 0\n");
}

TEST_F(SwitchCmds, CommandSetsFollowTheWordList)
{
    struct Case {
        std::vector<float> tokens;
        bool fill;
        std::vector<int> in;
        std::vector<int> out;
        size_t count;  // 0: not checked
    };
    const float ALL = 62, EXCEPT = 518;
    const Case cases[] = {
        {{tok(C_BRIDGE), tok(C_TEXT)}, true, {C_BRIDGE, C_TEXT}, {C_BYE}, 2},
        {{ALL, EXCEPT, tok(C_BYE)}, false, {C_TEXT}, {C_BYE, C_CHECKBIT}, COMMAND_SET_BITS - 2},
        {{}, true, {C_BYE}, {C_CHECKBIT}, COMMAND_SET_BITS - 1},
        {{}, false, {}, {}, 0},
    };
    for (const Case& c : cases) {
        command(C_TRACE);
        for (float t : c.tokens)
            optval_push_real(t);
        // The argument is recorded even when no words were pushed, so the empty cases go through
        // with nothing to apply.
        optarg_record(OPTARG_POSITIONAL);
        std::bitset<COMMAND_SET_BITS> set;
        // LIST is a marker: in the first case the count of 2 holds only if the leading command
        // word cleared it.
        set.set(C_LIST);  // replaced by a first command word
        if (c.tokens.empty())
            set.reset();
        command_set_from_args(c.fill, &set);
        expect_code(nullptr);
        for (int n : c.in)
            EXPECT_TRUE(set.test(n)) << n;
        for (int n : c.out)
            EXPECT_FALSE(set.test(n)) << n;
        // This runs for all four cases, so the 0 of the last one demands an empty set.
        EXPECT_EQ(set.count(), c.count);
    }
}

TEST_F(SwitchCmds, TraceMarksDependOnTheList)
{
    // Named commands without BYE: command trace, no full trace.
    command(C_TRACE);
    // Without BYE in the list the full trace stays off, and the error and variable traces, which
    // depend on it, stay off too.
    list({tok(C_BRIDGE), tok(C_TEXT)});
    trace_cmd();
    expect_code(nullptr);
    EXPECT_EQ(zstate->trace.command_trace, 1);
    EXPECT_EQ(zstate->trace.runcmd_trace, 0);
    EXPECT_EQ(zstate->trace.var_trace, 0);
    EXPECT_TRUE(zstate->trace_set.test(C_TEXT));

    // TRACe alone: both, and error trace, and the trace-on mark.
    command(C_TRACE);
    trace_cmd();
    EXPECT_EQ(zstate->trace.command_trace, 1);
    EXPECT_EQ(zstate->trace.runcmd_trace, 1);
    EXPECT_EQ(zstate->trace.error_trace, 1);
    EXPECT_EQ(zstate->trace.var_trace, 1);
    // The fill puts TRACe in the set along with the others; the handler takes it out again.
    EXPECT_FALSE(zstate->trace_set.test(C_TRACE));

    // CHECK without command words leaves the set empty.
    command(C_TRACE);
    // CHECK turns off the fill, so no command words means no bits and hence no command trace.
    give(kwno::K_CHECK, {});
    trace_cmd();
    EXPECT_TRUE(zstate->trace_set.none());
    EXPECT_EQ(zstate->trace.command_trace, 0);

    // OFF clears every mark.
    command(C_TRACE);
    give(kwno::K_OFF, {});
    trace_cmd();
    EXPECT_EQ(zstate->trace.command_trace, 0);
    EXPECT_EQ(zstate->trace.runcmd_trace, 0);
}

TEST_F(SwitchCmds, TraceVariablePatternIsBoundedAndFileIsOpened)
{
    command(C_TRACE);
    // 300 characters are more than the pattern field holds. The handler returns before it sets the
    // marks, which is why the variable trace must still read 0.
    give_text(kwno::K_VARIABLE, std::string(300, 'A'));
    trace_cmd();
    expect_code("UITLNG");
    EXPECT_EQ(zstate->trace.var_trace, 0);
    msgcode_clear();

    std::string path = temp_path("trace");
    command(C_TRACE);
    give_text(kwno::K_VARIABLE, "LEN*");
    give_text(kwno::K_OUTPUT, path);
    give(kwno::K_LOWERCASE, {});
    trace_cmd();
    expect_code(nullptr);
    // The string is built from pointer and length because the stored pattern has no terminator.
    EXPECT_EQ(std::string(zstate->trace_patterns.data(), zstate->trace_patterns_len), "LEN*");
    EXPECT_NE(zstate->log_channel, nullptr);
    // VARiable alone traces variables only: the set stays empty.
    EXPECT_EQ(zstate->trace.var_trace, 1);
    EXPECT_EQ(zstate->trace.runcmd_trace, 0);
    // A file is open, but without BYE in the set the console is not copied to it; the full trace
    // below uses the same file option and does turn the copy on.
    EXPECT_EQ(zstate->trace.log_copy, 0);
    trace_close();

    // A full trace into a file copies the console there.
    command(C_TRACE);
    give_text(kwno::K_OUTPUT, path);
    give(kwno::K_LOWERCASE, {});
    trace_cmd();
    expect_code(nullptr);
    EXPECT_NE(zstate->log_channel, nullptr);
    EXPECT_EQ(zstate->trace.log_copy, 1);
    // Closes the file before it is removed, and leaves no trace running for the next test.
    trace_close();
    std::remove(path.c_str());
}

TEST_F(SwitchCmds, JournalOpensOnceAndOffNeedsAnOpenJournal)
{
    zjournal_state& j = menustate->journal;
    command(C_JOURNAL);
    give(kwno::K_OFF, {});
    journal_cmd();
    expect_code("WIJOFF");
    msgcode_clear();

    // Without a file: the set is built, nothing opens, a later one is accepted.
    command(C_JOURNAL);
    journal_cmd();
    expect_code(nullptr);
    // No file option was given, so the channel stays null, and this is what lets the next JOUrnal
    // through.
    EXPECT_EQ(j.channel, nullptr);
    EXPECT_TRUE(j.set.test(C_TEXT));
    for (int c : {C_JOURNAL, C_LIST, C_ZOOM, C_PLOT})
        EXPECT_FALSE(j.set.test(c)) << c;

    std::string path = temp_path("journal");
    command(C_JOURNAL);
    give_text(kwno::K_OUTPUT, path);
    give(kwno::K_LOWERCASE, {});
    journal_cmd();
    expect_code(nullptr);
    ASSERT_NE(j.channel, nullptr);
    command(C_JOURNAL);
    give_text(kwno::K_OUTPUT, path);
    // The journal is still open from the call before, so even the same file name is refused.
    journal_cmd();
    expect_code("UIJAON");
    msgcode_clear();
    command(C_JOURNAL);
    give(kwno::K_OFF, {});
    journal_cmd();
    expect_code(nullptr);
    // A successful OFF must also null the pointer, as the handlers take a non-null channel for an
    // open journal.
    EXPECT_EQ(j.channel, nullptr);
    std::remove(path.c_str());
}

TEST_F(SwitchCmds, OpenAndByeRefusals)
{
    command(C_OPEN);
    give_text(kwno::K_OUTPUT, "a.txt");
    give_text(kwno::K_APPEND, "b.txt");
    // The conflict is found before either name is used, so neither file gets opened.
    open_cmd();
    expect_code("UIKCON");
    msgcode_clear();

    command(C_OPEN);
    give_text(kwno::K_EMBED, "NOSUCH");
    open_cmd();
    expect_code("UFANEX");
    // A failed search must not change the current document.
    EXPECT_EQ(current_doc_get(), doc_);
    msgcode_clear();

    // The fixture's document is in use.
    command(C_BYE);
    bye_cmd();
    expect_code("UWSCLE");
    EXPECT_EQ(zstate->flags.quit, 0);
    msgcode_clear();
}

TEST_F(SwitchCmds, ByeClosesTheJournalAndSetsTheQuitMark)
{
    std::string path = temp_path("byejournal");
    command(C_JOURNAL);
    give_text(kwno::K_OUTPUT, path);
    give(kwno::K_LOWERCASE, {});
    journal_cmd();
    ASSERT_NE(menustate->journal.channel, nullptr);
    // Echo is turned off beforehand so that the check for 1 below proves that closing down turned
    // it back on.
    menustate->echo = 0;
    // With the document still marked in use, BYE would stop at its refusal and close nothing.
    doc_->in_use = 0;
    command(C_BYE);
    bye_cmd();
    expect_code(nullptr);
    EXPECT_EQ(zstate->flags.quit, 1);
    EXPECT_EQ(menustate->journal.channel, nullptr);
    EXPECT_EQ(menustate->echo, 1);
    EXPECT_NE(console_output().find("Closing journal file."), std::string::npos);
    std::remove(path.c_str());
}

}  // namespace
