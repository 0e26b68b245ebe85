// Seams and welds on two faces meshed by the face-mesh pass across one
// crease: the seam moves only the second face, corner welds pull vertices
// together unless they lie too far apart, type-101 pairs move the narrower
// face's vertex, and a design without folds collects nothing.

#include "kernel/fold3d/face_seams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_compute_pass.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class FaceSeamsTest : public FaceContoursTest {
protected:
    void SetUp() override
    {
        FaceContoursTest::SetUp();
        design_->bend_meshes_on = 1;
        doc_->fold->show_thickness = 1;
        other_ = face_new();
        face_->next = other_;
        matrix3x4_identity(&face_->frame);
        matrix3x4_identity(&other_->frame);
    }
    void TearDown() override
    {
        folddesign_special_free(design_);
        itemlist_free(&other_->outline);
        FaceContoursTest::TearDown();
    }
    // Two faces side by side across the line y = 0 from (0, 0) to (w, 0),
    // the first above, the second below, with one fold of the type between
    // them; the first face reaches left to x = -extra.
    zfold* two_faces(int type, float w = 50.0f, float extra = 0.0f)
    {
        std::vector<zedgespec> upper = {{0, 0, type}, {w, 0, 1}, {w, 50, 1}, {-extra, 50, 1}};
        if (extra > 0)
            upper.push_back({-extra, 0, 1});
        face_->outline = polygon(upper, false);
        other_->outline = polygon({{0, -20, 1}, {w, -20, 1}, {w, 0, type}, {0, 0, 1}}, false);
        zfold* f = add_fold(0, 0, w, 0, type);
        f->face2 = other_;
        f->mid = {w / 2, 0};
        f->dir = {1, 0};
        f->bend_angle = geom_pi;
        design_->fold_work = f;
        for (zface* face : {face_, other_}) {
            zitem* work = itemlist_copy(face->outline);
            fold_compute_pass(doc_, design_, face, &work);
            itemlist_free(&work);
            face_mesh_build_thick(doc_, design_, face);
        }
        return f;
    }
    static zcoord3 world(const zface* f, int32_t i)
    {
        const zcoord3 p{f->vertices->positions[3 * i], f->vertices->positions[3 * i + 1],
                        f->vertices->positions[3 * i + 2]};
        zcoord3 w;
        matrix3x4_apply_point(&p, &f->frame, &w);
        return w;
    }
    // The band strip of the face whose first vertex is at the flat point.
    static int32_t strip_at(const zface* f, float x, float y)
    {
        const zfacemesh* m = f->mesh;
        for (int32_t i = 0; i < m->nband; ++i) {
            const zcoord_tag& p = m->points[m->band_strips[i].v[0]];
            if (std::fabs(p.x - x) < 1e-3f && std::fabs(p.y - y) < 1e-3f)
                return i;
        }
        return -1;
    }

    zface* other_ = nullptr;
};

// A strip's five vertices moved by hand-worked weights, the design-space
// moves turned into a face turned a quarter about z (d1 = (1, 0, 0) is
// (0, -1, 0) in the face, d2 = (0, 0, 2) stays): plainly by 1, 0.8, 0.6,
// 0.4 and 0.2 on both layers; by crease offsets (0, 0.5, 9, 1, 1.5; width 2:
// weights 1, 0.75, 0.75, 0.5, 0.25) vertices 0 and 1 on both layers,
// vertices 2 to 4 on the first layer only when the second layer's 1-2 gap
// is the wider, else on the second layer only.
TEST(StripDisplace, PlainAndByCreaseOffsetsWorkedByHand)
{
    zface* face = face_new();
    face->frame = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 5, 5}};
    zfacemesh* m = facemesh_new();
    m->nflat = 5;
    face->mesh = m;
    zfacevertices* v = facevertices_new();
    v->positions = static_cast<float*>(std::calloc(30, sizeof(float)));
    v->capacity = 10;
    v->thickness = 0.25f;
    face->vertices = v;
    zstrip st{};
    for (int j = 0; j < 6; j++) st.v[j] = j < 5 ? j : -1;
    const zcoord3 d1{1, 0, 0}, d2{0, 0, 2};
    const zcreaseprofile O{{0, 0.5f, 9, 1, 1.5f}, 2};
    struct Case {
        bool by_offsets;
        float gap2;     // second-layer x of vertex 2 (vertex 1 at 0; first layer gap 1)
        float front[5];
        float back[5];
    } cases[] = {
        {false, 2, {1, 0.8f, 0.6f, 0.4f, 0.2f}, {1, 0.8f, 0.6f, 0.4f, 0.2f}},
        {true, 2, {1, 0.75f, 0.75f, 0.5f, 0.25f}, {1, 0.75f, 0, 0, 0}},
        {true, 0.5f, {1, 0.75f, 0, 0, 0}, {1, 0.75f, 0.75f, 0.5f, 0.25f}},
    };
    for (const Case& c : cases) {
        std::fill(v->positions, v->positions + 30, 0.0f);
        v->positions[3 * 2] = 1;
        v->positions[3 * (5 + 2)] = c.gap2;
        std::vector<float> before(v->positions, v->positions + 30);
        strip_vertices_displace(true, face, &d1, &d2, &st, c.by_offsets, &O);
        for (int j = 0; j < 5; j++) {
            EXPECT_NEAR(v->positions[3 * j] - before[3 * j], 0, 1e-6f) << j;
            EXPECT_NEAR(v->positions[3 * j + 1] - before[3 * j + 1], -c.front[j], 1e-6f) << c.by_offsets << c.gap2 << j;
            EXPECT_NEAR(v->positions[3 * (5 + j) + 2] - before[3 * (5 + j) + 2], 2 * c.back[j], 1e-6f)
                << c.by_offsets << c.gap2 << j;
        }
    }
    face->vertices = nullptr;
    face->mesh = nullptr;
    facevertices_free(&v);
    facemesh_free(&m);
    facelist_free(&face);
}

TEST_F(FaceSeamsTest, SeamMovesOnlyTheSecondFace)
{
    zfold* f = two_faces(2);
    ASSERT_GT(face_->mesh->nband, 0);
    ASSERT_GT(other_->mesh->nband, 0);
    other_->frame.T = {0.03f, -0.01f, 0.05f};
    const ztransform3d first = face_->frame;
    const std::vector<float> before(face_->vertices->positions,
                                    face_->vertices->positions + 3 * face_->vertices->capacity);
    fold_seam_close(doc_, design_, f);
    zcoord3 a1, a2;
    zcoord_tag q1, q2;
    ASSERT_TRUE(face_fold_anchor(design_, 0, face_, &a1, &q1));
    ASSERT_TRUE(face_fold_anchor(design_, 0, other_, &a2, &q2));
    EXPECT_NEAR(a1.x, a2.x, 1e-5f);
    EXPECT_NEAR(a1.y, a2.y, 1e-5f);
    EXPECT_NEAR(a1.z, a2.z, 1e-5f);
    EXPECT_NEAR(q1.x, 25.0f, 1e-4f);   // between the strips at both ends
    EXPECT_EQ(std::memcmp(&first, &face_->frame, sizeof first), 0);
    const std::vector<float> after(face_->vertices->positions,
                                   face_->vertices->positions + 3 * face_->vertices->capacity);
    EXPECT_EQ(before, after);
}

// With a curved face the crease bands are welded halfway: a band vertex of
// the first face at the fold's end lifted 0.004 (below the 0.02 that
// rebuilds the arrays) moves the anchor halfway between the end strips by
// 0.002 and the second face with it; the two vertices then meet at 0.003,
// sharing the mean of their normals, the back layers its opposite.
TEST_F(FaceSeamsTest, CurvedFaceBandsAreWeldedHalfway)
{
    zfold* f = two_faces(2);
    ASSERT_GT(face_->mesh->nband, 0);
    face_->curved = curvedface_new();
    const zfacemesh* m1 = face_->mesh;
    int32_t s = -1;
    for (int32_t i = 0; i < m1->nband; ++i) {
        const zstrip& st = m1->band_strips[i];
        if (st.fold != 0 || st.fold2 >= 0 || st.type == 103) continue;
        if (s < 0 || std::fabs(m1->points[st.v[0]].x - 25) > std::fabs(m1->points[m1->band_strips[s].v[0]].x - 25))
            s = i;
    }
    ASSERT_GE(s, 0);
    const int32_t i1 = m1->band_strips[s].v[0];
    const zcoord_tag q = m1->points[i1];
    ASSERT_GT(std::fabs(q.x - 25), 1.0f);
    const int32_t s2 = strip_at(other_, q.x, q.y);
    ASSERT_GE(s2, 0);
    const int32_t i2 = other_->mesh->band_strips[s2].v[0];
    const zcoord3 before = world(face_, i1);
    const ztransform3d second = other_->frame;
    face_->vertices->positions[3 * i1 + 2] += 0.004f;
    face_->vertices->normals[3 * i1] += 0.1f;
    fold_seam_close(doc_, design_, f);
    // The anchor lies halfway between the strips at the two ends: the lift
    // raises it by 0.002, and the second face follows it up.
    EXPECT_NEAR(other_->frame.T.x, second.T.x, 1e-6f);
    EXPECT_NEAR(other_->frame.T.z, second.T.z + 0.002f, 1e-6f);
    const zcoord3 w1 = world(face_, i1), w2 = world(other_, i2);
    EXPECT_NEAR(w1.x, before.x, 1e-5f);
    EXPECT_NEAR(w1.y, before.y, 1e-5f);
    EXPECT_NEAR(w1.z, before.z + 0.003f, 1e-5f);
    EXPECT_NEAR(w2.x, w1.x, 1e-5f);
    EXPECT_NEAR(w2.y, w1.y, 1e-5f);
    EXPECT_NEAR(w2.z, w1.z, 1e-5f);
    const float* n1 = face_->vertices->normals + 3 * i1;
    const float* n2 = other_->vertices->normals + 3 * i2;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(n1[j], n2[j], 1e-5f) << j;
    EXPECT_NEAR(std::hypot(std::hypot(n1[0], n1[1]), n1[2]), 1.0f, 1e-5f);
    EXPECT_GT(n1[0], 0.01f);
    const int32_t V1 = m1->nflat;
    for (int j = 0; j < 3; j++) EXPECT_NEAR(face_->vertices->normals[3 * (V1 + i1) + j], -n1[j], 1e-5f) << j;
}

// A fold that a glue mechanism places is left where it is: the seam moves
// neither face.
TEST_F(FaceSeamsTest, GlueMechanismFoldMovesNoFace)
{
    zfold* f = two_faces(2);
    ASSERT_GT(other_->mesh->nband, 0);
    design_->mechanisms = mechanism_new();
    design_->mechanisms->arms[0].folds[5] = f;
    other_->frame.T = {0.03f, -0.01f, 0.05f};
    const ztransform3d second = other_->frame;
    fold_seam_close(doc_, design_, f);
    EXPECT_EQ(std::memcmp(&second, &other_->frame, sizeof second), 0);
    mechanismlist_free(&design_->mechanisms);
}

TEST_F(FaceSeamsTest, BuildingTheMeshesPlacesHingesAndClosesTheirSeams)
{
    // Folded to 90 degrees: the second face turns about the fold line and
    // its anchor on the fold meets the first face's; the corner groups the
    // mesh pass asked for are collected.
    zfold* f = two_faces(2);
    f->bend_angle = geom_half_pi;
    ASSERT_EQ(design_->weld_mode, 1);
    folddesign_build_meshes(doc_, design_);
    EXPECT_EQ(design_->weld_mode, 2);
    EXPECT_NEAR(std::fabs(other_->frame.Z.y), 1.0f, 1e-5f);   // the second face stands upright
    zcoord3 a1, a2;
    zcoord_tag q1, q2;
    ASSERT_TRUE(face_fold_anchor(design_, 0, face_, &a1, &q1));
    ASSERT_TRUE(face_fold_anchor(design_, 0, other_, &a2, &q2));
    EXPECT_NEAR(a1.x, a2.x, 1e-4f);
    EXPECT_NEAR(a1.y, a2.y, 1e-4f);
    EXPECT_NEAR(a1.z, a2.z, 1e-4f);
}

// Building a design's meshes meshes every face, also a face never meshed in
// a design without bend meshes, and places its hinge.
TEST_F(FaceSeamsTest, BuildingTheMeshesMeshesEveryFaceWithoutBendMeshes)
{
    zfold* f = two_faces(2);
    f->bend_angle = geom_half_pi;
    // A third face, never meshed.
    zface* third = face_new();
    other_->next = third;
    matrix3x4_identity(&third->frame);
    third->outline = polygon({{100, 0, 1}, {140, 0, 1}, {140, 30, 1}, {100, 30, 1}}, false);
    EXPECT_EQ(third->mesh, nullptr);
    design_->bend_meshes_on = 0;
    folddesign_build_meshes(doc_, design_);
    EXPECT_NE(third->mesh, nullptr);
    EXPECT_NE(third->vertices, nullptr);
    EXPECT_NEAR(std::fabs(other_->frame.Z.y), 1.0f, 1e-5f);
    itemlist_free(&third->outline);
}

TEST_F(FaceSeamsTest, SwitchedFoldAnchorsOffItsPerforatedMiddle)
{
    // The fold line from (0, 0) to (50, 0) is a crease to x = 12, perforated
    // (103) to x = 40 and a crease again. With the fold switching profiles
    // its middle falls on the perforation, so the anchor moves to halfway
    // between the start and the middle of the nearer crease piece (x = 3);
    // without the switch, or with a crease at the middle, it stays at 25.
    zfold* f = two_faces(2);
    zfacemesh* m = face_->mesh;
    ASSERT_TRUE(m && m->nband > 0);
    struct {
        const char* what;
        int16_t on;
        int middle_type;
        float x;
    } cases[] = {
        {"switched, perforated middle", 1, 103, 3.0f},
        {"not switched", 0, 103, 25.0f},
        {"switched, crease middle", 1, 2, 25.0f},
    };
    for (const auto& c : cases) {
        itemlist_free(&f->line_item);
        f->line_item = line_item(0, 0, 12, 0, 2);
        itemlist_append(&f->line_item, line_item(12, 0, 40, 0, c.middle_type));
        itemlist_append(&f->line_item, line_item(40, 0, 50, 0, 2));
        f->profile_switch = c.on;
        std::free(m->fold_anchors);   // worked out afresh for this line
        m->fold_anchors = nullptr;
        const int32_t k = 0;
        ASSERT_EQ(m->folds[k], f);
        zcoord3 a{};
        zcoord_tag q{};
        ASSERT_TRUE(face_fold_anchor(design_, k, face_, &a, &q)) << c.what;
        EXPECT_NEAR(q.x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(q.y, 0.0f, 1e-3f) << c.what;
    }
}

TEST_F(FaceSeamsTest, CornerWeldLeavesFarVertices)
{
    // One corner group of the band strips of both faces at (0, 0); the
    // second face lifted by dz. Caliper 0.5: vertices farther than 1.25
    // from the group's mean stay.
    struct Case {
        float dz;
        bool moves;
    } cases[] = {{0.1f, true}, {3.0f, false}};
    zfold* f = two_faces(2);
    (void)f;
    const int32_t s1 = strip_at(face_, 0, 0), s2 = strip_at(other_, 0, 0);
    ASSERT_GE(s1, 0);
    ASSERT_GE(s2, 0);
    for (const Case& c : cases) {
        folddesign_special_free(design_);
        face_mesh_build_thick(doc_, design_, face_);
        face_vertices_build(doc_, design_, face_, face_->vertices);
        face_vertices_build(doc_, design_, other_, other_->vertices);
        other_->frame.T = {0, 0, c.dz};
        design_->weld_groups = static_cast<zweldgroup*>(std::calloc(1, sizeof(zweldgroup)));
        zweldgroup& g = design_->weld_groups[0];
        g.pairs = static_cast<zweldpair*>(std::calloc(2, sizeof(zweldpair)));
        g.count = g.capacity = 2;
        g.pairs[0] = {face_, s1};
        g.pairs[1] = {other_, s2};
        design_->weld_ngroups = design_->weld_edge_groups = 1;
        const int32_t v1 = face_->mesh->band_strips[s1].v[0], v2 = other_->mesh->band_strips[s2].v[0];
        const zcoord3 w1 = world(face_, v1), w2 = world(other_, v2);
        EXPECT_EQ(folddesign_weld_apply(doc_, design_), 1);
        const zcoord3 n1 = world(face_, v1), n2 = world(other_, v2);
        if (c.moves) {
            EXPECT_NEAR(n1.z, 0.5f * (w1.z + w2.z), 1e-5f);
            EXPECT_NEAR(n2.z, n1.z, 1e-5f);
        } else {
            EXPECT_FLOAT_EQ(n1.z, w1.z);
            EXPECT_FLOAT_EQ(n2.z, w2.z);
        }
    }
}

TEST_F(FaceSeamsTest, TypeOneHundredOnePairsMoveTheNarrowerFace)
{
    // The first face is 40 wide, the second 30: after a lift of the second
    // face its vertices on the type-101 edge land on the first face's.
    two_faces(101, 30.0f, 10.0f);
    EXPECT_EQ(folddesign_weld_collect(design_), 2);
    EXPECT_EQ(design_->weld_mode, 2);
    int pairs101 = 0;
    for (int g = design_->weld_edge_groups; g < design_->weld_ngroups; ++g) {
        const zweldgroup& w = design_->weld_groups[g];
        ASSERT_EQ(w.count, 2);
        EXPECT_EQ(w.pairs[0].face, face_);
        EXPECT_EQ(w.pairs[1].face, other_);
        pairs101++;
    }
    ASSERT_GE(pairs101, 2);   // at least both ends of the edge
    other_->frame.T = {0, 0, 0.2f};
    std::vector<zcoord3> wide;
    for (int g = design_->weld_edge_groups; g < design_->weld_ngroups; ++g)
        wide.push_back(world(face_, design_->weld_groups[g].pairs[0].index));
    folddesign_weld_apply(doc_, design_);
    for (int g = design_->weld_edge_groups; g < design_->weld_ngroups; ++g) {
        const zweldgroup& w = design_->weld_groups[g];
        const zcoord3 a = world(face_, w.pairs[0].index);
        const zcoord3 b = world(other_, w.pairs[1].index);
        EXPECT_NEAR(a.z, b.z, 1e-5f) << g;
        EXPECT_NEAR(a.x, b.x, 1e-5f) << g;
        EXPECT_FLOAT_EQ(a.z, wide[g - design_->weld_edge_groups].z) << g;
    }
}

TEST_F(FaceSeamsTest, DesignWithoutFoldsCollectsNothing)
{
    face_->outline = rect(0, 0, 40, 30);
    zitem* work = itemlist_copy(face_->outline);
    fold_compute_pass(doc_, design_, face_, &work);
    itemlist_free(&work);
    EXPECT_EQ(design_->weld_mode, 1);
    EXPECT_EQ(folddesign_weld_collect(design_), 0);
    EXPECT_EQ(design_->weld_mode, 0);
    EXPECT_EQ(design_->weld_groups, nullptr);
    EXPECT_EQ(folddesign_weld_apply(doc_, design_), 0);
}

}  // namespace
