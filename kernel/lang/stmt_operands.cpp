// Statement operand compilers: value lists, variable lists, variables with
// defaults, line-number lists after a section path and range lists written
// with "..", each compiled value by value in the order the runtime consumes
// them; and the scanners of argument spans and words that the parser shares.

#include "kernel/lang/stmt_operands.h"

#include <cstdlib>
#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/argform.h"
#include "kernel/lang/brackets.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/parser_service.h"
#include "kernel/core/zstate.h"

using namespace cmdno;
using namespace kwno;

// Turns spans of the command text, given as inclusive positions with 0 free to mean "none", into
// icode by cutting out one value at a time and handing it to the emitters. Errors go into the
// message code, which the loops test before the next value; icode already emitted is not taken
// back here. A range list needs a fixed order of calls: range_marks, reflist_split,
// reflist_share_sections for references, then reflist_compile, as each uses what the earlier ones
// left in the list or in dot_marks. The line and object records gather in line_analysis until
// line_analysis_reset.
zline_analysis line_analysis{};

namespace {

bool blank_or_comma(char c)
{
    return c == ' ' || c == ',';
}

// Marks of ".." at parenthesis depth 0 for the range list being split.
std::array<uint8_t, CMDTEXT_LEN + 2> dot_marks;

// The bounds test lets callers probe the position before a list or past its end. Marks stay from
// the last range_marks call, so an answer is meaningful only for the span marked last.
bool dots_at(int p)
{
    return p >= 1 && p < static_cast<int>(dot_marks.size()) && dot_marks[static_cast<size_t>(p)] != 0;
}

// Value x 100 of a literal line number, clamped to +-30000; fallback when the
// span is no number.
int16_t line_value(int start, int end, int16_t fallback)
{
    // At most 31 characters pass, which with the terminator just fill the 32-byte buffer.
    if (end < start || end - start > 30)
        return fallback;
    char buf[32];
    int n = 0;
    for (int p = start; p <= end; ++p)
        buf[n++] = cmd_char(p);
    buf[n] = '\0';
    char* stop = nullptr;
    double v = std::strtod(buf, &stop);
    // The whole span must be used up by the number: "1.5" gives 150, while "A" or "1.5+B" gives
    // the fallback because its value is known only at run time.
    if (stop == buf || *stop != '\0')
        return fallback;
    return line_hundredths_clamped(v);
}

}  // namespace

int16_t line_hundredths_clamped(double value)
{
    // Only NaN differs from itself. It would pass both limit tests below, and casting it to an
    // integer is undefined.
    if (value != value)
        return 0;
    double v = value * 100.0;
    v = v >= 0 ? v + 0.5 : v - 0.5;
    // The limits must come before the cast, since a double outside the int16_t range has no
    // defined conversion.
    if (v > 30000.0)
        v = 30000.0;
    if (v < -30000.0)
        v = -30000.0;
    return static_cast<int16_t>(v);
}

// A full record sets a message and drops the pair, so low and high stay in step and count never
// passes the array size.
void line_analysis_add(int16_t low, int16_t high)
{
    zline_analysis& a = line_analysis;
    if (a.count < 0 || a.count >= ANALYSIS_LINES_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    a.low[a.count] = low;
    a.high[a.count] = high;
    ++a.count;
}

// Replacing the whole record clears the line pairs, the object table and the last recorded
// reference together.
void line_analysis_reset()
{
    line_analysis = zline_analysis{};
}

// ---- Value and variable lists ----------------------------------------------------------------

void value_list_compile(int start, int end, int kind)
{
    int command = zstate->command;
    // With trailing separators gone, a list that ends in a comma yields no extra value.
    while (end >= start && blank_or_comma(cmd_char(end)))
        --end;
    for (int p = skip_blanks(start, end); p <= end && msgcode_ok();) {
        int ve = value_end(p, end);
        // An end before the start means no value begins here; moving on one character keeps the
        // loop from standing still.
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        int e = region_trim(p, ve);
        bool eq = false;
        bool bracket = false;
        // The scan looks at every character of the value, also inside quotes or parentheses, so a
        // quoted 'A=' sets eq as well.
        for (int q = p; q <= e; ++q) {
            if (cmd_char(q) == '=' || cmd_char(q) == '?')
                eq = true;
            if (cmd_char(q) == '[')
                bracket = true;
        }
        // The order of the branches matters: kind 294 goes out as plain span text even when it
        // holds "=" or "?", and under C_MTRY every other value takes the pattern branch.
        if (kind == 294) {
            icode_emit_span_text(p, e, false);
        } else if (eq || command == C_MTRY) {
            // A pattern (with "=" or "?") may be written in quotes like any
            // other text: DV 'A=' deletes what DV A= deletes.
            icode_emit_quoted(p, e, true);
            // The flag is only ever cleared in this function, so one such value turns slot forms
            // off for the rest of the list too.
            if (command == C_DV && eq)
                icode_emit_state.slot_forms = false;
        } else if (kind == 321) {
            bool bracketed = false;
            zvarname name{};
            // The name is classified for every command, although only C_DV uses the result, so a
            // name that fails here stops the list before anything is emitted for it.
            varname_classify(p, e, &bracketed, &name);
            if (!msgcode_ok())
                return;
            if (command == C_DV) {
                // A bracket anywhere in the value, a bracketed name or a first key above 0 rules
                // out the slot forms, just as a pattern does.
                if (bracket || bracketed || name.keys[0] > 0)
                    icode_emit_state.slot_forms = false;
                varref_emit(p, e, bracketed, &name);
            } else {
                icode_emit_span_text(p, e, true);
            }
        } else if (kind == T_FILE) {
            text_arg_compile(p, e, true, 260);
        } else {
            kind_compile(p, e, kind);
        }
        // Continues from the untrimmed end ve, as value_after expects the place where value_end
        // stopped.
        p = value_after(ve, end);
    }
}

// Reads one variable and its optional default in parentheses. Only the default is emitted; the
// caller gets the name span and classification to emit the variable itself. For "A(5),B" with a
// numeric A it emits 5 and leaves *position on the comma. After a failure *position is unchanged,
// so a caller that loops must test the message code.
void var_default_compile(int end, int* position, int* name_start, int* name_end, bool* bracketed, zvarname* name)
{
    int p = skip_blanks(*position, end);
    // The previous call stops on the separator, so leading commas are skipped here and the caller
    // can pass *position straight back in.
    while (p <= end && cmd_char(p) == ',')
        p = skip_blanks(p + 1, end);
    *name_start = p;
    int q = p;
    while (q <= end && cmd_char(q) != '(' && cmd_char(q) != ' ' && cmd_char(q) != ',')
        ++q;
    *name_end = q - 1;
    // The name is empty at the end of the span, or when "(" comes first as in "(5)".
    if (*name_end < p) {
        cmd_fail("UIDMIS", p);
        return;
    }
    varname_classify(p, *name_end, bracketed, name);
    if (!msgcode_ok())
        return;
    if (name->kind == VARKIND_RECORD) {
        cmd_fail("UIVTYP", p);
        return;
    }
    // The default is compiled in the type of its variable, so a string variable gets a text
    // expression and any other a numeric one.
    int type = name->kind == VARKIND_STRING ? T_T : T_N;
    if (q <= end && cmd_char(q) == '(') {
        // Counting depth finds the parenthesis that matches the first one, so a default such as
        // (2*(B+1)) is taken whole.
        int depth = 0;
        int close = 0;
        for (int r = q; r <= end && close == 0; ++r) {
            if (cmd_char(r) == '(')
                ++depth;
            else if (cmd_char(r) == ')' && --depth == 0)
                close = r;
        }
        if (close == 0) {
            cmd_fail("UIDCLO", end);
            return;
        }
        expr_compile_range_release(q + 1, close - 1, type);
        q = close + 1;
    } else {
        // A variable without a default still emits one value, so each variable yields exactly one,
        // whether a default was written or not.
        icode_emit_op(type == T_T ? OP_EMPTY_TEXT : OP_NOVALUE);
    }
    *position = q;
}

// Takes one or two variables from the token stream. A missing first one is an error; a missing
// second one just ends the call, with nothing emitted in its place.
void var_pair_compile()
{
    zstate_rec* z = zstate;
    for (int i = 0; i < 2 && msgcode_ok(); ++i) {
        token_next();
        int s = z->args_start;
        if (s == 0) {
            if (i == 0)
                cmd_fail("UIDMIS", z->cmdlen);
            return;
        }
        // arg_cursor stands one past the token, hence the minus one for an inclusive end.
        int e = z->arg_cursor - 1;
        bool bracketed = false;
        zvarname name{};
        varname_classify(s, e, &bracketed, &name);
        if (msgcode_ok())
            varref_emit(s, e, bracketed, &name);
    }
}

// Emits a reference for each name, all of which must have the given kind. Names before a faulty
// one have already been emitted when the error is set.
void var_list_compile(int start, int end, int max_count, int kind)
{
    end = region_trim(start, end);
    if (start > end || cmd_char(start) == ' ') {
        cmd_fail("UIDMIS", end < start ? start : end);
        return;
    }
    int count = 0;
    for (int p = start; p <= end && msgcode_ok();) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        int e = region_trim(p, ve);
        bool bracketed = false;
        zvarname name{};
        varname_classify(p, e, &bracketed, &name);
        if (!msgcode_ok())
            return;
        if (name.kind != kind) {
            cmd_fail("UIVTYP", p);
            return;
        }
        // The count is tested before the emit, so a name over the limit leaves no icode.
        if (++count > max_count) {
            cmd_fail("UIKNAM", p);
            return;
        }
        varref_emit(p, e, bracketed, &name);
        p = value_after(ve, end);
    }
    // A limit of 6 has a stricter rule: only 4 or 6 names will do, so 5 is reported as missing
    // input. Other limits accept fewer names without complaint.
    if (msgcode_ok() && max_count == 6 && count != 4 && count != 6)
        cmd_fail("UIDMIS", end);
}

// Accepts exactly 1 or 4 values. Two or three are reported as missing input and more than four as
// surplus, all before anything is emitted.
void lpvaritem_args_compile(int start, int end)
{
    int n = value_count(start, end);
    if (n == 0 || n == 2 || n == 3) {
        cmd_fail("UIDMIS", end < start ? start : end);
        return;
    }
    if (n > 4) {
        cmd_fail("UIDSUR", end);
        return;
    }
    end = region_trim(start, end);
    int i = 0;
    for (int p = skip_blanks(start, end); p <= end && msgcode_ok();) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        // Values alternate in type by index: one value is T_I, four are T_I, T_T, T_I, T_T.
        kind_compile(p, ve, (i % 2) == 0 ? T_I : T_T);
        ++i;
        p = value_after(ve, end);
    }
}

// With axis_base 10, "X 3" sets *axis to 10 and "y 3" sets it to 11, and each compiles 3 as T_N.
// Anything else leaves *axis at -1 and is compiled whole as T_P.
void axis_value_compile(int start, int end, int axis_base, int* axis)
{
    *axis = -1;
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    char c = p <= end ? ascii_upper(cmd_char(p)) : ' ';
    // The letter counts as an axis only with a blank right after it, so "X+1" or a lone "X" is
    // still compiled as an ordinary value.
    if ((c == 'X' || c == 'Y') && p + 1 <= end && cmd_char(p + 1) == ' ') {
        *axis = c == 'X' ? axis_base : axis_base + 1;
        kind_compile(skip_blanks(p + 1, end), end, T_N);
        return;
    }
    kind_compile(start, end, T_P);
}

namespace {

// The line elements after a section path. With ref_texts the code takes the
// layout of item references: every element leaves two values (a single line
// repeats its value) and, for each end it writes, the path as evaluated and
// the path as written; a closed range writes two ends.
void lineref_elements_compile(int start, int end, bool ref_texts, int* path_first, int* path_last)
{
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    // The section path: up to the first blank or comma.
    int path_start = p;
    while (p <= end && !blank_or_comma(cmd_char(p)))
        ++p;
    int path_end = p - 1;
    if (path_end < path_start) {
        cmd_fail("UIDMIS", start);
        return;
    }
    *path_first = path_start;
    *path_last = path_end;
    // The path is compiled once, ahead of the elements, and serves the first of them; later
    // elements repeat it as text.
    kind_compile(path_start, path_end, T_S);
    // Elements joined by commas or blanks.
    struct element {
        int s;
        int e;
    };
    // The elements are gathered before any is compiled, because the code for the first one depends
    // on how many follow and on whether any of them is a range.
    element elements[64];
    int count = 0;
    bool has_range = false;
    while (msgcode_ok()) {
        while (p <= end && blank_or_comma(cmd_char(p)))
            ++p;
        if (p > end)
            break;
        int s = p;
        while (p <= end && !blank_or_comma(cmd_char(p)))
            ++p;
        if (count >= 64) {
            cmd_fail("UILSPA", s);
            return;
        }
        elements[count++] = {s, p - 1};
        // Stopping one short of the last character keeps both dots inside the element.
        for (int q = s; q < p - 1; ++q)
            if (cmd_char(q) == '.' && cmd_char(q + 1) == '.')
                has_range = true;
    }
    for (int i = 0; i < count && msgcode_ok(); ++i) {
        int s = elements[i].s;
        int e = elements[i].e;
        // Each element after the first needs its own copy of the path in front of its line values.
        if (i > 0)
            icode_emit_span_text(path_start, path_end, true);
        int dots = 0;
        for (int q = s; q < e && dots == 0; ++q)
            if (cmd_char(q) == '.' && cmd_char(q + 1) == '.')
                dots = q;
        int16_t low = 0;
        int16_t high = 0;
        if (dots == 0) {
            kind_compile(s, e, T_H);
            // Only the last element of a list without ranges goes out as a bare value, and only
            // when no reference texts are wanted. In "1.1,1.2" the first gets OP_SINGLE_LINE and
            // the second does not; with "1.1,1.2..1.4" the single line gets it because has_range
            // is set.
            if (msgcode_ok() && (i + 1 < count || has_range || ref_texts))
                icode_emit_op(OP_SINGLE_LINE);
            low = high = line_value(s, e, 0);
        } else if (dots == s) {
            // An open start such as "..2.5" puts 0 in the place of the lower bound and records the
            // pair 0 and 250.
            icode_emit_op(OP_INT0);
            kind_compile(dots + 2, e, T_H);
            high = line_value(dots + 2, e, 30000);
        } else if (dots + 1 == e) {
            // An open end such as "1.1.." has no upper value to compile, so OP_NOVALUE fills its
            // place; the recorded pair is 110 and 30000.
            kind_compile(s, dots - 1, T_H);
            if (msgcode_ok())
                icode_emit_op(OP_NOVALUE);
            low = line_value(s, dots - 1, 0);
            high = 30000;
        } else {
            kind_compile(s, dots - 1, T_H);
            if (msgcode_ok())
                kind_compile(dots + 2, e, T_H);
            // "1.1..1.5" records 110 and 150. A bound that is not a literal falls back to 0 or
            // 30000, so the recorded range is as wide as possible.
            low = line_value(s, dots - 1, 0);
            high = line_value(dots + 2, e, 30000);
        }
        if (msgcode_ok() && ref_texts) {
            icode_emit_span_text(path_start, path_end, true);
            // A closed range adds the written path for its first end, then the path and its
            // written form for the second: three copies where the other forms add one.
            if (dots > s && dots + 1 < e) {
                icode_emit_span_text(path_start, path_end, true);
                icode_emit_span_text(path_start, path_end, true);
            }
        }
        if (msgcode_ok() && expr_analysis.mode != 0)
            line_analysis_add(low, high);
    }
}

}  // namespace

// Plain form without the reference texts; the span of the path is not passed on.
void lineref_list_compile(int start, int end)
{
    int first = 0;
    int last = 0;
    lineref_elements_compile(start, end, false, &first, &last);
}

// Hands back the span of the path as well. Both outputs stay untouched when the path is missing,
// so set them beforehand or test the message code.
void lineref_refs_compile(int start, int end, int* path_first, int* path_last)
{
    lineref_elements_compile(start, end, true, path_first, path_last);
}

// ---- Range lists ------------------------------------------------------------------------------

void range_marks(zreflist* list)
{
    int depth = 0;
    for (int p = list->start; p <= list->end; ++p) {
        // Clearing while walking removes marks that an earlier list left in the same positions.
        dot_marks[static_cast<size_t>(p)] = 0;
        char c = cmd_char(p);
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == '\'' || c == '"') {
            int q = p;
            text_quote_skip(zstate->cmdtext.data(), list->end, &q);
            // An unclosed quote is no error at this stage: the message is cleared and the rest of
            // the list counts as quoted, so it gets no marks.
            if (!msgcode_ok()) {
                msgcode_clear();
                q = list->end;
            }
            for (int r = p + 1; r <= q; ++r)
                dot_marks[static_cast<size_t>(r)] = 0;
            p = q;
        } else if (c == '.' && depth == 0 && p < list->end && cmd_char(p + 1) == '.' && !dots_at(p - 1)) {
            // Only the first dot of a pair is marked, and the second is stepped over so that it
            // cannot start another pair.
            dot_marks[static_cast<size_t>(p)] = 1;
            dot_marks[static_cast<size_t>(p) + 1] = 0;
            ++p;
        }
    }
}

void reflist_split(zreflist* list)
{
    int end = list->end;
    int p = list->start;
    // The codes for before and after: 1 no "..", 2 open end as in "5..", 3 ".." joined to what
    // follows as in "..5", 4 joined on both sides as in "1..5", 5 blanks on both sides, 6 two ".."
    // with nothing but separators between them.
    int pending_before = 1;
    int previous = 0;
    list->count = 0;
    while (p <= end && msgcode_ok()) {
        while (p <= end && blank_or_comma(cmd_char(p)) && !dots_at(p))
            ++p;
        if (p > end)
            break;
        if (dots_at(p)) {
            // The start of the span counts like a blank before the "..".
            char c1 = p == list->start ? ' ' : cmd_char(p - 1);
            char c2 = p + 2 > end ? ' ' : cmd_char(p + 2);
            bool sep1 = blank_or_comma(c1);
            bool sep2 = blank_or_comma(c2);
            int code = 0;
            if (sep1 && !sep2)
                code = 3;
            else if (c1 == ',' && sep2)
                code = 3;
            else if (c1 == ' ' && c2 == ',')
                code = 2;
            else if (c1 == ' ' && c2 == ' ')
                code = 5;
            else if (!sep1 && !sep2)
                code = 4;
            else
                code = 2;
            int q = p + 2;
            if (q <= end && sep2) {
                while (q <= end && blank_or_comma(cmd_char(q)) && !dots_at(q))
                    ++q;
                if (dots_at(q)) {
                    code = 6;
                    q += 2;
                }
            }
            // One ".." is noted on both neighbours: "1..5" gives the first part after 4 and the
            // second part before 4. A leading ".." has no part on its left and is kept only in
            // pending_before.
            if (previous > 0)
                list->parts[previous].after = code;
            pending_before = code;
            p = q;
            continue;
        }
        if (list->count >= REFLIST_PARTS_MAX) {
            cmd_fail("EXPLNG", p);
            return;
        }
        // Parts are numbered from 1, so count is also the index of the newest part and previous
        // can use 0 for "none yet".
        int index = ++list->count;
        zreflist_part& part = list->parts[index];
        // The part is reset because the list may be reused. Its after code starts at 1 and changes
        // only if a ".." follows.
        part = zreflist_part{};
        part.start = static_cast<int16_t>(p);
        part.before = pending_before;
        part.after = 1;
        pending_before = 1;
        int depth = 0;
        int q = p;
        while (q <= end) {
            char c = cmd_char(q);
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            // Inside parentheses neither dots nor separators end a part. Outside them a blank or
            // comma does so only where sepmark_at agrees.
            if (depth <= 0 && (dots_at(q) || (q > p && sepmark_at(q) && blank_or_comma(c))))
                break;
            ++q;
        }
        int e = q - 1;
        while (e >= p && blank_or_comma(cmd_char(e)))
            --e;
        part.end = static_cast<int16_t>(e);
        previous = index;
        p = q;
    }
}

// Finds the text between the first character of each part and its first comma, then points equal
// texts at their first occurrence. In "(AB,1) (AB,2)" both parts get section_start 2, so later
// code can compare sections by position alone.
void reflist_share_sections(zreflist* list)
{
    for (int i = 1; i <= list->count; ++i) {
        zreflist_part& part = list->parts[i];
        int s = skip_blanks(part.start + 1, part.end);
        int comma = 0;
        for (int q = s; q <= part.end && comma == 0; ++q)
            if (cmd_char(q) == ',')
                comma = q;
        if (comma == 0) {
            // A part without a comma gets an empty section: length 0, with the end before the
            // start.
            part.section_start = 0;
            part.section_end = -1;
            part.section_length = 0;
            continue;
        }
        int e = region_trim(s, comma - 1);
        part.section_start = static_cast<int16_t>(s);
        part.section_end = static_cast<int16_t>(e);
        part.section_length = static_cast<int16_t>(e - s + 1);
        for (int j = 1; j < i; ++j) {
            const zreflist_part& other = list->parts[j];
            // Lengths are compared first so that AB does not match the start of ABC. The
            // comparison is by bytes, so upper and lower case differ.
            if (other.section_length == part.section_length && part.section_length > 0 &&
                std::memcmp(zstate->cmdtext.data() + other.section_start, zstate->cmdtext.data() + s,
                            static_cast<size_t>(part.section_length)) == 0) {
                part.section_start = other.section_start;
                part.section_end = other.section_end;
                break;
            }
        }
    }
}

// For callers that allow no ".." tied to the end of a part: codes 2, 4 and 6 fail, while 3 and 5
// pass. The message points just past the part.
bool range_after_check(zreflist* list, int index)
{
    const zreflist_part& part = list->parts[index];
    if (part.after == 2 || part.after == 4 || part.after == 6) {
        cmd_fail("UIRERR", part.end + 1);
        return false;
    }
    return true;
}

// Counterpart for the start of a part: codes 3, 4 and 6 fail, while 2 and 5 pass.
bool range_before_check(zreflist* list, int index)
{
    const zreflist_part& part = list->parts[index];
    if (part.before == 3 || part.before == 4 || part.before == 6) {
        cmd_fail("UIRERR", part.end + 1);
        return false;
    }
    return true;
}

namespace {

// One part's value, and for references its section text after it.
void reflist_value(zreflist* list, int index, int* previous_section)
{
    zreflist_part& part = list->parts[index];
    if (list->kind != T_R) {
        kind_compile(part.start, part.end, list->kind);
        return;
    }
    int first = 0;
    int last = 0;
    bool lines = false;
    // Kept so that the line record can be cut back to this length when the part adds no new
    // object.
    const int32_t index_before = line_analysis.count;
    range_item_compile(part.start, part.end, &first, &last, &lines);
    if (!msgcode_ok())
        return;
    if (lines) {
        // A list of lines is whole references already: it can be no bound
        // of a range.
        if (part.after != 1 || part.before != 1) {
            cmd_fail("UIRERR", part.end + 1);
            return;
        }
        // The value 0 tells reflist_compile that the pair is complete, so it adds no
        // OP_SINGLE_LINE.
        part.before = 0;
    } else if (part.section_start != *previous_section || part.section_length < 2) {
        if (part.section_length > 0)
            icode_emit_span_text(part.section_start, part.section_end, true);
        else
            icode_emit_op(OP_EMPTY_TEXT);
    } else {
        // "*" stands for the same section as the part before. It is used only for names of two or
        // more characters, and it relies on reflist_share_sections having given equal sections one
        // position.
        text1_emit('*');
    }
    if (msgcode_ok() && expr_analysis.mode != 0) {
        zline_analysis& a = line_analysis;
        char text[256];
        int n = part.section_length > 255 ? 255 : (part.section_length < 0 ? 0 : part.section_length);
        for (int i = 0; i < n; ++i)
            text[i] = ascii_upper(cmd_char(part.section_start + i));
        text[n] = '\0';
        int at = 0;
        int number = 0;
        bool recorded = false;
        if (part.section_length > 0 && objref_parse(text, &at, &number)) {
            bool known = false;
            // Comparing start positions is enough to recognise a repeated section, since equal
            // texts were pointed at the same place.
            for (int i = 0; i < a.objects && !known; ++i)
                known = a.obj_start[i] == part.section_start;
            if (!known) {
                recorded = true;
                if (a.objects >= OBJTAB_MAX) {
                    cmd_fail("UILSPA", part.section_start);
                    return;
                }
                int i = a.objects++;
                a.obj_number[i] = static_cast<int16_t>(number);
                a.obj_start[i] = part.section_start;
                a.obj_end[i] = part.section_end;
                a.obj_first[i] = static_cast<int16_t>(a.count);
                a.obj_last[i] = static_cast<int16_t>(a.count);
            }
        }
        // Only the line of a newly recorded object stays in the line record.
        if (!recorded)
            a.count = index_before;
    }
    *previous_section = part.section_start;
}

}  // namespace

void reflist_compile(zreflist* list)
{
    // No section starts at -1, so the first reference never counts as a repeat.
    int previous_section = -1;
    for (int i = 1; i <= list->count && msgcode_ok(); ++i) {
        zreflist_part& part = list->parts[i];
        // Bounds go out in pairs: "1..5" gives 1 and 5, "5.." gives 5 and OP_NOVALUE. When the
        // next part is the upper bound it is compiled here, and the extra increment keeps it from
        // being compiled again.
        if (part.after != 1) {
            reflist_value(list, i, &previous_section);
            if (!msgcode_ok())
                return;
            if (part.after == 2 || i == list->count) {
                icode_emit_op(OP_NOVALUE);
            } else {
                reflist_value(list, i + 1, &previous_section);
                ++i;
            }
            continue;
        }
        // Reached with code 3 only if no earlier part has taken this one as its upper bound, as in
        // "..5", which gives 0 and 5.
        if (part.before == 3)
            icode_emit_op(OP_INT0);
        reflist_value(list, i, &previous_section);
        // A part standing alone is completed by OP_SINGLE_LINE. Code 3 already has its 0 as
        // partner, and code 0 marks a list of lines that needs none.
        if (msgcode_ok() && part.before != 3 && part.before != 0)
            icode_emit_op(OP_SINGLE_LINE);
    }
}

// ---- Object references ------------------------------------------------------------------------

bool objref_parse(const char* text, int* position, int* number)
{
    // Works on text already in upper case: ":O12,5" sets the number to 12 and the position to 4,
    // on the comma, and "S:" gives number 0. On false neither output changes.
    int p = *position;
    if (text[p] == ':')
        ++p;
    if (text[p] == 'S' && text[p + 1] == ':') {
        *number = 0;
        *position = p + 2;
        return true;
    }
    if (text[p] != 'O' || text[p + 1] < '0' || text[p + 1] > '9')
        return false;
    int v = 0;
    ++p;
    while (text[p] >= '0' && text[p] <= '9') {
        // Further digits are read but no longer added once the value reaches 100000, so a long run
        // of digits cannot overflow the int.
        if (v < 100000)
            v = v * 10 + (text[p] - '0');
        ++p;
    }
    *number = v;
    *position = p;
    return true;
}

// Keeps only the latest reference: each success overwrites the last one, while another keyword or
// a text that does not parse leaves it as it was.
void objref_record(int keyword, int start, int end)
{
    if (keyword != K_ITEMREF && keyword != K_ENDPT)
        return;
    int comma = 0;
    // The loop runs on to the last comma, so everything before that one is tried as the object
    // reference.
    for (int p = start; p <= end; ++p)
        if (cmd_char(p) == ',')
            comma = p;
    int stop = comma > 0 ? comma - 1 : end;
    int n = stop - start + 1;
    if (n <= 0)
        return;
    if (n > 255)
        n = 255;
    char text[257];
    for (int i = 0; i < n; ++i)
        text[i] = ascii_upper(cmd_char(start + i));
    text[n] = '\0';
    int at = 0;
    int number = 0;
    if (!objref_parse(text, &at, &number))
        return;
    zline_analysis& a = line_analysis;
    a.ref_keyword = keyword;
    a.ref_number = number;
    a.ref_start = static_cast<int16_t>(start + (text[0] == ':' ? 1 : 0));
    a.ref_end = static_cast<int16_t>(end - 1);
}

// ---- Words and spans ---------------------------------------------------------------------------

void input_device_read(int* device)
{
    // The index in this table is the device number handed back, so the order of the words must not
    // change.
    static const char* const WORDS[] = {"KEYboard  ", "CURsor    ", "STYlus    ", "DIGitiser "};
    zstate_rec* z = zstate;
    *device = 0;
    // *device is already 0 here, which is also the number of the first word, so a failure shows
    // only in the message code.
    token_next();
    if (z->args_start == 0) {
        cmd_fail("UIDMIS", z->cmdlen);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (token_is_keyword(WORDS[i])) {
            *device = i;
            return;
        }
    }
    cmd_fail("UIKNAM", z->arg_cursor - 1);
}

// Returns the last position of the argument; blanks and commas inside parentheses do not end it.
// *paren receives the first outer "(", 0 if there is none, or -1 if an unmatched ")" cut the
// argument short. For "A(1,2) B" from position 1 the result is 6 and *paren is 2.
int arg_span_end(int start, int end, int* paren)
{
    *paren = 0;
    int depth = 0;
    int p = start;
    for (; p <= end; ++p) {
        char c = cmd_char(p);
        if (c == '(') {
            if (depth == 0 && *paren == 0)
                *paren = p;
            ++depth;
        } else if (c == ')') {
            if (--depth < 0) {
                *paren = -1;
                return p - 1;
            }
        } else if (depth == 0 && (c == ' ' || c == ',' || static_cast<unsigned char>(c) < ' ')) {
            // Control characters end an argument like a blank does. The unsigned cast keeps bytes
            // from 128 up out of that test, as they would be negative in a signed char.
            break;
        }
    }
    return p - 1;
}

// When only separators are left, *arg_end lies before *arg_start, which callers must take as "no
// argument". An argument that starts with an unmatched ")" gives the same empty span.
void arg_span_next(int start, int end, int* arg_start, int* arg_end)
{
    int p = start;
    while (p <= end && blank_or_comma(cmd_char(p)))
        ++p;
    *arg_start = p;
    int paren = 0;
    *arg_end = p <= end ? arg_span_end(p, end, &paren) : end;
}

// Only blanks separate here, so commas and parentheses belong to the token, and the search runs to
// the end of the command. If nothing but blanks remain, the end lies before the start.
void token_span_at(int position, int* start, int* end)
{
    int len = zstate->cmdlen;
    int p = position;
    while (p <= len && cmd_char(p) == ' ')
        ++p;
    *start = p;
    while (p <= len && cmd_char(p) != ' ')
        ++p;
    *end = p - 1;
}

// Counts the steps from blank to non-blank; commas do not separate, so "A,B C" has 2 words.
int span_word_count(int start, int end)
{
    int n = 0;
    bool in_word = false;
    for (int p = start; p <= end; ++p) {
        bool blank = cmd_char(p) == ' ';
        if (!blank && !in_word)
            ++n;
        in_word = !blank;
    }
    return n;
}

bool span_has_text(int start, int end)
{
    for (int p = start; p <= end; ++p)
        if (cmd_char(p) != ' ')
            return true;
    return false;
}

// Strips only the pairs that enclose the whole span. "((A)+(B))" has two parentheses at each end,
// but the depth falls to 1 in the middle, so one pair goes and "(A)+(B)" remains. "(A)(B)" falls
// to 0 and returns false with the span unchanged. "()" returns true with an empty span.
bool span_strip_parens(int* start, int* end)
{
    int s = *start;
    int e = *end;
    if (e <= s || cmd_char(s) != '(' || cmd_char(e) != ')')
        return false;
    int lead = 0;
    while (s + lead <= e && cmd_char(s + lead) == '(')
        ++lead;
    int trail = 0;
    while (e - trail >= s && cmd_char(e - trail) == ')')
        ++trail;
    // The smallest depth reached between the leading run and the trailing run
    // is the number of pairs that enclose the whole span.
    int depth = lead;
    int smallest = lead;
    for (int p = s + lead; p <= e - trail; ++p) {
        if (cmd_char(p) == '(')
            ++depth;
        else if (cmd_char(p) == ')')
            --depth;
        if (depth < smallest)
            smallest = depth;
    }
    // No more pairs can be removed than there are closing parentheses at the end.
    if (smallest > trail)
        smallest = trail;
    if (smallest <= 0)
        return false;
    *start = s + smallest;
    *end = e - smallest;
    return true;
}
