// Running a command. The step fetches the next statement, turns a stop
// request into "ZZSTOP", dispatches the command, reports the message code and
// journals the command; the run-command entry repeats it until the nesting
// level that a host's text started at is reached again.

#include "kernel/runtime/run_command.h"

#include <cstring>

#include "kernel/runtime/console.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/fetch.h"
#include "kernel/core/run_mode.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/lang/command_reader.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Makes the text the source line at column 0; false when it does not fit.
bool source_line_set(const char* text)
{
    size_t len = strnlen(text, CMDTEXT_LEN + 1);
    if (len > static_cast<size_t>(CMDTEXT_LEN))
        return false;
    zstate->line_column = 0;
    std::memcpy(zstate->source_line.data() + 1, text, len);
    if (len < static_cast<size_t>(CMDTEXT_LEN))
        zstate->source_line[len + 1] = '\0';
    zstate->source_len = static_cast<int16_t>(len);
    return true;
}

void runcmd_trace_text(const char* prefix, const char* text)
{
    console_select_log();
    console_write_text(prefix);
    console_write_text(text);
    console_end_line();
    console_select_saved();
}

// The entry that a logged command (LOGGEOM) has just filed for its changes:
// the newest entry of the open step while recording; null otherwise.
zundoline* logged_entry(const zdoc_tag* doc)
{
    if (doc == nullptr || !doc->journal.recording || !doc->journal.step_open || doc->journal.undo == nullptr)
        return nullptr;
    zundoline* e = doc->journal.undo->entries;
    return e != nullptr && e->text != nullptr && !e->saved_value ? e : nullptr;
}

} // namespace

void (*step_fetch)(uint8_t* replay) = command_fetch;
void (*step_dispatch)() = command_dispatch;

void command_execute_current(char* code_out)
{
    uint8_t replay = 0;
    step_fetch(&replay);
    int16_t depth_after_fetch = zstate->depth;

    zview_tag* view = current_view_get();
    uint8_t view_flag = view != nullptr ? view->state : 0;
    if (kernel_run_mode() == 1 && view != nullptr)
        view->state = 0;

    if (zstate->interrupt != 0) {
        zlevel& lv = zstate->levels[zstate->kind3_depth];
        lv.input_mode[0] = 0;
        lv.input_mode[1] = 1;
        msgcode_set("ZZSTOP");
        zstate->interrupt = 0;
    } else if (msgcode_ok() && zstate->fetch_kind != 1) {
        // A logged command that fails without a change leaves no entry: its
        // step would otherwise be one that UNDO takes back without a change.
        zdoc_tag* logging = current_doc_get();
        zundoline* entry = logged_entry(logging);
        {
            // Congruent copies follow the command's changes when it ends.
            struct congruent_scope {
                zdoc_tag* doc;
                explicit congruent_scope(zdoc_tag* d) : doc(d)
                {
                    if (undo_congruent_hooks.command_begin)
                        undo_congruent_hooks.command_begin(doc);
                }
                ~congruent_scope()
                {
                    if (undo_congruent_hooks.command_end)
                        undo_congruent_hooks.command_end(doc);
                }
            } congruent(logging);
            step_dispatch();
        }
        if (entry != nullptr && !msgcode_ok() && logged_entry(logging) == entry && entry->new_ranges == nullptr &&
            entry->old_ranges == nullptr)
            undo_drop_newest(logging, false);
    }

    if (!msgcode_ok() || !code_blank(zstate->deferred_code))
        message_report(zstate->msgcol, code_out, replay);
    else if (journal_state != nullptr && journal_state->channel != nullptr && depth_after_fetch == 0)
        journal_write_command();

    // A step begun by BEGINUNDO stays open into the next command, so that a
    // host can begin it with one text and log its command (LOGGEOM) with the
    // next; so does a step that OLDVAR has just saved a value into, since
    // the value is kept for the command that follows. Otherwise the open
    // step ends with the command that opened it.
    zdoc_tag* doc = current_doc_get();
    const bool step_begun =
        msgcode_ok() && (zstate->command == cmdno::C_BEGINUNDO ||
                         (zstate->command == cmdno::C_OLDVAR && doc != nullptr && doc->journal.step_open));
    tokens_reset();
    if (doc != nullptr && !step_begun)
        doc->journal.step_open = 0;
    if (kernel_run_mode() == 1 && view != nullptr)
        view->state = view_flag;
}

void command_run_text(const char* text)
{
    int16_t depth = zstate->depth;
    zstate->depth = 0;
    tokens_reset();
    if (source_line_set(text)) {
        char code[MSGCODE_LEN];
        code[0] = ' ';
        command_execute_current(code);
    } else {
        msgcode_set("UITBUF");
        char code[MSGCODE_LEN];
        message_report(zstate->msgcol, code, 0);
    }
    zstate->depth = depth;
}

void command_run_entry(const char* text, char* code_out)
{
    bool traced = zstate->trace.command_trace || zstate->trace.runcmd_trace;
    if (traced)
        runcmd_trace_text("!iruncommand: ", text);

    int16_t mark1 = zstate->frontend.level_mark1;
    int16_t mark2 = zstate->frontend.level_mark2;

    char code[MSGCODE_LEN];
    std::memset(code, ' ', sizeof code);
    msgcode_clear();
    tokens_reset();
    if (!source_line_set(text)) {
        // The source line holds 4,097 characters: a longer text is not run.
        std::memcpy(code, "UITBUF", MSGCODE_LEN);
    } else {
        int16_t depth = zstate->depth;
        do {
            code[0] = ' ';
            command_execute_current(code);
        } while (zstate->depth > depth);
    }

    msgcode_clear();
    if (code[0] == 'W')
        code[0] = ' ';
    if (code[0] == ' ')
        std::memset(code, ' ', sizeof code);
    zstate->frontend.level_mark1 = mark1;
    zstate->frontend.level_mark2 = mark2;

    if (traced) {
        console_select_log();
        console_write_text("!RETURN to gui");
        if (code[0] != ' ') {
            console_write_text(" with error = ");
            console_write_bytes(code, MSGCODE_LEN);
        }
        console_end_line();
        console_select_saved();
    }
    std::memcpy(code_out, code, MSGCODE_LEN);
}

void journal_write_command()
{
    zjournal_state* m = journal_state;
    int32_t command = zstate->command;
    if (m == nullptr || m->channel == nullptr || command < 0 || command >= COMMAND_SET_BITS ||
        !m->set.test(static_cast<size_t>(command)))
        return;
    iostat* channel = m->channel;
    char* text = m->text.data();
    int len = m->len;
    if (len < 0)
        len = 0;
    if (len > static_cast<int>(m->text.size()))
        len = static_cast<int>(m->text.size());
    int start = 0;
    while (len - start > 79) {
        // Break at the last ";" among positions 55..78, else the last blank,
        // else the last ","; else after position 78.
        int brk = 0;
        for (char want : {';', ' ', ','}) {
            for (int p = 78; p >= 55 && brk == 0; --p)
                if (text[start + p - 1] == want)
                    brk = p;
            if (brk != 0)
                break;
        }
        if (brk == 0)
            brk = 78;
        iowritebuf(channel, text + start, brk);
        iowritech(channel, '&');
        iowriteeol(channel);
        start += brk;
    }
    iowritebuf(channel, text + start, len - start);
    if (zstate->line_column < zstate->source_len) {
        iowritech(channel, ';');
    } else {
        iowriteeol(channel);
        m->len = 0;
    }
}
