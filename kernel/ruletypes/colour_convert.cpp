// Colour conversion: the Neugebauer mix of white, the three inks and their
// overprints (all three inks together print black), darkened by black; and
// its inverse, fitted round by round on the hue wheel of the model.

#include "kernel/ruletypes/colour_convert.h"

#include <algorithm>
#include <cmath>

#include "kernel/ruletypes/overprint_colours.h"
#include "kernel/core/zstate.h"

int32_t palette_mode = 0;

namespace {
constexpr float CHANNEL_TO_PERCENT = 2.55f;   // byte 255 is 100 %
constexpr float PERCENT_TO_BYTE = 2.556f;     // 100 % gives byte 255
constexpr int FIT_ROUNDS = 12;
constexpr int HUE_BISECTIONS = 13;
constexpr float HUE_ZERO = 0.001f;            // channel differences below count as none
constexpr float WHITE_DONE = 0.9999f;
constexpr float WHITE_STEP = 0.88f;
constexpr float CUBE_LEVELS[5] = {0, 64, 128, 192, 255};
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

namespace {

struct zinkmix {
    float c, m, y;
};

// Hue on the scale 0..6 of channels normalised to 0..1 (0 for a grey).
float channels_hue(float r, float g, float b)
{
    const float w = std::min({r, g, b});
    float rr = r - w, gg = g - w, bb = b - w;
    if (rr < HUE_ZERO) rr = 0;
    if (gg < HUE_ZERO) gg = 0;
    if (bb < HUE_ZERO) bb = 0;
    if (rr == 0)
        return bb + gg == 0 ? 0.0f : 2.0f + 2.0f * bb / (bb + gg);
    if (gg != 0)
        return 2.0f * gg / (gg + rr);
    if (bb == 0)
        return 0.0f;
    return 4.0f + 2.0f * rr / (bb + rr);
}

// Model RGB as the bytes cmyk_to_rgb packs, unfloored.
void model_bytes(const zinkmix& mix, float black, float out[3])
{
    float r = 0, g = 0, b = 0;
    cmyk_model(mix.c, mix.m, mix.y, black, &r, &g, &b);
    out[0] = r * PERCENT_TO_BYTE;
    out[1] = g * PERCENT_TO_BYTE;
    out[2] = b * PERCENT_TO_BYTE;
}

float brightness(const float c[3])
{
    return 1.4f * c[0] + 2.3f * c[1] + c[2] + 3.0f * std::max({c[0], c[1], c[2]});
}

// The black that brings the mix's brightness down to the target's, with the
// model bytes it then gives. A mix that prints black already needs none.
float cmyk_black_fit(const float target[3], const zinkmix& mix, float model[3])
{
    model_bytes(mix, 0.0f, model);
    const float mb = brightness(model);
    float black = 0.0f;
    if (mb > 0.0f) {
        const float a = brightness(target) / mb;
        black = (1.0f - a) * 100.0f;
        if (a > 1.0f || black < 0.9f)
            black = 0.0f;
    }
    model_bytes(mix, black, model);
    return black;
}

zinkmix mix_between(const zinkmix& a, const zinkmix& b, float t)
{
    return {a.c + t * (b.c - a.c), a.m + t * (b.m - a.m), a.y + t * (b.y - a.y)};
}

// The pure ink mix of hue h at the amount (1 - w) * 100: the corners of the
// model's hue wheel at full strength (red, yellow, green, cyan, blue,
// magenta) in turn, the segment between two corners holding h bisected for
// the hue, and the mix scaled to the amount.
zinkmix hue_cmy(float h, float w)
{
    const float amount = (1.0f - w) * 100.0f;
    if (amount < 1e-5f)
        return {0, 0, 0};
    constexpr float full = 100.0f;
    const zinkmix corners[7] = {
        {0, full, full}, {0, 0, full}, {full, 0, full}, {full, 0, 0},
        {full, full, 0}, {0, full, 0}, {0, full, full},
    };
    // A hue more than 3 below the one sought lies across the wheel's seam.
    const auto unwrapped = [h](float v) { return v < h - 3.0f ? v + 6.0f : v; };
    float hues[7];
    for (int k = 0; k < 7; k++)
        hues[k] = cmy_hue(corners[k].c, corners[k].m, corners[k].y);
    hues[6] = 6.0f;
    int seg = 5;
    for (int k = 0; k < 6; k++)
        if (h >= hues[k] && h <= (k == 5 ? 6.0f : hues[k + 1])) {
            seg = k;
            break;
        }
    const zinkmix& a = corners[seg];
    const zinkmix& b = corners[seg + 1];
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < HUE_BISECTIONS; i++) {
        const float t = 0.5f * (lo + hi);
        const zinkmix mid = mix_between(a, b, t);
        const float hm = unwrapped(cmy_hue(mid.c, mid.m, mid.y));
        if (hm < h)
            lo = t;
        else
            hi = t;
    }
    zinkmix mix = mix_between(a, b, 0.5f * (lo + hi));
    const float top = std::max({mix.c, mix.m, mix.y});
    const float scale = top < 1e-5f ? 0.0f : amount / top;
    return {mix.c * scale, mix.m * scale, mix.y * scale};
}

float min_normalised(const float c[3])
{
    return std::min({c[0], c[1], c[2]}) / 255.0f;
}

}  // namespace

float cmy_hue(float cyan, float magenta, float yellow)
{
    float r = 0, g = 0, b = 0;
    cmyk_model(cyan, magenta, yellow, 0.0f, &r, &g, &b);
    return channels_hue(r / 100.0f, g / 100.0f, b / 100.0f);
}

void rgb_to_cmyk(float red, float green, float blue, float* cyan, float* magenta, float* yellow, float* black)
{
    const float target[3] = {std::clamp(red, 0.0f, 255.0f), std::clamp(green, 0.0f, 255.0f),
                             std::clamp(blue, 0.0f, 255.0f)};
    const float r = target[0] / 255.0f, g = target[1] / 255.0f, b = target[2] / 255.0f;
    float w = std::min({r, g, b});
    zinkmix mix{0, 0, 0};
    float k = 0.0f;
    float model[3];
    if (std::max({r, g, b}) - w < HUE_ZERO) {
        // A grey: black alone.
        k = cmyk_black_fit(target, mix, model);
    } else {
        const float h = channels_hue(r, g, b);
        const float target_min = min_normalised(target);
        for (int round = 0; round < FIT_ROUNDS; round++) {
            const float w0 = w;
            const zinkmix base = hue_cmy(h, w0);
            mix = base;
            k = cmyk_black_fit(target, mix, model);
            if (round > 0 && w > WHITE_DONE)
                break;
            for (int pass = 0; pass < 2; pass++) {
                const float scale = 1.0f - w0 < 1e-5f ? 0.0f : (1.0f - w) / (1.0f - w0);
                mix = {std::min(base.c * scale, 100.0f), std::min(base.m * scale, 100.0f),
                       std::min(base.y * scale, 100.0f)};
                k = cmyk_black_fit(target, mix, model);
                w = std::max(0.0f, w + WHITE_STEP * (target_min - min_normalised(model)));
            }
        }
    }
    *cyan = mix.c;
    *magenta = mix.m;
    *yellow = mix.y;
    *black = k;
    cmyk_tidy(red, green, blue, cyan, magenta, yellow, black);
}

void cmyk_tidy(float red, float green, float blue, float* cyan, float* magenta, float* yellow, float* black)
{
    const auto byte = [](float v) {
        const float t = std::floor(v + 0.1f);
        return static_cast<uint32_t>(std::clamp(t, 0.0f, 255.0f));
    };
    const uint32_t target = byte(red) | byte(green) << 8 | byte(blue) << 16;
    float* v[4] = {cyan, magenta, yellow, black};
    const auto gives_target = [&](const float m[4]) { return cmyk_to_rgb(m[0], m[1], m[2], m[3]) == target; };
    float mix[4] = {*cyan, *magenta, *yellow, *black};
    for (int i = 0; i < 4; i++) {
        float trial[4] = {mix[0], mix[1], mix[2], mix[3]};
        trial[i] = std::floor(trial[i] + 0.5f);
        if (gives_target(trial))
            mix[i] = trial[i];
    }
    float rounded[4];
    for (int i = 0; i < 4; i++)
        rounded[i] = std::floor(mix[i] + 0.5f);
    if (gives_target(rounded))
        std::copy(rounded, rounded + 4, mix);
    for (int i = 0; i < 4; i++) {
        if (mix[i] >= (i == 3 ? 2.0f : 4.0f) || mix[i] == 0.0f)
            continue;
        float trial[4] = {mix[0], mix[1], mix[2], mix[3]};
        trial[i] = 0.0f;
        if (gives_target(trial))
            mix[i] = 0.0f;
    }
    for (int i = 0; i < 4; i++)
        *v[i] = mix[i];
}

uint32_t rgb_scale(uint32_t rgb, float factor)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = std::floor(static_cast<double>((rgb >> shift) & 0xFF) * factor);
        // Only the low 8 bits are kept; a value no integer holds keeps none.
        const int64_t whole = std::fabs(c) < 9.0e15 ? static_cast<int64_t>(c) : 0;
        out |= (static_cast<uint32_t>(whole) & 0xFFu) << shift;
    }
    return out;
}

uint32_t palette_colour(int32_t index)
{
    if (palette_mode == 1)
        return 0x01000000u + (static_cast<uint32_t>(index) & 0xFFFFu);
    if (index < 0 || index > 124)
        return 0;
    const auto level = [](int32_t n) { return static_cast<uint32_t>(CUBE_LEVELS[n]); };
    return level(index / 25) | level(index / 5 % 5) << 8 | level(index % 5) << 16;
}
