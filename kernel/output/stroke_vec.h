// Plane vectors in double that the single-stroke passes (outline_strokes.cpp,
// outline_strokes_join.cpp) work in, the distance from a point to a segment
// and to an item, and the tolerances those passes share.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/geom/item_measure.h"

namespace stroke_vec {

constexpr float TOL = 0.005f;
constexpr int16_t TYPE_BRIDGE_LINE = 99;

struct vec {
    double x, y;
};
inline vec v(const zcoord_tag& p) { return {p.x, p.y}; }
inline vec sub(vec a, vec b) { return {a.x - b.x, a.y - b.y}; }
inline vec add(vec a, vec b) { return {a.x + b.x, a.y + b.y}; }
inline vec mul(vec a, double k) { return {a.x * k, a.y * k}; }
inline vec mid(vec a, vec b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }
inline double dot(vec a, vec b) { return a.x * b.x + a.y * b.y; }
inline double cross(vec a, vec b) { return a.x * b.y - a.y * b.x; }
inline double len(vec a) { return std::sqrt(dot(a, a)); }
// The unit vector along a; (1, 0) for a zero vector.
inline vec unit(vec a)
{
    const double l = len(a);
    return l > 0 ? mul(a, 1 / l) : vec{1, 0};
}
inline zcoord_tag pt(vec a) { return {static_cast<float>(a.x), static_cast<float>(a.y)}; }
// Signed angle turning a into b.
inline double angle(vec a, vec b) { return std::atan2(cross(a, b), dot(a, b)); }

// Distance from p to the segment a-b.
inline double seg_dist(vec p, vec a, vec b)
{
    const vec d = sub(b, a);
    const double l2 = dot(d, d);
    double t = l2 > 0 ? dot(sub(p, a), d) / l2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return len(sub(p, add(a, mul(d, t))));
}

// Distance from p to the item's nearest point.
inline double point_item_dist(vec p, const zitem* it)
{
    const zcoord_tag q = pt(p);
    zcoord_tag foot{};
    float along = 0, d = 1e10f;
    item_nearest_point(&q, it, &foot, &along, &d);
    return d;
}

}  // namespace stroke_vec
