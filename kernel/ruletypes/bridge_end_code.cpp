// End bridges written for older workspaces: the gaps at the ends of a rule
// are cut off its segment and the bridge count becomes their code.

#include "kernel/ruletypes/bridge_end_code.h"

#include <cmath>

#include "kernel/geom/segment.h"
#include "kernel/ruletypes/bridge_ends.h"
#include "kernel/core/bridge_pattern.h"

namespace {

bool near(float a, float b)
{
    return std::fabs(a - b) < geom_tol;
}

}  // namespace

void bridge_end_gaps_trim(const zbridgework* work, zgeomline_tag* seg, int16_t* count)
{
    if (work->kind != 3 || work->count < 1 || work->count > 2)
        return;
    float w = work->width;
    float len = seg->length;
    int code = 0;
    if (work->count == 1 && near(work->pos[0], w / 2))
        code = BRIDGE_END_START;
    else if (work->count == 1 && near(work->pos[0], len - w / 2))
        code = BRIDGE_END_END;
    else if (work->count == 2 && near(work->pos[0], w / 2) && near(work->pos[1], len - w / 2))
        code = BRIDGE_END_BOTH;
    if (code == 0)
        return;
    const zgeomline_tag whole = *seg;
    if (code != BRIDGE_END_END)
        seg_point_at(&whole, w, &seg->start);
    if (code != BRIDGE_END_START)
        seg_point_at(&whole, len - w, &seg->end);
    seg_recompute(seg);
    *count = static_cast<int16_t>(code);
}
