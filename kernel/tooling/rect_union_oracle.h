// Test oracle of region areas: the union of axis-aligned rectangles as GEOS
// unites them, its area and its number of separate pieces.
#pragma once

#include <geos_c.h>

#include <vector>

struct RectUnion {
    double area = 0.0;
    int pieces = 0;
};

// Rectangles given as x, y (lower left), width and height.
struct OracleRect {
    float x, y, w, h;
};

inline RectUnion rect_union(const std::vector<OracleRect>& rects)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> polys;
    for (const OracleRect& r : rects) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 5, 2);
        const float xs[] = {r.x, r.x + r.w, r.x + r.w, r.x, r.x}, ys[] = {r.y, r.y, r.y + r.h, r.y + r.h, r.y};
        for (unsigned k = 0; k < 5; ++k)
            GEOSCoordSeq_setXY_r(h, seq, k, xs[k], ys[k]);
        polys.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0));
    }
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, polys.data(),
                                                    static_cast<unsigned>(polys.size()));
    GEOSGeometry* united = GEOSUnaryUnion_r(h, all);
    RectUnion out;
    GEOSArea_r(h, united, &out.area);
    out.pieces = GEOSGetNumGeometries_r(h, united);
    GEOSGeom_destroy_r(h, united);
    GEOSGeom_destroy_r(h, all);
    GEOS_finish_r(h);
    return out;
}
