// Text and name routines shared by the kernel: blank-padded fields, trimming,
// searching, file-name parts, quoting, words and wildcard patterns, the syntax
// checks of section paths and message-code patterns, and the constant answers
// of the user-interface hooks. Texts are bytes in the process code page; the
// routines that step over characters never split a double-byte character.

#include "kernel/core/text_routines.h"

#include "kernel/core/code_chars.h"
#include "kernel/core/zstate.h"

#include <cstring>

namespace {

// The tests against these limits use >=, so the limit value itself is already too long: a text of
// 4095 bytes passes QUOTE_LIMIT and one of 4096 does not.
constexpr std::size_t QUOTE_LIMIT = 4096;   // text_quote, text_trim_leading
constexpr std::size_t HEAD_LIMIT = 300;     // text_drop_head
constexpr std::size_t NAME_LIMIT = 260;     // file names
constexpr int TRUNCATE_LIMIT = 132;         // text_truncate

inline bool is_blank(char c) { return c == ' '; }

} // namespace

// ---- Blank-padded fields ------------------------------------------------

void field_set(char* field, std::size_t n, const char* src)
{
    // strnlen looks at no more than n bytes, so src needs no terminator when it holds at least n
    // bytes.
    field_set_span(field, n, src, strnlen(src, n));
}

void field_set_span(char* field, std::size_t n, const char* src, std::size_t srclen)
{
    // The copy runs before the blank fill and tolerates overlap, so src may lie inside the field
    // itself. With n 10, src at field + 4 and srclen 3, three bytes move to the front and seven
    // blanks follow; filling first would wipe the source.
    std::size_t len = srclen < n ? srclen : n;
    if (len > 0)
        std::memmove(field, src, len);
    if (len < n)
        std::memset(field + len, ' ', n - len);
}

std::size_t field_len(const char* field, std::size_t n)
{
    // Two passes: forward to the first zero byte or to n, then back over blanks. The six bytes
    // "AB", blank, zero, "XY" stop the first pass at 3 and give length 2. A tab at the end is not
    // a blank and stays counted.
    std::size_t len = 0;
    while (len < n && field[len] != '\0')
        ++len;
    while (len > 0 && is_blank(field[len - 1]))
        --len;
    return len;
}

int field_compare(const char* a, const char* b, std::size_t n)
{
    // Padding takes part in the comparison and a zero byte does not end it, so both fields need n
    // readable bytes padded the same way.
    return std::memcmp(a, b, n);
}

bool field_equal(const char* a, const char* b, std::size_t n)
{
    return std::memcmp(a, b, n) == 0;
}

bool field_equal_nocase(const char* a, const char* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i]))
            return false;
    return true;
}

std::size_t field_get(char* dst, std::size_t dstsize, const char* field, std::size_t n)
{
    // Without room for a terminator nothing can be written, and dstsize - 1 below would wrap to a
    // huge value.
    if (dstsize == 0)
        return 0;
    std::size_t len = field_len(field, n);
    // The cut comes after the trimming, so the result can still end in a blank: "AB CD" into 4
    // bytes gives "AB" and one blank.
    if (len > dstsize - 1)
        len = dstsize - 1;
    std::memcpy(dst, field, len);
    dst[len] = '\0';
    return len;
}

// ---- Filling, trimming and cutting ---------------------------------------

void str_pad_blanks(char* text, int n)
{
    int len = static_cast<int>(std::strlen(text));
    // The terminator is overwritten, so the caller must carry the length n itself from here on;
    // strlen no longer applies to the result. The signed comparison makes a zero or negative n do
    // nothing.
    if (len < n)
        std::memset(text + len, ' ', static_cast<std::size_t>(n - len));
}

void str_copy_pad(char* dst, const char* src, int n, char fill)
{
    // The + 1 moves the terminator too, which the strlen of dst below depends on. That length is
    // taken from dst because an overlapping copy may have changed src.
    if (dst != src)
        std::memmove(dst, src, std::strlen(src) + 1);
    int len = static_cast<int>(std::strlen(dst));
    if (len < n) {
        std::memset(dst + len, fill, static_cast<std::size_t>(n - len));
        dst[n] = '\0';
    }
}

void text_squeeze_blanks(char* buffer, int first, int* last)
{
    // Rewrites in place: out never overtakes p, because a written blank always stands for at least
    // one skipped one. Eleven positions holding "  A   B  C " from first 1 become "A B C" with
    // *last 5. Bytes after the new end keep their old content and no terminator is written.
    int out = first;
    bool pending_blank = false;
    for (int p = first; p <= *last; ++p) {
        char c = buffer[p];
        if (is_blank(c)) {
            // A blank is only noted here and written when another character follows, which drops
            // trailing blanks. The test of out drops leading ones, since nothing has been written
            // yet.
            pending_blank = out > first;
            continue;
        }
        if (pending_blank)
            buffer[out++] = ' ';
        pending_blank = false;
        buffer[out++] = c;
    }
    *last = out - 1;
}

int text_copy_trimmed(const char* src, int from, int to, char* dst)
{
    // End after the last character of code 33 or more; a double-byte character
    // counts as one whatever its trail byte.
    int end = from - 1;
    for (int p = from; p <= to;) {
        int w = cp_char_len(src + p, to - p + 1);
        if (w > 1 || static_cast<unsigned char>(src[p]) >= 33)
            end = p + w - 1;
        p += w;
    }
    // The two ends are treated differently: only blanks go at the front, so a leading tab stays,
    // while any single byte below 33 goes at the end. With nothing to keep, end is still from - 1,
    // the loop does not run and dst becomes empty.
    int start = from;
    while (start <= end && is_blank(src[start]))
        ++start;
    int len = end >= start ? end - start + 1 : 0;
    if (len > 0)
        std::memcpy(dst, src + start, static_cast<std::size_t>(len));
    dst[len] = '\0';
    return len;
}

void str_trim_right(char* text)
{
    // White space bytes (9 to 13 and blank) never occur as trail bytes of a
    // double-byte character, so a byte-wise test from the end is exact.
    std::size_t len = std::strlen(text);
    while (len > 0) {
        unsigned char c = static_cast<unsigned char>(text[len - 1]);
        if (c != ' ' && (c < 9 || c > 13))
            break;
        --len;
    }
    text[len] = '\0';
}

void text_trim_leading(char* text, char ch)
{
    std::size_t len = std::strlen(text);
    // The length test comes before any change, so a refused text is left exactly as it was.
    if (len >= QUOTE_LIMIT)
        return;
    std::size_t skip = 0;
    while (skip < len && text[skip] == ch)
        ++skip;
    if (skip > 0)
        std::memmove(text, text + skip, len - skip + 1);
}

void text_truncate(int n, char* text)
{
    if (n < 0 || n >= TRUNCATE_LIMIT)
        return;
    if (std::strlen(text) > static_cast<std::size_t>(n))
        text[n] = '\0';
}

void text_drop_head(int n, char* text)
{
    std::size_t len = std::strlen(text);
    // A negative n is turned into 0 before the cast, as it would otherwise become a huge count and
    // empty the text.
    std::size_t drop = n <= 0 ? 0 : static_cast<std::size_t>(n);
    // Dropping everything is handled ahead of the HEAD_LIMIT test, so it works for a text of any
    // length; only a remainder that has to be moved is limited.
    if (drop >= len) {
        text[0] = '\0';
        return;
    }
    if (len - drop >= HEAD_LIMIT)
        return;
    std::memmove(text, text + drop, len - drop + 1);
}

int str_copy_until(char* dst, const char* src, char ch)
{
    std::size_t len = std::strlen(src);
    std::size_t p = 0;
    // Steps by whole characters and compares only single-byte ones, so a trail byte equal to ch
    // does not end the copy.
    while (p < len) {
        int w = cp_char_len(src + p, static_cast<int>(len - p));
        if (w == 1 && src[p] == ch)
            break;
        p += static_cast<std::size_t>(w);
    }
    std::memmove(dst, src, p);
    dst[p] = '\0';
    return static_cast<int>(p);
}

void str_upper(char* text)
{
    std::size_t len = std::strlen(text);
    for (std::size_t p = 0; p < len;) {
        // Only single-byte characters are changed, each in its own place, so the length stays the
        // same and trail bytes in the letter range are untouched.
        int w = cp_char_len(text + p, static_cast<int>(len - p));
        if (w == 1)
            text[p] = cp_upper(text[p]);
        p += static_cast<std::size_t>(w);
    }
}

bool str_equal_nocase(const char* a, const char* b)
{
    // Equal byte lengths are required first; after that, every offset reached in a can also be
    // read in b. Character widths are taken from a alone, and double-byte characters must agree
    // byte for byte.
    std::size_t la = std::strlen(a), lb = std::strlen(b);
    if (la != lb)
        return false;
    for (std::size_t p = 0; p < la;) {
        int w = cp_char_len(a + p, static_cast<int>(la - p));
        if (w == 1) {
            if (cp_upper(a[p]) != cp_upper(b[p]))
                return false;
        } else if (std::memcmp(a + p, b + p, static_cast<std::size_t>(w)) != 0) {
            return false;
        }
        p += static_cast<std::size_t>(w);
    }
    return true;
}

// ---- Searching -------------------------------------------------------------

int text_find(const char* needle, const char* text)
{
    std::size_t ln = std::strlen(needle), lt = std::strlen(text);
    if (ln > lt)
        return -1;
    // strstr finds an empty needle at once, so the result is then 0, a hit at the start;
    // text_find_from reports an empty needle as absent instead.
    const char* hit = std::strstr(text, needle);
    return hit ? static_cast<int>(hit - text) : -1;
}

int text_find_from(const char* text, const char* needle, int start)
{
    if (start < 1 || needle[0] == '\0')
        return 0;
    std::size_t lt = std::strlen(text);
    // Keeps the search start inside the text. In "ABCDCD" with start 4 the search for "CD" begins
    // at offset 3, hits offset 4 and returns 5.
    if (static_cast<std::size_t>(start) > lt)
        return 0;
    const char* hit = std::strstr(text + start - 1, needle);
    return hit ? static_cast<int>(hit - text) + 1 : 0;
}

// ---- File names -------------------------------------------------------------

int path_get_extension(const char* name, char* ext)
{
    std::size_t len = std::strlen(name);
    int dot = -1;
    // Scans forward from the start because character boundaries can only be told from there; each
    // further dot replaces the earlier one.
    for (std::size_t p = 0; p < len;) {
        int w = cp_char_len(name + p, static_cast<int>(len - p));
        if (w == 1 && name[p] == '.')
            dot = static_cast<int>(p);
        p += static_cast<std::size_t>(w);
    }
    ext[0] = '\0';
    // ext is already empty here, so both early results leave a usable text. Callers cut a name
    // only when the result is above 0, which keeps a name such as ".profile" whole.
    if (dot <= 0)
        return dot;
    std::size_t n = len - static_cast<std::size_t>(dot);
    if (n > NAME_LIMIT - 1)
        n = NAME_LIMIT - 1;
    std::memcpy(ext, name + dot, n);
    ext[n] = '\0';
    return dot;
}

void path_strip_ext(char* name)
{
    // The extension text is not used here; the buffer is there because path_get_extension writes
    // to it.
    char ext[NAME_LIMIT];
    int dot = path_get_extension(name, ext);
    if (dot > 0)
        name[dot] = '\0';
}

void path_strip_dir(char* name)
{
    std::size_t len = std::strlen(name);
    std::size_t cut = 0;
    for (std::size_t p = 0; p < len;) {
        int w = cp_char_len(name + p, static_cast<int>(len - p));
        // A separator counts only as a character of its own. One at the very end puts cut at len,
        // and the name becomes empty; cut 0 means none was found.
        if (w == 1 && (name[p] == '\\' || name[p] == '/'))
            cut = p + 1;
        p += static_cast<std::size_t>(w);
    }
    if (cut == 0 || len - cut >= NAME_LIMIT)
        return;
    std::memmove(name, name + cut, len - cut + 1);
}

void filename_strip_kvd_ext(char* dst, const char* src)
{
    if (dst != src)
        std::memmove(dst, src, std::strlen(src) + 1);
    char ext[NAME_LIMIT];
    int dot = path_get_extension(dst, ext);
    // Only the last extension is looked at, and only once: "A.KVD.MFG" becomes "A.KVD".
    if (dot > 0 && (str_equal_nocase(ext, ".KVD") || str_equal_nocase(ext, ".MFG")))
        dst[dot] = '\0';
}

// ---- Quoting and words ------------------------------------------------------

bool text_quote(char* text, char quote)
{
    std::size_t len = std::strlen(text);
    std::size_t quotes = 0;
    for (std::size_t p = 0; p < len; ++p)
        if (text[p] == quote)
            ++quotes;
    // The final length is known before anything is written, so a refusal leaves the text intact.
    // "it's" has 4 bytes and one quote: 4 + 1 + 2 = 7.
    std::size_t out_len = len + quotes + 2;
    if (out_len >= QUOTE_LIMIT)
        return false;
    text[out_len] = '\0';
    text[out_len - 1] = quote;
    // Fill from the end so that the text can be rewritten in place.
    std::size_t w = out_len - 1;
    // The write position w stays ahead of the read position p, so no unread byte is overwritten.
    // For "it's" w starts at 6, takes s at 5, the quote pair at 4 and 3, t at 2 and i at 1,
    // leaving index 0 for the opening quote.
    for (std::size_t p = len; p-- > 0;) {
        text[--w] = text[p];
        if (text[p] == quote)
            text[--w] = quote;
    }
    text[0] = quote;
    return true;
}

int text_next_word(const char* src, int end, int pos, int* next, char* word)
{
    // Without the unsigned cast, bytes of 128 and more could count as negative where char is
    // signed, and would be skipped as if below 33.
    auto code = [&](int p) { return static_cast<unsigned char>(src[p]); };
    while (pos < end && code(pos) < 33)
        ++pos;
    word[0] = '\0';
    if (pos >= end) {
        *next = end;
        return 0;
    }
    int out = 0;
    char q = src[pos];
    if (q == '\'' || q == '"') {
        int p = pos + 1;
        while (p < end) {
            if (src[p] == q) {
                // The test of p + 1 against end keeps the look-ahead within the text; a quote at
                // the last position therefore closes the word.
                if (p + 1 < end && src[p + 1] == q) {
                    word[out++] = q;
                    p += 2;
                    continue;
                }
                word[out] = '\0';
                *next = p + 1;
                // The word ends right at the closing quote, even with no blank after it: 'a'b
                // gives a first and b on the next call.
                return 2;
            }
            word[out++] = src[p++];
        }
        word[out] = '\0';
        *next = end;
        // A word whose quote is never closed runs to end and still reports 2, so the result does
        // not tell the two cases apart.
        return 2;
    }
    int p = pos;
    // Quotes count as ordinary bytes once a word has begun without one, so it's is a single word
    // of result 1.
    while (p < end && code(p) >= 33)
        word[out++] = src[p++];
    word[out] = '\0';
    *next = p;
    return 1;
}

// ---- Wildcard patterns -------------------------------------------------------

// Matching keeps one resume point, at the latest wildcard: the character after
// a wildcard is searched for literally and each place where it occurs is tried
// in turn. Going back to an earlier wildcard could only start the rest later,
// so the latest one is enough and the work stays bounded by the product of the
// two lengths.
bool text_match_wildcard(const zwildcard* ctx)
{
    const char* pat = ctx->pattern;
    const char* txt = ctx->text;
    const int plen = ctx->pattern_len;
    const int tlen = ctx->text_len;
    int p = 0, t = 0;
    int star = -1;      // pattern position of the latest wildcard
    int resume = 0;     // text position from which its literal is searched next
    for (;;) {
        // The wildcard test comes before the "?" and literal tests, so this character acts as a
        // wildcard whenever the matching reaches it here.
        if (p < plen && pat[p] == ctx->wildcard) {
            // A wildcard at the end takes whatever is left, even nothing. Returning here also
            // guarantees that pat[star + 1] exists for the search below.
            if (p + 1 == plen)
                return true;
            star = p;
            resume = t;
        } else if (p == plen && t == tlen) {
            return true;
        } else if (p < plen && t < tlen && (pat[p] == '?' || pat[p] == txt[t])) {
            ++p;
            ++t;
            continue;
        } else if (star < 0) {
            return false;
        }
        // Find the next place of the wildcard's literal character.
        char lit = pat[star + 1];
        while (resume < tlen && txt[resume] != lit)
            ++resume;
        if (resume >= tlen)
            return false;
        // The literal just found is used up, so matching goes on behind it in both texts. For "*E"
        // on "DIEE" the first E leaves t at 3 with the pattern finished; the second try from there
        // sets t to 4 and matches.
        t = resume + 1;
        resume = t;
        p = star + 2;
    }
}

bool text_match_patterns(char wildcard, char* patterns, int patterns_len, char* text, int text_len)
{
    // The caller's own buffers are changed, whether or not a pattern matches, so both must be
    // writable.
    for (int i = 0; i < patterns_len; ++i)
        patterns[i] = ascii_upper(patterns[i]);
    for (int i = 0; i < text_len; ++i)
        text[i] = ascii_upper(text[i]);
    int p = 0;
    while (p < patterns_len) {
        while (p < patterns_len && patterns[p] == ' ')
            ++p;
        int start = p;
        while (p < patterns_len && patterns[p] != ' ')
            ++p;
        // An empty or all-blank list never reaches the matcher and gives false, even for an empty
        // text.
        if (p > start) {
            zwildcard ctx{patterns + start, p - start, text, text_len, wildcard};
            if (text_match_wildcard(&ctx))
                return true;
        }
    }
    return false;
}

// ---- Syntax checks ------------------------------------------------------------

namespace {

void path_fail(const char* code, int pos)
{
    msgcode_set(code);
    zstate->msgcol = static_cast<int16_t>(pos);
}

} // namespace

void section_path_check(bool allow_path, int first, int last)
{
    // The bounds are clipped so that every index stays within cmdtext, whose positions start at 1.
    // An empty range passes without an error.
    if (first < 1)
        first = 1;
    if (last > CMDTEXT_LEN)
        last = CMDTEXT_LEN;
    const char* text = zstate->cmdtext.data();
    int pos = first;
    if (pos <= last && text[pos] == '^') {
        if (!allow_path) {
            path_fail("UISCOM", pos);
            return;
        }
        while (pos <= last && text[pos] == '^')
            ++pos;
        // A colon right after the carets is refused: "^^:A" fails at column 3, whereas ":ROOT"
        // passes because its colon is at first.
        if (pos <= last && text[pos] == ':') {
            path_fail("UISNAM", pos);
            return;
        }
    }
    int part_len = 0;
    bool after_colon = false;
    // Ends once a message code is set, so the column kept is that of the first fault. A code
    // already set on entry skips this loop, so callers must start with a clear one.
    for (; pos <= last && msgcode_ok(); ++pos) {
        char c = ascii_upper(text[pos]);
        if (c == ':') {
            if (!allow_path) {
                path_fail("UISCOM", pos);
            } else if (pos != first && (after_colon || pos == last)) {
                path_fail("UISNAM", pos);
            }
            after_colon = true;
            part_len = 0;
            continue;
        }
        // A digit may not open a part that follows a colon, so "A:1B" fails at column 3; later in
        // the part digits are allowed.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9' && !(after_colon && part_len == 0))) {
            // Counts each part on its own, from 0 after every colon; the eleventh character is the
            // one reported.
            if (++part_len > 10)
                path_fail("USNLNG", pos);
            after_colon = false;
            continue;
        }
        path_fail("UISNAM", pos);
    }
}

void msgcode_pattern_check(const char* code)
{
    // Needs no terminator after the six bytes. In a shorter text the zero byte itself fails the
    // test and stops the loop before anything behind it is read.
    for (int i = 0; i < 6; ++i) {
        char c = code[i];
        bool ok = c == '?' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok) {
            msgcode_set("UIEINV");
            return;
        }
    }
}

// ---- User-interface hooks -------------------------------------------------------

void ui_noop() {}
int ui_stub_false() { return 0; }
bool ui_query_false2(int, int) { return false; }
double ui_query_zero_real() { return 0.0; }
void int_set_zero(int* out) { *out = 0; }
void ui_text_empty(char* out) { out[0] = '\0'; }
// Both pointers are written without a test, so neither may be null.
void ui_screen_size(int* width, int* height)
{
    *width = 1000;
    *height = 1000;
}
