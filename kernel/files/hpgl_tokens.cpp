// HPGL command tokens: mnemonic lookup and the taking of one command with its
// parameters, an ESC "." device sequence or a label. The file-kind detection
// scores a text by them; the HPGL import reads its plots through them.

#include "kernel/files/hpgl_tokens.h"

#include <array>
#include <cstdint>

namespace {

constexpr char mnemonics[HPGL_MNEMONICS][3] = {
    "\x1b.", "%0", "&L", "AA", "AF", "AH", "AP", "AR", "AS", "BL", "CA", "CC", "CI", "CM", "CP",
    "CS", "CT", "DC", "DF", "DI", "DL", "DP", "DR", "DS", "DT", "EA", "EC", "EP", "ER", "ES",
    "EW", "FP", "FR", "FS", "FT", "GP", "IM", "IN", "IP", "IV", "IW", "LB", "LO", "LT", "NR",
    "OA", "OC", "OD", "OE", "OF", "OH", "OH", "OI", "OL", "OO", "OP", "OS", "OT", "OW", "PA",
    "PB", "PD", "PG", "PM", "PR", "PS", "PT", "PU", "RA", "RO", "RR", "SA", "SC", "SG", "SI",
    "SL", "SM", "SP", "SR", "SS", "TL", "UC", "UF", "VS", "WG", "XT", "YT", "WU", "PW",
};

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool skippable(char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == ';';
}

}  // namespace

namespace {

// Mnemonic number by its two upper-cased bytes, -1 for none: the parameter
// scan asks at every character whether a mnemonic begins there. Made on
// first use; the first of two equal entries keeps its number.
const std::array<int8_t, 65536>& mnemonic_index()
{
    static std::array<int8_t, 65536> index = [] {
        std::array<int8_t, 65536> t{};
        t.fill(-1);
        for (int i = HPGL_MNEMONICS - 1; i >= 0; --i)
            t[static_cast<uint8_t>(mnemonics[i][0]) * 256u + static_cast<uint8_t>(mnemonics[i][1])] =
                static_cast<int8_t>(i);
        return t;
    }();
    return index;
}

}  // namespace

int hpgl_mnemonic_lookup(const char* text)
{
    if (text[0] == '\0' || text[1] == '\0')
        return -1;
    uint8_t a = static_cast<uint8_t>(upper(text[0]));
    uint8_t b = static_cast<uint8_t>(upper(text[1]));
    return mnemonic_index()[a * 256u + b];
}

int hpgl_next_command(const char** cursor, char* params, char terminator)
{
    const char* p = *cursor;
    params[0] = '\0';
    while (skippable(*p))
        ++p;
    if (*p == '\0') {
        *cursor = p;
        return -2;
    }
    // The mnemonic: the first two characters that are not line ends.
    char two[3] = {p[0], '\0', '\0'};
    const char* q = p + 1;
    while (*q == '\r' || *q == '\n')
        ++q;
    two[1] = *q;
    int number = hpgl_mnemonic_lookup(two);
    if (*q == '\0') {
        *cursor = q;
        return -1;
    }
    p = q + 1;
    if (number == HPGL_ESC) {
        if (upper(*p) == 'I' || upper(*p) == 'N') {
            while (*p != '\0' && *p != ':')
                ++p;
            if (*p == ':') {
                ++p;
                if (*p == ';' || (*p != '\0' && hpgl_mnemonic_lookup(p) < 0))
                    ++p;
            }
        } else {
            while (*p != '\0' && *p != ';' && hpgl_mnemonic_lookup(p) < 0)
                ++p;
        }
        *cursor = p;
        return number;
    }
    int n = 0;
    if (number == HPGL_LB) {
        while (*p != '\0' && *p != terminator && n < HPGL_PARAM_MAX) {
            if (*p != '\r' && *p != '\n')
                params[n++] = *p;
            ++p;
        }
        if (*p == terminator && *p != '\0')
            ++p;
        params[n] = '\0';
        *cursor = p;
        return number;
    }
    while (skippable(*p))
        ++p;
    if (hpgl_mnemonic_lookup(p) < 0) {
        while (*p != '\0' && *p != ';' && hpgl_mnemonic_lookup(p) < 0 && n < HPGL_PARAM_MAX) {
            if (*p != '\r' && *p != '\n')
                params[n++] = *p == ',' ? ' ' : *p;
            ++p;
        }
        while (*p == ';' || *p == '\r' || *p == '\n')
            ++p;
    }
    params[n] = '\0';
    *cursor = p;
    return number;
}
