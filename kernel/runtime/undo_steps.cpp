// Undo steps: opening, closing and dropping steps of a document's journal,
// filing the command lines that ran, and writing steps that leave the history
// to the journal channel as command text.

#include <vector>

#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// A split line holds this many characters of the text plus a closing '&', so 80 characters are
// written.
constexpr int JOURNAL_LINE = 79;   // characters of a continued journal line

// A new entry with a text and no ranges.
zundoline* text_entry(const char* text, int length, int32_t command)
{
    zundoline* e = undoline_new();
    textblk_new(text, length, &e->text);
    e->command = command;
    extent_init(&e->box);
    return e;
}

// Walks to the tail, so pending lists stay oldest first, while a step's entries are pushed at the
// head and stand newest first. The two kinds of list therefore need different handling when they
// are written.
void list_append(zundoline** list, zundoline* e)
{
    while (*list)
        list = &(*list)->next;
    *list = e;
}

// Writes a list (oldest first) and frees it.
void write_and_free(zdoc_tag* doc, zundoline** list, bool oldest_first)
{
    // The reversal is done in place. It does no harm because the list is freed right after it is
    // written.
    if (!oldest_first)
        undoline_list_reverse(list);
    for (zundoline* e = *list; e; e = e->next)
        journal_write_entry(doc, e);
    undoline_list_free(doc, list);
}

}  // namespace

// Moves each head in turn onto the front of the result, reusing the entries: A, B, C becomes C, B,
// A. An empty list stays empty.
void undoline_list_reverse(zundoline** list)
{
    zundoline* out = nullptr;
    while (*list) {
        zundoline* e = *list;
        *list = e->next;
        e->next = out;
        out = e;
    }
    *list = out;
}

void journal_write_line(zdoc_tag* doc, const char* text, int length)
{
    int16_t n = doc ? doc->journal.channel : 0;
    // Channel 0 means that no journal is written; a null document is treated the same way.
    if (n <= 0 || n > CHANNEL_COUNT || length <= 0)
        return;
    zchannel& c = zstate->channels[static_cast<size_t>(n)];
    if (c.state != 2 || !c.handle)
        return;
    // The last line takes up to 80 characters, as it needs no '&'. Length 80 gives 157 / 79 = 1
    // line; length 81 gives 158 / 79 = 2, written as 79 characters with '&' and then 2. Length 1
    // would give 78 / 79 = 0, hence its own case.
    int lines = length == 1 ? 1 : (length + 77) / JOURNAL_LINE;
    std::vector<char> line(JOURNAL_LINE + 2);
    int at = 0;
    for (int i = 1; i < lines; i++) {
        std::copy(text + at, text + at + JOURNAL_LINE, line.begin());
        line[JOURNAL_LINE] = '&';
        iowriteln(c.handle, line.data(), JOURNAL_LINE + 1);
        at += JOURNAL_LINE;
    }
    iowriteln(c.handle, text + at, length - at);
}

void journal_write_entry(zdoc_tag* doc, const zundoline* entry)
{
    // Only entries that carry a command line are written: a marker has no text, and a saved value
    // is skipped even when it has one.
    if (entry->saved_value || !entry->text)
        return;
    std::vector<char> text(CMDTEXT_LEN + 1);
    int32_t len = 0;
    textblk_get_len(entry->text, text.data(), &len);
    journal_write_line(doc, text.data(), len);
}

void undo_step_open_kind(zdoc_tag* doc, int kind)
{
    zundojournal& j = doc->journal;
    // Kinds 2 and 4 go on in the newest step and open one only if the list is empty; kind 2 also
    // marks that step as replayed. Any other kind puts a new step in front.
    if (kind == 2) {
        if (!j.undo)
            undo_step_open(doc);
        j.undo->replayed = 1;
    } else if (kind == 4) {
        if (!j.undo)
            undo_step_open(doc);
    } else {
        undo_step_open(doc);
    }
}

void undo_step_ensure(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (!j.step_open)
        cmd_beginundo(doc);
    // Opening may have left no step, and then there is nothing to record into.
    if (!j.undo)
        return;
    j.recording = 1;
    zundoline* top = j.undo->entries;
    // Changes are filed in the newest entry, so a command or saved-value entry on top must not
    // receive them. A marker already on top is used again.
    if (!top || top->text || top->saved_value)
        undo_step_marker(doc);
}

void undoline_new_command(zdoc_tag* doc, int text_length)
{
    zundojournal& j = doc->journal;
    if (!j.undo)
        return;
    // The length is held within 0..cmdlen, so characters behind the current command never get into
    // the entry.
    int len = text_length;
    if (len > zstate->cmdlen)
        len = zstate->cmdlen;
    if (len < 0)
        len = 0;
    zundoline* e = undoline_new();
    undo_set_section(doc, e);
    textblk_new(zstate->cmdtext.data() + 1, len, &e->text);
    // Must follow undo_set_section, which gives the entry the marker command code.
    e->command = zstate->command;
    e->next = j.undo->entries;
    j.undo->entries = e;
    // The journal still remembers the last range of the previous entry; without the reset, the
    // next change could be taken as its continuation.
    undo_merge_reset(&j);
}

// Does nothing unless the newest entry has added lines. Otherwise later changes go into a fresh
// entry without text, apart from those lines.
void undo_entry_split(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (!j.recording || !j.undo || !j.undo->entries || !j.undo->entries->new_ranges)
        return;
    zundoline* e = undoline_new();
    undo_set_section(doc, e);
    e->next = j.undo->entries;
    j.undo->entries = e;
    undo_merge_reset(&j);
}

void undo_drop_newest(zdoc_tag* doc, bool keep)
{
    zundojournal& j = doc->journal;
    if (keep || !j.undo || !j.undo->entries)
        return;
    zundoline* e = j.undo->entries;
    j.undo->entries = e->next;
    // Cut off first, because undoline_list_free frees a whole list and would take the older
    // entries along.
    e->next = nullptr;
    undoline_list_free(doc, &e);
    undo_merge_reset(&j);
}

void undo_step_cancel_level(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    // A step opened at an outer level is kept: with level 1 at depth 2 nothing happens, with level
    // 2 at depth 2 the entries are dropped and the step ends.
    if (!j.undo || !j.step_open || j.undo->level < zstate->depth)
        return;
    undoline_list_free(doc, &j.undo->entries);
    undo_merge_reset(&j);
    undo_step_end(doc, false);
}

namespace {

// Whether an entry of the step recorded a change: lines added or changed,
// or a saved variable value that the variable no longer holds.
bool step_records_change(zdoc_tag* doc, const zundostep* step)
{
    for (const zundoline* e = step->entries; e; e = e->next) {
        // A saved value counts only if the variable differs from it now; for other entries one
        // range is enough. A command text alone is no change.
        if (e->saved_value ? !undo_saved_value_unchanged(doc, e) : e->new_ranges || e->old_ranges)
            return true;
    }
    return false;
}

}  // namespace

void undo_step_close(zdoc_tag* doc)
{
    if (!doc || !doc->journal.step_open)
        return;
    undo_step_end(doc, false);
}

void undo_step_failed(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    // While a replay runs or still has entries waiting, the step is left as it is.
    if (!j.undo || j.replay || j.replay_list)
        return;
    // A command that changed nothing before it failed makes no step: UNDO
    // would take it back without a change, together with the step before.
    if (!step_records_change(doc, j.undo)) {
        undoline_list_free(doc, &j.undo->entries);
        undo_merge_reset(&j);
    }
    undo_step_end(doc, false);
}

void undo_record_command(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    if (!j.enabled || !j.undo)
        return;
    const char* text = zstate->cmdtext.data() + 1;
    int len = zstate->cmdlen > 0 ? zstate->cmdlen : 0;
    if (j.logged_command == UNDO_CMD_LOGGEOM) {
        if (j.step_open) {
            j.recording = 1;
            j.logged_open = 1;
            if (j.logged_var_flag) {
                undo_save_variable(doc, &j.logged_var);
                msgcode_clear();
                zundoline* e = j.undo->entries;
                if (e && e->saved_value) {
                    // The value to put back is the logged one, and the command's text replaces
                    // whatever text the entry had.
                    e->value_real = j.logged_value;
                    textblk_free(&e->text);
                    textblk_new(text, len, &e->text);
                }
                j.logged_var_flag = 0;
            } else {
                undoline_new_command(doc, len);
            }
        } else {
            j.recording = 0;
            journal_write_line(doc, text, len);
        }
        return;
    }
    if (j.channel != 0 && len > 0) {
        zundoline* e = text_entry(text, len, zstate->command);
        // Three ways for the line: with an open step it waits in that step; without one, but with
        // a step limit, it waits in the journal until the next step takes it over; with limit 0 it
        // is written at once and freed.
        if (j.step_open)
            list_append(&j.undo->pending, e);
        else if (j.step_limit != 0)
            list_append(&j.pending, e);
        else {
            journal_write_entry(doc, e);
            undoline_list_free(doc, &e);
        }
    }
    j.recording = 0;
}

// Unlinks and frees the steps after previous (from the head if null) up to step, which stays. A
// null step frees the rest of the list, and so would a step that does not stand in that part.
void undo_steps_free_until(zdoc_tag* doc, zundostep* step, zundostep* previous)
{
    zundojournal& j = doc->journal;
    zundostep** from = previous ? &previous->next : &j.undo;
    zundostep* s = *from;
    while (s && s != step) {
        zundostep* next = s->next;
        // The remembered pointer must not outlive its step.
        if (j.remembered == s)
            j.remembered = nullptr;
        undostep_free(doc, s);
        s = next;
    }
    *from = step;
}

void undo_pending_flush(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (j.channel != 0)
        write_and_free(doc, &j.pending, true);
    else
        undoline_list_free(doc, &j.pending);
}

void undo_step_flush_oldest(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (!j.undo)
        return;
    zundostep** at = &j.undo;
    while ((*at)->next)
        at = &(*at)->next;
    // New steps go in at the front, so the tail is the oldest.
    zundostep* s = *at;
    *at = nullptr;
    if (s == j.undo)
        j.undo = nullptr;
    if (!j.undo)
        j.step_open = 0;
    if (j.remembered == s)
        j.remembered = nullptr;
    j.undo_count--;
    if (j.channel != 0) {
        // The pending lines the step took over when it opened ran before its entries, so they are
        // written first; the entries are turned round to come out oldest first.
        write_and_free(doc, &s->pending, true);
        write_and_free(doc, &s->entries, false);
    }
    undostep_free(doc, s);
    // With no step left, the journal's own waiting lines have nothing older ahead of them and can
    // follow now.
    if (!j.undo)
        undo_pending_flush(doc);
}
