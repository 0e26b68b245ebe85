// Item collection for the copy and move commands.

#include "kernel/runtime/item_collect.h"

#include <cmath>

#include "kernel/model/item_tree.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/zstate.h"

void optarg_line_range(int n, int16_t* first, int16_t* last)
{
    if (n <= 0) {
        *first = 0;
        *last = LINE_LAST;
        return;
    }
    int base = opt_first_value(OPTARG_POSITIONAL);
    float a = optval(base + 2 * n - 2);
    float b = optval(base + 2 * n - 1);
    auto line_of = [](float v) {
        double l = std::floor(static_cast<double>(v) * 100.0 + 0.5);
        if (l < 0) l = 0;
        if (l > LINE_LAST) l = LINE_LAST;
        return static_cast<int16_t>(l);
    };
    *first = line_of(a);
    *last = b >= 1e10f ? LINE_LAST : line_of(b);
}
