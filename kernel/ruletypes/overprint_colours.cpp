// Overprint colours: one process-wide table of six RGB triples.

#include "kernel/ruletypes/overprint_colours.h"

std::array<zoverprint_rgb, 6> overprint_colours{};

void overprint_colours_init()
{
    overprint_colours = {{
        {0, 160, 198},    // cyan
        {240, 2, 127},    // magenta
        {255, 255, 0},    // yellow
        {255, 0, 0},      // magenta + yellow
        {0, 136, 55},     // cyan + yellow
        {19, 0, 124},     // cyan + magenta
    }};
}
