// Text builtins. Results replace their texts in place on the text stack; a
// text that would pass the usable text area gives "UITBUF" and writes
// nothing. Counts and positions are rounded to the nearest integer.

#include "kernel/builtins/text_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/builtins/value_stack.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/builtins/builtins.h"
#include "kernel/model/document.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

// The largest magnitude of word number that builtin_word accepts. The extra tenth still rounds to
// 32767.
constexpr float WORD_LIMIT = 32767.1f;
// Keeps rounded counts well inside int, so sums such as a start offset plus a length in the
// handlers cannot overflow.
constexpr double ROUND_CLAMP = 1e6;

char* area()
{
    return zstate->text_area.data();
}

int text_begin(int t)
{
    // Text t occupies the offsets from text_bounds[t] up to but not including text_bounds[t + 1].
    // The end of one text is therefore the beginning of the next.
    return zstate->text_bounds[t];
}

int text_length(int t)
{
    return zstate->text_bounds[t + 1] - zstate->text_bounds[t];
}

// Sets the end of the top text; false with "UITBUF" when it would pass the
// usable text area.
bool top_end_fits(int end)
{
    if (end > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return false;
    }
    return true;
}

void set_top_end(int end)
{
    // The end is stored in 16 bits. A handler that lengthens its text calls top_end_fits first;
    // those that keep or shorten it need no check.
    zstate->text_bounds[zstate->text_top + 1] = static_cast<int16_t>(end);
}

// floor(x + 0.5), held to +-ROUND_CLAMP (NaN gives ROUND_CLAMP). Within
// the clamp the floor is a truncation corrected for negative values, which
// spares the library floor on targets without a rounding instruction.
int round_int(float x)
{
    double y = static_cast<double>(x) + 0.5;
    if (std::fabs(y) < ROUND_CLAMP) {
        int r = static_cast<int>(y);
        // The cast cuts toward zero, so -2.3 gives y = -1.8 and r = -1, which is above y and is
        // lowered to -2. Halves go up: 2.5 gives 3 and -2.5 gives -2.
        return static_cast<double>(r) > y ? r - 1 : r;
    }
    double r = std::floor(y);
    // The argument order matters for NaN: std::min returns its first argument when the comparison
    // is false, which yields ROUND_CLAMP.
    return static_cast<int>(std::max(-ROUND_CLAMP, std::min(ROUND_CLAMP, r)));
}

float pop_real()
{
    // value_top is the index of the top value itself, not of the next free slot. There is no
    // underflow test here, so the handler must have called vstack_check_reals before.
    return zstate->value_stack[zstate->value_top--];
}

// The format code of a real, truncated to its 16 bits.
void format_of(float code, char* letter, int* width, int* decimals)
{
    int c = round_int(code);
    numfmt_unpack(static_cast<uint16_t>(c & 0xFFFF), letter, width, decimals);
}

void push_formatted(float x, char letter, int width, int decimals)
{
    char buffer[NUMFMT_BUFFER_MAX + 1];
    int16_t length = 0;
    real_format(static_cast<double>(x), letter, width, decimals, buffer, 0, &length);
    // A failed conversion shows only in the message code, and then nothing is pushed.
    if (msgcode_ok())
        textstack_push(buffer, length);
}

}  // namespace

void builtin_substring(int)
{
    if (!vstack_check_reals(2) || !vstack_check_texts(1))
        return;
    // The length lies above the start, so it is popped first.
    int l = round_int(pop_real());
    int s = round_int(pop_real());
    int t = zstate->text_top;
    int n = text_length(t);
    // A negative start counts from the end: with n = 6, -2 becomes 5, the last but one character.
    if (s < 0)
        s += n + 1;
    // A negative length is taken from the whole text, not from what follows the start: -1 becomes
    // n.
    if (l < 0)
        l += n + 1;
    // A start of 0 and one before the text, such as -7 with n = 6, both end here. The reals are
    // already popped, but the text stays as it was.
    if (s < 1 || l < 0) {
        msgcode_set("UIDARG");
        return;
    }
    int start = text_begin(t);
    if (!top_end_fits(start + l))
        return;
    // Characters left from s on, at most l. "ABC" with s = 2 and l = 5 takes 2 and gets 3 blanks;
    // s = 9 takes none and gives blanks only.
    int take = std::min(std::max(0, n - s + 1), l);
    // Source and target can overlap. The move must precede the padding, whose blanks could
    // otherwise cover characters still to be moved.
    std::memmove(area() + start, area() + start + s - 1, static_cast<size_t>(take));
    std::memset(area() + start + take, ' ', static_cast<size_t>(l - take));
    set_top_end(start + l);
}

void builtin_word(int)
{
    if (!vstack_check_reals(1) || !vstack_check_texts(1))
        return;
    float nr = pop_real();
    // Written as a negation so that NaN is refused too.
    if (!(std::fabs(nr) <= WORD_LIMIT)) {
        msgcode_set("UIDVAL");
        return;
    }
    int n = round_int(nr);
    int t = zstate->text_top;
    const char* text = area() + text_begin(t);
    int length = text_length(t);
    int first = 0, last = 0;  // the word found: [first, last)
    if (n > 0) {
        int p = 0;
        // In "  A   BB  Z " word 2 is found in two passes: [2, 3) raises count to 1 and is
        // dropped, then [6, 8) raises it to 2 and is kept.
        for (int count = 0; count < n && p < length;) {
            while (p < length && text[p] == ' ')
                ++p;
            first = p;
            while (p < length && text[p] != ' ')
                ++p;
            last = p;
            // Trailing blanks give an empty range, which is not a word and is not counted.
            if (last > first)
                ++count;
            // Forgets a word that is not yet the wanted one, so a text with too few words gives an
            // empty result.
            if (count < n)
                first = last = 0;
        }
    } else if (n < 0) {
        int p = length;
        // The same search from the end, with count running down to n. For n = 0 neither loop runs
        // and the result is empty.
        for (int count = 0; count > n && p > 0;) {
            while (p > 0 && text[p - 1] == ' ')
                --p;
            last = p;
            while (p > 0 && text[p - 1] != ' ')
                --p;
            first = p;
            if (last > first)
                --count;
            if (count > n)
                first = last = 0;
        }
    }
    int start = text_begin(t);
    // The word is never longer than its text, so no area check is needed.
    std::memmove(area() + start, area() + start + first, static_cast<size_t>(last - first));
    set_top_end(start + last - first);
}

void builtin_uppercase(int)
{
    if (!vstack_check_texts(1))
        return;
    int t = zstate->text_top;
    char* text = area() + text_begin(t);
    // Converts in place and leaves the bounds alone, which relies on the length staying the same.
    mbtext_copy_upper(text, text, text_length(t));
}

// Conditions c1..cn are reals, texts t1..tn and t0 are texts; the count on
// top is 2n + 1.
void builtin_tcase(int)
{
    if (!vstack_check_reals(1))
        return;
    // Only read, not popped, so that a bad count leaves both stacks untouched.
    float c = zstate->value_stack[zstate->value_top];
    // The range test comes before rounding; NaN fails it and becomes -1.
    int count = std::fabs(c) < static_cast<float>(VALUE_STACK_MAX) ? round_int(c) : -1;
    // A count of 5 means 2 conditions: 3 reals including the count itself, and 3 texts.
    if (count < 1 || !vstack_check_reals(count / 2 + 1) || !vstack_check_texts(count / 2 + 1)) {
        // The stack checks set their own code, so only a bad count needs one here.
        if (count < 1)
            msgcode_set("CICODE");
        return;
    }
    pop_real();
    int conditions = count / 2;
    // With the count popped, value_top is at the last condition, which puts c1 conditions - 1
    // slots below it.
    const float* cond = &zstate->value_stack[zstate->value_top - conditions + 1];
    // Without a true condition the last text, t0, is taken.
    int chosen = conditions;
    // With a message code already pending the conditions are not looked at and the first text is
    // taken, but the stacks are still reduced as usual.
    if (!msgcode_ok()) {
        chosen = 0;
    } else {
        for (int i = 0; i < conditions; ++i) {
            if (cond[i] > 0.0f) {
                chosen = i;
                break;
            }
        }
    }
    zstate->value_top -= conditions;
    int first = zstate->text_top - conditions;
    int start = text_begin(first);
    int length = text_length(first + chosen);
    // The chosen text moves down over the first one. Its start and length are read before
    // set_top_end changes a bound they may depend on.
    std::memmove(area() + start, area() + text_begin(first + chosen), static_cast<size_t>(length));
    // Must come before set_top_end, which sets the end of whatever text is then on top.
    zstate->text_top = static_cast<int16_t>(first);
    set_top_end(start + length);
}

void builtin_tunits(int)
{
    if (!vstack_check_texts(2))
        return;
    int t = zstate->text_top;
    int inch_start = text_begin(t);
    int inch_length = text_length(t);
    // Dropping the inch text leaves the metric text as the result, its end bound still valid.
    --zstate->text_top;
    if (current_doc_get() && doc_unit_factor() > 1.0f) {
        int start = text_begin(t - 1);
        // The dropped text's characters are still in the area, and inch_start was saved before its
        // bound is overwritten.
        std::memmove(area() + start, area() + inch_start, static_cast<size_t>(inch_length));
        set_top_end(start + inch_length);
    }
}

void builtin_tcompare(int)
{
    if (!vstack_check_texts(2))
        return;
    char patterns[TEXT_AREA_LEN];
    char text[TEXT_AREA_LEN];
    int t = zstate->text_top;
    int patterns_len = text_length(t);
    int text_len = text_length(t - 1);
    // The patterns are the top text and the text to test lies below them.
    std::memcpy(patterns, area() + text_begin(t), static_cast<size_t>(patterns_len));
    std::memcpy(text, area() + text_begin(t - 1), static_cast<size_t>(text_len));
    bool match = text_match_patterns('*', patterns, patterns_len, text, text_len);
    zstate->text_top = static_cast<int16_t>(t - 2);
    valstack_push(match ? 1.0f : 0.0f);
}

// (section,line) back into an item operand: the path as the top text and the
// line number / 100 as a new real.
void builtin_textiref(int)
{
    if (!vstack_check_texts(1))
        return;
    int t = zstate->text_top;
    const char* text = area() + text_begin(t);
    int a = 0;
    int b = text_length(t) - 1;
    // Each pass strips one pair, an opening parenthesis in front and a closing one at the end. a
    // and b are the first and last positions still in use.
    while (a <= b && text[a] == '(') {
        if (text[b] != ')') {
            msgcode_set("UIDCLO");
            return;
        }
        ++a;
        --b;
    }
    if (a > b + 1) {
        msgcode_set("UIDMIS");
        return;
    }
    if (b >= a && text[b] == ')') {
        msgcode_set("UIDOPN");
        return;
    }
    int comma = -1;
    for (int p = b; p >= a; --p) {
        if (text[p] == ',') {
            comma = p;
            break;
        }
    }
    // The parser numbers positions from 1.
    char digits[TEXT_AREA_LEN + 1];
    // Without a comma the whole text is the line number and the path is empty.
    int line_first = comma >= 0 ? comma + 1 : a;
    int line_length = std::max(0, b - line_first + 1);
    std::memcpy(digits + 1, text + line_first, static_cast<size_t>(line_length));
    float line = 0.0f;
    text_parse_decimal(digits, 1, line_length, &line);
    if (!msgcode_ok())
        return;
    // Pushed before the text is changed, so a failed push leaves the text whole.
    valstack_push(line);
    if (!msgcode_ok())
        return;
    int start = text_begin(t);
    int path_length = comma >= 0 ? comma - a : 0;
    // For "((:L1,1.05))" a is 2 and comma is 5, so 3 characters move down by 2 and ":L1" remains.
    std::memmove(area() + start, area() + start + a, static_cast<size_t>(path_length));
    set_top_end(start + path_length);
}

void builtin_textval(int)
{
    if (!vstack_check_reals(2))
        return;
    char letter = 'D';
    int width = 0, decimals = 0;
    // The format code lies above the value and must be popped first.
    format_of(pop_real(), &letter, &width, &decimals);
    push_formatted(pop_real(), letter, width, decimals);
}

void builtin_textval1(int)
{
    if (!vstack_check_reals(1))
        return;
    char letter = 'D';
    int decimals = 2;
    // Without a display format the letter D with 2 decimals applies.
    if (zdispfmt) {
        bool inch = current_doc_get() && doc_unit_factor() > 10.0f;
        letter = inch ? zdispfmt->inch_format : zdispfmt->metric_format;
        decimals = inch ? zdispfmt->inch_decimals : zdispfmt->metric_decimals;
    }
    push_formatted(pop_real(), letter, 1, decimals);
}

void builtin_textwid(int)
{
    if (!vstack_check_reals(1) || !vstack_check_texts(1))
        return;
    char letter = 'D';
    int width = 0, decimals = 0;
    format_of(pop_real(), &letter, &width, &decimals);
    int t = zstate->text_top;
    int length = text_length(t);
    // Only widens: a text already as long as the width is never cut.
    if (width <= length)
        return;
    int start = text_begin(t);
    if (!top_end_fits(start + width))
        return;
    int shift = width - length;
    // The text moves right before the blanks go in front, as they would overwrite it. "AB" at
    // width 5 moves by 3.
    std::memmove(area() + start + shift, area() + start, static_cast<size_t>(length));
    std::memset(area() + start, ' ', static_cast<size_t>(shift));
    set_top_end(start + width);
}
