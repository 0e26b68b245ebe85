// The stretch step: straight lines pass with their length recomputed, arcs
// are split into the pieces that ellipse_arc_steps asks for, each the arc
// through three points of the stretched ellipse, and an arc's bridges are
// spread one to a group of pieces.

#include "kernel/output/stretch_stage.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/contour/rule_paths.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/scan.h"

const zruletool* stretch_tool_table = nullptr;

namespace {

constexpr float BRIDGE_PIECE_SHARE = 0.8f;     // a piece's bridge at most this share of its length
constexpr float BRIDGE_PIECE_MARGIN = 0.01f;   // ... less this margin

bool tool_hole(int16_t type)
{
    if (stretch_tool_table == nullptr || (zstate != nullptr && zstate->coarse_arcs != 0)) return false;
    if (type < STRETCH_TOOL_TYPE_FIRST || type > STRETCH_TOOL_TYPE_LAST) return false;
    const int32_t kind = stretch_tool_table[type - STRETCH_TOOL_TYPE_FIRST].kind;
    return kind >= 2 && kind <= 4;
}

// One bridge of the pattern's width on the piece, limited by its length; a
// piece too short for any bridge gets none.
void piece_bridge(zitem* piece, bool bridged, float width)
{
    const float limit = BRIDGE_PIECE_SHARE * item_as_line(piece)->seg.length - BRIDGE_PIECE_MARGIN;
    if (!bridged || limit <= 0.0f) {
        item_bridge_pattern_set(nullptr, piece);
        return;
    }
    zbridgework w{};
    w.kind = 1;
    w.count = 1;
    w.width = std::min(width, limit);
    item_bridge_pattern_set(&w, piece);
}

// The arc's pieces in stretched coordinates. A scan that places its items
// after the pipeline (other steps need them unplaced) hands the arc in
// unplaced: it is placed here and each piece taken back, so that placing it
// again after the pipeline lands it where it belongs.
void stretch_arc(zchainnode* stage, const zstretchstep& f, const ztransform_tag* placed, const zitem* item)
{
    zgeomline_tag seg = item_as_line(item)->seg;
    if (placed != nullptr) {
        xform_apply_point(seg.start.x, seg.start.y, placed, &seg.start);
        xform_apply_point(seg.end.x, seg.end.y, placed, &seg.end);
        xform_apply_point(seg.centre.x, seg.centre.y, placed, &seg.centre);
        if (xform_is_mirrored(placed)) seg.sweep = -seg.sweep;
    }
    auto put = [&](zitem* piece) {
        if (placed != nullptr) xform_unapply_seg(placed, &item_as_line(piece)->seg);
        itemseq_append_item(stage, piece);
    };
    const double cx = seg.centre.x, cy = seg.centre.y;
    // The arc before the stretch: its radius and start angle.
    const double ux = (seg.start.x - cx) / f.x, uy = (seg.start.y - cy) / f.y;
    const double r = std::hypot(ux, uy);
    const double a0 = std::atan2(uy, ux);
    if (tool_hole(item->type)) {
        zitem* hole = item_copy(item);
        zgeomline_tag& h = item_as_line(hole)->seg;
        h = seg;
        h.end.x = h.start.x;
        h.start.y = h.end.y = static_cast<float>(cy - r);
        put(hole);
        return;
    }
    float step = 0.0f;
    int n = 0;
    ellipse_arc_steps(static_cast<float>(r), seg.sweep, f.x, f.y, f.tolerance, &step, &n);
    auto on_ellipse = [&](double a) {
        return zcoord_tag{static_cast<float>(cx + r * f.x * std::cos(a)), static_cast<float>(cy + r * f.y * std::sin(a))};
    };
    if (n <= 1) {
        zitem* one = item_copy(item);
        const zcoord_tag mid = on_ellipse(a0 + seg.sweep / 2.0);
        seg_arc_3points(&seg.start, &mid, &seg.end, &item_as_line(one)->seg);
        put(one);
        return;
    }
    zbridgework w{};
    bridge_pattern_of_item(item, &w);
    const int t = w.kind != 0 ? w.count : 0;
    if (t >= 1) {
        int m = t;
        while (m < n) m += 2 * t;
        n = m;
    }
    const int group = t >= 1 ? n / t : 0;
    const double d = static_cast<double>(seg.sweep) / n;
    zcoord_tag from = seg.start;
    for (int i = 1; i <= n; ++i) {
        zitem* piece = item_copy(item);
        const zcoord_tag mid = on_ellipse(a0 + d * (i - 0.5));
        const zcoord_tag to = i == n ? seg.end : on_ellipse(a0 + d * i);
        seg_arc_3points(&from, &mid, &to, &item_as_line(piece)->seg);
        from = to;
        const bool bridged = group == 1 || (group > 1 && i % group == group / 2 + 1);
        piece_bridge(piece, t >= 1 && bridged, w.width);
        put(piece);
    }
}

}  // namespace

void stretch_stage_item(zscandata* scan, zchainnode* stage, zitem* item)
{
    const zstretchstep* f = pipeline_stretch_of(stage);
    const ztransform_tag* placed = scan != nullptr && scan->plain_placement ? &scan->default_placement : nullptr;
    switch (item->kind) {
    case TLINE: {
        const zgeomline_tag& seg = item_as_line(item)->seg;
        if (seg.radius > 0.0f && f != nullptr) {
            stretch_arc(stage, *f, placed, item);
            return;
        }
        zitem* copy = item_copy(item);
        zgeomline_tag& s = item_as_line(copy)->seg;
        if (s.radius < 0.0f) s.length = point_dist(s.start.x, s.start.y, s.end.x, s.end.y);
        itemseq_append_item(stage, copy);
        return;
    }
    case TNULL: case TSECTION: case TPLOTTEXT: case TMASK: case TBEZIER: case TIMAGE:
        itemseq_append_item(stage, item_copy(item));
        return;
    default:
        return;  // arrows, dimensions, construction items and file windows
    }
}
