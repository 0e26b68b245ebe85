// Small loops of a loop list, measured on their chain's extent and area.

#include "kernel/fold3d/small_loops.h"

#include <algorithm>
#include <cmath>

#include "kernel/contour/loop.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"

// Unlinks and frees each loop that is empty, too narrow, too low or too thin in area for its box.
// small_loops_drop derives both limits from the areas in the list and then calls
// small_loops_drop_by.
void small_loops_drop_by(float min_size, float factor, zloop** loops)
{
    zloop** slot = loops;
    while (*slot) {
        zloop* l = *slot;
        zsize_tag box;
        itemlist_extent(l->items, &box);
        const float w = box.xmax - box.xmin;
        const float h = box.ymax - box.ymin;
        const bool small = !l->items || w < min_size || h < min_size
                           || std::fabs(path_signed_area(l->items)) < (w + h) * factor;
        if (!small) {
            slot = &l->next;
            continue;
        }
        *slot = l->next;
        l->next = nullptr;
        loop_free(&l);
    }
}

void small_loops_drop(zloop** loops)
{
    double largest = 0, sum = 0;
    int n = 0;
    for (zloop* l = *loops; l; l = l->next) {
        const double a = l->items ? std::fabs(path_signed_area(l->items)) : 0.0;
        largest = std::max(largest, a);
        sum += a;
        n++;
    }
    if (n == 0)
        return;
    // Capping at 2.5 times the mean keeps one huge loop from raising the limits. Three loops of
    // area 100 give m = 100 and b = 0.5, so the minimum size is 1.
    const double m = std::min(largest, 2.5 * sum / n);
    const float b = static_cast<float>(std::min(0.05 * std::sqrt(m), 6.0));
    small_loops_drop_by(2 * b, b, loops);
}
