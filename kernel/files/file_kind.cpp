// File kinds from the first block of a file: signature tests in a fixed
// order, the first that succeeds deciding, then the line-based text tests of
// DXF, CFF2 and ELCEDE and the command score of HPGL.

#include "kernel/files/file_kind.h"

#include <cstring>
#include <string>

#include "kernel/files/hpgl_tokens.h"

namespace {

// Tells the kind of a file from its first block. file_sniff_magic compares binary signatures at
// fixed offsets, then shifts leading blanks out and ends the block with a zero so that the rest
// can be read as text. The first test that succeeds decides, so the loose HPGL score comes after
// the stricter line tests. Those tests step through the text with line_walk, which points into it
// without copying.
constexpr int SNIFF_LINES = 100;   // lines looked at by the CFF2 and ELCEDE tests
constexpr int LEAD_BLANKS = 20;    // leading bytes looked at for the blank shift

// There is no length check: the block must hold at least as many bytes as the text, which
// FILE_KIND_BLOCK ensures for the signatures used here.
bool starts(const uint8_t* block, const char* text)
{
    return std::memcmp(block, text, std::strlen(text)) == 0;
}

bool starts(const char* line, int len, const char* text)
{
    int n = static_cast<int>(std::strlen(text));
    return len >= n && std::memcmp(line, text, static_cast<size_t>(n)) == 0;
}

// Walks the non-empty lines of a text (split at CR and LF).
struct line_walk {
    const char* p;
    const char* line = nullptr;
    int len = 0;
    // Runs of CR and LF are skipped as one break, so CRLF and empty lines yield no line of their
    // own. The line found is not zero-terminated; it is valid for len characters.
    bool next()
    {
        while (*p == '\r' || *p == '\n')
            ++p;
        if (*p == '\0')
            return false;
        line = p;
        while (*p != '\0' && *p != '\r' && *p != '\n')
            ++p;
        len = static_cast<int>(p - line);
        return true;
    }
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// An integer with blanks around it; false for anything else.
bool line_integer(const char* line, int len, long* out)
{
    int i = 0;
    while (i < len && is_blank(line[i]))
        ++i;
    bool neg = false;
    if (i < len && (line[i] == '-' || line[i] == '+'))
        neg = line[i++] == '-';
    int digits = 0;
    long v = 0;
    while (i < len && line[i] >= '0' && line[i] <= '9') {
        // Digits past this limit are counted but not added, which keeps v at 999999999 or less and
        // inside a 32-bit long: "1234567890" gives 123456789.
        if (v < 100000000)
            v = v * 10 + (line[i] - '0');
        ++i;
        ++digits;
    }
    while (i < len && is_blank(line[i]))
        ++i;
    // Anything left over refuses the line, so "0 x" fails, and *out is then not written.
    if (digits == 0 || i != len)
        return false;
    *out = neg ? -v : v;
    return true;
}

// A real number filling the whole token: sign, digits with one point, exponent.
bool token_real(const char* t, int len)
{
    int i = 0;
    if (i < len && (t[i] == '-' || t[i] == '+'))
        ++i;
    int digits = 0;
    while (i < len && t[i] >= '0' && t[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < len && t[i] == '.') {
        ++i;
        while (i < len && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." and "-" do not.
    if (digits == 0)
        return false;
    if (i < len && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < len && (t[i] == '-' || t[i] == '+'))
            ++i;
        int exp = 0;
        while (i < len && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++exp;
        }
        // An exponent mark needs digits after it, so "1e5" passes and "1e" fails.
        if (exp == 0)
            return false;
    }
    return i == len;
}

// Tokens are split at blanks and tabs only, so a comma left in one fails it. Empty parameters
// count as numeric, which lets a bare "PU" score as a good command.
bool params_numeric(const char* params)
{
    const char* p = params;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        const char* t = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
        if (!token_real(t, static_cast<int>(p - t)))
            return false;
    }
    return true;
}

}  // namespace

bool dxf_text_sniff(const char* text)
{
    line_walk w{text};
    while (w.next()) {
        long code = 0;
        if (!line_integer(w.line, w.len, &code))
            return false;
        // Only comment groups (999) may stand before the first 0 group, whose value line then
        // decides the result.
        if (code != 999 && code != 0)
            return false;
        if (!w.next())
            return false;
        if (code == 999)
            continue;
        int i = 0;
        while (i < w.len && (is_blank(w.line[i])))
            ++i;
        return starts(w.line + i, w.len - i, "SECTION");
    }
    return false;
}

bool cff2_text_sniff(const char* text)
{
    line_walk w{text};
    bool on = false;
    for (int n = 0; n < SNIFF_LINES && w.next(); ++n) {
        // The order counts: a MAIN or ORDER line before $BOF is ignored.
        if (starts(w.line, w.len, "$BOF"))
            on = true;
        else if (on && (starts(w.line, w.len, "MAIN") || starts(w.line, w.len, "ORDER")))
            return true;
    }
    return false;
}

bool elcede_text_sniff(const char* text)
{
    line_walk w{text};
    bool down = false;
    for (int n = 0; n < SNIFF_LINES && w.next(); ++n) {
        if (starts(w.line, w.len, "D]"))
            down = true;
        else if (down && starts(w.line, w.len, "U]"))
            return true;
    }
    return false;
}

bool hpgl_text_sniff(const char* text)
{
    int score = 0;
    int good = 0;
    char params[HPGL_PARAM_MAX + 1];
    const char* p = text;
    for (;;) {
        int n = hpgl_next_command(&p, params, '\x03');
        if (n == -2)
            break;
        // The text of a label is free, so LB scores without a look at its parameters.
        if (n == HPGL_LB || (n >= 0 && params_numeric(params))) {
            ++score;
            ++good;
        } else {
            score -= 2;
        }
    }
    // With at least two good commands, the good ones must outweigh twice the bad ones: 5 good and
    // 2 bad give 5 - 4 = 1 and pass, 4 good and 2 bad give 0 and fail.
    return score > 6 || (score >= 1 && good >= 2);
}

int file_sniff_magic(uint8_t* block)
{
    // Once the prefix matches, byte 15 alone decides; any other value ends the search as unknown.
    if (starts(block, "I-code "))
        return block[15] == 15 ? WSFMT_WORKSPACE : WSFMT_UNKNOWN;
    // This test and the next must run before the blank shift, which would drop their leading low
    // bytes and move the signature.
    if (block[1] == 0x01 && block[2] == 0x00 && block[3] == 0x03)
        return WSFMT_PAGESTORE;
    if (block[0] == 0x00 && block[1] == 0xAB && block[2] == 0xCD && (block[3] & 0xF0) == 0xE0)
        return WSFMT_ASHL;
    // Every byte up to 32 counts as blank, control characters and zeros included. If the first 20
    // bytes are all blank, nothing is moved.
    for (int p = 0; p < LEAD_BLANKS; ++p) {
        if (block[p] > 32) {
            if (p > 0) {
                // The ranges overlap, hence memmove; the freed tail is zeroed so that no old bytes
                // appear twice. Three spaces, two newlines and a space before "%!PS" make p 6.
                std::memmove(block, block + p, static_cast<size_t>(FILE_KIND_BLOCK - p));
                std::memset(block + FILE_KIND_BLOCK - p, 0, static_cast<size_t>(p));
            }
            break;
        }
    }
    if (block[0] == '%') {
        if (std::memcmp(block + 1, "PDF", 3) == 0)
            return WSFMT_PDF;
        if (std::memcmp(block + 1, "!PS", 3) == 0)
            return WSFMT_EPSF;
    }
    // The mark may stand anywhere in the block, which finds PostScript behind a binary header. The
    // last start looked at is 1020, so the compare stays inside the block.
    for (int i = 0; i + 4 <= FILE_KIND_BLOCK; ++i)
        if (block[i] == '%' && std::memcmp(block + i, "%!PS", 4) == 0)
            return WSFMT_EPSF;
    // The text tests need a terminator, and it costs the last byte, so it is set only after the
    // search above has seen the full block.
    block[FILE_KIND_BLOCK - 1] = 0;
    const char* text = reinterpret_cast<const char*>(block);
    if (dxf_text_sniff(text))
        return WSFMT_DXF;
    if (starts(block, "DDES2"))
        return WSFMT_DDES;
    if (starts(block, "DDES3.0"))
        return WSFMT_DDES3;
    if (starts(block, "TOSKEL"))
        return WSFMT_TOSKEL;
    if (cff2_text_sniff(text))
        return WSFMT_CFF2;
    if (elcede_text_sniff(text))
        return WSFMT_ELCEDE;
    if (hpgl_text_sniff(text))
        return WSFMT_HPGL;
    if (starts(block, "AC10") || starts(block, "AutoCAD Binary DXF"))
        return WSFMT_ODA;
    return WSFMT_UNKNOWN;
}
