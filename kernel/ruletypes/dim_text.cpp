// Dimension texts: the display text built from the user's text, the value
// formatted in the dimension's number format and units and the marks of its
// kind; the dimension line's direction by kind and the justification of the
// text against it with 5-degree tolerances; arrowhead size factors and
// number-format codes.

#include "kernel/ruletypes/dim_text.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/lang/labels.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"

namespace {

// Documents whose unit is above this one count in inches for the decimals.
constexpr float dim_inch_doc_unit = 10.0f;
constexpr double MM_PER_INCH = 25.4;
constexpr int DIM_FORMAT_WIDTH_MAX = 128;
constexpr int LABEL_MM = 0;
constexpr int LABEL_INCH = 1;
constexpr int LABEL_RADIUS = 2;
constexpr int LABEL_DEGREE = 3;
constexpr int LABEL_DIA = 4;
constexpr int LABEL_DIAMETER_SIGN = 20;
constexpr int DECIMALS_NONE = 99;
constexpr float INCH_UNIT_LIMIT = 10.0f;   // unit factors from here on are inch documents

int text_len_of(const char* text)
{
    return static_cast<int>(std::strlen(text));
}

// The unit type with the labelled forms 5..8 folded onto 1..4.
int unit_base(int u)
{
    return u > 4 ? u - 4 : u;
}

bool is_dual(int u)
{
    // Types 3 and 4 show a second value in brackets, and 7 and 8 show it with unit labels. 7 folds
    // to 3 and 8 to 4, while 5 and 6 fold to 1 and 2 and stay single.
    int b = unit_base(u);
    return b == 3 || b == 4;
}

}  // namespace

void text_append(const char* text, char* buffer, int16_t* length, int cap)
{
    int n = text_len_of(text);
    // All or nothing: on refusal neither the buffer nor the length changes, so callers can go on
    // and test the message code once at the end. A negative length is refused too, since it would
    // index before the buffer.
    if (*length < 0 || *length + n > cap) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(buffer + *length, text, static_cast<size_t>(n));
    *length = static_cast<int16_t>(*length + n);
}

void text_prepend(const char* text, char* buffer, int16_t* length, int cap)
{
    int n = text_len_of(text);
    if (*length < 0 || *length + n > cap) {
        msgcode_set("UITBUF");
        return;
    }
    // The old text and its shifted place overlap, so this must be memmove, and it must run before
    // the new text overwrites the front.
    std::memmove(buffer + n, buffer, static_cast<size_t>(*length));
    std::memcpy(buffer, text, static_cast<size_t>(n));
    *length = static_cast<int16_t>(*length + n);
}

int value_round_to(int n, double* value)
{
    if (n <= 0)
        return 0;
    double t = std::trunc(*value * n + 0.5);
    // An infinite or NaN product leaves the value as it was and returns 0.
    if (!std::isfinite(t))
        return 0;
    *value = t / n;
    // Converting an out-of-range double to int is undefined, so the returned numerator is clamped;
    // the value itself keeps the unclamped result.
    if (t > 2147483647.0)
        return 2147483647;
    if (t < -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(t);
}

void dim_values(const zdimitem* d, double* primary, double* second)
{
    int u = d->unit_type;
    // Odd unit types have inches as the primary value. Type 0 names no unit and counts as inches
    // only when a rounding is set.
    bool inch = u != 0 ? (u & 1) != 0 : d->rounding > 0;
    double p = d->value;
    double s = p;
    if (u >= 3)
        s = inch ? p * MM_PER_INCH : p / MM_PER_INCH;
    // Only the inch side is rounded, and the second value was already derived from the unrounded
    // primary, so rounding never leaks into the millimetres. With type 8, value 10 and rounding
    // 16: 10 / 25.4 = 0.3937, times 16 is 6.3, plus 0.5 truncates to 6, giving 0.375.
    if (d->rounding > 0) {
        if (inch)
            value_round_to(d->rounding, &p);
        else if (u >= 3)
            value_round_to(d->rounding, &s);
    }
    *primary = p;
    *second = s;
}

void dim_value_affixes(const zdimitem* d, char* buffer, int16_t* length, int cap)
{
    switch (d->dim_kind) {
    case TRADIUS:
        if (d->suffix_mode == 1)
            text_append("R", buffer, length, cap);
        else if (d->suffix_mode == 2)
            text_prepend("R", buffer, length, cap);
        else
            text_append(uilabel_get(LABEL_RADIUS), buffer, length, cap);
        break;
    case TANGLE:
        text_append(uilabel_get(LABEL_DEGREE), buffer, length, cap);
        break;
    case TDIAMETER:
        if (d->suffix_mode == 1)
            text_prepend(uilabel_get(LABEL_DIAMETER_SIGN), buffer, length, cap);
        else
            text_append(uilabel_get(LABEL_DIA), buffer, length, cap);
        break;
    default:
        break;
    }
}

void dim_value_text(const zdimitem* d, char* out, int16_t* length)
{
    *length = 0;
    char letter = 'D';
    int width = 0, decimals = 0;
    numfmt_unpack(d->numfmt, &letter, &width, &decimals);
    if (width > DIM_FORMAT_WIDTH_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    // Angles are written in decimal whatever letter the packed format holds; its width and
    // decimals still apply.
    if (d->dim_kind == TANGLE)
        letter = 'D';
    double p = 0.0, s = 0.0;
    dim_values(d, &p, &s);
    real_format(p, letter, width, decimals, out, 0, length);
    if (!msgcode_ok())
        return;
    int u = d->unit_type;
    if (u == 5 || u == 7)
        text_append(uilabel_get(LABEL_INCH), out, length, DIM_VALUE_MAX);
    else if (u == 6 || u == 8)
        text_append(uilabel_get(LABEL_MM), out, length, DIM_VALUE_MAX);
    // The marks must go on while the buffer holds the primary value alone: a prepended "R" or
    // diameter sign lands at the very front, and appended marks must come before the line break.
    dim_value_affixes(d, out, length, DIM_VALUE_MAX);
    if (!is_dual(u) || !msgcode_ok())
        return;
    text_append("{NL}", out, length, DIM_VALUE_MAX);
    if (u <= 4)
        text_append("[", out, length, DIM_VALUE_MAX);
    if (!msgcode_ok())
        return;
    char letter2 = 'D';
    int width2 = 0, decimals2 = 0;
    numfmt_unpack(d->numfmt2, &letter2, &width2, &decimals2);
    // The second value is written from the current length onwards, behind the first line, and has
    // its own format.
    real_format(s, letter2, width2, decimals2, out, *length, length);
    if (u <= 4)
        text_append("]", out, length, DIM_VALUE_MAX);
    else if (u == 7)
        text_append(uilabel_get(LABEL_MM), out, length, DIM_VALUE_MAX);
    else if (u == 8)
        text_append(uilabel_get(LABEL_INCH), out, length, DIM_VALUE_MAX);
}

void dim_text_expand(const zdimitem* d, char* out, int16_t* length)
{
    int len = d->text_len < 0 ? 0 : d->text_len > dim_text_max ? dim_text_max : d->text_len;
    int mark = -1;
    // Only the first "{V}" is replaced; later ones stay in the text as typed.
    for (int i = 0; i + 3 <= len; ++i) {
        if (d->text[i] == '{' && d->text[i + 1] == 'V' && d->text[i + 2] == '}') {
            mark = i;
            break;
        }
    }
    int before = mark < 0 ? len : mark;
    // The user's text is read again for the tail after the value is written, so out must not be
    // the dimension's own text field.
    std::memcpy(out, d->text, static_cast<size_t>(before));
    *length = static_cast<int16_t>(before);
    // A text without the placeholder replaces the value entirely; an empty text shows the value
    // alone.
    if (mark < 0 && len > 0)
        return;
    char value[DIM_VALUE_MAX];
    int16_t vlen = 0;
    dim_value_text(d, value, &vlen);
    // The sum counts the three characters of "{V}" as well, although they are dropped. A value of
    // 2 characters fits with a user text of 130 and is left out with one of 131.
    if (vlen + len > DIM_DISPLAY_MAX) {
        msgcode_set("UITBUF");
    } else {
        std::memcpy(out + *length, value, static_cast<size_t>(vlen));
        *length = static_cast<int16_t>(*length + vlen);
    }
    if (mark >= 0) {
        int after = len - (mark + 3);
        std::memcpy(out + *length, d->text + mark + 3, static_cast<size_t>(after));
        *length = static_cast<int16_t>(*length + after);
    }
}

float dimension_text_scale(float text_size, int head_size)
{
    float f;
    switch (head_size) {
    case 0:
    case 5: f = 1.0f; break;
    case 1: f = 0.46f; break;
    case 2: f = 0.58f; break;
    case 3: f = 0.71f; break;
    case 4: f = 0.85f; break;
    case 6: f = 1.15f; break;
    default: f = 1.3f; break;
    }
    return text_size * f;
}

uint16_t numfmt_code(int width, int decimals, char letter)
{
    int cls;
    switch (letter) {
    case 'D': cls = 0; break;
    case 'F': cls = 1; break;
    case 'Q': cls = 2; break;
    case '.': cls = 3; break;
    case '`': cls = 4; break;
    case 'f': cls = 5; break;
    case 'q': cls = 6; break;
    default: cls = 7; break;
    }
    // Width fills at most 255 x 16 and decimals at most 15, together 4095, so they never spill
    // into the letter class. Width 8, 3 decimals and 'F' give 4096 + 128 + 3 = 4227.
    return static_cast<uint16_t>(cls * 4096 + (width & 255) * 16 + (decimals & 15));
}

void dim_format_letter(const zdoc_tag* doc, char* letter, int* decimals)
{
    *letter = 'U';
    *decimals = DECIMALS_NONE;
    if (doc == nullptr || doc->dim_host.set == 0)
        return;
    if (std::fabs(doc->unit - 1.0f) <= 0.005f) {
        *letter = 'D';
        *decimals = doc->dim_host.metric_decimals;
    } else {
        *letter = doc->dim_host.inch_letter;
        *decimals = doc->dim_host.inch_decimals;
    }
}

void dim_number_format(const zdoc_tag* doc, char* letter, int* decimals, zdimitem* d)
{
    float unit = doc != nullptr ? doc->unit : DOC_UNIT_DEFAULT;
    if (*letter == 'U') {
        if (doc != nullptr) {
            *letter = static_cast<char>(doc->text_format);
            *decimals = doc->text_decimals;
        }
        // The document's own letter may be unset as well, so the unit decides last.
        if (*letter == 'U')
            *letter = unit < INCH_UNIT_LIMIT ? 'D' : 'Q';
    }
    if (*decimals == DECIMALS_NONE) {
        *decimals = 3;
        // Unset decimals here override even a letter already chosen: 'F' with 99 becomes 'D' with
        // 2 in a millimetre document, but stays 'F' with 3 in an inch one.
        if (unit < INCH_UNIT_LIMIT || d->dim_kind == TANGLE) {
            *letter = 'D';
            *decimals = 2;
        }
    }
    d->numfmt = numfmt_code(0, *decimals, *letter);
}

// The rounding is cleared; the record holds nothing after its end marks,
// so there is no further field to clear with it.
void dim_format_fix_decimals(const zdoc_tag* doc, zdimitem* d)
{
    d->rounding = 0;
    char letter = 'D';
    int width = 0, decimals = 0;
    numfmt_unpack(d->numfmt, &letter, &width, &decimals);
    const bool inch = d->unit_type != 0 || (doc != nullptr && doc->unit > dim_inch_doc_unit);
    const int least = inch ? 3 : 2;
    // Decimals are only ever raised; a finer format keeps its own.
    if (decimals < least)
        decimals = least;
    if (letter == 'Q' || letter == 'f' || letter == 'q' || letter == '\'' || letter == '`')
        letter = 'F';
    d->numfmt = numfmt_code(width, decimals, letter);
}
