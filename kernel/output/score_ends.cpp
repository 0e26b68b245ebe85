// Crease boxes and the splitting of lines at their stadiums, and the score
// ends of the CC4 stage: the pieces of cuts and outline within reach of a
// crease end, grouped, given their creases, widened and fitted to the tool.

#include "kernel/output/score_ends.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"

namespace {

constexpr float piece_min_length = 0.0127f;   // shorter pieces of a split are dropped
constexpr float full_turn = 6.283175f;          // a sweep this large is a whole circle

// Distance along the segment from its start to the point on it.
float seg_along(const zgeomline_tag& g, const zcoord_tag& p)
{
    if (g.radius < 0.0f) {
        if (g.length <= 0.0f) return 0.0f;
        const double ux = (static_cast<double>(g.end.x) - g.start.x) / g.length;
        const double uy = (static_cast<double>(g.end.y) - g.start.y) / g.length;
        return static_cast<float>((p.x - g.start.x) * ux + (p.y - g.start.y) * uy);
    }
    double a = std::atan2(static_cast<double>(p.y) - g.centre.y, static_cast<double>(p.x) - g.centre.x) -
               std::atan2(static_cast<double>(g.start.y) - g.centre.y, static_cast<double>(g.start.x) - g.centre.x);
    if (g.sweep < 0.0f) a = -a;
    while (a < 0.0) a += geom_2pi_d;
    while (a >= geom_2pi_d) a -= geom_2pi_d;
    double along = a * g.radius;
    // A point at the start may come out a whole turn on.
    if (along > g.length + geom_tol && (geom_2pi_d - a) * g.radius < 2.0 * geom_tol) along = 0.0;
    return static_cast<float>(along);
}

// The piece of the item's segment from p to q.
zgeomline_tag seg_piece(const zgeomline_tag& g, const zcoord_tag& p, const zcoord_tag& q)
{
    zgeomline_tag s = g;
    s.start = p;
    s.end = q;
    if (g.radius < 0.0f) {
        s.length = point_dist(p.x, p.y, q.x, q.y);
        return s;
    }
    if (point_dist(p.x, p.y, q.x, q.y) < geom_tol) {
        s.sweep = std::fabs(g.sweep) >= full_turn ? g.sweep : 0.0f;
    } else {
        double a = std::atan2(static_cast<double>(q.y) - g.centre.y, static_cast<double>(q.x) - g.centre.x) -
                   std::atan2(static_cast<double>(p.y) - g.centre.y, static_cast<double>(p.x) - g.centre.x);
        if (g.sweep > 0.0f) {
            while (a <= 0.0) a += geom_2pi_d;
            while (a > geom_2pi_d) a -= geom_2pi_d;
        } else {
            while (a >= 0.0) a -= geom_2pi_d;
            while (a < -geom_2pi_d) a += geom_2pi_d;
        }
        s.sweep = static_cast<float>(a);
    }
    s.length = std::fabs(s.sweep) * s.radius;
    return s;
}

zcoord_tag seg_middle(const zgeomline_tag& s)
{
    if (s.radius < 0.0f) return point_mid(s.start, s.end);
    const double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y, static_cast<double>(s.start.x) - s.centre.x);
    const double a = a0 + s.sweep * 0.5;
    return zcoord_tag{static_cast<float>(s.centre.x + s.radius * std::cos(a)),
                      static_cast<float>(s.centre.y + s.radius * std::sin(a))};
}

bool box_piece_inside(const zcreasebox* boxes, float w, const zcoord_tag& m)
{
    for (const zcreasebox* b = boxes; b != nullptr; b = b->next) {
        if (!(m.x > b->extent.xmin && m.x < b->extent.xmax && m.y > b->extent.ymin && m.y < b->extent.ymax)) continue;
        zcoord_tag f;
        xform_apply_point(m.x, m.y, &b->frame, &f);
        const float t = std::trunc(f.y);
        if (std::fabs(f.x) <= w && t >= 0.0f && t <= b->length) return true;
        if (std::hypot(f.x, f.y) <= w || std::hypot(f.x, f.y - b->length) <= w) return true;
    }
    return false;
}

void box_split_points(const zcreasebox* b, float w, const zgeomline_tag& g, std::vector<zcoord_tag>* points)
{
    zgeomline_tag mapped = g;
    xform_apply_seg(&b->frame, &mapped);
    zgeomline_tag sides[4];
    box_stadium_sides(b->length, w, sides);
    for (const zgeomline_tag& side : sides) {
        int16_t count = 0;
        zcoord_tag p1{}, p2{};
        seg_intersect(&mapped, &side, &count, &p1, &p2);
        for (int i = 0; i < count && i < 2; ++i) {
            const zcoord_tag& p = i == 0 ? p1 : p2;
            zcoord_tag back;
            xform_unapply_point(p.x, p.y, &b->frame, &back);
            points->push_back(back);
        }
    }
}

// Bubble sort of the split points by their distance along the segment.
void split_points_sort(const zgeomline_tag& g, std::vector<zcoord_tag>* points)
{
    std::vector<float> along;
    along.reserve(points->size());
    for (const zcoord_tag& p : *points) along.push_back(seg_along(g, p));
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < points->size(); ++i) {
            if (along[i] > along[i + 1]) {
                std::swap(along[i], along[i + 1]);
                std::swap((*points)[i], (*points)[i + 1]);
                swapped = true;
            }
        }
    }
}

}  // namespace

void box_stadium_sides(float length, float margin, zgeomline_tag sides[4])
{
    const float w = margin, l = length;
    const zcoord_tag r0{w, 0}, r1{w, l}, l1{-w, l}, l0{-w, 0};
    seg_set_line(&sides[0], &r0, &r1);
    sides[0].centre = zcoord_tag{0, 0};
    sides[0].sweep = 0;
    sides[1] = zgeomline_tag{geom_pi * w, w, r1, l1, zcoord_tag{0, l}, geom_pi};
    seg_set_line(&sides[2], &l1, &l0);
    sides[2].centre = zcoord_tag{0, 0};
    sides[2].sweep = 0;
    sides[3] = zgeomline_tag{geom_pi * w, w, l0, r0, zcoord_tag{0, 0}, geom_pi};
}

void channel_box_add(const zgeomline_tag* crease, float margin, zcreasebox** boxes)
{
    auto* b = static_cast<zcreasebox*>(std::calloc(1, sizeof(zcreasebox)));
    zsize_tag e;
    seg_extent(crease, &e);
    extent_grow(&e, margin, &b->extent);
    const zcoord_tag s = crease->start;
    const double dx = static_cast<double>(crease->end.x) - s.x, dy = static_cast<double>(crease->end.y) - s.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    zcoord_tag u{1.0f, 0.0f};
    if (len > 0.0) u = zcoord_tag{static_cast<float>(dx / len), static_cast<float>(dy / len)};
    b->frame = ztransform_tag{s.y * u.x - s.x * u.y, -(s.x * u.x + s.y * u.y), u.y, -u.x, u.x, u.y};
    b->length = static_cast<float>(len);
    b->next = *boxes;
    *boxes = b;
}

void channel_box_list_free(zcreasebox** boxes)
{
    while (*boxes != nullptr) {
        zcreasebox* next = (*boxes)->next;
        std::free(*boxes);
        *boxes = next;
    }
}

void items_split_by_boxes(const zcreasebox* boxes, float margin, bool keep_inside, zitem** items)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zitem* it = *items;
    *items = nullptr;
    std::vector<zcoord_tag> points;
    while (it != nullptr) {
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind != TLINE) {
            itemlist_append_tail(it, &out, &tail);
            it = next;
            continue;
        }
        const zgeomline_tag g = item_as_line(it)->seg;
        zsize_tag ext;
        seg_extent(&g, &ext);
        points.clear();
        for (const zcreasebox* b = boxes; b != nullptr; b = b->next) {
            if (ext.xmax < b->extent.xmin || ext.xmin > b->extent.xmax || ext.ymax < b->extent.ymin ||
                ext.ymin > b->extent.ymax)
                continue;
            if (!seg_in_box(&g, &b->extent)) continue;
            box_split_points(b, margin, g, &points);
        }
        split_points_sort(g, &points);
        points.insert(points.begin(), g.start);
        points.push_back(g.end);
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const zgeomline_tag piece = seg_piece(g, points[i], points[i + 1]);
            if (piece.length < piece_min_length) continue;
            if (box_piece_inside(boxes, margin, seg_middle(piece)) != keep_inside) continue;
            zitem* p = item_copy(it);
            p->link = nullptr;
            item_as_line(p)->seg = piece;
            itemlist_append_tail(p, &out, &tail);
        }
        item_free(&it);
        it = next;
    }
    *items = out;
}
