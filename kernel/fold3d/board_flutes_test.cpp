// Tests of the flute pitches of corrugated board: the common repeat length
// the mediums are stretched to, the pitches of the first and last medium,
// the caliper rule without mediums, and mediums without a usable pitch.

#include "kernel/fold3d/board_flutes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/fold3d/fold_records.h"

namespace {

zfolddesign board_design(const std::vector<float>& pitches, const char* flute = "", float caliper = 0.0f)
{
    zfolddesign d{};
    d.board.nmediums = static_cast<int16_t>(pitches.size());
    for (size_t k = 0; k < pitches.size(); k++)
        d.board.flutes[k].pitch = pitches[k];
    std::strncpy(d.flute, flute, sizeof d.flute - 1);
    d.caliper = caliper;
    return d;
}

TEST(BoardFlutes, MediumsShareOneRepeatLength)
{
    struct Case {
        std::vector<float> pitches;
        float max, length, first, last;
    };
    const Case cases[] = {
        {{8.0f}, 8.0f, 8.0f, 8.0f, 8.0f},
        {{8.0f, 4.0f}, 8.0f, 8.0f, 8.0f, 4.0f},
        // Ten flutes of 7.5 against 21 of 75/21: the multiples below 10
        // fit 3.6 worse than the 0.002 a step they save.
        {{7.5f, 3.6f}, 7.5f, 75.0f, 7.5f, 75.0f / 21.0f},
        // Three mediums: nine flutes of the largest pitch hold 20 of 3.6
        // and 18 of 4 exactly; the middle medium sets the length only.
        {{3.6f, 8.0f, 4.0f}, 8.0f, 72.0f, 3.6f, 4.0f},
    };
    for (const Case& c : cases) {
        zfolddesign d = board_design(c.pitches);
        SCOPED_TRACE(c.pitches.size());
        EXPECT_FLOAT_EQ(flute_pitch_max_get(&d), c.max);
        EXPECT_FLOAT_EQ(flute_common_length(&d), c.length);
        board_flute_geometry(&d);
        EXPECT_FLOAT_EQ(d.flute_pitch_max, c.max);
        EXPECT_FLOAT_EQ(d.flute_pitch_first, c.first);
        EXPECT_FLOAT_EQ(d.flute_pitch_last, c.last);
    }
}

TEST(BoardFlutes, WithoutMediumsTheCaliperGivesThePitch)
{
    zfolddesign two = board_design({}, "BC", 7.0f);
    two.flute_pitch_first = 1.0f;
    two.flute_pitch_last = 2.0f;
    board_flute_geometry(&two);
    EXPECT_NEAR(two.flute_pitch_max, 10.5f, 1e-5f);
    EXPECT_EQ(two.flute_pitch_first, 1.0f);
    EXPECT_EQ(two.flute_pitch_last, 2.0f);

    zfolddesign one = board_design({}, "B", 4.0f);
    board_flute_geometry(&one);
    EXPECT_FLOAT_EQ(one.flute_pitch_max, 10.0f);

    zfolddesign solid = board_design({}, "", 4.0f);
    solid.flute_pitch_max = 3.0f;
    board_flute_geometry(&solid);
    EXPECT_EQ(solid.flute_pitch_max, 3.0f);
    EXPECT_EQ(flute_common_length(&solid), 0.0f);
}

// A pitch of 0 or below once divided by zero in the fit; such a medium now
// takes no part, and with none left the board counts as without mediums.
TEST(BoardFlutes, MediumsWithoutPitchTakeNoPart)
{
    zfolddesign d = board_design({0.0f, 8.0f, -2.0f, 4.0f});
    board_flute_geometry(&d);
    EXPECT_FLOAT_EQ(d.flute_pitch_max, 8.0f);
    EXPECT_FLOAT_EQ(d.flute_pitch_first, 8.0f);
    EXPECT_FLOAT_EQ(d.flute_pitch_last, 4.0f);

    zfolddesign none = board_design({0.0f, 0.0f}, "C", 4.0f);
    board_flute_geometry(&none);
    EXPECT_FLOAT_EQ(none.flute_pitch_max, 10.0f);
    EXPECT_EQ(none.flute_pitch_first, 0.0f);
    EXPECT_EQ(none.flute_pitch_last, 0.0f);
}

}  // namespace
