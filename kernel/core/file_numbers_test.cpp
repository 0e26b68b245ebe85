// Tests of the checked narrowing of numbers read from files: the edges of
// each width, the infinities and NaN, and integer text past the range.

#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_v = std::nan("");

// Each value goes through both widths, and a refused one must leave its target as it was.
TEST(FileNumbers, RealsNarrowOnlyWhenFiniteAndInRange)
{
    struct row {
        double v;
        bool to_int;
        int as_int;
        bool to_short;
        int as_short;
    };
    // The rows sit on both sides of each edge. Cutting toward zero lets 2147483647.9 in as
    // 2147483647, while 2147483648.0 is the first value refused; 32768.0 fits the int but not the
    // short.
    const row rows[] = {
        {0.0, true, 0, true, 0},
        {-7.9, true, -7, true, -7},
        {2147483647.9, true, 2147483647, false, 0},
        {-2147483648.9, true, -2147483647 - 1, false, 0},
        {2147483648.0, false, 0, false, 0},
        {-2147483649.0, false, 0, false, 0},
        {32767.5, true, 32767, true, 32767},
        {-32768.5, true, -32768, true, -32768},
        {32768.0, true, 32768, false, 0},
        {1.1e31, false, 0, false, 0},
        {inf, false, 0, false, 0},
        {-inf, false, 0, false, 0},
        {nan_v, false, 0, false, 0},
    };
    for (const row& r : rows) {
        // The starting values 12345 and 123 are results of no row, so a write by a refused
        // conversion would show.
        int i = 12345;
        int16_t s = 123;
        EXPECT_EQ(real_to_int(r.v, &i), r.to_int) << r.v;
        EXPECT_EQ(i, r.to_int ? r.as_int : 12345) << "an out-of-range value leaves the field as it was: " << r.v;
        EXPECT_EQ(real_to_short(r.v, &s), r.to_short) << r.v;
        EXPECT_EQ(s, r.to_short ? r.as_short : 123) << r.v;
    }
    int i = 0;
    // Halves go up, not away from zero: floor(2.5 + 0.5) is 3 and floor(-2.5 + 0.5) is -2.
    EXPECT_TRUE(real_round_to_int(2.5, &i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(real_round_to_int(-2.5, &i));
    EXPECT_EQ(i, -2);
    // Here the rounding itself leaves the range: 2147483647.5 + 0.5 is 2147483648.
    EXPECT_FALSE(real_round_to_int(2147483647.5, &i));

    float f = 1.0f;
    // 1e39 is finite as a double but above the largest float, about 3.4e38; f must still be 1.0
    // after both refusals.
    EXPECT_FALSE(real_to_float(1e39, &f));
    EXPECT_FALSE(real_to_float(nan_v, &f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_TRUE(real_to_float(-3.0e38, &f));
    EXPECT_FLOAT_EQ(f, -3.0e38f);
    EXPECT_TRUE(real_in_file_range(-file_real_max));
    EXPECT_FALSE(real_in_file_range(file_real_max * 10));
    EXPECT_FALSE(real_in_file_range(nan_v));
}

TEST(FileNumbers, IntegerTextIsParsedWithItsRangeChecked)
{
    struct row {
        const char* text;
        bool ok;
        long value;
        int stop;   // characters taken
    };
    // The stop column holds for refused rows too: "  42,7" stops after two blanks and two digits,
    // a number too large stops after its last digit, and text without digits stops at 0.
    const row rows[] = {
        {"  42,7", true, 42, 4},
        {"-2147483648", true, -2147483647L - 1, 11},
        {"2147483648", false, 0, 10},     // fits a long, not an int
        {"99999999999999999999999", false, 0, 23},
        {"x12", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const row& r : rows) {
        const char* end = nullptr;
        int v = -1;
        EXPECT_EQ(text_to_int(r.text, &end, &v), r.ok) << r.text;
        EXPECT_EQ(end - r.text, r.stop) << r.text;
        if (r.ok)
            EXPECT_EQ(v, r.value) << r.text;
        else
            EXPECT_EQ(v, -1) << r.text;
    }
    const char* end = nullptr;
    long v = 0;
    // In base 16 the two digits give 15 * 16 + 15 = 255, and the blank ends the number.
    EXPECT_TRUE(text_to_long("ff ", &end, &v, 16));
    EXPECT_EQ(v, 255);
    EXPECT_FALSE(text_to_long("8888888888888888888888888", &end, &v));
}

TEST(FileNumbers, RefusedRecordsAreCountedWithWhatTheImportPassedOver)
{
    // The record is one global for the whole program, so it is emptied before the counts are
    // checked and again at the end.
    import_skips_reset(&import_skips);
    file_values_refused_note();
    file_values_refused_note();
    EXPECT_EQ(file_values_refused(), 2);
    char text[80];
    import_skips_text(&import_skips, text, sizeof text);
    // Both notes fall into one entry, so the summary names the kind once with its count.
    EXPECT_STREQ(text, "2 value out of range");
    import_skips_reset(&import_skips);
    EXPECT_EQ(file_values_refused(), 0);
}

}  // namespace
