// End bridges of older workspaces: the rule is lengthened again at the ends
// that held a bridge, along its own direction (an arc along its circle), and
// the bridges are laid at the ends as explicit positions.

#include "kernel/ruletypes/bridge_ends.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Moves the start (at_start) or the end of the segment outward by d.
void seg_extend(zgeomline_tag* seg, float d, bool at_start)
{
    if (seg->radius < 0.0f) {
        double dx = seg->end.x - seg->start.x;
        double dy = seg->end.y - seg->start.y;
        double len = std::hypot(dx, dy);
        if (len <= 0.0)
            return;
        dx /= len;
        dy /= len;
        if (at_start)
            seg->start = {static_cast<float>(seg->start.x - dx * d), static_cast<float>(seg->start.y - dy * d)};
        else
            seg->end = {static_cast<float>(seg->end.x + dx * d), static_cast<float>(seg->end.y + dy * d)};
        seg->length = static_cast<float>(len + d);
        return;
    }
    if (seg->radius <= 0.0f)
        return;
    double grow = d / seg->radius * (seg->sweep < 0.0f ? -1.0 : 1.0);
    double cx = seg->centre.x, cy = seg->centre.y;
    if (at_start) {
        double a = std::atan2(seg->start.y - cy, seg->start.x - cx) - grow;
        seg->start = {static_cast<float>(cx + seg->radius * std::cos(a)), static_cast<float>(cy + seg->radius * std::sin(a))};
    } else {
        double a = std::atan2(seg->end.y - cy, seg->end.x - cx) + grow;
        seg->end = {static_cast<float>(cx + seg->radius * std::cos(a)), static_cast<float>(cy + seg->radius * std::sin(a))};
    }
    seg->sweep = static_cast<float>(seg->sweep + grow);
    seg->length = std::fabs(seg->sweep) * seg->radius;
}

}  // namespace

void bridge_end_gaps_restore(zlineitem* line, zbridgework* work)
{
    int count = work->count;
    if (count < BRIDGE_END_START || count > BRIDGE_END_BOTH)
        return;
    float w = work->width;
    bool start = count != BRIDGE_END_END;
    bool end = count != BRIDGE_END_START;
    if (start)
        seg_extend(&line->seg, w, true);
    if (end)
        seg_extend(&line->seg, w, false);
    work->kind = 3;
    work->count = 0;
    if (start)
        work->pos[work->count++] = 0.5f * w;
    if (end)
        work->pos[work->count++] = line->seg.length - 0.5f * w;
    for (int i = 0; i < work->count; ++i)
        work->widths[i] = w;
}
