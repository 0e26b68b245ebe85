// Shared builtin services: stack operands, text services, angle and tally
// helpers, word walks and window keywords.

#include "kernel/builtins/builtin_services.h"
#include "kernel/core/code_chars.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/builtins/value_stack.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float TALLY_TOL = 0.001f;
constexpr float POSITION_TOL = 0.005f;
constexpr int WORD_MAX = 10;

// Puts text, upper-cased, into the command text as the scratch word.
void scratch_word_set(const char* text, int length)
{
    std::memcpy(zstate->cmdtext.data() + 1, text, static_cast<size_t>(length));
    mbtext_copy_upper(zstate->cmdtext.data() + 1, zstate->cmdtext.data() + 1, length);
    zstate->cmdlen = static_cast<int16_t>(length);
}

}  // namespace

bool doc_text_var(zdoc_tag* doc, const char* name, std::string* out)
{
    out->clear();
    if (doc == nullptr)
        return false;
    const zmsgcode kept = zstate->msgcode;
    std::string buffer(TEXT_AREA_LEN + 2, '\0');
    const int ok = var_get_string(doc, name, &buffer[0]);
    const bool found = ok && msgcode_ok();
    zstate->msgcode = kept;
    if (found)
        out->assign(buffer.c_str());
    return found;
}

void value_tally_insert(float x, int32_t increment, float* values, int32_t* counts, int* count)
{
    int n = *count;
    if (n >= VALUE_TALLY_MAX || std::isnan(x))
        return;
    // The values ascend, so those within the tolerance of x form one run:
    // its last entry is the last value below x + tolerance, if that one is
    // within the tolerance at all.
    int lo = 0;
    int hi = n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (values[mid] - x < TALLY_TOL)
            lo = mid + 1;
        else
            hi = mid;
    }
    int same = lo - 1;
    if (same >= 0 && std::fabs(values[same] - x) < TALLY_TOL) {
        counts[same] += increment;
        return;
    }
    // Before the first value greater than x.
    int at = same + 1;
    hi = n;
    while (at < hi) {
        int mid = (at + hi) / 2;
        if (values[mid] > x)
            hi = mid;
        else
            at = mid + 1;
    }
    for (int i = n; i > at; --i) {
        values[i] = values[i - 1];
        counts[i] = counts[i - 1];
    }
    values[at] = x;
    counts[at] = increment;
    *count = n + 1;
}

void sorted_insert_tol(float x, float* list, int* count, int capacity)
{
    int n = *count;
    if (n >= capacity)
        return;
    int at = 0;
    while (at < n && list[at] < x) {
        if (std::fabs(list[at] - x) < POSITION_TOL)
            return;
        ++at;
    }
    if (at < n && std::fabs(list[at] - x) < POSITION_TOL)
        return;
    for (int i = n; i > at; --i)
        list[i] = list[i - 1];
    list[at] = x;
    *count = n + 1;
}

int64_t epoch_ms_text_seconds(const char* text, int length)
{
    if (length <= 0)
        return 0;
    char buffer[32];
    if (length >= static_cast<int>(sizeof buffer))
        return 0;
    std::memcpy(buffer, text, static_cast<size_t>(length));
    buffer[length] = '\0';
    errno = 0;
    char* end = nullptr;
    long long ms = std::strtoll(buffer, &end, 10);
    if (end == buffer || errno != 0)
        return 0;
    return static_cast<int64_t>(ms / 1000);
}

namespace {

constexpr uint64_t BYTE_ONES = 0x0101010101010101ull;
constexpr uint64_t BYTE_HIGHS = 0x8080808080808080ull;

// Bytes of v equal to c marked by their high bit (exact for every byte).
inline uint64_t bytes_equal(uint64_t v, char c)
{
    uint64_t x = v ^ (BYTE_ONES * static_cast<unsigned char>(c));
    return ~(((x & ~BYTE_HIGHS) + ~BYTE_HIGHS) | x) & BYTE_HIGHS;
}

// True when the code page upper-cases the ASCII range as ASCII does and
// turns no byte above 127 into an ASCII one.
bool page_upper_is_ascii(const codepage_tables& page)
{
    static const codepage_tables* checked = nullptr;
    static bool ascii = false;
    if (checked != &page) {
        ascii = true;
        for (int c = 0; c < 128; ++c)
            ascii = ascii && page.upper[c] == static_cast<unsigned char>(ascii_upper(static_cast<char>(c)));
        for (int c = 128; c < 256; ++c)
            ascii = ascii && page.upper[c] >= 128;
        checked = &page;
    }
    return ascii;
}

// Whether a list word can be the typed word of n characters: the character
// after the typed ones ends the word or goes on in lower case (a full-length
// typed word always can).
inline bool typed_word_ends(const char* word, int word_length, int n)
{
    if (n >= WORD_MAX)
        return true;
    const char after = n < word_length ? word[n] : ' ';
    return after == ' ' || (after >= 'a' && after <= 'z');
}

// The first blank at or after p before end, or end.
const char* next_blank(const char* p, const char* end)
{
    while (end - p >= 8) {
        uint64_t v = 0;
        std::memcpy(&v, p, 8);
        uint64_t found = bytes_equal(v, ' ');
        if (found != 0)
            return p + (__builtin_ctzll(found) >> 3);
        p += 8;
    }
    while (p < end && *p != ' ')
        ++p;
    return p;
}

// Bit i set when byte i of the 64 bytes at p, with the bits of fold set,
// is c (a blank: c ' ', fold 0).
inline uint64_t byte_bits64(const char* p, char c, unsigned char fold)
{
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(c);
    const __m128i or_bits = _mm_set1_epi8(static_cast<char>(fold));
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), or_bits);
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)))) << (16 * k);
    }
    return bits;
#else
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) {
        uint64_t v = 0;
        std::memcpy(&v, p + 8 * k, 8);
        uint64_t found = bytes_equal(v | (BYTE_ONES * fold), c) >> 7;   // one bit at the bottom of each byte found
        bits |= ((found * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return bits;
#endif
}

// Bits set in v, without the library call the portable instruction set
// makes of the compiler's count.
inline int bits_set(uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// The three masks of the 64 bytes at p: blanks, bytes that are the typed
// word's first character and bytes that are its k-th (letters in either case).
struct zwordmasks {
    uint64_t blanks;
    uint64_t first;
    uint64_t kth;
};

inline zwordmasks word_masks(const char* p, char first, unsigned char fold_first, char kth, unsigned char fold_k)
{
    return zwordmasks{byte_bits64(p, ' ', 0), byte_bits64(p, first, fold_first), byte_bits64(p, kth, fold_k)};
}

inline uint64_t low_bits(int n)
{
    return n >= 64 ? ~0ull : (1ull << n) - 1;
}

// The walk for an ASCII word without blanks on a code page that upper-cases
// ASCII as ASCII does. The list is taken 64 bytes at a time: its word starts
// (from its blanks) and the positions whose byte and whose byte k further on
// are the typed word's first and k-th (k the last of its first eight) give
// the few words worth comparing; the others are only counted. The k-th
// byte's mask of a block takes its top k bits from the next block's mask,
// and the last part block is read as the 64 bytes that end the list, so no
// byte past the list is read and nothing is copied. A word found so has its
// first eight bytes compared at once, letters without their case bit
// (typed8 the first eight typed bytes, fold8 the bits compared), then its
// length, the character after the typed ones and typed bytes past the
// eighth. Same words counted and matched as the general walk. Lists shorter
// than 64 bytes are walked from a blank-padded copy.
void word_list_walk_ascii(const char* list, int length, const char* typed_upper, int n, uint64_t typed8,
                          uint64_t fold8, const codepage_tables& page, float* result)
{
    char padded[64 + 8];
    if (length < 64) {
        std::memset(padded, ' ', sizeof padded);
        std::memcpy(padded, list, static_cast<size_t>(length));
        list = padded;
    }
    const char* end = list + length;
    const int k = (n < 8 ? n : 8) - 1;
    auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    const unsigned char fold_first = letter(typed_upper[0]) ? 0x20 : 0;
    const unsigned char fold_k = letter(typed_upper[k]) ? 0x20 : 0;
    const char first = static_cast<char>(typed_upper[0] | fold_first);
    const char kth = static_cast<char>(typed_upper[k] | fold_k);
    const int blocks = (length + 63) / 64;
    // The masks of block b, aligned to its first byte; bits past the list's
    // end are clear. A short list is one block of its padded copy.
    auto block_masks = [&](int b) {
        const int base = 64 * b;
        if (length < 64 || base + 64 <= length)
            return word_masks(list + base, first, fold_first, kth, fold_k);
        const int shift = base - (length - 64);
        zwordmasks m = word_masks(end - 64, first, fold_first, kth, fold_k);
        return zwordmasks{m.blanks >> shift, m.first >> shift, m.kth >> shift};
    };
    int counted = 0;
    uint64_t blank_before = 1;   // the list starts after a blank
    zwordmasks cur = block_masks(0);
    for (int b = 0; b < blocks; ++b) {
        const int base = 64 * b;
        const uint64_t valid = low_bits(length - base);
        const zwordmasks next = b + 1 < blocks ? block_masks(b + 1) : zwordmasks{0, 0, 0};
        // In a padded short list the k-th bytes past the list are blanks,
        // which are no typed character.
        const uint64_t kth_bits = k == 0 ? cur.kth : (cur.kth >> k) | (next.kth << (64 - k));
        const uint64_t blanks = cur.blanks | ~valid;
        const uint64_t starts = ~blanks & ((blanks << 1) | blank_before);
        blank_before = blanks >> 63;
        uint64_t candidates = starts & cur.first & kth_bits;
        while (candidates != 0) {
            const int bit = __builtin_ctzll(candidates);
            candidates &= candidates - 1;
            const int at = base + bit;
            const char* word = list + at;
            uint64_t v;
            if (length - at >= 8 || list == padded) {
                std::memcpy(&v, word, 8);
            } else {
                // The eight bytes that end the list, moved down to the word,
                // blanks after its end.
                const int avail = length - at;
                std::memcpy(&v, end - 8, 8);
                v = (v >> (8 * (8 - avail))) | (BYTE_ONES * static_cast<unsigned char>(' ') & ~low_bits(8 * avail));
            }
            if (((v ^ typed8) & fold8) != 0)
                continue;
            const int word_length = static_cast<int>(next_blank(word, end) - word);
            if (word_length > WORD_MAX || word_length < n)
                continue;
            if (!typed_word_ends(word, word_length, n))
                continue;
            bool match = true;
            for (int i = 8; i < n && match; ++i)
                match = typed_upper[i] == static_cast<char>(page.upper[static_cast<unsigned char>(word[i])]);
            if (match) {
                const uint64_t through = bit == 63 ? ~0ull : (2ull << bit) - 1;
                *result = static_cast<float>(counted + bits_set(starts & through));
                return;
            }
        }
        counted += bits_set(starts);
        cur = next;
    }
}

}  // namespace

void word_list_walk(const char* list, int length)
{
    float& result = zstate->value_stack[zstate->value_top];
    result = 0.0f;
    int n = zstate->cmdlen;
    if (n > WORD_MAX) {
        msgcode_set("UIWLNG");
        return;
    }
    // The searched word, upper-cased once. A word of single-byte characters
    // is compared in place with each list word as the keyword test compares
    // it with a blank-padded entry; other words go through the keyword test.
    const auto& page = cp_tables();
    const char* typed = zstate->cmdtext.data() + 1;
    char typed_upper[WORD_MAX] = {};
    bool single_bytes = n >= 1;
    bool typed_blank = false;
    bool typed_ascii = true;
    for (int i = 0; i < n && single_bytes; ++i) {
        single_bytes = page.lead[static_cast<unsigned char>(typed[i])] == 0;
        typed_upper[i] = static_cast<char>(page.upper[static_cast<unsigned char>(typed[i])]);
        typed_blank = typed_blank || typed_upper[i] == static_cast<char>(page.upper[static_cast<unsigned char>(' ')]);
        typed_ascii = typed_ascii && static_cast<unsigned char>(typed[i]) < 128;
    }
    // Eight bytes at a time: the typed word's first eight upper-cased bytes
    // and the mask of its length (ASCII words on an ASCII-like code page).
    if (single_bytes && typed_ascii && !typed_blank && page_upper_is_ascii(page)) {
        uint64_t typed8 = 0;
        std::memcpy(&typed8, typed_upper, 8);
        uint64_t fold8 = n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
        for (int i = 0; i < n && i < 8; ++i)
            if (typed_upper[i] >= 'A' && typed_upper[i] <= 'Z')
                fold8 &= ~(0x20ull << (8 * i));
        word_list_walk_ascii(list, length, typed_upper, n, typed8, fold8, page, &result);
        return;
    }
    const char* end = list + length;
    const char* q = list;
    int counted = 0;
    while (q < end) {
        while (q < end && *q == ' ')
            ++q;
        if (q == end)
            break;
        const char* word = q;
        q = next_blank(q, end);
        ++counted;
        int word_length = static_cast<int>(q - word);
        if (word_length > WORD_MAX)
            continue;
        bool match = false;
        if (single_bytes) {
            // The blank padding of a shorter word matches only blanks; the
            // character after the typed ones must end or go on in lower case.
            if (word_length < n && !typed_blank)
                continue;
            if (!typed_word_ends(word, word_length, n))
                continue;
            match = true;
            for (int i = 0; i < n && match; ++i) {
                char e = i < word_length ? word[i] : ' ';
                match = typed_upper[i] == static_cast<char>(page.upper[static_cast<unsigned char>(e)]);
            }
        } else {
            char entry[WORD_MAX + 1];
            std::memset(entry, ' ', WORD_MAX);
            std::memcpy(entry, word, static_cast<size_t>(word_length));
            entry[WORD_MAX] = '\0';
            match = keyword_match(1, n, entry);
            if (!msgcode_ok())
                return;
        }
        if (match) {
            result = static_cast<float>(counted);
            return;
        }
    }
}

void window_mode_operand(int* mode)
{
    *mode = 0;
    if (!vstack_check_texts(1) || !vstack_check_reals(1))
        return;
    int length = 0;
    const char* text = textstack_get(zstate->text_top, &length);
    float x = zstate->value_stack[zstate->value_top--];
    *mode = static_cast<int>(std::floor(x + 0.5f));
    if (length > WORD_MAX) {
        textstack_pop();
        msgcode_set("UITLNG");
        return;
    }
    scratch_word_set(text, length);
    textstack_pop();
    if (length < 1 || !keyword_match(1, length, "SCRoll    "))
        msgcode_set("UICCOD");
}

void window_edge_get(int mode, bool top, bool across)
{
    if (mode == 1) {
        float margin = 0.0f;
        if (menustate != nullptr && top == across)
            margin = across ? menustate->right_margin : menustate->lower_margin;
        vstack_push_real(margin);
        return;
    }
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const zsize_tag& box = view->window_box;
    zcoord_tag corner{top ? box.xmax : box.xmin, top ? box.ymax : box.ymin};
    if (mode != 0) {
        if (!doc->displayed) {
            msgcode_set("UIPNOC");
            return;
        }
        zcoord_tag mapped{};
        xform_unapply_point(corner.x, corner.y, &view->window_xform1, &mapped);
        corner = mapped;
    }
    vstack_push_real((across ? corner.x : corner.y) / doc->unit);
}

void vstack_pop_text(char* buffer, int size, bool upper, int* length)
{
    *length = 0;
    if (size > 0)
        buffer[0] = '\0';
    if (!vstack_check_texts(1))
        return;
    int n = 0;
    const char* text = textstack_get(zstate->text_top, &n);
    if (n >= size) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = '\0';
    if (upper)
        mbtext_copy_upper(buffer, buffer, n);
    *length = n;
    textstack_pop();
}

void vstack_pop_box(zsize_tag* box)
{
    if (!vstack_check_reals(4))
        return;
    const float* v = &zstate->value_stack[zstate->value_top - 3];
    box->xmin = v[0];
    box->ymin = v[1];
    box->xmax = v[2];
    box->ymax = v[3];
    zstate->value_top -= 4;
}

void text_append_name(const char* field)
{
    char name[WORD_MAX + 1];
    int n = 0;
    for (int i = 0; i < WORD_MAX; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            name[n++] = field[i];
    name[n++] = ' ';
    textstack_append(name, n);
}

void text_skip_blanks(int* position, int end)
{
    while (*position < end && zstate->text_area[static_cast<size_t>(*position)] == ' ')
        ++*position;
}

int cmdtext_arg_end(int position)
{
    int depth = 0;
    int end = zstate->cmdlen;
    int p = position;
    while (p <= end) {
        char c = zstate->cmdtext[static_cast<size_t>(p)];
        if (depth <= 0 && (c == ' ' || c == ','))
            break;
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        ++p;
    }
    return p;
}
