// Argument form compilers: one routine per shape of argument text. Values
// are found through the separator marks that the option parser lays down;
// each value is compiled as a typed expression, a literal text, a variable
// reference or a constant. Only the routines that say so try a second
// reading after a failure; the others stop at the first code.

#include "kernel/lang/argform.h"

#include <cstring>

#include "kernel/lang/phrase_state.h"
#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/brackets.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/format_words.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/lang/option_keyargs.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/parser_service.h"
#include "kernel/lang/stmt_operands.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/zstate.h"

using namespace cmdno;

namespace {

// Turns the argument text of a command into intermediate code. The routines work on inclusive
// column spans of the shared command text: value_end and value_after step from value to value over
// the separator marks, which must already be laid, and kind_compile hands a value to the
// expression compiler. Failures travel through the shared message code, which is tested before
// more code is built on a result. Routines that try a second reading note the code position first
// and undo back to it. Where a form has several readings, an emitted number tells which one was
// taken.
bool is_alnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || char_is_digit(c);
}

// Position of the first separator mark in start..end-1 (strictly before the
// end), 0 when none.
int first_mark_before_end(int start, int end)
{
    for (int p = start; p < end; ++p)
        if (sepmark_at(p))
            return p;
    return 0;
}

// True when the span is a whole word of the list given as 10-character
// entries; the index of the entry, or -1.
int word_index(int start, int end, const char* const* entries, int count)
{
    // The entries are ten characters wide, so a longer span cannot be a whole word of the list.
    if (end < start || end - start + 1 > 10)
        return -1;
    for (int i = 0; i < count; ++i)
        if (keyword_match(start, end, entries[i]))
            return i;
    return -1;
}

}  // namespace

// ---- Values of a region -----------------------------------------------------------------

int region_trim(int start, int end)
{
    // Only the right end moves. A span of nothing but blanks gives start - 1, which callers
    // recognise as start > end.
    while (end >= start && cmd_char(end) == ' ')
        --end;
    return end;
}

int skip_blanks(int p, int end)
{
    // Runs to end + 1 when only blanks are left, which ends the callers' loops.
    while (p <= end && cmd_char(p) == ' ')
        ++p;
    return p;
}

int value_end(int start, int end)
{
    // The result is the last column of the value, not the mark. A mark on start itself gives start
    // - 1, so a result below start means an empty value; without a mark the value runs to the end.
    for (int p = start; p <= end; ++p)
        if (sepmark_at(p))
            return p - 1;
    return end;
}

int value_after(int value_last, int end)
{
    // The mark stands at value_last + 1, so the next value can begin at value_last + 2 at the
    // earliest. For a value that reaches the end this lies past the end and stops the caller's
    // loop.
    int p = skip_blanks(value_last + 2, end);
    if (value_last + 1 <= end && cmd_char(value_last + 1) == ',')
        return p;
    // A separating blank may be followed by the comma that separates.
    if (p <= end && cmd_char(p) == ',' && sepmark_at(p))
        p = skip_blanks(p + 1, end);
    return p;
}

int value_count(int start, int end)
{
    int n = 0;
    // Empty values are not counted: "A,,B" gives 2. Either branch of the step moves p forward, so
    // the loop ends.
    for (int p = skip_blanks(start, end); p <= end;) {
        int ve = value_end(p, end);
        if (ve >= p && region_trim(p, ve) >= p)
            ++n;
        p = ve >= p ? value_after(ve, end) : skip_blanks(p + 1, end);
    }
    return n;
}

void kind_compile(int start, int end, int kind)
{
    // Trailing blanks are cut here, so callers may pass a span that runs right up to the
    // separator.
    expr_compile_range_release(start, region_trim(start, end), kind);
}

// ---- Fixed counts ---------------------------------------------------------------------------

namespace {

// Compiles count values of kind, one after another, each but the last ended
// by a mark; "UIDMIS" at end when a mark is missing.
void args_count_compile(int start, int end, int kind, int count)
{
    for (; count > 1; --count) {
        // A mark on the last column does not count, because no value could follow it.
        int m = first_mark_before_end(start, end);
        if (m == 0) {
            cmd_fail("UIDMIS", end);
            return;
        }
        kind_compile(start, m - 1, kind);
        if (!msgcode_ok())
            return;
        start = value_after(m - 1, end);
    }
    // The last value takes the whole rest of the region, further marks included, so a surplus
    // value is left to the expression compiler to judge.
    kind_compile(start, end, kind);
}

}  // namespace

void args_pair_compile(int start, int end, int kind)
{
    args_count_compile(start, end, kind, 2);
}

void args_triple_compile(int start, int end, int kind)
{
    args_count_compile(start, end, kind, 3);
}

void args_quad_compile(int start, int end, int kind)
{
    args_count_compile(start, end, kind, 4);
}

void values_ints_text_compile(int start, int end)
{
    // Four values of kind 329 are required; whatever follows them is optional and compiled as one
    // value of kind 323.
    int p = skip_blanks(start, end);
    for (int i = 0; i < 4 && msgcode_ok(); ++i) {
        if (p > end) {
            cmd_fail("UIDMIS", end);
            return;
        }
        int ve = value_end(p, end);
        if (ve < p) {
            cmd_fail("UIDMIS", p);
            return;
        }
        kind_compile(p, ve, 329);
        p = value_after(ve, end);
    }
    if (msgcode_ok() && p <= end)
        kind_compile(p, end, 323);
}

// ---- Lists ----------------------------------------------------------------------------------

void value_list_retry_compile(int start, int end, int expected, int* count)
{
    *count = 0;
    end = region_trim(start, end);
    if (start > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    int p = skip_blanks(start, end);
    while (p <= end && msgcode_ok()) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        if (region_trim(p, ve) >= p) {
            ++*count;
            // Noted before the first reading so that a failed attempt can be taken back
            // completely.
            int32_t mark = icode_position();
            kind_compile(p, ve, 327);
            if (!msgcode_ok() && ve < end) {
                // The coordinate may be written as two numbers x,y.
                compile_attempt_undo(mark);
                // The second reading spans both values and the separator between them. For "10,20"
                // the first try covers "10" and the second covers "10,20", which still counts as
                // one.
                int q = value_after(ve, end);
                int ve2 = q <= end ? value_end(q, end) : end;
                if (ve2 < q)
                    ve2 = q;
                kind_compile(p, ve2, 327);
                // Moves the end past the second number, so that it is not compiled again as a
                // value of its own.
                ve = ve2;
            }
        }
        p = value_after(ve, end);
    }
    // An expected count of 0 or less accepts any number of values.
    if (!msgcode_ok() || expected <= 0)
        return;
    if (*count < expected)
        cmd_fail("UIDMIS", end);
    else if (*count > expected)
        cmd_fail("UIDSUR", end);
}

void value_list_count_compile(int start, int end, int kind, int* count)
{
    *count = 0;
    // Like the list above but with a single reading per value. The count is raised before the
    // value is compiled, so it includes one that fails.
    end = region_trim(start, end);
    if (start > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    for (int p = skip_blanks(start, end); p <= end && msgcode_ok();) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        if (region_trim(p, ve) >= p) {
            ++*count;
            kind_compile(p, ve, kind);
        }
        p = value_after(ve, end);
    }
}

void range_list_compile(int start, int end, int kind)
{
    end = region_trim(start, end);
    if (start > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    static zreflist list;   // one list at a time; the compile does not nest
    // The record is static and keeps the marks of the previous call, so it is cleared before use.
    std::memset(&list, 0, sizeof list);
    list.start = static_cast<int16_t>(start);
    list.end = static_cast<int16_t>(end);
    list.kind = kind;
    // The order matters: the marks are laid, the list is split at them, references share their
    // sections, the marks are checked, and only then is code produced. Each step after the split
    // runs only while no message code is set.
    range_marks(&list);
    reflist_split(&list);
    if (msgcode_ok() && list.count < 1)
        cmd_fail("UIDMIS", start);
    if (msgcode_ok() && kind == T_R)
        reflist_share_sections(&list);
    if (msgcode_ok())
        range_list_marks_check(&list);
    if (msgcode_ok())
        reflist_compile(&list);
}

// ---- Texts ----------------------------------------------------------------------------------

void text_arg_compile(int start, int end, bool upper, int max_length)
{
    end = region_trim(start, end);
    if (start > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    bool paren = false;
    bool bracket = false;
    int last_bracket = 0;
    // Every character is looked at, quoted ones included: an opening parenthesis anywhere in the
    // span makes the argument a text expression. That choice also comes before the one for
    // brackets.
    for (int p = start; p <= end; ++p) {
        if (cmd_char(p) == '(')
            paren = true;
        if (cmd_char(p) == '[') {
            bracket = true;
            last_bracket = p;
        }
    }
    if (cmd_char(start) == '&' || paren) {
        kind_compile(start, end, T_T);
        return;
    }
    if (bracket) {
        text_comma_check(last_bracket, start);
        if (!msgcode_ok())
            return;
    } else {
        // The limit is exclusive and counts any quotes: with max_length 260, at most 259
        // characters pass. It applies to plain texts only, not to expressions or texts with
        // brackets.
        if (end - start + 1 >= max_length) {
            cmd_fail("UIFLNG", start + max_length);
            return;
        }
        end = text_trim_end(zstate->cmdtext.data(), start, end);
        char q = cmd_char(start);
        if (q == '\'' || q == '"') {
            // A quoted text ends at its closing quote: whatever follows it
            // is not part of the text (it would otherwise become part of a
            // file name).
            int close = start;
            text_quote_skip(zstate->cmdtext.data(), end, &close);
            if (!msgcode_ok())
                return;
            // In 'abc' x the closing quote comes before the end, and the failure is placed on the
            // x.
            if (close < end) {
                int extra = close + 1;
                while (extra < end && cmd_char(extra) == ' ')
                    ++extra;
                cmd_fail("UIDSUR", extra);
                return;
            }
        }
        // A comma means a second argument where one text is expected. The test runs over quoted
        // texts as well.
        for (int p = start; p <= end; ++p) {
            if (cmd_char(p) == ',') {
                cmd_fail("UIDSUR", p + 1);
                return;
            }
        }
    }
    icode_emit_quoted(start, end, upper);
}

void text_arg_mark_compile(int start, int end, bool upper)
{
    text_arg_compile(start, end, upper, 260);
    // The operator works on the text emitted just before it, so it has to come second.
    if (msgcode_ok())
        icode_emit_op(OP_FILE_NAME);
}

void text_number_compile(int start, int end)
{
    int p = skip_blanks(start, end);
    int ve = value_end(p, end);
    // The first value is compiled as T_P and everything after its separator as one T_N.
    kind_compile(p, ve, T_P);
    if (msgcode_ok())
        kind_compile(value_after(ve, end), end, T_N);
}

void rule_end_compile(int start, int end)
{
    static const char* const WORDS[] = {"STArt     ", "END       ", "BOTHends  "};
    int s = skip_blanks(start, end);
    int e = region_trim(s, end);
    int i = word_index(s, e, WORDS, 3);
    // The words give 252, 253 and 254 in list order, so END yields 253; anything else is read as a
    // T_I expression.
    if (i >= 0)
        icode_emit_int(252 + i);
    else
        kind_compile(start, end, T_I);
}

void pen_args_compile(int start, int end)
{
    // The number of values decides the form: up to two are both T_I, a third is T_N and a fourth
    // is T_J.
    int n = value_count(start, end);
    if (n <= 2) {
        if (n == 2)
            args_pair_compile(start, end, T_I);
        else
            kind_compile(start, end, T_I);
        return;
    }
    static const int KINDS[] = {T_I, T_I, T_N, T_J};
    int p = skip_blanks(start, end);
    for (int i = 0; i < 4 && p <= end && msgcode_ok(); ++i) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            // Takes back the loop's increment, so that an empty value does not use up a kind.
            --i;
            continue;
        }
        if (i == 3 || (i == 2 && n == 3))
            ve = end;   // the last value takes the rest of the region
        kind_compile(p, ve, KINDS[i]);
        p = value_after(ve, end);
    }
}

// ---- Soft-key words --------------------------------------------------------------------------

void softkey_word_compile(int start, int end)
{
    static const char* const WORDS[] = {"ACCept    ", "CANcel    ", "OVErview  ", "NEXt      ",
                                        "PREvious  ", "RESet     ", "REInit    ", "ASSist    ",
                                        "UP        ", "DOWN      ", "ENTER     ", "DELETE    "};
    int s = skip_blanks(start, end);
    int e = region_trim(s, end);
    int i = word_index(s, e, WORDS, 12);
    if (i < 0) {
        cmd_fail("UIKNAM", e < s ? start : e);
        return;
    }
    // The codes run from 201 to 212 in the order of the table, so the table must not be reordered;
    // RESet, at index 5, gives 206.
    icode_emit_int(201 + i);
}

void softkey_list_compile(int start, int end)
{
    // Trailing commas are dropped along with the blanks. Between words only blanks separate, so a
    // comma inside the list stays part of its word.
    while (end >= start && (cmd_char(end) == ' ' || cmd_char(end) == ','))
        --end;
    for (int p = skip_blanks(start, end); p <= end && msgcode_ok();) {
        int e = p;
        while (e + 1 <= end && cmd_char(e + 1) != ' ')
            ++e;
        softkey_word_compile(p, e);
        // Places the failure on the last character of the word that caused it.
        if (!msgcode_ok())
            zstate->msgcol = static_cast<int16_t>(e);
        p = skip_blanks(e + 1, end);
    }
}

void axis_letters_compile(int start, int end)
{
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    if (p > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    int code = 0;
    for (; p <= end; p = skip_blanks(p, end)) {
        char c = cmd_upper(p);
        // X is bit 1 and Y is bit 2, so "XY" and "Y X" both give 3. A letter whose bit is already
        // set is refused, as is any other character.
        int bit = c == 'X' ? 1 : (c == 'Y' ? 2 : 0);
        if (bit == 0 || (code & bit) != 0) {
            cmd_fail("UIDINV", p);
            return;
        }
        code |= bit;
        ++p;
        if (p <= end && cmd_char(p) != ' ' && cmd_upper(p) != 'X' && cmd_upper(p) != 'Y') {
            cmd_fail("UIDINV", p);
            return;
        }
    }
    icode_emit_int(code);
}

// ---- Variable names --------------------------------------------------------------------------

void varref_emit(int start, int end, bool bracketed, const zvarname* name)
{
    // A bracketed name is compiled as an expression and turned into a reference at run time; the
    // classified name is used only in the other branch.
    if (bracketed) {
        expr_compile_bracketed(start, end);
        if (msgcode_ok())
            icode_emit_op(OP_REF_BY_NAME);
        return;
    }
    icode_emit_varref(OP_VAR_REF, name, start);
}

void varref_arg_compile(int start, int end)
{
    end = region_trim(start, end);
    int s = skip_blanks(start, end);
    if (s > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    bool bracketed = false;
    zvarname name{};
    varname_classify(s, end, &bracketed, &name);
    if (!msgcode_ok())
        return;
    // Only string variables are accepted here, bracketed names included, by the kind that the
    // classification reports.
    if (name.kind != VARKIND_STRING) {
        cmd_fail("UIVTYP", s);
        return;
    }
    varref_emit(s, end, bracketed, &name);
}

void varref_next_compile(int* position, int end, int* counter)
{
    int p = skip_blanks(*position, end);
    // Skips leading commas, so an empty place in the list neither fails nor counts.
    while (p <= end && cmd_char(p) == ',')
        p = skip_blanks(p + 1, end);
    if (p > end) {
        cmd_fail("UIDMIS", end);
        return;
    }
    int ve = region_trim(p, value_end(p, end));
    bool bracketed = false;
    zvarname name{};
    varname_classify(p, ve, &bracketed, &name);
    if (msgcode_ok())
        varref_emit(p, ve, bracketed, &name);
    // Position and counter move on even when the reference failed, so callers must test the
    // message code before going on. When nothing is left, both stay as they were.
    ++*counter;
    *position = value_after(value_end(p, end), end);
}

void varname_list_compile(int start, int end)
{
    end = region_trim(start, end);
    // The region has to begin on the name itself; a leading blank is treated as a missing
    // argument.
    if (start > end || cmd_char(start) == ' ') {
        cmd_fail("UIDMIS", start);
        return;
    }
    int command = zstate->command;
    // The command decides how many names fit: three, six or one. The single form also demands a
    // record variable, while the longer ones take any kind that classifies.
    int most = command == C_LOOK ? 3 : (command == C_LOOKSRULE ? 6 : 1);
    int p = start;
    int count = 0;
    if (most == 1) {
        int ve = region_trim(p, value_end(p, end));
        bool bracketed = false;
        zvarname name{};
        varname_classify(p, ve, &bracketed, &name);
        if (!msgcode_ok())
            return;
        if (name.kind != VARKIND_RECORD) {
            cmd_fail("UIVTYP", p);
            return;
        }
        varref_emit(p, ve, bracketed, &name);
        p = value_after(value_end(p, end), end);
    } else {
        while (count < most && p <= end && msgcode_ok())
            varref_next_compile(&p, end, &count);
    }
    // Text left after the permitted number of names is surplus.
    if (msgcode_ok() && skip_blanks(p, end) <= end)
        cmd_fail("UIDSUR", p);
}

void get_list_compile(int start, int end)
{
    end = region_trim(start, end);
    if (skip_blanks(start, end) > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    int count = 0;
    for (int p = skip_blanks(start, end); p <= end && msgcode_ok();) {
        // Ten variables fit; an eleventh fails at its own column before it is compiled.
        if (count >= 10) {
            cmd_fail("UIVNUM", p);
            return;
        }
        varref_next_compile(&p, end, &count);
        p = skip_blanks(p, end);
    }
}

void with_list_compile(int start, int end)
{
    end = region_trim(start, end);
    // An empty list is accepted and emits nothing.
    for (int p = skip_blanks(start, end); p <= end && msgcode_ok();) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        int e = region_trim(p, ve);
        bool bracketed = false;
        zvarname name{};
        // Each value may be read three ways: as a variable, then as T_N, then as T_T. All attempts
        // go back to this position, so only the code of the successful one remains.
        int32_t mark = icode_position();
        varname_classify(p, e, &bracketed, &name);
        if (msgcode_ok()) {
            varref_emit(p, e, bracketed, &name);
        } else {
            compile_attempt_undo(mark);
            kind_compile(p, e, T_N);
            bool text = false;
            if (!msgcode_ok()) {
                compile_attempt_undo(mark);
                kind_compile(p, e, T_T);
                text = true;
            }
            if (msgcode_ok()) {
                // An unnamed value: a reference without a name, of the
                // value's kind.
                zvarname unnamed{};
                unnamed.count = 1;
                unnamed.keys[0] = text ? 37 : 0;
                unnamed.kind = text ? VARKIND_STRING : VARKIND_REAL;
                // The value's code is already out; the unnamed reference follows it, so constants
                // and variables both end in a reference.
                icode_emit_varkeys(OP_VAR_REF, &unnamed);
            }
        }
        p = value_after(ve, end);
    }
}

void assign_list_compile(int start, int end)
{
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    if (p > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    while (p <= end && msgcode_ok()) {
        int eq = 0;
        // A negative result ends the compile. Otherwise it lies one past the item, and the
        // decrement below makes e the last column of the value.
        int e = name_value_item_scan(p, end, &eq);
        if (e < 0)
            return;
        --e;
        // Either there is no equals sign, or it stands first and no name precedes it.
        if (eq == 0 || eq == p) {
            cmd_fail("UIDINV", p);
            return;
        }
        bool bracketed = false;
        zvarname name{};
        varname_classify(p, eq - 1, &bracketed, &name);
        if (!msgcode_ok())
            return;
        // The target reference is emitted before the value, and the kind of the variable then
        // chooses whether the value is read as T_T or T_N.
        varref_emit(p, eq - 1, bracketed, &name);
        if (!msgcode_ok())
            return;
        if (eq + 1 > e) {
            cmd_fail("UIDMIS", eq);
            return;
        }
        kind_compile(eq + 1, e, name.kind == VARKIND_STRING ? T_T : T_N);
        p = skip_blanks(e + 1, end);
    }
}

// ---- Number formats -------------------------------------------------------------------------

void numformat_emit(int width_start, int width_end, int width, int dec_start, int dec_end, int decimals, char letter)
{
    // The code packs three parts: a multiple of 4096 for the letter, the width times 16, and the
    // decimals in the low four bits. Letter D with width 8 and 3 decimals gives 0 + 128 + 3 = 131.
    // Letters not listed keep 28672.
    int code = 28672;
    switch (letter) {
    case 'D': code = 0; break;
    case 'F': code = 4096; break;
    case 'Q': code = 8192; break;
    case '.': code = 12288; break;
    case '`': code = 16384; break;
    case 'f': code = 20480; break;
    case 'q': code = 24576; break;
    default: break;
    }
    // A positive start column means that the part is an expression; it is then left out of the
    // constant and added at run time. The range tests cover constants only: a width up to 132 is
    // at most 2112 and cannot reach the letter part.
    if (width_start <= 0) {
        if (width > 132 || width < 0) {
            cmd_fail("UIDVAL", width_end > 0 ? width_end : zstate->msgcol);
            return;
        }
        code += width * 16;
    }
    if (dec_start <= 0) {
        // 99 is accepted as a stand for no decimals and becomes 0 before the range test.
        if (decimals == 99)
            decimals = 0;
        if (decimals > 7 || decimals < 0) {
            cmd_fail("UIDVAL", dec_end > 0 ? dec_end : zstate->msgcol);
            return;
        }
        code += decimals;
    }
    icode_emit_int(code);
    // The constant is already emitted; the width follows, is multiplied by 16 and added to it. The
    // decimals below need no factor.
    if (width_start > 0 && msgcode_ok()) {
        kind_compile(width_start, width_end, T_I);
        icode_emit_int(16);
        icode_emit_op(OP_MULT);
        icode_emit_op(OP_ADD);
    }
    if (dec_start > 0 && msgcode_ok()) {
        kind_compile(dec_start, dec_end, T_I);
        icode_emit_op(OP_ADD);
    }
}

void numformat_compile(int start, int end)
{
    end = region_trim(start, end);
    int s = skip_blanks(start, end);
    if (s > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    znumfmt_spec spec{};
    numfmt_spec_parse(s, end, false, &spec);
    if (!msgcode_ok())
        return;
    // For width and decimals alike the parser delivers either a span or a constant, and the
    // emitter tells them apart by the start column.
    numformat_emit(spec.width_start, spec.width_end, spec.width, spec.dec_start, spec.dec_end, spec.decimals,
                   spec.letter);
}

void varformat_compile(int start, int end)
{
    end = region_trim(start, end);
    int s = skip_blanks(start, end);
    int colon = 0;
    // The first colon ends the name; a second one can only introduce decimals.
    for (int p = s; p <= end && colon == 0; ++p)
        if (cmd_char(p) == ':')
            colon = p;
    if (colon == 0 || colon == s) {
        cmd_fail("UIDMIS", end < s ? start : end);
        return;
    }
    bool bracketed = false;
    zvarname name{};
    varname_classify(s, colon - 1, &bracketed, &name);
    if (!msgcode_ok())
        return;
    if (name.kind == VARKIND_RECORD) {
        cmd_fail("UIVTYP", s);
        return;
    }
    // The reference goes out before the format code, so it must not be moved below the parsing of
    // the width.
    varref_emit(s, colon - 1, bracketed, &name);
    if (!msgcode_ok())
        return;
    int p = colon + 1;
    int width = 0;
    int digits = 0;
    // Six digits at most keep the number within an int; a seventh stays unread and is refused
    // below as a stray character.
    while (p <= end && char_is_digit(cmd_char(p)) && digits < 6) {
        width = width * 10 + (cmd_char(p) - '0');
        ++p;
        ++digits;
    }
    // The ending chooses the letter: "X:8" stays Q and gives 8192 + 128 = 8320, while "X:8:3"
    // becomes D and gives 131.
    char letter = 'Q';
    int decimals = 0;
    if (p <= end && cmd_char(p) == ':') {
        ++p;
        letter = 'D';
        digits = 0;
        while (p <= end && char_is_digit(cmd_char(p)) && digits < 6) {
            decimals = decimals * 10 + (cmd_char(p) - '0');
            ++p;
            ++digits;
        }
    } else if (p <= end && cmd_char(p) == '/') {
        letter = 'F';
        ++p;
    } else if (p <= end && cmd_char(p) == '`') {
        letter = '`';
        ++p;
    }
    if (p <= end) {
        cmd_fail("UIDINV", p);
        return;
    }
    if (width == 0 || width > 132 || decimals > 6) {
        cmd_fail("UIDVAL", end);
        return;
    }
    // The zero columns say that both width and decimals are constants.
    numformat_emit(0, 0, width, 0, 0, decimals, letter);
}

// ---- Paths, references and values -----------------------------------------------------------

void follow_path_compile(int start, int end)
{
    static const char* const WORDS[] = {"LEFTTO    ", "RIGHTTO   ", "LINETO    ",
                                        "ARCTHRO   ", "FOLARC    ", "FOLARCN   "};
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    if (p > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    int ve = value_end(p, end);
    kind_compile(p, ve, T_P);
    p = value_after(ve, end);
    int segments = 0;
    while (p <= end && msgcode_ok()) {
        int we = region_trim(p, value_end(p, end));
        int i = word_index(p, we, WORDS, 6);
        if (i < 0) {
            cmd_fail("UIDINV", p);
            return;
        }
        ++segments;
        // The segment code, 1 to 6 in table order, comes before its operands, whose kinds follow
        // from it.
        icode_emit_int(i + 1);
        p = value_after(value_end(p, end), end);
        // The first three words take one point, ARCTHRO takes two, and the last two take a T_R
        // followed by a point.
        int kinds[2] = {T_P, 0};
        if (i == 3)
            kinds[1] = T_P;
        if (i >= 4) {
            kinds[0] = T_R;
            kinds[1] = T_P;
        }
        for (int k = 0; k < 2 && kinds[k] != 0 && msgcode_ok(); ++k) {
            if (p > end) {
                cmd_fail("UIDMIS", end);
                return;
            }
            int oe = value_end(p, end);
            kind_compile(p, oe, kinds[k]);
            p = value_after(oe, end);
        }
    }
    // A start point alone is not a path.
    if (msgcode_ok() && segments == 0)
        cmd_fail("UIDMIS", end);
}

void refvalue_pair_compile(int start, int end, int* code)
{
    *code = 0;
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    int ve = value_end(p, end);
    // T_R is tried first, so a value that can be read both ways counts as T_R. The code adds 1
    // when the first value is a T_P, then 2 for a second T_R or 4 for a second T_P: a T_P followed
    // by a T_R gives 3.
    int32_t mark = icode_position();
    kind_compile(p, ve, T_R);
    if (!msgcode_ok()) {
        compile_attempt_undo(mark);
        kind_compile(p, ve, T_P);
        if (!msgcode_ok())
            return;
        *code = 1;
    }
    int q = value_after(ve, end);
    if (q > end)
        return;
    // A new position is taken after the first value, so that undoing the second keeps the first.
    mark = icode_position();
    kind_compile(q, end, T_R);
    if (msgcode_ok()) {
        *code += 2;
        return;
    }
    compile_attempt_undo(mark);
    kind_compile(q, end, T_P);
    if (msgcode_ok())
        *code += 4;
}

void construct_args_compile(int start, int end)
{
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    if (p > end)
        return;
    int code = 0;
    char c = cmd_upper(p);
    // The letter counts as an axis only when a blank follows, so a name that merely begins with X
    // or Y goes to the other branch.
    if ((c == 'X' || c == 'Y') && p + 1 <= end && cmd_char(p + 1) == ' ') {
        kind_compile(skip_blanks(p + 1, end), end, T_N);
        code = c == 'X' ? 1 : 2;
    } else {
        int32_t mark = icode_position();
        kind_compile(p, end, T_R);
        if (!msgcode_ok()) {
            // The region is not one T_R as a whole, so that attempt is removed and the text is
            // split into a pair; two T_R values then give 1 + 2 = 3.
            compile_attempt_undo(mark);
            int pair = 0;
            refvalue_pair_compile(p, end, &pair);
            code = 1 + pair;
        }
    }
    if (msgcode_ok())
        icode_emit_int(code);
}

void distance_args_compile(int start, int end)
{
    end = region_trim(start, end);
    if (skip_blanks(start, end) > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    int code = 0;
    refvalue_pair_compile(start, end, &code);
    if (!msgcode_ok())
        return;
    // Codes 0 and 1 are those without a second value.
    if (expr_analysis.mode != 0 && (code == 0 || code == 1))
        option_analysis.single_operand = 1;
    icode_emit_int(code);
}

void through_args_compile(int start, int end)
{
    if (value_count(start, end) < 3) {
        cmd_fail("UIDMIS", end);
        return;
    }
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    int ve = value_end(p, end);
    kind_compile(p, ve, T_I);
    p = value_after(ve, end);
    int code = 0;
    int n = 0;
    while (p <= end && msgcode_ok() && n < 3) {
        ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        int32_t mark = icode_position();
        kind_compile(p, ve, T_R);
        int digit = 1;
        if (!msgcode_ok()) {
            compile_attempt_undo(mark);
            kind_compile(p, ve, T_P);
            digit = 2;
        }
        // Each operand adds a decimal digit, 1 for T_R and 2 for T_P, in reading order: a T_R
        // followed by a T_P gives 12. The number is emitted after the operands, and only if they
        // all compiled.
        code = code * 10 + digit;
        ++n;
        p = value_after(ve, end);
    }
    if (msgcode_ok())
        icode_emit_int(code);
}

void through4_args_compile(int start, int end)
{
    if (value_count(start, end) < 4) {
        cmd_fail("UIDMIS", end);
        return;
    }
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    // The index moves on only for a value that is present, so empty places do not shift the kinds:
    // T_I first, then three T_R.
    for (int i = 0; i < 4 && msgcode_ok() && p <= end;) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        kind_compile(p, ve, i == 0 ? T_I : T_R);
        ++i;
        p = value_after(ve, end);
    }
}

void name5_or_text_compile(int start, int end)
{
    end = region_trim(start, end);
    int s = skip_blanks(start, end);
    if (s > end)
        return;
    // Exactly five letters or digits are taken literally: AB12C is emitted as it stands, while
    // AB12 goes to the text expression compiler. An empty argument emits nothing.
    bool name = end - s + 1 == 5;
    for (int p = s; p <= end && name; ++p)
        name = is_alnum(cmd_char(p));
    if (name)
        icode_emit_span(s, end);
    else
        kind_compile(s, end, T_T);
}

void dictionary_args_compile(int start, int end)
{
    static const char* const WORDS[] = {"NO        ", "YES       ", "GET       ", "OUT       ",
                                        "VAR       ", "ADD       ", "LISt      "};
    zstate_rec* z = zstate;
    end = region_trim(start, end);
    // The tokenizer works on the shared cursor, so it is set to this region first. Afterwards the
    // word runs from args_start to just before the cursor.
    z->arg_cursor = static_cast<int16_t>(start);
    token_next();
    int i = -1;
    if (z->args_start > 0 && z->args_start <= end)
        i = word_index(z->args_start, z->arg_cursor - 1, WORDS, 7);
    if (i < 0) {
        if (z->writer.file != 0) {
            // Compiling into a file: the word switches the marking of the
            // compiled texts for run-time translation. OFF turns marking and
            // translation off; any other word turns marking on, and
            // translation on when a dictionary is named.
            if (z->args_start > 0) {
                if (keyword_match(z->args_start, z->arg_cursor - 1, "OFF       ")) {
                    icode_emit_state.translate_texts = false;
                    phrase_state.translate = 0;
                } else {
                    icode_emit_state.translate_texts = true;
                    phrase_state.translate = phrase_state.dict_name[0] != '\0' ? 1 : 0;
                }
            }
            return;
        }
        cmd_fail("UIDINV", z->args_start > 0 ? z->args_start : start);
        return;
    }
    // The word's index tells the command what to do and which operands follow: GET and OUT take a
    // text, VAR and ADD take one or two variables, and the others take none.
    icode_emit_int(i);
    int rest = skip_blanks(z->arg_cursor, end);
    if (i == 2 || i == 3) {
        text_arg_compile(rest, end, true, 260);
    } else if (i == 4 || i == 5) {
        int count = 0;
        int p = rest;
        varref_next_compile(&p, end, &count);
        if (msgcode_ok() && skip_blanks(p, end) <= end)
            varref_next_compile(&p, end, &count);
    }
    // The command's own token closes the sequence, after its word code and operands.
    if (msgcode_ok())
        icode_emit_op(command_tokens[C_DICTIONARY]);
}
