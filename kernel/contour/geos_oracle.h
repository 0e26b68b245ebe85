// GEOS as a test oracle of the contour code: a context that ends with its
// scope, and closed chains of lines and arcs turned into GEOS polygons, the
// arcs flattened with chords that deviate at most 0.001.
#pragma once

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"

namespace contour_test {

constexpr double oracle_flatten_tol = 0.001;

struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
};

// Appends the segment's points after its start, arcs by chords.
inline void flatten_seg(const zgeomline_tag& s, std::vector<double>* xy)
{
    if (s.radius > 0.0f) {
        const double r = s.radius;
        const double step = 2.0 * std::acos(1.0 - oracle_flatten_tol / r);
        const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(s.sweep) / step)));
        const double a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        for (int i = 1; i < n; ++i) {
            const double a = a0 + s.sweep * i / n;
            xy->push_back(s.centre.x + r * std::cos(a));
            xy->push_back(s.centre.y + r * std::sin(a));
        }
    }
    xy->push_back(s.end.x);
    xy->push_back(s.end.y);
}

// The closed chain's ring as x, y pairs, its last point its first.
inline std::vector<double> flatten(const zitem* chain)
{
    std::vector<double> xy{item_as_line(chain)->seg.start.x, item_as_line(chain)->seg.start.y};
    for (const zitem* it = chain; it != nullptr; it = it->link)
        flatten_seg(item_as_line(it)->seg, &xy);
    xy[xy.size() - 2] = xy[0];
    xy[xy.size() - 1] = xy[1];
    return xy;
}

inline GEOSGeometry* polygon_of(GEOSContextHandle_t h, const std::vector<double>& xy)
{
    const unsigned n = static_cast<unsigned>(xy.size() / 2);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n, 2);
    for (unsigned i = 0; i < n; ++i)
        GEOSCoordSeq_setXY_r(h, seq, i, xy[2 * i], xy[2 * i + 1]);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

inline GEOSGeometry* polygon_of(GEOSContextHandle_t h, const zitem* chain)
{
    return polygon_of(h, flatten(chain));
}

}  // namespace contour_test
