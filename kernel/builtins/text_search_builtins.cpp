// Text search, selection, date and control-sequence builtins. The searches
// look at 16 start positions at a time for those whose first and last bytes
// match and compare only those whole; the other builtins work in place
// on the real and text stacks of zstate.

#include "kernel/builtins/text_search_builtins.h"

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kernel/builtins/builtin_services.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/menus/menu_state.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

constexpr uint64_t BYTE_HIGHS = 0x8080808080808080ull;

constexpr int DCA_ROW_MAX = 60;
constexpr int SCREEN_WIDTH_DEFAULT = 80;
constexpr int CONTROL_OFFSET = 8;          // positions and percentages travel raised by 8
constexpr unsigned char DCA_LEAD = 148;
constexpr unsigned char COLOUR_LEAD = 149;
constexpr unsigned char REF_LEAD = 6;
constexpr unsigned char REF_END = 128;
constexpr int CONCAT_MAX = 99999;
constexpr int DATE_BUFFER = 4096;

// A block of BLOCK start positions is tested at once: the bytes of the
// block against the first byte of the searched text, the bytes m - 1 further
// on against its last byte. The compiler's vector extension gives byte-wise
// equality (all ones or zero per byte) on every target.
constexpr int BLOCK = 16;
typedef unsigned char byte_block __attribute__((vector_size(BLOCK)));
constexpr int WORDS = BLOCK / 8;

inline byte_block load_block(const char* p)
{
    byte_block v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The matching start positions q .. q+BLOCK-1 as high bits of bytes in
// WORDS words (word k covers q+8k .. q+8k+7); false when there is none.
// Needs q + BLOCK - 1 + m <= n.
inline bool candidates(const char* s, int m, const char* t, int q, uint64_t* words)
{
    byte_block first = load_block(t + q) == static_cast<unsigned char>(s[0]);
    byte_block last = load_block(t + q + m - 1) == static_cast<unsigned char>(s[m - 1]);
    byte_block both = first & last;
    std::memcpy(words, &both, sizeof both);
    uint64_t any = 0;
    for (int k = 0; k < WORDS; ++k) {
        words[k] &= BYTE_HIGHS;
        any |= words[k];
    }
    return any != 0;
}

int find_forward(const char* s, int m, const char* t, int n)
{
    int last = n - m;  // last start position
    int q = 0;
    uint64_t words[WORDS];
    for (; q + BLOCK - 1 <= last; q += BLOCK) {
        if (!candidates(s, m, t, q, words))
            continue;
        for (int k = 0; k < WORDS; ++k) {
            for (uint64_t found = words[k]; found != 0; found &= found - 1) {
                int p = q + 8 * k + (__builtin_ctzll(found) >> 3);
                if (std::memcmp(t + p, s, static_cast<size_t>(m)) == 0)
                    return p + 1;
            }
        }
    }
    for (; q <= last; ++q)
        if (t[q] == s[0] && std::memcmp(t + q, s, static_cast<size_t>(m)) == 0)
            return q + 1;
    return 0;
}

int find_backward(const char* s, int m, const char* t, int n)
{
    int q = n - m;  // last start position
    uint64_t words[WORDS];
    for (; q >= BLOCK - 1; q -= BLOCK) {
        int base = q - (BLOCK - 1);
        if (!candidates(s, m, t, base, words))
            continue;
        for (int k = WORDS - 1; k >= 0; --k) {
            for (uint64_t found = words[k]; found != 0;) {
                int bit = 63 - __builtin_clzll(found);
                int p = base + 8 * k + (bit >> 3);
                if (std::memcmp(t + p, s, static_cast<size_t>(m)) == 0)
                    return p + 1;
                found &= ~(uint64_t{1} << bit);
            }
        }
    }
    for (; q >= 0; --q)
        if (t[q] == s[0] && std::memcmp(t + q, s, static_cast<size_t>(m)) == 0)
            return q + 1;
    return 0;
}

// floor(x + 0.5) held to the range of int (NaN gives 0).
int round_int(float x)
{
    double y = std::floor(static_cast<double>(x) + 0.5);
    if (!(std::fabs(y) < 2e9))
        return y > 0 ? 2000000000 : (y < 0 ? -2000000000 : 0);
    return static_cast<int>(y);
}

float pop_real()
{
    return zstate->value_stack[zstate->value_top--];
}

const char* text_of(int k, int* length)
{
    return textstack_get(k, length);
}

// Pops the two texts (s below, t on top) and pushes the position found.
void search_push(bool backwards, bool words)
{
    if (!vstack_check_texts(2))
        return;
    int m = 0;
    int n = 0;
    const char* s = text_of(zstate->text_top - 1, &m);
    const char* t = text_of(zstate->text_top, &n);
    int position = 0;
    if (!words) {
        position = text_find(s, m, t, n, backwards);
    } else {
        for (int i = 0; i < m && position == 0;) {
            while (i < m && s[i] == ' ')
                ++i;
            int start = i;
            while (i < m && s[i] != ' ')
                ++i;
            if (i > start)
                position = text_find(s + start, i - start, t, n, false);
        }
    }
    textstack_pop();
    textstack_pop();
    vstack_push_real(static_cast<float>(position));
}

void push_bytes(std::initializer_list<int> bytes)
{
    std::array<char, 4> b{};
    int k = 0;
    for (int v : bytes)
        b[static_cast<size_t>(k++)] = static_cast<char>(static_cast<unsigned char>(v));
    vstack_push_text(b.data(), k);
}

// One decimal integer after optional white space, as "%d" reads it; -1 when
// there is none. Values past the range of int are held to it.
int date_field(const char** p)
{
    char* end = nullptr;
    long v = std::strtol(*p, &end, 10);
    if (end == *p)
        return -1;
    *p = end;
    return static_cast<int>(std::clamp<long>(v, -2147483647L, 2147483647L));
}

// The date of the text read by mode 1 ("month/day/year") or 2
// ("year-month-day"), made into local calendar time at 00:00:00 without
// daylight saving time; false when a part is missing or negative, or when the
// C library cannot place the day.
bool date_read(const char* text, int mode, std::tm* out)
{
    const char separator = mode == 1 ? '/' : '-';
    const char* p = text;
    int v[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != separator)
                break;
            ++p;
        }
        v[i] = date_field(&p);
        if (v[i] < 0)
            break;
    }
    if (v[0] < 0 || v[1] < 0 || v[2] < 0)
        return false;
    int month = mode == 1 ? v[0] : v[1];
    int day = mode == 1 ? v[1] : v[2];
    int year = mode == 1 ? v[2] : v[0];
    std::setlocale(LC_TIME, "");
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = 0;
    if (std::mktime(&tm) == static_cast<std::time_t>(-1))
        return false;
    *out = tm;
    return true;
}

}  // namespace

int text_find(const char* s, int m, const char* t, int n, bool backwards)
{
    if (m <= 0 || m > n)
        return 0;
    return backwards ? find_backward(s, m, t, n) : find_forward(s, m, t, n);
}

void builtin_fstring(int)
{
    search_push(false, false);
}

void builtin_bstring(int)
{
    search_push(true, false);
}

void builtin_fstrings(int)
{
    search_push(false, true);
}

void builtin_compare(int)
{
    if (!vstack_check_reals(1))
        return;
    int n = round_int(zstate->value_stack[zstate->value_top]);
    if (n < 0 || n > zstate->text_top) {
        msgcode_set("CICODE");
        return;
    }
    float result = 0.0f;
    if (n > 1) {
        int first = zstate->text_top - n + 1;
        int l0 = 0;
        const char* t0 = text_of(first, &l0);
        for (int k = first + 1; k <= zstate->text_top && result == 0.0f; ++k) {
            int l = 0;
            const char* t = text_of(k, &l);
            if (l == l0 && std::memcmp(t, t0, static_cast<size_t>(l)) == 0)
                result = 1.0f;
        }
    }
    for (int k = 0; k < n; ++k)
        textstack_pop();
    zstate->value_stack[zstate->value_top] = result;
}

void builtin_case(int)
{
    if (!vstack_check_reals(1))
        return;
    if (round_int(zstate->value_stack[zstate->value_top]) < 1) {
        msgcode_set("CICODE");
        return;
    }
    int n = 0;
    if (!vstack_pop_count(&n))
        return;
    int k = zstate->value_top - n + 1;
    const float* slot = zstate->value_stack.data() + k;
    float result = slot[0];
    for (int i = 0; i + 1 < n; i += 2) {
        if (slot[i + 1] > 0.0f) {
            result = slot[i];
            break;
        }
        if (i + 2 < n)
            result = slot[i + 2];
    }
    zstate->value_stack[static_cast<size_t>(k)] = result;
    zstate->value_top = k;
}

void builtin_chr(int)
{
    if (!vstack_check_reals(1))
        return;
    float n = pop_real();
    double t = std::trunc(static_cast<double>(n));
    long long v = std::fabs(t) < 1e18 ? static_cast<long long>(t) : 0;
    char byte = static_cast<char>(static_cast<unsigned char>(v & 0xFF));
    vstack_push_text(&byte, 1);
}

void builtin_concatint(int)
{
    if (!vstack_check_reals(1) || !vstack_check_texts(1))
        return;
    float n = pop_real();
    double t = std::trunc(static_cast<double>(n));
    if (!(t >= 0.0 && t <= CONCAT_MAX)) {
        msgcode_set("UIDVAL");
        return;
    }
    double m = std::floor(static_cast<double>(n) + 0.5);
    double off = std::fabs(static_cast<double>(n) - m);
    if ((n < 100.0f && off > 0.01) || (n >= 100.0f && off > 0.1)) {
        msgcode_set("UIDINT");
        return;
    }
    char digits[8];
    int length = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(m));
    textstack_append(digits, length);
}

void builtin_dateconv(int)
{
    if (!vstack_check_reals(2) || !vstack_check_texts(1))
        return;
    int out = round_int(pop_real());
    int in = round_int(pop_real());
    char date[TEXT_AREA_LEN + 1];
    int length = 0;
    vstack_copy_text(date, &length);
    if (!msgcode_ok())
        return;
    date[length] = '\0';
    if (length == 0)
        return;  // an empty date stays empty
    std::tm when{};
    if (in == 1 || in == 2) {
        if (!date_read(date, in, &when)) {
            msgcode_set("UIDARG");
            return;
        }
    } else if (in == 3) {
        std::time_t seconds = static_cast<std::time_t>(epoch_ms_text_seconds(date, length));
        if (localtime_r(&seconds, &when) == nullptr) {
            msgcode_set("UIDARG");
            return;
        }
    } else {
        msgcode_set("UIDARG");
        return;
    }
    const char* format = nullptr;
    switch (out) {
    case 1: format = "%x"; break;
    case 2: format = DATE_LONG_FORMAT; break;
    case 3: format = "%c"; break;
    case 4: format = DATE_TIME_LONG_FORMAT; break;
    default: msgcode_set("UIDARG"); return;
    }
    char text[DATE_BUFFER];
    size_t written = std::strftime(text, sizeof text, format, &when);
    textstack_pop();
    vstack_push_text(text, static_cast<int>(written));
}

void builtin_reference(int number)
{
    if (!vstack_check_reals(1))
        return;
    int n = round_int(pop_real());
    bool arc = number == 7;  // ARCREF
    if (n < 1 || n > (arc ? 2 : 8)) {
        msgcode_set("UIDARG");
        return;
    }
    push_bytes({REF_LEAD, (arc ? 'L' : '@') + n, REF_END});
}

// DCA(column, row): the cursor-positioning sequence. Besides a row outside
// 0..60 and a column past the screen's width, a column below 0 (or one
// whose raised byte would pass 255) is refused with "UIDARG" too: its byte
// would fall below 8, among the other control bytes (0 ends the text), or
// wrap round, and the text screen would misread the sequence.
void builtin_dca(int)
{
    if (!vstack_check_reals(2))
        return;
    float row_value = pop_real();
    float column_value = pop_real();
    int row = round_int(row_value);
    int column = round_int(column_value);
    int limit = menustate != nullptr ? menustate->screen_width : SCREEN_WIDTH_DEFAULT;
    double truncated = std::trunc(static_cast<double>(column_value));
    if (row < 0 || row > DCA_ROW_MAX || !(truncated <= limit) || column < 0 || column + CONTROL_OFFSET > 255) {
        msgcode_set("UIDARG");
        return;
    }
    push_bytes({DCA_LEAD, column + CONTROL_OFFSET, row + CONTROL_OFFSET});
}

void builtin_colorblock(int)
{
    if (!vstack_check_reals(4))
        return;
    float k = pop_real();
    float y = pop_real();
    float m = pop_real();
    float c = pop_real();
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    cmyk_model(c, m, y, k, &rgb[0], &rgb[1], &rgb[2]);
    int bytes[3];
    for (int i = 0; i < 3; ++i) {
        float x = std::isnan(rgb[i]) ? 0.0f : std::clamp(rgb[i], 0.0f, 100.0f);
        bytes[i] = static_cast<int>(x + 8.5f);
    }
    push_bytes({COLOUR_LEAD, bytes[0], bytes[1], bytes[2]});
}
