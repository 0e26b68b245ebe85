// Code-page layer: the process code page and the multibyte-aware character
// routines. Windows-1252 knows its Latin-1 and extra case pairs; the
// double-byte pages know their lead bytes and fold only ASCII case.

#include "platform/win/codepage.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Zero means no page has been chosen yet. GetACP replaces it on first use, so code here asks
// GetACP for the page instead of reading this variable.
unsigned int chosen_cp = 0;
codepage_tables tables{};
// Zero until the first fill. codepage_set uses that to skip the work when nobody has asked for the
// tables, and codepage_char_tables uses it to notice that a fill is due.
unsigned int tables_cp = 0;   // the page the tables were filled for

void tables_fill();

unsigned int default_cp()
{
    const char* v = std::getenv("KVD_CODEPAGE");
    if (v != nullptr && *v != '\0') {
        // strtol stops at the first non-digit, so "932x" gives 932, while "utf8" gives 0, fails
        // the range test and falls back to 1252. Because 0 is refused, the result can serve as a
        // chosen page.
        long cp = std::strtol(v, nullptr, 10);
        if (cp > 0 && cp < 100000)
            return static_cast<unsigned int>(cp);
    }
    return 1252;
}

bool cp_is_1252()
{
    return GetACP() == 1252;
}

// Windows-1252 bytes 0x80..0x9F as Unicode code points (0 = undefined).
constexpr unsigned short cp1252_high[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Zero doubles as "no mapping", so a caller must check whether the byte itself was 0 before it
// treats the result as a failure.
unsigned int byte_to_unicode(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (!cp_is_1252())
        return 0;  // double-byte and other pages convert only ASCII here
    if (b < 0xA0)
        return cp1252_high[b - 0x80];
    return b;
}

// Inverse of byte_to_unicode, with -1 for a character the page lacks. For 0x20AC the search
// matches entry 0 and gives 0x80.
int unicode_to_byte(unsigned int u)
{
    if (u < 0x80)
        return static_cast<int>(u);
    if (!cp_is_1252())
        return -1;
    // From 0xA0 up, Windows-1252 and Unicode agree. Code points 0x80..0x9F fail this test and
    // match nothing in the table, so they end as -1.
    if (u >= 0xA0 && u <= 0xFF)
        return static_cast<int>(u);
    for (int i = 0; i < 32; ++i)
        if (cp1252_high[i] != 0 && cp1252_high[i] == u)
            return 0x80 + i;
    return -1;
}

bool upper_1252(unsigned int c)
{
    if (c >= 'A' && c <= 'Z')
        return true;
    if (!cp_is_1252())
        return false;
    return (c >= 0xC0 && c <= 0xDE && c != 0xD7) || c == 0x8A || c == 0x8C || c == 0x8E ||
           c == 0x9F;
}

bool lower_1252(unsigned int c)
{
    if (c >= 'a' && c <= 'z')
        return true;
    if (!cp_is_1252())
        return false;
    // 0xDF and 0x83 count as lower case though the page holds no capital for them; fold_upper
    // returns both unchanged.
    return (c >= 0xDF && c <= 0xFF && c != 0xF7) || c == 0x9A || c == 0x9C || c == 0x9E ||
           c == 0x83;
}

unsigned int fold_upper(unsigned int c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (!cp_is_1252())
        return c;
    // The pairs lie 32 apart, so 0xE9 becomes 0xC9. 0xF7 is left out because it would turn into
    // 0xD7, the multiplication sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    // The capital of 0xFF lies outside the 32-apart block: subtracting 32 would give 0xDF, the
    // sharp s.
    case 0xFF: return 0x9F;
    default: return c;
    }
}

unsigned int fold_lower(unsigned int c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (!cp_is_1252())
        return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

// Next character of a string: one byte, or a lead byte with its trail byte.
unsigned int next_char(const unsigned char*& p)
{
    unsigned int c = *p++;
    // A lead byte right before the terminator counts as a single byte; taking the zero as its
    // trail would move p past the end of the string. In page 932 the bytes 0x82 0xA0 give 0x82A0.
    if (IsDBCSLeadByte(static_cast<unsigned char>(c)) && *p != 0)
        c = (c << 8) | *p++;
    return c;
}

}  // namespace

// Reads the environment once and keeps the answer, so a later change of KVD_CODEPAGE shows only
// after codepage_set(0). The result is never 0.
unsigned int GetACP()
{
    if (chosen_cp == 0)
        chosen_cp = default_cp();
    return chosen_cp;
}

void codepage_set(unsigned int cp)
{
    chosen_cp = cp == 0 ? default_cp() : cp;
    // Pointers handed out by codepage_char_tables stay valid across a page change, so tables
    // already in use must be refilled here, after chosen_cp is set, for their holders to see the
    // new page.
    if (tables_cp != 0)
        tables_fill();
}

const codepage_tables* codepage_char_tables()
{
    if (tables_cp != GetACP())
        tables_fill();
    return &tables;
}

namespace {

// Both helpers called here look up the page through GetACP, so the fill follows the current page.
// Under a double-byte page only a..z differ from their own value in upper.
void tables_fill()
{
    tables_cp = GetACP();
    for (unsigned int b = 0; b < 256; ++b) {
        tables.lead[b] = IsDBCSLeadByte(static_cast<unsigned char>(b)) ? 1 : 0;
        tables.upper[b] = static_cast<unsigned char>(_mbctoupper(b) & 0xFF);
    }
}

}  // namespace

bool IsDBCSLeadByte(unsigned char c)
{
    switch (GetACP()) {
    // The gap 0xA0..0xDF holds single-byte characters in page 932, among them the half-width
    // katakana.
    case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950: return c >= 0x81 && c <= 0xFE;
    default: return false;
    }
}

// Gives 1 at the terminator as well, so a loop that steps by this length must test for zero
// itself.
int _mbclen(const unsigned char* c)
{
    return (IsDBCSLeadByte(*c) && c[1] != 0) ? 2 : 1;
}

// count is in characters, not bytes: a double-byte pair uses up one step. Pairs compare as lead *
// 256 + trail, so they sort after every single-byte character.
int _mbsncmp(const unsigned char* a, const unsigned char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // When one string has ended, the difference of the raw bytes gives the order: 0 if both
        // ended, negative if only a did. Testing before next_char keeps either pointer from
        // passing its terminator.
        if (*a == 0 || *b == 0)
            return static_cast<int>(*a) - static_cast<int>(*b);
        unsigned int ca = next_char(a), cb = next_char(b);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

int _mbsnicmp(const unsigned char* a, const unsigned char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (*a == 0 || *b == 0)
            return static_cast<int>(*a) - static_cast<int>(*b);
        // Folding comes after the whole character is read, so a trail byte that looks like a
        // letter keeps its value: 0x8261 and 0x8241 stay different.
        unsigned int ca = _mbctoupper(next_char(a)), cb = _mbctoupper(next_char(b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

int _mbsicmp(const unsigned char* a, const unsigned char* b)
{
    for (;;) {
        if (*a == 0 || *b == 0)
            return static_cast<int>(*a) - static_cast<int>(*b);
        unsigned int ca = _mbctoupper(next_char(a)), cb = _mbctoupper(next_char(b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

// Values above 0xFF are double-byte characters and pass through unchanged; fold_upper handles the
// single bytes.
unsigned int _mbctoupper(unsigned int c)
{
    return c > 0xFF ? c : fold_upper(c);
}

unsigned int _mbctolower(unsigned int c)
{
    return c > 0xFF ? c : fold_lower(c);
}

int _ismbcupper(unsigned int c)
{
    return c <= 0xFF && upper_1252(c);
}

int _ismbclower(unsigned int c)
{
    return c <= 0xFF && lower_1252(c);
}

int _ismbcdigit(unsigned int c)
{
    return c >= '0' && c <= '9';
}

int _ismbcalpha(unsigned int c)
{
    return _ismbcupper(c) || _ismbclower(c);
}

int _ismbcalnum(unsigned int c)
{
    return _ismbcalpha(c) || _ismbcdigit(c);
}

int _ismbcspace(unsigned int c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

int codepage_to_utf8(const char* in, int len, char* out, int cap)
{
    int n = 0;
    auto put = [&](unsigned char b) {
        // Holds back one byte for the terminator. With cap 3, a two-byte character fits exactly
        // and the zero goes to out[2].
        if (n + 1 >= cap)
            return false;
        out[n++] = static_cast<char>(b);
        return true;
    };
    bool ok = cap > 0;
    for (int i = 0; ok && i < len; ++i) {
        unsigned char b = static_cast<unsigned char>(in[i]);
        unsigned int u = byte_to_unicode(b);
        // A zero from a non-zero byte means the page has no mapping; a real zero byte is copied as
        // it is.
        if (u == 0 && b != 0)
            u = '?';
        if (u < 0x80) {
            ok = put(static_cast<unsigned char>(u));
        } else if (u < 0x800) {
            // The three-byte form below is the longest needed, as the highest code point
            // byte_to_unicode can give is 0x2122.
            ok = put(static_cast<unsigned char>(0xC0 | (u >> 6))) &&
                 put(static_cast<unsigned char>(0x80 | (u & 0x3F)));
        } else {
            ok = put(static_cast<unsigned char>(0xE0 | (u >> 12))) &&
                 put(static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F))) &&
                 put(static_cast<unsigned char>(0x80 | (u & 0x3F)));
        }
    }
    if (cap > 0)
        out[n < cap ? n : cap - 1] = '\0';
    return ok ? n : -1;
}

int codepage_from_utf8(const char* in, char* out, int cap)
{
    if (cap <= 0)
        return -1;
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    while (*p != 0) {
        unsigned int u;
        int extra;
        if (*p < 0x80) {
            u = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            u = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            u = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            u = *p & 0x07;
            extra = 3;
        } else {
            u = '?';  // a stray continuation byte
            extra = 0;
        }
        ++p;
        for (int k = 0; k < extra; ++k) {
            // The terminator fails this test too, so a cut sequence cannot lead the loop past the
            // end. p stays on the offending byte, which is then read as a character of its own:
            // 0xC3 followed by 'A' gives "?A".
            if ((*p & 0xC0) != 0x80) {
                u = '?';
                break;
            }
            u = (u << 6) | (*p++ & 0x3F);
        }
        int b = unicode_to_byte(u);
        if (b < 0)
            b = '?';
        // n is at most cap - 1 here, so there is room for the terminator even when the character
        // is refused.
        if (n + 1 >= cap) {
            out[n] = '\0';
            return -1;
        }
        out[n++] = static_cast<char>(b);
    }
    out[n] = '\0';
    return n;
}

namespace {

// Length of the well-formed UTF-8 sequence at p (at most n bytes), and its
// code point; 0 when the bytes are no such sequence (a stray continuation, a
// cut sequence, an overlong form, a surrogate or a value past U+10FFFF).
int utf8_sequence(const unsigned char* p, int n, unsigned int* code)
{
    unsigned char b = p[0];
    int extra;
    unsigned int u;
    unsigned int least;
    if (b < 0x80) {
        *code = b;
        // Leads 0xC0 and 0xC1 match no branch, since they could only start overlong two-byte
        // forms. The longer overlong forms are caught by least once the value is known.
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        extra = 1, u = b & 0x1Fu, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, u = b & 0x0Fu, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3, u = b & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (extra >= n)
        return 0;
    for (int k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: 0xE2 0x82 0xAC goes 0x2, 0x82, 0x20AC.
        u = (u << 6) | (p[k] & 0x3Fu);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return 0;
    *code = u;
    return extra + 1;
}

}  // namespace

int codepage_byte_of(unsigned int code)
{
    return unicode_to_byte(code);
}

int codepage_decode(unsigned int cp, const char* in, int len, unsigned int* out, int cap)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    int n = 0;
    if (cp == CP_UTF8) {
        for (int i = 0; i < len && n < cap;) {
            unsigned int u = 0xFFFD;
            int w = utf8_sequence(p + i, len - i, &u);
            if (w == 0) {
                u = 0xFFFD;
                // Skipping a single byte lets decoding pick up again at the next well-formed
                // sequence, at the price of one U+FFFD for each byte passed over.
                w = 1;
            }
            out[n++] = u;
            i += w;
        }
        return n;
    }
    if (cp == 1252) {
        for (int i = 0; i < len && n < cap; ++i) {
            unsigned int u = p[i] >= 0x80 && p[i] < 0xA0 ? cp1252_high[p[i] - 0x80] : p[i];
            out[n++] = u == 0 ? 0xFFFD : u;
        }
        return n;
    }
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", cp);
    // Naming the byte order keeps iconv from writing a byte-order mark and matches the way buf is
    // put together below.
    iconv_t cd = iconv_open("UTF-32LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -1;
    char* src = const_cast<char*>(in);
    size_t left = static_cast<size_t>(len);
    while (left > 0 && n < cap) {
        // Room for exactly one code point makes iconv stop after each character, so n can be
        // checked against cap every time.
        unsigned char buf[4];
        char* dst = reinterpret_cast<char*>(buf);
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        // Tested before r, because iconv also reports an error when it stops for lack of room
        // after a good character. Only an error with nothing written marks bad input.
        if (room == 0) {
            out[n++] = buf[0] | (buf[1] << 8) | (buf[2] << 16) | (static_cast<unsigned int>(buf[3]) << 24);
        } else if (r == static_cast<size_t>(-1)) {
            // A byte the page does not define, or a cut double-byte character.
            out[n++] = 0xFFFD;
            // iconv leaves src on the bytes it could not convert; without this step the loop would
            // meet the same ones for ever.
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return n;
}

int codepage_text_from_utf8(char* text, int len)
{
    if (text == nullptr || len <= 0)
        return len < 0 ? 0 : len;
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
    int start = 0;
    if (len >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        start = 3;
    // Only text that is wholly well-formed UTF-8 with a character past ASCII
    // is converted; anything else is already in the code page.
    bool convert = cp_is_1252();
    bool wide = false;
    for (int i = start; convert && i < len;) {
        unsigned int u;
        int w = utf8_sequence(p + i, len - i, &u);
        // A width of 0 ends the loop at the first malformed byte, before anything has been
        // changed, so refused text loses at most its mark.
        convert = w > 0;
        wide = wide || w > 1;
        i += w;
    }
    if (!convert || !wide) {
        if (start > 0)
            std::memmove(p, p + start, static_cast<size_t>(len - start));
        return len - start;
    }
    int n = 0;
    // The first pass has shown every sequence to be well formed, so w is at least 1 and the loop
    // advances. Each sequence shrinks to one byte, so n never overtakes i and writing in place
    // destroys nothing unread: "caf" with 0xC3 0xA9 goes from 5 bytes to 4.
    for (int i = start; i < len;) {
        unsigned int u = 0;
        int w = utf8_sequence(p + i, len - i, &u);
        int b = unicode_to_byte(u);
        p[n++] = static_cast<unsigned char>(b < 0 ? '?' : b);
        i += w;
    }
    return n;
}

namespace {

// The next code point of UTF-16 text; a lone surrogate stands for itself.
unsigned int utf16_next(const WCHAR* in, int len, int* i)
{
    unsigned int u = in[*i];
    ++*i;
    if (u >= 0xD800 && u < 0xDC00 && *i < len && in[*i] >= 0xDC00 && in[*i] < 0xE000) {
        // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        u = 0x10000 + ((u - 0xD800) << 10) + (in[*i] - 0xDC00u);
        ++*i;
    }
    return u;
}

// b must have room for four bytes; the return value says how many were used.
int utf8_encode(unsigned int u, unsigned char* b)
{
    if (u < 0x80) {
        b[0] = static_cast<unsigned char>(u);
        return 1;
    }
    if (u < 0x800) {
        b[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
        b[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        b[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
        b[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        return 3;
    }
    b[0] = static_cast<unsigned char>(0xF0 | (u >> 18));
    b[1] = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    b[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 4;
}

// The next code point of UTF-8 text; a malformed byte becomes U+FFFD.
unsigned int utf8_next(const unsigned char* p, int len, int* i)
{
    unsigned int c = p[*i];
    ++*i;
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0)
        return 0xFFFD;
    // The shift leaves the payload bits of the lead byte: mask 0x1F, 0x0F or 0x07 for one, two or
    // three continuation bytes.
    unsigned int u = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not consumed, so 0xE2 0x82 'A' gives one U+FFFD and then 'A'.
        if (*i >= len || (p[*i] & 0xC0) != 0x80)
            return 0xFFFD;
        u = (u << 6) | (p[*i] & 0x3Fu);
        ++*i;
    }
    return u;
}

}  // namespace

// An empty input also returns 0, the same value as a refusal. used_default is written only when
// the call succeeds, and stays 0 for CP_UTF8.
int WideCharToMultiByte(unsigned int cp, unsigned long, const WCHAR* in, int wlen, char* out, int cap,
                        const char*, int* used_default)
{
    if (in == nullptr || cap < 0 || (cap > 0 && out == nullptr))
        return 0;
    if (wlen < 0) {
        wlen = 0;
        while (in[wlen] != 0)
            ++wlen;
        ++wlen;   // the terminator too
    }
    bool defaulted = false;
    int n = 0;
    for (int i = 0; i < wlen;) {
        unsigned int u = utf16_next(in, wlen, &i);
        unsigned char b[4];
        int k;
        if (cp == CP_UTF8) {
            k = utf8_encode(u, b);
        } else {
            int byte = unicode_to_byte(u);
            if (byte < 0) {
                byte = '?';
                defaulted = true;
            }
            b[0] = static_cast<unsigned char>(byte);
            k = 1;
        }
        if (cap > 0) {
            // The whole character is checked before any of it is copied. With cap 3, "Gr" followed
            // by a two-byte character stops at n = 2 and leaves just "Gr".
            if (n + k > cap)
                return 0;
            std::memcpy(out + n, b, static_cast<size_t>(k));
        }
        n += k;
    }
    if (used_default != nullptr)
        *used_default = defaulted ? 1 : 0;
    return n;
}

int MultiByteToWideChar(unsigned int cp, unsigned long, const char* in, int len, WCHAR* out, int cap)
{
    if (in == nullptr || cap < 0 || (cap > 0 && out == nullptr))
        return 0;
    if (len < 0)
        len = static_cast<int>(std::strlen(in)) + 1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    int n = 0;
    for (int i = 0; i < len;) {
        unsigned int u;
        if (cp == CP_UTF8) {
            u = utf8_next(p, len, &i);
        } else {
            // Under a double-byte page each byte above 0x7F becomes its own '?', so one two-byte
            // character yields two of them.
            u = byte_to_unicode(p[i]);
            if (u == 0 && p[i] != 0)
                u = '?';
            ++i;
        }
        WCHAR w[2];
        int k = 1;
        if (u >= 0x10000) {
            // Reverses the sum in utf16_next: 0x1F600 less 0x10000 is 0xF600, whose upper bits
            // give 0xD83D and lower ten 0xDE00.
            w[0] = static_cast<WCHAR>(0xD800 + ((u - 0x10000) >> 10));
            w[1] = static_cast<WCHAR>(0xDC00 + ((u - 0x10000) & 0x3FF));
            k = 2;
        } else {
            w[0] = static_cast<WCHAR>(u);
        }
        if (cap > 0) {
            // n and cap count 16-bit units, and a surrogate pair is accepted or refused as a
            // whole.
            if (n + k > cap)
                return 0;
            for (int j = 0; j < k; ++j)
                out[n + j] = w[j];
        }
        n += k;
    }
    return n;
}
