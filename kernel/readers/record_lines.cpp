// Encoded record lines: the weight table, the three field forms and the
// line decoder (with its encoder for our own round trips), over the printable
// form and the fixed-width fields of a read line.

#include "kernel/readers/record_lines.h"

#include <cstring>
#include <string>

#include "kernel/core/roman8.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

zrecorddecode record_decode{};

namespace {

constexpr char NUMBER_CHARS[] = "0123456789-. ";
constexpr int NUMBER_BASE = 13;
constexpr int PRINT_BASE = 95;
constexpr int PRINT_FIRST = 32;
constexpr int FORM_WIDTH[3] = {8, 4, 5};
constexpr int FORM_BASE[3] = {NUMBER_BASE, PRINT_BASE, PRINT_BASE};
constexpr int WEIGHT_ROWS = 8;

// Row r weighs bit i with 2^i times (1 + r mod 4): every row is
// superincreasing, so the bits come back greedily from the top.
uint32_t weight(int row, int bit)
{
    // The largest weight, 2^29 * 4 = 2^31 on row 3, still fits 32 bits; rows 4 to 7 repeat rows 0
    // to 3.
    return (static_cast<uint32_t>(1) << bit) * static_cast<uint32_t>(1 + row % 4);
}

int number_digit(char c)
{
    // strchr also finds the terminator, which would give the digit 13, so NUL is tested apart;
    // characters outside the list count as 0.
    const char* p = std::strchr(NUMBER_CHARS, c);
    return p != nullptr && c != '\0' ? static_cast<int>(p - NUMBER_CHARS) : 0;
}

// Takes the weights greedily from the largest: on row 2 (factor 3) the value 15 takes 12, then 3,
// and gives the word 5. What is left after bit 0 is dropped.
uint32_t group_word(const char* group, int row)
{
    uint64_t v = field_decode(group, 2);
    uint32_t word = 0;
    for (int i = RECORD_WORD_BITS - 1; i >= 0 && v > 0; --i) {
        if (v >= weight(row, i)) {
            word |= static_cast<uint32_t>(1) << i;
            v -= weight(row, i);
        }
    }
    return word;
}

void word_group(uint32_t word, int row, char* group)
{
    uint64_t v = 0;
    for (int i = 0; i < RECORD_WORD_BITS; ++i)
        if ((word >> i) & 1u)
            v += weight(row, i);
    field_encode(static_cast<uint32_t>(v), group, 2);
}

int row_of(int line_number)
{
    int r = line_number % WEIGHT_ROWS;
    return r < 0 ? r + WEIGHT_ROWS : r;
}

bool fits(int need, int cap, char* dest)
{
    // Strictly less, to leave room for the NUL: 7 characters need a cap of 8.
    if (need < cap)
        return true;
    if (cap > 0)
        dest[0] = '\0';
    msgcode_set("UITBUF");
    return false;
}

} // namespace

void field_encode(uint32_t value, char* buffer, int form)
{
    int width = FORM_WIDTH[form];
    uint64_t v = value;
    for (int i = width - 1; i >= 0; --i) {
        // Digits beyond the width are lost: form 1 keeps the value modulo 95^4 = 81450625, which
        // is less than a 30-bit word can hold.
        int d = static_cast<int>(v % static_cast<uint64_t>(FORM_BASE[form]));
        v /= static_cast<uint64_t>(FORM_BASE[form]);
        buffer[i] = form == 0 ? NUMBER_CHARS[d] : static_cast<char>(PRINT_FIRST + d);
    }
}

uint64_t field_decode(const char* chars, int form)
{
    // Five base-95 digits reach 7737809374, too much for 32 bits.
    uint64_t v = 0;
    for (int i = 0; i < FORM_WIDTH[form]; ++i) {
        int d = 0;
        if (form == 0) {
            d = number_digit(chars[i]);
        } else {
            int c = static_cast<unsigned char>(chars[i]);
            d = c >= PRINT_FIRST && c < PRINT_FIRST + PRINT_BASE ? c - PRINT_FIRST : 0;
        }
        v = v * static_cast<uint64_t>(FORM_BASE[form]) + static_cast<uint64_t>(d);
    }
    return v;
}

char* record_line_decode(char* dest, int cap, const char* source, int line_number)
{
    std::string text(source);
    text_to_printable(&text[0]);
    text.resize(std::strlen(text.c_str()));
    if (line_number == 1) {
        if (fits(static_cast<int>(text.size()), cap, dest))
            std::memcpy(dest, text.c_str(), text.size() + 1);
        return dest;
    }
    int row = row_of(line_number);
    const char* cursor = text.c_str();
    record_decode.out = 0;
    record_decode.read = 0;
    int out = 0;
    // Runs at least twice, so an empty source still gives seven blanks: missing characters are
    // read as blanks, and a blank is digit 0.
    for (int g = 0; *cursor != '\0' || g < 2; ++g) {
        text_take_field(&cursor, record_decode.group, RECORD_GROUP);
        record_decode.read = static_cast<int32_t>(cursor - text.c_str());
        uint32_t word = group_word(record_decode.group, row);
        if (g == 0) {
            field_encode(word, record_decode.first, 1);
            if (!fits(out + 3, cap, dest))
                return dest;
            std::memcpy(dest + out, record_decode.first + 1, 3);
            out += 3;
            continue;
        }
        int form = g >= 2 && record_decode.first[0] == '0' ? 0 : 1;
        int width = FORM_WIDTH[form];
        // On a short buffer read already counts the group that did not fit, but out does not: 11
        // plain characters into 8 bytes stop at read 15 and out 7.
        if (!fits(out + width, cap, dest))
            return dest;
        field_encode(word, dest + out, form);
        out += width;
        record_decode.out = out;
    }
    dest[out] = '\0';
    return dest;
}

char* record_line_encode(char* dest, int cap, const char* plain, char mode, int line_number)
{
    size_t n = std::strlen(plain);
    if (line_number == 1) {
        if (fits(static_cast<int>(n), cap, dest))
            std::memcpy(dest, plain, n + 1);
        return dest;
    }
    int row = row_of(line_number);
    std::string p(plain);
    size_t unit = mode == '0' ? 8 : 4;
    if (p.size() < 7)
        p.resize(7, ' ');
    // Rounds the part after the seventh character up to whole groups, and decoding gives this
    // padding back: 11 characters stay 11 in units of four but become 15 in units of eight.
    p.resize(7 + (p.size() - 7 + unit - 1) / unit * unit, ' ');
    int out = 0;
    auto put = [&](uint32_t word) {
        if (!fits(out + RECORD_GROUP, cap, dest))
            return false;
        word_group(word, row, dest + out);
        out += RECORD_GROUP;
        return true;
    };
    char four[4] = {mode, p[0], p[1], p[2]};
    if (!put(static_cast<uint32_t>(field_decode(four, 1))) ||
        !put(static_cast<uint32_t>(field_decode(p.data() + 3, 1))))
        return dest;
    for (size_t at = 7; at < p.size(); at += unit)
        if (!put(static_cast<uint32_t>(field_decode(p.data() + at, unit == 8 ? 0 : 1))))
            return dest;
    dest[out] = '\0';
    return dest;
}

void record_decode_reset()
{
    // -1 sets this state apart from the 0 at which a decode starts; group and first keep their old
    // characters.
    record_decode.out = -1;
    record_decode.read = -1;
}

void text_to_printable(char* text)
{
    // out never passes i, because a character read writes at most one, so the text can be
    // rewritten in place.
    int out = 0;
    for (int i = 0; text[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 32 && c <= 126) {
            text[out++] = static_cast<char>(c);
        } else if (c == '\t') {
            text[out++] = ' ';
        } else {
            unsigned char plain = char_strip_accent(c);
            if (plain >= 32 && plain <= 126)
                text[out++] = static_cast<char>(plain);
        }
    }
    text[out] = '\0';
}

char* text_take_field(const char** cursor, char* buffer, int n)
{
    for (int i = 0; i < n; ++i) {
        if (**cursor != '\0') {
            buffer[i] = **cursor;
            ++*cursor;
        } else {
            buffer[i] = ' ';
        }
    }
    return buffer;
}
