// Tests of the plug-in's settings and rounding: the batch limit and the gap
// from their environment texts, the four-decimal rounding of bezierarcs and
// the printing of its coordinates.

#include "modules/pellarckrbltin/ckr_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

TEST(CkrValues, BatchLimitFromItsText)
{
    struct row {
        const char* text;
        int limit;
    } rows[] = {
        {nullptr, 27000}, {"4", 4}, {" 12", 12}, {"3x", 3}, {"abc", 0}, {"", 0}, {"-5", -5},
        {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
    };
    for (const row& r : rows)
        EXPECT_EQ(ckr_batch_limit(r.text), r.limit) << (r.text ? r.text : "unset");
}

TEST(CkrValues, GapOfTheOutputPass)
{
    struct row {
        const char* text;
        double fallback;
        bool large;
        double gap;
    } rows[] = {
        {nullptr, 12.0, true, 20.0},   // the options' default is below 20
        {nullptr, 25.0, true, 25.0},
        {"35", 12.0, true, 35.0},
        {"7.5", 12.0, true, 20.0},
        {"abc", 50.0, true, 20.0},     // not a number reads as 0
        {"nan", 12.0, true, 20.0},
        {"1e999", 12.0, true, FLT_MAX},
        {"35", 12.0, false, 0.001},
        {nullptr, 12.0, false, 0.001},
    };
    for (const row& r : rows)
        EXPECT_EQ(ckr_gap(r.text, r.fallback, r.large), r.gap) << (r.text ? r.text : "unset") << " " << r.large;
}

TEST(CkrValues, RoundsToFourDecimalsHalvesAwayFromZero)
{
    struct row {
        double value;
        float rounded;
    } rows[] = {
        {2.71875, 2.7188f},
        {-2.71875, -2.7188f},
        {0.00003, 0.0f},
        {-0.00003, 0.0f},
        {0.00005, 0.0001f},
        {-0.00005, -0.0001f},
        {1.23444, 1.2344f},
        {3, 3.0f},
        // From 2^31 / 10000 up the rounding stays in double.
        {300000.00006, static_cast<float>(300000.0001)},
        {-300000.00006, static_cast<float>(-300000.0001)},
        {1e12, 1e12f},
    };
    for (const row& r : rows) {
        float got = -1;
        ASSERT_TRUE(ckr_round4(r.value, &got)) << r.value;
        EXPECT_EQ(got, r.rounded) << r.value;
    }
    float got = 0;
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_FALSE(ckr_round4(bad, &got)) << bad;
}

// The coordinates print exactly as "%.6f" prints them: halves of the last
// digit (exact in binary only for multiples of 2^-7) go to even, negative
// values that round to nothing keep their sign, and what lies beyond the
// integer path (huge values, NaN, infinities) still comes out right.
TEST(CkrValues, CoordinatesPrintAsTheLibraryPrintsThem)
{
    auto expect_same = [](double v) {
        char want[ckr_fixed6_room];
        char got[ckr_fixed6_room];
        std::snprintf(want, sizeof want, "%.6f", v);
        const int n = ckr_fixed6(v, got);
        ASSERT_EQ(std::string(got), std::string(want)) << std::hexfloat << v;
        ASSERT_EQ(n, static_cast<int>(std::strlen(want)));
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {0.0, -0.0, 1.0, -1.0, 0.5, 0.0078125, 0.0234375, -0.0078125, 2.0078125, 1e-7, -1e-7,
                     4.9999999e-7, 5e-7, 0.9999995, 999999.9999995, 12.34, -1234.5678f + 0.0, 9.19e12, -9.19e12,
                     9.2e12, 1e15, 1e300, static_cast<double>(FLT_MAX), -DBL_MAX, DBL_MIN, 4.9e-324, inf, -inf,
                     std::numeric_limits<double>::quiet_NaN()})
        expect_same(v);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Exact ties at the sixth decimal, floats of every exponent the
        // drawings use, and doubles of any bits.
        const auto bits = rng();
        expect_same(static_cast<double>(static_cast<std::int64_t>(bits % 200000001) - 100000000) / 128.0);
        float f = 0;
        const auto fbits = static_cast<std::uint32_t>((bits >> 32) & 0x807FFFFFu) | ((100u + (bits & 63u)) << 23);
        std::memcpy(&f, &fbits, sizeof f);
        expect_same(f);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        expect_same(d);
    }
}

}  // namespace
