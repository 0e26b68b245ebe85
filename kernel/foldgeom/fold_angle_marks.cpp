// Preset fold angles read from the angle marks lying on the fold lines.

#include "kernel/foldgeom/fold_angle_marks.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/model/ruletype_records.h"

namespace {

// Degrees to radians as the fold-angle variables convert them.
constexpr float DEGREES = 0.01745329f;

// The mark touching the middle of the fold-line item, or null.
const zitem* mark_on(const zitem* marks, const zitem* item)
{
    zcoord_tag mid{}, foot{};
    float along = 0;
    item_mid_point(item, &mid);
    const zitem* mark = chain_nearest_point(marks, &mid, &foot, &along);
    // The mark's own extent does not count, only whether it reaches this point: a mark from (60,
    // 0) to (80, 0) covers the middle (70, 0) of an item from (40, 0) to (100, 0), while one
    // rising from (100, 0) stays 30 away and is refused.
    if (!mark || point_dist(mid.x, mid.y, foot.x, foot.y) > geom_tol)
        return nullptr;
    return mark;
}

}  // namespace

void folds_angles_from_marks(zdoc_tag* doc, const zitem* marks, zfolddesign* design)
{
    if (!doc || !marks || !design)
        return;
    for (zfold* f = design->folds; f; f = f->next)
        for (const zitem* li = f->line_item; li; li = li->link) {
            const zitem* mark = mark_on(marks, li);
            if (!mark)
                continue;
            const zruletype* rt = rule_type_find(doc, mark->type);
            // Cleared before the null test, so looking up a type without an entry leaves no
            // message code behind.
            msgcode_clear();
            if (!rt)
                continue;
            if (rt->kind == RTK_RECOMP) {
                f->radius_ratio = rt->p1.real;
                continue;
            }
            if (rt->kind != RTK_NOTCH)
                continue;
            float degrees = rt->p1.real;
            const int16_t side = rt->p3.half[0];
            // With side 2 and 90 degrees, pointage 2 keeps 90 and pointage 3 gives -90.
            if (side != 0 && side != mark->pointage)
                degrees = -degrees;
            if (degrees == 0.0f)
                continue;
            f->preset = degrees * DEGREES;
            f->reversed = degrees < 0 ? 1 : 0;
            // The whole line is retyped, not just the marked item, and a later item with its own
            // nonzero angle overwrites both the preset and the types.
            for (zitem* l = f->line_item; l; l = l->link)
                l->type = degrees < 0 ? 8 : 2;
        }
}
