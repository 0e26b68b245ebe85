// Arcs under affine transforms: split into pieces of equal sweep, each piece
// the arc through three mapped points, with the bridges shared out.

#include "kernel/draw/arc_pieces.h"

#include <algorithm>
#include <cmath>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

constexpr float BRIDGE_PIECE_SHARE = 0.8f;   // a piece's bridge at most this share of its length

bool is_arc(const zitem* it)
{
    return it != nullptr && it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f;
}

zcoord_tag mapped(const ztransform_tag* t, double x, double y)
{
    zcoord_tag p{};
    xform_apply_point(static_cast<float>(x), static_cast<float>(y), t, &p);
    return p;
}

void set_one_bridge(zitem* piece, float width)
{
    zbridgework w{};
    w.kind = 1;
    w.count = 1;
    w.width = std::min(width, BRIDGE_PIECE_SHARE * item_as_line(piece)->seg.length);
    item_bridge_pattern_set(&w, piece);
}

} // namespace

void arc_split_transform(const ztransform_tag* xform, int n, zitem** head)
{
    zitem* arc = head != nullptr ? *head : nullptr;
    if (n < 1 || !is_arc(arc))
        return;
    const zgeomline_tag seg = item_as_line(arc)->seg;
    const double cx = seg.centre.x, cy = seg.centre.y, r = seg.radius;
    const double a0 = std::atan2(seg.start.y - cy, seg.start.x - cx);
    const double step = static_cast<double>(seg.sweep) / n;
    zitem* after = arc->link;
    zitem* prev = arc;
    zcoord_tag from = mapped(xform, seg.start.x, seg.start.y);
    for (int i = 0; i < n; ++i) {
        const double am = a0 + step * (i + 0.5);
        const double ae = a0 + step * (i + 1);
        const zcoord_tag mid = mapped(xform, cx + r * std::cos(am), cy + r * std::sin(am));
        const zcoord_tag to = i == n - 1 ? mapped(xform, seg.end.x, seg.end.y)
                                         : mapped(xform, cx + r * std::cos(ae), cy + r * std::sin(ae));
        zitem* piece = arc;
        if (i > 0) {
            piece = item_copy(arc);
            prev->link = piece;
            prev = piece;
        }
        seg_arc_3points(&from, &mid, &to, &item_as_line(piece)->seg);
        from = to;
    }
    prev->link = after;
}

void arc_transform_pieces(const ztransform_tag* xform, float fx, float fy, float tolerance, bool bridges,
                          zitem** head)
{
    zitem* arc = head != nullptr ? *head : nullptr;
    if (!is_arc(arc))
        return;
    const zgeomline_tag& seg = item_as_line(arc)->seg;
    float r = 0.0f, start_angle = 0.0f;
    point_polar_to(&seg.centre, &seg.start, &r, &start_angle);
    float step = 0.0f;
    int n = 0;
    ellipse_arc_steps(r, seg.sweep, fx, fy, tolerance, &step, &n);
    if (n <= 0) {
        // Only the arc goes: items linked behind it stay in the list rather
        // than being dropped with it (they are not ours to free or lose).
        *head = arc->link;
        item_free(&arc);
        return;
    }
    zbridgework w{};
    int t = 0;
    if (bridges) {
        bridge_pattern_of_item(arc, &w);
        t = w.kind != 0 ? w.count : 0;
        if (t > 0 && n > 1) {
            int m = t;
            while (m < n)
                m += 2 * t;
            n = m;
        }
    }
    arc_split_transform(xform, n, head);
    if (!bridges || t <= 0)
        return;
    if (n == 1) {
        w.kind = 1;
        item_bridge_pattern_set(&w, arc);
        return;
    }
    // Every run of h pieces carries one bridge on its middle piece, the piece i
    // with i mod h = h / 2 + 1. When there are no more pieces than bridges
    // (h = 1) that rule would match no piece and drop every bridge of the line,
    // so the match is taken mod h too: then every piece keeps one bridge.
    const int h = n / t;
    const int middle = (h / 2 + 1) % h;
    zitem* piece = arc;
    for (int i = 1; i <= n && piece != nullptr; ++i, piece = piece->link) {
        if (i % h == middle)
            set_one_bridge(piece, w.width);
        else
            item_bridge_pattern_set(nullptr, piece);
    }
}
