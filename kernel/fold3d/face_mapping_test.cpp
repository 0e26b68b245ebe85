// Tests of the face point mapping: a glued flap lies on the face it is glued
// to, half the two boards' thickness off it on the side its partner says; the
// frame matched to a point and direction; face chains looked up by position
// and unlinked.

#include "kernel/fold3d/face_mapping.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class FaceMappingTest : public FoldDesignTest {
protected:
    void TearDown() override
    {
        for (zface* f = d_->faces; f; f = f->next)
            f->glue_area = nullptr;
        folddesign_build_release(&other_);
        FoldDesignTest::TearDown();
    }
    zfolddesign* other_ = folddesign_new();
};

// A flap (frame: the identity) glued to a flat face 10 above it; the glue
// area carries flap points 5 along x. Both boards 0.5 thick, so the flap
// lies (0.5 + 0.5) / 2 = 0.5 off the partner, towards the partner's normal
// (0, 0, -1) unless the partner's side is 1; equal sides turn the normal.
TEST_F(FaceMappingTest, GluedFlapLiesOnItsPartnerHalfTheBoardsOff)
{
    struct Case {
        int16_t side, partner_side;
        float z, nz;
    };
    const Case cases[] = {{0, 2, 9.5f, -1.0f}, {0, 1, 10.5f, -1.0f}, {2, 2, 9.5f, 1.0f}, {1, 1, 10.5f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side * 10 + c.partner_side);
        d_->caliper = 0.5f;
        other_->caliper = 0.5f;
        zface* flap = d_->faces ? d_->faces : face_of(rect(0, 0, 10, 10));
        zface* target = other_->faces;
        if (!target) {
            target = face_new();
            face_append(target, &other_->faces);
        }
        zfold* hinge = d_->folds ? d_->folds : fold_between(flap, nullptr);
        matrix3x4_identity(&flap->frame);
        matrix3x4_identity(&target->frame);
        target->frame.T = {0, 0, 10};
        zgluearea g{}, h{};
        g.attached = 1;
        g.state = 1;
        g.hinge = hinge;
        g.ngroups = 1;
        g.side = c.side;
        g.face = flap;
        g.design = d_;
        g.partner = &h;
        g.to_partner = {5, 0, 1, 0, 0, 1};  // tx, ty, a, b, c, d
        h.side = c.partner_side;
        h.face = target;
        h.design = other_;
        flap->glue_area = &g;

        zcoord3 p, n;
        design_point_to_world(d_, flap, 1, 2, &p, &n);
        EXPECT_NEAR(p.x, 6.0f, 1e-5f);
        EXPECT_NEAR(p.y, 2.0f, 1e-5f);
        EXPECT_NEAR(p.z, c.z, 1e-5f);
        EXPECT_NEAR(n.x, 0.0f, 1e-6f);
        EXPECT_NEAR(n.z, c.nz, 1e-6f);

        // Not attached: the flap maps on its own plane.
        g.attached = 0;
        design_point_to_world(d_, flap, 1, 2, &p, &n);
        EXPECT_NEAR(p.x, 1.0f, 1e-6f);
        EXPECT_NEAR(p.z, 0.0f, 1e-6f);
        EXPECT_NEAR(n.z, -1.0f, 1e-6f);
        flap->glue_area = nullptr;
    }
}

// Flat point p and direction d go to P and D, the flat +z to -N: a flat
// face's own values give the identity, a turned one its turn.
TEST_F(FaceMappingTest, PointMatchTakesPointDirectionAndNormal)
{
    const zcoord_tag p{0, 0}, d{1, 0};
    const zcoord3 P{0, 0, 0}, D{1, 0, 0}, N{0, 0, -1};
    ztransform3d m;
    matrix3x4_from_point_match(&p, &d, &P, &D, &N, &m);
    EXPECT_FLOAT_EQ(m.X.x, 1);
    EXPECT_FLOAT_EQ(m.Y.y, 1);
    EXPECT_FLOAT_EQ(m.Z.z, 1);

    // (2, 0) along x onto (5, 5, 5) along z, normal -x: (3, 0) lands at
    // (5, 5, 6): X = D, Y = -(D x -N) = (0, -1, 0), Z = -N.
    const zcoord_tag p2{2, 0};
    const zcoord3 P2{5, 5, 5}, D2{0, 0, 1}, N2{-1, 0, 0};
    matrix3x4_from_point_match(&p2, &d, &P2, &D2, &N2, &m);
    zcoord3 out;
    const zcoord_tag q{3, 0};
    matrix3x4_apply_flat_point(&q, &m, &out);
    EXPECT_NEAR(out.x, 5, 1e-6f);
    EXPECT_NEAR(out.y, 5, 1e-6f);
    EXPECT_NEAR(out.z, 6, 1e-6f);
    EXPECT_NEAR(m.Z.x, 1, 1e-6f);
    EXPECT_NEAR(m.Y.y, -1, 1e-6f);
}

// Faces by position in two chains; a face not in the first chain, or past
// the end of the second, has none; unlinking the head moves the head on.
TEST_F(FaceMappingTest, FacesByPositionAndUnlink)
{
    zface* a0 = face_of(rect(0, 0, 1, 1));
    zface* a1 = face_of(rect(1, 0, 1, 1));
    zface* a2 = face_of(rect(2, 0, 1, 1));
    zface* b0 = face_new();
    zface* b1 = face_new();
    face_append(b0, &other_->faces);
    face_append(b1, &other_->faces);
    EXPECT_EQ(folddesign_face_at_same_position(d_, other_, a0), b0);
    EXPECT_EQ(folddesign_face_at_same_position(d_, other_, a1), b1);
    EXPECT_EQ(folddesign_face_at_same_position(d_, other_, a2), nullptr);
    EXPECT_EQ(folddesign_face_at_same_position(d_, other_, b1), nullptr);

    zface* stray = face_new();
    EXPECT_FALSE(facelist_unlink(stray, &d_->faces));
    EXPECT_TRUE(facelist_unlink(a0, &d_->faces));
    EXPECT_EQ(d_->faces, a1);
    EXPECT_EQ(a0->next, nullptr);
    EXPECT_TRUE(facelist_unlink(a2, &d_->faces));
    EXPECT_EQ(a1->next, nullptr);
    face_append(a0, &d_->faces);
    face_append(a2, &d_->faces);
    face_append(stray, &d_->faces);
}

TEST_F(FaceMappingTest, Kind5FoldOfRuleType101)
{
    zfold* f = fold_between(nullptr, nullptr);
    f->line_item = line_item(0, 0, 10, 0);
    f->line_item->type = 101;
    f->edge_kind = 5;
    EXPECT_TRUE(fold_is_kind5_type101(f));
    f->line_item->type = 100;
    EXPECT_FALSE(fold_is_kind5_type101(f));
    f->line_item->type = 101;
    f->edge_kind = 4;
    EXPECT_FALSE(fold_is_kind5_type101(f));
}

}  // namespace
