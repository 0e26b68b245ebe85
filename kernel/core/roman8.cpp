// HP Roman-8 and Windows-1252: the published correspondence of the two sets,
// with the kernel's own pairs for the control range and the two exchanged
// codes of A circumflex and A with ring. The reverse table is the exact
// inverse of the forward one on the codes from 159 up.

#include "kernel/core/roman8.h"

#include <array>
#include <cstddef>

namespace {

constexpr uint8_t STAR = '*';

// Windows-1252 codes 159..255 to Roman-8; STAR where there is no counterpart.
constexpr uint8_t high_to_roman8[97] = {
    // 159 Y diaeresis
    238,
    // 160..175
    STAR, 184, 191, 187, STAR, 188, STAR, STAR, STAR, STAR, STAR, STAR, STAR, STAR, STAR, STAR,
    // 176..191
    STAR, STAR, STAR, STAR, STAR, 243, STAR, STAR, STAR, STAR, STAR, STAR, STAR, STAR, STAR, 185,
    // 192..207: A grave .. I diaeresis (A circumflex and A ring exchanged)
    161, 224, 208, 225, 216, 162, 211, 180, 163, 220, 164, 165, 230, 229, 166, 167,
    // 208..223: Eth .. sharp s
    227, 182, 232, 231, 223, 233, 218, STAR, 210, 173, 237, 174, 219, 177, 240, 222,
    // 224..239: a grave .. i diaeresis
    200, 196, 192, 226, 204, 212, 215, 181, 201, 197, 193, 205, 217, 213, 209, 221,
    // 240..255: eth .. y diaeresis
    228, 183, 202, 198, 194, 234, 206, STAR, 214, 203, 199, 195, 207, 178, 241, 239,
};

struct tables {
    std::array<uint8_t, 256> to_roman8;
    std::array<uint8_t, 256> to_ansi;
};

constexpr tables make_tables()
{
    tables t{};
    for (int c = 0; c < 256; c++) {
        t.to_roman8[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
        t.to_ansi[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
    }
    // Control range: the kernel's private pairs.
    const int pairs[][2] = {{141, 140}, {143, 130}, {144, 132}, {156, 160}, {157, 131}, {158, 138}};
    for (const auto& p : pairs)
        t.to_roman8[static_cast<size_t>(p[0])] = static_cast<uint8_t>(p[1]);
    for (int c = 159; c < 256; c++)
        t.to_roman8[static_cast<size_t>(c)] = high_to_roman8[c - 159];
    // Reverse: the control pairs, the oe ligature and the lira sign, then the
    // exact inverse of the codes from 159 up; everything else of 159 and above
    // has no counterpart.
    for (int r = 159; r < 256; r++)
        t.to_ansi[static_cast<size_t>(r)] = STAR;
    const int back[][2] = {{130, 143}, {131, 157}, {132, 144}, {138, 158}, {140, 141}, {160, 156}, {175, 163}};
    for (const auto& p : back)
        t.to_ansi[static_cast<size_t>(p[0])] = static_cast<uint8_t>(p[1]);
    for (int c = 159; c < 256; c++) {
        uint8_t r = high_to_roman8[c - 159];
        if (r != STAR)
            t.to_ansi[r] = static_cast<uint8_t>(c);
    }
    return t;
}

constexpr tables charset = make_tables();

}  // namespace

uint8_t ansi_to_roman8(uint8_t c)
{
    return charset.to_roman8[c];
}

uint8_t roman8_to_ansi(uint8_t c)
{
    return charset.to_ansi[c];
}

void charset_ansi_to_roman8(const char* in, int length, char* out)
{
    for (int i = 0; i < length; i++)
        out[i] = static_cast<char>(charset.to_roman8[static_cast<uint8_t>(in[i])]);
}

void charset_roman8_to_ansi(const char* in, int length, char* out)
{
    for (int i = 0; i < length; i++)
        out[i] = static_cast<char>(charset.to_ansi[static_cast<uint8_t>(in[i])]);
}

unsigned char char_strip_accent(unsigned char c)
{
    unsigned char r = ansi_to_roman8(c);
    switch (r) {
    case 161: case 162: case 208: case 211: case 216: case 224: case 225: return 'A';
    case 163: case 164: case 165: case 220: return 'E';
    case 166: case 167: case 229: case 230: return 'I';
    case 173: case 174: case 219: case 237: return 'U';
    case 177: case 238: return 'Y';
    case 178: case 239: return 'y';
    case 180: return 'C';
    case 181: return 'c';
    case 182: return 'N';
    case 183: return 'n';
    case 184: return '!';
    case 185: return '?';
    case 192: case 196: case 200: case 204: case 212: case 215: case 226: return 'a';
    case 193: case 197: case 201: case 205: return 'e';
    case 194: case 198: case 202: case 206: case 214: case 234: return 'o';
    case 195: case 199: case 203: case 207: return 'u';
    case 209: case 213: case 217: case 221: return 'i';
    case 210: case 218: case 223: case 231: case 232: case 233: return 'O';
    case 222: return 'B';
    case 227: return 'D';
    case 228: return 'd';
    case 240: return 'P';
    case 241: return 'p';
    default: return r;
    }
}
