// Refresh passes on hand-made designs: glued designs placed through their
// glue areas (mirrored plane transforms, the board offset by side flag,
// areas without partner), the glued designs collected depth first, and the
// seams closed only where one face of a hinge was rebuilt.

#include "kernel/fold3d/fold_refresh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/document.h"
#include "kernel/geom/xform.h"

namespace {

struct GluedPair {
    FoldDesignBuilder p, q;
    zface* pf = p.face(0, 0, 40, 30);
    zface* qf = q.face(0, 0, 20, 30);
    zgluearea* g = glue_area_new();
    zgluearea* h = glue_area_new();

    GluedPair()
    {
        g->design = p.d;
        g->face = pf;
        g->interior_point = {10, 10};
        g->state = 1;
        g->attached = 1;
        g->partner = h;
        p.d->glue_areas = g;
        h->design = q.d;
        h->face = qf;
        h->interior_point = {5, 5};
        h->state = 1;
        h->attached = 1;
        h->partner = g;
        h->to_partner = xform_identity;
        q.d->glue_areas = h;
    }
    ~GluedPair()
    {
        p.d->glue_areas = nullptr;
        q.d->glue_areas = nullptr;
        glue_area_free(&g);
        glue_area_free(&h);
    }
};

TEST(FoldRefresh, GluedDesignPlacedOnItsGlueArea)
{
    // Both boards 0.5 thick: the glued design lies 0.5 along z, -0.5 for
    // side flag 2; a mirrored plane transform turns its normal over.
    struct Case {
        const char* what;
        int16_t side;
        bool mirrored;
        float z, normal_z;
    } cases[] = {{"plain", 0, false, 0.5f, 1.0f}, {"side 2", 2, false, -0.5f, 1.0f}, {"mirrored", 0, true, 0.5f, -1.0f}};
    for (const Case& c : cases) {
        GluedPair gp;
        gp.p.d->caliper = gp.q.d->caliper = 0.5f;
        gp.g->side = c.side;
        if (c.mirrored)
            gp.h->to_partner.a = -1.0f;
        glue_area_place(nullptr, gp.g);
        const ztransform3d& f = gp.qf->frame;
        zcoord3 at;
        const zcoord_tag ref{5, 5};
        matrix3x4_apply_flat_point(&ref, &f, &at);
        EXPECT_NEAR(at.z, c.z, 1e-6f) << c.what;
        EXPECT_NEAR(f.Z.z, c.normal_z, 1e-6f) << c.what;
        const double det = f.X.x * (f.Y.y * f.Z.z - f.Y.z * f.Z.y) - f.Y.x * (f.X.y * f.Z.z - f.X.z * f.Z.y) +
                           f.Z.x * (f.X.y * f.Y.z - f.X.z * f.Y.y);
        EXPECT_NEAR(det, 1.0, 1e-6) << c.what;
    }
}

// A curved crease straight along x = 10 with rulings across it, its vertices
// flat at z = 0 until it is bent.
zcurvedfold* straight_crease(zfold* fold, int count)
{
    zcurvedfold* c = curvedfold_new();
    c->path_count = 1;
    zcurvedpath& p = c->path[0];
    p.count = p.capacity = count;
    p.vertices = static_cast<zcurvedvertex*>(std::calloc(count, sizeof(zcurvedvertex)));
    for (int k = 0; k < count; k++) {
        p.vertices[k].point = {10.0f, 10.0f * k / (count - 1)};
        p.vertices[k].ruling1 = {-1.0f, 0.0f};
        p.vertices[k].ruling2 = {1.0f, 0.0f};
    }
    fold->mechanism = c;
    fold->edge_kind = 2;
    return c;
}

// The refresh bends a changed curved crease again (the whole model's pass)
// and every curved fold of a design (the design's pass); an unchanged crease
// keeps its shape in the model's pass.
TEST(FoldRefresh, CurvedCreasesBentAgain)
{
    for (int pass = 0; pass < 3; ++pass) {
        FoldDesignBuilder b;
        zface* left = b.face(0, 0, 10, 10);
        zface* right = b.face(10, 0, 10, 10);
        zfold* fold = b.fold(left, right, 10, 0, 10, 10);
        zcurvedfold* c = straight_crease(fold, 5);
        fold->bend_angle = geom_pi / 2;
        c->changed = pass != 1;
        zfoldmodel model{};
        auto doc = std::make_unique<zdoc_tag>();
        doc->fold = &model;
        model.links = linknode_new(b.d, nullptr);
        if (pass < 2)
            foldmodel_refresh(doc.get(), false);
        else
            folddesign_refresh(doc.get(), b.d);
        // One side's 3D ruling turns out of the plane when the crease is bent
        // to a right angle (both stay zero when it is not bent).
        const zcurvedvertex& v = c->path[0].vertices[2];
        const float out = std::fmax(std::fabs(v.ruling1_3d.z), std::fabs(v.ruling2_3d.z));
        EXPECT_EQ(out > 0.5f, pass != 1) << pass << " " << out;
        linknodelist_free(&model.links);
    }
}

TEST(FoldRefresh, GluedDesignsPlacedWithoutMeshesToo)
{
    // The linked fold names p; q, glued to it, is placed on it by the
    // refresh whether meshes are rebuilt or not.
    for (bool meshes : {false, true}) {
        GluedPair gp;
        gp.p.d->caliper = gp.q.d->caliper = 0.5f;
        gp.p.d->source_design = gp.p.d;
        gp.q.d->source_design = gp.q.d;
        zfoldmodel model{};
        auto doc = std::make_unique<zdoc_tag>();
        doc->fold = &model;
        model.links = linknode_new(gp.p.d, nullptr);
        foldmodel_refresh(doc.get(), meshes);
        EXPECT_NEAR(gp.qf->frame.T.z, 0.5f, 1e-6f) << meshes;
        linknodelist_free(&model.links);
    }
}

// A design named only by the second chain of link nodes (a design per node)
// has the designs glued to it placed too, by the refresh and by the glued
// placing alone.
TEST(FoldRefresh, DesignsOfTheSecondLinkChainArePlaced)
{
    for (int entry = 0; entry < 2; ++entry) {
        GluedPair gp;
        gp.p.d->caliper = gp.q.d->caliper = 0.5f;
        gp.p.d->source_design = gp.p.d;
        gp.q.d->source_design = gp.q.d;
        zfoldmodel model{};
        auto doc = std::make_unique<zdoc_tag>();
        doc->fold = &model;
        model.link_designs = linknode_new(gp.p.d, nullptr);
        if (entry == 0)
            foldmodel_refresh(doc.get(), false);
        else
            foldmodel_glued_place(doc.get());
        EXPECT_NEAR(gp.qf->frame.T.z, 0.5f, 1e-6f) << entry;
        linknodelist_free(&model.link_designs);
    }
}

TEST(FoldRefresh, GlueAreaWithoutPartnerUsesItsStoredTransform)
{
    GluedPair gp;
    gp.g->partner = nullptr;
    gp.g->partner_design = gp.q.d;
    matrix3x4_identity(&gp.g->placement);
    gp.g->placement.T = {1, 2, 3};
    gp.pf->frame.T = {100, 0, 0};
    glue_area_place(nullptr, gp.g);
    EXPECT_FLOAT_EQ(gp.qf->frame.T.x, 101.0f);
    EXPECT_FLOAT_EQ(gp.qf->frame.T.y, 2.0f);
    EXPECT_FLOAT_EQ(gp.qf->frame.T.z, 3.0f);
}

// A design attached to a panel by nearness (no partner, state 2) follows
// the panel when the refresh places the glued designs: it takes the panel's
// frame after the stored attach transform; an area not attached at all
// (state 0) moves nothing.
TEST(FoldRefresh, DesignAttachedByNearnessFollowsThePanel)
{
    for (int16_t state : {2, 0}) {
        GluedPair gp;
        gp.g->partner = nullptr;
        gp.g->state = state;
        gp.g->attached = 0;
        gp.g->partner_design = gp.q.d;
        gp.p.d->source_design = gp.p.d;
        gp.q.d->source_design = gp.q.d;
        matrix3x4_identity(&gp.g->placement);
        gp.g->placement.T = {1, 2, 3};
        gp.pf->frame.T = {100, 0, 0};
        zfoldmodel model{};
        auto doc = std::make_unique<zdoc_tag>();
        doc->fold = &model;
        model.links = linknode_new(gp.p.d, nullptr);
        foldmodel_refresh(doc.get(), false);
        EXPECT_FLOAT_EQ(gp.qf->frame.T.x, state ? 101.0f : 0.0f) << state;
        EXPECT_FLOAT_EQ(gp.qf->frame.T.z, state ? 3.0f : 0.0f) << state;
        linknodelist_free(&model.links);
    }
}

TEST(FoldRefresh, GluedDesignsCollectedDepthFirst)
{
    // p - q - r glued in a chain; s glued to p but placed by a base
    // transform is taken only when asked for.
    GluedPair a;
    FoldDesignBuilder r, s;
    r.face(0, 0, 10, 10);
    s.face(0, 0, 10, 10);
    s.d->use_base_transform = 1;
    zgluearea* qr = glue_area_new();
    qr->state = 1;
    qr->attached = 1;
    qr->partner_design = r.d;
    a.h->next = qr;
    zgluearea* ps = glue_area_new();
    ps->state = 1;
    ps->attached = 1;
    ps->partner_design = s.d;
    a.g->next = ps;
    for (bool include : {false, true}) {
        // The caller lists the design it starts from; q's way back to p
        // finds p listed.
        std::vector<zfolddesign*> designs = {a.p.d};
        std::vector<zgluearea*> glues;
        folddesign_glued_collect(a.p.d, include, &designs, &glues);
        std::vector<zfolddesign*> want = {a.p.d, a.q.d, r.d};
        std::vector<zgluearea*> want_glues = {a.g, qr};
        if (include) {
            want.push_back(s.d);
            want_glues.push_back(ps);
        }
        EXPECT_EQ(designs, want) << include;
        EXPECT_EQ(glues, want_glues) << include;
    }
    a.h->next = nullptr;
    a.g->next = nullptr;
    glue_area_free(&qr);
    glue_area_free(&ps);
}

TEST(FoldRefresh, SeamsClosedWhereOneFaceWasRebuilt)
{
    struct Case {
        int16_t a, b, a_after, b_after;
    } cases[] = {{1, 0, 1, 2}, {0, 1, 2, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        FoldDesignBuilder b;
        zface* f1 = b.face(0, 0, 10, 10);
        zface* f2 = b.face(0, 10, 10, 10);
        b.fold(f1, f2, 0, 10, 10, 10);
        f1->rebuild = c.a;
        f2->rebuild = c.b;
        folddesign_seams_close(nullptr, b.d);
        EXPECT_EQ(f1->rebuild, c.a_after) << c.a << c.b;
        EXPECT_EQ(f2->rebuild, c.b_after) << c.a << c.b;
    }
}

}  // namespace

namespace {

int solves = 0;
int tube_solves = 0;
void spy_solve(zdoc_tag*, zfolddesign*, zmechanism*) { ++solves; }
void spy_tube_solve(zfolddesign*, zmechanism*) { ++tube_solves; }

}  // namespace

// The glued placing solves the glue mechanisms of every listed design again
// (a two-arm one and a tube here), but only of a design with bend meshes on;
// a design without mechanisms is left alone.
TEST(FoldRefresh, GluedPlacingSolvesTheMechanismsOfDesignsWithBendMeshes)
{
    const zmechanismhooks saved = mechanism_hooks;
    mechanism_hooks.solve = spy_solve;
    mechanism_hooks.tube_solve = spy_tube_solve;
    for (int16_t bend : {0, 1}) {
        GluedPair gp;
        gp.p.d->source_design = gp.p.d;
        gp.q.d->source_design = gp.q.d;
        zmechanism* arm = mechanism_new();
        arm->kind = 1;
        zmechanism* tube = mechanism_new();
        tube->kind = 4;
        arm->next = tube;
        gp.q.d->mechanisms = arm;
        gp.q.d->bend_meshes_on = bend;
        gp.p.d->bend_meshes_on = 1;
        zfoldmodel model{};
        auto doc = std::make_unique<zdoc_tag>();
        doc->fold = &model;
        model.links = linknode_new(gp.p.d, nullptr);
        solves = tube_solves = 0;
        foldmodel_glued_place(doc.get());
        EXPECT_EQ(solves, bend) << bend;
        EXPECT_EQ(tube_solves, bend) << bend;
        linknodelist_free(&model.links);
        mechanismlist_free(&gp.q.d->mechanisms);
    }
    mechanism_hooks = saved;
}

// A main fold's collinear member with a curved crease takes the main fold's
// angles and, along its third path, the main crease's nearest vertices; a
// fold of kind 0 keeps its own, and a member of another main fold too.
TEST(FoldRefresh, CollinearMembersFollowTheirMainFold)
{
    FoldDesignBuilder b;
    zface* left = b.face(0, 0, 10, 10);
    zface* right = b.face(10, 0, 10, 20);
    zface* far = b.face(30, 0, 10, 20);
    zfold* main_fold = b.fold(left, right, 10, 0, 10, 10);
    zfold* member = b.fold(left, right, 10, 10, 10, 20);
    zfold* loose = b.fold(left, right, 10, 10, 10, 20);
    zfold* other_main = b.fold(right, far, 30, 0, 30, 20);
    zfold* other_member = b.fold(right, far, 30, 0, 30, 20);
    main_fold->fold_kind = 1;
    other_main->fold_kind = 1;
    member->fold_kind = 2;
    other_member->fold_kind = 2;
    main_fold->merged_line = b.line(10, 0, 10, 20, 2);
    other_main->merged_line = b.line(30, 0, 30, 20, 2);
    zcurvedfold* c = straight_crease(main_fold, 5);
    for (int k = 0; k < 5; ++k)
        c->path[0].vertices[k].position = {10.0f, 10.0f * k / 4, 7.0f + k};
    main_fold->bend_angle = 1.25f;
    main_fold->angle_f = 0.5f;
    main_fold->angle_s = 0.75f;
    for (zfold* f : {member, loose, other_member}) {
        zcurvedfold* m = straight_crease(f, 5);
        m->path_count = 3;
        zcurvedpath& p2 = m->path[curvedfold_main_path];
        p2.count = p2.capacity = 2;
        p2.vertices = static_cast<zcurvedvertex*>(std::calloc(2, sizeof(zcurvedvertex)));
        p2.vertices[0].point = {10.0f, 2.6f};  // nearest: the vertex at y = 2.5
        p2.vertices[1].point = {10.0f, 9.5f};  // nearest: the one at y = 10
        f->bend_angle = 3.0f;
        f->angle_f = f->angle_s = 3.0f;
    }
    fold_collinear_follow(b.d, main_fold);

    EXPECT_FLOAT_EQ(member->bend_angle, 1.25f);
    EXPECT_FLOAT_EQ(member->angle_f, 0.5f);
    EXPECT_FLOAT_EQ(member->angle_s, 0.75f);
    const zcurvedpath& p2 = member->mechanism->path[curvedfold_main_path];
    EXPECT_FLOAT_EQ(p2.vertices[0].position.z, 8.0f);
    EXPECT_FLOAT_EQ(p2.vertices[1].position.z, 11.0f);
    EXPECT_FLOAT_EQ(p2.vertices[0].point.y, 2.6f);
    for (zfold* f : {loose, other_member}) {
        EXPECT_FLOAT_EQ(f->bend_angle, 3.0f);
        EXPECT_FLOAT_EQ(f->angle_f, 3.0f);
        EXPECT_FLOAT_EQ(f->mechanism->path[curvedfold_main_path].vertices[0].position.z, 0.0f);
    }
}

namespace {

std::vector<std::pair<zfolddesign*, bool>> released;
void spy_release(zdoc_tag*, zfolddesign* d, bool profile) { released.push_back({d, profile}); }

}  // namespace

// With meshes rebuilt, the refresh lets go of each listed design's shared
// hinge-mesh record, keeping its mesh buffer; without, it leaves them.
TEST(FoldRefresh, MeshRefreshLetsGoOfEachDesignsHingeMeshRecord)
{
    const zgluejointhooks saved = glue_joint_hooks;
    glue_joint_hooks.mesh_release = spy_release;
    for (bool meshes : {false, true}) {
        GluedPair gp;
        gp.p.d->source_design = gp.p.d;
        gp.q.d->source_design = gp.q.d;
        zfoldmodel model{};
        auto doc = std::make_unique<zdoc_tag>();
        doc->fold = &model;
        model.links = linknode_new(gp.p.d, nullptr);
        released.clear();
        foldmodel_refresh(doc.get(), meshes);
        if (meshes) {
            // p is listed; q is glued to it and listed after it.
            ASSERT_EQ(released.size(), 2u);
            EXPECT_EQ(released[0].first, gp.p.d);
            EXPECT_EQ(released[1].first, gp.q.d);
            EXPECT_FALSE(released[0].second);
            EXPECT_FALSE(released[1].second);
        } else {
            EXPECT_TRUE(released.empty());
        }
        linknodelist_free(&model.links);
    }
    glue_joint_hooks = saved;
}

namespace {

// P's face stands up: a quarter turn about x (its flat y runs up z, its
// normal is -y), moved to x = 5.
ztransform3d standing_frame()
{
    ztransform3d m{};
    m.X = {1, 0, 0};
    m.Y = {0, 0, 1};
    m.Z = {0, -1, 0};
    m.T = {5, 0, 0};
    return m;
}

zcoord3 flat_image(const ztransform3d& m, float x, float y)
{
    zcoord3 out;
    const zcoord_tag q{x, y};
    matrix3x4_apply_flat_point(&q, &m, &out);
    return out;
}

float gap(const zcoord3& a, const zcoord3& b)
{
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

}  // namespace

// Worked by hand: a flat point y of Q lands at P's frame applied to the
// plane transform of h lifted to 3D, whatever frame Q had before. Boards
// 0.3 and 0.5 give z = 0.4. A quarter turn (a, b, c, d) = (0, -1, 1, 0)
// moved by (20, 3) takes (2, 1) to (19, 5, 0.4), then to (24, -0.4, 5); a
// mirror (1, 0, 0, -1) with side flag 2 takes it to (2, -1, -0.4), then to
// (7, 0.4, -1), the normal turned to +y. A partner on P itself moves nothing.
TEST(FoldRefresh, GluedDesignLandsThroughThePlaneTransformOfItsPartner)
{
    struct Case {
        const char* what;
        ztransform_tag t;
        int16_t side;
        zcoord3 at, normal;
    } cases[] = {{"turned", {20, 3, 0, -1, 1, 0}, 0, {24, -0.4f, 5}, {0, -1, 0}},
                 {"mirrored, side 2", {0, 0, 1, 0, 0, -1}, 2, {7, 0.4f, -1}, {0, 1, 0}}};
    for (const Case& c : cases) {
        GluedPair gp;
        gp.p.d->caliper = 0.3f;
        gp.q.d->caliper = 0.5f;
        gp.pf->frame = standing_frame();
        gp.qf->frame = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {7, 8, 9}};
        gp.g->side = c.side;
        gp.h->to_partner = c.t;
        glue_area_place(nullptr, gp.g);
        EXPECT_LT(gap(flat_image(gp.qf->frame, 2, 1), c.at), 1e-4f) << c.what;
        EXPECT_LT(gap(gp.qf->frame.Z, c.normal), 1e-5f) << c.what;
    }
    GluedPair self;
    self.h->design = self.p.d;
    self.qf->frame.T = {1, 1, 1};
    glue_area_place(nullptr, self.g);
    EXPECT_FLOAT_EQ(self.qf->frame.T.x, 1.0f);
    EXPECT_FLOAT_EQ(self.pf->frame.T.x, 0.0f);
}

// Without a partner the glued design's first face takes P's face frame after
// the stored transform (a quarter turn about z moved by (1, 2, 3)): (2, 1)
// goes to (0, 4, 3), then to (5, -3, 4). A glued design without faces takes
// it as its own placement.
TEST(FoldRefresh, GlueAreaWithoutPartnerOnATurnedFace)
{
    GluedPair gp;
    gp.g->partner = nullptr;
    gp.g->partner_design = gp.q.d;
    gp.g->placement = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}};
    gp.pf->frame = standing_frame();
    glue_area_place(nullptr, gp.g);
    EXPECT_LT(gap(flat_image(gp.qf->frame, 2, 1), {5, -3, 4}), 1e-5f);

    FoldDesignBuilder bare;
    gp.g->partner_design = bare.d;
    glue_area_place(nullptr, gp.g);
    EXPECT_LT(gap(flat_image(bare.d->frame, 2, 1), {5, -3, 4}), 1e-5f);
}

// Along a chain of hinges A - B - C with only A rebuilt, the seam A-B marks
// B with 2; B-C then adds up to 2, not 1, and C stays unmarked. A hinge of
// state 1 is passed over.
TEST(FoldRefresh, SeamMarkDoesNotSpreadAlongTheChain)
{
    for (const bool hinge : {true, false}) {
        FoldDesignBuilder b;
        zface* fa = b.face(0, 0, 10, 10);
        zface* fb = b.face(0, 10, 10, 10);
        zface* fc = b.face(0, 20, 10, 10);
        zfold* ab = b.fold(fa, fb, 0, 10, 10, 10);
        b.fold(fb, fc, 0, 20, 10, 20);
        if (!hinge)
            ab->hinge_state = 1;
        fa->rebuild = 1;
        folddesign_seams_close(nullptr, b.d);
        EXPECT_EQ(fa->rebuild, 1) << hinge;
        EXPECT_EQ(fb->rebuild, hinge ? 2 : 0) << hinge;
        EXPECT_EQ(fc->rebuild, 0) << hinge;
    }
}
