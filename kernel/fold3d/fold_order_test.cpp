// Tests of the base face and fold order: the breadth-first walk and its
// hinge states, short folds, loops, re-rooting, edge folds with presets, and
// the turning test of a fold against its two faces.

#include "kernel/fold3d/fold_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/segment.h"

namespace {

class FoldOrderTest : public Fold3dTest {};

std::vector<zfold*> chain_of(const zfolddesign* d)
{
    std::vector<zfold*> v;
    for (zfold* f = d->folds; f; f = f->next) v.push_back(f);
    return v;
}

std::vector<zfold*> work_of(const zfolddesign* d)
{
    std::vector<zfold*> v;
    for (zfold* f = d->fold_work; f; f = f->work_next) v.push_back(f);
    return v;
}

}  // namespace

TEST_F(FoldOrderTest, DesignWithoutFoldsWalksNothing)
{
    FoldDesignBuilder b;
    zface* base = b.face(0, 0, 50, 50);
    b.face(60, 0, 50, 50);
    folddesign_set_base_face(doc_, b.d, base, 2);
    EXPECT_EQ(b.d->nfolds, 0);
    EXPECT_EQ(b.d->fold_work, nullptr);
    EXPECT_EQ(b.d->base_face, base);
    EXPECT_EQ(base->visited, 1);
    EXPECT_EQ(b.d->order_built, 0);
}

TEST_F(FoldOrderTest, CrossShapedBoxWalksFourHingesBreadthFirst)
{
    // Base 100 x 100 with a wall on each side; the folds are drawn so that
    // the base is the second face of two of them.
    FoldDesignBuilder b;
    zface* wall_n = b.face(0, 100, 100, 50);
    zface* base = b.face(0, 0, 100, 100);
    zface* wall_e = b.face(100, 0, 50, 100);
    zface* wall_s = b.face(0, -50, 100, 50);
    zface* wall_w = b.face(-50, 0, 50, 100);
    zfold* fn = b.fold(wall_n, base, 0, 100, 100, 100);
    zfold* fe = b.fold(base, wall_e, 100, 0, 100, 100);
    zfold* fs = b.fold(base, wall_s, 0, 0, 100, 0);
    zfold* fw = b.fold(wall_w, base, 0, 100, 0, 0);
    folddesign_set_base_face(doc_, b.d, base, 2);
    EXPECT_EQ(chain_of(b.d), (std::vector<zfold*>{fn, fe, fs, fw}));
    EXPECT_EQ(work_of(b.d), chain_of(b.d));
    EXPECT_EQ(b.d->nfolds, 4);
    for (zfold* f : {fn, fe, fs, fw}) {
        EXPECT_EQ(f->hinge_state, 0);
        EXPECT_EQ(f->face1, base);
    }
    // Swapping keeps the line: the base's folds run on from their new end1.
    EXPECT_FLOAT_EQ(fn->end1.x, 100.0f);
    EXPECT_FLOAT_EQ(fn->dir.x, -1.0f);
    for (zface* w : {wall_n, wall_e, wall_s, wall_w}) EXPECT_EQ(w->visited, 1);
    EXPECT_EQ(b.d->order_built, 1);
    EXPECT_EQ(b.d->order_rebuilt, 1);
    EXPECT_EQ(b.d->fold_groups, nullptr);
}

TEST_F(FoldOrderTest, ShortFoldTakenFirstIsNoHinge)
{
    // Two faces joined by a 1 mm fold (drawn first) and a 40 mm fold: the
    // short one is taken first, becomes state 1, and the face is reached
    // through the long one.
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(0, 50, 50, 50);
    zfold* tiny = b.fold(a, c, 0, 50, 1, 50);
    zfold* lng = b.fold(a, c, 5, 50, 45, 50);
    b.d->caliper = -1.0f;   // 2 x caliper + 3 = 1: the tiny fold is not sorted last
    zfold* queue = nullptr;
    zfold* chain = b.d->folds;
    b.d->folds = nullptr;
    a->visited = 1;
    folds_take_at_face(b.d, 1, a, &chain, &queue);
    b.d->folds = chain;
    ASSERT_EQ(queue, tiny);
    folddesign_walk_folds(doc_, b.d, 1, 1, &queue);
    EXPECT_EQ(tiny->hinge_state, 1);
    EXPECT_EQ(lng->hinge_state, 0);
    EXPECT_EQ(c->visited, 1);
    b.d->folds = b.d->walk_output;
    b.d->walk_output = nullptr;
}

TEST_F(FoldOrderTest, FoldsUnderTwiceCaliperPlusThreeGoLast)
{
    // caliper 0.5: folds shorter than 4 move behind the longer ones, in order.
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 100, 100);
    zface* n = b.face(0, 100, 100, 50);
    zface* e = b.face(100, 0, 50, 100);
    zface* s = b.face(0, -50, 100, 50);
    zfold* short1 = b.fold(a, n, 0, 100, 3.5f, 100);
    zfold* long1 = b.fold(a, e, 100, 0, 100, 100);
    zfold* short2 = b.fold(a, s, 0, 0, 3, 0);
    zfold* long2 = b.fold(a, n, 10, 100, 90, 100);
    zfold* four = b.fold(a, s, 10, 0, 14, 0);   // 4 is not below 4: stays
    zfold* list = b.d->folds;
    foldlist_short_last(b.d, &list);
    b.d->folds = list;
    EXPECT_EQ(chain_of(b.d), (std::vector<zfold*>{long1, long2, four, short1, short2}));
}

TEST_F(FoldOrderTest, RingClosingFoldIsNotWalkedThrough)
{
    // Four faces around a point, each joined to the next: the fold that
    // reaches a face a second time closes the ring.
    FoldDesignBuilder b;
    zface* f0 = b.face(0, 0, 50, 50);
    zface* f1 = b.face(50, 0, 50, 50);
    zface* f2 = b.face(50, 50, 50, 50);
    zface* f3 = b.face(0, 50, 50, 50);
    b.fold(f0, f1, 50, 0, 50, 50);
    b.fold(f1, f2, 100, 50, 50, 50);
    b.fold(f2, f3, 50, 100, 50, 50);
    b.fold(f3, f0, 0, 50, 50, 50);
    folddesign_set_base_face(doc_, b.d, f0, 2);
    int hinges = 0, closing = 0;
    for (zfold* f : chain_of(b.d)) {
        if (f->hinge_state == 0) hinges++;
        if (f->hinge_state == 1 || f->hinge_state == 2) closing++;
    }
    EXPECT_EQ(hinges, 3);
    EXPECT_EQ(closing, 1);
    const zfold* last = chain_of(b.d).back();
    EXPECT_NE(last->hinge_state, 0);
}

TEST_F(FoldOrderTest, ReRootKeepsHingesAndTurnsThemTowardsTheNewBase)
{
    // A strip of three faces a - m - c: from a, then from c.
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* m = b.face(50, 0, 50, 50);
    zface* c = b.face(100, 0, 50, 50);
    zfold* am = b.fold(a, m, 50, 0, 50, 50);
    zfold* mc = b.fold(m, c, 100, 0, 100, 50);
    folddesign_set_base_face(doc_, b.d, a, 2);
    EXPECT_EQ(chain_of(b.d), (std::vector<zfold*>{am, mc}));
    folddesign_set_base_face(doc_, b.d, c, 0);
    EXPECT_EQ(chain_of(b.d), (std::vector<zfold*>{mc, am}));
    EXPECT_EQ(mc->face1, c);
    EXPECT_EQ(am->face1, m);
    EXPECT_EQ(am->hinge_state, 0);
    EXPECT_EQ(mc->hinge_state, 0);
    EXPECT_EQ(b.d->base_face, c);
}

TEST_F(FoldOrderTest, PresetFoldWithOnlySecondFaceIsReversedAndLast)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(50, 0, 50, 50);
    zfold* edge = b.fold(nullptr, a, 0, 0, 0, 50);
    edge->preset = 1.2f;
    edge->angle_f = 0.5f;
    zfold* hinge = b.fold(a, c, 50, 0, 50, 50);
    folddesign_set_base_face(doc_, b.d, a, 2);
    EXPECT_EQ(chain_of(b.d), (std::vector<zfold*>{hinge, edge}));
    EXPECT_EQ(edge->face1, a);
    EXPECT_EQ(edge->face2, nullptr);
    EXPECT_FLOAT_EQ(edge->end1.y, 50.0f);
    EXPECT_FLOAT_EQ(edge->angle_f, -0.5f);
    EXPECT_EQ(b.d->has_edge_folds, 1);
}

TEST_F(FoldOrderTest, GroupPriorityKeepsEqualOrder)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(50, 0, 50, 50);
    zface* e = b.face(0, 50, 50, 50);
    zfold* f1 = b.fold(a, c, 50, 0, 50, 20);
    zfold* f2 = b.fold(a, e, 0, 50, 50, 50);
    zfold* f3 = b.fold(a, c, 50, 30, 50, 50);
    zfold* f4 = b.fold(a, e, 0, 60, 50, 60);
    zfold* pair[2] = {f3, f1};
    zface* faces[2] = {a, c};
    foldgroup_new(b.d, nullptr, 0, pair, faces, 2, 0);
    zfold* tri[3] = {f2, f4, f1};
    zface* tfaces[3] = {a, e, c};
    foldgroup_new(b.d, nullptr, 5, tri, tfaces, 3, 0);
    EXPECT_EQ(fold_group_priority(b.d, f1), 9);
    EXPECT_EQ(fold_group_priority(b.d, f2), 6);
    EXPECT_EQ(fold_group_priority(b.d, f4), 7);
    zfold* list = b.d->folds;
    b.d->folds = nullptr;
    foldlist_sort_by_group(b.d, &list);
    b.d->folds = list;
    EXPECT_EQ(chain_of(b.d), (std::vector<zfold*>{f1, f3, f4, f2}));
}

TEST_F(FoldOrderTest, TurningTestTurnsAFoldWhoseFirstFaceIsOnTheRight)
{
    // Running left to right with the first panel below, the panel lies on the
    // right of travel (the left normal of (1, 0) points up): the fold is
    // turned, and then runs right to left with the panel on its left.
    FoldDesignBuilder b;
    zface* below = b.face(0, 0, 50, 50);
    zface* above = b.face(0, 50, 50, 50);
    zfold* f = b.fold(below, above, 0, 50, 50, 50);
    f->angle_f = 0.7f;
    EXPECT_EQ(fold_needs_turning(f), 1);
    fold_orient(f);
    EXPECT_FLOAT_EQ(f->end1.x, 50.0f);
    EXPECT_FLOAT_EQ(f->dir.x, -1.0f);
    EXPECT_FLOAT_EQ(f->angle_f, -0.7f);
    EXPECT_EQ(f->face1, below);
    EXPECT_EQ(fold_needs_turning(f), 0);
    zcoord_tag s;
    item_start_point(f->line_item, &s);
    EXPECT_FLOAT_EQ(s.x, 50.0f);
    // Faces overlapping at both test distances decide nothing.
    zfold* g = b.fold(below, below, 0, 25, 50, 25);
    EXPECT_EQ(fold_needs_turning(g), 0);
}

// The test point comes from the mid point of every item of the fold's line
// that lies on both outlines, a bezier as well as a line: a fold drawn as a
// straight bezier along the panels' common edge, whose stored mid point lies
// off both panels, is tested at the bezier's mid point and needs turning.
TEST_F(FoldOrderTest, TurningTestTakesTheMidPointOfABezier)
{
    FoldDesignBuilder b;
    zface* below = b.face(0, 0, 50, 50);
    zface* above = b.face(0, 50, 50, 50);
    zfold* f = b.fold(below, above, 0, 50, 50, 50);
    itemlist_free(&f->line_item);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    auto* bez = static_cast<zbezier*>(it);
    bez->start = {0, 50};
    bez->control1 = {15, 50};
    bez->control2 = {35, 50};
    bez->end = {50, 50};
    f->line_item = it;
    f->mid = {200, 200};
    EXPECT_EQ(fold_needs_turning(f), 1);
}

// An item of the fold's line whose mid point lies exactly 0.05 off both
// panels' outlines still lies within 0.05 of them and gives the test point:
// with the stored mid point far off both panels, only that item's mid point
// can decide, and it finds the first panel on the right.
TEST_F(FoldOrderTest, TurningTestTakesAnItemExactlyAtTheTolerance)
{
    FoldDesignBuilder b;
    zface* below = b.face(0, -50, 50, 50);
    zface* above = b.face(0, 0, 50, 50);
    zfold* f = b.fold(below, above, 0, 0.05f, 50, 0.05f);
    f->mid = {200, 200};
    const zcoord_tag m{25, 0.05f};
    ASSERT_EQ(itemlist_min_dist(&m, below->outline), 0.05f);
    ASSERT_EQ(itemlist_min_dist(&m, above->outline), 0.05f);
    EXPECT_EQ(fold_needs_turning(f), 1);
    // Just past the tolerance the item is not taken, and nothing decides.
    zfold* g = b.fold(below, above, 0, 0.06f, 50, 0.06f);
    g->mid = {200, 200};
    EXPECT_EQ(fold_needs_turning(g), 0);
}

TEST_F(FoldOrderTest, TurningTestWithOneFaceRenewsOnlyTheDirection)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zfold* f = b.fold(nullptr, a, 50, 50, 0, 50);
    f->dir = {0, 0};
    EXPECT_EQ(fold_needs_turning(f), 0);
    fold_orient(f);
    EXPECT_FLOAT_EQ(f->dir.x, -1.0f);
    EXPECT_FLOAT_EQ(f->end1.x, 50.0f);
}

TEST_F(FoldOrderTest, FaceBetweenTwoMainFoldsBridgesItsPartner)
{
    // Strip p lies between the main folds a (y = 0) and b (y = 50) of two
    // collinear sets; q lies between their secondary members x and y. p
    // becomes kind 3, q kind 4 mapped through p, and x is locked.
    FoldDesignBuilder bld;
    zface* below = bld.face(0, -30, 200, 30);
    zface* p = bld.face(0, 0, 80, 50);
    zface* q = bld.face(120, 0, 80, 50);
    zface* above = bld.face(0, 50, 200, 30);
    zfold* a = bld.fold(below, p, 0, 0, 80, 0);
    zfold* b = bld.fold(p, above, 80, 50, 0, 50);
    zfold* x = bld.fold(below, q, 120, 0, 200, 0);
    zfold* y = bld.fold(q, above, 200, 50, 120, 50);
    a->fold_kind = b->fold_kind = 1;
    x->fold_kind = y->fold_kind = 2;
    a->merged_line = FoldDesignBuilder::line(0, 0, 200, 0, 2);
    b->merged_line = FoldDesignBuilder::line(200, 50, 0, 50, 2);
    p->kind = 1;
    q->kind = 2;
    EXPECT_EQ(fold_nearest_main(bld.d, x), a);
    EXPECT_EQ(fold_nearest_main(bld.d, y), b);
    EXPECT_EQ(folddesign_mark_bridged_faces(bld.d), 1);
    EXPECT_EQ(p->kind, 3);
    EXPECT_EQ(q->kind, 4);
    EXPECT_EQ(a->fold_kind, 3);
    EXPECT_EQ(b->fold_kind, 3);
    EXPECT_EQ(x->fold_kind, 4);
    EXPECT_EQ(x->hinge_state, 1);
    EXPECT_EQ(x->no_hinge, 1);
    EXPECT_EQ(y->fold_kind, 4);
    EXPECT_EQ(y->hinge_state, 0);

    // Members of one set are hinges together: y's set has a hinge (b), so a
    // locked member of it becomes a hinge again; unlocking kinds 3 and 4
    // clears every lock.
    y->fold_kind = 2;
    y->hinge_state = 1;
    folddesign_spread_hinges(bld.d);
    EXPECT_EQ(y->hinge_state, 0);
    folds_unlock_kind34(bld.d);
    EXPECT_EQ(x->hinge_state, 0);
    EXPECT_EQ(x->no_hinge, 0);
}
