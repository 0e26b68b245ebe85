// The work outline of a face mesh: tiny cut connectors, fold presets under
// items, and an outline shared with the copies of a design.

#include "kernel/fold3d/facemesh_outline.h"

#include "kernel/fold3d/face_contours_test_fixture.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"

namespace {

using FacemeshOutlineTest = FaceContoursTest;

TEST_F(FacemeshOutlineTest, ShortCutBetweenCreaseAndCut)
{
    for (float len : {0.069f, 0.07f}) {
        // The crease extended meets the slanted cut just past its end.
        zitem* outline = line_item(0, 0, 10, 0, 2);
        itemlist_append(&outline, line_item(10, 0, 10, -len, 1));
        itemlist_append(&outline, line_item(10, -len, 9.99f, 20, 1));
        itemlist_append(&outline, line_item(9.99f, 20, 0, 20, 1));
        itemlist_append(&outline, line_item(0, 20, 0, 0, 1));
        facemesh_drop_short_cuts(&outline);
        const bool dropped = len < 0.07f;
        ASSERT_EQ(itemlist_count(outline), dropped ? 4 : 5) << len;
        EXPECT_EQ(outline->type, 2);
        if (dropped) {
            const zcoord_tag e = item_end_point_val(outline);
            const zcoord_tag s = item_start_point_val(outline->link);
            EXPECT_NEAR(e.x, 10.0f, 1e-3);
            EXPECT_NEAR(e.y, 0.0f, 1e-4);
            EXPECT_TRUE(point_same(&e, &s));
        }
        itemlist_free(&outline);
    }
}

TEST_F(FacemeshOutlineTest, PresetUnderAnItem)
{
    zfold* f = add_fold(0, 0, 10, 0);
    f->preset = 0.4f;
    for (float off : {0.49f, 0.5f}) {
        zitem* it = line_item(2, off, 8, off, 1);
        EXPECT_FLOAT_EQ(fold_preset_at_item(design_, it), off < 0.5f ? 0.4f : 0.0f) << off;
        zfold* found = nullptr;
        EXPECT_FLOAT_EQ(fold_nearest_preset(design_, it, &found), off < 0.5f ? 0.4f : 0.0f);
        EXPECT_EQ(found, off < 0.5f ? f : nullptr);
        itemlist_free(&it);
    }
    // Edge folds: types 4 and 9, and with edge folds on, items over presets.
    zitem* outline = line_item(0, 0.1f, 10, 0.1f, 1);
    itemlist_append(&outline, line_item(10, 0, 10, 5, 4));
    itemlist_append(&outline, line_item(10, 5, 0, 5, 9));
    EXPECT_EQ(facemesh_count_edge_folds(design_, outline), 2);
    design_->has_edge_folds = 1;
    EXPECT_EQ(facemesh_count_edge_folds(design_, outline), 3);
    itemlist_free(&outline);
}

TEST_F(FacemeshOutlineTest, SharedOutlineIsFreedOnceBySource)
{
    zfoldmodel* model = doc_->fold;
    ASSERT_NE(model, nullptr);
    zfolddesign* copies[2] = {folddesign_new(), folddesign_new()};
    design_->source_design = design_;
    face_->outline = rect(0, 0, 10, 10);
    design_->next = copies[0];
    copies[0]->next = copies[1];
    for (zfolddesign* c : copies) {
        c->source_design = design_;
        c->faces = face_new();
    }
    model->designs = design_;
    facemesh_share_outline(doc_, design_, face_);
    for (zfolddesign* c : copies) {
        EXPECT_EQ(c->faces->outline, face_->outline);
        EXPECT_EQ(c->faces->outline_shared, 1);
    }
    // Release one copy, the source, then the other copy.
    face_outline_free(copies[0]->faces);
    face_outline_free(face_);
    face_outline_free(copies[1]->faces);
    EXPECT_EQ(face_->outline, nullptr);
    EXPECT_EQ(copies[1]->faces->outline, nullptr);
    model->designs = nullptr;
    design_->next = nullptr;
    zfolddesign* chain = copies[0];
    folddesignlist_free(&chain, 0);
}

}  // namespace
