// Tests of the glue areas that two-arm glue mechanisms give their flap and
// partner faces.

#include "kernel/foldgeom/glue_mechanisms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/fold3d/curved_place.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/glue_labels.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/fold_all.h"
#include "kernel/geom/extent.h"

namespace {

class GlueMechanismTest : public FoldDesignTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        flap_ = face_of(rect(0, 0, 10, 10));
        partner_ = face_of(rect(30, 0, 20, 20));
        zface* other = face_of(rect(10, 0, 10, 10));
        // The glue fold and arm 2's slot 14 share the flap; arm 1's slots 9
        // and 1 share the partner face.
        m_ = mechanism_new();
        m_->kind = 1;
        m_->glue_fold1 = fold_between(flap_, other);
        m_->arms[1].folds[14] = fold_between(other, flap_);
        m_->arms[0].folds[9] = fold_between(partner_, other);
        m_->arms[0].folds[1] = fold_between(other, partner_);
        d_->mechanisms = m_;
    }
    static zsize_tag box_of(zitem* items)
    {
        zsize_tag b;
        itemlist_extent(items, &b);
        return b;
    }
    zface* flap_ = nullptr;
    zface* partner_ = nullptr;
    zmechanism* m_ = nullptr;
};

TEST_F(GlueMechanismTest, GlueFoldGetsAFlapAndAPartnerAreaOnce)
{
    glue_areas_build(doc_, d_, m_);
    zgluearea* flap = d_->glue_areas;
    ASSERT_NE(flap, nullptr);
    zgluearea* partner = flap->next;
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->next, nullptr);
    EXPECT_EQ(m_->glue_area1, flap);
    EXPECT_EQ(m_->glue_area2, nullptr);   // no second glue fold
    EXPECT_EQ(flap->face, flap_);
    EXPECT_EQ(flap->hinge, m_->glue_fold1);
    EXPECT_EQ(flap->kind, 1);
    EXPECT_EQ(flap->side, 2);
    EXPECT_STREQ(flap->name, "Glue1");
    EXPECT_EQ(partner->face, partner_);
    EXPECT_EQ(partner->kind, 3);
    EXPECT_EQ(partner->side, 1);
    EXPECT_STREQ(partner->name, "Glue1");
    // The flap outline offset by a fifth of its width (2); the partner's is
    // the same moved by the difference of the two faces' left sides.
    const zsize_tag fb = box_of(flap->contour), pb = box_of(partner->contour);
    EXPECT_NEAR(fb.xmax - fb.xmin, 6.0f, 1e-3);
    EXPECT_NEAR(fb.xmin, 2.0f, 1e-3);
    EXPECT_NEAR(pb.xmin - fb.xmin, 30.0f, 1e-3);
    EXPECT_NEAR(pb.ymin, fb.ymin, 1e-5);
    EXPECT_NEAR(flap->interior_point.x, 5.0f, 1e-3);
    EXPECT_NEAR(partner->interior_point.x, 35.0f, 1e-3);
    // The arms' glue areas have four items: no glue measures.
    EXPECT_EQ(m_->arms[1].glue_area, nullptr);
    EXPECT_EQ(m_->arms[1].glue_half_span, 0.0f);

    glue_areas_build(doc_, d_, m_);
    EXPECT_EQ(d_->glue_areas, flap);
    EXPECT_EQ(flap->next, partner);
    EXPECT_EQ(partner->next, nullptr);
    EXPECT_EQ(m_->glue_area1, flap);
}

// Glue areas already on the faces: the one on the face arm 1's slots 10 and
// 2 share measures arm 1; of two on the partner face, the one of smaller
// reference x (not mirrored) measures arm 2. Contours of six items, the
// fifth running back along the top; values worked by hand.
TEST_F(GlueMechanismTest, ArmsMeasureTheExistingAreasOfTheirFaces)
{
    zface* other = d_->faces->next->next;
    zface* hinge_face = face_of(rect(60, 0, 10, 10));
    m_->arms[0].folds[10] = fold_between(hinge_face, other);
    m_->arms[0].folds[2] = fold_between(other, hinge_face);
    // Six items: bottom in two, right side, top in two (the fifth from x0
    // to the left corner), left side.
    auto six = [](float x, float w, float h, float split, float x0) {
        zitem* l = nullptr;
        itemlist_append(&l, line_item(x, 0, split, 0));
        itemlist_append(&l, line_item(split, 0, x + w, 0));
        itemlist_append(&l, line_item(x + w, 0, x + w, h));
        itemlist_append(&l, line_item(x + w, h, x0, h));
        itemlist_append(&l, line_item(x0, h, x, h));
        itemlist_append(&l, line_item(x, h, x, 0));
        return l;
    };
    auto area = [&](zface* f, zitem* contour, float rx, float ry) {
        zgluearea* a = glue_area_new();
        a->face = f;
        a->design = d_;
        a->contour = contour;
        a->interior_point = {rx, ry};
        a->next = d_->glue_areas;
        d_->glue_areas = a;
        return a;
    };
    zgluearea* gh = area(hinge_face, six(60, 10, 10, 64, 65), 63, 5);
    zgluearea* b = area(partner_, six(30, 20, 20, 38, 42), 35, 10);
    area(partner_, six(30, 20, 20, 38, 42), 40, 10);   // first in the chain

    glue_areas_build(doc_, d_, m_);
    EXPECT_EQ(m_->face1, hinge_face);
    EXPECT_EQ(m_->face2, partner_);
    // Arm 1: box 60..70, E from (65, 10) of length 5, d = |63 - 65| = 2.
    const zmechanismarm& a1 = m_->arms[0];
    EXPECT_EQ(a1.glue_area, gh);
    EXPECT_FLOAT_EQ(a1.glue_half_span, 3.0f);   // 0.5 x 10 - 2
    EXPECT_FLOAT_EQ(a1.glue_x, 63.0f);
    EXPECT_FLOAT_EQ(a1.glue_edge, 50.0f);
    EXPECT_FLOAT_EQ(a1.glue_mid, 3.5f);         // 0.5 x 3 + 2
    EXPECT_FLOAT_EQ(a1.glue_y, 0.0f);
    // Arm 2: the area at x 35 replaced the one at 40 as K2; box 30..50, E
    // from (42, 20) of length 12, d = 7.
    const zmechanismarm& a2 = m_->arms[1];
    EXPECT_EQ(a2.glue_area, b);
    EXPECT_FLOAT_EQ(a2.glue_half_span, 3.0f);   // 0.5 x 20 - 7
    EXPECT_FLOAT_EQ(a2.glue_x, 35.0f);
    EXPECT_FLOAT_EQ(a2.glue_edge, 120.0f);
    EXPECT_FLOAT_EQ(a2.glue_mid, 8.5f);
    EXPECT_FLOAT_EQ(a2.glue_y, 0.0f);
}

// Mirrored: the partner face is the one arm 2's slots 10 and 2 share, the
// partner area lines up with the partner face's right side (t = flap xmax -
// partner xmax = 10 - 50), and of two areas on it the one of larger
// reference x measures arm 2.
TEST_F(GlueMechanismTest, MirroredMechanismAlignsTheRightSides)
{
    zface* other = d_->faces->next->next;
    m_->mirrored = 1;
    m_->arms[0].folds[9] = nullptr;
    m_->arms[0].folds[1] = nullptr;
    m_->arms[1].folds[10] = fold_between(partner_, other);
    m_->arms[1].folds[2] = fold_between(other, partner_);
    auto six = []() {
        zitem* l = nullptr;
        itemlist_append(&l, line_item(30, 0, 38, 0));
        itemlist_append(&l, line_item(38, 0, 50, 0));
        itemlist_append(&l, line_item(50, 0, 50, 20));
        itemlist_append(&l, line_item(50, 20, 42, 20));
        itemlist_append(&l, line_item(42, 20, 30, 20));
        itemlist_append(&l, line_item(30, 20, 30, 0));
        return l;
    };
    zgluearea* areas[2] = {};
    const float xs[2] = {40, 35};   // chain order after the pushes: x 40 first
    for (int k = 1; k >= 0; k--) {
        zgluearea* a = glue_area_new();
        a->face = partner_;
        a->design = d_;
        a->contour = six();
        a->interior_point = {xs[k], 10};
        a->next = d_->glue_areas;
        d_->glue_areas = a;
        areas[k] = a;
    }
    glue_areas_build(doc_, d_, m_);
    EXPECT_EQ(m_->face2, partner_);
    zgluearea* flap = m_->glue_area1;
    ASSERT_NE(flap, nullptr);
    zgluearea* partner = flap->next;
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->face, partner_);
    const zsize_tag fb = box_of(flap->contour), pb = box_of(partner->contour);
    EXPECT_NEAR(fb.xmin, 2.0f, 1e-3);
    EXPECT_NEAR(pb.xmin, 42.0f, 1e-3);
    EXPECT_NEAR(pb.xmax, 48.0f, 1e-3);
    EXPECT_NEAR(partner->interior_point.x, 45.0f, 1e-3);
    // The area at x 40 came first (K1 = K2); the one at 35 is not larger:
    // it replaces K1, and K2 stays at 40: d = |40 - 42| = 2, half span 8.
    EXPECT_EQ(m_->arms[1].glue_area, areas[0]);
    EXPECT_FLOAT_EQ(m_->arms[1].glue_half_span, 8.0f);
    EXPECT_FLOAT_EQ(m_->arms[1].glue_x, 40.0f);
}

TEST_F(GlueMechanismTest, TubesAndMissingFacesGetNoAreas)
{
    struct zcase {
        const char* what;
        int16_t kind;
        bool partner_folds;
    };
    for (zcase c : {zcase{"tube", 4, true}, zcase{"no partner face", 1, false}}) {
        m_->kind = c.kind;
        if (!c.partner_folds)
            m_->arms[0].folds[9] = nullptr;
        glue_areas_build(doc_, d_, m_);
        EXPECT_EQ(d_->glue_areas, nullptr) << c.what;
        EXPECT_EQ(m_->glue_area1, nullptr) << c.what;
    }
}

TEST_F(GlueMechanismTest, AttachingGlueAreasRefreshesTheMechanisms)
{
    foldmodel_design_append(doc_, d_);
    glue_areas_attach(doc_, nullptr, d_);
    foldmodel_design_detach(doc_, d_);
    EXPECT_EQ(doc_->fold->glue_attached, 1);
    ASSERT_NE(m_->glue_area1, nullptr);
    EXPECT_EQ(m_->glue_area1->face, flap_);
}

// Placing a design's curved faces anew first clears what its mechanisms
// kept from their last placement, so that a face between two of their folds
// solves them again for the present angles.
TEST_F(GlueMechanismTest, CurvedFacesRebuildResetsThePlacedMechanisms)
{
    const zmechanismhooks saved = mechanism_hooks;
    mechanism_hooks.mechanisms_reset = mechanisms_reset_state;
    m_->solved = 1;
    m_->solve_cache = m_->glue_fold1;
    m_->dimple_face = flap_;
    folddesign_curved_faces_rebuild(doc_, d_);
    mechanism_hooks = saved;
    EXPECT_EQ(m_->solved, 0);
    EXPECT_EQ(m_->solve_cache, nullptr);
    EXPECT_EQ(m_->dimple_face, nullptr);
}

// A spy for the design rebuild that follows an attach.
int rebuilds = 0;
void count_rebuild(zdoc_tag*, zfolddesign*) { rebuilds++; }
void no_solve(zdoc_tag*, zfolddesign*, zmechanism*) {}

TEST_F(GlueMechanismTest, DrivingFoldAttachesTheGlueAreasToTheirPartnersOnce)
{
    glue_areas_build(doc_, d_, m_);
    zgluearea* flap = m_->glue_area1;
    ASSERT_NE(flap, nullptr);
    zgluearea* partner = flap->next;
    ASSERT_NE(partner, nullptr);
    zfold* drive = fold_between(flap_, partner_);
    m_->arms[0].folds[12] = drive;   // role 3
    m_->active = 1;
    d_->state_flag = 1;
    const zmechanismhooks saved = mechanism_hooks;
    mechanism_hooks.design_rebuild = count_rebuild;
    mechanism_hooks.solve = no_solve;
    rebuilds = 0;
    EXPECT_EQ(folddesign_mechanisms_update(doc_, d_, drive), 3);
    EXPECT_EQ(flap->attached, 1);
    EXPECT_EQ(flap->partner, partner);
    EXPECT_EQ(partner->partner, flap);
    EXPECT_EQ(partner->attached, 1);
    EXPECT_EQ(rebuilds, 1) << "the design is rebuilt after the attach";
    EXPECT_EQ(folddesign_mechanisms_update(doc_, d_, drive), 3);
    EXPECT_EQ(rebuilds, 1) << "attached already: no second rebuild";
    mechanism_hooks = saved;
    EXPECT_NE(mechanism_hooks.design_rebuild, nullptr) << "filled at start-up";
}

// The same attach with the rebuild the start-up fills in: the design of the
// model is rebuilt alone after its glue areas were attached, and stays the
// model's design with its faces.
TEST_F(GlueMechanismTest, AttachFromTheDrivingFoldRebuildsTheDesign)
{
    glue_areas_build(doc_, d_, m_);
    zgluearea* flap = m_->glue_area1;
    ASSERT_NE(flap, nullptr);
    zfold* drive = fold_between(flap_, flap->next->face);
    m_->arms[0].folds[12] = drive;
    m_->active = 1;
    d_->state_flag = 1;
    const zmechanismhooks saved = mechanism_hooks;
    mechanism_hooks.solve = no_solve;
    ASSERT_NE(mechanism_hooks.design_rebuild, nullptr);
    foldmodel_design_append(doc_, d_);
    EXPECT_EQ(folddesign_mechanisms_update(doc_, d_, drive), 3);
    EXPECT_EQ(flap->attached, 1);
    EXPECT_EQ(doc_->fold->designs, d_);
    EXPECT_EQ(d_->faces, flap_);
    foldmodel_design_detach(doc_, d_);
    mechanism_hooks = saved;
}

// A spy for the rebuild of the source designs after a joint is undone.
std::vector<zfolddesign*> rebuilt;
void note_rebuild(zdoc_tag*, zfolddesign** designs, int count, zfolddesign*, bool)
{
    rebuilt.insert(rebuilt.end(), designs, designs + count);
}

TEST_F(GlueMechanismTest, FoldStepThatUnlocksTheMechanismUndoesItsGlueJoint)
{
    // The mechanism stands locked with its glue areas attached and the glue
    // fold of the joint made; a fold-all step moves a fold of slot 3 and the
    // closure test fails (arm 1 has no slot 2). The joint is undone: both
    // areas detached, the glue fold gone, the design rebuilt once; the step's
    // link entry naming the glue fold is cleared, so applying the step's
    // angles reads no freed fold.
    glue_areas_build(doc_, d_, m_);
    zgluearea* flap = m_->glue_area1;
    ASSERT_NE(flap, nullptr);
    zgluearea* partner = flap->next;
    ASSERT_NE(partner, nullptr);
    zfold* drive = fold_between(flap_, partner_);
    m_->arms[0].folds[12] = drive;
    zfold* slot3 = fold_between(flap_, partner_);
    m_->arms[0].folds[3] = slot3;
    m_->active = 1;
    d_->state_flag = 1;
    const zmechanismhooks saved = mechanism_hooks;
    const zgluejointhooks saved_joints = glue_joint_hooks;
    mechanism_hooks.design_rebuild = count_rebuild;
    mechanism_hooks.solve = no_solve;
    glue_joint_hooks.designs_rebuild = note_rebuild;
    ASSERT_EQ(folddesign_mechanisms_update(doc_, d_, drive), 3);
    ASSERT_EQ(flap->attached, 1);
    zfold* glue = d_->glue_folds;
    ASSERT_NE(glue, nullptr) << "the joint's glue fold";

    foldmodel_design_append(doc_, d_);
    m_->active = 0;
    zlinknode* links = linknode_new(d_, slot3);
    links->next_fold = linknode_new(d_, glue);
    links->next_fold->next_fold = linknode_new(d_, drive);
    doc_->fold->links = links;
    rebuilt.clear();
    EXPECT_NE(foldall_mechanisms(doc_, 30.0f), 0);
    const zfoldplan none{};
    foldall_apply_angles(doc_, &none, 30.0f);

    EXPECT_EQ(flap->attached, 0);
    EXPECT_EQ(partner->attached, 0);
    EXPECT_EQ(flap->partner, nullptr);
    EXPECT_EQ(partner->partner, nullptr);
    EXPECT_EQ(d_->glue_folds, nullptr);
    EXPECT_EQ(flap->glue_fold, nullptr);
    EXPECT_EQ(m_->active, 0);
    EXPECT_EQ(rebuilt, std::vector<zfolddesign*>{d_});
    EXPECT_EQ(links->fold, slot3);
    EXPECT_EQ(links->next_fold->fold, nullptr) << "the entry of the freed glue fold";
    EXPECT_EQ(links->next_fold->next_fold->fold, drive);
    EXPECT_NEAR(slot3->bend_angle, 30.0f * 0.01745329f, 1e-5f);

    linknodelist_free(&doc_->fold->links);
    foldmodel_design_detach(doc_, d_);
    mechanism_hooks = saved;
    glue_joint_hooks = saved_joints;
}

}  // namespace
