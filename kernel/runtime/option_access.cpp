// Option access: the typed accessors of the current command's options, the
// routines that build the option state for builtins, and the multibyte
// character helpers they share with the front end. Everything here reads and
// writes the option state of zstate only.

#include "kernel/runtime/option_access.h"

#include <cmath>
#include <cstring>

#include "kernel/lang/cmd_echo.h"
#include "kernel/core/code_chars.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/level.h"

namespace {

constexpr int KW_FORMAT = 117;
constexpr int KW_GAP = 121;
constexpr int KW_LOWERCASE = 160;
constexpr int KW_POINTAGE = 200;
constexpr int KW_WITH = 287;

constexpr float INT_TOLERANCE = 0.02f;
constexpr float GAP_MIN = 0.005f;

// The descriptor of option k; an option the current command did not give has
// no values and no texts, whatever an earlier command left in its descriptor.
const zoptarg_rec& arg(int k)
{
    static const zoptarg_rec none{};
    if (k < 0 || k >= OPTARG_COUNT || !zstate->zoptset.test(static_cast<size_t>(k)))
        return none;
    return zstate->zoptarg[static_cast<size_t>(k)];
}

// Echoes keyword k alone into the command text, then sets the code.
void echo_fail(int k, float f, const char* code)
{
    cmdecho_append_keyword(k, f);
    msgcode_set(code);
}

// Integer of a value that must lie in lo..30000 (lo is -0.02 for the unsigned
// accessors): the code on failure, else nullptr and *out.
const char* int_check(float v, float lo, int32_t* out)
{
    *out = 0;
    if (v < lo || v > static_cast<float>(LINE_LAST))
        return "UIDVAL";
    int32_t n = static_cast<int32_t>(v + 0.5f);
    if (std::fabs(v - static_cast<float>(n)) > INT_TOLERANCE)
        return "UIDINT";
    *out = n;
    return nullptr;
}

const char* signed_int_check(float v, int32_t* out)
{
    *out = 0;
    float a = std::fabs(v);
    if (a > static_cast<float>(LINE_LAST))
        return "UIDVAL";
    int32_t n = static_cast<int32_t>(a + 0.5f);
    if (std::fabs(a - static_cast<float>(n)) > INT_TOLERANCE)
        return "UIDINT";
    *out = v < 0.0f ? -n : n;
    return nullptr;
}

// Line number from a value in hundredths, without the "no line" case. *line is
// written once the range test has passed, before the 0.02 test.
bool line_from_value(float v, int16_t* line)
{
    *line = 0;
    float b = v * 100.0f;
    if (!(b >= 0.9f && b <= 30000.1f))
        return false;
    int32_t n = static_cast<int32_t>(b + 0.5f);
    *line = static_cast<int16_t>(n);
    return std::fabs(static_cast<float>(n) - b) <= INT_TOLERANCE;
}

bool lowercase_given()
{
    return zstate->zoptset.test(KW_LOWERCASE);
}

void copy_maybe_upper(char* dst, const char* src, int len)
{
    if (lowercase_given())
        std::memcpy(dst, src, static_cast<size_t>(len));
    else
        mbtext_copy_upper(dst, src, len);
}

// The text that a lone "*" at text n stands for: the nearest earlier text that
// does not begin with "*"; the "*" itself when there is none.
int repeat_source(int n)
{
    int len = 0;
    const char* t = optstr_ptr(n, &len);
    if (len != 1 || t[0] != '*')
        return n;
    for (int m = n - 1; m >= 1; m--) {
        int l = 0;
        const char* s = optstr_ptr(m, &l);
        if (l == 0 || s[0] != '*')
            return m;
    }
    return n;
}

}  // namespace

// ---- The option state

bool opt_given(int k)
{
    return k >= 0 && k < KEYWORD_SET_BITS && zstate->zoptset.test(static_cast<size_t>(k));
}

int opt_value_count(int k) { return arg(k).value_count; }
int opt_text_count(int k) { return arg(k).text_count; }
int opt_first_value(int k) { return arg(k).first_value; }
int opt_first_text(int k) { return arg(k).first_text; }

float optval(int n)
{
    if (n < 1 || n > VALUE_STACK_MAX)
        return 0.0f;
    return zstate->value_stack[static_cast<size_t>(n)];
}

// ---- Numbers

float optval_get_length(int n, float f)
{
    float r = optval(n) * f;
    if (std::fabs(r) > OPT_LENGTH_MAX)
        msgcode_set("UILSIZ");
    return r;
}

float opt_get_length(int k, float f)
{
    return optval_get_length(arg(k).first_value, f);
}

void opt_get_point(int k, float f, zcoord_tag* out)
{
    int n = arg(k).first_value;
    out->x = optval(n) * f;
    out->y = optval(n + 1) * f;
    if (std::fabs(out->x) > OPT_LENGTH_MAX || std::fabs(out->y) > OPT_LENGTH_MAX)
        echo_fail(k, f, "UILSIZ");
}

void opt_get_box(int k, float f, bool ordered, zcoord_tag* p1, zcoord_tag* p2)
{
    int n = arg(k).first_value;
    p1->x = optval(n) * f;
    p1->y = optval(n + 1) * f;
    p2->x = optval(n + 2) * f;
    p2->y = optval(n + 3) * f;
    if (ordered) {
        if (p1->x > p2->x)
            std::swap(p1->x, p2->x);
        if (p1->y > p2->y)
            std::swap(p1->y, p2->y);
    }
    if (std::fabs(p1->x) > OPT_LENGTH_MAX || std::fabs(p1->y) > OPT_LENGTH_MAX ||
        std::fabs(p2->x) > OPT_LENGTH_MAX || std::fabs(p2->y) > OPT_LENGTH_MAX)
        echo_fail(k, f, "UILSIZ");
}

float opt_get_angle(int k, float f)
{
    float r = optval(arg(k).first_value) * OPT_DEG_TO_RAD;
    if (std::fabs(r) > OPT_ANGLE_MAX)
        echo_fail(k, f, "UIDVAL");
    return r;
}

int16_t optval_get_int(int n)
{
    int32_t out = 0;
    const char* code = int_check(optval(n), -INT_TOLERANCE, &out);
    if (code)
        msgcode_set(code);
    return static_cast<int16_t>(out);
}

int16_t opt_get_int(int k)
{
    return optval_get_int(arg(k).first_value);
}

int32_t opt_get_long(int k)
{
    int32_t out = 0;
    const char* code = int_check(optval(arg(k).first_value), -INT_TOLERANCE, &out);
    if (code)
        msgcode_set(code);
    return out;
}

int16_t optval_get_signed_int(int n)
{
    int32_t out = 0;
    const char* code = signed_int_check(optval(n), &out);
    if (code)
        msgcode_set(code);
    return static_cast<int16_t>(out);
}

int16_t opt_get_signed_int(int k, float f)
{
    int32_t out = 0;
    const char* code = signed_int_check(optval(arg(k).first_value), &out);
    if (code)
        echo_fail(k, f, code);
    return static_cast<int16_t>(out);
}

int16_t opt_get_pointage()
{
    float v = optval(arg(KW_POINTAGE).first_value);
    if (std::fabs(v - 1.5f) < 0.01f)
        return 255;
    int32_t out = 0;
    const char* code = nullptr;
    if (v < -0.1f || v > 250.1f) {
        code = "UIDVAL";
    } else {
        out = static_cast<int32_t>(v + 0.5f);
        if (std::fabs(v - static_cast<float>(out)) > INT_TOLERANCE) {
            out = 0;
            code = "UIDINT";
        }
    }
    if (code)
        msgcode_set(code);
    return static_cast<int16_t>(out);
}

bool optval_get_flag(int n)
{
    return optval(n) != 0.0f;
}

uint32_t opt_get_raw(int k)
{
    float v = optval(arg(k).first_value);
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

int16_t optval_get_line(int n)
{
    float v = optval(n);
    if (v >= LINE_VALUE_NONE)
        return LINE_NONE_AFTER;
    int16_t line = 0;
    if (!line_from_value(v, &line)) {
        msgcode_set("UILINV");
        return 0;
    }
    return line;
}

int16_t optval_get_line_bound(int n)
{
    float v = optval(n);
    if (v >= LINE_VALUE_NONE)
        return LINE_NONE_AFTER;
    float b = v * 100.0f;
    // The truncation of b must not be negative and must stay within 30000;
    // it is tested before b is rounded to an integer, so a bound far out of
    // range (or not a number) is refused instead of overflowing the rounding.
    float t = std::trunc(b);
    if (!(t >= 0.0f && t <= 30000.1f)) {
        msgcode_set("UILINV");
        return 0;
    }
    int32_t line = static_cast<int32_t>(std::floor(b + 0.5f));
    if (std::fabs(static_cast<float>(line) - b) > INT_TOLERANCE) {
        msgcode_set("UILINV");
        return 0;
    }
    return static_cast<int16_t>(line);
}

void opt_get_line_range(int k, float f, int16_t* first, int16_t* last)
{
    int n = arg(k).first_value;
    bool ok = line_from_value(optval(n), first);
    *last = 0;
    if (arg(k).value_count > 1) {
        int16_t l = 0;
        bool ok2 = line_from_value(optval(n + 1), &l);
        *last = ok2 ? l : 0;
        ok = ok && ok2;
    }
    if (!ok)
        echo_fail(k, f, "UILINV");
}

float opt_get_gap(float f)
{
    if (!zstate->zoptset.test(KW_GAP))
        return zdispfmt->gap;
    float g = optval(arg(KW_GAP).first_value) * f;
    return g < GAP_MIN ? GAP_MIN : g;
}

// ---- Texts

const char* optstr_ptr(int n, int* len)
{
    return textstack_get(n, len);
}

void optstr_get(int n, char* dst, int* len)
{
    const char* t = optstr_ptr(n, len);
    std::memcpy(dst, t, static_cast<size_t>(*len));
}

void optstr_get_repeat(int n, char* dst, int* len)
{
    optstr_get(repeat_source(n), dst, len);
}

void opt_get_text(int k, char* dst, int* len)
{
    int l = 0;
    const char* t = optstr_ptr(arg(k).first_text, &l);
    if (l >= TEXT_AREA_LEN) {
        *len = 0;
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(dst, t, static_cast<size_t>(l));
    *len = l;
}

void opt_get_text132(int k, char* dst, int* len)
{
    int l = 0;
    const char* t = optstr_ptr(arg(k).first_text, &l);
    if (l > OPT_TEXT132_MAX) {
        *len = 0;
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(dst, t, static_cast<size_t>(l));
    *len = l;
}

void opt_get_path(int k, char* dst)
{
    int l = 0;
    const char* t = optstr_ptr(arg(k).first_text, &l);
    if (l >= OPT_PATH_LEN) {
        dst[0] = '\0';
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(dst, t, static_cast<size_t>(l));
    dst[l] = '\0';
}

void opt_get_filename(int k, char* dst)
{
    int l = 0;
    const char* t = optstr_ptr(arg(k).first_text, &l);
    std::memset(dst, 0, OPT_PATH_LEN);
    if (l >= OPT_PATH_LEN) {
        msgcode_set("UITBUF");
        return;
    }
    copy_maybe_upper(dst, t, l);
}

void opt_get_name(int k, char* dst)
{
    int l = 0;
    const char* t = optstr_ptr(arg(k).first_text, &l);
    if (l >= OPT_PATH_LEN) {
        dst[0] = '\0';
        msgcode_set("UITBUF");
        return;
    }
    copy_maybe_upper(dst, t, l);
    dst[l] = '\0';
}

void opt_get_name10(int k, char* name10, int* len)
{
    int l = 0;
    const char* t = optstr_ptr(repeat_source(arg(k).first_text), &l);
    std::memset(name10, ' ', 10);
    if (l > 10) {
        *len = 0;
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(name10, t, static_cast<size_t>(l));
    *len = l;
}

void optstr_get_upper260(int n, char* dst)
{
    int l = 0;
    const char* t = optstr_ptr(n, &l);
    std::memset(dst, 0, OPT_PATH_LEN);
    if (l > OPT_PATH_LEN)
        l = OPT_PATH_LEN;
    for (int i = 0; i < l; i++)
        dst[i] = static_cast<char>(char_upper(static_cast<unsigned char>(t[i])));
}

void optstr_get_upper(int n, char* dst)
{
    int l = 0;
    const char* t = optstr_ptr(n, &l);
    for (int i = 0; i < l; i++)
        dst[i] = static_cast<char>(char_upper(static_cast<unsigned char>(t[i])));
    dst[l] = '\0';
}

void opt_get_string_obj(int k, ztextstrblk_tag** chain)
{
    int l = 0;
    const char* t = optstr_ptr(arg(k).first_text, &l);
    textblk_set(chain, t, l);
}

// ---- Named arguments of WITh

namespace {

// Index (from 0) among the variable names given with the command (the
// statement's names) of the wanted kind whose formatted name equals name; -1
// when none. A wanted or given name longer than 19 characters is refused with
// "UITBUF".
int with_find(const char* name, bool text)
{
    int wanted = static_cast<int>(std::strlen(name));
    if (wanted > OPT_WITH_NAME_MAX) {
        msgcode_set("UITBUF");
        return -1;
    }
    const zstate_rec* z = zstate;
    int index = 0;
    for (int i = 1; i <= z->stmt_name_count && i <= STMT_NAMES_MAX; i++) {
        const zvarname& v = z->stmt_names[static_cast<size_t>(i)];
        // A record named by another option (IGEOMtool's VARiable) is no
        // WITh argument and holds no value among them.
        if (v.kind == VARKIND_RECORD)
            continue;
        bool is_text = v.kind == VARKIND_STRING;
        if (is_text != text)
            continue;
        // A formatted name has at most 6 parts of 7 characters and the dot.
        char buf[64];
        int end = 0;
        varname_format(&v, 1, &end, buf);
        if (end > OPT_WITH_NAME_MAX) {
            // Passing it over would shift every later argument of its kind
            // onto the wrong value.
            msgcode_set("UITBUF");
            return -1;
        }
        if (end == wanted && std::memcmp(buf, name, static_cast<size_t>(end)) == 0)
            return index;
        index++;
    }
    return -1;
}

}  // namespace

bool optarg_with_text(const char* name, char* dst)
{
    dst[0] = '\0';
    int i = with_find(name, true);
    if (i < 0)
        return false;
    int l = 0;
    const char* t = optstr_ptr(arg(KW_WITH).first_text + i, &l);
    std::memcpy(dst, t, static_cast<size_t>(l));
    dst[l] = '\0';
    return true;
}

bool optarg_with_number(const char* name, uint32_t* out)
{
    *out = 0;
    int i = with_find(name, false);
    if (i < 0)
        return false;
    float v = optval(arg(KW_WITH).first_value + i);
    std::memcpy(out, &v, sizeof *out);
    return true;
}

// ---- Number format

void dispfmt_set(float f, int16_t code)
{
    char letter = 'D';
    int width = 0;
    int decimals = 0;
    numfmt_unpack(static_cast<uint16_t>(code), &letter, &width, &decimals);
    if (f != 1.0f) {
        zdispfmt->inch_format = letter;
        zdispfmt->inch_decimals = static_cast<int16_t>(decimals);
    } else {
        zdispfmt->metric_format = letter;
        zdispfmt->metric_decimals = static_cast<int16_t>(decimals);
    }
}

int16_t opt_numfmt_push(float f)
{
    uint16_t saved = 0;
    if (f != 1.0f)
        numfmt_pack(zdispfmt->inch_format, 1, zdispfmt->inch_decimals, &saved);
    else
        numfmt_pack(zdispfmt->metric_format, 1, zdispfmt->metric_decimals, &saved);
    if (zstate->zoptset.test(KW_FORMAT)) {
        int16_t code = optval_get_int(arg(KW_FORMAT).first_value);
        if (msgcode_ok())
            dispfmt_set(f, code);
    }
    return static_cast<int16_t>(saved);
}

int16_t opt_number_format(float f)
{
    if (zstate->zoptset.test(KW_FORMAT)) {
        int16_t code = optval_get_int(arg(KW_FORMAT).first_value);
        if (msgcode_ok())
            dispfmt_set(f, code);
    }
    uint16_t out = 0;
    if (f != 1.0f)
        numfmt_pack(zdispfmt->inch_format, 1, zdispfmt->inch_decimals, &out);
    else
        numfmt_pack(zdispfmt->metric_format, 1, zdispfmt->metric_decimals, &out);
    return static_cast<int16_t>(out);
}

// ---- Building the option state

void optval_push_raw(uint32_t bits)
{
    float v;
    std::memcpy(&v, &bits, sizeof v);
    valstack_push(v);
}

void optval_push_real(float v)
{
    valstack_push(v);
}

void optval_push_point(const zcoord_tag* p)
{
    float f = doc_unit_factor();
    valstack_push(p->x / f);
    valstack_push(p->y / f);
}

void optval_push_length(float x)
{
    zdoc_tag* doc = current_doc_get();
    valstack_push(doc ? x / doc->unit : x);
}

void optarg_record(int k)
{
    zstate_rec* z = zstate;
    if (k < 0 || k >= OPTARG_COUNT)
        return;
    zoptarg_rec& d = z->zoptarg[static_cast<size_t>(k)];
    z->zoptset.set(static_cast<size_t>(k));
    d.first_value = static_cast<int16_t>(z->value_mark + 1);
    d.value_count = static_cast<int16_t>(z->value_top - z->value_mark);
    d.first_text = static_cast<int16_t>(z->text_mark + 1);
    d.text_count = static_cast<int16_t>(z->text_top - z->text_mark);
    z->value_mark = z->value_top;
    z->text_mark = z->text_top;
}

// ---- Multibyte characters

unsigned char char_upper(unsigned char c)
{
    return static_cast<unsigned char>(cp_upper(static_cast<char>(c)));
}

int mbtext_copy_upper(char* dst, const char* src, int n)
{
    int i = 0;
    while (i < n) {
        int w = cp_char_len(src + i, n - i);
        if (w == 2) {
            dst[i] = src[i];
            dst[i + 1] = src[i + 1];
        } else {
            dst[i] = cp_upper(src[i]);
        }
        i += w;
    }
    return n;
}

int mbchar_code(const char* p)
{
    if (cp_char_len(p, 2) == 2)
        return static_cast<unsigned char>(p[0]) * 256 + static_cast<unsigned char>(p[1]);
    return static_cast<signed char>(p[0]);
}

int mbchar_prev_width(const char* p)
{
    // The byte two positions back starts a double-byte character that ends
    // just before p when it is a lead byte followed by a trail byte.
    return cp_char_len(p - 2, 2) == 2 ? 2 : 1;
}

int mbtext_word_length(const char* s, int max)
{
    int i = 0;
    while (i < max && s[i] != '\0' && s[i] != ' ')
        i += cp_char_len(s + i, max - i);
    return i;
}

void text_replace_char(char* s, char a, char b)
{
    for (; *s; s++)
        if (*s == a)
            *s = b;
}
