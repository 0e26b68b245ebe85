// Command fetch: where the next statement comes from, the structured commands
// that the fetch handles itself (GOTo, LABel, RETurn), the structure and label
// bookkeeping that the block-command step uses, macro expansion and the trace
// echo of a command.

#include "kernel/lang/fetch.h"

#include <cmath>
#include <cstring>

#include "kernel/lang/cmd_echo.h"
#include "kernel/lang/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/numfmt.h"
#include "kernel/lang/text_routines.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/textchain.h"

// Keeps the label, block and trap-code records of structured commands and rewrites or echoes the
// command text, all in the shared zstate. Failures are reported through the message code, not a
// return value, so callers have to test it. The record stacks are filled from index 1, with the
// depth or count naming the last used entry. Echoing borrows the command text and puts it back,
// whereas macro expansion changes it for good and reads the command word again. The step pointer
// starts null and must be assigned before it is called.
structured_step_fn structured_command_step = nullptr;

namespace {

// The CMD values are compared with the number that indexes command_table, so they must follow that
// table's order; KW_TO_SECOND is likewise a bit position in zoptset.
constexpr int CMD_CHANGE = 34;
constexpr int CMD_DV = 92;
constexpr int CMD_MVARIABLE = 225;
constexpr int CMD_RECORD = 283;
constexpr int KW_TO_SECOND = 265;
constexpr int MACRO_NAME_LEN = 10;

}  // namespace

bool command_is_structured(int32_t c)
{
    switch (c) {
    case CMD_ACTION: case CMD_ASSIST: case CMD_DEFSUB: case CMD_ELSE: case CMD_ENDACTION:
    case CMD_ENDASSIST: case CMD_ENDIF: case CMD_ENDINIT: case CMD_ENDMENU: case CMD_ENDSUB:
    case CMD_ENDTRY: case CMD_GOTO: case CMD_IF: case CMD_LABEL: case CMD_MINIT:
    case CMD_MTITLE: case CMD_PREACTION: case CMD_RECOVER: case CMD_RETURN: case CMD_TRY:
        return true;
    default:
        return false;
    }
}

void label_record()
{
    zstate_rec* z = zstate;
    int16_t number = 0;
    token_parse_int16(&number);
    // A failed number parse keeps its own message code and records nothing.
    if (!msgcode_ok())
        return;
    if (z->label_count >= LABEL_MAX) {
        msgcode_set("ALBLEV");
        return;
    }
    // Incrementing first leaves slot 0 unused, so both arrays need LABEL_MAX + 1 entries. Value
    // and line share an index, and a repeated label number simply gets a second entry.
    z->label_count++;
    z->label_values[static_cast<size_t>(z->label_count)] = number;
    z->label_lines[static_cast<size_t>(z->label_count)] = z->line_number;
}

void act_record_push()
{
    zstate_rec* z = zstate;
    if (z->act_depth >= ACT_DEPTH_MAX) {
        msgcode_set("ACTLEV");
        return;
    }
    z->act_depth++;
    act_record& r = z->act_stack[static_cast<size_t>(z->act_depth)];
    // Clears what an earlier block at the same depth left in the slot.
    r = act_record{};
    r.command = z->command;
    r.line = z->line_number;
    // These snapshot the trap and label counts at the time of the push; entries numbered above
    // them were added later.
    r.aer_depth = z->aer_depth;
    r.label_count = z->label_count;
    zdoc_tag* doc = current_doc_get();
    r.trap_flag = doc ? doc->flag2 : 0;
    // The state is saved before it changes: 4 is stored as 4 and the live state then becomes 2,
    // while 3 is stored as 0 and stays 3.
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
    // Stops at the end of the text or at the first error; codes accepted before the error stay on
    // the list.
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
        // The word is stored and counted before its pattern is checked, so a message code set by
        // the check ends the loop with the entry already in place.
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
        // Words of up to six characters are echoed whole; longer ones are cut after their last
        // capital or digit, so a word spelled MAXimum gives MAX.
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
        // An echo that does not fit is left out whole, never cut; a shorter one later may still be
        // added. The 1 reserves the separating blank.
        if (n + 1 + l > CMDTEXT_LEN - 1)
            return;
        if (n > 0)
            text[n++] = ' ';
        std::memcpy(text + n, z->cmdtext.data() + 1, static_cast<size_t>(l));
        n += l;
    };
    // These three commands echo their positional part even when its option bit is not set.
    if (z->zoptset.test(OPTARG_POSITIONAL) || cmd == CMD_DV || cmd == CMD_MVARIABLE || cmd == CMD_RECORD)
        append_echo(OPTARG_POSITIONAL);
    if (cmd == CMD_CHANGE) {
        if (z->zoptset.test(KW_TO_SECOND))
            append_echo(KW_TO_SECOND);
    } else {
        // Keywords come out in number order, not in the order they were typed.
        for (int k = 0; k < KW_COUNT; k++)
            if (z->zoptset.test(static_cast<size_t>(k)))
                append_echo(k);
    }
    z->cmdtext = saved;
    z->cmdlen = saved_len;
    *len = static_cast<int16_t>(n);
}

void macro_expand()
{
    zstate_rec* z = zstate;
    char* t = z->cmdtext.data();
    auto is_delim = [](char c) {
        // strchr also finds the terminating zero of its list, so a zero character has to be
        // excluded separately.
        return std::strchr(" ;,=><+-*/'\"():", c) != nullptr && c != '\0';
    };
    int pos = 1;
    while (pos + 2 <= z->cmdlen) {
        // MAC counts only at the start of a word, so the same letters inside a longer word are
        // left alone.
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
        // A bare MAC or an overlong name stays as ordinary text, as does an unknown macro below.
        if (name_len < 1 || name_len > MACRO_NAME_LEN) {
            pos = name_end;
            continue;
        }
        char name[MACRO_NAME_LEN];
        std::memset(name, ' ', MACRO_NAME_LEN);
        for (int i = 0; i < name_len; i++)
            name[i] = ascii_upper(t[name_start + i]);
        const zmacro* m = z->macro_list;
        // Both names are blank-padded to ten characters and compared whole, so BOX does not match
        // BOX1; the first match in the list wins.
        while (m && std::memcmp(m->name, name, MACRO_NAME_LEN) != 0)
            m = m->next;
        if (!m) {
            pos = name_end;
            continue;
        }
        char body[CMDTEXT_LEN];
        int16_t body_len = 0;
        int total = textblk_length(m->text);
        // Tested before the copy because body has a fixed size. Returning here keeps any
        // replacements already made and sets no message code.
        if (total > CMDTEXT_LEN - 1)
            return;
        textblk_get(m->text, body, &body_len);
        int call_len = name_end - pos;
        // With a text of 12, a call of 4 and a body of 10, the new length is 18.
        int new_len = z->cmdlen - call_len + body_len;
        if (new_len > CMDTEXT_LEN - 2)
            return;
        // The tail must move before the body is copied over it, and the ranges may overlap, hence
        // memmove. A call that ends the text has name_end at cmdlen + 1, so nothing is moved.
        std::memmove(t + pos + body_len, t + name_end, static_cast<size_t>(z->cmdlen - name_end + 1));
        std::memcpy(t + pos, body, static_cast<size_t>(body_len));
        z->cmdlen = static_cast<int16_t>(new_len);
        // The replacement may have changed the command word itself, so token and command are
        // worked out again from the new text and length.
        cmdline_next_token();
        command_word_classify();
        // Continuing after the inserted body keeps macro calls inside it unexpanded, so a macro
        // that names itself cannot loop forever.
        pos += body_len;
    }
}
