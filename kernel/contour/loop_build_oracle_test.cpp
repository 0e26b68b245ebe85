// The loop builder's outlines against GEOS: drawings of straight lines, some
// ending in the open, crossing or lying over one another, are built into
// loops with every crossing cut (mode 3). The outer outlines must be the
// exterior rings of the union of the faces GEOS's polygonizer finds in the
// same lines: the same number of them with the same areas. Random drawings
// on a small grid are measured as AREa FILL measures them (mode 5): the
// area must be that of GEOS's faces.

#include "kernel/contour/loop_build.h"

#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/geos_oracle.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/geom/path_area.h"
#include "kernel/model/item_tree.h"

namespace {

using namespace contour_test;

struct seg4 {
    float x0, y0, x1, y1;
};

// The lines built into loops in the mode, and the first area it measures.
zloop* built_loops(int16_t mode, const std::vector<seg4>& v, float* area)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (const seg4& s : v)
        itemlist_append_tail(line(s.x0, s.y0, s.x1, s.y1), &head, &tail);
    zitemtree* tree = tree_over(head);
    zitem* rest = nullptr;
    float a = 0.0f, b = 0.0f;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(mode, 0.005f, &tree, &rest, &a, &b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    if (tree != nullptr)
        itemtree_free(&tree);
    *area = a;
    return loops;
}

// Areas of the outer loops the builder gives, loops of no area left out.
std::vector<double> built_outer_areas(const std::vector<seg4>& v)
{
    float measured = 0.0f;
    zloop* loops = built_loops(3, v, &measured);
    std::vector<double> out;
    for (const zloop* l = loops; l != nullptr; l = l->next) {
        const double area = l->items != nullptr ? std::fabs(path_signed_area(l->items)) : 0.0;
        if (l->kind == LOOP_CCW && area > 1e-3)
            out.push_back(area);
    }
    looplist_free(&loops);
    std::sort(out.begin(), out.end());
    return out;
}

// Areas of the exterior rings of the union of the faces the lines enclose.
std::vector<double> oracle_outer_areas(const std::vector<seg4>& v)
{
    geos_scope g;
    std::vector<GEOSGeometry*> lines;
    for (const seg4& s : v) {
        GEOSCoordSequence* q = GEOSCoordSeq_create_r(g.h, 2, 2);
        GEOSCoordSeq_setXY_r(g.h, q, 0, s.x0, s.y0);
        GEOSCoordSeq_setXY_r(g.h, q, 1, s.x1, s.y1);
        lines.push_back(GEOSGeom_createLineString_r(g.h, q));
    }
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(g.h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
    GEOSGeometry* noded = GEOSUnaryUnion_r(g.h, all);
    const GEOSGeometry* in[1] = {noded};
    GEOSGeometry* faces = GEOSPolygonize_r(g.h, in, 1);
    GEOSGeometry* merged = GEOSUnaryUnion_r(g.h, faces);
    std::vector<double> out;
    for (int i = 0; i < GEOSGetNumGeometries_r(g.h, merged); ++i) {
        const GEOSGeometry* p = GEOSGetGeometryN_r(g.h, merged, i);
        if (GEOSGeomTypeId_r(g.h, p) != GEOS_POLYGON)
            continue;
        GEOSGeometry* shell =
            GEOSGeom_createPolygon_r(g.h, GEOSGeom_clone_r(g.h, GEOSGetExteriorRing_r(g.h, p)), nullptr, 0);
        double a = 0.0;
        GEOSArea_r(g.h, shell, &a);
        if (a > 1e-3)
            out.push_back(a);
        GEOSGeom_destroy_r(g.h, shell);
    }
    GEOSGeom_destroy_r(g.h, merged);
    GEOSGeom_destroy_r(g.h, faces);
    GEOSGeom_destroy_r(g.h, noded);
    GEOSGeom_destroy_r(g.h, all);
    std::sort(out.begin(), out.end());
    return out;
}

void expect_same_areas(const std::vector<double>& got, const std::vector<double>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 0.01) << i;
}

}  // namespace

TEST(LoopsBuildOracle, OuterOutlinesAreTheFacesUnion)
{
    state_scope state;
    struct drawing {
        const char* what;
        std::vector<seg4> lines;
    };
    const drawing drawings[] = {
        {"a square with a stray line from its side, outwards",
         {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {10, 5, 15, 5}}},
        {"a square with a stray line from its side, inwards",
         {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {10, 5, 5, 5}}},
        {"two squares at a corner, a line off it",
         {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}, {10, 10, 20, 10}, {20, 10, 20, 20},
          {20, 20, 10, 20}, {10, 20, 10, 10}, {10, 10, 14, 6}}},
        // Five lines crossing in a small triangle (area 125) with their
        // ends loose: after the walk came back from a loose end it went on
        // into the neighbouring face and gave a smaller outline.
        {"crossing lines with loose ends",
         {{20, 20, 10, 20}, {30, 20, 0, 0}, {20, 0, 20, 30}, {20, 0, 0, 30}, {10, 40, 10, 10}}},
        // Closed polygons lying partly over one another: a loop closed in the
        // middle of the walk along overlapping copies of one line.
        {"overlapping polygons",
         {{2, 3, 4, 2}, {4, 2, 0, 3}, {0, 3, 2, 3}, {4, 3, 1, 3}, {1, 3, 3, 3}, {3, 3, 1, 1}, {1, 1, 4, 3},
          {4, 0, 4, 1}, {4, 1, 2, 1}, {2, 1, 4, 0}}},
    };
    for (const drawing& d : drawings) {
        SCOPED_TRACE(d.what);
        expect_same_areas(built_outer_areas(d.lines), oracle_outer_areas(d.lines));
    }
}

TEST(LoopsBuildOracle, AreasOfRandomLineDrawingsAreTheirFaces)
{
    state_scope state;
    for (unsigned draw = 0; draw < 1000; ++draw) {
        std::mt19937 g(1000 + draw);
        const unsigned n = 4 + g() % 9;
        std::vector<seg4> v;
        for (unsigned i = 0; i < n; ++i) {
            const seg4 s{static_cast<float>(g() % 5), static_cast<float>(g() % 5), static_cast<float>(g() % 5),
                         static_cast<float>(g() % 5)};
            if (s.x0 != s.x1 || s.y0 != s.y1)
                v.push_back(s);
        }
        float area = 0.0f;
        zloop* loops = built_loops(5, v, &area);
        looplist_free(&loops);
        double faces = 0.0;
        for (const double a : oracle_outer_areas(v))
            faces += a;
        EXPECT_NEAR(area, faces, 0.02) << "draw " << draw;
    }
}
