// Text measuring: one line with its brace symbols and fractions, several
// lines split at {NL}, text items with their font and expansion, and the
// move of a text to the built-in font at a size that keeps its width.
// Measuring never fails and sets no message code: a missing font measures
// with the built-in font.

#include "kernel/ruletypes/text_measure.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/core/zstate.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/ruletype_files.h"

namespace {

constexpr float SYMBOL_BASE = 0.55f;   // part of a symbol's width that does not scale with the font
constexpr float FRACTION_DIGIT = 0.64f;
constexpr float FRACTION_TRIM = 0.1f;
constexpr unsigned char DIAMETER_SIGN = 0xD8;
constexpr float SAMPLE_SIZE = 100.0f;
constexpr const char* SAMPLE_TEXT = "Standard text 012345";
constexpr float DEFAULT_FONT_SHIFT = 0.98f;
constexpr float WIDTH_EPSILON = 0.005f;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool all_digits(const char* text, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (!is_digit(text[i]))
            return false;
    return true;
}

// The tests stop at the first mismatch, but a full match reads four characters from i, so the
// caller must keep i + 3 within the text.
bool is_nl_mark(const char* text, int i)
{
    return text[i] == '{' && (text[i + 1] == 'N' || text[i + 1] == 'n') && (text[i + 2] == 'L' || text[i + 2] == 'l') &&
           text[i + 3] == '}';
}

// Width of plain characters at size 1.
float plain_width(zfontdata* font, float spacing, const char* text, int from, int to)
{
    // Without a font each character counts one unit, so the width is just the length of the range.
    if (font == nullptr)
        return static_cast<float>(to - from);
    return text_range_width(font, spacing, text, from, to, 1.0f);
}

// The font of a text's code. Building a document's font table clears the
// message code; the caller's code is kept, since measuring sets none.
zfontdata* font_of(zdoc_tag* doc, int16_t code)
{
    if (doc == nullptr)
        return nullptr;
    zmsgcode saved = zstate->msgcode;
    zfontdata* font = font_get_by_code(doc, code);
    zstate->msgcode = saved;
    return font;
}

// The text of an item's main chain.
std::vector<char> item_text(const zplottext* t)
{
    // The spare byte is dropped again by the resize, so callers go by the vector's size and not by
    // a terminator.
    std::vector<char> bytes(static_cast<size_t>(textblk_length(t->text)) + 1, '\0');
    int32_t n = 0;
    textblk_get_len(t->text, bytes.data(), &n);
    bytes.resize(static_cast<size_t>(n));
    return bytes;
}

}  // namespace

float text_symbol_width(const char* text, int open, int after_close, bool* is_symbol)
{
    *is_symbol = false;
    if (after_close - open != 3)
        return 0.0f;
    // Plain char may be signed, and the byte 0xD8 would then be negative and never equal
    // DIAMETER_SIGN.
    unsigned char c = static_cast<unsigned char>(text[open + 1]);
    float w = 0.0f;
    if (c == 'o' || c == 'O')
        w = 0.33f;
    else if (c == 'r' || c == 'R')
        w = 0.5f;
    else if (c == DIAMETER_SIGN)
        w = 1.2f;
    else
        return 0.0f;
    *is_symbol = true;
    return w;
}

float text_fraction_width(const char* text, int open, int close, bool* is_fraction, int* sep_pos, int* slash_pos)
{
    *is_fraction = false;
    *sep_pos = -1;
    *slash_pos = -1;
    int first = open + 1;
    int slash = -1;
    for (int i = first; i < close; ++i) {
        if (text[i] == '/') {
            slash = i;
            break;
        }
    }
    if (slash < 0)
        return 0.0f;
    int sep = -1;
    // Searching back from the slash takes the sign nearest the numerator as separator, so in
    // {-3-1/2} the first sign stays with the whole part.
    for (int i = slash - 1; i >= first; --i) {
        if (text[i] == '-' || text[i] == '+') {
            sep = i;
            break;
        }
    }
    int whole_end = sep < 0 ? first : sep;        // the whole part is first..whole_end-1
    int num_start = sep < 0 ? first : sep + 1;
    char c0 = text[first];
    if (!(is_digit(c0) || c0 == '-' || c0 == '+'))
        return 0.0f;
    // The first character was checked above and may be a sign, so the digit check starts one
    // further on.
    if (whole_end > first && !all_digits(text, first + 1, whole_end))
        return 0.0f;
    int num_len = slash - num_start;
    int den_len = close - (slash + 1);
    if (num_len < 1 || !all_digits(text, num_start, slash))
        return 0.0f;
    if (den_len < 1 || !all_digits(text, slash + 1, close))
        return 0.0f;
    // k is the room for the whole part: a lone sign counts one, otherwise its characters count
    // without the separator. {12+3/16} gives k = 2 and three small digits, so 3 x 0.64 + 2 - 0.1 =
    // 3.82.
    int k = 0;
    if (sep == first)
        k = 1;
    else if (sep >= 0)
        k = whole_end - first;
    *is_fraction = true;
    *sep_pos = sep;
    *slash_pos = slash;
    return static_cast<float>(num_len + den_len) * FRACTION_DIGIT + static_cast<float>(k) - FRACTION_TRIM;
}

int text_line_measure(zfontdata* font, float spacing, const char* text, int start, int end, const float* size,
                      float* width)
{
    float w = 0.0f;
    int kind = TEXT_PLAIN;
    int p = start;
    // Each round measures the plain run from p up to a brace group together with that group, then
    // moves p behind it. A break leaves p at the start of the unmeasured run, which the call after
    // the loop takes as plain text, braces included.
    while (p < end) {
        int open = -1;
        for (int i = p; i < end; ++i) {
            if (text[i] == '{') {
                open = i;
                break;
            }
        }
        if (open < 0)
            break;
        int close = -1;
        for (int i = open + 1; i < end; ++i) {
            if (text[i] == '}') {
                close = i;
                break;
            }
        }
        if (close < 0)
            break;
        bool symbol = false;
        float s = text_symbol_width(text, open, close + 1, &symbol);
        int group = TEXT_SYMBOL;
        if (!symbol) {
            int sep = 0, slash = 0;
            bool fraction = false;
            s = text_fraction_width(text, open, close, &fraction, &sep, &slash);
            if (!fraction)
                break;   // the group and the rest of the line are plain text
            group = TEXT_FRACTION;
            // The font's bar width is added in character units, before the scaling below.
            if (font != nullptr)
                s += font->frac_right - font->frac_left;
        }
        kind = group;
        // Only the part beyond SYMBOL_BASE follows the digit width and the spacing. With a zero 18
        // wide, fsize 36 and no spacing, {o} gives 0.5 x (0.33 - 0.55) + 0.55 = 0.44. The font's
        // fsize must not be zero.
        if (font != nullptr)
            s = font->w['0' - FONT_FIRST_CODE] / font->fsize * (s - SYMBOL_BASE) * (spacing + 1.0f) + SYMBOL_BASE;
        w += plain_width(font, spacing, text, p, open) + s;
        p = close + 1;
    }
    w += plain_width(font, spacing, text, p, end);
    // The allowance is added once per line, even to an empty one, and is scaled by the size with
    // the rest.
    w += font != nullptr ? TEXT_ALLOWANCE_FONT : TEXT_ALLOWANCE_BUILTIN;
    *width = w * *size;
    return kind;
}

void text_measure_lines(zfontdata* font, float spacing, const char* text, int length, const float* size,
                        bool fractions, float* width, float* height)
{
    float widest = 0.0f;
    int lines = 0;
    int first_kind = TEXT_PLAIN;
    int p = 0;
    auto line = [&](int from, int to) {
        float w = 0.0f;
        int kind = text_line_measure(font, spacing, text, from, to, size, &w);
        if (lines == 0)
            first_kind = kind;
        if (lines == 0 || w > widest)
            widest = w;
        ++lines;
    };
    // The bound keeps all four characters of a mark inside the text. After a match, i += 3 and the
    // loop's own step land on the new line start, so no character of the mark is looked at twice.
    for (int i = 0; i + 4 <= length; ++i) {
        if (is_nl_mark(text, i)) {
            line(p, i);
            p = i + 4;
            i += 3;
        }
    }
    // A mark at the very end still opens an empty last line: AB{NL} has two lines and a height of
    // 2 x 1.5 + 0.2 = 3.2 at size 1. Only a text of length 0 has no line at all; its width is 0
    // and its height 0.2 x size.
    if (p < length || lines > 0)
        line(p, length);
    *width = lines > 0 ? widest : 0.0f;
    float h = (TEXT_LINE_PITCH * static_cast<float>(lines) + TEXT_HEIGHT_EXTRA) * *size;
    // The raise constants are factors of the size, so only their excess over 1 is added. A
    // fraction with the flag off falls through to the smaller symbol raise.
    if (first_kind == TEXT_FRACTION && fractions)
        h += (TEXT_FRACTION_RAISE - 1.0f) * *size;
    else if (first_kind != TEXT_PLAIN)
        h += (TEXT_SYMBOL_RAISE - 1.0f) * *size;
    *height = h;
}

void text_measure(zfontdata* font, float spacing, const char* text, int length, const float* size, float* width,
                  float* height)
{
    text_measure_lines(font, spacing, text, length, size, false, width, height);
}

void plottext_apply_expand(zplottext* t)
{
    // The width is changed in place, so this may run only once after each measure; a second call
    // would expand it again. Width 3 at size 1 with expansion 2 becomes (3 - 0.53) x 2 + 0.53 =
    // 5.47.
    if (t->expansion != 1.0f) {
        float allowance = TEXT_ALLOWANCE_FONT * t->size;
        t->width = (t->width - allowance) * t->expansion + allowance;
    }
}

void plottext_measure_font(zfontdata* font, zplottext* t)
{
    std::vector<char> bytes = item_text(t);
    // font_ref is passed as the spacing. The width is written afresh here, so measuring an item
    // repeatedly does not pile up its expansion.
    text_measure(font, t->font_ref, bytes.data(), static_cast<int>(bytes.size()), &t->size, &t->width, &t->height);
    plottext_apply_expand(t);
}

void plottext_measure_opt_font(zfontdata* font, zplottext* t)
{
    if (font != nullptr)
        plottext_measure_font(font, t);
}

void plottext_measure(zdoc_tag* doc, zplottext* t)
{
    // The text keeps the width and height it had.
    if (ruletype_workspace_busy())
        return;
    plottext_measure_font(font_of(doc, t->font), t);
}

void text_to_default_font(zdoc_tag* doc, zplottext* t)
{
    // The font must be fetched before the code is set to 0, since the lookup goes by that code.
    zfontdata* font = font_of(doc, t->font);
    t->font = 0;
    if (font == nullptr)
        return;
    const int sample_len = static_cast<int>(std::strlen(SAMPLE_TEXT));
    // The same sample is measured in the old font with the text's spacing and in the built-in font
    // without any; the ratio of the widths becomes the size factor. The heights are not used.
    float w1 = 0.0f, w0 = 0.0f, h = 0.0f;
    text_measure(font, t->font_ref, SAMPLE_TEXT, sample_len, &SAMPLE_SIZE, &w1, &h);
    text_measure(nullptr, 0.0f, SAMPLE_TEXT, sample_len, &SAMPLE_SIZE, &w0, &h);
    if (w0 > WIDTH_EPSILON) {
        float r = w1 / w0;
        t->size *= r;
        // The text moves at right angles to its direction, in proportion to the new size and to
        // how much it shrank. At angle 0 with size 2 and r = 0.516, the new size is 1.032 and y
        // rises by about 0.49; a ratio above 1 moves it the other way.
        float k = (1.0f - r) * DEFAULT_FONT_SHIFT;
        float s = t->size;
        t->pos.x -= std::sin(t->angle) * s * k;
        t->pos.y += std::cos(t->angle) * s * k;
    }
    // Width and height still belong to the old font and size, so they are taken anew from the
    // item's own text.
    std::vector<char> bytes = item_text(t);
    text_measure(nullptr, 0.0f, bytes.data(), static_cast<int>(bytes.size()), &t->size, &t->width, &t->height);
}
