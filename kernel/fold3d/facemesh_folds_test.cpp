// Tests of the folds of a face mesh: the fold list of a face, band strips
// measured against one fold line or between two nearly as near, and the
// bend strips of vertices inside a crease band up to its width.

#include "kernel/fold3d/facemesh_folds.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/point_tree.h"

namespace {

class FacemeshFoldsTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = add_design(2);
        design_->caliper = 0.5f;
        face_ = design_->faces;
        face_->mesh = facemesh_new();
    }
    void TearDown() override
    {
        contourlist_free(&contours_);
        pointtree_free(&tree_);
        Fold3dTest::TearDown();
    }
    // A crease of the type along x = x0 from y0 to y1 on the first face
    // (and the second when given).
    zfold* add_fold(float x0, float y0, float x1, float y1, zface* other = nullptr, int type = 2)
    {
        zfold* f = fold_new();
        f->line_item = line_item(x0, y0, x1, y1, type);
        f->end1 = {x0, y0};
        f->end2 = {x1, y1};
        f->mid = {(x0 + x1) / 2, (y0 + y1) / 2};
        f->face1 = face_;
        f->face2 = other;
        zfold** slot = &design_->folds;
        while (*slot)
            slot = &(*slot)->next;
        *slot = f;
        return f;
    }
    // Flat points and one band strip over the first six of them.
    void mesh_points(const std::vector<zcoord_tag>& pts)
    {
        zfacemesh* m = face_->mesh;
        m->nflat = static_cast<int32_t>(pts.size());
        m->points = static_cast<zcoord_tag*>(std::malloc(sizeof(zcoord_tag) * pts.size()));
        m->pervertex = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) {
            m->points[i] = pts[i];
            m->pervertex[i] = i < 6 ? 0 : -1;
        }
        m->nband = 1;
        m->band_strips = static_cast<zstrip*>(std::calloc(1, sizeof(zstrip)));
        for (int k = 0; k < 6; ++k)
            m->band_strips[0].v[k] = k;
        m->band_strips[0].partner = -1;
        tree_ = point_boxtree_build(m->points, m->nflat, m->nflat + 4);
    }

    zfolddesign* design_ = nullptr;
    zface* face_ = nullptr;
    zcontour* contours_ = nullptr;
    zpointtree tree_{};
};

// The six stations of a band strip along y = 5 leaving the fold at x.
std::vector<zcoord_tag> band_row(float x, float sign)
{
    std::vector<zcoord_tag> v;
    for (int k = 0; k < 6; ++k)
        v.push_back({x + sign * 0.1f * k, 5});
    return v;
}

}  // namespace

TEST_F(FacemeshFoldsTest, FoldListHoldsTheFacesFoldsInChainOrder)
{
    zface* second = face_->next;
    zfold* a = add_fold(10, 0, 10, 20, second);
    zfold* other = add_fold(20, 0, 20, 20);
    other->face1 = second;
    zfold* b = add_fold(0, 20, 0, 0);
    zfacemesh* m = face_->mesh;
    ASSERT_EQ(facemesh_fold_list(design_, face_, m), 2);
    EXPECT_EQ(m->nfolds, 2);
    EXPECT_EQ(m->folds[0], a);
    EXPECT_EQ(m->folds[1], b);
    EXPECT_EQ(m->folds[2], nullptr);
    EXPECT_EQ(facemesh_fold_list(design_, face_, m), 1);
}

// A strip beside one fold line takes its foot on the line and the line's
// outward normal (the right edge runs up the outline).
TEST_F(FacemeshFoldsTest, BandStripBesideOneFoldLine)
{
    add_fold(10, 0, 10, 20);
    add_fold(0, 0, 0, 20);
    mesh_points(band_row(9.5f, -1));
    ASSERT_EQ(facemesh_fold_edges(design_, face_), 2);
    const zstrip& s = face_->mesh->band_strips[0];
    EXPECT_EQ(s.fold, 0);
    EXPECT_EQ(s.fold2, -1);
    EXPECT_EQ(s.type, 2);
    EXPECT_FLOAT_EQ(s.foot.x, 10.0f);
    EXPECT_FLOAT_EQ(s.foot.y, 5.0f);
    EXPECT_NEAR(s.dir.x, 1.0f, 1e-6);
    EXPECT_NEAR(s.dir.y, 0.0f, 1e-6);
    ASSERT_GT(face_->mesh->crease_offsets.o[1], 0.0f);
    EXPECT_NEAR(s.value, 0.6f / face_->mesh->crease_offsets.o[1], 1e-4);
}

// Between two fold lines 0.01 apart in distance the strip is ambiguous: it
// takes its own first vertex as foot and runs from its second vertex to its
// first.
TEST_F(FacemeshFoldsTest, AmbiguousBandStripUsesItsOwnVertex)
{
    add_fold(10, 0, 10, 20);
    add_fold(10.01f, 0, 10.01f, 20);
    mesh_points(band_row(9.5f, 1));
    ASSERT_EQ(facemesh_fold_edges(design_, face_), 2);
    const zstrip& s = face_->mesh->band_strips[0];
    EXPECT_EQ(s.fold, 0);
    EXPECT_EQ(s.fold2, 1);
    EXPECT_FLOAT_EQ(s.foot.x, 9.5f);
    EXPECT_FLOAT_EQ(s.foot.y, 5.0f);
    EXPECT_NEAR(s.dir.x, -1.0f, 1e-6);
    EXPECT_NEAR(s.dir.y, 0.0f, 1e-6);
}

TEST_F(FacemeshFoldsTest, WithoutFoldsTheBandStripsGo)
{
    mesh_points(band_row(9.5f, -1));
    EXPECT_EQ(facemesh_fold_edges(design_, face_), 0);
    EXPECT_EQ(face_->mesh->nband, 0);
}

// Vertices of a bend contour beside the left edge's fold (its normal is
// the right one of its own line): one 0.004 inside the band's last 0.005 gets a strip, one at
// width - 0.005 none, one on the fold line the coordinate 0, one half way
// between the second and third stations 1.5.
TEST_F(FacemeshFoldsTest, BendStripsInsideTheBandWidth)
{
    add_fold(0, 0, 0, 20);
    zcreaseprofile prof{};
    crease_profile_offsets(design_, 2, nullptr, &prof);
    std::vector<zcoord_tag> pts = band_row(0, 1);
    const float inside = prof.w - 0.009f, at_limit = prof.w - 0.005f, middle = (prof.o[1] + prof.o[2]) / 2;
    pts.push_back({inside, 8});    // 6
    pts.push_back({at_limit, 9});  // 7
    pts.push_back({0, 10});        // 8
    pts.push_back({middle, 11});   // 9
    mesh_points(pts);
    ASSERT_EQ(facemesh_fold_edges(design_, face_), 1);
    zitem* items = nullptr;
    for (int i : {0, 6, 7, 8, 9}) {
        const int j = i == 9 ? 0 : (i == 0 ? 6 : i + 1);
        itemlist_append(&items, line_item(pts[i].x, pts[i].y, pts[j].x, pts[j].y));
    }
    zcontour* c = contour_new();
    c->kind = 3;
    c->items = items;
    contourlist_append(c, &contours_);
    std::vector<zstrip> out(static_cast<size_t>(tree_.count));
    ASSERT_EQ(facemesh_bend_records(design_, face_, contours_, &tree_, face_->outline, out.data()), 3);
    const int32_t* pv = face_->mesh->pervertex;
    EXPECT_EQ(out[0].v[0], 6);
    EXPECT_EQ(out[1].v[0], 8);
    EXPECT_EQ(out[2].v[0], 9);
    EXPECT_EQ(pv[6], 1);
    EXPECT_EQ(pv[7], -1);
    EXPECT_EQ(pv[8], 2);
    EXPECT_EQ(pv[9], 3);
    EXPECT_GT(out[0].value, 3.0f);
    EXPECT_FLOAT_EQ(out[1].value, 0.0f);
    EXPECT_NEAR(out[2].value, 1.5f, 1e-4);
    EXPECT_FLOAT_EQ(out[2].foot.x, 0.0f);
    EXPECT_NEAR(out[2].dir.x, 1.0f, 1e-6);
    EXPECT_EQ(out[2].fold, 0);
    EXPECT_EQ(out[2].fold2, -1);
}

// A vertex outside the face, or a face without bend contours, gets none.
TEST_F(FacemeshFoldsTest, NoBendStripsOutsideOrWithoutBendContours)
{
    add_fold(0, 0, 0, 20);
    std::vector<zcoord_tag> pts = band_row(0, 1);
    pts.push_back({-0.05f, 8});
    mesh_points(pts);
    facemesh_fold_edges(design_, face_);
    zcontour* c = contour_new();
    c->kind = 0;
    c->items = line_item(0, 5, -0.05f, 8);
    itemlist_append(&c->items, line_item(-0.05f, 8, 0, 5));
    contourlist_append(c, &contours_);
    std::vector<zstrip> out(static_cast<size_t>(tree_.count));
    EXPECT_EQ(facemesh_bend_records(design_, face_, contours_, &tree_, face_->outline, out.data()), 0);
    c->kind = 3;
    EXPECT_EQ(facemesh_bend_records(design_, face_, contours_, &tree_, face_->outline, out.data()), 0);
    EXPECT_EQ(face_->mesh->pervertex[6], -1);
}
