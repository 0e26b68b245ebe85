// Format words and expression-node access. A format word is read from its
// last character backwards: an optional suffix ("." , "/", "//" or a
// backquote) chooses the letter, ":" separates width and decimals, and a
// bracketed number is returned as a span to be compiled.

#include "kernel/lang/format_words.h"

#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/argform.h"
#include "kernel/lang/brackets.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/core/numfmt.h"
#include "kernel/lang/operand_types.h"
#include "kernel/core/zstate.h"

namespace {

// Kinds 248 and 188 are compared with or stored in node->kind. The 99 marks that the word gave no
// decimals: expr_node_decompose turns it into 0, while format_word_compile passes it on unchanged.
constexpr int BUILTIN_STRING = 248;
constexpr int BUILTIN_NUMTEXT = 188;
constexpr int DECIMALS_UNSET = 99;

// Last ":" of start..end outside brackets, 0 when none.
int last_colon(int start, int end)
{
    int depth = 0;
    // Going from right to left, a "]" enters a level and a "[" leaves it, so in 8:[a:b] the inner
    // colon is met at depth 1 and skipped, and the one after 8 is returned.
    for (int p = end; p >= start; --p) {
        char c = cmd_char(p);
        if (c == ']')
            ++depth;
        else if (c == '[')
            --depth;
        else if (c == ':' && depth == 0)
            return p;
    }
    return 0;
}

// Reads one number of the word into value or span; an empty part keeps the
// default. Returns whether a "." closed it.
bool read_part(int start, int end, int* value, int* span_start, int* span_end)
{
    // An empty part is no error: in "8:" the decimals part has end < start and the preset default
    // survives.
    if (end < start)
        return false;
    int s = start;
    int e = end;
    int v = *value;
    bool dot = false;
    numfmt_int_part(&s, &e, &v, &dot);
    // With a code set nothing is stored, so the spec keeps its defaults and the caller has to test
    // the code.
    if (!msgcode_ok())
        return dot;
    // numfmt_int_part marks a plain integer by setting s to 0, which cannot be mistaken for a span
    // because command-text positions start at 1.
    if (s == 0) {
        *value = v;
        *span_start = 0;
        *span_end = 0;
    } else {
        *span_start = s;
        *span_end = e;
    }
    return dot;
}

// Arguments of a call whose arguments stay in their list chain when the
// expression is taken apart.
bool decomposes_chained(int k)
{
    switch (k) {
    case 14: case 41: case 49: case 50: case 152: case 155: case 162: case 165: case 173:
    case 195: case 196: case 241: case 244: case 245: case 246: case 247: case 248: case 254:
    case 255: case 257: case 263:
        return true;
    default:
        return false;
    }
}

// The span is left empty, its end one before its start, because the number stands nowhere in the
// command text. The caller sets the parent.
expr_node* number_node(float value, int at)
{
    expr_node* m = expr_node_alloc();
    m->kind = EK_REAL;
    m->value.real = value;
    m->start = static_cast<int16_t>(at);
    m->end = static_cast<int16_t>(at - 1);
    return m;
}

}  // namespace

void numfmt_int_part(int* start, int* end, int* value, bool* dot)
{
    *dot = false;
    if (*end >= *start && cmd_char(*end) == '.') {
        *dot = true;
        --*end;
    }
    int32_t v = 0;
    cmdtext_parse_int(*start, *end, &v);
    if (msgcode_ok()) {
        *value = v;
        *start = 0;
        return;
    }
    // The integer parse has failed here. For a bracket that is expected, so the code is cleared
    // and [n] at 5..7 is narrowed to 6..6; other text leaves with the code still set.
    if (*end >= *start && cmd_char(*start) == '[') {
        msgcode_clear();
        int close = *end;
        if (cmd_char(close) != ']')
            close = bracket_match(*start, *end);
        if (!msgcode_ok())
            return;
        *end = close - 1;
        ++*start;
    }
}

void numfmt_spec_parse(int start, int end, bool textwid, znumfmt_spec* spec)
{
    *spec = znumfmt_spec{0, 0, 1, 0, 0, DECIMALS_UNSET, 'D'};
    int p = end;
    bool suffix = true;
    if (p >= start && cmd_char(p) == '/') {
        // Testing p - 1 against start keeps a word that is just "/" from looking at the character
        // before the word.
        if (p - 1 >= start && cmd_char(p - 1) == '/') {
            spec->letter = 'Q';
            p -= 2;
        } else {
            spec->letter = 'F';
            p -= 1;
        }
    } else if (p >= start && (cmd_char(p) == '.' || cmd_char(p) == '`')) {
        spec->letter = cmd_char(p);
        p -= 1;
    } else {
        suffix = false;
    }
    // "/" alone therefore gives letter F, width 1 and 3 decimals; a number read below replaces the
    // 3.
    if (suffix)
        spec->decimals = 3;
    bool dot = false;
    // A colon right before the suffix means that only the width was given: "8:/" yields width 8
    // and keeps the preset 3 decimals.
    if (suffix && p >= start && cmd_char(p) == ':') {
        dot = read_part(start, p - 1, &spec->width, &spec->width_start, &spec->width_end);
    } else if (int colon = last_colon(start, p)) {
        dot = read_part(colon + 1, p, &spec->decimals, &spec->dec_start, &spec->dec_end);
        // read_part stands left of the || so that the width is still read when the decimals
        // already ended in a dot.
        if (msgcode_ok())
            dot = read_part(start, colon - 1, &spec->width, &spec->width_start, &spec->width_end) || dot;
    } else if (!suffix && textwid) {
        // A lone number is the width for a text, so "12" gives width 12 and 0 decimals; in the
        // branch below it is the decimals and the width stays 1.
        dot = read_part(start, p, &spec->width, &spec->width_start, &spec->width_end);
        spec->decimals = 0;
    } else {
        dot = read_part(start, p, &spec->decimals, &spec->dec_start, &spec->dec_end);
    }
    if (dot && msgcode_ok()) {
        // A "." closing a number asks for the decimal fallback of a fraction
        // format, with at most three decimals.
        if (spec->letter == 'F')
            spec->letter = 'f';
        else if (spec->letter == 'Q')
            spec->letter = 'q';
        // Just a plain count can be capped here, since a bracketed one has no value yet. "8:5./"
        // ends as letter f, width 8, decimals 3; the unset 99 of "8.:" is cut to 3 as well.
        if (spec->dec_start == 0 && spec->decimals > 3)
            spec->decimals = 3;
    }
}

void format_word_compile(int start, int end, bool textwid)
{
    znumfmt_spec spec;
    numfmt_spec_parse(start, end, textwid, &spec);
    if (!msgcode_ok())
        return;
    numformat_emit(spec.width_start, spec.width_end, spec.width, spec.dec_start, spec.dec_end, spec.decimals,
                   spec.letter);
}

int expr_node_decompose(expr_node* node, int* token, char* text, expr_node** args, int args_room)
{
    if (node->kind == EK_TEXTVAL) {
        // The rewrite changes the tree itself: link[0] keeps the value and the format operand in
        // link[1] is replaced. X:8:3 becomes a call with X, 0, 3, 0, so the width is not carried
        // over. A second call finds the new kind and skips this block.
        expr_node* right = node->link[1];
        znumfmt_spec spec;
        // Without a right operand the span is empty, which leaves the defaults: code 0 and 0
        // decimals.
        numfmt_spec_parse(right ? right->start : node->end + 1, right ? right->end : node->end, false, &spec);
        // A malformed word does not fail the decomposition; what the parse had filled in by then
        // is used.
        msgcode_clear();
        int code = 3;
        float dotted = 0.0f;
        switch (spec.letter) {
        case 'D': code = 0; break;
        case 'F': code = 1; break;
        case 'Q': code = 2; break;
        case '.': code = 0; dotted = 1.0f; break;
        default: break;
        }
        int decimals = spec.decimals == DECIMALS_UNSET ? 0 : spec.decimals;
        node->kind = BUILTIN_NUMTEXT;
        node->count = 4;
        node->link[1] = number_node(static_cast<float>(code), node->end);
        node->link[2] = number_node(static_cast<float>(decimals), node->end);
        node->link[3] = number_node(dotted, node->end);
        // The null link ends the argument loop at the bottom after four arguments.
        node->link[4] = nullptr;
        for (int i = 1; i < 4; ++i)
            node->link[i]->parent = node;
    }

    int k = node->kind;
    // This test comes first so that STRing gets its own code instead of a table token.
    if (k == BUILTIN_STRING)
        *token = DECOMP_STRING;
    else if (k >= 0 && k <= EK_TEXTIREF)
        *token = builtin_tokens[k];
    else if (k == EK_REAL)
        *token = DECOMP_NUMBER;
    else if (k == EK_NUMVAR)
        *token = DECOMP_NUMVAR;
    else if (k == EK_TEXT || k == EK_SYSTEXT)
        *token = DECOMP_TEXT;
    else if (k == EK_TEXTVAR)
        *token = DECOMP_TEXTVAR;
    else
        *token = k - EK_TEXT;

    int start = 0;
    int end = 0;
    expr_node_span(node, &start, &end);
    int length = (start > 0 && end >= start) ? end - start + 1 : 0;
    if (length > DECOMP_TEXT_MAX - 1)
        length = DECOMP_TEXT_MAX - 1;
    if (length > 0)
        std::memcpy(text, zstate->cmdtext.data() + start, static_cast<size_t>(length));
    text[length] = '\0';

    // In both ways of collecting, the count returned may exceed args_room, so the caller must not
    // read more than args_room entries.
    if (k >= 0 && k < BUILTIN_COUNT && decomposes_chained(k)) {
        int n = node->count;
        for (int i = 0; i < n && i < args_room; ++i)
            args[i] = expr_chain_arg(node, n, i);
        return n;
    }
    int n = 0;
    while (n < EXPR_LINKS && node->link[n]) {
        if (n < args_room)
            args[n] = node->link[n];
        ++n;
    }
    return n;
}
