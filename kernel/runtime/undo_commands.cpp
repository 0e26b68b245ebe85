// The undo commands on a document's journal: opening and closing steps,
// undoing a step and replaying it, the size and channel settings of the
// journal, and the logging of command lines.

#include "kernel/runtime/undo_commands.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/document.h"
#include "kernel/model/sizes.h"
#include "kernel/model/undo_file.h"
#include "kernel/model/extent.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/undo_apply.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/display_hooks.h"
#include "kernel/model/upper_calls.h"

namespace {

// Undo and redo are kept as two stacks of steps on the document's journal, each with its newest
// step at the head. A step gathers entries while it is open, and closing it keeps it, frees it
// when empty, or merges it into the step below. Undoing applies a step's entries, turns their
// order round and moves the step to the redo stack; redoing moves it back and hands the entries to
// a replay list that the command fetch consumes. Flushing works from the oldest step up, so that
// lines reach the journal channel in the order they were given.
constexpr int KW_CONTINUE = 46;
constexpr int KW_DELETE = 65;
constexpr int KW_FILE = 107;
constexpr int KW_GET = 124;
constexpr int KW_OFF = 178;
constexpr int KW_ON = 182;
constexpr int KW_OUTPUT = 189;
constexpr int KW_REPRINT = 215;

// Halves go up: 2.5 gives 3 and -2.5 gives -2. The sum is done in double because in float a value
// just below 0.5 could round up to 1 when 0.5 is added.
int rounded(float v)
{
    return static_cast<int>(std::floor(static_cast<double>(v) + 0.5));
}

// The ITEMREF text of an entry's command line: after "ITEMREF (" up to the
// next ")" or the end, upper-cased; empty when there is none.
std::string itemref_text_of_line(const zundoline* e)
{
    if (!e || !e->text)
        return "";
    std::vector<char> text(CMDTEXT_LEN + 1);
    int32_t len = 0;
    textblk_get_len(e->text, text.data(), &len);
    std::string s(text.data(), static_cast<size_t>(len));
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The match wants exactly one blank before the bracket; 9 is the length of this pattern. "COPy
    // (:A,1) ITEMREF (:,5)" gives ":,5".
    size_t at = s.find("ITEMREF (");
    if (at == std::string::npos)
        return "";
    at += 9;
    size_t end = s.find(')', at);
    return s.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The step's pending lines go after those of the next older step, or to
// the journal channel when there is none.
void undo_pending_move(zdoc_tag* doc, zundostep* step)
{
    if (!step->pending)
        return;
    if (step->next) {
        // Appending at the tail keeps the older step's lines ahead of the newer ones.
        zundoline** tail = &step->next->pending;
        while (*tail)
            tail = &(*tail)->next;
        *tail = step->pending;
    } else {
        for (zundoline* e = step->pending; e; e = e->next)
            journal_write_entry(doc, e);
        undoline_list_free(doc, &step->pending);
    }
    // The lines now belong to the older step or are freed, so this step must not keep a pointer to
    // them when it moves to the redo list.
    step->pending = nullptr;
}

// Undoes the entries of one step; returns whether one was a real change.
bool undo_one_step(zdoc_tag* doc, zundostep* step, bool reprint, int* dsize_count)
{
    // Cleared for each step, so after several steps the reference tells only of the last one
    // undone.
    zitemref* last = undo_last_reference();
    *last = zitemref{};
    bool real = false;
    zundoline* entries = step->entries;
    step->entries = nullptr;
    // Entries are taken newest first and pushed on the front of this list, which turns them round:
    // 3, 2, 1 becomes 1, 2, 3. A redo can then run them from the head in their first order.
    zundoline* kept = nullptr;
    // The size fields are refreshed once the whole step is undone: the saved
    // size variable sits at the oldest place of the step, so it is restored
    // only after the command's own entry.
    bool dsize = false;
    bool tsize = false;
    while (entries) {
        zundoline* e = entries;
        entries = e->next;
        e->next = nullptr;
        bool drop = false;
        if (e->saved_value) {
            undo_variable_swap(doc, e);
            // An OLDVAR entry now holds the newer value and stays, so that a redo can swap it back
            // in. A value saved under another command is dropped, and the replay leaves that
            // variable to the command line itself.
            drop = e->command != UNDO_CMD_OLDVAR;
            dsize = dsize || e->command == UNDO_CMD_DSIZE;
            tsize = tsize || e->command == UNDO_CMD_TSIZE;
        } else if (e->cur_line != 0 || e->new_ranges || e->old_ranges) {
            // Entries without a line state (logged lines) are skipped; one
            // that recorded ranges is undone all the same, or its change
            // would stay for good.
            apply_undo_step(doc, e);
            // Without REPRINT a DSIZE entry does not count as a real change, so the caller may go
            // on to an older step. The count runs across all steps of one UNDO: the first such
            // entry is kept for redo, and from the second on they are dropped.
            if (e->command == UNDO_CMD_DSIZE && !reprint) {
                dsize = true;
                (*dsize_count)++;
                drop = *dsize_count >= 2;
            } else {
                tsize = tsize || e->command == UNDO_CMD_TSIZE;
                real = true;
            }
        }
        // A code left by one entry must not be carried into the next.
        msgcode_clear();
        if (drop) {
            undoline_list_free(doc, &e);
        } else {
            e->next = kept;
            kept = e;
        }
    }
    step->entries = kept;
    // With REPRINT the variable is restored but the size field is not: after DSIZE 2 and DSIZE 5,
    // the variable reads 2 while the document's length stays 5.
    if (!reprint) {
        if (dsize)
            dsize_refresh(doc);
        if (tsize)
            tsize_refresh(doc);
    }
    return real;
}

// The areas of an UNDO go to the host.
void undo_areas_report(bool changed)
{
    zview_tag* v = current_view_get();
    if (!v || !v->area || v->area->whole_view || v->no_tracking)
        return;
    area_add_box(v->area, undo_global_box());
    zitemref* last = undo_last_reference();
    // A null section means that no placed design was passed through.
    if (last->section)
        area_from_placements(last);
    if (changed && v->area)
        v->area->changed = 1;
}

}  // namespace

void cmd_beginundo(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    if (j.step_limit < 1 || !j.enabled)
        return;
    // A new step makes the undone ones obsolete, unless the journal keeps them; then closing the
    // step decides through undo_redo_check.
    if (!j.keep_redo)
        undo_redo_discard(doc, &j);
    // BEGINUNDO inside an open step adds no level: both share one step, and the first ENDUNDO
    // closes it.
    if (!j.step_open)
        undo_step_open(doc);
}

void undo_step_end(zdoc_tag* doc, bool cont)
{
    zundojournal& j = doc->journal;
    // Cleared before the checks below, so that no step stays marked open when the journal is off
    // or empty.
    j.step_open = 0;
    j.logged_open = 0;
    if (!j.undo || !j.enabled)
        return;
    zundostep* s = j.undo;
    undo_merge_reset(&j);
    if (!s->entries) {
        j.undo = s->next;
        j.undo_count--;
        // The remembered step must not point at a step about to be freed; the next older one takes
        // its place.
        if (j.remembered == s)
            j.remembered = s->next;
        undoline_list_free(doc, &j.pending);
        // The lines of an empty step outlive it on the journal itself; clearing the step's pointer
        // leaves them a single owner.
        j.pending = s->pending;
        s->pending = nullptr;
        undostep_free(doc, s);
        return;
    }
    if (j.keep_redo)
        undo_redo_check(doc);
    if (!cont)
        return;
    zundostep* older = s->next;
    if (!older) {
        undo_step_flush_oldest(doc);
        return;
    }
    // The merged step's entries go in front of the older step's; its
    // pending lines follow the older step's.
    zundoline** tail = &s->entries;
    while (*tail)
        tail = &(*tail)->next;
    *tail = older->entries;
    // Both lists are newest first, so the chain is the closed step's entries followed by the older
    // ones. The closed step's pointer is cleared before it is freed, because the older step now
    // owns them.
    older->entries = s->entries;
    s->entries = nullptr;
    zundoline** ptail = &older->pending;
    while (*ptail)
        ptail = &(*ptail)->next;
    *ptail = s->pending;
    s->pending = nullptr;
    older->weight += s->weight;
    if (j.remembered == s)
        j.remembered = older;
    j.undo = older;
    j.undo_count--;
    undostep_free(doc, s);
}

void cmd_endundo(zdoc_tag* doc)
{
    if (!doc)
        return;
    undo_step_end(doc, opt_given(KW_CONTINUE));
    // A design edited from its layout shows its neighbours as they are now.
    layout_calls.adjacent_designs_refresh(doc, current_view_get());
}

// Drops the newest redo step unless it has an ITEMREF text and the newest undo step has none. With
// "SET V=1" to undo and "COPy (:A,1) ITEMREF (:,5)" to redo, the redo step stays; when both or
// neither have a text it goes, whatever the texts say.
void undo_redo_check(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (!j.undo || !j.redo)
        return;
    // The head entry is the newest of an undo step, but the oldest kept one of a redo step, since
    // undoing turned the list round.
    std::string u = itemref_text_of_line(j.undo->entries);
    std::string r = itemref_text_of_line(j.redo->entries);
    if (u.empty() && !r.empty())
        return;
    zundostep* s = j.redo;
    j.redo = s->next;
    j.redo_count--;
    undostep_free(doc, s);
}

void cmd_flushundo(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    undo_redo_discard(doc, &j);
    while (j.undo_count > 0 && j.undo)
        undo_step_flush_oldest(doc);
    undo_pending_flush(doc);
}

void cmd_setundo(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    // FILE is handled alone: any other option or value given with it is ignored.
    if (opt_given(KW_FILE)) {
        j.channel = static_cast<int16_t>(rounded(optval(opt_first_value(KW_FILE))));
        return;
    }
    if (opt_given(KW_ON) || opt_given(KW_OFF)) {
        j.enabled = opt_given(KW_ON) ? 1 : 0;
        return;
    }
    // Positional values are step limit, size limit and channel, and those left out stay as they
    // are. "SETUNDO 2" with five steps held sets only the step limit and flushes the three oldest.
    int count = opt_value_count(OPTARG_POSITIONAL);
    int base = opt_first_value(OPTARG_POSITIONAL);
    if (count >= 1)
        j.step_limit = rounded(optval(base));
    if (count >= 2)
        j.size_limit = rounded(optval(base + 1));
    if (count >= 3)
        j.channel = static_cast<int16_t>(rounded(optval(base + 2)));
    if (j.step_limit == 0)
        undo_redo_discard(doc, &j);
    while (j.undo && j.undo_count > j.step_limit)
        undo_step_flush_oldest(doc);
}

void cmd_undo(zdoc_tag* doc, int more)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    zundostep* step = j.undo;
    if (!step)
        return;
    bool reprint = opt_given(KW_REPRINT);
    // Done before the step moves to the redo list, because a redo frees the pending lines it finds
    // on its step.
    if (j.enabled)
        undo_pending_move(doc, step);
    display_list_begin();
    // Emptied once per command, so the box covers all steps undone below.
    extent_init(undo_global_box());
    undo_merge_reset(&j);
    int dsize_count = 0;
    bool changed = false;
    while (step) {
        bool real = undo_one_step(doc, step, reprint, &dsize_count);
        changed = changed || step->changed;
        j.undo = step->next;
        j.undo_count--;
        if (j.remembered == step)
            j.remembered = step->next;
        // Read now, because step->next is about to become the link of the redo list.
        zundostep* older = step->next;
        // When older steps may follow, a step whose entries were all dropped has nothing to replay
        // and is freed; otherwise it moves to the redo list even when empty.
        if (more && !step->entries) {
            undostep_free(doc, step);
        } else {
            step->next = j.redo;
            j.redo = step;
            j.redo_count++;
        }
        // A step holding only DSIZE 5 above a step that added a line: UNDO takes both, leaving 0
        // to undo and 2 to redo, while with REPRINT it stops after the first.
        if (real || !more)
            break;
        step = older;
    }
    j.step_open = 0;
    j.logged_open = 0;
    j.recording = 0;
    undo_areas_report(changed);
}

void undo_step_drop_ranges(zdoc_tag* doc)
{
    zundojournal& j = doc->journal;
    if (!j.undo)
        return;
    j.undo->replayed = 1;
    // The test of e->next ends the walk before the last entry, the oldest, which keeps its ranges.
    for (zundoline* e = j.undo->entries; e && e->next; e = e->next) {
        // Saved values must survive, since a later UNDO swaps them back.
        if (e->saved_value)
            continue;
        undorange_list_free(&e->new_ranges);
        undorange_list_free(&e->old_ranges);
        textblk_free(&e->path);
    }
    undo_merge_reset(&j);
}

void cmd_redo(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    zundostep* s = j.redo;
    if (!s) {
        j.replay = 0;
        return;
    }
    j.redo = s->next;
    j.redo_count--;
    // Command lines that came with a loaded file run as such.
    bool loaded = false;
    // Looked up here because the entries leave the step just below.
    for (zundoline* e = s->entries; e; e = e->next)
        loaded = loaded || e->loaded;
    j.replay_list = s->entries;
    s->entries = nullptr;
    j.replay = j.replay_list ? 1 : 0;
    j.replay_level = zstate->levels[static_cast<size_t>(zstate->depth)].position;
    undo_merge_reset(&j);
    undoline_list_free(doc, &s->pending);
    s->next = j.undo;
    // The step is back on the undo list, empty and open, before anything runs, so that the
    // replayed entries gather in it instead of in a new step.
    j.undo = s;
    j.undo_count++;
    j.step_open = 1;
    j.recording = 0;
    // Kept so that the mode before the redo returns afterwards, also when the replay fails.
    uint8_t replay_mode = zstate->replay_mode;
    if (loaded)
        zstate->replay_mode = 1;
    // Each step runs one replayed command; a failure ends the replay.
    for (int guard = 0; j.replay && guard < 1000000; guard++) {
        char code[MSGCODE_LEN];
        code[0] = ' ';
        command_execute_current(code);
        // A blank code or one starting with W lets the replay go on. Any other ends it and frees
        // the entries not yet run, so they are lost from the step.
        if (code[0] != ' ' && code[0] != 'W') {
            undoline_list_free(doc, &j.replay_list);
            j.replay = 0;
        }
    }
    zstate->replay_mode = replay_mode;
    j.step_open = 0;
    if (s->replayed) {
        undo_step_drop_ranges(doc);
        zview_tag* v = current_view_get();
        if (v && v->cur.section)
            area_note_section_line(&v->cur, line_last(v->cur.section));
    }
}

void cmd_log(zdoc_tag* doc)
{
    if (!doc)
        return;
    zundojournal& j = doc->journal;
    if (opt_given(KW_OUTPUT) && zstate->replay_mode) {
        msgcode_set("UIREPL");
        return;
    }
    if (opt_given(KW_GET)) {
        char name[FILE_NAME_LEN];
        name[0] = '\0';
        opt_get_filename(KW_GET, name);
        if (!msgcode_ok())
            return;
        int32_t line = 0;
        int r = undo_file_load(doc, name, &line);
        // 0 is reported as UFANEX and 2 as a code made from the line number; other results set no
        // code here.
        if (r == 0) {
            msgcode_set("UFANEX");
        } else if (r == 2) {
            char code[8];
            std::snprintf(code, sizeof code, "L%05d", line < 0 ? 0 : line % 100000);
            msgcode_set(code);
        }
        return;
    }
    if (opt_given(KW_OUTPUT)) {
        char name[FILE_NAME_LEN];
        name[0] = '\0';
        opt_get_filename(KW_OUTPUT, name);
        if (!msgcode_ok())
            return;
        if (!undo_file_write(doc, name))
            msgcode_set("UIFWRT");
        return;
    }
    // Only the logging of a text depends on the journal being on; the file forms above work
    // without it.
    if (!j.enabled || opt_text_count(OPTARG_POSITIONAL) < 1)
        return;
    int len = 0;
    const char* text = optstr_ptr(opt_first_text(OPTARG_POSITIONAL), &len);
    // With no step to hold it, the line goes straight to the journal channel.
    if (!j.undo) {
        journal_write_line(doc, text, len);
        return;
    }
    zundoline* e = undoline_new();
    textblk_new(text, len, &e->text);
    e->command = UNDO_CMD_LOG;
    e->cur_line = 0;
    extent_init(&e->box);
    // Under LOG itself the line becomes the step's newest entry and takes part in a redo. Under
    // another command it only waits among the pending lines, in order, for the journal channel.
    if (zstate->command == UNDO_CMD_LOG) {
        e->next = j.undo->entries;
        j.undo->entries = e;
    } else {
        zundoline** tail = &j.undo->pending;
        while (*tail)
            tail = &(*tail)->next;
        *tail = e;
    }
}

void undo_mark_lines(zdoc_tag* doc, bool old)
{
    zview_tag* v = current_view_get();
    if (!doc || !v)
        return;
    undo_step_ensure(doc);
    int count = opt_text_count(OPTARG_POSITIONAL);
    int first_text = opt_first_text(OPTARG_POSITIONAL);
    int first_value = opt_first_value(OPTARG_POSITIONAL);
    int values = opt_value_count(OPTARG_POSITIONAL);
    // Stops at the first failure; ranges recorded for earlier texts stay recorded.
    for (int i = 1; i <= count && msgcode_ok(); i++) {
        int len = 0;
        const char* t = optstr_ptr(first_text + i - 1, &len);
        zitemref ref{};
        path_find_or_parent(t, len, &v->cur, &ref);
        if (!msgcode_ok() || !ref.section)
            break;
        int16_t lo = 0, hi = LINE_LAST;
        // Text i takes values 2i-1 and 2i as its bounds. With two texts and three values, the
        // first uses values 1 and 2, and the second, lacking a full pair, covers 0 to LINE_LAST.
        if (2 * i <= values) {
            lo = optval_get_line_bound(first_value + 2 * i - 2);
            hi = optval_get_line_bound(first_value + 2 * i - 1);
            if (!msgcode_ok())
                break;
        }
        area_note_range(doc, ref.section, lo, hi);
        record_changed_range(doc, &ref, lo, hi, old, old);
    }
}

void cmd_newitems(zdoc_tag* doc)
{
    undo_mark_lines(doc, false);
}

void cmd_olditems(zdoc_tag* doc)
{
    // DELETE discards the newest entry of the newest step without applying it, so the change it
    // recorded can no longer be undone from it.
    if (doc && opt_given(KW_DELETE)) {
        zundojournal& j = doc->journal;
        if (j.undo && j.undo->entries) {
            zundoline* e = j.undo->entries;
            j.undo->entries = e->next;
            e->next = nullptr;
            undoline_list_free(doc, &e);
            undo_merge_reset(&j);
        }
        return;
    }
    undo_mark_lines(doc, true);
}

void cmd_oldvar(zdoc_tag* doc)
{
    // Outside an open step the command does nothing and sets no code.
    if (!doc || !doc->journal.step_open || zstate->stmt_name_count < 1)
        return;
    undo_save_variable(doc, &zstate->stmt_names[1]);
}
