// Lengthening open chains at both ends.

#include "kernel/fold3d/chain_extend.h"

#include <cmath>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

// Moves the start (at_start) or the end of a line or arc by d along its own
// segment and keeps its length and sweep in step.
void seg_lengthen(zgeomline_tag* s, float d, bool at_start)
{
    zcoord_tag p{};
    seg_point_at(s, at_start ? -d : s->length + d, &p);
    if (at_start)
        s->start = p;
    else
        s->end = p;
    if (s->radius > 0.0f) {
        float step = d / s->radius;
        s->sweep += s->sweep < 0.0f ? -step : step;
        s->length = std::fabs(s->sweep) * s->radius;
    } else {
        s->length = point_dist(s->start.x, s->start.y, s->end.x, s->end.y);
    }
}

}  // namespace

void chain_extend_ends(float d, zitem* chain)
{
    if (!chain)
        return;
    zitem* last = chain;
    while (last->link)
        last = last->link;
    if (chain->kind != TLINE || last->kind != TLINE)
        return;
    zgeomline_tag& first_seg = item_as_line(chain)->seg;
    zgeomline_tag& last_seg = item_as_line(last)->seg;
    if (point_same(&first_seg.start, &last_seg.end))
        return;
    seg_lengthen(&first_seg, d, true);
    seg_lengthen(&last_seg, d, false);
}
