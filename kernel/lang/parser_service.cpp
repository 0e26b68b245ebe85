// Parser service routines: the expression probe of the builtins, the
// variable-reference recorder of the analysis modes, the checks of range
// markers, section operands and reference qualifiers, the element compiler
// of range lists, the menu value range, the small argument shapes of AXIs and
// ANGLEOFF and the trace list.

#include "kernel/lang/parser_service.h"
#include "kernel/lang/valuespan.h"

#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/geom/xform.h"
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
#include "kernel/lang/stmt_operands.h"
#include "kernel/lang/token_tables.h"
#include "kernel/core/zstate.h"
#include "kernel/core/varname.h"

zvarref_analysis varref_analysis{};

namespace {

constexpr int TEXT_MAX = 4096;

bool is_letter(char c)
{
    c = ascii_upper(c);
    return c >= 'A' && c <= 'Z';
}

}  // namespace

int expr_text_kind_probe(const char* text, int kind, expr_node** node)
{
    zstate_rec* z = zstate;
    *node = nullptr;
    size_t n = std::strlen(text);
    if (n > TEXT_MAX)
        return 0;
    std::memcpy(z->cmdtext.data() + 1, text, n);
    z->cmdlen = static_cast<int16_t>(n);
    expr_node* root = nullptr;
    parse_expression(1, static_cast<int>(n), &root);
    if (msgcode_ok())
        expr_typecheck(root, kind);
    if (msgcode_ok()) {
        *node = root;
        return 1;
    }
    msgcode_clear();
    z->msgcol = ERRCOL_NONE;
    expr_nodes_release();
    return 0;
}

// ---- Variable-reference analysis ------------------------------------------------------------

// The lists of the record are read only up to their counts, so emptying it
// sets the counts alone: the whole record (7 KB) is not written at every
// statement, and a start does not touch the pages of its lists.
namespace {

void varref_analysis_empty()
{
    varref_analysis.mode = 0;
    varref_analysis.target_count = 0;
    varref_analysis.count = 0;
}

}  // namespace

void varref_analysis_start(int32_t mode, const zvarname* target)
{
    varref_analysis_empty();
    varref_analysis.mode = mode;
    if (target != nullptr) {
        int count = target->count < 0 ? 0 : (target->count > VARNAME_PARTS ? VARNAME_PARTS : target->count);
        varref_analysis.target_count = static_cast<int16_t>(count);
        for (int i = 0; i < count; ++i)
            varref_analysis.target_keys[i] = target->keys[static_cast<size_t>(i)];
    }
    icode_varuse_recorder = varref_usage_record;
    icode_emit_state.record_var_use = mode != 0;
}

void varref_analysis_reset()
{
    varref_analysis_empty();
    icode_emit_state.record_var_use = false;
}

void varref_usage_record(int op, const zvarname* name, int value)
{
    zvarref_analysis& a = varref_analysis;
    bool reference_op = op == 59 || op == 135 || op == 136 || op == 139 || op == 140 || op == 155 ||
                        op == 156 || op == 159 || op == 175 || op == 178;
    if (a.mode == 0 || !reference_op)
        return;
    if (a.mode == 1) {
        if (name->count != a.target_count)
            return;
        for (int i = 0; i < a.target_count; ++i)
            if (name->keys[static_cast<size_t>(i)] != a.target_keys[i])
                return;
        if (a.count >= VARREF_RESULTS_MAX) {
            msgcode_set("UILSPA");
            return;
        }
        a.values[a.count++] = value;
        return;
    }
    for (int i = 0; i < a.count; ++i)
        if (varname_equal(&a.names[i], name))
            return;
    if (a.count >= VARREF_RESULTS_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    a.names[a.count++] = *name;
}

// ---- Ranges and texts -----------------------------------------------------------------------

void range_list_marks_check(zreflist* list)
{
    int n = list->count;
    for (int i = 1; i <= n && msgcode_ok(); ++i) {
        zreflist_part& part = list->parts[i];
        bool last = i == n;
        switch (part.after) {
        case 1:
            break;
        case 3:
            // The ".." belongs to the next part's lower end.
            part.after = 1;
            break;
        case 2:
        case 6:
            if (!last) {
                zreflist_part& next = list->parts[i + 1];
                next.before = part.after == 6 ? 3 : 1;
            }
            part.after = 2;
            break;
        default:  // 4, 5: a closed range with the next part
            if (last) {
                part.after = 2;
                break;
            }
            {
                zreflist_part& next = list->parts[i + 1];
                if (next.after != 1 && next.after != 3 && i + 1 < n) {
                    cmd_fail("UIRERR", next.end + 1);
                    return;
                }
                bool a_paren = cmd_char(part.start) == '(';
                bool b_paren = cmd_char(next.start) == '(';
                if (a_paren != b_paren) {
                    cmd_fail("UIRERR", next.start);
                    return;
                }
                next.before = 0;
                if (next.after == 3)
                    next.after = 1;
                if (next.after != 1) {
                    cmd_fail("UIRERR", next.end + 1);
                    return;
                }
                ++i;
            }
            break;
        }
    }
    // The first part has no open end before it unless it was written so; the
    // last none after it.
    if (n >= 1 && list->parts[1].before != 3 && list->parts[1].before != 0)
        list->parts[1].before = 1;
}

void text_comma_check(int end, int start)
{
    for (int p = start; p <= end; ++p) {
        if (cmd_char(p) == ',') {
            cmd_fail("UIDSUR", p + 1);
            return;
        }
    }
}

// ---- Qualifiers and sections -----------------------------------------------------------------

void ref_qualifier_parse(const expr_node* node, zrefqualifier* qualifier)
{
    if (node == nullptr || node->kind != EK_WORD) {
        cmd_fail("UIDINV", node != nullptr ? node->start : 0);
        return;
    }
    int s = node->start;
    int e = node->end;
    if (e == s && cmd_char(s) >= '1' && cmd_char(s) <= '9') {
        qualifier->number = static_cast<int16_t>(cmd_char(s) - 43);
        return;
    }
    if (keyword_match(s, e, "LASt      "))
        qualifier->last = 1;
    else if (keyword_match(s, e, "EXTend    "))
        qualifier->extend = 1;
    else if (keyword_match(s, e, "LEFt      "))
        qualifier->side = 4;
    else if (keyword_match(s, e, "RIGht     "))
        qualifier->side = 5;
    else
        cmd_fail("UIKNAM", s);
}

void section_operand_check(int start, int end, bool paths_allowed)
{
    int p = start;
    // "^" stands for the parent; it may open the path and repeat there.
    while (p <= end && cmd_char(p) == '^') {
        if (!paths_allowed) {
            cmd_fail("UISCOM", p);
            return;
        }
        ++p;
    }
    int component = 0;
    for (; p <= end; ++p) {
        char c = cmd_char(p);
        if (c == ':') {
            if (!paths_allowed) {
                cmd_fail("UISCOM", p);
                return;
            }
            component = 0;
            continue;
        }
        if (c == '^') {
            cmd_fail(paths_allowed ? "UISNAM" : "UISCOM", p);
            return;
        }
        if (component == 0 ? !is_letter(c) : !(is_letter(c) || char_is_digit(c))) {
            cmd_fail("UISNAM", p);
            return;
        }
        if (++component > 10) {
            cmd_fail("USNLNG", p);
            return;
        }
    }
}

void index_scan_check(int position, bool* flag)
{
    zstate_rec* z = zstate;
    int end = region_trim(1, z->cmdlen);
    *flag = z->command != cmdno::C_ISET;
    int p = position < 1 ? 1 : position;
    while (*flag) {
        p = skip_blanks(p, end);
        if (p > end)
            return;
        // Only bracketed indexes may follow, and none after "#DCA", a dot,
        // or a colon (outside MPROmpt).
        if (cmd_char(p) != '[') {
            *flag = false;
            return;
        }
        if (p > 1) {
            char before = cmd_char(p - 1);
            if (before == '.' || (before == ':' && z->command != cmdno::C_MPROMPT))
                *flag = false;
            if (p > 4 && cmd_char(p - 4) == '#' && ascii_upper(cmd_char(p - 3)) == 'D' &&
                ascii_upper(cmd_char(p - 2)) == 'C' && ascii_upper(cmd_char(p - 1)) == 'A')
                *flag = false;
        }
        if (!*flag)
            return;
        int close = bracket_match(p, end);
        if (!msgcode_ok() || close <= p || close > end) {
            msgcode_clear();
            *flag = false;
            return;
        }
        expr_compile_range_release(p + 1, close - 1, T_I);
        if (!msgcode_ok()) {
            msgcode_clear();
            z->msgcol = ERRCOL_NONE;
            *flag = false;
            return;
        }
        p = close + 1;
    }
}

namespace {

// End of the first expression of start..end: the end of the first element
// when the text parses as a list of blank- or comma-separated expressions,
// else end. A text that does not parse gives end (the compile reports it).
int first_expression_end(int start, int end)
{
    expr_node* root = nullptr;
    parse_expression(start, end, &root);
    int last = end;
    if (msgcode_ok() && root && root->link[0] && root->link[0]->kind == EK_LIST) {
        expr_node* n = root->link[0];
        while (n->kind == EK_LIST && n->link[0])
            n = n->link[0];
        int s = 0;
        int e = 0;
        expr_subtree_span(n, &s, &e);
        // The element's span leaves out the ")" of groups opened before it.
        int depth = 0;
        for (int p = start; p <= e; ++p) {
            char c = cmd_char(p);
            if (c == '\'' || c == '"') {
                int q = p;
                text_quote_skip(zstate->cmdtext.data(), end, &q);
                msgcode_clear();
                p = q > p ? q : p;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
        }
        while (depth > 0 && e < end && cmd_char(e + 1) == ')') {
            ++e;
            --depth;
        }
        last = e;
    }
    msgcode_clear();
    zstate->msgcol = ERRCOL_NONE;
    expr_nodes_release();
    return last;
}

}  // namespace

void menu_range_compile()
{
    zstate_rec* z = zstate;
    int start = z->args_start;
    int end = z->cmdlen;
    if (start <= 0)
        start = end + 1;
    int dots = 0;
    int depth = 0;
    for (int p = start; p < end && dots == 0; ++p) {
        if (cmd_char(p) == '(')
            ++depth;
        else if (cmd_char(p) == ')')
            --depth;
        else if (depth == 0 && cmd_char(p) == '.' && cmd_char(p + 1) == '.')
            dots = p;
    }
    if (dots == 0) {
        int first_end = first_expression_end(start, end);
        if (skip_blanks(first_end + 1, end) <= region_trim(start, end)) {
            // Text after the first expression: only indexes may follow. The
            // check compiles them; that code is taken back.
            int32_t mark = icode_position();
            int16_t spans_mark = exprspan_state.count;
            bool accepted = false;
            index_scan_check(first_end + 1, &accepted);
            icode_rewind(mark);
            exprspan_state.count = spans_mark;
            if (!accepted) {
                msgcode_set("UITNUM");
                z->msgcol = static_cast<int16_t>(skip_blanks(first_end + 1, end));
                return;
            }
        }
        expr_compile_range_release(start, end, T_L);
        return;
    }
    if (region_trim(start, dots - 1) < skip_blanks(start, dots - 1))
        icode_emit_op(OP_INT0);
    else
        expr_compile_range_release(start, dots - 1, T_N);
    if (!msgcode_ok())
        return;
    if (skip_blanks(dots + 2, end) > end)
        icode_emit_op(OP_NOVALUE);
    else
        expr_compile_range_release(dots + 2, end, T_N);
}

namespace {

// The line of a typed reference x 100, to the nearest integer and at most
// 30000: a number written as a constant gives its value; a line known only
// when the code runs (a variable, a system value, an expression) gives -1.
int16_t ref_line_hundredths(const expr_node* root)
{
    const expr_node* ref = root;
    if (ref != nullptr && ref->kind != EK_REF)
        ref = ref->link[0];
    const expr_node* line = ref != nullptr && ref->kind == EK_REF ? ref->link[1] : nullptr;
    float value = -1.0f;
    if (line != nullptr) {
        switch (line->kind) {
        case EK_REAL: case EK_SMALLINT: case EK_INT: case EK_HUNDREDTHS:
            value = line->value.real;
            break;
        default:
            break;
        }
    }
    return line_hundredths_clamped(static_cast<double>(value));
}

}  // namespace

namespace {

// Whether a parsed reference is a section path with a list of lines: a list
// of more than two entries, or of two whose line element is a range.
bool is_line_list(const expr_node* root, int end)
{
    const expr_node* n = root;
    while (n != nullptr && n->kind == EK_GROUP && n->link[0] != nullptr)
        n = n->link[0];
    if (n == nullptr || n->kind != EK_LIST || n->link[0] == nullptr)
        return false;
    if (n->link[0]->kind == EK_LIST)
        return true;
    int s = 0;
    int e = 0;
    expr_subtree_span(n->link[0], &s, &e);
    for (int p = e + 1; p < end; ++p)
        if (cmd_char(p) == '.' && cmd_char(p + 1) == '.')
            return true;
    return false;
}

}  // namespace

void range_item_compile(int start, int end, int* first, int* last, bool* flag)
{
    *flag = false;
    start = skip_blanks(start, end);
    end = region_trim(start, end);
    *first = start;
    *last = end;
    expr_node* root = nullptr;
    parse_expression(start, end, &root);
    if (msgcode_ok() && is_line_list(root, end)) {
        // (PATH,L1,L2..L3): one reference per line element.
        expr_nodes_release();
        int s = start;
        int e = end;
        span_strip_parens(&s, &e);
        lineref_refs_compile(s, e, first, last);
        *flag = true;
        return;
    }
    if (msgcode_ok())
        expr_typecheck(root, T_R);
    if (msgcode_ok() && expr_analysis.mode != 0)
        line_analysis_add(ref_line_hundredths(root), ref_line_hundredths(root));
    if (msgcode_ok())
        expr_tree_emit(root);
    expr_nodes_release();
}

void text1_emit(uint8_t byte)
{
    char c = static_cast<char>(byte);
    icode_emit_text(&c, 1, false);
}

// ---- Small argument shapes -------------------------------------------------------------------

void angleoff_args_compile(int start, int end)
{
    end = region_trim(start, end);
    if (value_count(start, end) < 3) {
        cmd_fail("UIDMIS", start);
        return;
    }
    int p = skip_blanks(start, end);
    for (int i = 0; i < 3 && msgcode_ok() && p <= end;) {
        int ve = value_end(p, end);
        if (ve < p) {
            p = skip_blanks(p + 1, end);
            continue;
        }
        if (i == 2)
            ve = end;
        kind_compile(p, ve, i == 0 ? T_I : T_N);
        ++i;
        p = value_after(ve, end);
    }
}

void axis_pair_compile(int start, int end)
{
    end = region_trim(start, end);
    int p = skip_blanks(start, end);
    if (p > end) {
        cmd_fail("UIDMIS", start);
        return;
    }
    char c = ascii_upper(cmd_char(p));
    if ((c != 'X' && c != 'Y') || p + 1 > end || cmd_char(p + 1) != ' ') {
        cmd_fail("UIDINV", p);
        return;
    }
    int count = 0;
    value_list_retry_compile(skip_blanks(p + 1, end), end, 2, &count);
    if (msgcode_ok())
        icode_emit_int(c == 'X' ? 0 : 1);
}

void trace_list_compile(int start, int end)
{
    zstate_rec* z = zstate;
    z->arg_cursor = static_cast<int16_t>(start);
    for (;;) {
        token_next();
        int s = z->args_start;
        if (s == 0 || s > end || !msgcode_ok())
            return;
        int e = z->arg_cursor - 1;
        if (e > end)
            e = end;
        int len = e - s + 1;
        if (len == 2 && ascii_upper(cmd_char(s)) == 'I' && ascii_upper(cmd_char(s + 1)) == 'L') {
            icode_emit_int(128);
        } else if (keyword_match(s, e, "ALL       ")) {
            icode_emit_int(62);
        } else if (keyword_match(s, e, "EXCept    ")) {
            icode_emit_int(518);
        } else {
            int command = CMD_NONE;
            if (len >= 2 && len <= 9) {
                char word[10];
                std::memset(word, ' ', sizeof word);
                for (int i = 0; i < len; ++i)
                    word[i] = ascii_upper(cmd_char(s + i));
                command = command_find(word);
            }
            if (command >= CMD_COUNT || command_tokens[command] <= 0) {
                cmd_fail("UICNAM", s > 1 ? s - 1 : s);
                return;
            }
            icode_emit_int(command_tokens[command]);
        }
    }
}
