// Surface colours of folded designs from the board variables of the flat
// design. Packed colours are 0x00BBGGRR; ambient colours are the colour at
// 0.3 of its brightness.

#include "kernel/fold3d/board_colours.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/zstate.h"
#include "kernel/fold/surface_colour.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/colour_convert.h"

namespace {

constexpr uint32_t CORRUGATED_COLOUR = 0xA9E6FE;
constexpr uint32_t SOLID_OUTSIDE = 0xC8C8C8;
constexpr uint32_t SOLID_INSIDE = 0xB3BFC6;
constexpr uint32_t WHITE = 0xFFFFFF;
constexpr float AMBIENT_SCALE = 0.3f;
constexpr float COLOUR_LIMIT = 16777216.0f;   // 2^24
constexpr float WORD_LIMIT = 4294967296.0f;   // 2^32

bool read_real(zdoc_tag* doc, const char* name, float* value)
{
    if (var_get_real(doc, name, value))
        return true;
    msgcode_clear();
    return false;
}

// A packed colour variable truncated to 32 bits. A surface's own colour of
// 2^24 and more is white (clamp); ambient and specular values are taken as
// they stand, so their channels, and the shininess read from the specular
// one, are those of the truncated word. A negative value, or one beyond 32
// bits (whose conversion would be undefined), names no colour and reads as 0.
uint32_t colour_var(zdoc_tag* doc, const char* name, bool clamp)
{
    float v = 0;
    if (!read_real(doc, name, &v) || !(v > 0))
        return 0;
    if (clamp && v >= COLOUR_LIMIT)
        return WHITE;
    if (v >= WORD_LIMIT)
        return 0;
    return static_cast<uint32_t>(std::trunc(v));
}

void surface_finish(zsurfacecolour* s)
{
    const float r = static_cast<float>(s->colour & 0xFF);
    const float g = static_cast<float>((s->colour >> 8) & 0xFF);
    const float b = static_cast<float>((s->colour >> 16) & 0xFF);
    rgb_to_cmyk(r, g, b, &s->cmyk[0], &s->cmyk[1], &s->cmyk[2], &s->cmyk[3]);
    const uint32_t sp = s->specular;
    const uint32_t top = std::max({sp & 0xFF, (sp >> 8) & 0xFF, (sp >> 16) & 0xFF});
    s->shininess = static_cast<float>(top) / 2.55f;
}

void surface_plain(uint32_t colour, zsurfacecolour* s)
{
    s->colour = colour;
    s->ambient = rgb_scale(colour, AMBIENT_SCALE);
    s->specular = 0;
    s->emission = 0;
}

}  // namespace

void board_read_colours(zdoc_tag* doc, zfolddesign* design)
{
    zsurfacecolour& out = design->outside_colour;
    zsurfacecolour& in = design->inside_colour;
    float probe = 0;
    if (read_real(doc, "BRD.OCOL", &probe)) {
        out.colour = colour_var(doc, "BRD.OCOL", true);
        out.ambient = colour_var(doc, "BRD.OAMB", false);
        out.specular = colour_var(doc, "BRD.OSPEC", false);
        in.colour = colour_var(doc, "BRD.ICOL", true);
        in.ambient = colour_var(doc, "BRD.IAMB", false);
        in.specular = colour_var(doc, "BRD.ISPEC", false);
        float t = 0;
        read_real(doc, "BRD.TRANSP", &t);
        design->transparency = t;
    } else {
        char flute[4097] = {};
        if (!var_get_string(doc, "FLU$", flute))
            msgcode_clear();
        if (flute[0] != '\0') {
            surface_plain(CORRUGATED_COLOUR, &out);
            surface_plain(CORRUGATED_COLOUR, &in);
        } else {
            surface_plain(SOLID_OUTSIDE, &out);
            surface_plain(SOLID_INSIDE, &in);
        }
    }
    surface_finish(&out);
    surface_finish(&in);
}

void board_default_colours(const char* flute, zfolddesign* design)
{
    const bool corrugated = flute && flute[0] != '\0' && flute[0] != ' ';
    zsurfacecolour& out = design->outside_colour;
    zsurfacecolour& in = design->inside_colour;
    out.colour = SOLID_OUTSIDE;
    out.ambient = rgb_scale(out.colour, AMBIENT_SCALE);
    out.specular = rgb_scale(WHITE, out.shininess / 100.0f);
    out.emission = 0;
    in.colour = corrugated ? cmyk_to_rgb(0, 10, 30, 0) : cmyk_to_rgb(0, 4, 8, 22);
    in.ambient = rgb_scale(in.colour, AMBIENT_SCALE);
    in.specular = rgb_scale(WHITE, in.shininess / 100.0f);
    in.emission = 0;
}
