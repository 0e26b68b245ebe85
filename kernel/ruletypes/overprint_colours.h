// Overprint colours: the RGB values of the six overprints of two printing inks
// (cyan, magenta, yellow and their pairs), filled once at kernel start-up and
// read by the colour mixing of the folded model.

#pragma once

#include <array>
#include <cstdint>

struct zoverprint_rgb {
    int16_t r;
    int16_t g;
    int16_t b;
};

// cyan, magenta, yellow, magenta + yellow, cyan + yellow, cyan + magenta
extern std::array<zoverprint_rgb, 6> overprint_colours;

void overprint_colours_init();
