// Colour conversion: the Neugebauer mix of white, the three inks and their
// overprints (all three inks together print black), darkened by black.

#include "kernel/ruletypes/colour_convert.h"

#include <cmath>

#include "kernel/ruletypes/overprint_colours.h"
#include "kernel/core/zstate.h"

namespace {
constexpr float CHANNEL_TO_PERCENT = 2.55f;   // byte 255 is 100 %
constexpr float PERCENT_TO_BYTE = 2.556f;     // 100 % gives byte 255
}  // namespace

void cmyk_model(float cyan, float magenta, float yellow, float black, float* r, float* g, float* b)
{
    const float c = cyan / 100.0f, m = magenta / 100.0f, y = yellow / 100.0f;
    const float white = (1.0f - c) * (1.0f - m) * (1.0f - y);
    // Weights in the order of the overprint table.
    const float weights[6] = {
        c * (1.0f - m) * (1.0f - y),   // cyan
        (1.0f - c) * m * (1.0f - y),   // magenta
        (1.0f - c) * (1.0f - m) * y,   // yellow
        (1.0f - c) * m * y,            // magenta + yellow
        c * (1.0f - m) * y,            // cyan + yellow
        c * m * (1.0f - y),            // cyan + magenta
    };
    float rr = 100.0f * white, gg = 100.0f * white, bb = 100.0f * white;
    for (int i = 0; i < 6; ++i) {
        rr += weights[i] * static_cast<float>(overprint_colours[i].r) / CHANNEL_TO_PERCENT;
        gg += weights[i] * static_cast<float>(overprint_colours[i].g) / CHANNEL_TO_PERCENT;
        bb += weights[i] * static_cast<float>(overprint_colours[i].b) / CHANNEL_TO_PERCENT;
    }
    const float dark = 1.0f - black / 100.0f;
    *r = rr * dark;
    *g = gg * dark;
    *b = bb * dark;
}

uint32_t cmyk_to_rgb(float cyan, float magenta, float yellow, float black)
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    cmyk_model(cyan, magenta, yellow, black, &r, &g, &b);
    auto byte = [](float p) {
        float v = std::floor(p * PERCENT_TO_BYTE);
        return static_cast<uint32_t>(v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v);
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

int colour_slots_set(const int* indexes, int count)
{
    int set = 0;
    for (; set < count && set < COLOUR_ROLE_COUNT; ++set) {
        int entry = indexes[set];
        if (entry < 0 || entry >= COLOUR_TABLE_COUNT)
            break;
        colour_roles[static_cast<size_t>(set)] = colour_table[static_cast<size_t>(entry)];
    }
    return set;
}
