// Value-span recorder: classifies a compiled keyword region as lengths,
// points or plain numbers by its keyword and command, then walks its
// arguments and notes the span of each number. Calls that build a length or
// point out of numbers (LENXORD, LENYORD, VECBYANG, MIDOFFSET) are looked
// into; the words X and Y before a number say which part of a point it is.

#include "kernel/lang/valuespan.h"

#include <array>
#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/argform.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/stmt_operands.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/core/zstate.h"
#include "kernel/core/current_context.h"

using namespace cmdno;
using namespace kwno;

zvaluespan_state valuespan_state{};
int (*valuespan_tool_variables)(zdoc_tag* doc, const char* file, char (*names)[7]) = nullptr;
zexprspan_state exprspan_state{};

namespace {

enum span_class { SC_SKIP, SC_LENGTH, SC_POINT, SC_NUMBER, SC_LIST4 };

bool word_is(int s, int e, const char* word)
{
    int n = 0;
    while (word[n] != '\0')
        ++n;
    if (e - s + 1 != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (ascii_upper(cmd_char(s + i)) != word[i])
            return false;
    return true;
}

void add(int s, int e, int keyword, int part, int flag, int room)
{
    zvaluespan_state& v = valuespan_state;
    if (v.count < 0 || v.count >= room || e < s)
        return;
    zvaluespan& span = v.spans[v.count++];
    span.start = static_cast<int16_t>(s);
    span.end = static_cast<int16_t>(e);
    span.keyword = keyword;
    span.part = static_cast<int16_t>(part);
    span.flag = static_cast<int16_t>(flag);
}

// The class of a keyword region with the current command.
span_class classify(int keyword, int command, int* flag)
{
    *flag = 1;
    switch (keyword) {
    case K_BLEND:
        return command == C_CHANGE ? SC_SKIP : SC_LENGTH;
    case K_BRIWIDTH: case K_BYLENGTH: case K_BYX: case K_BYY: case K_CENTERX: case K_CENTERY:
    case K_CSDIAM: case K_DIAMETER: case K_DIAMETERY: case K_EXTGAP: case K_EXTLEN: case K_LENGTH:
    case K_NICKWIDTH: case K_OFFSET2: case K_RADIUS: case K_SWIDTH: case K_TOX: case K_TOY: case K_WIDTH:
    case K_SIZE: case K_SIZETWO:
        return SC_LENGTH;
    case K_GAP:
        if (command == C_SHORTCRE)
            return SC_SKIP;
        return command == C_LINCLUDE ? SC_POINT : SC_LENGTH;
    case K_CORNER:
    case K_STEP:
        return command == C_NICKADD ? SC_LENGTH : SC_SKIP;
    case K_OFFSET:
        if (command == C_BLEED)
            return SC_LIST4;
        return SC_LENGTH;
    case K_HEADSIZE:
        if (command == C_PANEL || command == C_PANELUPD)
            return SC_LENGTH;
        *flag = 0;
        return SC_NUMBER;
    case K_BY: case K_CENTER: case K_CENTRE: case K_TO: case K_CONTROL1: case K_CONTROL2: case K_EXTEND:
    case K_FROM:
        return SC_POINT;
    case K_POSITION:
        return command == C_BLEED || command == C_PANEL ? SC_SKIP : SC_POINT;
    case K_THROUGH:
        return command == C_CONSTRUCT || command == C_EXTGEOM ? SC_SKIP : SC_POINT;
    case K_ROTATE:
        *flag = 0;
        return command == C_BLEED || command == C_GRAIN || command == C_LINCLUDE || command == C_PANEL
                   ? SC_SKIP
                   : SC_NUMBER;
    case K_STRETCH:
        *flag = command == C_FIXGAPS ? 1 : 0;
        return SC_NUMBER;
    case K_TIMES:
        *flag = 0;
        return command == C_NICKADD || command == C_SHORTCRE ? SC_SKIP : SC_NUMBER;
    case K_ORIENT:
        *flag = 0;
        return command == C_PANEL ? SC_SKIP : SC_NUMBER;
    default:
        return SC_SKIP;
    }
}

// Records the numbers of one argument: a call of LENXORD or LENYORD its two
// arguments, of VECBYANG its first and then the rest as a point, of
// MIDOFFSET its argument; anything else the argument itself.
void record_argument(int s, int e, int keyword, int* part, int flag, int room)
{
    int paren = 0;
    arg_span_end(s, e, &paren);
    if (paren > s && cmd_char(e) == ')') {
        int inner_s = paren + 1;
        int inner_e = e - 1;
        if (word_is(s, paren - 1, "LENXORD") || word_is(s, paren - 1, "LENYORD") ||
            word_is(s, paren - 1, "VECBYANG")) {
            int a1 = 0;
            int e1 = 0;
            arg_span_next(inner_s, inner_e, &a1, &e1);
            add(a1, e1, keyword, *part, flag, room);
            int a2 = 0;
            int e2 = 0;
            arg_span_next(e1 + 1, inner_e, &a2, &e2);
            if (word_is(s, paren - 1, "VECBYANG"))
                e2 = inner_e;
            add(a2, e2, keyword, *part + 1, flag, room);
            *part += 2;
            return;
        }
        if (word_is(s, paren - 1, "MIDOFFSET")) {
            add(inner_s, inner_e, keyword, *part, flag, room);
            ++*part;
            return;
        }
    }
    add(s, e, keyword, *part, flag, room);
    ++*part;
}

}  // namespace

void valuespan_reset()
{
    valuespan_state = zvaluespan_state{};
}

void expr_span_record(int start, int end, int kind)
{
    zexprspan_state& r = exprspan_state;
    if (!r.recording || r.count >= EXPRSPAN_MAX || start > end)
        return;
    r.spans[r.count++] = zexprspan{static_cast<int16_t>(start), static_cast<int16_t>(end), static_cast<int16_t>(kind)};
}

void value_spans_record(int keyword, int start, int end)
{
    zstate_rec* z = zstate;
    int command = z->command;
    end = region_trim(start, end);
    if (skip_blanks(start, end) > end || command == C_CHOP)
        return;
    if (keyword == KW_NONE) {
        // Positional arguments.
        int p = 0;
        int e = 0;
        if (command == C_ASIZE || command == C_DSIZE || command == C_TSIZE) {
            int part = 1;
            for (int s = start; s <= end;) {
                arg_span_next(s, end, &p, &e);
                if (p > end)
                    break;
                record_argument(p, e, keyword, &part, 1, VALUESPAN_MAX);
                s = e + 1;
            }
        } else if (command == C_ANGLEOFF || command == C_ANGLEOFFC) {
            int s = start;
            for (int i = 0; i < 3 && s <= end; ++i) {
                arg_span_next(s, end, &p, &e);
                if (p > end)
                    return;
                if (i == 2)
                    add(p, e, keyword, 3, 1, VALUESPAN_MAX);
                s = e + 1;
            }
        } else if (command == C_BLEND || command == C_REBLEND) {
            arg_span_next(start, end, &p, &e);
            if (p <= end)
                add(p, e, K_RADIUS, 1, 1, VALUESPAN_MAX);
        }
        return;
    }
    if (keyword == K_WITH && command == C_GEOMTOOL) {
        tool_param_spans_record(start, end);
        return;
    }
    int flag = 1;
    span_class cls = classify(keyword, command, &flag);
    if (cls == SC_SKIP)
        return;
    int code = cls == SC_LIST4 ? K_OFFSET : keyword;
    int room = cls == SC_LIST4 ? VALUESPAN_MAX - 4 : VALUESPAN_MAX;
    int part = 1;
    for (int s = start; s <= end;) {
        int p = 0;
        int e = 0;
        arg_span_next(s, end, &p, &e);
        if (p > end || e < p)
            break;
        if (cls == SC_POINT && e == p && (ascii_upper(cmd_char(p)) == 'X' || ascii_upper(cmd_char(p)) == 'Y')) {
            part = ascii_upper(cmd_char(p)) == 'X' ? 1 : 2;
            s = e + 1;
            continue;
        }
        record_argument(p, e, code, &part, flag, room);
        if (cls == SC_LIST4 && part > 4)
            part = 1;
        s = e + 1;
    }
}

namespace {

bool quote_char(char c)
{
    return c == '\'' || c == '"' || c == '`';
}

// The tool named by the first token after the command word, without its
// quotes; false when there is none or it is too long for a file name.
bool tool_name_read(char* name, int room)
{
    zstate_rec* z = zstate;
    int end = z->cmdlen;
    int s = skip_blanks(z->tok_end, end);
    int e = s;
    while (e <= end && cmd_char(e) != ' ')
        ++e;
    --e;
    if (e > s && quote_char(cmd_char(s)) && cmd_char(e) == cmd_char(s)) {
        ++s;
        --e;
    }
    int n = e - s + 1;
    if (s < 1 || n < 1 || n >= room)
        return false;
    for (int i = 0; i < n; ++i)
        name[i] = cmd_char(s + i);
    name[n] = '\0';
    return true;
}

// The length parameters of the tool in names (7-byte slots); the command
// text and the interpreter's codes are kept, since the lookup reads the
// tool's file and parses names through the command text.
int tool_length_names(const char* tool, char (*names)[7])
{
    zstate_rec* z = zstate;
    static std::array<char, CMDTEXT_LEN + 1> text;
    text = z->cmdtext;
    const int16_t len = z->cmdlen;
    const zmsgcode code = z->msgcode;
    const int16_t column = z->msgcol;
    int count = valuespan_tool_variables(current_doc_get(), tool, names);
    z->cmdtext = text;
    z->cmdlen = len;
    z->msgcode = code;
    z->msgcol = column;
    return count;
}

bool name_listed(int s, int e, char (*names)[7], int count)
{
    int n = e - s + 1;
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(std::strlen(names[i])) != n)
            continue;
        bool same = true;
        for (int k = 0; k < n && same; ++k)
            same = ascii_upper(cmd_char(s + k)) == ascii_upper(names[i][k]);
        if (same)
            return true;
    }
    return false;
}

}  // namespace

void tool_param_spans_record(int start, int end)
{
    // The lookup reads the tool's file through the block cache, whose slots
    // also hold the pages of a writer that writes a file: only a parse into
    // the in-memory pages is looked into.
    if (valuespan_state.mode != 1 || current_doc_get() == nullptr || zstate->writer.file != 0)
        return;
    char tool[260];
    if (!tool_name_read(tool, static_cast<int>(sizeof tool)))
        return;
    static char names[100][7];
    int count = tool_length_names(tool, names);
    if (count == 0)
        return;
    end = region_trim(start, end);
    for (int p = skip_blanks(start, end); p <= end; p = skip_blanks(p, end)) {
        int eq = 0;
        int e = name_value_item_scan(p, end, &eq);
        if (e < 0) {
            msgcode_clear();
            return;
        }
        if (eq > p && eq < e - 1 && name_listed(p, eq - 1, names, count))
            add(eq + 1, e - 1, K_WITH, 1, 1, VALUESPAN_MAX);
        p = e;
    }
}
