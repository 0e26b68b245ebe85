// A chain's reference point (the middle of its box when it has gaps, a point
// inside it when closed, the middle of its length otherwise) and the label
// spot of a section, scored by the free room around places facing its items.

#include "kernel/draw/label_spot.h"

#include <cmath>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"

bool chain_ref_point(const zitem* chain, zcoord_tag* point)
{
    // The out point is zeroed before the chain is looked at, so an empty chain leaves (0, 0)
    // behind and not the caller's old value.
    if (point == nullptr) return false;
    *point = zcoord_tag{0.0f, 0.0f};
    if (chain == nullptr) return false;
    if (chain_has_gap(chain)) {
        zsize_tag box;
        // Only the head item is measured, so later items don't move the point: lines (0,0)-(4,2)
        // and (6,6)-(8,8) give (2, 1).
        item_extent(const_cast<zitem*>(chain), &box);
        *point = zcoord_tag{0.5f * (box.xmin + box.xmax), 0.5f * (box.ymin + box.ymax)};
        return true;
    }
    zcoord_tag s, e;
    chain_end_points(chain, &s, &e);
    // Gaps were dealt with above, so equal ends here mean a joined outline that returns to its
    // start.
    if (point_same(&s, &e)) {
        chain_interior_point(chain, point);
        return true;
    }
    float total = 0.0f;
    for (const zitem* it = chain; it != nullptr; it = it->link) total += item_length(it);
    chain_point_at(chain, 0.5f * total, point);
    return true;
}

float section_label_spot(zitemtree* section, float x, zcoord_tag* point)
{
    *point = zcoord_tag{0.0f, 0.0f};
    zitem* items = nullptr;
    if (section != nullptr) section_item_list(section, &items);
    const float limit = 5.0f * x;
    // Free distance from q both ways along u.
    auto free_both = [&](const zcoord_tag& q, const zcoord_tag& u) {
        return ray_nearest_item_dist(items, nullptr, &q, limit, &u);
    };
    float best_score = 0.0f;
    float best_angle = 0.0f;
    bool found = false;
    for (const zitem* it = items; it != nullptr; it = it->link) {
        if (!item_is_curve(it)) continue;
        const float len = item_length(it);
        // Written as a negation so that a NaN length is skipped as well.
        if (!(len > 0.7f * x)) continue;
        zpcurvepoint mid{};
        item_eval_at_length(nullptr, it, 0.5f * len, &mid);
        // The tangent turned a quarter counter-clockwise: (1, 0) gives (0, 1), the inner side of a
        // counter-clockwise outline.
        const zcoord_tag n{-mid.tangent.y, mid.tangent.x};
        const float c = ray_nearest_item_dist(items, it, &mid.point, limit, &n);
        const zcoord_tag q{mid.point.x + n.x * c * 0.5f, mid.point.y + n.y * c * 0.5f};
        const zcoord_tag dirs[2] = {{0.0f, 1.0f}, n};
        for (int k = 0; k < 2; ++k) {
            const zcoord_tag& w = dirs[k];
            // The reading direction is w turned a quarter clockwise: w (0, 1) reads at angle 0, w
            // (-1, 0) at pi/2.
            const zcoord_tag h{w.y, -w.x};
            const float l = free_both(q, w);
            // The factor 0.9 keeps the two outer probes short of whatever bounds the spot along w;
            // half of x is the most they need.
            const float s = std::fmin(0.9f * l, 0.5f * x);
            const zcoord_tag up{q.x + s * w.x, q.y + s * w.y};
            const zcoord_tag down{q.x - s * w.x, q.y - s * w.y};
            const float v = std::fmin(free_both(q, h), std::fmin(free_both(up, h), free_both(down, h)));
            // Room across counts up to 2.5x, less a margin of 0.35x. With x = 2 the score can't
            // pass 5 - 0.7 = 4.3, so very wide places don't win on width alone.
            float score = std::fmin(l, std::fmin(v, 2.5f * x) - 0.35f * x);
            // The small handicap lets upright text win when both directions have equal room.
            if (k == 1) score -= 0.1f * x;
            // The strict comparison keeps the earlier place on a tie.
            if (score > 0.0f && score > best_score) {
                best_score = score;
                best_angle = std::atan2(h.y, h.x);
                *point = q;
                found = true;
            }
        }
    }
    if (!found) {
        if (items != nullptr) chain_interior_point(items, point);
        return 0.0f;
    }
    return best_angle;
}
