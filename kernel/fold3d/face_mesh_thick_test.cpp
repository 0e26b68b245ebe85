// Tests of the on-demand face mesh: the draw lists of its index buffer (both
// triangle layers, a side wall per cut edge with the thickness shown) and the
// rebuild of every mesh of the fold model after a board change.

#include "kernel/fold3d/face_mesh_thick.h"

#include <algorithm>

#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class FaceMeshBuildTest : public Fold3dTest {
protected:
    // The z range of the face's vertex positions.
    static float z_span(const zface* f)
    {
        const zfacevertices* v = f->vertices;
        const int n = v->mesh->nvertices > 0 ? v->mesh->nvertices : v->mesh->nflat;
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < n; i++) {
            lo = std::min(lo, v->positions[3 * i + 2]);
            hi = std::max(hi, v->positions[3 * i + 2]);
        }
        return hi - lo;
    }
};

TEST_F(FaceMeshBuildTest, IndexBufferListsBothLayersAndAWallPerCutEdge)
{
    struct zcase {
        const char* what;
        int16_t thickness;
        int fold_sides;   // outline sides of rule type 2 (no wall)
        int walls;
    };
    for (const zcase& c : {zcase{"thick, all cut", 1, 0, 4}, zcase{"thick, one fold side", 1, 1, 3},
                           zcase{"thin", 0, 0, 0}}) {
        SCOPED_TRACE(c.what);
        zfolddesign* d = add_design(1);
        d->caliper = 2;
        doc_->fold->show_thickness = c.thickness;
        zface* f = d->faces;
        zitem* it = f->outline;
        for (int k = 0; k < c.fold_sides; k++, it = it->link)
            it->type = 2;
        ASSERT_NE(face_mesh_build(doc_, d, f), nullptr);
        const zfacemesh* m = f->mesh;
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->ntriangles, 2);
        EXPECT_EQ(m->nsidewalls, c.walls);
        EXPECT_EQ(m->ndraw, 2 * m->ntriangles + c.walls);
        const int32_t* D = m->draw_records;
        const int32_t* I = m->index_buffer;
        // The closing record holds the index count.
        EXPECT_EQ(D[2 * m->ndraw], 6 * m->ntriangles + 4 * c.walls);
        const int layer = c.thickness ? m->nflat : 0;
        for (int t = 0; t < m->ntriangles; t++) {
            EXPECT_EQ(D[2 * t + 1], 0);
            EXPECT_EQ(D[2 * (m->ntriangles + t) + 1], 1);
            const int32_t* bottom = I + D[2 * t];
            const int32_t* top = I + D[2 * (m->ntriangles + t)];
            EXPECT_EQ(bottom[0] + layer, top[2]);
            EXPECT_EQ(bottom[2] + layer, top[0]);
        }
        for (int w = 0; w < c.walls; w++) {
            const int p = 2 * m->ntriangles + w;
            EXPECT_EQ(D[2 * p + 1], 2);
            const int32_t* q = I + D[2 * p];
            EXPECT_EQ(q[3], q[0] + layer);
            EXPECT_EQ(q[2], q[1] + layer);
        }
    }
}

TEST_F(FaceMeshBuildTest, BoardChangeRebuildsTheMeshesOfEveryDesign)
{
    doc_->fold->show_thickness = 1;
    zfolddesign* a = add_design(2);
    zfolddesign* b = add_design(1);
    for (zfolddesign* d : {a, b}) {
        d->caliper = 1;
        for (zface* f = d->faces; f; f = f->next) {
            matrix3x4_identity(&f->frame);
            ASSERT_NE(face_mesh_build(doc_, d, f), nullptr);
        }
    }
    EXPECT_NEAR(z_span(a->faces), 1, 1e-4);
    for (zfolddesign* d : {a, b})
        d->caliper = 3;
    foldmodel_rebuild_meshes(doc_, 1);
    for (zfolddesign* d : {a, b})
        for (zface* f = d->faces; f; f = f->next) {
            ASSERT_NE(f->vertices, nullptr);
            EXPECT_FLOAT_EQ(f->vertices->thickness, 1.5f);
            EXPECT_NEAR(z_span(f), 3, 1e-4);
            EXPECT_EQ(f->mesh->nsidewalls, 4);
        }
}

}  // namespace
