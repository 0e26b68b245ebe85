// Tests of the base-face change: the current base face chosen again on the
// head of a set of several designs, a first change on a design without a
// base face, a whole-set change that lays every fold flat, and one that
// attaches the glue areas left pending.

#include "kernel/fold3d/base_face_change.h"

#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_joints_test_check.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class BaseFaceChangeTest : public Fold3dTest {
protected:
    // Two panels side by side with a fold between them at x = 10.
    static void two_panels(FoldDesignBuilder& b, float angle)
    {
        zface* a = b.face(0, 0, 10, 20);
        zface* c = b.face(10, 0, 10, 20);
        zfold* f = b.fold(a, c, 10, 0, 10, 20);
        f->bend_angle = angle;
    }
    // The designs made the model's chain and the latest set-up's.
    void chain(std::initializer_list<FoldDesignBuilder*> designs)
    {
        zfolddesign** at = &doc_->fold->designs;
        for (FoldDesignBuilder* b : designs) {
            *at = b->d;
            at = &b->d->next;
        }
        fold_globals.setup_designs = doc_->fold->designs;
    }
    // Hands the designs back to their builders before those release them.
    void unchain()
    {
        for (zfolddesign* d = doc_->fold->designs; d;) {
            zfolddesign* next = d->next;
            d->next = nullptr;
            d = next;
        }
        doc_->fold->designs = nullptr;
        fold_globals.setup_designs = nullptr;
    }
    static bool identity(const ztransform3d& m)
    {
        ztransform3d id;
        matrix3x4_identity(&id);
        for (int i = 0; i < 12; i++)
            if (std::fabs(reinterpret_cast<const float*>(&m)[i] - reinterpret_cast<const float*>(&id)[i]) > 1e-6f)
                return false;
        return true;
    }
    static void shift(ztransform3d* m) { reinterpret_cast<float*>(m)[9] = 5; }
};

TEST_F(BaseFaceChangeTest, CurrentBaseAgainOnTheHeadOfSeveralDesignsClearsIt)
{
    FoldDesignBuilder one, two;
    two_panels(one, 2.0f);
    two_panels(two, 2.0f);
    chain({&one, &two});
    zface* base = one.d->faces;
    one.d->base_face = base;
    shift(&base->frame);
    EXPECT_EQ(base_face_change(doc_, one.d, base, 0, 1, 0, 0, BASE_CHANGE_ONE), 1);
    EXPECT_EQ(one.d->base_face, nullptr);
    // Nothing rebuilt: the frame and the fold stay as they were.
    EXPECT_FALSE(identity(base->frame));
    EXPECT_FLOAT_EQ(one.d->folds->bend_angle, 2.0f);
    EXPECT_EQ(fold_globals.setup_designs, one.d);
    unchain();
}

TEST_F(BaseFaceChangeTest, FirstChangeGivesTheIdentityFrameAndUnmeshesFoldsMissingAFace)
{
    FoldDesignBuilder b;
    two_panels(b, geom_pi);
    zfold* loose = b.fold(b.d->faces->next, nullptr, 20, 0, 20, 20);
    foldmodel_design_append(doc_, b.d);
    zface* chosen = b.d->faces->next;
    shift(&chosen->frame);
    EXPECT_EQ(base_face_change(doc_, b.d, chosen, 0, 1, 0, 0, BASE_CHANGE_ONE), 1);
    EXPECT_EQ(b.d->base_face, chosen);
    EXPECT_TRUE(identity(chosen->frame));
    EXPECT_EQ(loose->no_bend_mesh, 1);
    EXPECT_EQ(b.d->folds->no_bend_mesh, 0);
    unchain();
}

TEST_F(BaseFaceChangeTest, FoldedStripKeepsItsAnglesAndHoldsTogetherOnItsNewBase)
{
    // Three panels folded at right angles, based on the first, then on the
    // last: the new base stays in place and every panel hangs on the one
    // before it, whichever way the folds were named.
    FoldDesignBuilder b;
    zface* p1 = b.face(0, 0, 100, 50);
    zface* p2 = b.face(100, 0, 60, 50);
    zface* p3 = b.face(160, 0, 100, 50);
    zfold* a = b.fold(p1, p2, 100, 0, 100, 50);
    zfold* c = b.fold(p2, p3, 160, 0, 160, 50);
    a->bend_angle = c->bend_angle = geom_pi / 2;
    chain({&b});
    ASSERT_EQ(base_face_change(doc_, b.d, p1, 0, 1, 0, 0, BASE_CHANGE_WHOLE), 1);
    EXPECT_EQ(expect_folds_hold(b.d, "first base"), 2);
    fold_globals.setup_designs = b.d;
    ASSERT_EQ(base_face_change(doc_, b.d, p3, 0, 1, 0, 0, BASE_CHANGE_WHOLE), 1);
    EXPECT_EQ(b.d->base_face, p3);
    EXPECT_TRUE(identity(p3->frame));
    EXPECT_EQ(expect_folds_hold(b.d, "last base"), 2);
    EXPECT_FLOAT_EQ(std::fabs(a->bend_angle), geom_pi / 2);
    zcoord3 far;
    const zcoord_tag corner{0, 0};
    matrix3x4_apply_flat_point(&corner, &p1->frame, &far);
    EXPECT_NEAR(std::fabs(far.z), 60.0f, 1e-3f) << "the first panel lies over the base at the middle's height";
    unchain();
}

TEST_F(BaseFaceChangeTest, WholeSetWithoutKeptAnglesLaysEveryFoldFlat)
{
    FoldDesignBuilder one, two;
    two_panels(one, 1.0f);
    two_panels(two, -1.0f);
    chain({&one, &two});
    for (FoldDesignBuilder* b : {&one, &two})
        for (zface* f = b->d->faces; f; f = f->next)
            f->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
    zgluearea* waiting = glue_area_new();
    waiting->pending = 1;
    two.d->glue_areas = waiting;
    shift(&two.d->faces->frame);
    two.d->base_face = two.d->faces;
    one.d->base_face = one.d->faces;   // replaced by the chosen face
    zface* chosen = one.d->faces->next;
    EXPECT_EQ(base_face_change(doc_, one.d, chosen, 0, 0, 2, 0, BASE_CHANGE_WHOLE), 1);
    for (FoldDesignBuilder* b : {&one, &two}) {
        ASSERT_NE(b->d->base_face, nullptr);
        EXPECT_TRUE(identity(b->d->base_face->frame));
        EXPECT_EQ(b->d->flags[3], 1);
        for (zfold* f = b->d->folds; f; f = f->next)
            EXPECT_FLOAT_EQ(f->bend_angle, geom_pi);
        for (zface* f = b->d->faces; f; f = f->next)
            EXPECT_EQ(f->bend_params, nullptr);
    }
    EXPECT_EQ(one.d->base_face, chosen);
    EXPECT_EQ(waiting->pending, 0);
    // The set-up's chain is handed over once the whole set changed.
    EXPECT_EQ(fold_globals.setup_designs, nullptr);
    unchain();
}

TEST_F(BaseFaceChangeTest, WholeSetChangeAttachesThePendingGlueAreas)
{
    // A sleeve of four panels whose flap is glued onto the first panel.
    FoldDesignBuilder b;
    const float x[6] = {0, 30, 50, 80, 100, 115};
    zface* faces[5];
    for (int k = 0; k < 5; k++) faces[k] = b.face(x[k], 0, x[k + 1] - x[k], 100);
    zfold* hinge = nullptr;
    for (int k = 0; k < 4; k++) hinge = b.fold(faces[k], faces[k + 1], x[k + 1], 0, x[k + 1], 100);
    b.d->source_design = b.d;
    zgluearea* sides[2];
    for (int k = 0; k < 2; k++) {
        zgluearea* a = glue_area_new();
        a->kind = k == 0 ? 1 : 3;
        a->side = static_cast<int16_t>(k + 1);
        a->design = b.d;
        a->face = k == 0 ? faces[4] : faces[0];
        std::snprintf(a->name, sizeof a->name, "Glue1");
        a->contour = rect(k == 0 ? 102 : 2, 10, 10, 80);
        a->interior_point = {k == 0 ? 107.0f : 7.0f, 50};
        a->pending = 1;
        glue_area_append(a, &b.d->glue_areas);
        sides[k] = a;
    }
    sides[0]->hinge = hinge;
    chain({&b});
    EXPECT_EQ(base_face_change(doc_, b.d, faces[1], 0, 1, 0, 0, BASE_CHANGE_WHOLE), 1);
    EXPECT_EQ(b.d->base_face, faces[1]);
    // The flap is handled first; the side it lands on is attached to it and
    // keeps its mark.
    EXPECT_EQ(sides[0]->pending, 0);
    EXPECT_EQ(sides[1]->pending, 1);
    EXPECT_EQ(sides[0]->attached, 1);
    EXPECT_EQ(sides[0]->partner, sides[1]);
    EXPECT_EQ(sides[0]->moves, 1);
    unchain();
}

TEST_F(BaseFaceChangeTest, StopFlagGivesZero)
{
    FoldDesignBuilder b;
    two_panels(b, geom_pi);
    foldmodel_design_append(doc_, b.d);
    doc_->fold->stop = 1;
    EXPECT_EQ(base_face_change(doc_, b.d, b.d->faces, 0, 1, 0, 0, BASE_CHANGE_ONE), 0);
    doc_->fold->stop = 0;
    unchain();
}


// The base faces take their designs' frames back when the transform reader
// left that pending, and on a first change of one design among several
// (where the identity would move it off its neighbours).
TEST_F(BaseFaceChangeTest, BaseFramesComeFromTheDesignsWhenPendingOrFirstAmongSeveral)
{
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "pending" : "first among several");
        FoldDesignBuilder one, two;
        two_panels(one, 2.0f);
        two_panels(two, 2.0f);
        chain({&one, &two});
        one.d->base_face = one.d->faces;
        shift(&one.d->frame);
        shift(&two.d->frame);
        zface* chosen = two.d->faces->next;
        if (pending)
            two.d->base_face = chosen;
        fold_globals.frames_restore_pending = pending ? 1 : 0;
        EXPECT_EQ(base_face_change(doc_, two.d, chosen, 0, 1, 0, 0, BASE_CHANGE_ONE), 1);
        EXPECT_EQ(two.d->base_face, chosen);
        EXPECT_TRUE(std::memcmp(&chosen->frame, &two.d->frame, sizeof chosen->frame) == 0);
        EXPECT_TRUE(std::memcmp(&one.d->faces->frame, &one.d->frame, sizeof one.d->frame) == 0);
        EXPECT_FALSE(identity(chosen->frame));
        EXPECT_EQ(fold_globals.frames_restore_pending, 0);
        unchain();
    }
}
}  // namespace
