// Command fetch: where the next statement comes from, the structured commands
// that the fetch handles itself (GOTo, LABel, RETurn), the structure and label
// bookkeeping that the block-command step uses, macro expansion and the trace
// echo of a command.

#include "kernel/runtime/fetch.h"

#include <array>
#include <cmath>
#include <cstring>

#include "kernel/lang/cmd_echo.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/source_file.h"
#include "kernel/runtime/read_memo.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/runtime/undo_apply.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_reader.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"

namespace {

constexpr int CMD_CHANGE = 34;
constexpr int CMD_DV = 92;
constexpr int CMD_MVARIABLE = 225;
constexpr int CMD_RECORD = 283;
constexpr int KW_TO_SECOND = 265;
constexpr int MACRO_NAME_LEN = 10;

// Source kinds of the current level.
enum : int { SRC_CALLER = 0, SRC_TEXT = 1, SRC_COMPILED = 2 };

int source_kind()
{
    zstate_rec* z = zstate;
    if (z->depth == 0)
        return SRC_CALLER;
    const zlevel& lv = z->levels[static_cast<size_t>(z->depth)];
    if (lv.file_code == 0)
        return SRC_COMPILED;
    const zfilecode& fc = z->blockfiles.files[lv.file_code];
    return fc.open_state == FOPEN_TEXT ? SRC_TEXT : SRC_COMPILED;
}

zlevel* level_current()
{
    return &zstate->levels[static_cast<size_t>(zstate->depth)];
}

bool command_traced(int32_t cmd)
{
    return zstate->trace.command_trace && cmd >= 0 && cmd < COMMAND_SET_BITS &&
           zstate->trace_set.test(static_cast<size_t>(cmd));
}

// The argument text of the current statement as a real: the text from the
// start of the arguments to the end of cmdtext is compiled and run as a value
// statement without dispatch (link: see argument_compile_run); the value is
// the first of the value list.
void argument_value(float* value, const zkeptlink* link)
{
    zstate_rec* z = zstate;
    *value = 0.0f;
    int first = z->args_start;
    int len = z->cmdlen - first + 1;
    if (first != 1) {
        // The usual argument is a few bytes: copied forward in line (the
        // destination lies before the source), longer ones by memmove.
        char* t = z->cmdtext.data();
        if (first > 1 && len >= 0 && len <= 16) {
            for (int i = 0; i < len; i++)
                t[1 + i] = t[first + i];
        } else {
            std::memmove(t + 1, t + first, static_cast<size_t>(len));
        }
    }
    z->cmdlen = static_cast<int16_t>(len);
    z->value_top = 0;
    z->text_top = 0;
    uint8_t done = 0;
    argument_compile_run(link, STMT_REAL_EXPR, &done);
    if (msgcode_ok() && z->value_top >= 1)
        *value = z->value_stack[1];
    z->value_top = 0;
    z->text_top = 0;
}

// The usual LABel argument: one to four digits that end the statement. Gives
// the number and sets the argument positions as token_next does; false, with
// nothing changed, for any other text (the general reading takes it).
bool label_number_short(int16_t* number)
{
    zstate_rec* z = zstate;
    const int end = z->cmdlen;
    if (end < 1 || end > CMDTEXT_LEN - 1)
        return false;
    const char* t = z->cmdtext.data();
    int p = z->arg_cursor < 1 ? 1 : z->arg_cursor;
    while (p <= end && t[p] == ' ')
        p++;
    const int start = p;
    int v = 0;
    while (p <= end && t[p] >= '0' && t[p] <= '9') {
        v = v * 10 + (t[p] - '0');
        p++;
    }
    if (p <= end || p == start || p - start > 4)
        return false;
    z->args_start = static_cast<int16_t>(start);
    z->arg_cursor = static_cast<int16_t>(p);
    *number = static_cast<int16_t>(v);
    return true;
}

// GOTo in a text source; link: see argument_compile_run.
void goto_text(const zkeptlink* link = nullptr)
{
    zstate_rec* z = zstate;
    if (z->args_start == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    float v = 0.0f;
    argument_value(&v, link);
    z->value_top = 0;
    if (!msgcode_ok())
        return;
    if (!(v > -1.0f && v < 32768.0f)) {
        msgcode_set("UIDVAL");
        return;
    }
    // The nearest label number: the floor of v + 0.5, which lies between
    // -0.5 and 32768.5 here, taken without a call of floorf.
    const float half_up = v + 0.5f;
    int label = static_cast<int>(half_up);
    if (static_cast<float>(label) > half_up)
        label--;
    z->goto_label = static_cast<int16_t>(label);
    goto_search();
}

// LABel in a text source.
void label_text()
{
    zstate_rec* z = zstate;
    int32_t s = z->skip_state;
    if (s == 0 || s == 3 || s == 4)
        label_record();
    if (!msgcode_ok() || (s != 3 && s != 4))
        return;
    if (z->label_values[static_cast<size_t>(z->label_count)] == z->goto_label &&
        (z->line_number == z->label_values[0] || s == 4))
        z->skip_state = 0;
}

// The step of a structured command other than RETurn.
void structured_step(uint8_t* done)
{
    zstate_rec* z = zstate;
    switch (z->command) {
    case CMD_LABEL:
        label_text();
        break;
    case CMD_GOTO:
        if (z->skip_state == 0)
            goto_text();
        break;
    default:
        // The block commands run through the menu subsystem's step.
        exec_menu_hooks.structured_text(done);
        break;
    }
}

// Handles a structured command read from a text source; sets *done when the
// statement leaves a command for the dispatcher or ends the level.
void structured_text(uint8_t* done, int kind)
{
    zstate_rec* z = zstate;
    int32_t cmd = z->command;
    if (z->skip_state == 0 && command_traced(cmd))
        trace_command_line();
    if (kind == SRC_CALLER) {
        msgcode_set("UMCINP");
        return;
    }
    int32_t skip_before = z->skip_state;
    if (cmd != CMD_RETURN) {
        structured_step(done);
    } else if (z->skip_state == 0) {
        z->frontend.pending_params = 0;
        *done = 1;
        level_unwind_all(0, 0, 1);
    }
    if (skip_before != 0 && z->skip_state == 0 && command_traced(cmd))
        trace_command_line();
}

// The structured commands a held run takes: their steps neither compile
// anything but their kept arguments nor leave the level's file.
bool held_structured(int32_t cmd)
{
    return cmd == CMD_LABEL || cmd == CMD_IF || cmd == CMD_ELSE || cmd == CMD_ENDIF || cmd == CMD_GOTO;
}


// Statements of the held file of a command-file level, one after another,
// while each is one a held run takes (see stmt_cache.h): each gets exactly
// what fetch_text gives it, without the read and the checks of the kept
// code that the run has made once. False when the first statement is left
// untouched for fetch_text; true when statements were taken, the last of
// them maybe ending the fetch (done, a message) or the run.
bool held_run(zlevel* lv, uint8_t* done)
{
    zstate_rec* z = zstate;
    if (read_memo_texts == 0 || !stmt_cache_on || stmt_cache_check || label_walk_on || z->macro_list != nullptr ||
        z->trace.command_trace)
        return false;
    int unit = lv->file_code;
    bool took = false;
    // The slot of the statement taken last, while the next read follows it
    // there: every statement but a GOTo leaves the slot, its text and the
    // code page as they are.
    zopenfile* slot = nullptr;
    // After a GOTo whose jump left the slot: the GOTo's entry and the slot.
    zreadkept* go = nullptr;
    zopenfile* go_slot = nullptr;
    held_run_begin();
    for (;;) {
        if (z->interrupt != 0)
            break;
        zopenfile* o = slot;
        zreadkept* r = nullptr;
        bool found = false;
        if (slot != nullptr) {
            r = read_memo_follow_on(slot);
        } else if (go != nullptr) {
            o = go_slot;
            r = read_memo_follow_jump(go, go_slot);
        } else {
            r = read_memo_follow(unit, &o);
        }
        if (r == nullptr) {
            r = read_memo_find(unit, &o);
            found = true;
            if (r != nullptr && go != nullptr && o == go_slot)
                read_memo_jump_note(go, r);
        }
        go = nullptr;
        if (r == nullptr)
            break;
        uint8_t held = read_memo_held(r);
        if (held == HELD_NOT)
            break;
        int32_t cmd = read_memo_command(r);
        bool structured = held != HELD_PLAIN;
        const zkeptlink* link = read_memo_link(r);
        took = true;
        held_run_statements.store(held_run_statements.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        slot = held != HELD_GOTO ? o : nullptr;
        if (!structured && !found && z->skip_state == 0 &&
            stmt_cache_fits(link, STMT_COMMAND, statement_brackets(1, cmd), cmd)) {
            // A plain statement whose kept code fits: the read and the
            // replay in one, then the run.
            read_memo_take_under_code(r, o, stmt_cache_text_written(link));
            level_line_set(lv, z->line_number);
            fitting_statement_run(stmt_cache_replay_fitting(link), done);
        } else {
            if (found)
                read_memo_take_found(r, o, unit);
            else
                read_memo_take(r, o);
            level_line_set(lv, z->line_number);
            if (cmd == CMD_GOTO) {
                go = r;
                go_slot = o;
            }
            if (structured) {
                // Nothing is traced in a held run. IF, ENDIf, LABel and
                // GOTo go to their steps at once; the first three never leave
                // the level while the run goes on (a run of the general
                // executor ends it), a GOTo's move is checked.
                // The kept code of an IF's condition or a GOTo's argument
                // is found through the link of a read that follows the one
                // before.
                const zkeptlink* taken = found ? nullptr : link;
                if (cmd == CMD_IF) {
                    exec_menu_hooks.if_text(taken);
                } else if (cmd == CMD_ENDIF) {
                    exec_menu_hooks.endif_text(done);
                } else if (cmd == CMD_LABEL) {
                    label_text();
                } else if (cmd == CMD_GOTO) {
                    if (z->skip_state == 0)
                        goto_text(taken);
                    if (msgcode_ok() && source_kind() != SRC_TEXT)
                        break;
                } else {
                    structured_step(done);
                    if (!*done && msgcode_ok() && source_kind() != SRC_TEXT)
                        break;
                }
            } else if (z->skip_state == 0) {
                command_compile_run(STMT_COMMAND, 1, done);
            }
        }
        if (*done || !msgcode_ok() || !held_run_active || label_walk_on)
            break;
    }
    held_run_end();
    return took;
}

// The command text becomes the journal text (at most the journal's 256 bytes).
void journal_text_fill()
{
    zjournal_state* j = journal_state;
    int len = zstate->cmdlen;
    if (len > static_cast<int>(j->text.size()))
        len = static_cast<int>(j->text.size());
    if (len < 0)
        len = 0;
    std::memcpy(j->text.data(), zstate->cmdtext.data() + 1, static_cast<size_t>(len));
    j->len = static_cast<int16_t>(len);
}

// Statements of a text source (the caller's text, a command file, or a
// replayed command) up to one that leaves a command or fails. A replayed
// command is already in the command text; the fetch ends after it, and the
// level goes back to the position it had when the replay began.
void fetch_text(int kind, zdoc_tag* replay_doc)
{
    zstate_rec* z = zstate;
    uint8_t done = 0;
    for (;;) {
        zlevel* lv = level_current();
        if (!replay_doc && kind != SRC_CALLER && zstate->interrupt != 0) {
            // A loop of LABel, GOTo and value statements never reaches the
            // executor's poll: a stop request ends it here.
            msgcode_set("ZZSTOP");
            return;
        }
        if (!replay_doc && kind == SRC_TEXT && held_run(lv, &done)) {
            if (done || !msgcode_ok())
                return;
            kind = source_kind();
            if (kind >= SRC_COMPILED)
                return;
            continue;
        }
        if (!replay_doc) {
            if (label_walk_on)
                label_walk_before_read(lv->file_code);
            command_read_next(kind == SRC_CALLER ? 0 : lv->file_code);
        }
        if (!replay_doc && kind == SRC_CALLER && msgcode_ok() && z->tok_len == 0) {
            // The library has no line input: an empty statement at level 0
            // ends the fetch with nothing to dispatch.
            z->command = CMD_NONE;
            return;
        }
        if (msgcode_ok()) {
            level_line_set(lv, z->line_number);
            if (command_is_structured(z->command)) {
                structured_text(&done, kind);
            } else if (z->skip_state != 0) {
                // Skipped: read on.
            } else {
                bool journal = z->depth == 0 && journal_state && journal_state->channel;
                if (journal)
                    journal_text_fill();
                if (z->depth > 0 && command_traced(z->command))
                    trace_command_line();
                // An expanded macro gives a text that may change between
                // passes: such a statement is compiled each time.
                if (z->macro_list != nullptr && macro_expand())
                    stmt_cache_place_clear();
                if (msgcode_ok())
                    command_compile_run(STMT_COMMAND, 1, &done);
                if (msgcode_ok() && !done && journal)
                    journal_write_command();
            }
        } else if (msgcode_is("UIFEOF") && !source_ended_in_continuation(lv->file_code)) {
            // The command file has ended: not an error. A file that ends
            // inside a statement continued with "&" keeps the code, so that
            // the cut statement is reported rather than dropped unseen.
            z->frontend.pending_params = 0;
            msgcode_clear();
            done = 1;
            level_unwind_all(0, 1, 1);
        }
        if (label_walk_on)
            label_walk_after_statement();
        if (replay_doc) {
            level_current()->position = replay_doc->journal.replay_level;
            return;
        }
        if (done || !msgcode_ok())
            return;
        kind = source_kind();
        if (kind >= SRC_COMPILED)
            return;
    }
}

void fetch_compiled()
{
    zstate_rec* z = zstate;
    zlevel* lv = level_current();
    int16_t page = lv->file_code ? 0 : z->writer.page;
    icode_execute(lv->file_code, lv->routine, &lv->position, page);
    if (z->fetch_kind == 1)
        level_unwind_all(0, 0, 1);
    if (z->trace.command_trace && z->depth > 0 && msgcode_ok() && z->fetch_kind != 1)
        exec_menu_hooks.trace_echo();
}

}  // namespace

bool command_is_structured(int32_t c)
{
    // Asked for every statement: a table by command number.
    static const std::array<bool, CMD_KEYWORD_STMT + 1> structured = [] {
        std::array<bool, CMD_KEYWORD_STMT + 1> t{};
        for (int32_t k : {CMD_ACTION, CMD_ASSIST, CMD_DEFSUB, CMD_ELSE, CMD_ENDACTION, CMD_ENDASSIST, CMD_ENDIF,
                          CMD_ENDINIT, CMD_ENDMENU, CMD_ENDSUB, CMD_ENDTRY, CMD_GOTO, CMD_IF, CMD_LABEL, CMD_MINIT,
                          CMD_MTITLE, CMD_PREACTION, CMD_RECOVER, CMD_RETURN, CMD_TRY})
            t[static_cast<size_t>(k)] = true;
        return t;
    }();
    return c >= 0 && c <= CMD_KEYWORD_STMT && structured[static_cast<size_t>(c)];
}

uint8_t held_run_class(int32_t command)
{
    if (!command_is_structured(command))
        return HELD_PLAIN;
    if (command == CMD_GOTO)
        return HELD_GOTO;
    return held_structured(command) ? HELD_STEP : HELD_NOT;
}

void command_fetch(uint8_t* replay)
{
    zstate_rec* z = zstate;
    z->fetch_kind = 0;
    *replay = 0;
    int kind = source_kind();
    zdoc_tag* doc = current_doc_get();
    if (doc && doc->journal.replay) {
        // A step being redone supplies its command lines first.
        undo_replay_next(doc, replay);
        if (!*replay) {
            z->fetch_kind = 1;
            return;
        }
        if (!msgcode_ok()) {
            level_current()->position = doc->journal.replay_level;
            return;
        }
        fetch_text(SRC_TEXT, doc);
        return;
    }
    if (kind >= SRC_COMPILED) {
        fetch_compiled();
        return;
    }
    fetch_text(kind, nullptr);
}

namespace {

// The rarer ways of LABel and of the block openers, kept out of their usual
// steps so that those stay short.
[[gnu::noinline, gnu::cold]] void label_number_read(int16_t* number)
{
    token_next();
    token_parse_int16(number);
}

[[gnu::noinline, gnu::cold]] void depth_code_set(const char* code6)
{
    msgcode_set(code6);
}

}  // namespace

void argument_compile_run(const zkeptlink* link, int32_t kind, uint8_t* done)
{
    // command_compile_run with dispatch 0 takes no bracket substitution, and
    // replays through the place the read set, whose link this is, the kept
    // code that fits the kind and the command now: the same, without the
    // look-up of the place.
    if (link != nullptr && msgcode_ok() && stmt_cache_fits(link, kind, false, zstate->command)) {
        fitting_statement_run(stmt_cache_replay_fitting(link), done);
        return;
    }
    command_compile_run(kind, 0, done);
}

void label_record()
{
    zstate_rec* z = zstate;
    int16_t number = 0;
    if (!label_number_short(&number))
        label_number_read(&number);
    if (!msgcode_ok())
        return;
    if (z->label_count >= LABEL_MAX) {
        depth_code_set("ALBLEV");
        return;
    }
    z->label_count++;
    z->label_values[static_cast<size_t>(z->label_count)] = number;
    z->label_lines[static_cast<size_t>(z->label_count)] = z->line_number;
}

void goto_search()
{
    zstate_rec* z = zstate;
    zlevel* lv = level_current();
    for (int i = lv->saved_label_count + 1; i <= z->label_count; i++) {
        if (z->label_values[static_cast<size_t>(i)] != z->goto_label)
            continue;
        z->act_depth = lv->saved_act_depth;
        z->label_count = lv->saved_label_count;
        z->aer_depth = lv->saved_aer_depth;
        z->label_values[0] = z->label_lines[static_cast<size_t>(i)];
        z->skip_state = 3;
        if (lv->kind >= LEVEL_RESUME) {
            level_source_seek(std::abs(lv->routine) / 256, 255);
        } else if (!label_jump_take(lv->file_code)) {
            level_source_seek(0, 0);
            label_walk_begin(lv->file_code);
        }
        return;
    }
    z->label_values[0] = z->line_number;
    z->skip_state = 4;
}

void act_record_push()
{
    zstate_rec* z = zstate;
    if (z->act_depth >= ACT_DEPTH_MAX) {
        depth_code_set("ACTLEV");
        return;
    }
    z->act_depth++;
    act_record& r = z->act_stack[static_cast<size_t>(z->act_depth)];
    r = act_record{};
    r.command = z->command;
    r.line = z->line_number;
    r.aer_depth = z->aer_depth;
    r.label_count = z->label_count;
    zdoc_tag* doc = current_doc_get();
    r.trap_flag = doc ? doc->flag2 : 0;
    r.skip_state = z->skip_state == 3 ? 0 : z->skip_state;
    if (z->skip_state == 4)
        z->skip_state = 2;
}

void structure_mismatch_code(int32_t command)
{
    switch (command) {
    case CMD_ELSE:
        msgcode_set("AAELSE");
        break;
    case CMD_RECOVER:
        msgcode_set("ARECOV");
        break;
    case CMD_IF:
    case CMD_ENDIF:
        msgcode_set("AENDIF");
        break;
    case CMD_TRY:
    case CMD_ENDTRY:
        msgcode_set("AENDTR");
        break;
    default:
        msgcode_set("AMTITL");
        break;
    }
}

void trap_codes_read()
{
    zstate_rec* z = zstate;
    if (z->args_start == 0)
        return;
    int pos = z->args_start;
    int end = z->cmdlen;
    const char* t = z->cmdtext.data();
    while (msgcode_ok()) {
        while (pos <= end && t[pos] == ' ')
            pos++;
        if (pos > end)
            break;
        int start = pos;
        while (pos <= end && t[pos] != ' ')
            pos++;
        if (pos - start != MSGCODE_LEN) {
            msgcode_set("UIEINV");
            break;
        }
        if (z->aer_depth >= AER_CODES_MAX) {
            msgcode_set("AERLEV");
            break;
        }
        z->aer_depth++;
        zmsgcode& code = z->aer_codes[static_cast<size_t>(z->aer_depth)];
        for (int i = 0; i < MSGCODE_LEN; i++)
            code[static_cast<size_t>(i)] = ascii_upper(t[start + i]);
        char c6[MSGCODE_LEN + 1];
        std::memcpy(c6, code.data(), MSGCODE_LEN);
        c6[MSGCODE_LEN] = '\0';
        msgcode_pattern_check(c6);
    }
}

void cmdecho_build(char* text, int16_t* len)
{
    zstate_rec* z = zstate;
    int n = 0;
    int32_t cmd = z->command;
    if (cmd >= 0 && cmd < CMD_KEYWORD_STMT) {
        const char* w = command_table[cmd].word;
        int full = static_cast<int>(field_len(w, 10));
        int abbrev = full;
        if (full > 6) {
            abbrev = 0;
            for (int i = 0; i < full; i++)
                if ((w[i] >= 'A' && w[i] <= 'Z') || (w[i] >= '0' && w[i] <= '9'))
                    abbrev = i + 1;
        }
        for (int i = 0; i < abbrev; i++)
            text[n++] = ascii_upper(w[i]);
    }
    // Keep the command text: the keyword echo replaces it.
    std::array<char, CMDTEXT_LEN + 1> saved = z->cmdtext;
    int16_t saved_len = z->cmdlen;
    float f = doc_unit_factor();
    auto append_echo = [&](int k) {
        cmdecho_append_keyword(k, f);
        int l = z->cmdlen;
        if (n + 1 + l > CMDTEXT_LEN - 1)
            return;
        if (n > 0)
            text[n++] = ' ';
        std::memcpy(text + n, z->cmdtext.data() + 1, static_cast<size_t>(l));
        n += l;
    };
    if (z->zoptset.test(OPTARG_POSITIONAL) || cmd == CMD_DV || cmd == CMD_MVARIABLE || cmd == CMD_RECORD)
        append_echo(OPTARG_POSITIONAL);
    if (cmd == CMD_CHANGE) {
        if (z->zoptset.test(KW_TO_SECOND))
            append_echo(KW_TO_SECOND);
    } else {
        for (int k = 0; k < KW_COUNT; k++)
            if (z->zoptset.test(static_cast<size_t>(k)))
                append_echo(k);
    }
    z->cmdtext = saved;
    z->cmdlen = saved_len;
    *len = static_cast<int16_t>(n);
}

bool macro_expand()
{
    bool expanded = false;
    zstate_rec* z = zstate;
    // Without a macro defined no call can be found.
    if (z->macro_list == nullptr)
        return false;
    char* t = z->cmdtext.data();
    static const std::array<bool, 256> delims = [] {
        std::array<bool, 256> d{};
        for (const char* c = " ;,=><+-*/'\"():"; *c != '\0'; ++c)
            d[static_cast<unsigned char>(*c)] = true;
        return d;
    }();
    auto is_delim = [](char c) { return delims[static_cast<unsigned char>(c)]; };
    int pos = 1;
    while (pos + 2 <= z->cmdlen) {
        bool at_start = pos == 1 || is_delim(t[pos - 1]);
        if (!at_start || ascii_upper(t[pos]) != 'M' || ascii_upper(t[pos + 1]) != 'A' ||
            ascii_upper(t[pos + 2]) != 'C') {
            pos++;
            continue;
        }
        int name_start = pos + 3;
        int name_end = name_start;
        while (name_end <= z->cmdlen && !is_delim(t[name_end]))
            name_end++;
        int name_len = name_end - name_start;
        if (name_len < 1 || name_len > MACRO_NAME_LEN) {
            pos = name_end;
            continue;
        }
        char name[MACRO_NAME_LEN];
        std::memset(name, ' ', MACRO_NAME_LEN);
        for (int i = 0; i < name_len; i++)
            name[i] = ascii_upper(t[name_start + i]);
        const zmacro* m = z->macro_list;
        while (m && std::memcmp(m->name, name, MACRO_NAME_LEN) != 0)
            m = m->next;
        if (!m) {
            pos = name_end;
            continue;
        }
        char body[CMDTEXT_LEN];
        int16_t body_len = 0;
        int total = textblk_length(m->text);
        if (total > CMDTEXT_LEN - 1)
            return true;
        textblk_get(m->text, body, &body_len);
        int call_len = name_end - pos;
        int new_len = z->cmdlen - call_len + body_len;
        if (new_len > CMDTEXT_LEN - 2)
            return true;
        std::memmove(t + pos + body_len, t + name_end, static_cast<size_t>(z->cmdlen - name_end + 1));
        std::memcpy(t + pos, body, static_cast<size_t>(body_len));
        z->cmdlen = static_cast<int16_t>(new_len);
        cmdline_next_token();
        command_word_classify();
        pos += body_len;
        expanded = true;
    }
    return expanded;
}
