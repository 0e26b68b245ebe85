// Arcs as chains of straight lines.

#include "kernel/geom/arc_lines.h"

#include <cmath>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

// Turns one arc into a chain of mapped straight lines. Points are taken at equal angles on the
// unscaled circle and only then put through the transform, so they follow the scaled curve. The
// given item becomes the first piece and copies of it the rest; null and items that are not TLINE
// are left untouched.
void arc_to_lines_scaled(const ztransform_tag* xform, float sx, float sy, float tolerance,
                         bool bridges, zitem** item)
{
    zitem* arc = *item;
    if (!arc || arc->kind != TLINE)
        return;
    // A copy, because the first pass overwrites the arc's own segment.
    zgeomline_tag seg = item_as_line(arc)->seg;
    if (seg.radius <= 0.0f) {
        xform_apply_item(xform, arc);
        return;
    }
    float step = 0.0f;
    int n = 0;
    ellipse_arc_steps(seg.radius, seg.sweep, std::fabs(sx), std::fabs(sy), tolerance, &step, &n);
    if (n <= 0) {
        item_free(item);
        return;
    }
    // Must precede the loop, since the later pieces are copied from this item.
    if (!bridges)
        item_bridge_pattern_set(nullptr, arc);
    double a0 = std::atan2(static_cast<double>(seg.start.y) - seg.centre.y,
                           static_cast<double>(seg.start.x) - seg.centre.x);
    double da = static_cast<double>(seg.sweep) / n;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zcoord_tag from{};
    xform_apply_point(seg.start.x, seg.start.y, xform, &from);
    for (int i = 1; i <= n; i++) {
        zcoord_tag to{};
        // The last piece takes the stored end, not a computed point, so rounding cannot shift the
        // chain's end.
        if (i == n) {
            xform_apply_point(seg.end.x, seg.end.y, xform, &to);
        } else {
            double a = a0 + da * i;
            xform_apply_point(static_cast<float>(seg.centre.x + seg.radius * std::cos(a)),
                              static_cast<float>(seg.centre.y + seg.radius * std::sin(a)), xform,
                              &to);
        }
        zitem* piece = i == 1 ? arc : item_copy(arc);
        piece->link = nullptr;
        zgeomline_tag& p = item_as_line(piece)->seg;
        p.start = from;
        p.end = to;
        p.radius = -1.0f;
        p.sweep = 0.0f;
        seg_recompute(&p);
        itemlist_append_tail(piece, &head, &tail);
        from = to;
    }
    *item = head;
}
