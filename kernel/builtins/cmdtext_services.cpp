// Command-text services on expression texts.

#include "kernel/builtins/cmdtext_services.h"

#include <array>
#include <cstring>

#include "kernel/builtins/builtin_services.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/text_routines.h"
#include "kernel/runtime/zstate.h"

namespace {

bool is_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char to_upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Builtin numbers of a list of names.
template <size_t N>
std::array<int, N> numbers_of(const char* const (&names)[N])
{
    std::array<int, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = builtin_lookup_text(names[i], static_cast<int>(std::strlen(names[i])));
    return out;
}

// Builtins that take an item operand: their calls stay whole.
const char* const ITEM_CALLS[] = {
    "AT",       "BRIdges", "CALCEXPr", "CENter",   "CENtre",   "CLAss",   "CONextend", "CONTROL1", "CONTROL2",
    "CORner",   "DESC",    "END",      "EXPAND",   "FILENAMe", "FILENEG", "FILENUM",   "FILEPOS",  "FILEROT",
    "FILESCAle", "FINish", "FORmat",   "ITEMTYPE", "JUStify",  "LENgth",  "LINECon",   "LINEPcon", "MIDPT",
    "NEXt",     "NEXTINC", "ORIent",   "POIntage", "POSition", "PRINTID", "RADius",    "SECtion",  "SIZe",
    "SLAnt",    "STArt",   "STROKE",   "SUBTYPE",  "SWIDTH",   "TEXt",    "TYPe",      "VALue",    "WIDth",
    "WSCALE"};
// Reference builtins that keep their first argument.
const char* const FIRST_ARGUMENT_CALLS[] = {"ANCHORREF", "DIVide", "HANDLEPT", "RADIAL"};
const char* const INTERSECT_CALL[] = {"INTERsect"};

template <size_t N>
bool is_one_of(const std::array<int, N>& set, int number)
{
    for (int k : set)
        if (k == number)
            return true;
    return false;
}

// The position of the ")" that closes the bracket at open, or past the end.
int closing_bracket(const char* t, int open, int end)
{
    int depth = 0;
    for (int q = open; q <= end; ++q) {
        if (t[q] == '(')
            ++depth;
        else if (t[q] == ')' && --depth == 0)
            return q;
    }
    return end + 1;
}

void blank(char* t, int from, int to)
{
    for (int q = from; q <= to; ++q)
        t[q] = ' ';
}

// Removes positions from..to, closing the text up; *end shrinks.
void cut(char* t, int from, int to, int* end)
{
    if (to < from)
        return;
    std::memmove(t + from, t + to + 1, static_cast<size_t>(*end - to));
    *end -= to - from + 1;
}

// A line range keeps its first number: 1.05..1.10 becomes 1.05, 5.. and ..7
// become 5 and 7, two dots without a number on either side become blanks.
void ranges_reduce(char* t, int* end)
{
    for (int p = 1; p < *end;) {
        if (t[p] != '.' || t[p + 1] != '.') {
            ++p;
            continue;
        }
        bool before = false;
        for (int q = p - 1; q >= 1 && (is_digit(t[q]) || t[q] == '.'); --q)
            before = before || is_digit(t[q]);
        int after_end = p + 1;
        bool after = false;
        while (after_end + 1 <= *end && (is_digit(t[after_end + 1]) || t[after_end + 1] == '.')) {
            ++after_end;
            after = after || is_digit(t[after_end]);
        }
        if (before && after) {
            cut(t, p, after_end, end);
        } else if (before || after) {
            cut(t, p, p + 1, end);
        } else {
            blank(t, p, p + 1);
            p += 2;
        }
    }
}

}  // namespace

int expression_item_refs(const char* text, char* out, int out_size)
{
    static const auto item_calls = numbers_of(ITEM_CALLS);
    static const auto first_argument_calls = numbers_of(FIRST_ARGUMENT_CALLS);
    static const auto intersect_call = numbers_of(INTERSECT_CALL);
    zstate_rec* z = zstate;
    int n = static_cast<int>(std::strlen(text));
    if (n > ITEMREFS_TEXT_MAX)
        n = ITEMREFS_TEXT_MAX;
    char* t = z->cmdtext.data();
    for (int i = 0; i < n; ++i)
        t[i + 1] = to_upper(text[i]);
    t[n + 1] = '\0';
    z->cmdlen = static_cast<int16_t>(n);
    int result = ITEMREFS_NO_CALL;
    // Calls.
    for (int p = 2; p <= n; ++p) {
        if (t[p] != '(' || !is_upper(t[p - 1]))
            continue;
        int start = p - 1;
        while (start > 1 && (is_upper(t[start - 1]) || is_digit(t[start - 1])))
            --start;
        int number = builtin_lookup_text(t + start, p - start);
        if (number == ITEMREFS_NO_CALL)
            continue;
        if (result == ITEMREFS_NO_CALL)
            result = number;
        int close = closing_bracket(t, p, n);
        if (is_one_of(item_calls, number)) {
            // The call stays whole; the walk goes on behind it.
            p = close;
            continue;
        }
        blank(t, start, p - 1);
        if (is_one_of(first_argument_calls, number)) {
            blank(t, cmdtext_arg_end(p + 1), close - 1);
        } else if (is_one_of(intersect_call, number)) {
            int first_end = cmdtext_arg_end(p + 1);
            if (first_end < close) {
                t[first_end] = ' ';
                blank(t, cmdtext_arg_end(first_end + 1), close - 1);
            }
        }
        t[p] = ' ';
        if (close <= n)
            t[close] = ' ';
    }
    // Words: operators and punctuation go, names and numbers stay.
    for (int p = 1; p <= n;) {
        if (t[p] == ' ') {
            ++p;
            continue;
        }
        int first = p;
        while (p <= n && t[p] != ' ')
            ++p;
        char c0 = t[first];
        if (c0 == '(' || c0 == ')')
            continue;
        char c1 = first + 1 < p ? t[first + 1] : ' ';
        if (!is_upper(c0) && !is_digit(c1))
            blank(t, first, p - 1);
    }
    ranges_reduce(t, &n);
    int last = n;
    text_squeeze_blanks(t, 1, &last);
    int length = last < 1 ? 0 : last;
    if (length > out_size - 1)
        length = out_size - 1;
    std::memcpy(out, t + 1, static_cast<size_t>(length));
    out[length] = '\0';
    z->cmdlen = static_cast<int16_t>(last < 0 ? 0 : last);
    return result;
}
