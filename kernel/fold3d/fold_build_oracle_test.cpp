// The faces of gap-free designs drawn here (panel grids and a slotted
// carton) against GEOS: the number of faces equals the number of polygons
// GEOSPolygonize makes of the same lines, and the face areas agree.

#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/geom/path_area.h"

namespace {

using zseg = std::array<float, 5>;  // x0, y0, x1, y1, line type

// Reference areas: every segment becomes a two-point line, the lines are noded and polygonized,
// and the polygon areas come back in ascending order. The line type in s[4] is not read, so cuts
// and creases bound a polygon alike.
std::vector<double> geos_face_areas(const std::vector<zseg>& segs)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    for (const auto& s : segs) {
        GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 2, 2);
        GEOSCoordSeq_setXY_r(h, cs, 0, s[0], s[1]);
        GEOSCoordSeq_setXY_r(h, cs, 1, s[2], s[3]);
        lines.push_back(GEOSGeom_createLineString_r(h, cs));
    }
    // The collection takes ownership of the line geometries, so destroying multi below frees them
    // too; the vector only lends its pointer array.
    GEOSGeometry* multi = GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(),
                                                       static_cast<unsigned>(lines.size()));
    // Polygonizing needs lines that meet only at their ends. The union splits them where they
    // cross or touch, as the full-length creases of a grid do.
    GEOSGeometry* noded = GEOSUnaryUnion_r(h, multi);
    const GEOSGeometry* in[1] = {noded};
    GEOSGeometry* polys = GEOSPolygonize_r(h, in, 1);
    std::vector<double> areas;
    for (int i = 0; i < GEOSGetNumGeometries_r(h, polys); i++) {
        double a = 0;
        // The n-th geometry is borrowed from polys and must not be destroyed on its own.
        GEOSArea_r(h, GEOSGetGeometryN_r(h, polys, i), &a);
        areas.push_back(a);
    }
    GEOSGeom_destroy_r(h, polys);
    GEOSGeom_destroy_r(h, noded);
    GEOSGeom_destroy_r(h, multi);
    GEOS_finish_r(h);
    std::sort(areas.begin(), areas.end());
    return areas;
}

// A cut border with creases running right across it: nx = 3, ny = 4, w = 20, h = 15 gives a 60 x
// 60 board, 2 + 3 creases and 12 panels of area 300.
std::vector<zseg> panel_grid(int nx, int ny, float w, float h)
{
    std::vector<zseg> s;
    const float W = nx * w, H = ny * h;
    s.push_back({0, 0, W, 0, 1});
    s.push_back({W, 0, W, H, 1});
    s.push_back({W, H, 0, H, 1});
    s.push_back({0, H, 0, 0, 1});
    for (int i = 1; i < nx; i++)
        s.push_back({i * w, 0, i * w, H, 2});
    for (int j = 1; j < ny; j++)
        s.push_back({0, j * h, W, j * h, 2});
    return s;
}

// A slotted carton: four body panels between two rows of flaps, the flaps
// parted by slots cut from the board's edge to the creases.
std::vector<zseg> slotted_carton()
{
    // Panel widths 30, 40, 30, 40 and a body height of 90 - 2 x 20 = 50 give bodies of 1500 and
    // 2000 and flaps of 600 and 800, 12 faces in all.
    const float xs[] = {0, 30, 70, 100, 140};
    const float H = 90, f = 20;
    std::vector<zseg> s;
    s.push_back({0, 0, 140, 0, 1});
    s.push_back({140, 0, 140, H, 1});
    s.push_back({140, H, 0, H, 1});
    s.push_back({0, H, 0, 0, 1});
    s.push_back({0, f, 140, f, 2});
    s.push_back({0, H - f, 140, H - f, 2});
    // Each inner divider is a crease between the bodies but a cut between the flaps. The slots
    // have no width, so neighbouring flaps share a line without a fold.
    for (int i = 1; i < 4; i++) {
        s.push_back({xs[i], f, xs[i], H - f, 2});
        s.push_back({xs[i], 0, xs[i], f, 1});
        s.push_back({xs[i], H - f, xs[i], H, 1});
    }
    return s;
}

class FoldBuildOracle : public Fold3dTest {};

TEST_F(FoldBuildOracle, FacesMatchGeosPolygonize)
{
    const std::vector<std::vector<zseg>> designs = {panel_grid(2, 1, 50, 50), panel_grid(3, 4, 20, 15),
                                                    panel_grid(6, 5, 10, 12), slotted_carton()};
    for (size_t k = 0; k < designs.size(); k++) {
        zitem* items = nullptr;
        for (const auto& s : designs[k])
            itemlist_append(&items, line_item(s[0], s[1], s[2], s[3], static_cast<int>(s[4])));
        zitemtree* region = nullptr;
        section_build(doc_, items, 0, &region);
        // Earlier regions stay under the root, so each design gets its own line number.
        section_name_insert(region, "R", static_cast<int>(100 + k), doc_->root);
        zfolddesign* d = folddesign_new();
        zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
        ztransform_tag t{};
        int16_t oc, ic;
        zitem* curved = nullptr;
        zitem* collected = nullptr;
        // Without a workspace the creases fold though none is labelled here.
        EXPECT_EQ(fold_build_model(nullptr, doc_, 0, region, 1, nullptr, nullptr, nullptr, d, &t, 0, &gap, &oc, &ic,
                                   &curved, &collected),
                  FOLD_BUILD_OK)
            << k;
        std::vector<double> ours;
        for (zface* f = d->faces; f; f = f->next)
            ours.push_back(path_signed_area(f->outline));
        // Both lists are sorted because the two sides find their faces in different orders; equal
        // ranks are then compared.
        std::sort(ours.begin(), ours.end());
        std::vector<double> theirs = geos_face_areas(designs[k]);
        // A wrong count does not end the test, so the design is still released and the next ones
        // run; the size check below keeps the indexing in range.
        EXPECT_EQ(d->nfaces, static_cast<int>(theirs.size())) << k;
        if (ours.size() == theirs.size()) {
            // The areas are signed, so a face running clockwise fails as well. The tolerance is
            // relative: 0.03 for a panel of 300.
            for (size_t i = 0; i < ours.size(); i++)
                EXPECT_NEAR(ours[i], theirs[i], 1e-4 * theirs[i]) << k << " face " << i;
        }
        folddesign_build_release(&d);
    }
}

}  // namespace
