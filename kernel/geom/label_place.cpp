// The place of a label inside a closed outline.

#include "kernel/geom/label_place.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

constexpr double PI_D = 3.14159265358979323846;
constexpr float EDGE_SHARE = 0.7f;   // an edge must be this share of the width

// A straight edge is marked by a negative radius, as pcurve_piece_to_item writes it, so arcs
// (positive radius) and beziers never carry the label.
bool is_straight(const zitem* it)
{
    return it->kind == TLINE && item_as_line(it)->seg.radius < 0.0f;
}

// A point inside the outline: the middle of the widest run of the
// horizontal through the box centre (curves taken by their chords).
zcoord_tag inside_point(const zitem* items)
{
    zsize_tag box{};
    itemlist_extent(const_cast<zitem*>(items), &box);
    const zcoord_tag centre{(box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2};
    const double y = centre.y;
    std::vector<double> xs;
    for (const zitem* it = items; it != nullptr; it = it->link) {
        if (!item_is_curve(it))
            continue;
        const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        // A point exactly at height y counts as below it. A vertex on the horizontal is therefore
        // not counted twice where the outline passes through it, and level edges are skipped,
        // which keeps the divisor b.y - a.y below from being zero.
        if ((a.y > y) == (b.y > y))
            continue;
        xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    // Starting below zero lets even a run of no width replace the box centre, which stays only
    // when there are fewer than two crossings.
    double best = -1.0;
    zcoord_tag p = centre;
    // Sorted crossings of a closed outline pair up as entry and exit, so the step of 2 visits the
    // inside runs and skips the gaps. Crossings 0, 12, 20, 30 give runs of 12 and 10, and the
    // middle of the first is x = 6.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        if (xs[i + 1] - xs[i] > best) {
            best = xs[i + 1] - xs[i];
            p = zcoord_tag{static_cast<float>((xs[i] + xs[i + 1]) / 2), centre.y};
        }
    }
    return p;
}

}  // namespace

float section_label_place(const zitem* items, float width, zcoord_tag* point)
{
    const zitem* best = nullptr;
    double best_len = 0.0;
    for (const zitem* it = items; it != nullptr; it = it->link) {
        if (!is_straight(it))
            continue;
        const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // The strict comparison keeps the first of equally long edges, and best_len is above 0
        // once an edge is chosen, so the division by it further down is defined.
        if (len > EDGE_SHARE * width && len > best_len) {
            best = it;
            best_len = len;
        }
    }
    const double area = items != nullptr ? path_signed_area(items) : 0.0;
    if (best == nullptr || area == 0.0) {
        *point = items != nullptr ? inside_point(items) : zcoord_tag{0, 0};
        return 0.0f;
    }
    const zcoord_tag a = item_start_point_val(best), b = item_end_point_val(best);
    const double dx = (b.x - a.x) / best_len, dy = (b.y - a.y) / best_len;
    // The inside lies left of a counter-clockwise outline's edges.
    const double side = area > 0.0 ? 1.0 : -1.0;
    // For a clockwise strip 80 x 20 with width 20, the edge from (0, 20) to (80, 20) has side -1
    // and direction (1, 0), so its middle (40, 20) moves to (40, 10).
    const double half = width / 2.0;
    *point = zcoord_tag{static_cast<float>((a.x + b.x) / 2.0 - side * dy * half),
                        static_cast<float>((a.y + b.y) / 2.0 + side * dx * half)};
    // Edges running right to left are turned by half a turn: pi becomes 0. The 1e-9 margins send a
    // downward edge at -pi/2 to pi/2, so upright labels read upwards whichever way the edge runs.
    double angle = std::atan2(dy, dx);
    if (angle > PI_D / 2 + 1e-9)
        angle -= PI_D;
    else if (angle <= -PI_D / 2 + 1e-9)
        angle += PI_D;
    return static_cast<float>(angle);
}
