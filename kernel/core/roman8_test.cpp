// Tests of the Windows-1252 / HP Roman-8 conversions.

#include "kernel/core/roman8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts byte strings and single codes between the two character sets and compares the results
// with literal codes. The helper here builds a string from integer codes, casting each one because
// codes above 127 may not fit a signed char. The tests cover the round trip, the exchanged and
// private codes, and conversion within one buffer.
std::string bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int c : v)
        s.push_back(static_cast<char>(c));
    return s;
}

TEST(Roman8, LettersGoThereAndBack)
{
    std::string in = bytes({196, 233, 223});
    std::string r(in.size(), '\0');
    charset_ansi_to_roman8(in.data(), 3, &r[0]);
    EXPECT_EQ(r, bytes({216, 197, 222}));
    std::string back(3, '\0');
    charset_roman8_to_ansi(r.data(), 3, &back[0]);
    EXPECT_EQ(back, in);

    // Every letter and the signs 161, 162, 163, 165, 181, 191 survive the round trip.
    for (int c = 159; c < 256; c++) {
        uint8_t r8 = ansi_to_roman8(static_cast<uint8_t>(c));
        // Codes without a counterpart all become "*", so they cannot be recovered: 247 gives 42,
        // which comes back as 42.
        if (r8 != '*') {
            EXPECT_EQ(roman8_to_ansi(r8), c) << c;
        }
    }
    for (int c = 0; c < 128; c++) {
        EXPECT_EQ(ansi_to_roman8(static_cast<uint8_t>(c)), c);
        EXPECT_EQ(roman8_to_ansi(static_cast<uint8_t>(c)), c);
    }
}

TEST(Roman8, ExchangedAndPrivateCodes)
{
    struct Case {
        int ansi, roman8;
    };
    const Case forward[] = {{194, 208}, {197, 162}, {159, 238}, {141, 140}, {156, 160}, {176, '*'}, {247, '*'}, {163, 187}};
    for (const Case& c : forward)
        EXPECT_EQ(ansi_to_roman8(static_cast<uint8_t>(c.ansi)), c.roman8) << c.ansi;
    // The pairs still list the Windows-1252 code first, so they are read from right to left: 175
    // gives 163. Codes 179 and 254 have no counterpart.
    const Case backward[] = {{194, 208}, {197, 162}, {163, 175}, {'*', 179}, {'*', 254}, {143, 130}, {156, 160}};
    for (const Case& c : backward)
        EXPECT_EQ(roman8_to_ansi(static_cast<uint8_t>(c.roman8)), c.ansi) << c.roman8;
    // The lira sign comes back as the pound sign, which goes to 187.
    EXPECT_EQ(ansi_to_roman8(roman8_to_ansi(175)), 187);
}

TEST(Roman8, InPlaceEqualsCopy)
{
    std::string in;
    for (int c = 0; c < 256; c++)
        in.push_back(static_cast<char>(c));
    std::string copy(256, '\0');
    charset_ansi_to_roman8(in.data(), 256, &copy[0]);
    std::string inplace = in;
    // Sharing the buffer works because each byte is read before its own place is overwritten.
    charset_ansi_to_roman8(inplace.data(), 256, &inplace[0]);
    EXPECT_EQ(inplace, copy);
    charset_roman8_to_ansi(in.data(), 0, &copy[0]);  // nothing happens
}

}  // namespace
