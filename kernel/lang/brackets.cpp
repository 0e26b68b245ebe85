// Bracket substitution: text with [..] parts compiles into code that builds
// the text at run time. Literal pieces become text constants, each bracket's
// content is compiled as a text expression (or, right after a name, as an
// index whose digits are appended), and the pieces are joined by TCONcat.

#include "kernel/lang/brackets.h"

#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/core/zstate.h"
#include "kernel/core/varname.h"

namespace {

constexpr int CMD_DIRECTORY = 77;
constexpr int CMD_DO = 80;
constexpr int CMD_SEARCH = 315;

// Characters that may stand in a variable name around its brackets.
bool is_name_char(char c)
{
    return char_is_name_letter(c) || char_is_digit(c) || std::strchr("#$&.^_`", c) != nullptr;
}

// True when the quote character at p opens a quoted text: apostrophes and
// double quotes always, a backquote at the span's start or after a character
// that is neither a digit nor ":".
bool opens_quote(int p, int start)
{
    char c = cmd_char(p);
    if (c == '\'' || c == '"')
        return true;
    if (c != '`')
        return false;
    return p == start || (!char_is_digit(cmd_char(p - 1)) && cmd_char(p - 1) != ':');
}

// Parses, types and emits start..end as an expression of the given type.
void compile_span(int start, int end, int type)
{
    expr_node* root = nullptr;
    parse_expression(start, end, &root);
    if (msgcode_ok())
        expr_typecheck(root, type);
    if (msgcode_ok())
        expr_tree_emit(root);
}

}  // namespace

int text_find_bracket(int start, int end)
{
    for (int p = start; p <= end; ++p) {
        if (cmd_char(p) == '[')
            return p;
        if (opens_quote(p, start)) {
            text_quote_skip(zstate->cmdtext.data(), end, &p);
            if (!msgcode_ok())
                return end + 1;
        }
    }
    return end + 1;
}

int bracket_match(int open, int end)
{
    if (open > end)
        return end;
    int depth = 0;
    int p = open;
    for (; p <= end; ++p) {
        char c = cmd_char(p);
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0)
                return p;
        } else if (opens_quote(p, open)) {
            text_quote_skip(zstate->cmdtext.data(), end, &p);
            if (!msgcode_ok())
                return end;
        }
    }
    // A "[" that is never closed, also one that stands last.
    msgcode_set("UITCLO");
    zstate->msgcol = static_cast<int16_t>(end);
    return end;
}

void bracket_content_compile(int close, int open)
{
    int first = open + 1;
    int last = close - 1;
    bool nested = false;
    bool literal = false;
    for (int p = first; p <= last; ++p)
        if (cmd_char(p) == '[')
            nested = true;
    if (nested) {
        expr_compile_bracketed(first, last);
        if (msgcode_ok())
            icode_emit_op(OP_RUN_VALUE);
        return;
    }
    if (last >= first) {
        literal = cmd_char(first) == '!';
        if (!literal && cmd_char(last) != '$') {
            literal = true;
            for (int p = first; p <= last && literal; ++p)
                if (std::strchr("&:)(,", cmd_char(p)))
                    literal = false;
        }
    }
    if (literal) {
        int command = command_word_peek();
        if (command == CMD_DO || command == CMD_DIRECTORY || command == CMD_SEARCH) {
            icode_emit_span(open, close);
            return;
        }
    }
    compile_span(first, last, T_T);
}

void expr_compile_bracketed(int start, int end)
{
    int c = start;
    while (c <= end && msgcode_ok()) {
        int s = text_find_bracket(c, end);
        if (!msgcode_ok())
            return;
        int e = bracket_match(s, end);
        if (!msgcode_ok())
            return;
        if (s > c) {
            icode_emit_text_long(zstate->cmdtext.data() + c, s - c);
            if (c != start && msgcode_ok())
                icode_emit_op(OP_TCONCAT);
            if (!msgcode_ok())
                return;
        }
        if (s <= end) {
            if (s == start) {
                bracket_content_compile(e, s);
            } else {
                bool appended = false;
                char b = cmd_char(s - 1);
                if (char_is_name_letter(b) || char_is_digit(b) || std::strchr("`_^#&$.", b)) {
                    // An index after a name: its digits are appended.
                    int32_t mark = icode_position();
                    compile_span(s + 1, e - 1, T_I);
                    if (msgcode_ok())
                        icode_emit_op(OP_CONCATINT);
                    if (msgcode_ok()) {
                        appended = true;
                    } else if (!msgcode_is("EXPLNG")) {
                        compile_attempt_undo(mark);
                        bracket_content_compile(e, s);
                        if (msgcode_ok())
                            icode_emit_op(OP_PACK);
                    }
                } else {
                    bracket_content_compile(e, s);
                    if (msgcode_ok())
                        icode_emit_op(OP_PACK);
                }
                if (!appended && msgcode_ok())
                    icode_emit_op(OP_TCONCAT);
            }
        }
        c = e + 1;
    }
}

void varname_classify(int start, int end, bool* bracketed, zvarname* name)
{
    *bracketed = false;
    varname_parse(start, end, name);
    if (msgcode_ok())
        return;
    bool has_bracket = false;
    for (int p = start; p <= end; ++p)
        if (cmd_char(p) == '[' || cmd_char(p) == ']')
            has_bracket = true;
    if (has_bracket) {
        *bracketed = true;
        char first = cmd_char(start);
        bool ok = first == '.' || first == '&' || char_is_name_letter(first);
        int depth = 0;
        for (int p = start; p <= end && ok; ++p) {
            char c = cmd_char(p);
            if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (depth == 0 && !is_name_char(c))
                ok = false;
        }
        if (!ok)
            return;
        msgcode_clear();
        zstate->msgcol = ERRCOL_NONE;
        std::memset(name, 0, sizeof *name);
        char last = cmd_char(end);
        name->kind = last == '$' ? VARKIND_STRING : last == '.' ? VARKIND_RECORD : VARKIND_REAL;
        return;
    }
    if (end - start == 2 && cmd_char(start) == '#' && (cmd_char(start + 1) == 'W' || cmd_char(start + 1) == 'w') &&
        cmd_char(end) == '.') {
        msgcode_clear();
        zstate->msgcol = ERRCOL_NONE;
        std::memset(name, 0, sizeof *name);
        name->keys[0] = VARKEY_WHOLE_DOC;
        name->count = 1;
        name->lead_dot = 0;
        name->kind = VARKIND_RECORD;
    }
}
