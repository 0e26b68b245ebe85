// Tests of glue joints: partners by name, shape and hidden state, the first
// pass through the area's own design, the two-way link of attach mode 2 with
// the moving side's glue fold, and the bounds of solids.

#include "kernel/fold3d/glue_joints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/xform.h"

namespace {

class GlueJointsTest : public Fold3dTest {
protected:
    // A design of one w by h face at x (its outline in its own tree).
    zfolddesign* design_at(float x, float w = 10, float h = 20)
    {
        zfolddesign* d = folddesign_new();
        d->source_design = d;
        zface* f = face_new();
        section_build(doc_, rect(x, 0, w, h), 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        matrix3x4_identity(&f->frame);
        face_append(f, &d->faces);
        foldmodel_design_append(doc_, d);
        return d;
    }
    // A glue area named "Glue1" on the design's first face: a 6 by 16 contour
    // at (x + 2, 2).
    zgluearea* area(zfolddesign* d, float x, int16_t kind, int16_t side, const char* name = "Glue1")
    {
        zgluearea* a = glue_area_new();
        a->kind = kind;
        a->side = side;
        a->design = d;
        a->face = d->faces;
        std::snprintf(a->name, sizeof a->name, "%s", name);
        a->contour = rect(x + 2, 2, 6, 16);
        a->interior_point = {x + 5, 10};
        a->to_partner = {0, 0, 1, 0, 0, 1};
        glue_area_append(a, &d->glue_areas);
        return a;
    }
    // A fold of the design along x from y 0 to 20 (face2 null).
    zfold* hinge(zfolddesign* d, float x)
    {
        zfold* f = fold_new();
        f->line_item = line_item(x, 0, x, 20, 2);
        f->end1 = {x, 0};
        f->end2 = {x, 20};
        f->mid = {x, 10};
        f->dir = {0, 1};
        f->bend_angle = 2.0f;
        f->angle_f = 0.25f;
        f->face1 = d->faces;
        f->design = d;
        fold_append(f, &d->folds);
        return f;
    }
};

TEST_F(GlueJointsTest, PartnersNeedTheOtherSideTheNameTheShapeAndTheSameHiddenState)
{
    zfolddesign* a = design_at(0);
    zfolddesign* b = design_at(100);
    zgluearea* flap = area(a, 0, 1, 2);
    zgluearea* same_kind = area(b, 100, 1, 1);     // not of the other side
    zgluearea* other_name = area(b, 100, 3, 1, "Glue2");
    zgluearea* partner = area(b, 100, 3, 1, "GLUE1");
    (void)same_kind;
    (void)other_name;
    ztransform_tag xf{};
    EXPECT_EQ(glue_partner_find(doc_, flap, &xf), partner);
    zcoord_tag p{};
    xform_apply_point(2, 2, &xf, &p);
    EXPECT_NEAR(p.x, 102.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);

    b->invisible = 1;
    EXPECT_EQ(glue_partner_find(doc_, flap, &xf), nullptr);
    b->invisible = 0;
    itemlist_free(&partner->contour);
    partner->contour = rect(102, 2, 6, 17);
    EXPECT_EQ(glue_partner_find(doc_, flap, &xf), nullptr);
}

TEST_F(GlueJointsTest, AnAreasOwnDesignIsSearchedFirst)
{
    zfolddesign* a = design_at(0, 400);
    zfolddesign* b = design_at(0);
    zgluearea* flap = area(a, 0, 1, 2);
    zgluearea* far_same = area(a, 300, 3, 1);
    area(b, 0, 3, 1);   // nearer in 3D, but in another design
    ztransform_tag xf{};
    EXPECT_EQ(glue_partner_find(doc_, flap, &xf), far_same);
}

TEST_F(GlueJointsTest, AttachModeTwoLinksBothSidesAndTheHingedSideMoves)
{
    zfolddesign* a = design_at(0);
    zfolddesign* b = design_at(100);
    zgluearea* flap = area(a, 0, 1, 2);
    zgluearea* partner = area(b, 100, 3, 1);
    flap->hinge = hinge(a, 10);

    // Other modes close the joint with the fold-all planner: refused unchanged.
    EXPECT_EQ(glue_area_attach(doc_, flap, 1, 0), 0);
    EXPECT_EQ(flap->attached, 0);
    EXPECT_EQ(flap->partner, nullptr);

    EXPECT_EQ(glue_area_attach(doc_, flap, 1, 2), 1);
    EXPECT_EQ(flap->partner, partner);
    EXPECT_EQ(partner->partner, flap);
    EXPECT_EQ(flap->partner_design, b);
    EXPECT_EQ(partner->partner_design, a);
    EXPECT_EQ(flap->attached, 1);
    EXPECT_EQ(partner->attached, 1);
    EXPECT_NEAR(flap->to_partner.tx, 100.0f, 1e-4f);
    EXPECT_NEAR(partner->to_partner.tx, -100.0f, 1e-4f);
    EXPECT_EQ(flap->moves, 1);
    EXPECT_EQ(partner->moves, 0);

    // The glue fold is the hinge mapped onto the partner's design.
    zfold* g = flap->glue_fold;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(partner->glue_fold, nullptr);
    EXPECT_EQ(b->glue_folds, g);
    EXPECT_EQ(g->linked_fold, flap->hinge);
    EXPECT_EQ(g->other_design, a);
    EXPECT_EQ(g->face1, partner->face);
    EXPECT_EQ(g->derived, 1);
    EXPECT_FLOAT_EQ(g->bend_angle, 2.0f);
    EXPECT_FLOAT_EQ(g->angle_f, 0.25f);
    EXPECT_NEAR(g->mid.x, 110.0f, 1e-4f);
    EXPECT_NEAR(g->end2.y, 20.0f, 1e-4f);
    EXPECT_NEAR(g->dir.y, 1.0f, 1e-5f);

    // Made once: asked again, the same fold comes back.
    g->derived = 0;
    EXPECT_EQ(glue_fold_make(flap), g);
    EXPECT_EQ(g->derived, 1);
    EXPECT_EQ(g->next, nullptr);
}

TEST_F(GlueJointsTest, NoGlueFoldAlongAFoldOfThePartnersFaceOrDeepInsideIt)
{
    struct Case {
        float partner_fold_x;   // a fold of the partner's face at this x (0: none)
        float hinge_x;          // the flap's hinge
        bool made;
    } cases[] = {{0, 10, true}, {112, 10, false}, {0, 5, false}};
    for (const Case& c : cases) {
        zfolddesign* a = design_at(0);
        zfolddesign* b = design_at(100);
        zgluearea* flap = area(a, 0, 1, 2);
        area(b, 100, 3, 1);
        flap->hinge = hinge(a, c.hinge_x);
        if (c.partner_fold_x > 0) hinge(b, c.partner_fold_x);
        EXPECT_EQ(glue_area_attach(doc_, flap, 1, 2), 1);
        EXPECT_EQ(flap->glue_fold != nullptr, c.made) << c.partner_fold_x << " " << c.hinge_x;
        EXPECT_EQ(flap->moves, 1);
        for (zfolddesign* d : {a, b}) itemtree_free(&d->faces->tree);
        foldmodel_designs_clear(doc_->fold);
    }
}

TEST_F(GlueJointsTest, WithoutAPartnerOrAPanelTheStatusIsThree)
{
    zfolddesign* a = design_at(0);
    zgluearea* flap = area(a, 0, 1, 2);
    EXPECT_EQ(glue_area_attach(doc_, flap, 1, 2), 3);
    EXPECT_EQ(flap->attached, 0);
}

TEST_F(GlueJointsTest, SolidBoundsFromPointsOrMeshes)
{
    zsolid* s = solid_new();
    auto mesh = [](std::initializer_list<float> v) {
        zsolidmesh* m = solidmesh_new();
        m->nvertices = static_cast<int32_t>(v.size() / 3);
        m->vertices = static_cast<float*>(std::malloc(sizeof(float) * v.size()));
        std::memcpy(m->vertices, v.begin(), sizeof(float) * v.size());
        return m;
    };
    zsolidmesh* m1 = mesh({0, 0, 0, 2, 4, 4, 1, 1, 1});
    zsolidmesh* m2 = mesh({10, 10, 10, 12, 12, 12});
    zsolidmesh* empty = solidmesh_new();
    m1->next = empty;
    empty->next = m2;
    s->meshes = m1;
    solid_bounds(s);
    EXPECT_FLOAT_EQ(m1->centre[1], 2.0f);
    EXPECT_FLOAT_EQ(m1->radius, 3.0f);
    EXPECT_FLOAT_EQ(m2->centre[0], 11.0f);
    EXPECT_FLOAT_EQ(s->centre[0], 6.0f);
    EXPECT_FLOAT_EQ(s->centre[1], 6.0f);
    EXPECT_NEAR(s->radius, 0.5f * std::sqrt(144.0f + 144.0f + 144.0f), 1e-4f);

    // A point array wins over the meshes.
    s->npoints = 2;
    s->points = static_cast<zcoord3*>(std::malloc(sizeof(zcoord3) * 2));
    s->points[0] = {-1, -1, -1};
    s->points[1] = {1, 1, 1};
    solid_bounds(s);
    EXPECT_FLOAT_EQ(s->centre[2], 0.0f);
    EXPECT_NEAR(s->radius, std::sqrt(3.0f), 1e-5f);
    solidlist_free(&s);
}

}  // namespace
