// Tests of the fold facade's 3D fold points: the placed ends of a plain fold
// and the crease vertices of a curved fold's paths, read path by path.

#include "kernel/fold3d/fold_points.h"

#include <cstdlib>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class FoldPointsTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        face1_ = face_new();
        face2_ = face_new();
        matrix3x4_identity(&face1_->frame);
        matrix3x4_identity(&face2_->frame);
        fold_ = fold_new();
        fold_->face1 = face1_;
        fold_->face2 = face2_;
        fold_->line_item = line_item(0, 0, 0, 10, 2);
        fold_->end1 = {0, 0};
        fold_->end2 = {0, 10};
        matrix3x4_identity(&fold_->hinge_frame);
        fold_->hinge_frame.T = {10, 0, 0};
    }
    void TearDown() override
    {
        foldlist_free(&fold_);
        face_free(&face1_);
        face_free(&face2_);
        Fold3dTest::TearDown();
    }
    // A curved-fold record of two paths meeting at (0, 5): path 0 up to the
    // junction, path 1 from it, each vertex raised to z = its index + 1 and
    // typed 100 + its index; the main fold's path typed 200 + index.
    void curved_record()
    {
        zcurvedfold* c = curvedfold_new();
        c->path_count = 2;
        const float ys[3][3] = {{0, 2.5f, 5}, {5, 7.5f, 10}, {0, 5, 10}};
        for (int p = 0; p < 3; p++) {
            zcurvedpath& path = c->path[p];
            path.count = 3;
            path.capacity = 3;
            path.vertices = static_cast<zcurvedvertex*>(std::calloc(3, sizeof(zcurvedvertex)));
            for (int i = 0; i < 3; i++) {
                path.vertices[i].point = {0, ys[p][i]};
                path.vertices[i].position = {0, ys[p][i], static_cast<float>(i + 1)};
                path.vertices[i].line_type = static_cast<int16_t>((p == 2 ? 200 : 100) + 10 * p + i);
            }
        }
        fold_->mechanism = c;
    }
    std::vector<zcoord3> points(std::vector<int>* codes)
    {
        const int n = fold_points_3d(nullptr, fold_, nullptr, nullptr);
        std::vector<zcoord3> pts(static_cast<size_t>(n));
        codes->assign(static_cast<size_t>(n), -1);
        EXPECT_EQ(fold_points_3d(nullptr, fold_, pts.data(), codes->data()), n);
        return pts;
    }

    zface* face1_ = nullptr;
    zface* face2_ = nullptr;
    zfold* fold_ = nullptr;
};

TEST_F(FoldPointsTest, PlainFoldGivesItsEndsPlacedWithTheSecondFace)
{
    face2_->frame.T = {1, 2, 3};
    std::vector<int> codes;
    const auto pts = points(&codes);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_FLOAT_EQ(pts[0].x, 1);
    EXPECT_FLOAT_EQ(pts[1].y, 12);
    EXPECT_FLOAT_EQ(pts[1].z, 3);
    EXPECT_EQ(codes, (std::vector<int>{2, 2}));
}

TEST_F(FoldPointsTest, CurvedFoldGivesTheVerticesOfItsPathsByTheHingeFrame)
{
    curved_record();
    std::vector<int> codes;
    auto pts = points(&codes);
    // Path 0 whole, then path 1 from its second vertex (its first is the
    // junction, path 0's last).
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(codes, (std::vector<int>{100, 101, 102, 111, 112}));
    const float ys[] = {0, 2.5f, 5, 7.5f, 10};
    const float zs[] = {1, 2, 3, 2, 3};
    for (size_t i = 0; i < pts.size(); i++) {
        EXPECT_FLOAT_EQ(pts[i].x, 10) << i;
        EXPECT_FLOAT_EQ(pts[i].y, ys[i]) << i;
        EXPECT_FLOAT_EQ(pts[i].z, zs[i]) << i;
    }

    // A member of a collinear set reads its main fold's path for each row.
    fold_->fold_kind = 2;
    pts = points(&codes);
    EXPECT_EQ(codes, (std::vector<int>{220, 221, 222, 221, 222}));
}

TEST_F(FoldPointsTest, CurvedFaceNotBendingTheFoldGivesItsEnds)
{
    // The first face curved without this fold among its slots: the second,
    // flat, is tested instead and the record's rows are read; with the
    // second curved the same way only the ends are.
    curved_record();
    face1_->curved = curvedface_new();
    std::vector<int> codes;
    EXPECT_EQ(points(&codes).size(), 5u);
    face2_->curved = curvedface_new();
    EXPECT_EQ(points(&codes).size(), 2u);
    EXPECT_EQ(codes, (std::vector<int>{2, 2}));
}

}  // namespace
