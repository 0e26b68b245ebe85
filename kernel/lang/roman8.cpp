// HP Roman-8 and Windows-1252: the published correspondence of the two sets,
// with the kernel's own pairs for the control range and the two exchanged
// codes of A circumflex and A with ring. The reverse table is the exact
// inverse of the forward one on the codes from 159 up.

#include "kernel/lang/roman8.h"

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
