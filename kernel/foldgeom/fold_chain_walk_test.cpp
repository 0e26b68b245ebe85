// Tests of the kinematics chain as the fold geometry reads it: steps that
// carry the chain's point, the place of a face, and the walk across faces.

#include "kernel/foldgeom/fold_chain_walk.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/geom/point.h"

namespace {

constexpr float kPi = 3.14159265f;

class FoldChainWalkTest : public Fold3dTest {
protected:
    // A row of n faces (10 x 20 rectangles) joined left to right by folds.
    zfolddesign* row(int n)
    {
        zfolddesign* d = folddesign_new();
        zface* prev = nullptr;
        for (int k = 0; k < n; k++) {
            zface* f = face_new();
            f->outline = rect(10.0f * k, 0, 10, 20);
            face_append(f, &d->faces);
            if (prev) {
                zfold* fold = fold_new();
                fold->face1 = prev;
                fold->face2 = f;
                fold->line_item = line_item(10.0f * k, 0, 10.0f * k, 20, 2);
                fold_set_ends(fold);
                fold->mid = point_mid(fold->end1, fold->end2);
                fold->bend_angle = kPi;
                fold_append(fold, &d->folds);
            }
            prev = f;
        }
        return d;
    }
    // A chain of the model with one entry per point, each entry on the face
    // and fold given (null for none).
    zfoldchain* chain(std::initializer_list<zcoord_tag> points, zcoord_tag carried)
    {
        zfoldchain* c = foldchain_new(static_cast<int32_t>(points.size()));
        int k = 0;
        for (const zcoord_tag& p : points) foldchain_entry_set(&c->entries[k++], nullptr, nullptr, 0, &p);
        c->point = carried;
        c->next = doc_->fold->chains;
        doc_->fold->chains = c;
        return c;
    }
};

TEST_F(FoldChainWalkTest, StepsCarryThePointAndStepBackUndoesThem)
{
    int32_t n = -1;
    EXPECT_EQ(foldchain_first_count(doc_, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(fold_chain_step(doc_, 0, 3), 1);  // no chain: nothing moves

    zfoldchain* c = chain({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {9, 9});
    EXPECT_EQ(foldchain_first_count(doc_, &n), c);
    EXPECT_EQ(n, 4);

    EXPECT_EQ(fold_chain_step(doc_, 0, 2), 2);
    EXPECT_EQ(c->position, 2);
    EXPECT_EQ(c->point.x, 2.0f);               // the last entry reached handed its point on
    EXPECT_EQ(c->entries[1].point.x, 9.0f);    // the carried point went to the first entry passed
    EXPECT_EQ(c->entries[2].point.x, 1.0f);
    EXPECT_EQ(c->entries[0].point.x, 0.0f);    // the entry stepped from is not touched

    EXPECT_EQ(fold_chain_step(doc_, 2, 0), 2);
    const float home[4] = {0, 1, 2, 3};
    for (int k = 0; k < 4; k++) EXPECT_EQ(c->entries[k].point.x, home[k]) << k;
    EXPECT_EQ(c->point.x, 9.0f);

    EXPECT_EQ(fold_chain_step(doc_, 1, 1), 1);
    EXPECT_EQ(fold_chain_step(doc_, -5, 40), 2);  // held within the chain
    EXPECT_EQ(c->position, 3);
    EXPECT_EQ(fold_chain_step(doc_, 7, 3), 1);
}

TEST_F(FoldChainWalkTest, SortPositionPassesHalfTurnsAndCrowdedEntries)
{
    zfolddesign* d = row(6);
    zface* f[6];
    for (int k = 0; k < 6; k++) f[k] = folddesign_face_at(d, k + 1);
    zfold* turned = fold_new();
    turned->bend_angle = -kPi;
    zfold* bent = fold_new();
    bent->bend_angle = 1.0f;
    zfoldchain* c = chain({{0, 0}, {5, 0}, {5.05f, 0}, {6, 0}, {7, 0}, {8, 0}}, {0, 0});
    zfold* half[1] = {turned};
    zfold* mixed[2] = {turned, bent};
    foldchain_entry_set(&c->entries[0], f[0], half, 1, nullptr);   // every fold a half turn
    foldchain_entry_set(&c->entries[1], f[1], nullptr, 0, nullptr);
    foldchain_entry_set(&c->entries[2], f[2], nullptr, 0, nullptr);  // 0.05 from the entry before
    foldchain_entry_set(&c->entries[3], f[3], mixed, 2, nullptr);    // one fold really turns
    foldchain_entry_set(&c->entries[4], f[4], nullptr, 0, nullptr);
    foldchain_entry_set(&c->entries[5], f[5], nullptr, 0, nullptr);
    c->position = 5;  // at the end: the step moves nothing

    struct zcase {
        int face;
        int32_t place;
        bool first, last;
    };
    for (zcase k : {zcase{0, 0, false, false}, zcase{1, 1, true, false}, zcase{2, 0, false, false},
                    zcase{3, 2, false, false}, zcase{5, 4, false, true}}) {
        bool first = true, last = true;
        EXPECT_EQ(face_sort_position(f[k.face], c, d, 0, &first, &last), k.place) << k.face;
        EXPECT_EQ(first, k.first) << k.face;
        EXPECT_EQ(last, k.last) << k.face;
    }
    bool first, last;
    EXPECT_EQ(face_sort_position(f[1], nullptr, d, 0, &first, &last), 0);

    // Standing at the first entry, the step carries the chain's point (0, 0)
    // into entry 1, which then lies 5.05 from entry 2: entry 2 counts too.
    c->position = 0;
    EXPECT_EQ(face_sort_position(f[2], c, d, 0, &first, &last), 2);
    EXPECT_EQ(c->position, 1);
    fold_free(&turned);
    fold_free(&bent);
    folddesign_build_release(&d);
}

TEST_F(FoldChainWalkTest, WalkCrossesFoldsAheadOfTheChainsPoints)
{
    zfolddesign* d = row(3);
    zfoldwalk w{d, folddesign_face_at(d, 1), {0, 10}, {30, 10}, {0, 0}, 0};
    zfacefold out[4];
    EXPECT_EQ(fold_walk_chain(doc_, &w, out, 4), 0);  // no chain: no step moved
    EXPECT_EQ(w.start.x, 0.0f);

    chain({{0, 0}, {5, 10}, {15, 10}, {25, 10}}, {0, 0});
    ASSERT_EQ(fold_walk_chain(doc_, &w, out, 4), 2);
    EXPECT_EQ(out[0].face, folddesign_face_at(d, 1));
    EXPECT_EQ(out[0].fold, d->folds);
    EXPECT_EQ(out[1].face, folddesign_face_at(d, 2));
    EXPECT_EQ(out[1].fold, d->folds->next);
    EXPECT_EQ(w.start.x, 5.0f);
    EXPECT_EQ(w.end.x, 20.0f);   // the last fold's mid point
    EXPECT_NEAR(w.dir.x, 1.0f, 1e-6);
    EXPECT_NEAR(w.length, 15.0f, 1e-5);

    // The capacity bounds what is written.
    fold_chain_step(doc_, 3, 0);
    zfoldwalk v{d, folddesign_face_at(d, 1), {0, 10}, {30, 10}, {0, 0}, 0};
    EXPECT_EQ(fold_walk_chain(doc_, &v, out, 1), 1);
    folddesign_build_release(&d);
}

// The walk's step direction falls back to the end point when the chain's
// point coincides with the previous one as points do: both coordinates less
// than 0.005 apart. A step of 0.004 in x and in y (0.0057 long) coincides,
// so the walk heads for the end point on the right and crosses the right
// fold, not the top fold the tiny diagonal would pick.
TEST_F(FoldChainWalkTest, StepWithinPointToleranceHeadsForTheEndPoint)
{
    zfolddesign* d = folddesign_new();
    zface* f = face_new();
    f->outline = rect(0, 0, 10, 10);
    face_append(f, &d->faces);
    zface* right = face_new();
    right->outline = rect(10, 0, 10, 10);
    face_append(right, &d->faces);
    zface* top = face_new();
    top->outline = rect(0, 10, 10, 10);
    face_append(top, &d->faces);
    auto join = [&](zface* a, zface* b, float x1, float y1, float x2, float y2) {
        zfold* fold = fold_new();
        fold->face1 = a;
        fold->face2 = b;
        fold->line_item = line_item(x1, y1, x2, y2, 2);
        fold_set_ends(fold);
        fold->mid = point_mid(fold->end1, fold->end2);
        fold->bend_angle = kPi;
        fold_append(fold, &d->folds);
        return fold;
    };
    zfold* to_right = join(f, right, 10, 0, 10, 10);  // mid (10, 5)
    zfold* to_top = join(f, top, 2, 10, 10, 10);      // mid (6, 10)

    chain({{0, 0}, {5.004f, 5.004f}}, {0, 0});
    zfoldwalk w{d, f, {5, 5}, {30, 5}, {0, 0}, 0};
    zfacefold out[4];
    ASSERT_GE(fold_walk_chain(doc_, &w, out, 4), 1);
    EXPECT_EQ(out[0].face, f);
    EXPECT_EQ(out[0].fold, to_right);
    EXPECT_NE(out[0].fold, to_top);
    folddesign_build_release(&d);
}

// No fold ahead along the step: the walk retries towards the end point;
// from the right face the same fold leads back to a face already walked,
// where the walk stops.
TEST_F(FoldChainWalkTest, RetriesTowardsTheEndAndStopsAtAWalkedFace)
{
    zfolddesign* d = folddesign_new();
    zface* f = face_new();
    f->outline = rect(0, 0, 10, 10);
    face_append(f, &d->faces);
    zface* right = face_new();
    right->outline = rect(10, 0, 10, 10);
    face_append(right, &d->faces);
    zface* top = face_new();
    top->outline = rect(0, 10, 10, 10);
    face_append(top, &d->faces);
    auto join = [&](zface* a, zface* b, float x1, float y1, float x2, float y2) {
        zfold* fold = fold_new();
        fold->face1 = a;
        fold->face2 = b;
        fold->line_item = line_item(x1, y1, x2, y2, 2);
        fold_set_ends(fold);
        fold->mid = point_mid(fold->end1, fold->end2);
        fold->bend_angle = kPi;
        fold_append(fold, &d->folds);
        return fold;
    };
    zfold* to_right = join(f, right, 10, 0, 10, 10);  // mid (10, 5)
    join(f, top, 2, 10, 10, 10);                       // mid (6, 10)
    chain({{0, 0}, {5, 5}}, {0, 0});
    zfoldwalk w{d, f, {5, 8}, {30, 5}, {0, 0}, 0};  // first step straight down
    zfacefold out[4];
    ASSERT_EQ(fold_walk_chain(doc_, &w, out, 4), 2);
    EXPECT_EQ(out[0].face, f);
    EXPECT_EQ(out[0].fold, to_right);
    EXPECT_EQ(out[1].face, right);
    EXPECT_EQ(out[1].fold, to_right);
    EXPECT_FLOAT_EQ(w.start.x, 5);
    EXPECT_FLOAT_EQ(w.start.y, 5);
    EXPECT_FLOAT_EQ(w.end.x, 10);
    EXPECT_FLOAT_EQ(w.end.y, 5);
    EXPECT_NEAR(w.dir.x, 1, 1e-6);
    EXPECT_NEAR(w.length, 5, 1e-5);
    folddesign_build_release(&d);
}

}  // namespace
