// Vertex arrays of faces meshed by the face-mesh pass: the layers of plain
// vertices by caliper and side mode, arrays made anew for another setting,
// crease-band bend data, glue strips and the side-wall margins.

#include "kernel/fold3d/face_vertices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold_compute_pass.h"

namespace {

class FaceVerticesTest : public FaceContoursTest {
protected:
    void TearDown() override
    {
        itemlist_free(&work_);
        FaceContoursTest::TearDown();
    }
    zfacemesh* mesh(zitem* outline)
    {
        itemlist_free(&face_->outline);
        face_->outline = outline;
        itemlist_free(&work_);
        work_ = itemlist_copy(outline);
        fold_compute_pass(doc_, design_, face_, &work_);
        return face_->mesh;
    }
    zfacevertices* build()
    {
        if (!face_->vertices)
            face_->vertices = facevertices_new();
        face_vertices_build(doc_, design_, face_, face_->vertices);
        return face_->vertices;
    }
    static float at(const float* a, int i, int j) { return a[3 * i + j]; }

    zitem* work_ = nullptr;
};

TEST_F(FaceVerticesTest, PlainVerticesByCaliperAndSideMode)
{
    // A flat face maps to z = 0 with the normal (0, 0, -1): "along the
    // normal" is -z.
    struct Case {
        const char* what;
        float caliper;
        int16_t show;
        int16_t side;
        int layers;
        float front_z;   // of the front layer
        float back_z;    // of the back layer, when there is one
    } cases[] = {
        {"caliper 0.3 both sides", 0.3f, 1, 0, 2, -0.15f, 0.15f},
        {"caliper 0.1 shown", 0.1f, 1, 0, 1, 0.0f, 0.0f},
        {"side mode 2 unthick", 0.5f, 0, 2, 1, -0.2f, 0.0f},
        {"side mode 2 thick", 0.3f, 1, 2, 2, -0.05f, 0.15f},
        {"side mode 1 thick", 0.3f, 1, 1, 2, -0.15f, 0.05f},
    };
    for (const Case& c : cases) {
        design_->caliper = c.caliper;
        doc_->fold->show_thickness = c.show;
        face_->side_mode = c.side;
        facevertices_free(&face_->vertices);
        const zfacemesh* m = mesh(rect(0, 0, 40, 30));
        ASSERT_TRUE(m) << c.what;
        const int V = m->nflat;
        const zfacevertices* v = build();
        ASSERT_TRUE(v->positions) << c.what;
        EXPECT_EQ(v->capacity, c.layers * V) << c.what;
        for (int i = 0; i < V; ++i) {
            EXPECT_FLOAT_EQ(at(v->positions, i, 0), m->points[i].x) << c.what;
            EXPECT_FLOAT_EQ(at(v->positions, i, 1), m->points[i].y) << c.what;
            EXPECT_NEAR(at(v->positions, i, 2), c.front_z, 1e-6f) << c.what;
            EXPECT_FLOAT_EQ(at(v->normals, i, 2), -1.0f) << c.what;
            if (c.layers == 2) {
                EXPECT_NEAR(at(v->positions, V + i, 2), c.back_z, 1e-6f) << c.what;
                EXPECT_FLOAT_EQ(at(v->normals, V + i, 2), 1.0f) << c.what;
            }
        }
        // Bounding sphere of the 40 x 30 box and its layers.
        const float dz = c.layers == 2 ? c.back_z - c.front_z : 0.0f;
        EXPECT_NEAR(v->centre[0], 20.0f, 1e-5f);
        EXPECT_NEAR(v->centre[2], c.front_z + dz / 2, 1e-6f) << c.what;
        EXPECT_NEAR(v->radius, 0.5f * std::sqrt(1600.0f + 900.0f + dz * dz), 1e-4f) << c.what;
    }
}

TEST_F(FaceVerticesTest, ArraysForAnotherSettingAreMadeAnew)
{
    // One record built thick, then thin, then for a face of more vertices:
    // each time the arrays must hold what is written (ASan checks the room).
    zfacevertices* v = facevertices_new();
    design_->caliper = 0.3f;
    doc_->fold->show_thickness = 1;
    mesh(rect(0, 0, 40, 30));
    face_vertices_build(doc_, design_, face_, v);
    EXPECT_EQ(v->capacity, 8);
    EXPECT_FLOAT_EQ(v->thickness, 0.15f);
    doc_->fold->show_thickness = 0;
    face_vertices_build(doc_, design_, face_, v);
    EXPECT_EQ(v->capacity, 4);
    EXPECT_FLOAT_EQ(v->thickness, 0.0f);
    // Eight flat vertices now, shown thin: room for four is too little.
    zfacemesh* m = mesh(polygon({{0, 0, 1}, {10, 0, 1}, {20, 0, 1}, {30, 0, 1}, {30, 20, 1}, {20, 20, 1},
                                 {10, 20, 1}, {0, 20, 1}},
                                false));
    ASSERT_GT(m->nflat, 4);
    face_vertices_build(doc_, design_, face_, v);
    EXPECT_GE(v->capacity, m->nflat);
    EXPECT_NEAR(at(v->positions, m->nflat - 1, 0), m->points[m->nflat - 1].x, 1e-6f);
    facevertices_free(&v);
}

TEST_F(FaceVerticesTest, CreaseBandTakesTheFoldsBendData)
{
    // A crease along the bottom edge of a face on corrugated board, bent to
    // 90 degrees: the record keeps the fold's angle and section, every band
    // strip gets a unit 3D direction towards the fold line, and the two
    // layers of a band vertex have unit normals.
    design_->caliper = 4.0f;
    std::strcpy(design_->flute, "B");
    design_->has_flute = 1;
    design_->liner_caliper = 2.0f;
    doc_->fold->show_thickness = 1;
    const zfacemesh* m = mesh(polygon({{0, 0, 2}, {50, 0, 1}, {50, 50, 1}, {0, 50, 1}}));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->nfolds, 1);
    m->folds[0]->bend_angle = geom_half_pi;
    const zfacevertices* v = build();
    ASSERT_EQ(v->nangles, 1);
    EXPECT_FLOAT_EQ(v->angles[0], geom_half_pi);
    zcreasesection want{};
    crease_profile_bent(design_, m->folds[0], face_, geom_half_pi, 2, &want);
    EXPECT_FLOAT_EQ(v->profiles[0].p[11].x, want.p[11].x);
    ASSERT_GT(m->nband, 0);
    for (int s = 0; s < m->nband; ++s) {
        const zstrip& st = m->band_strips[s];
        EXPECT_NEAR(st.dir3[0], 0.0f, 1e-5f);
        EXPECT_NEAR(st.dir3[1], -1.0f, 1e-5f);   // from station 1 to the fold line at y = 0
        for (int k = 0; k < 6; ++k) {
            const int i = st.v[k];
            for (int layer : {i, m->nflat + i}) {
                const double n = std::sqrt(at(v->normals, layer, 0) * at(v->normals, layer, 0) +
                                           at(v->normals, layer, 1) * at(v->normals, layer, 1) +
                                           at(v->normals, layer, 2) * at(v->normals, layer, 2));
                EXPECT_NEAR(n, 1.0, 1e-5) << "strip " << s << " vertex " << k;
            }
        }
    }
    // A vertex no strip claims keeps the plain layers at half the caliper.
    for (int i = 0; i < m->nflat; ++i)
        if (m->pervertex[i] < 0) {
            EXPECT_NEAR(at(v->positions, i, 2), -2.0f, 1e-6f);
            EXPECT_NEAR(at(v->positions, m->nflat + i, 2), 2.0f, 1e-6f);
        }
}

// A simple curved face rolled by nothing is the plane itself: its crease
// band vertices, laid out in the tangent plane at each vertex, sit where the
// flat face's do.
TEST_F(FaceVerticesTest, UnbentSimpleCurvedFaceLaysItsBandAsTheFlatFace)
{
    design_->caliper = 4.0f;
    std::strcpy(design_->flute, "B");
    design_->has_flute = 1;
    design_->liner_caliper = 2.0f;
    doc_->fold->show_thickness = 1;
    const zfacemesh* m = mesh(polygon({{0, 0, 2}, {50, 0, 1}, {50, 50, 1}, {0, 50, 1}}));
    ASSERT_TRUE(m);
    m->folds[0]->bend_angle = geom_half_pi;
    const zfacevertices* v = build();
    const std::vector<float> flat(v->positions, v->positions + 3 * 2 * m->nflat);
    zcurvedface* cf = curvedface_new();
    face_->curved = cf;
    cf->simple = 1;
    cf->bend_origin2d = {0, 0};
    cf->bend_dir2d = {1, 0};
    cf->bend_perp2d = {0, -1};
    cf->bend_origin3d = {0, 0, 0};
    cf->bend_dir3d = {1, 0, 0};
    cf->bend_across = {0, 1, 0};
    cf->bend_normal = {0, 0, -1};
    cf->bend_width = 50;
    cf->interior_cached = 1;
    cf->ref_normal = {0, 0, 1};
    const zfacevertices* c = build();
    for (int i = 0; i < 2 * m->nflat; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(c->positions[3 * i + j], flat[3 * i + j], 1e-4f) << i << " " << j;
}

TEST_F(FaceVerticesTest, ProfileSwitchPicksTheSectionByTheStripsType)
{
    // A crease bent to 90 degrees on solid board: a band vertex takes its
    // layer offset from the fold's section in the record, unless the fold
    // switches profiles: then a perforated (103) strip takes the perforated
    // section and a type-3 strip the fold's own bent section.
    design_->caliper = 1.0f;
    doc_->fold->show_thickness = 1;
    zfacemesh* m = mesh(polygon({{0, 0, 2}, {50, 0, 1}, {50, 50, 1}, {0, 50, 1}}));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->nfolds, 1);
    ASSERT_GT(m->nband, 0);
    zfold* f = m->folds[0];
    f->bend_angle = geom_half_pi;
    zfacevertices* v = build();
    ASSERT_GE(v->nprofiles, 1);
    zcreasesection alt{}, own{};
    crease_profile_alt(design_, f, f->bend_angle, design_->caliper, &alt);
    crease_profile(design_, f, f->bend_angle, design_->caliper, &own);
    const zcreasesection table = v->profiles[0];
    ASSERT_NE(alt.p[2].y, table.p[2].y);
    ASSERT_NE(own.p[2].y, table.p[2].y);
    zstrip& st = m->band_strips[0];
    const int32_t vertex = st.v[2];
    struct {
        const char* what;
        int16_t on;
        int16_t type;
        const zcreasesection* want;
    } cases[] = {
        {"switch off, perforated strip", 0, 103, &table},
        {"perforated strip", 1, 103, &alt},
        {"type-3 strip", 1, 3, &own},
        {"crease strip", 1, 2, &table},
    };
    for (const auto& c : cases) {
        f->profile_switch = c.on;
        st.type = c.type;
        zcoord_tag pA{}, pB{};
        float offA = 0, offB = 0, sinA = 0, sinB = 0;
        int32_t position = -1;
        ASSERT_TRUE(bend_vertex_offsets(doc_, design_, face_, v, m->points[vertex], vertex, &pA, &offA, &sinA, &pB,
                                        &offB, &sinB, &position))
            << c.what;
        ASSERT_EQ(position, 2) << c.what;
        EXPECT_FLOAT_EQ(offB, -c.want->p[2].y) << c.what;
        EXPECT_FLOAT_EQ(offA, -c.want->p[9].y) << c.what;
        EXPECT_FLOAT_EQ(sinB, c.want->n[2].x) << c.what;
    }
    f->profile_switch = 0;
}

TEST_F(FaceVerticesTest, GlueStripBumpScaledAboveWidthOnePointEight)
{
    // One group of four points across the strip and a second along it: the
    // inner points rise by (1/4 - 1/36) H over half the caliper, H = E/2 for
    // a width E up to 1.8 and 0.9 above it.
    design_->caliper = 0.4f;
    mesh(rect(0, 0, 40, 30));
    for (float width : {1.2f, 3.6f}) {
        zgluearea* g = glue_area_new();
        g->kind = 2;
        g->face = face_;
        g->nstrip_points = 8;
        g->strip_points = static_cast<zcoord_tag*>(std::calloc(8, sizeof(zcoord_tag)));
        g->strip_triangles = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i)
                g->strip_points[4 * k + i] = {5.0f + 10.0f * k, 5.0f + width * i / 3};
        glue_strip_vertices(design_, face_, g);
        const float H = width > 1.8f ? 0.9f : 0.5f * width;
        for (int i = 0; i < 4; ++i) {
            const float I = i / 3.0f - 0.5f;
            EXPECT_NEAR(g->strip_positions[i].z, -((0.25f - I * I) * H + 0.2f), 1e-5f) << width << " " << i;
        }
        // The normals tilt across the strip, by 0.6 F at the edges.
        const float F = width > 1.8f ? 1.8f / width : 1.0f;
        EXPECT_NEAR(std::fabs(g->strip_normals[0].y / g->strip_normals[0].z), 0.3f * F, 1e-5f) << width;
        glue_area_free(&g);
    }
}

// The vertices of an inner-line strip (six vertices across the line, flat
// width 2, caliper 0.5, plain solid board) worked by hand: crease type 2
// (f1 = 0.1, slope 0.5 at least), plain type 4 (f1 = 0.08, slope 0.16, the
// outer layer eased by gamma 0.35), a 105 pair (its first vertex moved 0.4
// of the width across) and a 107 wall (its third vertex's second layer on
// the nearest end of a 107 inner item). The middle vertices 0 and 5 keep the
// plain treatment, as does type 206.
TEST(LineStripOffsets, InnerLineVerticesWorkedByHand)
{
    FoldDesignBuilder b;
    zface* face = b.face(0, 0, 20, 10);
    b.d->caliper = 0.5f;
    zfacemesh* m = facemesh_new();
    m->nflat = 6;
    m->nline = 1;
    m->points = static_cast<zcoord_tag*>(std::calloc(6, sizeof(zcoord_tag)));
    m->pervertex = static_cast<int32_t*>(std::calloc(6, sizeof(int32_t)));
    m->line_strips = static_cast<zstrip*>(std::calloc(1, sizeof(zstrip)));
    for (int i = 0; i < 6; i++) m->points[i] = {5.0f + 0.4f * i, 5};
    zstrip& S = m->line_strips[0];
    for (int i = 0; i < 6; i++) S.v[i] = i;
    S.fold = S.fold2 = -1;
    S.dir = {1, 0};
    S.value = 2;
    face->mesh = m;
    face->inner_items = FoldDesignBuilder::line(6, 7, 6, 12, 107);
    struct Case {
        int16_t type;
        int vertex;
        bool ok;
        float offA, sinA, offB, sinB;
        zcoord_tag pA, pB;
    } cases[] = {
        {2, 1, true, 0.175f, -0.25f, -0.175f, -0.25f, {5.4f, 5}, {5.4f, 5}},
        {2, 4, true, 0.175f, 0.25f, -0.175f, 0.25f, {6.6f, 5}, {6.6f, 5}},
        {2, 2, true, 0.15f, 0, -0.15f, 0, {5.8f, 5}, {5.8f, 5}},
        {2, 0, false, 0, 0, 0, 0, {5, 5}, {5, 5}},
        {4, 1, true, 0.23f, -0.08f, -0.26f, 0.028f, {5.4f, 5}, {5.4f, 5}},
        {4, 2, true, 0.17f, -0.16f, -0.29f, 0.056f, {5.8f, 5}, {5.8f, 5}},
        // 105: width 0.8 between vertices 0 and 2; f1 = min(0.08, 0.12).
        {105, 1, true, 0.25f, 0, -0.25f, 0, {5.72f, 5}, {5.72f, 5}},
        {105, 2, true, 0.25f, -0.4f, -0.25f, -0.4f, {5.8f, 5}, {5.8f, 5}},
        {106, 2, true, 0.25f, 0, -0.25f, 0, {5.8f, 5}, {5.8f, 5}},
        {107, 2, true, 0.25f, 0, -0.25f, 0, {5.8f, 5}, {6, 7}},
        {206, 2, false, 0, 0, 0, 0, {5.8f, 5}, {5.8f, 5}},
    };
    for (const Case& c : cases) {
        S.type = c.type;
        zcoord_tag pA{}, pB{};
        float offA = 0, sinA = 0, offB = 0, sinB = 0;
        int32_t position = -9;
        const bool ok = bend_vertex_offsets(nullptr, b.d, face, nullptr, m->points[c.vertex], c.vertex, &pA, &offA,
                                            &sinA, &pB, &offB, &sinB, &position);
        EXPECT_EQ(ok, c.ok) << c.type << " " << c.vertex;
        EXPECT_EQ(position, c.vertex) << c.type;
        if (!c.ok) continue;
        EXPECT_NEAR(offA, c.offA, 1e-5f) << c.type << " " << c.vertex;
        EXPECT_NEAR(sinA, c.sinA, 1e-5f) << c.type << " " << c.vertex;
        EXPECT_NEAR(offB, c.offB, 1e-5f) << c.type << " " << c.vertex;
        EXPECT_NEAR(sinB, c.sinB, 1e-5f) << c.type << " " << c.vertex;
        EXPECT_NEAR(pA.x, c.pA.x, 1e-5f) << c.type << " " << c.vertex;
        EXPECT_NEAR(pB.x, c.pB.x, 1e-5f) << c.type << " " << c.vertex;
        EXPECT_NEAR(pB.y, c.pB.y, 1e-5f) << c.type << " " << c.vertex;
    }
    face->mesh = nullptr;
    itemlist_free(&face->inner_items);
    facemesh_free(&m);
}

// A mesh made for another design finds its folds in the design: by equal
// mid points first, else by the fold whose line comes nearest to its own
// line's middle, moved onto the start of an item lying within 0.05 of it
// (the last such item; a start within 0.05 of a moved middle only does not
// count). The design's own mesh keeps its fold list.
TEST(FaceFoldsInDesign, MidPointsThenNearestLineFromTheItemStartByTheMiddle)
{
    FoldDesignBuilder own, other;
    zface* a = other.face(0, 0, 20, 10);
    zfold* far = other.fold(a, nullptr, 0, 30, 20, 30);
    zfold* near = other.fold(a, nullptr, 0, 0.5f, 20, 0.5f);
    zfold* same = other.fold(a, nullptr, 0, 10, 20, 10);
    zface* b = own.face(0, 0, 20, 10);
    zfold* g = own.fold(b, nullptr, 0, 0, 20, 0);
    // Items 10, 0.04, 0.04 and 9.92 long: the middle (10, 0) is the second
    // item's start, the third's lies 0.04 from it, the fourth's 0.08.
    itemlist_free(&g->line_item);
    const float xs[] = {0, 10, 10.04f, 10.08f, 20};
    for (int i = 0; i < 4; i++) itemlist_append(&g->line_item, FoldDesignBuilder::line(xs[i], 0, xs[i + 1], 0, 2));
    g->mid = {3, 3};
    zfold* h = own.fold(b, nullptr, 0, 10, 20, 10);
    zfacemesh* m = facemesh_new();
    m->nfolds = 2;
    zfold* list[2] = {g, h};
    m->folds = list;
    m->design = own.d;
    zfold* out[2] = {};
    EXPECT_EQ(face_folds_in_design(own.d, m, out), out);
    EXPECT_EQ(out[0], g);
    EXPECT_EQ(out[1], h);
    EXPECT_EQ(face_folds_in_design(other.d, m, out), out);
    EXPECT_EQ(out[0], near);
    EXPECT_EQ(out[1], same);
    EXPECT_NEAR(g->mid.x, 10.04f, 1e-5f);
    EXPECT_NEAR(g->mid.y, 0.0f, 1e-6f);
    (void)far;
    m->folds = nullptr;
    m->nfolds = 0;
    facemesh_free(&m);
}

TEST_F(FaceVerticesTest, SideWallMargins)
{
    struct Case {
        float caliper, m1, result;
    } cases[] = {{3.0f, 0.3f, 0.06f}, {0.4f, 0.04f, 0.04f}, {8.0f, 0.4f, 0.06f}};
    for (const Case& c : cases) {
        float m1 = 0;
        EXPECT_FLOAT_EQ(side_wall_margins(c.caliper, &m1), c.result) << c.caliper;
        EXPECT_FLOAT_EQ(m1, c.m1) << c.caliper;
    }
}

}  // namespace
