// Tests of the fold-model build: folds from creases, faces walked on both
// sides, the clean-up and the driver's statuses, on regions drawn here.

#include "kernel/fold3d/fold_build.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/loop.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"

namespace {

class FoldBuildTest : public Fold3dTest {
protected:
    void TearDown() override
    {
        folddesign_build_release(&design_);
        itemlist_free(&curved_);
        itemlist_free(&collected_);
        Fold3dTest::TearDown();
    }
    zitemtree* region(zitem* items)
    {
        zitemtree* r = nullptr;
        section_build(doc_, items, 0, &r);
        section_name_insert(r, "R", 500, doc_->root);
        return r;
    }
    int32_t build(zitemtree* r, zdoc_tag* ws = nullptr, int32_t mode = 0)
    {
        design_ = folddesign_new();
        design_->design_no = 1;
        zgaprec gap{1.5625f, 0, 8.0f, 0.5f};
        ztransform_tag t{};
        int16_t oc = 0, ic = 0;
        return fold_build_model(ws, doc_, 0, r, 1, nullptr, nullptr, nullptr, design_, &t, mode, &gap, &oc, &ic,
                                &curved_, &collected_);
    }
    zfolddesign* design_ = nullptr;
    zitem* curved_ = nullptr;
    zitem* collected_ = nullptr;
};

zitem* with(zitem* list, zitem* more)
{
    itemlist_concat(more, &list);
    return list;
}

TEST_F(FoldBuildTest, RectangleWithOneCreaseGivesOneFoldAndTwoFaces)
{
    zitemtree* r = region(with(rect(0, 0, 100, 50), line_item(50, 0, 50, 50, 2)));
    ASSERT_EQ(build(r), FOLD_BUILD_OK);
    EXPECT_EQ(design_->nfolds, 1);
    EXPECT_EQ(design_->nfaces, 2);
    ASSERT_NE(design_->folds, nullptr);
    zfold* f = design_->folds;
    EXPECT_FLOAT_EQ(f->bend_angle, geom_pi);
    EXPECT_EQ(f->hinge_state, 0);
    ASSERT_NE(f->face1, nullptr);
    ASSERT_NE(f->face2, nullptr);
    EXPECT_NE(f->face1, f->face2);
    for (zface* face = design_->faces; face; face = face->next) {
        EXPECT_EQ(itemlist_count(face->outline), 4);
        EXPECT_NEAR(path_signed_area(face->outline), 2500.0, 1e-2);
    }
}
}  // namespace
