// DXF line input on a text channel of the I/O library: long lines are
// joined from their continuation pieces and cut to the line buffer. Group
// pairs are read here too, with the searches that pass over them.

#include "kernel/readers/dxf_lines.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/file_numbers.h"
#include "kernel/core/zstate.h"

#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

namespace {

// Turns the lines of a text channel into group pairs of a code and a value, and moves through the
// drawing by reading pairs until a wanted one turns up. Raw line reading lies at the bottom, a
// variant that passes over blank lines above it, then the pair reader, and the searches for
// sections, tables, entities and blocks on top. A negative result means that no further pair can
// be had and is handed up through these layers. The shared dxf_input keeps the code page for
// decoding and how the input ended, so it has to be reset between drawings.
constexpr int LINE_STATUS_GOES_ON = 3;

// A tab counts as blank here, unlike in dxf_blank_text, and so does an empty line.
bool all_blank(const char* text)
{
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t')
            return false;
    return true;
}

} // namespace

zdxfinput dxf_input{};

void dxf_input_reset()
{
    // Only the first failure is ever noted, so a code left from an earlier drawing would hide a
    // new one.
    dxf_input = zdxfinput{};
}

// Gives the number of bytes written, and out needs room for 10: three for the prefix, up to six
// hex digits and the closing null. A single byte gets no null, so callers must go by the count.
int dxf_code_point_put(unsigned int code, char* out)
{
    const int b = code <= 0x7F ? static_cast<int>(code) : codepage_byte_of(code);
    if (b > 0) {
        out[0] = static_cast<char>(b);
        return 1;
    }
    // A byte the drawing's encoding does not define stays a mark of its own.
    if (code == 0xFFFD || code > 0x10FFFF) {
        out[0] = '?';
        return 1;
    }
    // Code point 0 comes here too, since its byte is not above 0, and is written as an escape
    // instead of ending the text early.
    return std::snprintf(out, 10, "\\U+%04X", code);
}

// Works in place, and a character without a byte in the page grows into an escape of seven or more
// bytes. The text must therefore lie in a buffer of DXF_LINE_BUF bytes, however short it is.
void dxf_text_decode(char* text)
{
    const size_t len = std::strlen(text);
    bool wide = false;
    for (size_t i = 0; i < len && !wide; ++i)
        wide = static_cast<unsigned char>(text[i]) >= 0x80;
    if (!wide && std::strstr(text, "\\U+") == nullptr)
        return;
    // Code points, or raw bytes (marked) of a text already in the design's page.
    constexpr unsigned int RAW = 0x80000000u;
    std::vector<unsigned int> cps(len);
    const unsigned int cp = dxf_input.codepage;
    int n = -1;
    // Without a known page, or when it is the system's own, the bytes stay as they are; a failed
    // decoding ends the same way, through the negative n.
    if (wide && cp != 0 && cp != GetACP())
        n = codepage_decode(cp, text, static_cast<int>(len), cps.data(), static_cast<int>(len));
    if (n < 0) {
        n = static_cast<int>(len);
        for (size_t i = 0; i < len; ++i) {
            const unsigned char b = static_cast<unsigned char>(text[i]);
            // The mark lies far above the highest code point, 0x10FFFF, so a raw byte cannot be
            // mistaken for a character when it is written out.
            cps[i] = b < 0x80 ? b : (RAW | b);
        }
    }
    std::string out;
    for (int i = 0; i < n; ++i) {
        unsigned int u = cps[i];
        // All seven characters of an escape must be there. For \U+0041 the digits give 4 * 16 + 1
        // = 65, the letter A.
        if (u == '\\' && i + 6 < n && cps[i + 1] == 'U' && cps[i + 2] == '+') {
            unsigned int v = 0;
            int k = 3;
            for (; k < 7 && i + k < n; ++k) {
                const unsigned int h = cps[i + k];
                if (h >= '0' && h <= '9')
                    v = v * 16 + (h - '0');
                else if (h >= 'a' && h <= 'f')
                    v = v * 16 + (h - 'a' + 10);
                else if (h >= 'A' && h <= 'F')
                    v = v * 16 + (h - 'A' + 10);
                else
                    break;
            }
            // With fewer than four hex digits nothing is replaced, and the backslash goes out as
            // an ordinary character.
            if (k == 7) {
                u = v;
                // Six here and one from the loop pass over the seven characters of the escape.
                i += 6;
            }
        }
        char buf[12];
        if ((u & RAW) != 0) {
            out += static_cast<char>(u & 0xFF);
        } else {
            const int m = dxf_code_point_put(u, buf);
            out.append(buf, static_cast<size_t>(m));
        }
        if (out.size() >= static_cast<size_t>(DXF_LINE_BUF - 1))
            break;
    }
    // The last character added may overshoot the limit by several bytes, so the text is cut to
    // leave room for its null.
    if (out.size() > static_cast<size_t>(DXF_LINE_BUF - 1))
        out.resize(DXF_LINE_BUF - 1);
    std::memcpy(text, out.c_str(), out.size() + 1);
}

int dxf_file_line_read_raw(iostat* channel, char* text)
{
    text[0] = '\0';
    if (channel == nullptr)
        return -1;
    // The line goes straight into the text; what does not fit is read and
    // dropped. A read that fails at once is the end of the input or a
    // failure of the channel, which is noted.
    int16_t len = 0;
    ioreadln(channel, text, &len, DXF_LINE_BUF - 1);
    int status = iostatus_(channel);
    if (status != 0 && status != LINE_STATUS_GOES_ON) {
        const char* code = iostatcode(channel);
        // Reaching the end of the file is no failure, and a later failure does not replace the
        // first one noted.
        if (std::memcmp(code, "UIFEOF", 6) != 0 && dxf_input.failure[0] == '\0') {
            std::memcpy(dxf_input.failure, code, 6);
            dxf_input.failure[6] = '\0';
        }
        dxf_input.ended = true;
        return -1;
    }
    int n = len < 0 ? 0 : len;
    // The rest of a long line has to be read away, or the next call would take it for a new line
    // and codes and values would fall out of step.
    while (status == LINE_STATUS_GOES_ON && !ioeof(channel)) {
        char rest[io_line_max];
        ioreadln(channel, rest, &len, io_line_max);
        status = iostatus_(channel);
    }
    text[n] = '\0';
    return n;
}

// Serves codes and numbers, which cannot be blank. Texts are mostly read raw, because an empty
// text is a value in its own right.
int dxf_file_line_read(iostat* channel, char* text)
{
    for (;;) {
        int n = dxf_file_line_read_raw(channel, text);
        if (n < 0 || !all_blank(text))
            return n;
    }
}

char* dxf_trim_blanks(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    text[n] = '\0';
    return text;
}

// The kind decides how the value line is read and parsed. For example 40 and 1010 are reals, 70
// and 1070 integers, and a code in none of the ranges is taken as text.
int dxf_code_kind(int code)
{
    if ((code >= 10 && code <= 59) || (code >= 140 && code <= 147) || (code >= 210 && code <= 239) ||
        (code >= 1010 && code <= 1059))
        return DXF_VALUE_REAL;
    if ((code >= 60 && code <= 79) || code == 90 || (code >= 170 && code <= 178) ||
        (code >= 270 && code <= 275) || (code >= 1060 && code <= 1079))
        return DXF_VALUE_INT;
    return DXF_VALUE_TEXT;
}

namespace {

// An integer of 32 bits from the front of text (after blanks); false when
// none is there or it does not fit.
bool scan_int32(const char* text, int32_t* out)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // Digits followed by other characters are accepted, so "12abc" gives 12; on refusal out keeps
    // its value.
    if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

} // namespace

// Callers must go by the result and not by pair->code, which still holds the code when only the
// value could not be read.
int dxf_pair_read(iostat* channel, zdxfpair* pair)
{
    pair->text[0] = '\0';
    pair->real = 0.0f;
    pair->integer = 0;
    pair->bad = 0;
    char line[DXF_LINE_BUF];
    int n = dxf_file_line_read(channel, line);
    // A group code has no decimal point, so such a line is taken for a stray value and one more
    // line is read in its place. Otherwise "12.5" would pass as code 12.
    if (n >= 0 && std::memchr(line, '.', static_cast<size_t>(n)) != nullptr)
        n = dxf_file_line_read(channel, line);
    int32_t code = -1;
    if (n < 0 || !scan_int32(line, &code)) {
        pair->code = -1;
        return -1;
    }
    pair->code = code;
    switch (dxf_code_kind(code)) {
    case DXF_VALUE_TEXT: {
        bool text_code = (code >= 0 && code <= 9) || (code >= 999 && code <= 1009);
        // Code 5 passes over blank lines before its value; for the other text codes a blank line
        // is the value itself.
        int m = text_code && code == 5 ? dxf_file_line_read(channel, pair->text)
                                       : dxf_file_line_read_raw(channel, pair->text);
        if (m < 0)
            return -1;
        // Only the pair 0/EOF ends the drawing; an "EOF" in a text is text.
        if (code == 0 && std::strcmp(pair->text, "EOF") == 0) {
            // The mark tells a drawing that ended with its EOF pair from one whose input just
            // stopped.
            dxf_input.eof_mark = true;
            return -1;
        }
        // The names after code 0 stay undecoded and are compared as they were read.
        if (code != 0)
            dxf_text_decode(pair->text);
        return code;
    }
    case DXF_VALUE_REAL: {
        if (dxf_file_line_read(channel, pair->text) < 0)
            return -1;
        char* end = nullptr;
        double v = std::strtod(pair->text, &end);
        if (end == pair->text) {
            // A value that is no number becomes -1 without the bad mark; one out of range becomes
            // 0 with it, which makes dxf_entity_pairs refuse the entity.
            pair->real = -1.0f;
        } else if (!real_in_file_range(v)) {
            pair->real = 0.0f;
            pair->bad = 1;
        } else {
            pair->real = static_cast<float>(v);
        }
        return code;
    }
    default: {
        if (dxf_file_line_read(channel, pair->text) < 0)
            return -1;
        if (!scan_int32(pair->text, &pair->integer))
            pair->integer = -1;
        return code;
    }
    }
}

bool dxf_next_section(iostat* channel, char* name)
{
    zdxfpair p;
    int r = dxf_pair_read(channel, &p);
    while (r >= 0) {
        if (r == 0 && std::strcmp(p.text, "SECTION") == 0) {
            r = dxf_pair_read(channel, &p);
            if (r == 2) {
                dxf_text_copy(name, p.text, DXF_LINE_BUF);
                return true;
            }
            continue;   // the pair after SECTION is looked at again
        }
        r = dxf_pair_read(channel, &p);
    }
    name[0] = '\0';
    return false;
}

// The end of the section also gives true, with "ENDSEC" as the name, so callers must test the name
// before reading a table.
bool dxf_next_table(iostat* channel, char* name, char* code6)
{
    zdxfpair p;
    name[0] = '\0';
    for (;;) {
        int r = dxf_pair_read(channel, &p);
        if (r < 0)
            break;
        if (r != 0)
            continue;
        if (std::strcmp(p.text, "ENDSEC") == 0) {
            std::strcpy(name, "ENDSEC");
            return true;
        }
        if (std::strcmp(p.text, "TABLE") == 0) {
            // A TABLE without its name pair right after it counts as an error, like the end of the
            // input.
            if (dxf_pair_read(channel, &p) != 2)
                break;
            dxf_text_copy(name, p.text, DXF_LINE_BUF);
            return true;
        }
    }
    std::memcpy(code6, "ERROR!", 6);
    return false;
}

bool dxf_skip_to_entity(iostat* channel, char* name, char* code6)
{
    zdxfpair p;
    name[0] = '\0';
    for (;;) {
        // The interrupt is looked at before each pair, so a long entity can be stopped midway;
        // ZZSTOP tells this from a failed read.
        if (zstate != nullptr && zstate->interrupt != 0) {
            std::memcpy(code6, "ZZSTOP", 6);
            return false;
        }
        int r = dxf_pair_read(channel, &p);
        if (r < 0) {
            std::memcpy(code6, "ERROR!", 6);
            return false;
        }
        if (r == 0) {
            // The pair of code 0 is used up here, so the caller has to go on from the name and not
            // read it again.
            dxf_text_copy(name, p.text, DXF_LINE_BUF);
            return true;
        }
    }
}

bool dxf_skip_to_block(iostat* channel, char* code6)
{
    zdxfpair p;
    for (;;) {
        int r = dxf_pair_read(channel, &p);
        if (r < 0) {
            std::memcpy(code6, "ERROR!", 6);
            return false;
        }
        if (r == 0 && std::strcmp(p.text, "BLOCK") == 0)
            return true;
    }
}

// The buffer needs width + 1 bytes. A text longer than width is left as it is, not cut.
void dxf_field_pad(char* text, int width)
{
    int n = static_cast<int>(std::strlen(text));
    if (n > width)
        return;
    for (; n < width; ++n)
        text[n] = ' ';
    text[width] = '\0';
}

// Removes the listed characters, so "*D12" becomes "D12" and a name made only of them becomes
// empty. The result is never longer than the source.
void dxf_name_clean(const char* source, char* destination)
{
    char* out = destination;
    for (const char* s = source; *s != '\0'; ++s)
        if (std::strchr("#&*@\\^", *s) == nullptr)
            *out++ = *s;
    *out = '\0';
}

void dxf_int_append(char* text, int n)
{
    char digits[16];
    int k = 0;
    // Numbers below 1 are written as 1.
    unsigned v = n < 1 ? 1u : static_cast<unsigned>(n);
    while (v > 0) {
        digits[k++] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    char* out = text + std::strlen(text);
    // The digits were taken from the low end, 207 as 7, 0, 2, so they are written out backwards.
    while (k > 0)
        *out++ = digits[--k];
    *out = '\0';
}

bool dxf_blank_text(const char* text)
{
    for (; *text != '\0'; ++text)
        if (*text != ' ')
            return false;
    return true;
}

void dxf_text_copy(char* destination, const char* source, int cap)
{
    size_t n = std::strlen(source);
    if (n > static_cast<size_t>(cap - 1))
        n = static_cast<size_t>(cap - 1);
    // The cap includes the closing null, and memmove allows the two texts to overlap.
    std::memmove(destination, source, n);
    destination[n] = '\0';
}
