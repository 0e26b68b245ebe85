// Switches, journal, trace and files. Each switch lives in the record it
// governs (document, view, interpreter state, menu state or the process-wide
// colour map byte); the journal channel and its command set live in the menu
// state, the trace marks, set, pattern and file in the interpreter state.

#include "kernel/menus/switch_cmds.h"

#include <cstring>

#include "kernel/files/load_refs.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/token_tables.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/runtime/channels.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/option_access.h"
#include "platform/tessoranio/tessoranio.h"

// Carries out the commands that set or list switches, choose the commands to be journalled or
// traced, and open or close files. Handlers read the current command's options and report failure
// through the message code, which they test before going on. option_cmd reaches its bytes through
// switch_byte; journal_cmd and trace_cmd both build their sets with command_set_from_args and then
// open their files with logfile_open. bye_cmd has quit_files_close shut whatever is still open
// before it sets the quit mark.
uint8_t colour_map_switch = 0;

namespace {

// Plain-argument words of the command lists, as the front end compiles them.
constexpr int TOKEN_ALL = 62;
constexpr int TOKEN_EXCEPT = 518;

constexpr int SWITCH_COUNT = 20;

// One OPTion switch: the text of its line in the listing (null: never shown),
// the second part of that text, and whether the plain listing shows it.
struct zswitchrow {
    const char* text;
    const char* tail;
    bool listed;
};

// The index is the switch number, so row 0 is a filler and a new row must match its case in
// switch_byte. Nine rows appear in the plain listing; 19 and 20 have a text but show only when
// named, and a row without text prints nothing even then.
constexpr zswitchrow SWITCHES[SWITCH_COUNT + 1] = {
    {nullptr, nullptr, false},
    {"Automatic bridging (BRIDGES)", "", true},
    {nullptr, nullptr, false},
    {"Automatic plot following", " (FOLLOW)", true},
    {"Current position following (CP)", "", true},
    {"Origin position following (ORIGIN)", "", true},
    {"Beep (BEEP)", "", true},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {"Plot complement (COMP)", "", true},
    {"Seed menu cursor (SEED)", "", true},
    {"Menu graphics cursor (CURSOR)", "", true},
    {"Fill for graphics (FILL)", "", true},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {nullptr, nullptr, false},
    {"Graphics in image", " (BMPGRAPH)", false},
    {"Disable error for NEW/SEC [standard overlay]", " (NEWOLAY)", false},
};

// The byte switch n lives in; null for PLOtfit and for a holder that is
// missing (no document, no view, no menu state). A second byte is set with
// it where the switch keeps a copy.
uint8_t* switch_byte(int n, zdoc_tag* doc, zview_tag* view, uint8_t** copy)
{
    *copy = nullptr;
    zstate_rec* z = zstate;
    zmenustate* m = menustate;
    switch (n) {
    case 1: return doc != nullptr ? &doc->bridge_table.on : nullptr;
    case 3: return view != nullptr ? &view->switches.plot_follow : nullptr;
    case 4:
        if (view == nullptr)
            return nullptr;
        *copy = &view->switches.cp_follow_copy;
        return &view->switches.cp_follow;
    case 5:
        if (view == nullptr)
            return nullptr;
        *copy = &view->switches.origin_follow_copy;
        return &view->switches.origin_follow;
    case 6: return &z->console.bell;
    case 7: return view != nullptr ? &view->switches.quick : nullptr;
    case 8: return &z->flags.debug;
    case 9: return m != nullptr ? &m->menu_plot : nullptr;
    case 10: return m != nullptr ? &m->echo : nullptr;
    case 11: return view != nullptr ? &view->switches.plot_complement : nullptr;
    case 12: return m != nullptr ? &m->seed_cursor : nullptr;
    case 13: return m != nullptr ? &m->graphics_cursor : nullptr;
    case 14: return view != nullptr ? &view->switches.fill_graphics : nullptr;
    case 15: return &z->flags.bezier;
    case 16: return &colour_map_switch;
    case 17: return &z->flags.skip_main;
    case 18: return view != nullptr ? &view->switches.full_section_update : nullptr;
    case 19: return view != nullptr ? &view->switches.graphics_in_image : nullptr;
    case 20: return doc != nullptr ? &doc->reuse_overlay : nullptr;
    default: return nullptr;
    }
}

void switch_show(int n, zdoc_tag* doc, zview_tag* view)
{
    const zswitchrow& row = SWITCHES[n];
    if (row.text == nullptr)
        return;
    uint8_t* copy = nullptr;
    uint8_t* b = switch_byte(n, doc, view, &copy);
    console_write_text(row.text);
    console_write_text(row.tail);
    // A switch whose holder is missing is shown as OFF.
    switch_state_print(b != nullptr && *b != 0);
}

// Closes and frees a log channel; the code of the I/O library, if any, is
// left in status.
void log_channel_close(iostat** channel, char* status)
{
    // A blank first character means "no code", so the field is blanked before the library call;
    // otherwise leftover bytes could pass for an error.
    std::memset(status, ' ', MSGCODE_LEN);
    closeio(*channel, status);
    deliostat(channel);
}

void status_keep(const char* status)
{
    if (status[0] == ' ' || status[0] == '\0')
        return;
    // The library's code has a fixed length and no terminator; the extra zeroed byte ends the
    // string for msgcode_set.
    char code[MSGCODE_LEN + 1] = {};
    std::memcpy(code, status, MSGCODE_LEN);
    msgcode_set(code);
}

}  // namespace

void switch_state_print(bool on)
{
    console_write_text(on ? " is ON." : " is OFF.");
    console_end_line();
}

void option_cmd(zdoc_tag* doc, zview_tag* view)
{
    int value = opt_given(OPTARG_POSITIONAL) ? opt_get_int(OPTARG_POSITIONAL) : 0;
    if (!msgcode_ok())
        return;
    // The argument packs the switch number and the action as 4 * n + action, with action 0 to
    // show, 1 for off and 2 for on. So 18 is switch 4 (CP) on, 17 is the same switch off and 16
    // shows it. Without an argument the value is 0, which leads to the plain listing.
    int n = value / 4;
    int action = value % 4;
    if (n > SWITCH_COUNT || action == 3) {
        msgcode_set("UIDINV");
        return;
    }
    if (n == 0) {
        for (int i = 1; i <= SWITCH_COUNT; ++i)
            if (SWITCHES[i].listed)
                switch_show(i, doc, view);
        return;
    }
    if (action == 0) {
        switch_show(n, doc, view);
        return;
    }
    uint8_t* copy = nullptr;
    uint8_t* b = switch_byte(n, doc, view, &copy);
    uint8_t on = action == 2 ? 1 : 0;
    // A null byte is passed over without a code: PLOtfit ON arrives as 10, meaning switch 2 and
    // action 2, and is accepted with no effect.
    if (b != nullptr)
        *b = on;
    if (copy != nullptr)
        *copy = on;
}

void rerun_cmd(zdoc_tag* doc)
{
    if (opt_given(OPTARG_POSITIONAL)) {
        float v = optval(opt_first_value(OPTARG_POSITIONAL));
        // The value is reduced to 0 or 1: 5 sets the mark, while 0 and negative values clear it.
        if (doc != nullptr)
            doc->rerun_mark = v > 0.0f ? 1 : 0;
        return;
    }
    console_write_text("RERUN level");
    console_write_number(doc != nullptr ? doc->rerun_mark : 0, 1, 0);
    console_end_line();
}

void command_set_from_args(bool fill_when_empty, std::bitset<COMMAND_SET_BITS>* set)
{
    using namespace cmdno;
    // Once set, this stays on to the end of the list, so all command words after EXCept are
    // removed from the set.
    bool except = false;
    int count = opt_given(OPTARG_POSITIONAL) ? opt_value_count(OPTARG_POSITIONAL) : 0;
    int first = count > 0 ? opt_first_value(OPTARG_POSITIONAL) : 0;
    for (int i = 0; i < count; ++i) {
        int token = static_cast<int>(optval(first + i));
        if (token == TOKEN_EXCEPT) {
            except = true;
        } else if (token == TOKEN_ALL) {
            for (int c = 0; c < COMMAND_SET_BITS; ++c)
                if (c != C_CHECKBIT)
                    set->set(static_cast<size_t>(c));
        } else {
            int c = command_of_token(token);
            // An error leaves the set as far as it was built, so callers must test the message
            // code before using it.
            if (!msgcode_ok())
                return;
            if (c < 0 || c >= COMMAND_SET_BITS) {
                msgcode_set("AICODE");
                return;
            }
            // Only a command word in first place discards what the caller put in the set. A list
            // that starts with EXCept therefore trims the caller's defaults: with journal_cmd,
            // EXCept TEXT keeps the default set less TEXT.
            if (i == 0)
                set->reset();
            set->set(static_cast<size_t>(c), !except);
        }
    }
    // VARiable blocks the fill, so that a trace of variables alone does not turn into a trace of
    // all commands.
    if (fill_when_empty && set->none() && !opt_given(kwno::K_VARIABLE))
        for (int c = 0; c < COMMAND_SET_BITS; ++c)
            if (c != C_CHECKBIT)
                set->set(static_cast<size_t>(c));
}

bool logfile_open(iostat** channel)
{
    // APPend wins when both options are given. A false result can mean "no file asked for" as well
    // as "open failed"; the message code tells the two apart.
    int k = opt_given(kwno::K_APPEND) ? kwno::K_APPEND : (opt_given(kwno::K_OUTPUT) ? kwno::K_OUTPUT : -1);
    if (k < 0)
        return false;
    char name[OPT_PATH_LEN] = {};
    opt_get_filename(k, name);
    if (!msgcode_ok())
        return false;
    char status[MSGCODE_LEN];
    std::memset(status, ' ', sizeof status);
    iostat* stream = nullptr;
    newiostat(&stream);
    setiodevice(name, 1, stream, status);
    // The open is tried only if naming the device left the status blank, so the first error is the
    // one reported.
    if (status[0] == ' ')
        openio(0, 1, 1, k == kwno::K_APPEND ? 1 : 0, stream, status);
    if (status[0] != ' ') {
        // The new record is freed here and *channel is assigned only after success, so a failed
        // open leaves the caller's channel as it was.
        deliostat(&stream);
        status_keep(status);
        return false;
    }
    *channel = stream;
    return true;
}

void journal_cmd()
{
    using namespace cmdno;
    zmenustate* m = menustate;
    if (m == nullptr)
        return;
    zjournal_state& j = m->journal;
    if (opt_given(kwno::K_OFF)) {
        if (j.channel == nullptr) {
            msgcode_set("WIJOFF");
            return;
        }
        char status[MSGCODE_LEN];
        log_channel_close(&j.channel, status);
        status_keep(status);
        return;
    }
    // This test comes before the set is rebuilt, so a refused second JOUrnal does not disturb the
    // set of the one in progress.
    if (j.channel != nullptr) {
        msgcode_set("UIJAON");
        return;
    }
    // The default is all bits less the nine commands below; the user's list then replaces or
    // adjusts it, which is why no fill is asked for.
    j.set.set();
    for (int c : {C_FIXPLOT, C_JOURNAL, C_LIST, C_LV, C_NOW, C_PLOT, C_PRINT, C_REPLOT, C_ZOOM})
        j.set.reset(static_cast<size_t>(c));
    command_set_from_args(false, &j.set);
    if (!msgcode_ok())
        return;
    // Cleared again because the list may have brought it back, by ALL or by name.
    j.set.reset(C_JOURNAL);
    // Without a file option the channel stays null, so a later JOUrnal is still accepted.
    logfile_open(&j.channel);
}

void trace_cmd()
{
    using namespace cmdno;
    zstate_rec* z = zstate;
    // The previous trace is ended before its settings are overwritten below.
    trace_close();
    bool check = opt_given(kwno::K_CHECK);
    bool off = opt_given(kwno::K_OFF);
    bool variable = opt_given(kwno::K_VARIABLE);
    z->trace.log_copy = check ? 1 : 0;
    z->trace_set.reset();
    // TRACe alone fills the set with all commands but CHECKBIT, while CHECK without command words
    // leaves it empty.
    command_set_from_args(!check, &z->trace_set);
    z->trace_set.reset(C_TRACE);
    z->trace_patterns_len = 0;
    if (msgcode_ok() && variable && opt_text_count(kwno::K_VARIABLE) > 0) {
        int len = 0;
        const char* text = optstr_ptr(opt_first_text(kwno::K_VARIABLE), &len);
        // The length is tested before the copy because the pattern field has a fixed size. The
        // text is stored without a terminator, so readers must go by trace_patterns_len.
        if (len > static_cast<int>(z->trace_patterns.size())) {
            msgcode_set("UITLNG");
        } else {
            std::memcpy(z->trace_patterns.data(), text, static_cast<size_t>(len));
            z->trace_patterns_len = static_cast<int16_t>(len);
        }
    }
    z->trace.step = opt_given(kwno::K_STEP) ? 1 : 0;
    if (msgcode_ok() && !off)
        logfile_open(&z->log_channel);
    // OFF and any error leave here, before the marks below are set; the set and the patterns have
    // already been rebuilt by then.
    if (!msgcode_ok() || off) {
        trace_close();
        return;
    }
    z->trace.command_trace = z->trace_set.any() ? 1 : 0;
    // BYE in the set stands for a full trace. TRACe alone includes it through the fill, whereas a
    // list of, say, BRIDGE and TEXT gives a command trace only. The error trace follows this mark,
    // and the variable trace is switched on by it or by VARiable.
    z->trace.runcmd_trace = z->trace_set.test(C_BYE) ? 1 : 0;
    if (z->trace.runcmd_trace && z->log_channel != nullptr)
        z->trace.log_copy = 1;
    z->trace.error_trace = z->trace.runcmd_trace;
    z->trace.var_trace = (variable || z->trace.runcmd_trace) ? 1 : 0;
}

void embedded_design_open()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return;
    zdoc_tag* found = nullptr;
    if (opt_given(kwno::K_LAYOUT)) {
        // LAYOUT moves to the document that head points to; when there is none, the command ends
        // without a code.
        found = doc->head;
        if (found == nullptr)
            return;
    } else {
        char name[OPT_PATH_LEN] = {};
        opt_get_filename(kwno::K_EMBED, name);
        if (!msgcode_ok())
            return;
        found = doc_find_by_name(doc, name);
        if (found == nullptr) {
            msgcode_set("UFANEX");
            return;
        }
    }
    current_doc_set(found);
    workspace_refs_reset(found, current_view_get());
}

void open_cmd()
{
    bool output = opt_given(kwno::K_OUTPUT);
    bool append = opt_given(kwno::K_APPEND);
    if (output && append) {
        msgcode_set("UIKCON");
        return;
    }
    // One branch is taken per command: a design option comes before output, and output before GET.
    if (opt_given(kwno::K_EMBED) || opt_given(kwno::K_LAYOUT))
        embedded_design_open();
    else if (output || append)
        output_open();
    else if (opt_given(kwno::K_GET))
        input_open();
}

void close_cmd()
{
    if (opt_given(kwno::K_OUTPUT) || opt_given(kwno::K_APPEND))
        output_close();
    // One CLOse may name both kinds; the input side is left open if closing the output set a code.
    if (msgcode_ok() && opt_given(kwno::K_GET))
        input_channel_close();
}

void quit_files_close()
{
    zstate_rec* z = zstate;
    // Unwinding the levels may change the message code, so the code that was there before is put
    // back afterwards.
    zmsgcode kept = z->msgcode;
    level_unwind_all(1, 0, 0);
    z->msgcode = kept;
    z->line_column = 4095;
    zmenustate* m = menustate;
    if (m != nullptr && m->journal.channel != nullptr) {
        console_write_line("Closing journal file.");
        iowriteeol(m->journal.channel);
        char status[MSGCODE_LEN];
        log_channel_close(&m->journal.channel, status);
        // Replaces the library's code with one for the journal; a failed close of the trace file
        // below is not reported.
        if (status[0] != ' ')
            msgcode_set("UIJCLO");
    }
    if (z->log_channel != nullptr) {
        console_write_line("Closing TRACE file.");
        char status[MSGCODE_LEN];
        log_channel_close(&z->log_channel, status);
    }
    // Channels are numbered from 1, so element 0 of the array is passed over.
    for (int16_t ch = 1; ch <= CHANNEL_COUNT; ++ch) {
        zchannel& c = z->channels[static_cast<size_t>(ch)];
        if (c.state == CHANNEL_CLOSED)
            continue;
        console_write_line(c.state == CHANNEL_READING ? "Closing GET file." : "Closing OUTPUT file.");
        output_channel_close(ch);
    }
    icode_buf_reset();
    if (m != nullptr)
        m->echo = 1;
}

void bye_cmd()
{
    zdoc_tag* doc = current_doc_get();
    // The refusal comes before anything is closed, so a refused BYE leaves the files and the quit
    // mark as they were.
    if (doc != nullptr && doc->in_use) {
        msgcode_set("UWSCLE");
        return;
    }
    quit_files_close();
    zstate->flags.quit = 1;
}
