// Test helper of the tube recognition, panel and closure tests: end panels
// made from polygons drawn in the panel frame (fold edge on the x axis from
// the last vertex to the first, panel above it), placed into a hand-made
// folded design by a rotation and a shift, each hung by its crease on one
// tube face. The shapes are those of the closure families for a tube end of
// width 40 (half 20, quarter 10) with end panels 60 wide.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/foldgeom/tube_recognition.h"

// A polygon vertex and the rule type of the edge leaving it.
struct tube_vertex {
    float x, y;
    int type;
};
using tube_poly = std::vector<tube_vertex>;

// The polygon mirrored in x and reversed, so that it still runs
// counter-clockwise and the fold edge still runs from the last vertex to the
// first.
inline tube_poly tube_poly_mirrored(const tube_poly& p)
{
    const size_t n = p.size();
    tube_poly out;
    // Edge i of the mirror runs from mirror(v[n-1-i]) to mirror(v[n-2-i]),
    // the original edge from v[n-2-i] to v[n-1-i].
    for (size_t i = 0; i < n; i++) {
        const tube_vertex& v = p[(2 * n - 1 - i) % n];
        const tube_vertex& from = p[(2 * n - 2 - i) % n];
        out.push_back({-v.x, v.y, from.type});
    }
    return out;
}

// Panel shapes by family (frame coordinates; the fold edge is type 2).
namespace tube_shapes {
// First family: panel 0, panel 1, and the two shapes of panels 2 and 3.
inline tube_poly first0()
{
    return {{30, 0, 1}, {30, 30, 1}, {10, 30, 1}, {10, 20, 1}, {-10, 20, 1}, {-10, 30, 1}, {-30, 30, 1}, {-30, 0, 2}};
}
inline tube_poly first1() { return {{30, 0, 1}, {10, 20, 1}, {10, 30, 1}, {-10, 30, 1}, {-10, 20, 1}, {-30, 0, 2}}; }
inline tube_poly first_a() { return {{20, 0, 1}, {0, 20, 1}, {0, 25, 1}, {-20, 25, 1}, {-20, 0, 2}}; }
inline tube_poly first_b() { return {{20, 0, 1}, {20, 25, 1}, {0, 25, 1}, {0, 20, 1}, {-20, 0, 2}}; }
// Second family: panels 0 and 1, panels 2 and 3.
inline tube_poly second01() { return {{30, 0, 1}, {30, 30, 1}, {0, 30, 1}, {0, 20, 1}, {-10, 20, 2}, {-30, 0, 2}}; }
inline tube_poly second23()
{
    return {{20, 0, 1}, {20, 20, 1}, {0, 20, 1}, {-10, 10, 1}, {-20, 10, 1}, {-20, 0, 1}, {-10, 0, 2}};
}
// The same, 35 wide and drawn 10 to the left: the narrow panel recognition
// moves into place by the difference of the right edges.
inline tube_poly second23_narrow()
{
    return {{10, 0, 1}, {10, 20, 1}, {-10, 20, 1}, {-20, 10, 1}, {-25, 10, 1}, {-25, 0, 1}, {-20, 0, 2}};
}
// Third family: panel 0 of a height, panel 1 of height 20, panels 2 and 3.
inline tube_poly panel_rect(float half_width, float height)
{
    return {{half_width, 0, 1}, {half_width, height, 1}, {-half_width, height, 1}, {-half_width, 0, 2}};
}
inline tube_poly third23()
{
    return {{20, 0, 2}, {0, 20, 1}, {-10, 10, 1}, {-20, 10, 1}, {-20, 0, 1}, {-10, 0, 2}};
}
}  // namespace tube_shapes

// A folded design holding a tube face and the panels hung on it; a panel's
// fold is its fold edge widened to be centred on the frame's origin (the
// tube side is as wide as the widest end panel).
struct TubePanels {
    FoldDesignBuilder b;
    zface* tube = nullptr;
    std::vector<ztubepanel> panels;

    explicit TubePanels(float caliper = 0.5f)
    {
        b.d->caliper = caliper;
        tube = b.face(-500, -500, 10, 10);
    }
    // Adds a panel: the polygon turned by angle (radians) and moved to at.
    ztubepanel& add(const tube_poly& poly, float angle, zcoord_tag at)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        auto map = [&](const tube_vertex& v) { return zcoord_tag{c * v.x - s * v.y + at.x, s * v.x + c * v.y + at.y}; };
        zface* f = face_new();
        f->id = ++b.next_id;
        matrix3x4_identity(&f->frame);
        const size_t n = poly.size();
        for (size_t i = 0; i < n; i++) {
            const zcoord_tag p = map(poly[i]), q = map(poly[(i + 1) % n]);
            itemlist_append(&f->outline, FoldDesignBuilder::line(p.x, p.y, q.x, q.y, poly[i].type));
        }
        zface** at_end = &b.d->faces;
        while (*at_end) at_end = &(*at_end)->next;
        *at_end = f;
        // The fold runs along the fold edge, centred on the frame's origin.
        const float half = std::max(std::fabs(poly[n - 1].x), std::fabs(poly[0].x));
        const zcoord_tag p = map({-half, 0, 2}), q = map({half, 0, 2});
        zfold* fold = b.fold(f, tube, p.x, p.y, q.x, q.y, 2);
        panels.push_back({f, b.d, fold, {}});
        return panels.back();
    }
    // Four panels of the given shapes, each turned and placed apart.
    void add4(const tube_poly& p0, const tube_poly& p1, const tube_poly& p2, const tube_poly& p3)
    {
        add(p0, 0.0f, {0, 0});
        add(p1, 1.5707964f, {200, 0});
        add(p2, 3.5f, {0, 200});
        add(p3, -0.7f, {200, 200});
    }
};
