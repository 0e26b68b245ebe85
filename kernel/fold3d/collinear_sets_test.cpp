// Tests of the collinear fold sets and of the bundles of folds between the
// same two faces: a set at a face with a curved crease and its merged line,
// no set without one, locked bundles and the fold kept as hinge, duplicates,
// and the removal of short kinks from fold lines.

#include "kernel/fold3d/collinear_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_bundles.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/segment.h"

namespace {

class CollinearSetTest : public Fold3dTest {};

// A panel with two straight creases on its top edge against two flaps and,
// when asked, a curved crease on its bottom edge.
struct PanelWithFlaps {
    FoldDesignBuilder b;
    zface* panel;
    zface* flap_left;
    zface* flap_right;
    zfold* left;
    zfold* right;
    explicit PanelWithFlaps(bool curved)
    {
        panel = b.face(0, 0, 100, 50);
        flap_left = b.face(0, 50, 35, 30);
        flap_right = b.face(60, 50, 40, 30);
        zface* below = b.face(0, -30, 100, 30);
        left = b.fold(panel, flap_left, 0, 50, 35, 50);
        right = b.fold(panel, flap_right, 60, 50, 100, 50);
        zfold* bottom = b.fold(panel, below, 0, 0, 100, 0);
        if (curved) {
            // A shallow arc bulging 5 below the panel's edge.
            zgeomline_tag& seg = item_as_line(bottom->line_item)->seg;
            seg.centre = {50, 247.5f};
            seg.radius = 252.5f;
            seg.sweep = 2.0f * std::asin(50.0f / 252.5f);
            seg.length = seg.radius * seg.sweep;
            bottom->mid = {50, -5};
            bottom->edge_kind = 2;
        }
    }
};

}  // namespace

TEST_F(CollinearSetTest, CreasesOnOneLineAtAFaceWithACurvedCreaseFormOneSet)
{
    PanelWithFlaps p(true);
    folddesign_collinear_sets(p.b.d);
    EXPECT_EQ(p.right->fold_kind, 1);   // the longer crease is the main fold
    EXPECT_EQ(p.left->fold_kind, 2);
    EXPECT_EQ(p.flap_right->kind, 1);
    EXPECT_EQ(p.flap_left->kind, 2);
    EXPECT_EQ(p.left->common_face, p.panel);
    EXPECT_EQ(p.left->other_face, p.flap_left);
    EXPECT_EQ(p.left->merged_line, nullptr);
    // The merged line runs from 100 to 0 with a line-type-0 bridge over the gap.
    const zitem* m = p.right->merged_line;
    ASSERT_NE(m, nullptr);
    std::vector<const zitem*> items;
    for (const zitem* it = m; it; it = it->link) items.push_back(it);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->type, 0);
    zcoord_tag s, e;
    item_end_points(items[1], &s, &e);
    EXPECT_NEAR(s.x, 60.0f, 1e-4f);
    EXPECT_NEAR(e.x, 35.0f, 1e-4f);
    item_start_point(items[0], &s);
    item_end_point(items[2], &e);
    EXPECT_NEAR(s.x, 100.0f, 1e-4f);
    EXPECT_NEAR(e.x, 0.0f, 1e-4f);
    EXPECT_NE(p.right->edge_kind, 2);
}

TEST_F(CollinearSetTest, NoSetWithoutACurvedCrease)
{
    PanelWithFlaps p(false);
    folddesign_collinear_sets(p.b.d);
    for (zfold* f = p.b.d->folds; f; f = f->next) {
        EXPECT_EQ(f->fold_kind, 0);
        EXPECT_EQ(f->merged_line, nullptr);
    }
}

TEST_F(CollinearSetTest, DuplicateFoldWithTheHigherStateIsRemoved)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(0, 50, 50, 50);
    zfold* keep = b.fold(a, c, 0, 50, 50, 50);
    zfold* twin = b.fold(a, c, 0, 50, 50, 50);
    twin->hinge_state = 1;
    keep->hinge_state = 0;
    folddesign_merge_duplicate_folds(b.d);
    EXPECT_EQ(b.d->folds, keep);
    EXPECT_EQ(keep->next, nullptr);
    EXPECT_EQ(b.d->nfolds, 1);
}

TEST_F(CollinearSetTest, BoxCornerJoinedTwiceIsLocked)
{
    // Two non-parallel folds between the same faces: not merged; the longer
    // stays the hinge, unless exactly one of them has line type 2.
    struct Case {
        int long_type, short_type;
        bool long_kept;
    };
    for (const Case& c : {Case{3, 3, true}, Case{3, 2, false}, Case{2, 2, true}}) {
        FoldDesignBuilder b;
        zface* a = b.face(0, 0, 50, 50);
        zface* w = b.face(0, 50, 50, 30);
        zfold* lng = b.fold(a, w, 0, 50, 50, 50, c.long_type);
        zfold* sht = b.fold(a, w, 50, 50, 50, 80, c.short_type);
        folddesign_merge_parallel_folds(doc_, b.d);
        zfold* kept = c.long_kept ? lng : sht;
        zfold* locked = c.long_kept ? sht : lng;
        EXPECT_EQ(kept->hinge_state, 0) << c.long_type << c.short_type;
        EXPECT_EQ(kept->no_hinge, 0);
        EXPECT_EQ(locked->hinge_state, 1);
        EXPECT_EQ(locked->no_hinge, 1);
        EXPECT_EQ(lng->line_item->link, nullptr);   // nothing merged
    }
}

TEST_F(CollinearSetTest, ShortKinkBeforeALongItemIsRemoved)
{
    // A 1.5 mm stub at a right-angle kink between a 20 mm and a 30 mm item is
    // taken out and its neighbours meet at its mid point; a 2 mm stub stays
    // (3 x 2 = 6 exceeds 5).
    for (float stub : {1.5f, 2.0f}) {
        FoldDesignBuilder b;
        zface* a = b.face(0, -20, 60, 20);
        zface* c = b.face(0, 5, 60, 20);
        zfold* f = b.fold(a, c, 0, 0, 20, 0);
        itemlist_append(&f->line_item, FoldDesignBuilder::line(20, 0, 20, stub, 2));
        itemlist_append(&f->line_item, FoldDesignBuilder::line(20, stub, 50, stub, 2));
        folds_remove_kinks(b.d);
        int n = 0;
        for (const zitem* it = f->line_item; it; it = it->link) n++;
        if (stub < 2.0f) {
            ASSERT_EQ(n, 2);
            zcoord_tag e, s;
            item_end_point(f->line_item, &e);
            item_start_point(f->line_item->link, &s);
            EXPECT_NEAR(e.x, 20.0f, 1e-5f);
            EXPECT_NEAR(e.y, stub / 2, 1e-5f);
            EXPECT_NEAR(s.y, stub / 2, 1e-5f);
        } else {
            EXPECT_EQ(n, 3);
        }
    }
}

TEST_F(CollinearSetTest, FullRebuildFromThePanelWalksTheSetAsHinges)
{
    PanelWithFlaps p(true);
    folddesign_set_base_face(doc_, p.b.d, p.panel, 2);
    EXPECT_EQ(p.right->fold_kind, 1);
    EXPECT_EQ(p.left->fold_kind, 2);
    EXPECT_EQ(p.b.d->nfolds, 3);
    for (zfold* f = p.b.d->folds; f; f = f->next) {
        EXPECT_EQ(f->hinge_state, 0);
        EXPECT_EQ(f->face1, p.panel);
    }
    for (zface* f = p.b.d->faces; f; f = f->next) EXPECT_EQ(f->visited, 1);
}
