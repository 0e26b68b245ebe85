// Tests of the side walls of thick face meshes and of the design edge
// meshes built on them: corner kinds and wall rings, wall normals and
// textures, and the side-wall records shared by copies in one fold pose.

#include "kernel/foldgeom/mesh_side_walls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/edge_meshes.h"
#include "kernel/foldgeom/fold_housekeeping.h"

namespace {

class SideWallTest : public Fold3dTest {
protected:
    // A design of one face whose outline joins the points with cut lines.
    zfolddesign* polygon_design(const std::vector<zcoord_tag>& pts, float caliper = 1)
    {
        zfolddesign* d = folddesign_new();
        zface* f = face_new();
        zitem* list = nullptr;
        const size_t n = pts.size();
        for (size_t k = 0; k < n; k++)
            itemlist_append(&list, line_item(pts[k].x, pts[k].y, pts[(k + 1) % n].x, pts[(k + 1) % n].y));
        section_build(doc_, list, 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        matrix3x4_identity(&f->frame);
        d->faces = f;
        d->caliper = caliper;
        d->board.has_lin3b = 2;   // no grain split unless a test asks
        doc_->fold->show_thickness = 1;
        foldmodel_design_append(doc_, d);
        return d;
    }
    static std::vector<zcoord_tag> rectangle(float w, float h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }
    static std::vector<zcoord_tag> circle(int n, float r)
    {
        std::vector<zcoord_tag> p;
        for (int k = 0; k < n; k++)
            p.push_back({r * std::cos(2 * 3.14159265f * k / n), r * std::sin(2 * 3.14159265f * k / n)});
        return p;
    }
    zfolddesign* copy_of(zfolddesign* src)
    {
        zfolddesign* d = folddesign_new();
        d->source_design = src;
        d->caliper = src->caliper;
        d->board = src->board;
        zface* f = face_new();
        f->tree = src->faces->tree;
        f->outline = src->faces->outline;
        f->outline_shared = 1;
        matrix3x4_identity(&f->frame);
        d->faces = f;
        foldmodel_design_append(doc_, d);
        return d;
    }
};

TEST_F(SideWallTest, CornerKindsGiveTheWallRing)
{
    struct zcase {
        const char* what;
        std::vector<zcoord_tag> pts;
        int32_t kind;
        int32_t ring;
    };
    for (const zcase& c : {zcase{"rectangle", rectangle(10, 5), wall_corner_sharp, 8},
                           zcase{"sampled circle", circle(36, 5), wall_corner_smooth, 36}}) {
        SCOPED_TRACE(c.what);
        zfolddesign* d = polygon_design(c.pts);
        zfacemesh* m = sidewall_topology_build(doc_, d);
        ASSERT_NE(m, nullptr);
        const int32_t E = static_cast<int32_t>(c.pts.size());
        ASSERT_EQ(m->side_edge_count, E);
        EXPECT_EQ(m->side_ring, c.ring);
        for (int32_t i = 0; i < E; i++)
            EXPECT_EQ(m->side_kinds[i], c.kind) << i;
        std::vector<int32_t> tri(6 * E);
        sidewall_triangles(m, tri.data());
        for (int32_t t : tri)
            EXPECT_TRUE(t >= 0 && t < 2 * m->side_ring);
        if (c.kind == wall_corner_smooth) {
            EXPECT_EQ(m->side_edges[2 * E - 1], 0);   // the last edge closes onto wall vertex 0
        }
    }
}

TEST_F(SideWallTest, GrainSplitsASmoothCornerIntoTwoVerticesWithOneNormal)
{
    // Two edges across the grain axis (1, 0) and one turned 10 degrees off
    // it: the corner between them is smooth, but one edge runs square to the
    // axis and the other does not.
    const float s = std::sin(10 * 3.14159265f / 180), c = std::cos(10 * 3.14159265f / 180);
    zfolddesign* d = polygon_design({{0, 0}, {20, 0}, {20, 2}, {20 - 2 * s, 2 + 2 * c}, {0, 5}});
    d->grain = 1;
    d->board.has_lin3b = 1;
    zfacemesh* m = sidewall_topology_build(doc_, d);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->side_edge_count, 5);
    EXPECT_EQ(m->side_kinds[1], wall_corner_grain);
    std::vector<float> P(6 * m->side_ring), N(6 * m->side_ring);
    sidewall_vertices(doc_, d, d->faces, m, P.data(), N.data());
    const int32_t e1 = m->side_edges[3], s2 = m->side_edges[4];
    EXPECT_NE(e1, s2);
    for (int j = 0; j < 3; j++) {
        EXPECT_FLOAT_EQ(P[3 * e1 + j], P[3 * s2 + j]);
        EXPECT_FLOAT_EQ(N[3 * e1 + j], N[3 * s2 + j]);
    }
}

TEST_F(SideWallTest, WallNormalsLieAcrossTheirEdgesAndRingsRepeat)
{
    zfolddesign* d = polygon_design(rectangle(10, 5), 2);
    zfacemesh* m = sidewall_topology_build(doc_, d);
    ASSERT_NE(m, nullptr);
    const int32_t r = m->side_ring;
    std::vector<float> P(6 * r), N(6 * r);
    sidewall_vertices(doc_, d, d->faces, m, P.data(), N.data());
    for (int32_t i = 0; i < m->side_edge_count; i++) {
        const int32_t s = m->side_edges[2 * i], e = m->side_edges[2 * i + 1];
        const double ex = P[3 * e] - P[3 * s], ey = P[3 * e + 1] - P[3 * s + 1];
        // Horizontal, square to the edge, unit; the bottom ring copies it
        // two calipers' half lower.
        EXPECT_NEAR(N[3 * e + 2], 0, 1e-6);
        EXPECT_NEAR(N[3 * e] * ex + N[3 * e + 1] * ey, 0, 1e-5);
        EXPECT_NEAR(std::hypot(N[3 * e], N[3 * e + 1]), 1, 1e-5);
        EXPECT_FLOAT_EQ(N[3 * (e + r)], N[3 * e]);
        EXPECT_NEAR(std::fabs(P[3 * (s + r) + 2] - P[3 * s + 2]), 2, 1e-5);
    }
}

TEST_F(SideWallTest, EdgeTextureCoordinates)
{
    zfolddesign* d = polygon_design(rectangle(10, 5));
    face_mesh_build(doc_, d, d->faces);
    zfacemesh* m = d->faces->mesh;
    ASSERT_NE(m, nullptr);
    // Running lengths of the outline: 10, 15, 25, 30.
    m->outline_lengths = static_cast<float*>(std::malloc(4 * sizeof(float)));
    const float run[4] = {10, 15, 25, 30};
    for (int k = 0; k < 4; k++)
        m->outline_lengths[k] = run[k];
    float u0 = 0, u1 = 0;
    // Along the outline with two flute layers: the first point starts at 0;
    // 13 along (3.25 pitches of 4) wraps to 0.25.
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, 4.0f}, 2, 0, 1, true, &u0, &u1));
    EXPECT_FLOAT_EQ(u0, 0);
    EXPECT_FLOAT_EQ(u1, 2.5f);
    m->outline_lengths[1] = 13;   // edge 2 now starts 13 along
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, 4.0f}, 2, 2, 3, true, &u0, &u1));
    EXPECT_NEAR(u0, 0.25f, 1e-6);
    EXPECT_NEAR(u1, (25.0f - 13.0f) / 4.0f + 0.25f, 1e-6);   // 3 pitches on from 0.25
    // Any other mode measures the edge itself from 0, unwrapped.
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, 4.0f}, 0, 5, 6, false, &u0, &u1));   // points 1 and 2
    EXPECT_FLOAT_EQ(u0, 0);
    EXPECT_NEAR(u1, std::hypot(m->points[2].x - m->points[1].x, m->points[2].y - m->points[1].y) / 4.0f, 1e-6);
    // A flute record without a pitch gives nothing.
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, 0.0f}, 2, 2, 3, true, &u0, &u1));
    EXPECT_EQ(u0, 0.0f);
    EXPECT_EQ(u1, 0.0f);
    // One layer: an edge square to the grain gets u0 at most 0.9996 and
    // u1 = u0 + 0.0004.
    d->board.has_lin3b = 1;
    d->grain = 1;
    d->flute_pitch_max = 4.0f;
    for (float x : {0.0f, 3.9999f, 2.0f}) {
        SCOPED_TRACE(x);
        m->points[1].x = m->points[2].x = 10 + x;   // the edge from point 1 to 2 is square to (1, 0)
        ASSERT_TRUE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 1, 2, false, &u0, &u1));
        EXPECT_LE(u0, 0.9996f);
        EXPECT_NEAR(u1 - u0, 0.0004f, 1e-7);
    }
    // Along the grain the coordinates follow the edge's length over the pitch.
    EXPECT_FALSE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 0, 1, false, &u0, &u1));
    EXPECT_NEAR(u1 - u0, std::hypot(m->points[1].x, m->points[1].y) / 4.0f, 1e-5);
    // Against the grain from x = -13 to x = -23 (f = -1, 10 long): v = -13/4
    // = -3.25, wrapped to -0.25 + 1 = 0.75; u1 = 10 / |4 / -1| + v.
    m->points[3] = {-13, 5};
    m->points[2] = {-23, 5};
    EXPECT_FALSE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 3, 2, true, &u0, &u1));
    EXPECT_NEAR(u0, 0.75f, 1e-6);
    EXPECT_NEAR(u1, 3.25f, 1e-5);
    EXPECT_FALSE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 3, 2, false, &u0, &u1));
    EXPECT_NEAR(u0, -3.25f, 1e-6);
    EXPECT_NEAR(u1, -0.75f, 1e-5);
}

TEST_F(SideWallTest, EdgeTextureCoordinatesOfTheLastEdgeAndBehindTheOrigin)
{
    zfolddesign* d = polygon_design(rectangle(10, 5));
    face_mesh_build(doc_, d, d->faces);
    zfacemesh* m = d->faces->mesh;
    ASSERT_NE(m, nullptr);
    m->outline_lengths = static_cast<float*>(std::malloc(4 * sizeof(float)));
    const float run[4] = {10, 15, 25, 30};
    for (int k = 0; k < 4; k++)
        m->outline_lengths[k] = run[k];
    float u0 = 0, u1 = 0;
    // Three layers, mode 2, the last edge (index 7 is point 3): h = 25, l =
    // 30 over a pitch of 4: u0 = 6.25, u1 = 5 / 4 + 6.25 = 7.5; wrapped 0.25
    // and 1.5.
    EXPECT_FALSE(wall_edge_texcoords(d, m, {3, 4.0f}, 2, 7, 0, false, &u0, &u1));
    EXPECT_NEAR(u0, 6.25f, 1e-6);
    EXPECT_NEAR(u1, 7.5f, 1e-6);
    EXPECT_FALSE(wall_edge_texcoords(d, m, {3, 4.0f}, 2, 7, 0, true, &u0, &u1));
    EXPECT_NEAR(u0, 0.25f, 1e-6);
    EXPECT_NEAR(u1, 1.5f, 1e-6);
    // One layer, an edge square to the grain at x = -1: v = -0.25, shifted
    // into [0, 1) even without wrap: u0 = 0.75, u1 = 0.7504. At x = 3.9999
    // (v = 0.999975) u0 is capped at 0.9996 and u1 = 1.
    d->board.has_lin3b = 1;
    d->grain = 1;
    d->flute_pitch_max = 4.0f;
    m->points[1].x = m->points[2].x = -1.0f;
    ASSERT_TRUE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 1, 2, false, &u0, &u1));
    EXPECT_NEAR(u0, 0.75f, 1e-6);
    EXPECT_NEAR(u1, 0.7504f, 1e-6);
    m->points[1].x = m->points[2].x = 3.9999f;
    ASSERT_TRUE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 1, 2, false, &u0, &u1));
    EXPECT_FLOAT_EQ(u0, 0.9996f);
    EXPECT_FLOAT_EQ(u1, 1.0f);
    // No run at all: nothing handled, both coordinates 0.
    EXPECT_FALSE(wall_edge_texcoords(d, nullptr, {3, 4.0f}, 2, 7, 0, true, &u0, &u1));
    EXPECT_EQ(u0, 0.0f);
    EXPECT_EQ(u1, 0.0f);
}

// Worked by hand: the running length of an index past the point count, a
// mode other than 2 beside running lengths, a negative pitch whose wrapped
// start keeps its sign along the outline, and the across-flute boundary at
// 0.0004.
TEST_F(SideWallTest, EdgeTextureCoordinatesAtTheirBoundaries)
{
    zfolddesign* d = polygon_design(rectangle(10, 5));
    face_mesh_build(doc_, d, d->faces);
    zfacemesh* m = d->faces->mesh;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->noutline, 4);
    m->outline_lengths = static_cast<float*>(std::malloc(4 * sizeof(float)));
    const float run[4] = {13, 18, 28, 33};
    for (int k = 0; k < 4; k++)
        m->outline_lengths[k] = run[k];
    float u0 = 9, u1 = 9;
    // Index 4 is point 0: h = 0, l = 13; u1 = 13 / 4.
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, 4.0f}, 2, 4, 5, true, &u0, &u1));
    EXPECT_FLOAT_EQ(u0, 0.0f);
    EXPECT_FLOAT_EQ(u1, 3.25f);
    // Mode 1 ignores the running lengths: h = 0, l = |PQ| of points 1 and 2.
    const float side = std::hypot(m->points[2].x - m->points[1].x, m->points[2].y - m->points[1].y);
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, 4.0f}, 1, 1, 2, true, &u0, &u1));
    EXPECT_FLOAT_EQ(u0, 0.0f);
    EXPECT_NEAR(u1, side / 4.0f, 1e-6);
    // Pitch -4 from point 1: h = 13 gives -3.25, whose fractional part is
    // -0.25 (no 1 is added along the outline); u1 = (18 - 13) / -4 - 0.25.
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, -4.0f}, 2, 1, 2, true, &u0, &u1));
    EXPECT_NEAR(u0, -0.25f, 1e-6);
    EXPECT_NEAR(u1, -1.5f, 1e-6);
    // One layer, an edge square to the grain at x = 0.0016: v = 0.0004, at
    // most 0.0004, so u0 = 0 and u1 = 0.0004; at x = 0.0032 (v = 0.0008)
    // u0 = 0.0008 and u1 = 0.0012.
    d->board.has_lin3b = 1;
    d->grain = 1;
    d->flute_pitch_max = 4.0f;
    m->points[1].x = m->points[2].x = 0.0016f;
    ASSERT_TRUE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 1, 2, false, &u0, &u1));
    EXPECT_EQ(u0, 0.0f);
    EXPECT_EQ(u1, 0.0004f);
    m->points[1].x = m->points[2].x = 0.0032f;
    ASSERT_TRUE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 1, 2, false, &u0, &u1));
    EXPECT_NEAR(u0, 0.0008f, 1e-9);
    EXPECT_NEAR(u1, 0.0012f, 1e-9);
}

// Mode 2 without running lengths measures the edge itself from 0; a start
// index below 0 is taken modulo the point count (-3 is point 1).
TEST_F(SideWallTest, EdgeTextureCoordinatesInMode2WithoutRunningLengths)
{
    zfolddesign* d = polygon_design(rectangle(10, 5));
    face_mesh_build(doc_, d, d->faces);
    zfacemesh* m = d->faces->mesh;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->noutline, 4);
    std::free(m->outline_lengths);
    m->outline_lengths = nullptr;
    const float side = std::hypot(m->points[2].x - m->points[1].x, m->points[2].y - m->points[1].y);
    float u0 = 9, u1 = 9;
    EXPECT_FALSE(wall_edge_texcoords(d, m, {2, 4.0f}, 2, -3, 2, true, &u0, &u1));
    EXPECT_FLOAT_EQ(u0, 0.0f);
    EXPECT_NEAR(u1, side / 4.0f, 1e-6);
    // One layer, an edge 10 long at 60 degrees to the grain (1, 0) from
    // x = 2: v = 2 / 4 = 0.5, f = 0.5, u1 = 10 / |4 / 0.5| + 0.5 = 1.75.
    // Walked the other way from x = 7: v = 1.75, f = -0.5, u1 = 3; wrapped
    // v = 0.75 and u1 = 2.
    d->board.has_lin3b = 1;
    d->grain = 1;
    d->flute_pitch_max = 4.0f;
    m->points[0] = {2.0f, 0.0f};
    m->points[1] = {7.0f, 8.660254f};
    EXPECT_FALSE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 0, 1, false, &u0, &u1));
    EXPECT_NEAR(u0, 0.5f, 1e-5);
    EXPECT_NEAR(u1, 1.75f, 1e-5);
    EXPECT_FALSE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 1, 0, false, &u0, &u1));
    EXPECT_NEAR(u0, 1.75f, 1e-5);
    EXPECT_NEAR(u1, 3.0f, 1e-5);
    EXPECT_FALSE(wall_edge_texcoords(d, m, {1, 4.0f}, 0, 1, 0, true, &u0, &u1));
    EXPECT_NEAR(u0, 0.75f, 1e-5);
    EXPECT_NEAR(u1, 2.0f, 1e-5);
}

TEST_F(SideWallTest, ARunOfThreePointsTakesItsVFromTheSideHeight)
{
    zfolddesign* d = polygon_design(rectangle(10, 5), 1);
    zfacemesh* m = sidewall_topology_build(doc_, d);
    ASSERT_NE(m, nullptr);
    // The first run becomes a run of three points whose side is 0.9 high.
    m->runs[1] = 3;
    const int32_t* q = m->run_points + m->runs[0];
    float* P = d->faces->vertices->positions;
    P[3 * q[1] + 2] = P[3 * q[2] + 2] + 0.9f;
    std::vector<float> uv(4 * m->side_ring, -1.0f);
    sidewall_texcoords(doc_, d, d->faces, uv.data());
    const int32_t s = m->side_edges[0], e = m->side_edges[1], r = m->side_ring;
    EXPECT_NEAR(uv[2 * s + 1], 0.1f, 1e-5);
    EXPECT_NEAR(uv[2 * e + 1], 0.1f, 1e-5);
    EXPECT_FLOAT_EQ(uv[2 * (s + r) + 1], 1.0f);
    // A plain run: top 1, bottom 0; solid board repeats over 1.
    const int32_t s1 = m->side_edges[2];
    EXPECT_FLOAT_EQ(uv[2 * s1 + 1], 1.0f);
    EXPECT_FLOAT_EQ(uv[2 * (s1 + r) + 1], 0.0f);
    EXPECT_FLOAT_EQ(d->pattern_length, 1.0f);
}

TEST_F(SideWallTest, FoldPoseComparesAnglesAndBaseFace)
{
    zfolddesign* a = polygon_design(rectangle(10, 5));
    zfolddesign* b = copy_of(a);
    for (zfolddesign* d : {a, b}) {
        zfold* f = fold_new();
        f->bend_angle = 2.0f;
        d->folds = f;
    }
    EXPECT_TRUE(fold_pose_equal(a, b));
    b->folds->bend_angle = 2.0f + 5e-6f;
    EXPECT_TRUE(fold_pose_equal(a, b));
    b->folds->bend_angle = 2.0f + 1e-4f;
    EXPECT_FALSE(fold_pose_equal(a, b));
    b->folds->bend_angle = 2.0f;
    b->base_face_number = 1;
    EXPECT_FALSE(fold_pose_equal(a, b));
}

// Curved faces: where the copy's face has an active curved record (one with
// strips), the parameter blocks must agree within 0.005 in their first two
// words and 1e-5 in the other three, and both or neither face have one; a
// curved record without strips is not active and its blocks are not compared.
TEST_F(SideWallTest, FoldPoseComparesTheBlocksOfActiveCurvedFaces)
{
    zfolddesign* a = polygon_design(rectangle(10, 5));
    zfolddesign* b = copy_of(a);
    const float base[5] = {1, 2, 3, 4, 5};
    face_params_set(base, &a->faces->bend_params);
    face_params_set(base, &b->faces->bend_params);
    b->faces->curved = curvedface_new();
    b->faces->curved->nstrips = 1;
    struct zcase {
        const char* what;
        int word;
        float delta;
        bool equal;
    };
    const zcase cases[] = {
        {"same blocks", 0, 0.0f, true},
        {"first word 0.004 apart", 0, 0.004f, true},
        {"second word 0.006 apart", 1, 0.006f, false},
        {"third word 5e-6 apart", 2, 5e-6f, true},
        {"fifth word 2e-4 apart", 4, 2e-4f, false},
    };
    for (const zcase& c : cases) {
        float v[5] = {1, 2, 3, 4, 5};
        v[c.word] += c.delta;
        face_params_set(v, &b->faces->bend_params);
        EXPECT_EQ(fold_pose_equal(a, b), c.equal) << c.what;
    }
    face_params_set(nullptr, &a->faces->bend_params);
    EXPECT_FALSE(fold_pose_equal(a, b)) << "only the copy's face has a block";
    b->faces->curved->nstrips = 0;
    EXPECT_TRUE(fold_pose_equal(a, b)) << "a curved record without strips is not active";
}

TEST_F(SideWallTest, CopiesInOnePoseShareASideWallRecordHandedOnAtRelease)
{
    zfolddesign* src = polygon_design(rectangle(10, 5));
    src->source_design = src;
    zfolddesign* c1 = copy_of(src);
    zfolddesign* c2 = copy_of(src);
    zsidewall* w = sidewall_mesh_get(doc_, c1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(sidewall_mesh_get(doc_, c2), w);
    EXPECT_EQ(w->counts[sidewall_bottom_positions], 4);
    EXPECT_EQ(w->counts[sidewall_wall_positions], 16);
    ASSERT_NE(src->side_wall_mesh, nullptr);
    EXPECT_EQ(src->side_wall_mesh->nbottom, 2);
    EXPECT_EQ(src->side_wall_mesh->ntop, 2);
    EXPECT_EQ(src->side_wall_mesh->nwall_indexes, 24);
    // Top triangles sit on the shared numbering of the bottom ones.
    for (int k = 0; k < 6; k++)
        EXPECT_LT(src->side_wall_mesh->top_triangles[k], 4);
    // The maker lets go: the record serves the other copy.
    folddesign_mesh_release(doc_, c1, false);
    EXPECT_EQ(c1->side_walls, nullptr);
    EXPECT_EQ(w->design2, c2);
    EXPECT_EQ(src->side_walls_shared, w);
    folddesign_mesh_release(doc_, c2, false);
    EXPECT_EQ(src->side_walls_shared, nullptr);
    // A design without a source design has none.
    zfolddesign* lone = polygon_design(rectangle(4, 4));
    lone->source_design = nullptr;
    EXPECT_EQ(sidewall_mesh_get(doc_, lone), nullptr);
}

TEST_F(SideWallTest, FacesWithoutWallsAddOnlyBottomVertices)
{
    zfolddesign* src = polygon_design(rectangle(10, 5));
    for (zitem* it = src->faces->outline; it; it = it->link)
        it->type = 2;
    src->source_design = src;
    zsidewall* w = sidewall_mesh_get(doc_, src);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->counts[sidewall_bottom_positions], 4);
    EXPECT_EQ(w->buffers[sidewall_top_positions], nullptr);
    EXPECT_EQ(w->buffers[sidewall_wall_positions], nullptr);
}

TEST_F(SideWallTest, CopiesAreRefreshedOnlyWhenTheirAnglesMoved)
{
    zfolddesign* src = polygon_design(rectangle(10, 5));
    src->source_design = src;
    zfold* h = fold_new();
    h->face1 = src->faces;
    h->bend_angle = 2.0f;
    h->mid = {10, 2.5f};
    src->folds = h;
    zfolddesign* cp = copy_of(src);
    zfold* hc = fold_new();
    hc->face1 = cp->faces;
    hc->bend_angle = 2.0f;
    hc->mid = h->mid;
    cp->folds = hc;
    face_mesh_build(doc_, src, src->faces);
    zfacevertices* v = face_mesh_build(doc_, cp, cp->faces);
    ASSERT_NE(v, nullptr);
    hc->bend_angle = 2.0f + 5e-6f;
    design_copies_refresh(doc_, doc_->fold->designs, src);
    EXPECT_EQ(cp->faces->vertices, v);
    hc->bend_angle = 2.5f;
    design_copies_refresh(doc_, doc_->fold->designs, src);
    ASSERT_NE(cp->faces->vertices, nullptr);
    EXPECT_NE(cp->faces->vertices, v);
    EXPECT_FLOAT_EQ(cp->faces->vertices->angles[0], 2.5f);
    EXPECT_EQ(src->faces->vertices, v);
}

// Worked by hand: a source design of two 10 by 5 faces, caliper 1, the
// thickness shown; the first (base face, placed at z 2) all cut, the second
// (placed at z 5) with fold sides only. The bottom arrays hold 4 + 4
// vertices, the second face's at 3 above the base face (z -0.5 + 3); top
// arrays exist for all 8 because one face has walls; the bottom and top
// triangles of the second face are numbered 4..7; walls only from the first
// face (4 quads, 24 wall indexes). Bad input: a design without faces has no
// record.
TEST_F(SideWallTest, TwoFacesOneWithoutWallsOnOneNumbering)
{
    zfolddesign* src = polygon_design(rectangle(10, 5));
    src->source_design = src;
    zface* second = face_new();
    zitem* list = nullptr;
    const zcoord_tag q[4] = {{20, 0}, {30, 0}, {30, 5}, {20, 5}};
    for (int k = 0; k < 4; k++)
        itemlist_append(&list, line_item(q[k].x, q[k].y, q[(k + 1) % 4].x, q[(k + 1) % 4].y, 2));
    section_build(doc_, list, 0, &second->tree);
    section_item_list(second->tree, &second->outline);
    matrix3x4_identity(&second->frame);
    second->frame.T.z = 5;
    src->faces->frame.T.z = 2;
    src->faces->next = second;
    src->base_face = src->faces;
    for (zface* f = src->faces; f; f = f->next) ASSERT_NE(face_mesh_build(doc_, src, f), nullptr);
    zsidewall* w = sidewall_mesh_get(doc_, src);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->counts[sidewall_bottom_positions], 8);
    EXPECT_EQ(w->counts[sidewall_top_positions], 8);
    ASSERT_NE(w->buffers[sidewall_top_positions], nullptr);
    const float* BP = w->buffers[sidewall_bottom_positions];
    const float* TP = w->buffers[sidewall_top_positions];
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(BP[3 * k + 2], -0.5f, 1e-4f) << k;
        EXPECT_NEAR(TP[3 * k + 2], 0.5f, 1e-4f) << k;
        EXPECT_NEAR(BP[3 * (4 + k) + 2], 2.5f, 1e-4f) << k;
        EXPECT_NEAR(TP[3 * (4 + k) + 2], 3.5f, 1e-4f) << k;
        EXPECT_NEAR(BP[3 * (4 + k)], q[k].x, 1e-4f) << k;
    }
    const zhingemesh* S = src->side_wall_mesh;
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->nbottom, 4);
    EXPECT_EQ(S->ntop, 4);
    EXPECT_EQ(S->nwall_indexes, 24);
    for (int t = 0; t < 4; t++)
        for (int j = 0; j < 3; j++) {
            const int lo = t < 2 ? 0 : 4;
            EXPECT_GE(S->bottom_triangles[3 * t + j], lo);
            EXPECT_LT(S->bottom_triangles[3 * t + j], lo + 4);
            EXPECT_GE(S->top_triangles[3 * t + j], lo);
            EXPECT_LT(S->top_triangles[3 * t + j], lo + 4);
        }
    zfolddesign* empty = folddesign_new();
    empty->source_design = src;
    foldmodel_design_append(doc_, empty);
    EXPECT_EQ(sidewall_mesh_get(doc_, empty), nullptr);
}

// Worked from the parameter test: a copy's curved face keeps its mesh while
// its positional values move by 0.004 (below 0.005) and its angular ones by
// 5e-6 (below 1e-5); a positional move to 0.006 or an angular one of 2e-5
// releases the mesh, marks the face visited and builds it again with the new
// block. A face whose block is taken away differs too.
TEST_F(SideWallTest, CurvedCopyIsRefreshedByItsParameterBlock)
{
    zfolddesign* src = polygon_design(rectangle(10, 5));
    src->source_design = src;
    zfolddesign* cp = copy_of(src);
    zface* f = cp->faces;
    f->curved = curvedface_new();
    f->bend_params = static_cast<float*>(std::malloc(5 * sizeof(float)));
    const float base[5] = {1, 2, 0.1f, 0.2f, 0.3f};
    for (int k = 0; k < 5; k++) f->bend_params[k] = base[k];
    face_mesh_build(doc_, src, src->faces);
    zfacevertices* v = face_mesh_build(doc_, cp, f);
    ASSERT_NE(v, nullptr);
    struct zstep {
        int word;
        float by;
        bool rebuilt;
    } steps[] = {{0, 0.004f, false}, {2, 5e-6f, false}, {1, 0.006f, true}, {3, 2e-5f, true}};
    for (const zstep& st : steps) {
        SCOPED_TRACE(st.word);
        // A released variant goes back to the record pool and may come
        // back at the same address: the variant's copy of the block tells.
        ASSERT_NE(f->vertices, nullptr);
        f->bend_params[st.word] += st.by;
        f->visited = 0;
        design_copies_refresh(doc_, doc_->fold->designs, src);
        ASSERT_NE(f->vertices, nullptr);
        ASSERT_NE(f->vertices->bend_params, nullptr);
        EXPECT_EQ(f->visited, st.rebuilt ? 1 : 0);
        if (st.rebuilt)
            EXPECT_EQ(f->vertices->bend_params[st.word], f->bend_params[st.word]);
        else
            EXPECT_NE(f->vertices->bend_params[st.word], f->bend_params[st.word]);
    }
    // Without a block the copy stands as the source does: it takes the
    // source's variant, which has none either.
    std::free(f->bend_params);
    f->bend_params = nullptr;
    f->visited = 0;
    design_copies_refresh(doc_, doc_->fold->designs, src);
    EXPECT_EQ(f->visited, 1);
    EXPECT_EQ(f->vertices, src->faces->vertices);
    EXPECT_EQ(src->faces->vertices->uses, 2);
    // Releasing a face that holds no variant, or none at all, changes nothing.
    zface* bare = face_new();
    face_mesh_release(doc_, cp, bare);
    face_mesh_release(doc_, nullptr, nullptr);
    face_free(&bare);
    EXPECT_EQ(src->faces->vertices->uses, 2);
}

}  // namespace

namespace {

// A profile swept along a type-261 edge: a ring of the profile at both ends
// of the edge, two triangles a profile edge between them and a cap at each
// end; the section stands on the face normal and the edge's outward side.
// Without a profile, or without a type-261 edge, there is none.
TEST_F(SideWallTest, ProfileIsSweptAlongTheType261Edges)
{
    for (const bool with_261 : {false, true}) {
        SCOPED_TRACE(with_261);
        zfolddesign* src = polygon_design(rectangle(10, 5));
        src->source_design = src;
        if (with_261)
            src->faces->outline->type = 261;   // the bottom edge, (0, 0) to (10, 0)
        zsidewall* bare = sidewall_mesh_get(doc_, src);
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(src->side_wall_mesh->has_profile, 0);
        folddesign_mesh_release(doc_, src, false);
        hingemesh_free(&src->side_wall_mesh);

        src->profile_items = rect(0, 0, 1, 2);
        src->profile_colour = 0x123456;
        zsidewall* w = sidewall_mesh_get(doc_, src);
        ASSERT_NE(w, nullptr);
        const zprofilemesh* pm = src->side_wall_mesh->profile;
        if (!with_261) {
            EXPECT_EQ(pm, nullptr);
            EXPECT_EQ(w->profile, nullptr);
            continue;
        }
        ASSERT_NE(pm, nullptr);
        EXPECT_EQ(src->side_wall_mesh->has_profile, 1);
        EXPECT_EQ(pm->colour, 0x123456);
        EXPECT_EQ(pm->nvertices, 2 * 4 + 2 * 4);
        EXPECT_EQ(pm->ntriangles, 2 * 4 + 2 * 2);
        for (int k = 0; k < 3 * pm->ntriangles; k++) {
            EXPECT_GE(pm->indexes[k], 0);
            EXPECT_LT(pm->indexes[k], pm->nvertices);
        }
        ASSERT_NE(w->profile, nullptr);
        const float* P = w->profile->positions;
        const float* N = w->profile->normals;
        // Ring vertex (x, y) of the section sits at x along the face normal
        // (0, 0, -1) and y outwards (0, -1, 0), at the edge's two ends.
        const float section[4][2] = {{0, 0}, {1, 0}, {1, 2}, {0, 2}};
        for (int r = 0; r < 2; r++)
            for (int j = 0; j < 4; j++) {
                const float* p = P + 3 * (4 * r + j);
                EXPECT_NEAR(p[0], 10.0f * r, 1e-4f);
                EXPECT_NEAR(p[1], -section[j][1], 1e-4f);
                EXPECT_NEAR(p[2], -section[j][0], 1e-4f);
            }
        // The caps face away from the run along it.
        EXPECT_NEAR(N[3 * 8], -1, 1e-4f);
        EXPECT_NEAR(N[3 * 12], 1, 1e-4f);
        // Letting go of the design with the profile flag frees the profile.
        zhingemesh* shared = src->side_wall_mesh;
        folddesign_mesh_release(doc_, src, true);
        EXPECT_EQ(shared->profile, nullptr);
        EXPECT_EQ(shared->has_profile, 0);
    }
}

}  // namespace
