// The colour of one surface of folded board: base, ambient, specular and
// emitted colour as packed RGB (0x00BBGGRR) with a shininess percentage and
// the CMYK percentages of the base colour. The folded designs carry one for
// each side; the folded model fills them.
#pragma once

#include <cstdint>

struct zsurfacecolour {
    uint32_t colour;
    uint32_t ambient;
    uint32_t specular;
    uint32_t emission;
    float shininess;      // percent
    float cmyk[4];        // cyan, magenta, yellow, black percentages of colour
};
