// Number formats and number parsing. The formatter produces digits by
// repeated division by powers of ten with one guard digit and rounds on that
// digit, so that every listing, echo and message writes numbers the same way;
// the parsers read decimals, the backquote form and mixed fractions.

#include "kernel/core/numfmt.h"

#include "kernel/core/zstate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Powers of ten 1e-12 .. 1e100: the decimal form of a value up to 1e99 needs
// one more power than its digits.
constexpr int POW_MIN = -12;
constexpr int POW_MAX = 100;

// Slot i holds ten to the power i + POW_MIN, so 1.0 sits in slot 12. The constructor and the
// object are both constexpr, so the table is complete before any code runs and needs no
// initialization order.
struct pow10_table {
    double v[POW_MAX - POW_MIN + 1];
    constexpr pow10_table() : v()
    {
        double p = 1.0;
        for (int e = 0; e <= POW_MAX; ++e) {
            v[e - POW_MIN] = p;
            p *= 10.0;
        }
        // The fractional powers restart from 1.0 instead of going on from the upper loop's value.
        // Exponent 0 is written by both loops with the same 1.0.
        p = 1.0;
        for (int e = 0; e >= POW_MIN; --e) {
            v[e - POW_MIN] = p;
            p /= 10.0;
        }
    }
};
constexpr pow10_table POW10;

// There is no range check: e must lie in -12..100. real_format_decimal keeps to this by limiting a
// number to 101 integer positions (exponent 100) and to 10 decimals plus the guard digit (exponent
// 11 for the scaling).
inline double pow10_of(int e) { return POW10.v[e - POW_MIN]; }

constexpr double VALUE_CLAMP = 1e99;
constexpr int DIGIT_POSITIONS = 11;   // at most 11 digit positions before rounding

// The digits of one decimal text: d[0] is the leading position (a leading zero
// that can take a carry, or the units digit for values below 1).
struct digit_buf {
    int n = 0;                // integer digit positions, leading position included
    int count = 0;            // digits produced (n + requested decimals + guard)
    // The clamp at 1e99 gives at most 101 integer positions, no decimals and one guard digit, 102
    // in all, so 128 is enough.
    unsigned char raw[128];   // as produced
    unsigned char d[128];     // rounded
};

// Rounds the digits as produced at f decimals on the first dropped digit.
// When a width takes decimals off, rounding starts again from the produced
// digits, so that a value is never rounded twice (123.456 in three places is
// 123, not 124).
void digits_round(digit_buf& b, int f)
{
    // keep is the index of the first dropped digit. 99.96 at one decimal is produced as 0 9 9 9 6,
    // keep is 4, and the 6 carries through three nines into the leading zero, giving 1 0 0 0,
    // written as 100.0. Without that leading position the carry would be lost.
    int keep = b.n + f;
    std::memcpy(b.d, b.raw, static_cast<std::size_t>(b.count));
    if (keep < b.count && b.raw[keep] >= 5) {
        for (int i = keep - 1; i >= 0; --i) {
            if (b.d[i] < 9) {
                ++b.d[i];
                break;
            }
            b.d[i] = 0;
        }
    }
}

// Produces the n + f + 1 digits of a. While the scaled value fits the 53 bits
// of a double exactly, the digits come from one product, which is exact for
// every value that has a short decimal form; larger values are divided by the
// powers of ten one digit after the other.
void digits_produce(digit_buf& b, double a, int f)
{
    // The extra power of ten makes room for the guard digit. 2.5 at one decimal becomes 250, and
    // filling four positions from the right yields 0 2 5 0 with the leading zero in place.
    double scaled = a * pow10_of(f + 1);
    if (scaled < 9.0e15) {
        uint64_t v = static_cast<uint64_t>(scaled);
        for (int i = b.count - 1; i >= 0; --i) {
            b.raw[i] = static_cast<unsigned char>(v % 10);
            v /= 10;
        }
        return;
    }
    // Only values from 9e14 up get here, and these have more than 11 integer positions, so f is
    // already 0 and the guard digit is the first decimal.
    double v = a;
    for (int i = 0; i < b.count; ++i) {
        double p = pow10_of(b.n - 1 - i);
        int dgt = static_cast<int>(v / p);
        // Rounding in the division and in the running remainder can push a quotient just outside
        // 0..9; the two limits keep each position a single digit.
        if (dgt < 0)
            dgt = 0;
        if (dgt > 9)
            dgt = 9;
        b.raw[i] = static_cast<unsigned char>(dgt);
        v -= dgt * p;
    }
}

// The leading zero counts only after it has taken a carry. With n equal to 1 the position is the
// units digit and stays, so that 0.5 keeps its zero before the point.
int int_digits(const digit_buf& b) { return (b.n > 1 && b.d[0] == 0) ? b.n - 1 : b.n; }

// The length depends on the rounded digits, because a carry can add an integer digit. It therefore
// has to be asked for again after each digits_round.
int text_len(const digit_buf& b, int f, bool negative)
{
    return (negative ? 1 : 0) + int_digits(b) + (f > 0 ? f + 1 : 0);
}

// Copies `text` (len bytes) after the leading blanks that the width asks for.
void emit(const char* text, int len, int width, char* buffer, int start, int16_t* length)
{
    // Width 0 adds nothing, width 1 puts one blank in front, and from 2 on the text is
    // right-aligned in the width. A text longer than the width is written whole, not cut.
    int blanks = 0;
    if (width == 1)
        blanks = 1;
    else if (width >= 2 && len < width)
        blanks = width - len;
    // The check covers the blanks as well as the text and comes before the first write, so a
    // failing call leaves the buffer as it was.
    if (start < 0 || start + blanks + len > NUMFMT_BUFFER_MAX) {
        msgcode_set("UITBUF");
        *length = static_cast<int16_t>(start < 0 ? 0 : start);
        return;
    }
    std::memset(buffer + start, ' ', static_cast<std::size_t>(blanks));
    std::memcpy(buffer + start + blanks, text, static_cast<std::size_t>(len));
    *length = static_cast<int16_t>(start + blanks + len);
}

// Appends the decimal digits of v (0 <= v < 1e7) to out; returns the count.
int put_uint(char* out, long v)
{
    char tmp[24];
    int n = 0;
    // The loop body runs at least once, so 0 gives one digit. The digits come out lowest first and
    // are reversed into out, without a terminator.
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

// Without a display format record the backquote forms count in sixteenths. The formatter and
// parse_decimal both ask here, so that typed and shown numbers use the same unit.
inline bool is_twentieths() { return zdispfmt != nullptr && zdispfmt->fraction_mode != 0; }

// Rounds to twentieths with the bias that turns eighths into tenths.
double round_twentieths(double value)
{
    // The rounding works on the magnitude and puts the sign back at the end, so -0.125 becomes
    // -0.10 just as 0.125 becomes 0.10.
    double a = std::fabs(value);
    double w = std::floor(a);
    double f = a - w;
    double b;
    // The bias moves an eighth off the middle between two twentieths: 0.125 goes down to 0.10,
    // 0.375 up to 0.40, 0.625 down to 0.60 and 0.875 up to 0.90. Around 0.25, 0.5 and 0.75 it is
    // zero, so the quarters stay.
    if (f < 0.15) b = -0.005;
    else if (f < 0.225) b = 0.005;
    else if (f < 0.275) b = 0.0;
    else if (f < 0.35) b = -0.005;
    else if (f < 0.475) b = 0.005;
    else if (f < 0.525) b = 0.0;
    else if (f < 0.65) b = -0.005;
    else if (f < 0.725) b = 0.005;
    else if (f < 0.775) b = 0.0;
    else if (f < 0.85) b = -0.005;
    else if (f < 0.975) b = 0.005;
    else b = 0.0;
    // Adding half a step before the truncation rounds to the nearest twentieth. For 0.375 this is
    // 0.405 / 0.05 = 8.1, so k is 8. k can reach 20, which carries into the whole part: 0.99
    // becomes 1.
    int k = static_cast<int>((f + b + 0.025) / 0.05);
    double r = w + k * 0.05;
    return value < 0 ? -r : r;
}

// The largest distance at which a binary fraction still stands for the value. It is far below half
// a 64th, so a value such as 0.3 is refused (19/64 is about 0.003 away) and is written as a
// decimal.
inline double tolerance_for(double a) { return a < 0.5 ? 1e-4 : 5e-4; }

// Fraction form: false when it does not apply (too large, not a 64th, or
// wider than a width of 2 or more).
bool fraction_form(double value, char letter, int width, char* buffer, int start, int16_t* length)
{
    // The negated comparison also turns away a NaN, which then reaches the decimal form and is
    // written as 0.
    double a = std::fabs(value);
    if (!(a <= 1000.0))
        return false;
    long w = static_cast<long>(std::floor(a));
    long n = std::lround((a - static_cast<double>(w)) * 64.0);
    long d = 64;
    // A fraction that rounds up to 64/64 moves into the whole part, so 2.9999 is written as 3.
    if (n >= 64) {
        ++w;
        n = 0;
    }
    // Halving reduces the fraction to lowest terms: 24/64 ends as 3/8. A zero numerator runs the
    // denominator down to 1, and the value is then written as a whole number.
    while (n % 2 == 0 && d > 1) {
        n /= 2;
        d /= 2;
    }
    double approx = static_cast<double>(w) + static_cast<double>(n) / static_cast<double>(d);
    if (std::fabs(a - approx) > tolerance_for(a))
        return false;
    bool braces = (letter == 'Q' || letter == 'q') && n != 0;
    // A value written as 0 carries no sign, as in the decimal form.
    bool negative = value < 0 && (w > 0 || n > 0);
    char text[48];
    int len = 0;
    if (braces)
        text[len++] = '{';
    if (negative)
        text[len++] = '-';
    // The sign is repeated before the fraction, since parse_number gives the fraction its own
    // sign: -1.375 is written as -1-3/8 and reads back as -1 plus -3/8.
    if (n != 0) {
        if (w > 0) {
            len += put_uint(text + len, w);
            text[len++] = negative ? '-' : '+';
        }
        len += put_uint(text + len, n);
        text[len++] = '/';
        len += put_uint(text + len, d);
    } else {
        len += put_uint(text + len, w);
    }
    if (braces)
        text[len++] = '}';
    // The width is tested before anything is written, so the caller can still put the decimal form
    // at the same start, where decimals can be dropped to fit.
    if (width >= 2 && len > width)
        return false;
    // An overflow in emit still counts as handled: the result is true, and the caller does not try
    // the decimal form after UITBUF.
    emit(text, len, width, buffer, start, length);
    return true;
}

// Backquote form in sixteenths: false when it does not apply.
bool sixteenths_form(double value, int width, char* buffer, int start, int16_t* length)
{
    double a = std::fabs(value);
    if (!(a <= 10000.0))
        return false;
    long w = static_cast<long>(std::floor(a));
    long s = std::lround((a - static_cast<double>(w)) * 16.0);
    if (s >= 16) {
        ++w;
        s = 0;
    }
    double approx = static_cast<double>(w) + static_cast<double>(s) / 16.0;
    if (std::fabs(a - approx) > tolerance_for(a))
        return false;
    char text[32];
    int len = 0;
    if (value < 0 && (w > 0 || s > 0))
        text[len++] = '-';
    len += put_uint(text + len, w);
    // The sixteenths take two digits, so 2.5 is written as 2`08. Unlike fraction_form, this form
    // does not give way to the decimal one when it exceeds the width.
    if (s > 0) {
        text[len++] = '`';
        text[len++] = static_cast<char>('0' + s / 10);
        text[len++] = static_cast<char>('0' + s % 10);
    }
    emit(text, len, width, buffer, start, length);
    return true;
}

} // namespace

void numfmt_unpack(uint16_t code, char* letter, int* width, int* decimals)
{
    // The order of the letters must follow the values of numfmt_class, because the class is the
    // index. Classes 8 to 15 have no letter and read as D.
    static constexpr char letters[8] = {'D', 'F', 'Q', '.', '`', 'f', 'q', '\''};
    int cls = (code >> 12) & 15;
    *letter = cls < 8 ? letters[cls] : 'D';
    *width = (code >> 4) & 255;
    *decimals = code & 15;
}

void numfmt_pack(char letter, int width, int decimals, uint16_t* code)
{
    // F with width 8 and 3 decimals packs to 4096 + 128 + 3 = 4227. Width and decimals are masked,
    // not limited, so a width of 256 would be stored as 0.
    int cls;
    switch (letter) {
    case 'F': cls = NUMFMT_F; break;
    case 'Q': cls = NUMFMT_Q; break;
    case '.': cls = NUMFMT_DOT; break;
    case '`': cls = NUMFMT_BACKQUOTE; break;
    case 'f': cls = NUMFMT_F_LOWER; break;
    case 'q': cls = NUMFMT_Q_LOWER; break;
    case '\'': cls = NUMFMT_QUOTE; break;
    default: cls = NUMFMT_D; break;
    }
    *code = static_cast<uint16_t>(cls * 4096 + (width & 255) * 16 + (decimals & 15));
}

void real_format_decimal(double value, char letter, int width, int decimals, char* buffer, int start,
                         int16_t* length)
{
    if (std::isnan(value))
        value = 0.0;
    // The limit also catches the infinities and keeps the search for the number of digits inside
    // the power table.
    if (value > VALUE_CLAMP)
        value = VALUE_CLAMP;
    if (value < -VALUE_CLAMP)
        value = -VALUE_CLAMP;
    bool negative = value < 0;
    double a = std::fabs(value);
    if (decimals < 0)
        decimals = 0;
    if (decimals > 15)
        decimals = 15;

    digit_buf b;
    if (a < 1.0) {
        b.n = 1;
    } else {
        int k = 1;
        while (k <= POW_MAX - 1 && pow10_of(k) <= a)
            ++k;
        b.n = k + 1;   // the digits of the integer part and a leading zero
    }
    int f = decimals;
    // Decimals give way to integer digits: 1234.5678 takes five positions with its leading zero,
    // so a request for 10 decimals is cut to 6. From 11 integer positions on there are none.
    if (f + b.n > DIGIT_POSITIONS)
        f = b.n >= DIGIT_POSITIONS + 1 ? 0 : DIGIT_POSITIONS - b.n;
    b.count = b.n + f + 1;
    digits_produce(b, a, f);
    digits_round(b, f);

    // Only D without a real width drops trailing zeros, so 2.50 becomes 2.5 and 3.00 becomes 3.
    // The digits are already rounded and those removed are zero, so no new rounding is needed.
    if (width < 2 && letter == 'D') {
        while (f > 0 && b.d[b.n + f - 1] == 0)
            --f;
    } else if (width >= 2) {
        // 123.456 at three decimals in width 5 goes through 123.46 to 123.5, which fits. If the
        // integer part alone is too wide, the loop ends at no decimals and the number is written
        // in full.
        while (f > 0 && text_len(b, f, negative) > width) {
            --f;
            digits_round(b, f);
        }
    }
    bool all_zero = true;
    for (int i = 0; i < b.n + f; ++i)
        all_zero = all_zero && b.d[i] == 0;
    // The sign is decided on the rounded digits, so -0.004 at two decimals is written as 0.00.
    if (all_zero)
        negative = false;

    char text[160];
    int len = 0;
    if (negative)
        text[len++] = '-';
    for (int i = b.n - int_digits(b); i < b.n; ++i)
        text[len++] = static_cast<char>('0' + b.d[i]);
    if (f > 0) {
        text[len++] = '.';
        for (int i = b.n; i < b.n + f; ++i)
            text[len++] = static_cast<char>('0' + b.d[i]);
    }
    emit(text, len, width, buffer, start, length);
}

void real_format(double value, char letter, int width, int decimals, char* buffer, int start, int16_t* length)
{
    // The letter also picks the fallback: capitals and the quote fall back to D, which can drop
    // trailing zeros, while the lower-case letters and the backquote fall back to the point form,
    // which keeps them.
    switch (letter) {
    case 'F':
    case 'Q':
        if (!fraction_form(value, letter, width, buffer, start, length))
            real_format_decimal(value, 'D', width, decimals, buffer, start, length);
        return;
    case 'f':
    case 'q':
        if (!fraction_form(value, letter, width, buffer, start, length))
            real_format_decimal(value, '.', width, decimals, buffer, start, length);
        return;
    case '`':
    case '\'': {
        char fallback = letter == '`' ? '.' : 'D';
        if (is_twentieths()) {
            // In twentieths mode the result is a decimal with two places, whatever number of
            // decimals was asked for.
            real_format_decimal(round_twentieths(value), fallback, width, 2, buffer, start, length);
            return;
        }
        if (!sixteenths_form(value, width, buffer, start, length))
            real_format_decimal(value, fallback, width, decimals, buffer, start, length);
        return;
    }
    default:
        real_format_decimal(value, letter, width, decimals, buffer, start, length);
        return;
    }
}

void int_format_left(int value, char* field)
{
    std::memset(field, ' ', 7);
    // put_uint needs a value that is not negative, so zero and below are settled here.
    if (value <= 0) {
        field[0] = '0';
        return;
    }
    char digits[16];
    int n = put_uint(digits, value);
    std::memcpy(field, digits, static_cast<std::size_t>(n < 4 ? n : 4));
}

// ---- Parsing ---------------------------------------------------------------

namespace {

constexpr int SPAN_LIMIT = 4096;   // positions of the command text

// An empty span can pass this test; the callers deal with first > last themselves.
inline bool span_ok(int first, int last) { return first >= 1 && last <= SPAN_LIMIT; }

void set_col(int pos)
{
    zstate->msgcol = static_cast<int16_t>(pos);
}

void parse_int(const char* text, int first, int last, int32_t* result)
{
    // An empty span yields 0 without a message. Signs and blanks are not digits here, so a caller
    // strips a sign beforehand.
    int32_t v = 0;
    for (int p = first; p <= last; ++p) {
        char c = text[p];
        if (c < '0' || c > '9') {
            msgcode_set("UIDINV");
            continue;
        }
        // The test comes before the multiplication, so v cannot overflow: the largest accepted
        // number is 2147483639. After an error the loop goes on, and callers must look at the
        // message code, not at the result.
        if (v >= 214748364) {
            msgcode_set("UIDVAL");
            continue;
        }
        v = v * 10 + (c - '0');
    }
    *result = v;
}

void parse_decimal(const char* text, int first, int last, float* result)
{
    bool negative = false;
    if (first <= last && text[first] == '-') {
        negative = true;
        ++first;
    }
    // Positions start at 1, so 0 means no separator. The last separator wins; an earlier one falls
    // into the whole part, where parse_int refuses it, as in 1.2.3.
    int sep = 0;
    bool backquote = false;
    for (int p = first; p <= last; ++p) {
        if (text[p] == '.' || text[p] == '`')
            sep = p;
        if (text[p] == '`')
            backquote = true;
    }
    int32_t whole = 0;
    parse_int(text, first, sep ? sep - 1 : last, &whole);
    // parse_int returns no status, so success is read from the message code. A code that was
    // already set on entry therefore counts as a failure too.
    if (!msgcode_ok()) {
        *result = 0.0f;
        return;
    }
    double frac = 0.0;
    if (sep && backquote) {
        int32_t s = 0;
        parse_int(text, sep + 1, last, &s);
        if (!msgcode_ok()) {
            *result = 0.0f;
            return;
        }
        // 3`08 is 3.5 in sixteenths and 3.4 in twentieths. A count that would fill a whole unit is
        // refused, not carried.
        int divisor = is_twentieths() ? 20 : 16;
        if (s >= divisor) {
            msgcode_set("UIDINV");
            set_col(last);
            *result = 0.0f;
            return;
        }
        frac = static_cast<double>(s) / divisor;
    } else if (sep) {
        double scale = 0.1;
        int counted = 0;
        for (int p = sep + 1; p <= last; ++p) {
            char c = text[p];
            if (c < '0' || c > '9') {
                msgcode_set("UIDINV");
                set_col(p);
                *result = 0.0f;
                return;
            }
            // Digits after the tenth no longer change the value but are still checked.
            if (counted < 10) {
                frac += (c - '0') * scale;
                scale /= 10.0;
                ++counted;
            }
        }
    }
    // The sign is applied to the sum, so -2.5 is -(2 + 0.5) and not -2 + 0.5.
    double r = static_cast<double>(whole) + frac;
    *result = static_cast<float>(negative ? -r : r);
}

void parse_number(const char* text, int first, int last, float* result)
{
    *result = 0.0f;
    if (!span_ok(first, last)) {
        msgcode_set(first > last ? "UIDMIS" : "UIDINV");
        return;
    }
    // Only leading blanks are skipped; a trailing one reaches the digit checks and gives UIDINV.
    while (first <= last && text[first] == ' ')
        ++first;
    if (first > last) {
        msgcode_set("UIDMIS");
        return;
    }
    int slash = 0;
    for (int p = first; p <= last; ++p) {
        if (static_cast<unsigned char>(text[p]) >= 128) {
            msgcode_set("UIDINV");
            return;
        }
        if (text[p] == '/')
            slash = p;
    }
    if (!slash) {
        parse_decimal(text, first, last, result);
        return;
    }
    int sign = 0;
    // The search starts after the first character, so a leading minus stays with the number. In
    // -1-3/8 the second minus separates -1 from 3, while -3/8 has no separator and its minus goes
    // to the numerator.
    for (int p = first + 1; p < slash; ++p)
        if (text[p] == '+' || text[p] == '-')
            sign = p;
    float whole = 0.0f, num = 0.0f, den = 0.0f;
    if (sign) {
        parse_decimal(text, first, sign - 1, &whole);
        if (msgcode_ok())
            parse_decimal(text, sign + 1, slash - 1, &num);
        if (text[sign] == '-')
            num = -num;
    } else {
        parse_decimal(text, first, slash - 1, &num);
    }
    if (msgcode_ok())
        parse_decimal(text, slash + 1, last, &den);
    if (!msgcode_ok())
        return;
    // This refuses zero and negative denominators before the division, and also an empty one,
    // since parse_decimal reads nothing as 0.
    if (den <= 1e-5f) {
        msgcode_set("UIDINV");
        return;
    }
    *result = whole + num / den;
}

} // namespace

void cmdtext_parse_int(int first, int last, int32_t* result)
{
    // An empty span is a valid 0 here, whereas cmdtext_parse_number reports UIDMIS for it.
    if (first > last) {
        *result = 0;
        return;
    }
    if (!span_ok(first, last)) {
        *result = 0;
        msgcode_set("UIDINV");
        return;
    }
    parse_int(zstate->cmdtext.data(), first, last, result);
}

void cmdtext_parse_decimal(int first, int last, float* result)
{
    if (first <= last && !span_ok(first, last)) {
        *result = 0.0f;
        msgcode_set("UIDINV");
        return;
    }
    parse_decimal(zstate->cmdtext.data(), first, last, result);
}

void cmdtext_parse_number(int first, int last, float* result)
{
    parse_number(zstate->cmdtext.data(), first, last, result);
}

void text_parse_number(const char* text, int first, int last, float* result)
{
    parse_number(text, first, last, result);
}

void text_parse_decimal(const char* text, int first, int last, float* result)
{
    if (first <= last && !span_ok(first, last)) {
        *result = 0.0f;
        msgcode_set("UIDINV");
        return;
    }
    parse_decimal(text, first, last, result);
}

void token_parse_int16(int16_t* result)
{
    int start = zstate->args_start;
    if (start <= 0 || start > zstate->cmdlen) {
        msgcode_set("UIDMIS");
        return;
    }
    int next = zstate->arg_cursor;
    // From the cursor on only blanks may follow. This is checked before the number is parsed, so
    // surplus text is reported ahead of a bad digit.
    for (int p = next; p <= zstate->cmdlen && p <= SPAN_LIMIT; ++p) {
        if (zstate->cmdtext[p] != ' ') {
            msgcode_set("UIDSUR");
            return;
        }
    }
    int32_t v = 0;
    cmdtext_parse_int(start, next - 1, &v);
    if (!msgcode_ok())
        return;
    // Only the upper limit needs a test: parse_int refuses a minus sign, so v is never negative.
    if (v >= 32768) {
        msgcode_set("UIDVAL");
        return;
    }
    *result = static_cast<int16_t>(v);
}

bool text_is_short_number(const char* text)
{
    int n = 0;
    for (; text[n] != '\0'; ++n) {
        if (n >= 4 || text[n] < '0' || text[n] > '9')
            return false;
    }
    return true;
}

double numfmt_round_twentieths(double value)
{
    return round_twentieths(value);
}

float text_to_float(const char* text, char** end)
{
    // The point count indexes this table; at most seven digits means at most seven places after
    // the point. Seven digits stay below 2^24, which a float holds exactly.
    static constexpr float tens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int32_t digits = 0;
    int count = 0, after_point = 0;
    bool point = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + (*p - '0');
            ++count;
            after_point += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
        // The scan stops at the eighth digit, before digits can overflow, and p still stands on
        // that digit, so the number goes to strtof.
        if (count > 7)
            break;
    }
    // An exponent, a hexadecimal or longer number, "inf", leading blanks and
    // the like are strtof's.
    const bool plain = count >= 1 && count <= 7 && *p != 'e' && *p != 'E' && *p != 'x' && *p != 'X' &&
                       !(*p >= '0' && *p <= '9');
    if (!plain)
        return std::strtof(text, end);
    if (end != nullptr)
        *end = const_cast<char*>(p);
    // For -12.5 the digits are 125 with one place after the point, and 125 / 10 gives 12.5 before
    // the sign is applied.
    const float v = static_cast<float>(digits) / tens[after_point];
    return negative ? -v : v;
}
