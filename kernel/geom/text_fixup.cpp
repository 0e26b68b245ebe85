// Text fix-up after transforms that turn texts (used while the current
// view asks for it).

#include "kernel/geom/text_fixup.h"

#include <cmath>

#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"

int text_justify_on_rotate(ztextplace* place, int* just)
{
    int changed = 0;
    float a = std::fabs(place->angle);
    if (a > 1.5708063840866089f && *just >= 0 && *just <= 8) {
        *just = 8 - *just;
        changed = *just;
    }
    if (std::fabs(a - geom_pi) < 1e-5f ||
        (*just == 4 && place->size > std::fabs(place->width - place->height)))
        place->angle = 0.0f;
    return changed;
}
