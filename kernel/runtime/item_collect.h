// Item collection for the copy and move commands: the items named by the
// command's references (a whole section, a line range, or what a processed
// scan with the command's item filter yields) are put into one item stream
// with new line numbers, converted on the way as the options ask.
#pragma once

#include <cstdint>

#include "kernel/geom/geom_types.h"

struct zitem;
struct zitemref;

// Holder of one positional reference: argument number, item stream, lines.
struct zrefholder {
    int32_t arg;
    zitem* items;
    int16_t first;
    int16_t last;
};

// First and last line of positional argument n (0: the whole section 0..30000):
// values 2n - 1 and 2n of the positional arguments times 100, rounded; a last
// value of 1e10 or more gives 30000.
void optarg_line_range(int n, int16_t* first, int16_t* last);
