// Items against the faces, loops and folds of a folded design: filters,
// look-ups and conversions by position, with the tolerances by which the
// fold model sorts items.

#include "kernel/foldgeom/face_items.h"

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"

zface* face_farthest_point(const zfolddesign* design, const zface* skip, const zcoord_tag* point,
                           zcoord_tag* out)
{
    zface* best = nullptr;
    double best_d = -1.0;
    auto consider = [&](zface* f, const zcoord_tag& q) {
        const double dx = double(q.x) - point->x, dy = double(q.y) - point->y;
        const double d = dx * dx + dy * dy;
        if (d > best_d) {
            best_d = d;
            best = f;
            *out = q;
        }
    };
    for (zface* f = design ? design->faces : nullptr; f; f = f->next) {
        if (f == skip)
            continue;
        for (const zitem* it = f->outline; it; it = it->link) {
            if (!item_is_curve(it))
                continue;
            zcoord_tag m{};
            item_mid_point(it, &m);
            consider(f, m);
            if (it->kind == TLINE)
                consider(f, item_as_line(it)->seg.end);
        }
    }
    return best;
}
