// Small plane-vector helpers computed in double and rounded once: the distance
// of two points and a vector scaled to unit length.

#pragma once

#include <cmath>

#include "kernel/core/geom_types.h"

inline float point_distance(zcoord_tag a, zcoord_tag b)
{
    return static_cast<float>(std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y)));
}

// A vector shorter than 1e-7 comes back unchanged.
inline zcoord_tag vec_unit(zcoord_tag v)
{
    const double l = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
    if (l > 1e-7) return {static_cast<float>(v.x / l), static_cast<float>(v.y / l)};
    return v;
}
