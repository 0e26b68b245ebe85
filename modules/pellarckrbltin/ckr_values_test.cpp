// Tests of the plug-in's settings and rounding: the batch limit and the gap
// from their environment texts, and the four-decimal rounding of bezierarcs.

#include "modules/pellarckrbltin/ckr_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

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

}  // namespace
