// The face-mesh pass on in-memory folded designs: vertex counts with the
// thickness shown, the weld mode and the second outline's state after a
// pass, the band strips of a crease edge, and random faces with holes and
// slots whose triangles GEOS checks against the face less its holes.

#include "kernel/fold3d/fold_compute_pass.h"

#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/facemesh_fit.h"
#include "kernel/fold3d/facemesh_services.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/path_area.h"

namespace {

class FoldComputePassTest : public FaceContoursTest {
protected:
    void TearDown() override
    {
        itemlist_free(&work_);
        FaceContoursTest::TearDown();
    }
    // Runs the pass on a copy of the face's outline.
    zfacemesh* run()
    {
        itemlist_free(&work_);
        work_ = itemlist_copy(face_->outline);
        fold_compute_pass(doc_, design_, face_, &work_);
        return face_->mesh;
    }
    void add_hole(zitem* items)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        looplist_append(l, &face_->holes);
    }
    // Sum of the triangle areas and whether every triangle is counter-clockwise.
    static double triangle_area(const zfacemesh* m, bool* all_ccw)
    {
        double sum = 0;
        *all_ccw = true;
        for (int32_t t = 0; t < m->ntriangles; ++t) {
            const zcoord_tag& a = m->points[m->triangles[3 * t]];
            const zcoord_tag& b = m->points[m->triangles[3 * t + 1]];
            const zcoord_tag& c = m->points[m->triangles[3 * t + 2]];
            const double area = 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) -
                                       (double(c.x) - a.x) * (double(b.y) - a.y));
            *all_ccw = *all_ccw && area > -1e-9;
            sum += area;
        }
        return sum;
    }

    zitem* work_ = nullptr;
};

TEST_F(FoldComputePassTest, ThicknessDoublesTheVerticesAboveCaliperPointOne)
{
    struct {
        float caliper;
        int16_t show;
        int factor;
    } cases[] = {{0.15f, 1, 2}, {0.1f, 1, 1}, {0.15f, 0, 1}};
    for (const auto& c : cases) {
        design_->caliper = c.caliper;
        doc_->fold->show_thickness = c.show;
        itemlist_free(&face_->outline);
        face_->outline = rect(0, 0, 40, 30);
        const zfacemesh* m = run();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->nflat, 4) << c.caliper;
        EXPECT_EQ(m->nvertices, c.factor * m->nflat) << c.caliper << " show " << c.show;
        EXPECT_EQ(m->noutline, 4);
        EXPECT_EQ(m->ntriangles, 2);
    }
}

TEST_F(FoldComputePassTest, WeldModeIsOneAfterThePass)
{
    design_->weld_mode = 2;
    face_->outline = rect(0, 0, 40, 30);
    run();
    EXPECT_EQ(design_->weld_mode, 1);
}

TEST_F(FoldComputePassTest, SecondOutlineDroppedWhenItMatchesBothOutlines)
{
    // Four items in the face's outline and four in the work outline: a
    // second outline of four goes, one of eight (both together) or five stays.
    struct {
        int items;
        int16_t state;
    } cases[] = {{4, 2}, {8, 1}, {5, 1}};
    for (const auto& c : cases) {
        itemlist_free(&face_->outline);
        itemlist_free(&face_->outline2);
        face_->outline2_state = 0;
        face_->outline = rect(0, 0, 40, 30);
        for (int k = 0; k < c.items; ++k)
            itemlist_append(&face_->outline2, line_item(float(k), 0, float(k + 1), 0));
        run();
        EXPECT_EQ(face_->outline2_state, c.state) << c.items;
        EXPECT_EQ(face_->outline2 == nullptr, c.state == 2) << c.items;
        // Later passes leave the state alone.
        run();
        EXPECT_EQ(face_->outline2_state, c.state) << c.items;
    }
}

TEST_F(FoldComputePassTest, CreaseEdgeGivesOneBandWithTwoStationStrips)
{
    // 50 x 50 with a crease along the bottom edge, corrugated board of
    // caliper 4: stations at 0, 0.667, 1.333, 2, 2.5 and 3 from the fold line.
    design_->caliper = 4.0f;
    std::strcpy(design_->flute, "B");
    design_->has_flute = 1;
    face_->outline = polygon({{0, 0, 2}, {50, 0, 1}, {50, 50, 1}, {0, 50, 1}});
    const zfacemesh* m = run();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->nband, 2);
    const float stations[6] = {0.0f, 0.667f, 1.333f, 2.0f, 2.5f, 3.0f};
    for (int s = 0; s < 2; ++s) {
        const zstrip& st = m->band_strips[s];
        const float x = m->points[st.v[0]].x;
        EXPECT_TRUE(std::fabs(x) < 1e-3f || std::fabs(x - 50) < 1e-3f) << x;
        for (int k = 0; k < 6; ++k) {
            ASSERT_GE(st.v[k], 0);
            EXPECT_NEAR(m->points[st.v[k]].y, stations[k], 2e-3f) << "strip " << s << " station " << k;
            EXPECT_NEAR(m->points[st.v[k]].x, x, 1e-3f);
            EXPECT_EQ(m->pervertex[st.v[k]], s);
        }
        EXPECT_EQ(st.fold, 0);
    }
    bool ccw = false;
    EXPECT_NEAR(triangle_area(m, &ccw), 2500.0, 1e-2);
    EXPECT_TRUE(ccw);
}

TEST_F(FoldComputePassTest, EmptyOutlineGivesAnEmptyMesh)
{
    const zfacemesh* m = run();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->nflat, 0);
    EXPECT_EQ(m->ntriangles, 0);
    EXPECT_EQ(design_->weld_mode, 1);
}

TEST_F(FoldComputePassTest, SecondPassBuildsTheMeshAnew)
{
    // The first pass joins the hole into the face's outline; the later ones
    // start again from the outline without it, so the hole is joined once:
    // the face keeps the same outline, 600 less the 16 of the hole, and the
    // same mesh of that area, pass after pass.
    face_->outline = polygon({{0, 0, 2}, {30, 0, 1}, {30, 20, 1}, {0, 20, 1}});
    add_hole(rect(10, 8, 4, 4));
    bool ccw = false;
    int outline_items = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const zfacemesh* m = run();
        EXPECT_NEAR(triangle_area(m, &ccw), 600.0 - 16.0, 1e-2) << pass;
        EXPECT_TRUE(ccw);
        EXPECT_EQ(m->nband, 2) << pass;
        EXPECT_EQ(m->noutline, itemlist_count(work_)) << pass;
        EXPECT_NEAR(std::fabs(path_signed_area(face_->outline)), 600.0 - 16.0, 1e-2) << pass;
        if (pass == 0)
            outline_items = itemlist_count(face_->outline);
        EXPECT_EQ(itemlist_count(face_->outline), outline_items) << pass;
    }
}

// A mesh triangulated from the plain outline while the folds had no bend
// meshes is made again by the pass once they have: its next variant comes
// with the pass's strips.
TEST_F(FoldComputePassTest, PlainMeshIsMadeAgainByThePassOnceBendMeshesAreOn)
{
    design_->caliper = 0.5f;
    doc_->fold->show_thickness = 0;
    design_->bend_meshes_on = 0;
    face_->outline = polygon({{0, 0, 2}, {30, 0, 1}, {30, 20, 1}, {0, 20, 1}});
    doc_->fold->designs = design_;
    ASSERT_TRUE(face_mesh_build(doc_, design_, face_));
    ASSERT_TRUE(face_->mesh);
    EXPECT_EQ(face_->mesh->pervertex, nullptr);
    EXPECT_EQ(face_->mesh->ntriangles, 2);
    face_mesh_release(doc_, design_, face_);
    design_->bend_meshes_on = 1;
    zfacevertices* v = face_mesh_build(doc_, design_, face_);
    ASSERT_TRUE(v && face_->mesh);
    EXPECT_EQ(v->mesh, face_->mesh);
    EXPECT_NE(face_->mesh->pervertex, nullptr);
    EXPECT_GT(face_->mesh->nband, 0);
    doc_->fold->designs = nullptr;
}

TEST_F(FoldComputePassTest, ClearAndFoldAgainReleasesEveryMeshOnce)
{
    // Two designs in the model: each face gets its mesh and vertex arrays,
    // the clear releases the first design's mesh (its strips, folds, points
    // and triangles) with its vertex arrays and leaves the other design's,
    // and folding again builds them anew. ASan reports a leak or a second
    // release.
    design_->caliper = 0.5f;
    // Bend meshes on: the meshes come from the pass (off, the outline
    // polygon alone is triangulated).
    design_->bend_meshes_on = 1;
    face_->outline = polygon({{0, 0, 2}, {30, 0, 1}, {30, 20, 1}, {0, 20, 1}});
    add_hole(rect(10, 8, 4, 4));
    zfolddesign* copy = folddesign_new();
    copy->caliper = 0.5f;
    copy->bend_meshes_on = 1;
    zface* other = face_new();
    other->outline = rect(0, 0, 10, 10);
    copy->faces = other;
    // The fixture owns design_; the model only lists the designs here.
    design_->next = copy;
    doc_->fold->designs = design_;
    for (int round = 0; round < 2; ++round) {
        // The clear turns bend meshes off in the designs built from it, the
        // design itself among them.
        design_->bend_meshes_on = 1;
        zfacevertices* v = face_mesh_build_thick(doc_, design_, face_);
        ASSERT_TRUE(face_mesh_build_thick(doc_, copy, other)) << round;
        ASSERT_TRUE(face_->mesh && other->mesh && v);
        ASSERT_TRUE(v->positions);
        EXPECT_EQ(v->mesh, face_->mesh);
        EXPECT_GT(face_->mesh->nband, 0) << round;
        EXPECT_TRUE(face_->mesh->folds);
        folddesign_clear_derived(doc_, design_);
        EXPECT_FALSE(face_->mesh) << round;
        // The vertex arrays are variants of the mesh and went with it.
        EXPECT_FALSE(face_->vertices) << round;
        EXPECT_TRUE(other->mesh && other->vertices) << round;
    }
    doc_->fold->designs = nullptr;
    design_->next = nullptr;
    itemlist_free(&other->outline);
    facelist_free(&copy->faces);
    folddesign_free(&copy);
}

TEST_F(FoldComputePassTest, SharedVertexArraysAreFreedByTheirLastHolder)
{
    // A copy's face holds the design face's vertex record (two uses): the
    // copy's release drops its use and leaves the arrays to the design,
    // whose release frees them. ASan reports a leak or a second free.
    design_->caliper = 0.5f;
    face_->outline = polygon({{0, 0, 2}, {30, 0, 1}, {30, 20, 1}, {0, 20, 1}});
    zfacevertices* v = face_mesh_build_thick(doc_, design_, face_);
    ASSERT_TRUE(v && v->positions);
    EXPECT_EQ(v->uses, 1);
    zfolddesign* copy = folddesign_new();
    copy->source_design = design_;
    zface* other = face_new();
    copy->faces = other;
    other->vertices = v;
    v->uses++;
    folddesign_geometry_release(doc_, copy);
    EXPECT_FALSE(other->vertices);
    ASSERT_EQ(face_->vertices, v);
    EXPECT_EQ(v->uses, 1);
    EXPECT_TRUE(v->positions);
    folddesign_geometry_release(doc_, design_);
    EXPECT_FALSE(face_->vertices);
    EXPECT_FALSE(face_->mesh);
    // A face freed after the release has nothing left to free.
    facelist_free(&copy->faces);
    folddesign_free(&copy);
}

TEST_F(FoldComputePassTest, GeometryReleaseKeepsFacesAndFoldsAndSparesRigidDesigns)
{
    // The face's mesh, bend parameters and joined outline go, the face and
    // its outline stay, and the face meshes again; a design that moves only
    // rigidly keeps its records. ASan reports a leak or a second release.
    design_->caliper = 0.5f;
    face_->outline = polygon({{0, 0, 2}, {30, 0, 1}, {30, 20, 1}, {0, 20, 1}});
    for (const int rigid : {0, 1, 0}) {
        run();
        ASSERT_TRUE(face_->mesh);
        if (!face_->bend_params)
            face_->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
        if (!face_->outline2)
            face_->outline2 = itemlist_copy(face_->outline);
        design_->use_base_transform = rigid;
        const int items = itemlist_count(face_->outline);
        folddesign_geometry_release(doc_, design_);
        EXPECT_EQ(face_->mesh != nullptr, rigid == 1);
        EXPECT_EQ(face_->bend_params != nullptr, rigid == 1);
        EXPECT_EQ(face_->outline2 != nullptr, rigid == 1);
        EXPECT_EQ(itemlist_count(face_->outline), items);
        EXPECT_EQ(design_->faces, face_);
    }
    design_->use_base_transform = 0;
}

TEST_F(FoldComputePassTest, SliverAtAPerforationChangeLeavesTheOutline)
{
    // A fold of a crease and a perforated stretch meeting at x = 10; the
    // face's outline has a 0.03 piece there (0.05 in the second case).
    for (const float sliver : {0.03f, 0.05f}) {
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
        zfold* f = add_fold(0, 0, 10, 0, 2);
        itemlist_append(&f->line_item, line_item(10, 0, 20, 0, 103));
        face_->outline = nullptr;
        itemlist_append(&face_->outline, line_item(0, 0, 10, 0, 2));
        itemlist_append(&face_->outline, line_item(10, 0, 10 + sliver, 0, 1));
        itemlist_append(&face_->outline, line_item(10 + sliver, 0, 20, 0, 103));
        itemlist_append(&face_->outline, line_item(20, 0, 20, 10, 1));
        itemlist_append(&face_->outline, line_item(20, 10, 0, 10, 1));
        itemlist_append(&face_->outline, line_item(0, 10, 0, 0, 1));
        face_outline_merge_103_slivers(design_, face_);
        EXPECT_EQ(itemlist_count(face_->outline), sliver < 0.045f ? 5 : 6) << sliver;
        EXPECT_NEAR(item_end_point_val(face_->outline).x, 10.0f, 1e-4f);
        EXPECT_NEAR(item_end_point_val(face_->outline->link).x, sliver < 0.045f ? 20.0f : 10.0f + sliver, 1e-4f);
    }
}

// GEOS polygon of a closed item list of straight lines.
GEOSGeometry* geos_ring_of(GEOSContextHandle_t h, const zitem* items)
{
    std::vector<zcoord_tag> pts;
    for (const zitem* it = items; it; it = it->link)
        pts.push_back(item_start_point_val(it));
    GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size() + 1), 2);
    for (size_t i = 0; i <= pts.size(); ++i)
        GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(i), pts[i % pts.size()].x, pts[i % pts.size()].y);
    return GEOSGeom_createLinearRing_r(h, cs);
}

TEST_F(FoldComputePassTest, TrianglesCoverTheFaceLessItsHolesOnce)
{
    // Random faces: a rectangle with creases on some edges, holes and slots
    // well inside. The triangles' union must be the face less its holes and
    // their areas must add up to it (nothing overlaps).
    std::mt19937 rng(87);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    GEOSContextHandle_t h = GEOS_init_r();
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // A new face in the same record: the outline kept from the last
        // round's holes goes with that round's outline.
        itemlist_free(&face_->outline);
        itemlist_free(&face_->outline2);
        face_->outline2_state = 0;
        looplist_free(&face_->holes);
        foldlist_free(&design_->folds);
        const float w = 60 + 60 * u(rng), ht = 40 + 40 * u(rng);
        const int t0 = u(rng) < 0.5f ? 2 : 1, t1 = u(rng) < 0.5f ? 2 : 1;
        face_->outline = polygon({{0, 0, t0}, {w, 0, 1}, {w, ht, t1}, {0, ht, 1}});
        // Holes on a grid of cells, one in some cells, a slot in others.
        const int nx = 5, ny = 3;
        const float cw = (w - 16) / nx, ch = (ht - 16) / ny;
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                const float r = u(rng);
                const float x = 8 + i * cw + 1, y = 8 + j * ch + 1;
                if (r < 0.4f)
                    add_hole(rect(x + u(rng), y + u(rng), 1 + (cw - 4) * u(rng), 1 + (ch - 4) * u(rng)));
                else if (r < 0.7f)
                    add_hole(rect(x, y + 0.5f * ch, cw - 2, 0.3f));
            }
        const zfacemesh* m = run();
        ASSERT_TRUE(m);
        ASSERT_GT(m->ntriangles, 0);

        std::vector<GEOSGeometry*> holes;
        for (const zloop* l = face_->holes; l; l = l->next)
            holes.push_back(geos_ring_of(h, l->items));
        zitem* outer = rect(0, 0, w, ht);
        GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, geos_ring_of(h, outer), holes.data(),
                                                      static_cast<unsigned>(holes.size()));
        itemlist_free(&outer);
        std::vector<GEOSGeometry*> tris;
        for (int32_t t = 0; t < m->ntriangles; ++t) {
            GEOSCoordSequence* cs = GEOSCoordSeq_create_r(h, 4, 2);
            for (int k = 0; k < 4; ++k) {
                const zcoord_tag& p = m->points[m->triangles[3 * t + k % 3]];
                GEOSCoordSeq_setXY_r(h, cs, static_cast<unsigned>(k), p.x, p.y);
            }
            tris.push_back(GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, cs), nullptr, 0));
        }
        GEOSGeometry* coll = GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, tris.data(),
                                                         static_cast<unsigned>(tris.size()));
        GEOSGeometry* uni = GEOSUnaryUnion_r(h, coll);
        GEOSGeometry* diff = GEOSSymDifference_r(h, uni, poly);
        double dd = 0, face_area = 0;
        GEOSArea_r(h, diff, &dd);
        GEOSArea_r(h, poly, &face_area);
        bool ccw = false;
        const double sum = triangle_area(m, &ccw);
        EXPECT_LT(dd, 1e-3) << "union differs from the face less its holes";
        EXPECT_NEAR(sum, face_area, 1e-3) << "triangles overlap or leave gaps";
        EXPECT_TRUE(ccw);
        GEOSGeom_destroy_r(h, diff);
        GEOSGeom_destroy_r(h, uni);
        GEOSGeom_destroy_r(h, coll);
        GEOSGeom_destroy_r(h, poly);
    }
    GEOS_finish_r(h);
}

TEST_F(FoldComputePassTest, InnerCutLinesBecomeMeshEdgesWithoutGapsOrOverlaps)
{
    face_->outline = polygon({{0, 0, 2}, {60, 0, 1}, {60, 40, 1}, {0, 40, 1}});
    itemlist_append(&face_->inner_items, line_item(20, 20, 30, 20, 1));
    itemlist_append(&face_->inner_items, line_item(30, 20, 30, 28, 1));
    const zfacemesh* m = run();
    itemlist_free(&face_->inner_items);
    ASSERT_TRUE(m);
    bool ccw = false;
    EXPECT_NEAR(triangle_area(m, &ccw), 60.0 * 40.0, 1e-2);
    EXPECT_TRUE(ccw);
    // The slit's vertices are flat vertices and its line strip names them.
    for (const zcoord_tag& p : {zcoord_tag{20, 20}, zcoord_tag{30, 20}, zcoord_tag{30, 28}}) {
        bool found = false;
        for (int32_t k = 0; k < m->nflat && !found; ++k)
            found = std::hypot(m->points[k].x - p.x, m->points[k].y - p.y) < 1e-3;
        EXPECT_TRUE(found) << p.x << " " << p.y;
    }
    ASSERT_EQ(m->nline, 1);
    for (int k = 0; k < 6; ++k)
        EXPECT_GE(m->line_strips[0].v[k], 0);
    // No triangle spans the slit.
    for (const zcoord_tag& q : {zcoord_tag{25, 20}, zcoord_tag{30, 24}})
        for (int32_t t = 0; t < m->ntriangles; ++t) {
            const zcoord_tag& a = m->points[m->triangles[3 * t]];
            const zcoord_tag& b = m->points[m->triangles[3 * t + 1]];
            const zcoord_tag& c = m->points[m->triangles[3 * t + 2]];
            auto side = [&q](const zcoord_tag& u, const zcoord_tag& v) {
                return (double(v.x) - u.x) * (double(q.y) - u.y) - (double(q.x) - u.x) * (double(v.y) - u.y);
            };
            EXPECT_FALSE(side(a, b) > 1e-6 && side(b, c) > 1e-6 && side(c, a) > 1e-6) << "triangle " << t;
        }
}

}  // namespace
