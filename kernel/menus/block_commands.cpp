// Block commands of a text source and the error recovery. Every open block is
// an entry of the control stack of zstate (kind = the opening command), which
// keeps the skip state, error-list length, label count and document flag in
// force when the block opened; the END commands put them back. The skip state
// says whether statements run (0), are skipped to the block's ELSe, RECover
// or END (1), or to its END (2); 3 and 4 belong to the label search of GOTo
// and are only carried along here.

#include "kernel/menus/block_commands.h"
#include "kernel/menus/menu_return.h"
#include "kernel/runtime/menu_try.h"

#include <cstring>

#include "kernel/menus/form_run.h"
#include "kernel/menus/forms.h"
#include "kernel/menus/menu_state.h"
#include "kernel/lang/cmd_echo.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/level_ops.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"

namespace {

constexpr int KW_PULLDOWN = 207;
constexpr int KW_REPRINT = 215;
constexpr int KW_UPDATE = 277;
constexpr int KW_TO = 265;
constexpr int KW_ALL = 2;
constexpr int KW_FILE = 107;
constexpr int KW_INCLUDE = 135;
constexpr int KW_INCLUDE2 = 136;
constexpr int KW_SECTION = 224;
constexpr int32_t CMD_ANGLE = 9;
constexpr int32_t CMD_CHANGE = 34;
constexpr int32_t CMD_DIAMETER = 73;
constexpr int32_t CMD_DISTANCE = 78;
constexpr int32_t CMD_DV = 92;
constexpr int32_t CMD_MVARIABLE = 225;
constexpr int32_t CMD_RADIUS = 277;
constexpr int32_t CMD_RECORD = 283;

zstate_rec* Z() { return zstate; }

int level_base()
{
    return zstate->levels[static_cast<size_t>(zstate->depth)].saved_act_depth;
}

// An entry opened at the current execution level is open.
bool entry_open()
{
    return zstate->act_depth > level_base() && zstate->act_depth >= 1;
}

act_record& top_entry()
{
    return zstate->act_stack[static_cast<size_t>(zstate->act_depth)];
}

void entry_pop()
{
    if (zstate->act_depth > 0)
        zstate->act_depth--;
}

void doc_flag_set(int value)
{
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr)
        doc->flag2 = static_cast<uint8_t>(value > 0 ? 1 : 0);
}

// First position of a word at or after p of the command text; 0 when none.
int word_at_or_after(int p)
{
    const zstate_rec* z = zstate;
    const int end = z->cmdlen;
    const char* t = z->cmdtext.data();
    if (p < 1)
        p = 1;
    while (p <= end && t[p] == ' ')
        p++;
    return p <= end ? p : 0;
}

// Position after the word that starts at p.
int word_end(int p)
{
    const zstate_rec* z = zstate;
    while (p <= z->cmdlen && z->cmdtext[static_cast<size_t>(p)] != ' ')
        p++;
    return p;
}

// The first argument of the statement (0 when none).
int first_argument()
{
    return word_at_or_after(zstate->tok_end);
}

// ACTion, ASSist, MINIt, PREACTION: a one-statement block on the same line is
// dispatched as it stands; otherwise the block is opened and, when it is met
// in the flow, skipped while its handler records where it begins.
void block_opener(uint8_t* done)
{
    zstate_rec* z = Z();
    z->zoptset.reset();
    int p = first_argument();
    if (p != 0) {
        int e = word_end(p);
        int k = KW_NONE;
        keyword_find_span(p, e - 1, &k);
        if (k == KW_REPRINT || k == KW_UPDATE || k == KW_PULLDOWN) {
            z->zoptset.set(static_cast<size_t>(k));
            p = word_at_or_after(e);
        }
    }
    z->args_start = static_cast<int16_t>(p);
    if (p != 0) {
        if (z->skip_state == 0)
            *done = 1;
        return;
    }
    act_record_push();
    if (!msgcode_ok())
        return;
    if (z->skip_state == 0) {
        z->skip_state = 1;
        *done = 1;
    } else if (z->skip_state != 3) {
        z->skip_state = 2;
    }
}

// DEFSUBrout: the statement is compiled and run at once, so that its handler
// records the routine; then the block opens and its body is skipped. A
// statement that does not compile opens no block (the open block would take
// its code as a TRY without codes does).
void defsub_opener(uint8_t* done)
{
    zstate_rec* z = Z();
    if (z->skip_state == 0) {
        command_compile_run(STMT_COMMAND, 1, done);
        if (!msgcode_ok()) {
            *done = 0;
            return;
        }
    }
    act_record_push();
    if (!msgcode_ok()) {
        *done = 0;
        return;
    }
    if (z->skip_state == 0)
        z->skip_state = 1;
    else if (z->skip_state != 3)
        z->skip_state = 2;
}

// Blanks positions 1 .. n of the command text t. The word before a
// condition is short: up to eight bytes are blanked by one word-sized store
// of the bytes read there, without a call of memset.
void text_head_blank(char* t, int n)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    static_assert(CMDTEXT_LEN >= 9, "the word store stays inside the command text");
    // The bytes of the first n positions, for n = 0 .. 8.
    static constexpr uint64_t head[9] = {0,
                                         0xff,
                                         0xffff,
                                         0xffffff,
                                         0xffffffff,
                                         0xffffffffff,
                                         0xffffffffffff,
                                         0xffffffffffffff,
                                         0xffffffffffffffff};
    if (n >= 0 && n <= 8) {
        uint64_t w = 0;
        std::memcpy(&w, t + 1, sizeof w);
        const uint64_t mask = head[n];
        w = (w & ~mask) | (uint64_t{0x2020202020202020} & mask);
        std::memcpy(t + 1, &w, sizeof w);
        return;
    }
#endif
    for (int i = 1; i <= n; i++)
        t[i] = ' ';
}

void if_command(const zkeptlink* link = nullptr)
{
    zstate_rec* z = Z();
    int32_t before = z->skip_state;
    act_record_push();
    if (!msgcode_ok())
        return;
    if (before != 0) {
        if (before != 3)
            z->skip_state = 2;
        return;
    }
    int p = first_argument();
    if (p == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    text_head_blank(z->cmdtext.data(), p - 1);
    z->frontend.lpvar_pending = 0;
    uint8_t run_done = 0;
    argument_compile_run(link, STMT_CONDITION, &run_done);
    if (z->frontend.lpvar_pending > 0) {
        // A condition may not use LPVAR values.
        msgcode_set("LPVARI");
        return;
    }
    if (!msgcode_ok())
        return;
    if (z->value_top >= 1) {
        float v = z->value_stack[static_cast<size_t>(z->value_top)];
        z->value_top--;
        if (v == 0.0f)
            z->skip_state = 1;
    }
}

// ELSe and RECover turn from one branch of the innermost block to the other.
void branch_switch(act_record& entry, bool recover)
{
    zstate_rec* z = Z();
    z->aer_depth = entry.aer_depth;
    if (z->skip_state == 1) {
        z->skip_state = 0;
        if (recover)
            doc_flag_set(entry.trap_flag);
    } else if (z->skip_state == 0) {
        z->skip_state = 2;
    } else if (z->skip_state == 4) {
        entry.skip_state = 4;
        z->skip_state = 2;
    }
}

void else_command()
{
    if (!entry_open()) {
        msgcode_set("AENDIF");
        return;
    }
    act_record& e = top_entry();
    if (e.command != CMD_IF) {
        msgcode_set("AAELSE");
        return;
    }
    branch_switch(e, false);
}

void recover_command()
{
    if (!entry_open()) {
        msgcode_set("AENDTR");
        return;
    }
    act_record& e = top_entry();
    if (e.command != CMD_TRY) {
        msgcode_set("ARECOV");
        return;
    }
    e.command = CMD_RECOVER;
    branch_switch(e, true);
}

void try_command()
{
    zstate_rec* z = Z();
    int32_t before = z->skip_state;
    act_record_push();
    if (!msgcode_ok())
        return;
    if (before == 1 || before == 2 || before == 4) {
        z->skip_state = 2;
        return;
    }
    doc_flag_set(0);
    trap_codes_read();
    if (!msgcode_ok())
        entry_pop();
}

// An END statement with no block of its own at this level ends the level:
// the subroutine or one-statement action returns to where it was called.
void end_leaves_level(uint8_t* done)
{
    if (entry_open())
        return;
    msgcode_clear();
    *done = 1;
    level_unwind_all(0, 0, 1);
}

// Closes the innermost block after its END statement.
void block_close(bool restore_doc)
{
    zstate_rec* z = Z();
    act_record& e = top_entry();
    if (z->skip_state != 3 && z->skip_state != 4)
        z->skip_state = e.skip_state;
    z->aer_depth = e.aer_depth;
    if (restore_doc)
        doc_flag_set(e.trap_flag);
    entry_pop();
}

int32_t opener_of(int32_t end_command)
{
    switch (end_command) {
    case CMD_ENDACTION: return CMD_ACTION;
    case CMD_ENDASSIST: return CMD_ASSIST;
    case CMD_ENDIF: return CMD_IF;
    case CMD_ENDINIT: return CMD_MINIT;
    case CMD_ENDSUB: return CMD_DEFSUB;
    default: return -1;
    }
}

void end_command(uint8_t* done)
{
    zstate_rec* z = Z();
    int32_t cmd = z->command;
    // The usual ENDIf closes the IF opened at this level and has nothing
    // after its word: the check below would find the same in more steps.
    if (cmd == CMD_ENDIF && msgcode_ok() && entry_open() && top_entry().command == CMD_IF &&
        z->tok_end > z->cmdlen) {
        z->label_count = top_entry().label_count;
        block_close(false);
        return;
    }
    structure_check(opener_of(cmd));
    if (msgcode_ok()) {
        bool skipping = z->skip_state != 0;
        block_close(cmd != CMD_ENDIF && !skipping);
        // A form opened next knows that an initialisation block preceded it.
        if (cmd == CMD_ENDINIT && menustate != nullptr)
            menustate->last_form_cmd = CMD_ENDINIT;
        return;
    }
    if (cmd != CMD_ENDIF)
        end_leaves_level(done);
}

void endtry_command(uint8_t* done)
{
    zstate_rec* z = Z();
    structure_check(CMD_RECOVER);
    if (!msgcode_ok() && !msgcode_is("UIDSUR")) {
        msgcode_clear();
        structure_check(CMD_TRY);
    }
    if (msgcode_ok()) {
        act_record& e = top_entry();
        int32_t state = (z->skip_state == 3 || z->skip_state == 4) ? z->skip_state : e.skip_state;
        block_close(state == 0);
        return;
    }
    end_leaves_level(done);
}

bool form_entry(int32_t kind)
{
    return kind == ENTRY_FORM_DEF || kind == ENTRY_FORM_RUN || kind == ENTRY_FORM_READ;
}

void mtitle_command(uint8_t* done)
{
    zstate_rec* z = Z();
    if (menustate != nullptr && menustate->level > 0) {
        if (entry_open() && form_entry(top_entry().command)) {
            // The open form is entered again.
            if (top_entry().command == ENTRY_FORM_DEF && top_entry().line != z->line_number) {
                msgcode_set("AENDME");
                return;
            }
            command_compile_run(STMT_COMMAND, 1, done);
            return;
        }
        if (!entry_open()) {
            for (int d = z->act_depth; d >= 1; d--) {
                if (z->act_stack[static_cast<size_t>(d)].command == ENTRY_FORM_DEF) {
                    msgcode_set("AENDME");
                    return;
                }
            }
        }
    }
    act_record_push();
    if (!msgcode_ok())
        return;
    top_entry().command = ENTRY_FORM_DEF;
    top_entry().block_pos = static_cast<int32_t>(z->line_number) * 256;
    if (z->skip_state != 0)
        return;
    command_compile_run(STMT_COMMAND, 1, done);
    if (msgcode_ok())
        menulevel_push();
    if (!msgcode_ok()) {
        *done = 0;
        entry_pop();
    }
}

void endmenu_command()
{
    if (zstate->skip_state != 0) {
        if (entry_open())
            entry_pop();
        return;
    }
    form_definition_end();
}

// Appends the echo of keyword k (290: the positional arguments) to text.
void echo_append(int k, char* text, int* len)
{
    zstate_rec* z = Z();
    std::array<char, CMDTEXT_LEN + 1> saved = z->cmdtext;
    int16_t saved_len = z->cmdlen;
    zmsgcode saved_code = z->msgcode;
    cmdecho_append_keyword(k, doc_unit_factor());
    int l = z->cmdlen;
    if (l > 0 && *len + 1 + l <= CMDTEXT_LEN - 1) {
        if (*len > 0)
            text[(*len)++] = ' ';
        std::memcpy(text + *len, z->cmdtext.data() + 1, static_cast<size_t>(l));
        *len += l;
    }
    z->cmdtext = saved;
    z->cmdlen = saved_len;
    z->msgcode = saved_code;
}

bool keyword_in_group1(int k)
{
    if (k == KW_ALL || k == KW_FILE || k == KW_INCLUDE || k == KW_INCLUDE2 || k == KW_SECTION)
        return true;
    const char* w = keyword_table[k].word;
    size_t n = field_len(w, 10);
    return n > 0 && w[n - 1] == 's';
}

void trace_line(const char* text)
{
    console_select_log();
    console_write_line(text);
    console_select_saved();
}

}  // namespace

void structured_command_text(uint8_t* done)
{
    *done = 0;
    const int32_t cmd = zstate->command;
    // IF and ENDIf are the statements of every loop: they go first.
    if (cmd == CMD_IF) {
        if_command();
        return;
    }
    if (cmd == CMD_ENDIF) {
        end_command(done);
        return;
    }
    switch (cmd) {
    case CMD_ACTION:
    case CMD_ASSIST:
    case CMD_MINIT:
    case CMD_PREACTION:
        block_opener(done);
        break;
    case CMD_DEFSUB:
        defsub_opener(done);
        break;
    case CMD_IF:
        if_command();
        break;
    case CMD_ELSE:
        else_command();
        break;
    case CMD_RECOVER:
        recover_command();
        break;
    case CMD_TRY:
        try_command();
        break;
    case CMD_ENDACTION:
    case CMD_ENDASSIST:
    case CMD_ENDIF:
    case CMD_ENDINIT:
    case CMD_ENDSUB:
        end_command(done);
        break;
    case CMD_ENDTRY:
        endtry_command(done);
        break;
    case CMD_MTITLE:
        mtitle_command(done);
        break;
    case CMD_ENDMENU:
        endmenu_command();
        break;
    default:
        break;
    }
}

void if_command_text(const zkeptlink* link)
{
    if_command(link);
}

void endif_command_text(uint8_t* done)
{
    // The usual ENDIf of end_command in one pass over the entry: it closes
    // the IF opened at this level and has nothing after its word.
    zstate_rec* z = zstate;
    const int16_t depth = z->act_depth;
    if (z->command == CMD_ENDIF && msgcode_ok() && depth >= 1 && depth > z->levels[static_cast<size_t>(z->depth)].saved_act_depth &&
        z->tok_end > z->cmdlen) {
        act_record& e = z->act_stack[static_cast<size_t>(depth)];
        if (e.command == CMD_IF) {
            z->label_count = e.label_count;
            if (z->skip_state != 3 && z->skip_state != 4)
                z->skip_state = e.skip_state;
            z->aer_depth = e.aer_depth;
            z->act_depth = static_cast<int16_t>(depth - 1);
            return;
        }
    }
    end_command(done);
}

void structure_check(int32_t opener)
{
    zstate_rec* z = Z();
    bool match = false;
    if (entry_open()) {
        int32_t kind = top_entry().command;
        match = kind == opener || (opener == CMD_ACTION && kind == CMD_PREACTION);
    }
    if (!match) {
        structure_mismatch_code(z->command);
        return;
    }
    z->label_count = top_entry().label_count;
    int p = first_argument();
    if (p != 0) {
        msgcode_set("UIDSUR");
        z->msgcol = static_cast<int16_t>(p);
    }
}

bool level_runs_code(int level)
{
    const zstate_rec* z = zstate;
    if (level <= 0 || level >= LEVEL_COUNT)
        return false;
    int unit = z->levels[static_cast<size_t>(level)].file_code;
    if (unit == 0)
        return true;
    if (unit > FILECODE_COUNT)
        return false;
    int state = z->blockfiles.files[static_cast<size_t>(unit)].open_state;
    return state == FOPEN_BLOCK || state == FOPEN_BLOCK_WS;
}

namespace {

bool code_matches(const zmsgcode& pattern, const zmsgcode& code)
{
    for (int i = 0; i < MSGCODE_LEN; i++) {
        char p = pattern[static_cast<size_t>(i)];
        if (p != '?' && p != code[static_cast<size_t>(i)])
            return false;
    }
    return true;
}

// The error-list entries that the block at depth d added itself: from its
// saved length up to the length saved by the block above it (or the list's end).
void own_codes(int d, int* first, int* last)
{
    const zstate_rec* z = zstate;
    *first = z->act_stack[static_cast<size_t>(d)].aer_depth + 1;
    *last = d < z->act_depth ? z->act_stack[static_cast<size_t>(d + 1)].aer_depth : z->aer_depth;
    if (*last > AER_CODES_MAX)
        *last = AER_CODES_MAX;
}

bool try_takes(int d, const zmsgcode& code)
{
    int first = 0;
    int last = 0;
    own_codes(d, &first, &last);
    if (last < first)
        return code[0] != 'Z';
    for (int i = first; i <= last; i++)
        if (code_matches(zstate->aer_codes[static_cast<size_t>(i)], code))
            return true;
    return false;
}

// A TRY (or an ASSist, DEFSUBrout or PREACTION block) at depth d took the code.
void try_recovery(int16_t level, int d)
{
    zstate_rec* z = Z();
    act_record& e = z->act_stack[static_cast<size_t>(d)];
    if (level_runs_code(level)) {
        z->aer_depth = e.aer_depth;
        doc_flag_set(e.trap_flag);
        z->levels[static_cast<size_t>(level)].position = e.code_end;
        z->act_depth = static_cast<int16_t>(d - 1);
        return;
    }
    if (d == z->act_depth) {
        z->skip_state = 1;
        return;
    }
    z->act_stack[static_cast<size_t>(d + 1)].skip_state = 1;
    for (int i = d + 2; i <= z->act_depth; i++)
        z->act_stack[static_cast<size_t>(i)].skip_state = 2;
    z->skip_state = 2;
}

// A form action block at depth d took the code: the form takes it as its
// saved code and resumes.
void action_recovery(int d, const zmsgcode& code)
{
    zstate_rec* z = Z();
    act_record& e = z->act_stack[static_cast<size_t>(d)];
    if (menustate != nullptr)
        menustate->saved_code = code;
    z->skip_state = 0;
    z->aer_depth = e.aer_depth;
    form_resume();
    e.command = ENTRY_FORM_RUN;
    // A menu try point set at or above the taking structure is gone back to.
    if (z->menu_try.mark != 0 && z->menu_try.mark >= d)
        cmd_mrecover();
    undo_step_cancel_level(current_doc_get());
}

}  // namespace

void error_recover(int16_t level, uint8_t replay)
{
    (void)replay;
    zstate_rec* z = Z();
    if (msgcode_ok() || level < 0 || level >= LEVEL_COUNT)
        return;
    int base = z->levels[static_cast<size_t>(level)].saved_act_depth;
    if (z->act_depth > base && z->act_depth >= 1 && top_entry().skip_state != 2) {
        bool compiled = level_runs_code(level);
        for (int d = z->act_depth; d > base && d >= 1; d--) {
            const zmsgcode code = z->msgcode;
            int32_t kind = z->act_stack[static_cast<size_t>(d)].command;
            if (kind == ENTRY_FORM_DEF || kind == ENTRY_FORM_RUN) {
                if (compiled || z->skip_state == 0) {
                    if (menustate != nullptr && menustate->level > 0) {
                        menulevel_pop();
                        z->msgcode = code;
                    } else {
                        console_write_line("**Menu recovery error");
                    }
                }
                continue;
            }
            if (kind == CMD_IF || kind == CMD_MINIT || kind == CMD_RECOVER)
                continue;
            if (code[0] == 'A')
                continue;
            bool takes = kind == CMD_ACTION ? !code_equal(code, "ZZSTOP") : try_takes(d, code);
            if (!takes)
                continue;
            z->saved_code = code;
            z->saved_code_flag = 1;
            msgcode_clear();
            if (kind == CMD_ACTION)
                action_recovery(d, code);
            else
                try_recovery(level, d);
            return;
        }
    }
    if (level == 0 && !msgcode_ok())
        z->line_column = z->source_len;
}

// Only the measuring commands (ANGle, DIAmeter, DIStance, RADius) have
// dimension errors that a program may skip. Taken for every command, the test
// would let a program go on after any command that failed with one of these
// codes ("Line does not exist" from CLIPIMAGE, say) as if it had worked, so
// the command is tested as well as the code.
bool dimension_error_skippable(const char* code6)
{
    zstate_rec* z = Z();
    static const char* const codes[] = {"UILNEX", "UIDZER", "UILARC", "UILSHT", "UINPLL"};
    bool dimension = false;
    for (const char* c : codes)
        if (std::memcmp(c, code6, MSGCODE_LEN) == 0)
            dimension = true;
    int32_t cmd = z->command;
    if (!dimension || !(cmd == CMD_ANGLE || cmd == CMD_DIAMETER || cmd == CMD_DISTANCE || cmd == CMD_RADIUS))
        return false;
    bool skip = false;
    if (z->depth > 0) {
        // Codes listed with the innermost TRY of this level (or, without a
        // TRY, any code listed at this level) mean the program handles them.
        int base = level_base();
        int first = z->levels[static_cast<size_t>(z->depth)].saved_aer_depth + 1;
        int last = z->aer_depth;
        for (int d = z->act_depth; d > base && d >= 1; d--) {
            if (z->act_stack[static_cast<size_t>(d)].command == CMD_TRY) {
                own_codes(d, &first, &last);
                break;
            }
        }
        skip = last < first;
    } else {
        zdoc_tag* doc = current_doc_get();
        skip = doc != nullptr && doc->flag2 != 0;
    }
    if (skip && z->trace.command_trace && cmd >= 0 && cmd < COMMAND_SET_BITS &&
        z->trace_set.test(static_cast<size_t>(cmd)))
        trace_line("Dimension error skipped");
    return skip;
}

void echo_keyword(int k, char* text, int* len)
{
    if (k < 0 || k >= KW_COUNT || !zstate->zoptset.test(static_cast<size_t>(k)))
        return;
    echo_append(k, text, len);
}

void echo_keyword_group(int g, char* text, int* len)
{
    for (int k = 0; k < KW_COUNT; k++) {
        if (k == KW_TO || keyword_in_group1(k) != (g == 1))
            continue;
        echo_keyword(k, text, len);
    }
}

void command_trace_echo()
{
    zstate_rec* z = Z();
    int32_t cmd = z->command;
    if (!z->trace.command_trace || cmd < 0 || cmd >= COMMAND_SET_BITS || !z->trace_set.test(static_cast<size_t>(cmd)))
        return;
    char text[CMDTEXT_LEN];
    int len = 0;
    if (cmd < CMD_KEYWORD_STMT) {
        // The command word is echoed as its abbreviation: the letters up to
        // its last capital or digit ("LIS" for LISt, "CHA" for CHAnge).
        const char* w = command_table[cmd].word;
        int full = static_cast<int>(field_len(w, 10));
        int abbrev = 0;
        for (int i = 0; i < full; i++)
            if ((w[i] >= 'A' && w[i] <= 'Z') || (w[i] >= '0' && w[i] <= '9'))
                abbrev = i + 1;
        for (int i = 0; i < abbrev; i++)
            text[len++] = ascii_upper(w[i]);
    }
    if (z->zoptset.test(OPTARG_POSITIONAL) || cmd == CMD_DV || cmd == CMD_MVARIABLE || cmd == CMD_RECORD)
        echo_append(OPTARG_POSITIONAL, text, &len);
    if (cmd == CMD_CHANGE) {
        echo_keyword_group(1, text, &len);
        echo_keyword(KW_TO, text, &len);
        echo_keyword_group(0, text, &len);
    } else {
        for (int k = 0; k < KW_COUNT; k++)
            echo_keyword(k, text, &len);
    }
    text[len] = '\0';
    trace_line(text);
    if (z->trace.step)
        trace_prompt();
}

void form_resume_after()
{
    zstate_rec* z = Z();
    if (z->act_depth < 1)
        return;
    int32_t a = top_entry().action_addr;
    if (level_runs_code(z->depth))
        z->levels[static_cast<size_t>(z->depth)].position = a + 1;
    else if (z->depth > 0)
        level_source_seek(a / 256, 4095);
}

void form_resume()
{
    zstate_rec* z = Z();
    if (z->act_depth < 1)
        return;
    const act_record& e = top_entry();
    const zmenulevel* lv = menulevel_current();
    bool draw = lv != nullptr && (lv->display == 1 || lv->display == 2);
    int32_t a = draw ? e.block_pos : e.action_addr;
    if (level_runs_code(z->depth))
        z->levels[static_cast<size_t>(z->depth)].position = a;
    else if (z->depth > 0)
        level_source_seek(a / 256, a % 256);
}

void form_end_read()
{
    zstate_rec* z = Z();
    cmdtext_restore();
    tokens_reset();
    form_resume();
    bool bracketed = false;
    bool whole = true;
    zicodewriter kept = z->writer;
    stmt_compile(STMT_COMMAND, false, &bracketed, &whole);
    z->writer = kept;
    if (z->act_depth >= 1)
        top_entry().command = ENTRY_FORM_RUN;
    if (!msgcode_ok() && menustate != nullptr) {
        menustate->saved_code = z->msgcode;
        msgcode_clear();
    }
}

void form_unwind_pop()
{
    form_resume_after();
    menulevel_pop();
    entry_pop();
}

void menu_entry_unwound(const act_record* entry)
{
    if (entry != nullptr && (entry->command == ENTRY_FORM_DEF || entry->command == ENTRY_FORM_RUN))
        menulevel_pop();
}

void menu_blocks_close()
{
    zstate_rec* z = Z();
    int base = level_base();
    while (z->act_depth > base && z->act_depth >= 1) {
        menu_entry_unwound(&top_entry());
        z->act_depth--;
    }
}

void form_action_end(bool cont)
{
    if (!cont || !entry_open())
        return;
    act_record& e = top_entry();
    if (e.command == CMD_ACTION)
        e.command = ENTRY_FORM_RUN;
    // A soft key that the block left pending (MSEEd) is the form's next
    // choice; a field or a key left over puts the cursor there.
    zmenustate* m = menustate;
    int16_t key = m != nullptr ? m->preset_key : 0;
    if (key > 200) {
        m->preset_key = 0;
        const int level = m->level;
        uint8_t again = 0;
        uint8_t done = 0;
        uint8_t carry_on = 0;
        menu_return_action(1, 0, key, &again, &done, &carry_on);
        if (!carry_on || m->level != level || !entry_open())
            return;
        m->preset_key = key;
    }
    form_apply_preset();
    form_resume();
}

void menu_op_begin(zexeccontext* ctx)
{
    zstate_rec* z = Z();
    if (z->act_depth >= 1 && top_entry().command == ENTRY_FORM_DEF) {
        msgcode_set("AENDME");
        return;
    }
    push_act_level(CMD_MTITLE, ctx);
    if (!msgcode_ok())
        return;
    top_entry().command = ENTRY_FORM_DEF;
    top_entry().block_pos = *ctx->position;
    z->command = CMD_MTITLE;
    menulevel_push();
}
