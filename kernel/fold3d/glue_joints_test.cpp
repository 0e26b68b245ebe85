// Tests of glue joints: partners by name, shape and hidden state, the first
// pass through the area's own design, the two-way link of attach mode 2 with
// the moving side's glue fold, a sleeve glued shut by its flap (closed, failed
// and released), the joint repeated on copies, and the bounds of solids.

#include "kernel/fold3d/glue_joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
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
    // A sleeve of four panels 30, 20, 30 and 20 wide and 100 high from y,
    // with a flap 15 wide on the last panel: the flap's glue area lands on a
    // glue area of the first panel. All folds stand at angle.
    struct Sleeve {
        zfolddesign* d;
        zface* p[4];
        zface* flap;
        zfold* f[4];
        zgluearea* flap_area;
        zgluearea* onto;
    };
    Sleeve sleeve(float y, float angle, const char* name = "Glue1")
    {
        Sleeve s{};
        s.d = folddesign_new();
        s.d->source_design = s.d;
        s.d->caliper = 0.5f;
        const float x[6] = {0, 30, 50, 80, 100, 115};
        zface* faces[5];
        for (int k = 0; k < 5; k++) {
            zface* f = face_new();
            f->id = k + 1;
            section_build(doc_, rect(x[k], y, x[k + 1] - x[k], 100), 0, &f->tree);
            section_item_list(f->tree, &f->outline);
            matrix3x4_identity(&f->frame);
            face_append(f, &s.d->faces);
            faces[k] = f;
        }
        for (int k = 0; k < 4; k++) s.p[k] = faces[k];
        s.flap = faces[4];
        for (int k = 0; k < 4; k++) {
            zfold* f = fold_new();
            f->line_item = line_item(x[k + 1], y, x[k + 1], y + 100, 2);
            f->end1 = {x[k + 1], y};
            f->end2 = {x[k + 1], y + 100};
            f->mid = {x[k + 1], y + 50};
            f->dir = {0, 1};
            f->bend_angle = angle;
            f->face1 = faces[k];
            f->face2 = faces[k + 1];
            f->design = s.d;
            fold_append(f, &s.d->folds);
            s.f[k] = f;
        }
        folddesign_worklist_reset(s.d);
        s.flap_area = glue(s.d, s.flap, 1, 1, rect(102, y + 10, 10, 80), {107, y + 50}, name);
        s.flap_area->hinge = s.f[3];
        s.onto = glue(s.d, s.p[0], 3, 2, rect(2, y + 10, 10, 80), {7, y + 50}, name);
        foldmodel_design_append(doc_, s.d);
        return s;
    }
    zgluearea* glue(zfolddesign* d, zface* face, int16_t kind, int16_t side, zitem* contour, zcoord_tag inside,
                    const char* name)
    {
        zgluearea* a = glue_area_new();
        a->kind = kind;
        a->side = side;
        a->design = d;
        a->face = face;
        std::snprintf(a->name, sizeof a->name, "%s", name);
        a->contour = contour;
        a->interior_point = inside;
        glue_area_append(a, &d->glue_areas);
        return a;
    }
    static int group_count(const zfolddesign* d)
    {
        int n = 0;
        for (const zfoldgroup* g = d->fold_groups; g; g = g->next) n++;
        return n;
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
    } cases[] = {
        {0, 10, true},
        {112, 10, false},
        // The mapped hinge runs at x 110; a parallel fold of the partner's
        // face must come closer than 2 x caliper + 5 = 5 to stop it.
        {115, 10, true},
        {114.9f, 10, false},
        // Inside the partner's face (x 100 to 110), 5 or more from its
        // outline: none; 4.9 from it: one is made.
        {0, 5, false},
        {0, 5.1f, true},
    };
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

// The moving side: with two hinges the one nearer its contour (the area's
// on a tie), without any the side on the smaller face. Only the moving side
// keeps its hinge.
TEST_F(GlueJointsTest, TheMovingSideByHingesOrFaceSize)
{
    struct Case {
        float area_hinge, partner_hinge;   // 0: none
        float area_width, partner_width;
        bool area_moves;
    } cases[] = {
        {10, 100, 10, 10, true},    // both 2 from their contours
        {5, 100, 10, 10, false},    // the area's hinge runs through its contour
        {0, 0, 10, 30, true},       // the smaller face moves
        {0, 0, 30, 10, false},
    };
    for (const Case& c : cases) {
        zfolddesign* a = design_at(0, c.area_width);
        zfolddesign* b = design_at(100, c.partner_width);
        zgluearea* flap = area(a, 0, 1, 2);
        zgluearea* partner = area(b, 100, 3, 1);
        if (c.area_hinge > 0) flap->hinge = hinge(a, c.area_hinge);
        if (c.partner_hinge > 0) partner->hinge = hinge(b, c.partner_hinge);
        EXPECT_EQ(glue_area_attach(doc_, flap, 1, 2), GLUE_JOINT_DONE);
        EXPECT_EQ(flap->moves, c.area_moves ? 1 : 0) << c.area_hinge << " " << c.area_width;
        EXPECT_EQ(partner->moves, c.area_moves ? 0 : 1);
        // The side that stays hangs at no fold of the joint: its panel's own
        // fold is no second way round the loop the flap closes.
        if (c.area_hinge > 0 && c.partner_hinge > 0) {
            EXPECT_NE((c.area_moves ? flap : partner)->hinge, nullptr);
            EXPECT_EQ((c.area_moves ? partner : flap)->hinge, nullptr);
        }
        for (zfolddesign* d : {a, b}) itemtree_free(&d->faces->tree);
        foldmodel_designs_clear(doc_->fold);
    }
}

// Groups sharing a fold follow one another; none is lost.
TEST_F(GlueJointsTest, GroupsSharingFoldsAreSortedTogether)
{
    Sleeve s = sleeve(0, geom_pi);
    auto group = [&](zfold* x, zfold* y) {
        zfold* folds[2] = {x, y};
        zface* faces[2] = {s.p[0], s.p[1]};
        return foldgroup_new(s.d, nullptr, 0, folds, faces, 2, 0);
    };
    zfoldgroup* g01 = group(s.f[0], s.f[1]);
    zfoldgroup* g23 = group(s.f[2], s.f[3]);
    zfoldgroup* g12 = group(s.f[1], s.f[2]);
    zfoldgroup* list[3] = {g01, g23, g12};
    foldgroups_sort(list, 3);
    EXPECT_EQ(list[0], g01);
    EXPECT_EQ(list[1], g12);
    EXPECT_EQ(list[2], g23);
}

// The flap of a sleeve finds the glue area on its first panel (its own
// design), moves (its hinge is nearer its contour) and closes the loop of the
// four panels: one glue group recorded on both sides, and the flap's hinge
// repeated as a glue fold on the first panel. The same when the first panel's
// area hangs at that panel's one fold too, as a drawn glue area does.
TEST_F(GlueJointsTest, AFlapClosesItsSleeve)
{
    for (bool panel_hinge : {false, true}) {
        Sleeve s = sleeve(panel_hinge ? 200 : 0, geom_pi);
        if (panel_hinge) s.onto->hinge = s.f[0];
        EXPECT_EQ(glue_area_attach(doc_, s.flap_area, 1, 0), GLUE_JOINT_DONE) << panel_hinge;
        EXPECT_EQ(s.flap_area->partner, s.onto);
        EXPECT_EQ(s.flap_area->attached, 1);
        EXPECT_EQ(s.flap_area->moves, 1);
        EXPECT_EQ(s.onto->hinge, nullptr);
        ASSERT_EQ(s.flap_area->ngroups, 1) << panel_hinge;
        EXPECT_EQ(s.onto->ngroups, 1);
        const zfoldgroup* g = s.flap_area->groups[0];
        EXPECT_EQ(g->kind, 2);
        EXPECT_EQ(g->nfolds, 4);
        // The folds are back in work order.
        int n = 0;
        for (zfold* f = s.d->folds; f; f = f->next) EXPECT_EQ(f, s.f[n++]);
        EXPECT_EQ(n, 4);
        EXPECT_EQ(doc_->fold->links, nullptr);
    }
}

// A flap glued onto a panel of another design closes no loop of folds: the
// joint stays attached without groups, the other design placed on the flap.
TEST_F(GlueJointsTest, AFlapOnAnotherDesignClosesNoLoop)
{
    Sleeve s = sleeve(0, 2.0f);
    glue_area_free(&s.onto);   // unlinked below: the panel's side moves to a label design
    s.d->glue_areas = s.flap_area;
    s.flap_area->next = nullptr;
    zfolddesign* label = design_at(300, 40, 100);
    zgluearea* onto = area(label, 300, 3, 2);
    itemlist_free(&onto->contour);
    onto->contour = rect(302, 10, 10, 80);
    EXPECT_EQ(glue_area_attach(doc_, s.flap_area, 1, 0), GLUE_JOINT_DONE);
    EXPECT_EQ(s.flap_area->partner, onto);
    EXPECT_EQ(s.flap_area->attached, 1);
    EXPECT_EQ(s.flap_area->ngroups, 0);
    EXPECT_EQ(group_count(s.d), 0);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(s.f[k]->bend_angle, 2.0f) << k;
    EXPECT_EQ(doc_->fold->links, nullptr);
}

// A joint the planner cannot close (a malformed tube of three folds holds
// two folds of the loop and a tab's fold, and its solver gives up):
// released, status 5, every fold of the loop back at its angle.
TEST_F(GlueJointsTest, AJointThePlannerCannotCloseIsReleasedWithItsAnglesRestored)
{
    Sleeve s = sleeve(0, 2.0f);
    s.f[1]->bend_angle = 2.2f;
    zface* tab = face_new();
    section_build(doc_, rect(50, -20, 30, 20), 0, &tab->tree);
    section_item_list(tab->tree, &tab->outline);
    matrix3x4_identity(&tab->frame);
    face_append(tab, &s.d->faces);
    zfold* tab_fold = fold_new();
    tab_fold->line_item = line_item(50, 0, 80, 0, 2);
    tab_fold->end1 = {50, 0};
    tab_fold->end2 = {80, 0};
    tab_fold->mid = {65, 0};
    tab_fold->dir = {1, 0};
    tab_fold->bend_angle = 2.5f;
    tab_fold->face1 = s.p[2];
    tab_fold->face2 = tab;
    tab_fold->design = s.d;
    fold_append(tab_fold, &s.d->folds);
    folddesign_worklist_reset(s.d);
    zfold* bad[3] = {s.f[0], s.f[1], tab_fold};
    zface* bad_faces[3] = {s.p[0], s.p[1], s.p[2]};
    foldgroup_new(s.d, nullptr, 1, bad, bad_faces, 3, 0);
    float before[4];
    for (int k = 0; k < 4; k++) before[k] = s.f[k]->bend_angle;
    EXPECT_EQ(glue_area_attach(doc_, s.flap_area, 1, 1), GLUE_JOINT_FAILED);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(s.f[k]->bend_angle, before[k]) << k;
    EXPECT_EQ(s.flap_area->attached, 0);
    EXPECT_EQ(s.onto->attached, 0);
    EXPECT_EQ(s.flap_area->partner, nullptr);
    EXPECT_EQ(s.flap_area->ngroups, 0);
    EXPECT_FLOAT_EQ(tab_fold->bend_angle, 2.5f);
    // The joint's group is gone; the tube that was there before stays.
    EXPECT_EQ(group_count(s.d), 1);
    EXPECT_EQ(s.d->glue_folds, nullptr);
    EXPECT_EQ(doc_->fold->links, nullptr);
}

// A side records six groups: a joint whose walk would add a seventh is
// released like a failed one, and no angle moves.
TEST_F(GlueJointsTest, AJointNeedingASeventhGroupIsReleased)
{
    Sleeve s = sleeve(0, 2.0f);
    zfoldgroup* old[6];
    for (int i = 0; i < 6; i++) {
        zfold* pair[2] = {s.f[0], s.f[2]};
        zface* faces[2] = {s.p[0], s.p[1]};
        old[i] = foldgroup_new(s.d, nullptr, 0, pair, faces, 2, 0);
        groups_add_unique(old[i], s.flap_area);
    }
    EXPECT_EQ(glue_area_attach(doc_, s.flap_area, 1, 1), GLUE_JOINT_FAILED);
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(s.f[k]->bend_angle, 2.0f) << k;
    EXPECT_EQ(s.flap_area->attached, 0);
    EXPECT_EQ(s.flap_area->ngroups, 0);
    // The six it listed went with the joint, and the walk's own group too.
    EXPECT_EQ(group_count(s.d), 0);
}

// Released, a closed joint leaves nothing behind: both sides detached, the
// glue fold and the group gone; the flap can be attached again.
TEST_F(GlueJointsTest, AReleasedJointCanBeAttachedAgain)
{
    Sleeve s = sleeve(0, geom_pi);
    ASSERT_EQ(glue_area_attach(doc_, s.flap_area, 0, 0), GLUE_JOINT_DONE);
    ASSERT_NE(s.d->glue_folds, nullptr);
    glue_joint_release(doc_, s.flap_area, nullptr);
    EXPECT_EQ(s.flap_area->attached, 0);
    EXPECT_EQ(s.onto->attached, 0);
    EXPECT_EQ(s.onto->partner, nullptr);
    EXPECT_EQ(s.flap_area->glue_fold, nullptr);
    EXPECT_EQ(s.d->glue_folds, nullptr);
    EXPECT_EQ(group_count(s.d), 0);
    EXPECT_EQ(glue_area_attach(doc_, s.flap_area, 0, 0), GLUE_JOINT_DONE);
    EXPECT_EQ(s.flap_area->ngroups, 1);
}

// The joint is repeated on a copy with a glue area of the same name; a copy
// without one is left as it is. Copies made by hand share no face trees with
// their source, which a rebuild needs: the rebuild is left out here.
TEST_F(GlueJointsTest, JointsAreRepeatedOnCopiesWithAMatchingArea)
{
    const zgluejointhooks hooks = glue_joint_hooks;
    glue_joint_hooks.designs_rebuild = nullptr;
    Sleeve s = sleeve(0, geom_pi);
    Sleeve copy = sleeve(0, geom_pi);
    Sleeve bare = sleeve(0, geom_pi);
    for (Sleeve* c : {&copy, &bare}) c->d->source_design = s.d;
    s.f[1]->bend_angle = 2.5f;
    ASSERT_EQ(glue_area_attach(doc_, s.flap_area, 0, 0), GLUE_JOINT_DONE);
    ASSERT_EQ(s.flap_area->ngroups, 1);
    auto flap_of = [](const Sleeve& c) {
        zgluearea* found = nullptr;
        for (zgluearea* g = c.d->glue_areas; g; g = g->next)
            if (g->kind == 1) found = g;
        return found;
    };
    for (zgluearea* g = bare.d->glue_areas; g; g = g->next) std::snprintf(g->name, sizeof g->name, "Other");

    EXPECT_EQ(glue_joint_copies(doc_, s.d, s.flap_area, s.flap_area->groups[0]), 0);

    zgluearea* flap = flap_of(copy);
    ASSERT_NE(flap, nullptr);
    EXPECT_EQ(flap->attached, 1);
    ASSERT_NE(flap->partner, nullptr);
    EXPECT_EQ(flap->partner->design, copy.d);
    ASSERT_EQ(flap->ngroups, 1);
    const zfoldgroup* g = flap->groups[0];
    for (int i = 0; i < g->nfolds; i++) EXPECT_EQ(g->folds[i]->design, copy.d) << i;
    EXPECT_FLOAT_EQ(copy.f[1]->bend_angle, 2.5f);

    zgluearea* other = flap_of(bare);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->attached, 0);
    EXPECT_EQ(other->partner, nullptr);
    EXPECT_EQ(group_count(bare.d), 0);
    EXPECT_FLOAT_EQ(bare.f[1]->bend_angle, geom_pi);
    glue_joint_hooks = hooks;
}

// Pending areas of a chain are attached to their partners and no longer
// pending; one without a partner or a panel is only no longer pending.
TEST_F(GlueJointsTest, PendingAreasOfAChainAreAttached)
{
    Sleeve s = sleeve(0, geom_pi);
    s.flap_area->pending = 1;
    s.onto->pending = 1;
    zgluearea* lonely = glue(s.d, s.p[2], 1, 1, rect(55, 10, 5, 5), {57, 12}, "Lonely");
    lonely->pending = 1;
    EXPECT_EQ(glue_areas_attach_pending(doc_, s.d), 0);
    EXPECT_EQ(s.flap_area->attached, 1);
    EXPECT_EQ(s.flap_area->partner, s.onto);
    EXPECT_EQ(s.flap_area->pending, 0);
    // The partner was attached, not handled: it keeps its mark.
    EXPECT_EQ(s.onto->pending, 1);
    EXPECT_EQ(lonely->pending, 0);
    EXPECT_EQ(lonely->attached, 0);
}

// Folds leave the chain for the face: its own folds, the second of a pair
// whose first has the face (to the other list when given), and folds on the
// partner's face of an attached glue area on it; not a fold without a mesh.
TEST_F(GlueJointsTest, FoldsMoveByTheirFace)
{
    Sleeve s = sleeve(0, geom_pi);
    zfold* pair[2] = {s.f[1], s.f[3]};
    zface* faces[3] = {s.p[1], s.p[1], s.p[2]};
    foldgroup_new(s.d, nullptr, 4, pair, faces, 2, 0);
    zfold* to = nullptr;
    zfold* other = nullptr;
    EXPECT_EQ(folds_move_by_face(s.d, s.p[1], &s.d->folds, &to, &other), 3);
    EXPECT_EQ(to, s.f[0]);
    EXPECT_EQ(to->next, s.f[1]);
    EXPECT_EQ(other, s.f[3]);
    EXPECT_EQ(s.d->folds, s.f[2]);
    folddesign_folds_from_worklist(s.d);

    s.flap_area->attached = 1;
    s.flap_area->partner = s.onto;
    s.f[0]->no_bend_mesh = 1;
    to = nullptr;
    // Through the flap's glue area: the folds of the first panel.
    EXPECT_EQ(folds_move_by_face(s.d, s.flap, &s.d->folds, &to, nullptr), 1);
    EXPECT_EQ(to, s.f[3]);
    folddesign_folds_from_worklist(s.d);
    s.f[0]->no_bend_mesh = 0;
    to = nullptr;
    EXPECT_EQ(folds_move_by_face(s.d, s.flap, &s.d->folds, &to, nullptr), 2);
    folddesign_folds_from_worklist(s.d);
}

// Saved angles go back to a group's folds; a fold of a pair takes its pair
// along.
TEST_F(GlueJointsTest, GroupAnglesAreRestoredWithTheirPairs)
{
    Sleeve s = sleeve(0, geom_pi);
    zfold* pair[2] = {s.f[2], s.f[3]};
    zface* pair_faces[3] = {s.p[2], s.p[3], s.flap};
    foldgroup_new(s.d, nullptr, 4, pair, pair_faces, 2, 0);
    zfold* loop[3] = {s.f[0], s.f[1], s.f[2]};
    zface* loop_faces[3] = {s.p[0], s.p[1], s.p[2]};
    zfoldgroup* g = foldgroup_new(s.d, nullptr, 0, loop, loop_faces, 3, 0);
    const float saved[3] = {1.0f, 1.5f, 2.5f};
    group_angles_restore(doc_, saved, g);
    EXPECT_FLOAT_EQ(s.f[0]->bend_angle, 1.0f);
    EXPECT_FLOAT_EQ(s.f[1]->bend_angle, 1.5f);
    EXPECT_FLOAT_EQ(s.f[2]->bend_angle, 2.5f);
    EXPECT_FLOAT_EQ(s.f[3]->bend_angle, 2.5f);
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


// Faces without an outline or enclosing less than 0.005 times their length
// link their design once, the first of them its main face.
TEST_F(GlueJointsTest, FlatFacesLinkTheirDesign)
{
    zfolddesign* d = design_at(0);   // 10 x 20: 200 against 0.3
    zface* bare = face_new();
    face_append(bare, &d->faces);
    // 10 x 0.01 encloses 0.1 against 0.1001; 10 x 0.03 encloses 0.3 against 0.1003.
    zface* thin[2];
    for (int k = 0; k < 2; k++) {
        thin[k] = face_new();
        thin[k]->outline = rect(20, 0, 10, k == 0 ? 0.01f : 0.03f);
        face_append(thin[k], &d->faces);
    }
    EXPECT_EQ(linked_designs_add_flat_faces(doc_, d), 2);
    EXPECT_EQ(doc_->fold->nlinked_designs, 1);
    EXPECT_EQ(doc_->fold->linked_designs[0], d);
    EXPECT_EQ(d->main_face, bare);
    for (zface* f : thin) itemlist_free(&f->outline);   // a face's outline belongs to its tree
}
// A partner fold whose direction meets the mapped hinge at a dot product of
// exactly 0.99 is not "nearly parallel": the glue fold is made. The names
// compare without case; an area on no design finds nothing.
TEST_F(GlueJointsTest, ADotOfExactlyPointNineNineStillMakesTheGlueFold)
{
    zfolddesign* a = design_at(0);
    zfolddesign* b = design_at(100);
    zgluearea* flap = area(a, 0, 1, 2, "glue1");
    area(b, 100, 3, 1, "GLUE1");
    flap->hinge = hinge(a, 10);
    zfold* across = hinge(b, 111);   // 1 from the mapped hinge at x 110
    across->dir = {std::sqrt(1.0f - 0.99f * 0.99f), 0.99f};
    ASSERT_EQ(std::fabs(across->dir.y * 1.0f), 0.99f);
    EXPECT_EQ(glue_area_attach(doc_, flap, 1, 2), 1);
    EXPECT_NE(flap->glue_fold, nullptr);

    zgluearea* lost = glue_area_new();
    lost->kind = 1;
    EXPECT_EQ(glue_partner_find(doc_, lost, nullptr), nullptr);
    glue_area_free(&lost);
    for (zfolddesign* d : {a, b}) itemtree_free(&d->faces->tree);
}

// The list takes a fourth design but not a fifth; a design listed already
// is not listed again and keeps its main face.
TEST_F(GlueJointsTest, TheLinkedListHoldsFourDesigns)
{
    zfolddesign* d[5];
    for (int k = 0; k < 5; k++) d[k] = design_at(100.0f * k);
    for (int k = 0; k < 4; k++) EXPECT_EQ(linked_design_add(doc_, d[k], d[k]->faces, false), k + 1);
    EXPECT_EQ(linked_design_add(doc_, d[4], d[4]->faces, false), 0);
    EXPECT_EQ(d[4]->main_face, nullptr);
    EXPECT_EQ(doc_->fold->nlinked_designs, 4);
    zface* other = face_new();
    face_append(other, &d[1]->faces);
    EXPECT_EQ(linked_design_add(doc_, d[1], other, false), 0);
    EXPECT_EQ(d[1]->main_face, d[1]->faces);
    for (zfolddesign* x : d) itemtree_free(&x->faces->tree);
}

// A triple's first fold in the group: it gets its saved angle back and the
// two others its half, (pi/2 - pi) x 0.5 + pi = 3pi/4; a fold of no pair
// gets its saved angle.
TEST_F(GlueJointsTest, ATriplesFirstFoldRestoresTheHalfOnTheOthers)
{
    Sleeve s = sleeve(0, geom_pi);
    zfold* three[3] = {s.f[1], s.f[2], s.f[3]};
    zface* three_faces[3] = {s.p[1], s.p[2], s.p[3]};
    foldgroup_new(s.d, nullptr, 5, three, three_faces, 3, 0);
    zfold* loop[2] = {s.f[0], s.f[1]};
    zface* loop_faces[2] = {s.p[0], s.p[1]};
    zfoldgroup* g = foldgroup_new(s.d, nullptr, 2, loop, loop_faces, 2, 0);
    const float saved[2] = {-1.0f, geom_pi / 2};
    group_angles_restore(doc_, saved, g);
    EXPECT_FLOAT_EQ(s.f[0]->bend_angle, -1.0f);
    EXPECT_FLOAT_EQ(s.f[1]->bend_angle, geom_pi / 2);
    EXPECT_FLOAT_EQ(s.f[2]->bend_angle, 3 * geom_pi / 4);
    EXPECT_FLOAT_EQ(s.f[3]->bend_angle, 3 * geom_pi / 4);
}

// Without points or meshes the extent stays empty at +-1e11: centre 0,
// radius half the diagonal of a 2e11 cube.
TEST_F(GlueJointsTest, AnEmptySolidKeepsTheEmptyExtent)
{
    zsolid* s = solid_new();
    solid_bounds(s);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(s->centre[k], 0.0f);
    EXPECT_NEAR(s->radius, 0.5 * std::sqrt(3.0) * 2e11, 1e5);
    solidlist_free(&s);
}

// A meshless fold that enters the walk as the partner of a pair ends the
// walk: the sleeve's loop through it is not closed, no group is made.
TEST_F(GlueJointsTest, AMeshlessPairPartnerEndsTheWalk)
{
    for (int meshless : {0, 1}) {
        Sleeve s = sleeve(meshless ? 200 : 0, geom_pi);
        zfold* pair[2] = {s.f[0], s.f[1]};
        zface* pair_faces[3] = {s.p[0], s.p[1], s.p[2]};
        foldgroup_new(s.d, nullptr, 4, pair, pair_faces, 2, 0);
        s.f[1]->no_bend_mesh = static_cast<int16_t>(meshless);
        EXPECT_EQ(glue_area_attach(doc_, s.flap_area, 0, 0), GLUE_JOINT_DONE);
        EXPECT_EQ(s.flap_area->attached, 1);
        EXPECT_EQ(s.flap_area->ngroups, meshless ? 0 : 1) << meshless;
        int n = 0;
        for (zfold* f = s.d->folds; f; f = f->next) EXPECT_EQ(f, s.f[n++]);
        EXPECT_EQ(n, 4);
    }
}

}  // namespace
