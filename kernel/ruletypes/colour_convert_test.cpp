// Tests of the print model's CMYK to RGB conversion.

#include "kernel/ruletypes/colour_convert.h"

#include <gtest/gtest.h>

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

}  // namespace
