// Tests of the print model's colour conversion: CMYK to RGB, the fitted
// inverse with its tidying, scaled packed colours and palette cells.

#include "kernel/ruletypes/colour_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "kernel/ruletypes/overprint_colours.h"

namespace {

TEST(ColourConvert, InkMixesGiveThePrintModelsRgb)
{
    overprint_colours_init();
    const struct {
        float c, m, y, k;
        uint32_t rgb;
    } cases[] = {
        {0, 0, 0, 0, 0x00FFFFFF},     // white board
        {100, 100, 100, 0, 0},        // all three inks print black
        {0, 0, 0, 100, 0},
        {100, 0, 0, 0, 0x00C6A000},   // cyan
        {0, 100, 100, 0, 0x000000FF}, // the red overprint
        {0, 0, 0, 50, 0x007F7F7F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cmyk_to_rgb(c.c, c.m, c.y, c.k), c.rgb) << c.c << " " << c.m << " " << c.y << " " << c.k;
    float r = 0, g = 0, b = 0;
    cmyk_model(50, 0, 0, 0, &r, &g, &b);
    EXPECT_NEAR(r, 50.0f, 1e-4);
    EXPECT_NEAR(g, 50.0f + 0.5f * 160.0f / 2.55f, 1e-3);
}

int channel(uint32_t rgb, int k)
{
    return static_cast<int>((rgb >> (8 * k)) & 0xFF);
}

TEST(ColourConvert, ScaledColoursAndPaletteCells)
{
    EXPECT_EQ(rgb_scale(0x00FFFFFF, 0.3f), 0x004C4C4Cu);
    EXPECT_EQ(rgb_scale(0x00804020, 0.5f), 0x00402010u);
    EXPECT_EQ(rgb_scale(0x00FFFFFF, 2.0f), 0x00FEFEFEu);   // low 8 bits of 510
    EXPECT_EQ(rgb_scale(0x00FFFFFF, 1e30f), 0u);           // no integer holds it

    palette_mode = 0;
    EXPECT_EQ(palette_colour(124), 0x00FFFFFFu);
    EXPECT_EQ(palette_colour(0), 0u);
    EXPECT_EQ(palette_colour(25 + 2 * 5 + 3), 0x00C08040u);
    EXPECT_EQ(palette_colour(125), 0u);
    EXPECT_EQ(palette_colour(-1), 0u);
    palette_mode = 1;
    EXPECT_EQ(palette_colour(7), 0x01000007u);
    EXPECT_EQ(palette_colour(0x12345), 0x01002345u);
    palette_mode = 0;
}

TEST(ColourConvert, FittedInksGiveBackTheColour)
{
    overprint_colours_init();
    const struct {
        float r, g, b;
        float c, m, y, k;
    } exact[] = {
        {255, 0, 0, 0, 100, 100, 0},     // the red overprint
        {255, 255, 255, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 100},
        {127, 127, 127, 0, 0, 0, 50},
    };
    for (const auto& e : exact) {
        float c, m, y, k;
        rgb_to_cmyk(e.r, e.g, e.b, &c, &m, &y, &k);
        EXPECT_EQ(c, e.c) << e.r << " " << e.g << " " << e.b;
        EXPECT_EQ(m, e.m) << e.r << " " << e.g << " " << e.b;
        EXPECT_EQ(y, e.y) << e.r << " " << e.g << " " << e.b;
        EXPECT_EQ(k, e.k) << e.r << " " << e.g << " " << e.b;
    }
    // Colours the model prints come back close; the fit keeps three inks of
    // one hue and black, so a mix of all four comes back as another mix.
    std::mt19937 rng(91);
    std::uniform_real_distribution<float> pct(0.0f, 100.0f);
    int worst = 0;
    double total = 0;
    for (int i = 0; i < 400; i++) {
        const uint32_t rgb = cmyk_to_rgb(pct(rng), pct(rng), pct(rng), pct(rng) * 0.5f);
        float c, m, y, k;
        rgb_to_cmyk(channel(rgb, 0), channel(rgb, 1), channel(rgb, 2), &c, &m, &y, &k);
        for (float v : {c, m, y, k}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 100.0f);
        }
        const uint32_t back = cmyk_to_rgb(c, m, y, k);
        int off = 0;
        for (int ch = 0; ch < 3; ch++)
            off = std::max(off, std::abs(channel(back, ch) - channel(rgb, ch)));
        worst = std::max(worst, off);
        total += off;
    }
    EXPECT_LE(worst, 24);
    EXPECT_LE(total / 400, 4.0);
}

// Whatever the tidying changes, the changed mix prints the target exactly;
// a mix that prints the target keeps printing it.
TEST(ColourConvert, TidyingKeepsTheTarget)
{
    overprint_colours_init();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pct(0.0f, 100.0f);
    std::uniform_real_distribution<float> small(0.0f, 5.0f);
    for (int i = 0; i < 2000; i++) {
        float mix[4] = {pct(rng), pct(rng), pct(rng), pct(rng)};
        if (i % 3 == 0)
            mix[i % 4] = small(rng);   // small inks the tidying may drop
        const uint32_t printed = cmyk_to_rgb(mix[0], mix[1], mix[2], mix[3]);
        // The mix's own colour, and a random one it need not print.
        const uint32_t targets[2] = {printed, static_cast<uint32_t>(rng()) & 0xFFFFFFu};
        for (uint32_t t : targets) {
            float v[4] = {mix[0], mix[1], mix[2], mix[3]};
            cmyk_tidy(channel(t, 0), channel(t, 1), channel(t, 2), &v[0], &v[1], &v[2], &v[3]);
            const bool changed = v[0] != mix[0] || v[1] != mix[1] || v[2] != mix[2] || v[3] != mix[3];
            if (changed || t == printed) {
                EXPECT_EQ(cmyk_to_rgb(v[0], v[1], v[2], v[3]), t) << i;
            }
        }
    }
}

}  // namespace
