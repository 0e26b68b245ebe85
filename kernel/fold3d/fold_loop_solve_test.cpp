// Tests of the four-panel loop solver: random quadrilaterals close, curved
// folds are kept open, tubes solved from the plan's entries keep their folds'
// angles, a loop glued on every bar fails, and a glued tube is closed by
// turning only the bars its glue bar allows.

#include "kernel/fold3d/fold_loop_solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_plan.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

namespace {

constexpr double pi = geom_pi_d;

zfoldlinkage fourbar(float l0, float l1, float l2, float l3, float theta0)
{
    zfoldlinkage l{};
    l.n = 4;
    const float len[4] = {l0, l1, l2, l3};
    for (int i = 0; i < 4; i++) l.bars[i].length = len[i];
    l.bars[0].angle = theta0;
    return l;
}

// Walks the sides with the solved interior angles (turning left for
// positive angles, right for negative ones) and returns how far the walk
// ends from its start.
double closing_gap(const zfoldlinkage& l)
{
    std::complex<double> at = 0;
    double heading = 0;
    for (int k = 0; k < 4; k++) {
        at += std::polar(static_cast<double>(l.bars[k].length), heading);
        const double t = l.bars[(k + 1) % 4].angle;
        heading += t >= 0 ? pi - t : -(pi + t);
    }
    return std::abs(at);
}

}  // namespace

// Oracle: convex quadrilaterals with corners on random ellipses; the solver
// gets the widths and the first corner and must close the loop, finding the
// true corners.
TEST(FourBar, RandomQuadrilateralsClose)
{
    std::mt19937 rng(88);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 500; round++) {
        const double rx = 5 + 45 * u(rng), ry = 5 + 45 * u(rng);
        double a[4];
        for (double& x : a) x = 2 * pi * u(rng);
        std::sort(a, a + 4);
        if (a[1] - a[0] < 0.05 || a[2] - a[1] < 0.05 || a[3] - a[2] < 0.05 || 2 * pi - a[3] + a[0] < 0.05) continue;
        std::complex<double> p[4];
        for (int i = 0; i < 4; i++) p[i] = {rx * std::cos(a[i]), ry * std::sin(a[i])};
        double corner[4];
        for (int i = 0; i < 4; i++) {
            const std::complex<double> in = p[i] - p[(i + 3) % 4], out = p[(i + 1) % 4] - p[i];
            corner[i] = pi - std::arg(out / in);
        }
        for (double sign : {1.0, -1.0}) {
            zfoldlinkage l = fourbar(std::abs(p[1] - p[0]), std::abs(p[2] - p[1]), std::abs(p[3] - p[2]),
                                     std::abs(p[0] - p[3]), static_cast<float>(sign * corner[0]));
            fourbar_solve(&l);
            ASSERT_LT(closing_gap(l), 1e-4) << "round " << round;
            for (int i = 1; i < 4; i++) EXPECT_NEAR(l.bars[i].angle, sign * corner[i], 2e-4) << round << " " << i;
        }
    }
}

TEST(FourBar, ShortDiagonalGivesRightAngles)
{
    zfoldlinkage l = fourbar(10, 7, 7, 10, 0.0f);
    fourbar_solve(&l);
    for (int i = 1; i < 4; i++) EXPECT_FLOAT_EQ(l.bars[i].angle, geom_pi / 2);
}

// A rhombus at 150 degrees has 30-degree corners; a curved fold there is
// opened to 45 degrees (its sign kept) and the others solved from it. A
// curved fold at 60 degrees stays.
TEST(FourBar, CurvedFoldIsKeptOpen)
{
    struct {
        float theta0;
        int curved;
        float expect[4];
    } cases[] = {
        {150, 1, {135, 45, 135, 45}},
        {-150, 3, {-135, -45, -135, -45}},
        {120, 1, {120, 60, 120, 60}},
        {150, -1, {150, 30, 150, 30}},
    };
    for (auto& c : cases) {
        zfold folds[4] = {};
        zfoldlinkage l = fourbar(10, 10, 10, 10, c.theta0 * geom_pi / 180);
        for (int i = 0; i < 4; i++) l.bars[i].fold = &folds[i];
        if (c.curved >= 0) folds[c.curved].edge_kind = 2;
        fourbar_solve(&l);
        fourbar_keep_curved_open(&l);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(l.bars[i].angle * 180 / geom_pi, c.expect[i], 1e-3) << c.theta0 << " bar " << i;
    }
}

TEST(FourBar, GlueBarDecidesTheTurnedBars)
{
    const int expect[4][2] = {{1, 3}, {2, 3}, {3, 1}, {1, 2}};
    for (int k = 0; k < 4; k++) {
        int b, a;
        fourbar_adjusted_bars(k, &b, &a);
        EXPECT_EQ(b, expect[k][0]) << k;
        EXPECT_EQ(a, expect[k][1]) << k;
        EXPECT_NE(b, k == 0 ? 2 : 0);
        EXPECT_NE(a, k == 0 ? 2 : 0);
    }
}

namespace {

class TubeSolveTest : public Fold3dTest {
protected:
    // A tube of four panels whose folds alternate between x = 0 and x = w:
    // every panel is w wide across the folds.
    void tube(FoldDesignBuilder& b, float w)
    {
        for (int k = 0; k < 4; k++) p_[k] = b.face(0, 60.0f * k, w, 50);
        for (int k = 0; k < 4; k++) {
            const float x = k % 2 ? w : 0;
            f_[k] = b.fold(p_[k], p_[(k + 1) % 4], x, 60.0f * k + 50, x, 60.0f * k);
        }
        group_ = foldgroup_new(b.d, nullptr, 1, f_, p_, 4, 0);
        entry_.group = group_;
        for (int k = 0; k < 4; k++) {
            steps_[k] = {f_[k], b.d, nullptr, 0, f_[k]->bend_angle};
            entry_.slots[k] = &steps_[k];
        }
    }

    zface* p_[4] = {};
    zfold* f_[4] = {};
    zfoldgroup* group_ = nullptr;
    zfoldstep steps_[4] = {};
    zfoldgroupentry entry_{};
};

}  // namespace

// Mode 1 puts a square tube at right angles whatever the driving target;
// mode 0 on a rhombus gives the driving corner and its supplement around.
// The folds of the group keep their angles.
TEST_F(TubeSolveTest, TubeAnglesFromTheDrivingSlot)
{
    struct {
        int mode;
        float target;
        float magnitudes[2];
    } cases[] = {{1, 2.5f, {geom_pi / 2, geom_pi / 2}}, {0, geom_pi / 3, {geom_pi / 3, 2 * geom_pi / 3}}};
    for (auto& c : cases) {
        FoldDesignBuilder b;
        tube(b, 10);
        for (int k = 0; k < 4; k++) {
            f_[k]->bend_angle = 2.0f + 0.1f * k;
            f_[k]->angle_f = 1.0f + k;
        }
        steps_[2].state = 1;
        steps_[2].target = c.target;
        float out[foldgroup_max_folds] = {};
        ASSERT_EQ(foldgroup_solve_tube(doc_, 1, c.mode, &entry_, out), 1);
        if (c.mode == 0) {
            EXPECT_NEAR(out[2], c.target, 1e-5f);
        }
        for (int k = 0; k < 4; k++) {
            const float m = std::fabs(out[k]);
            EXPECT_TRUE(std::fabs(m - c.magnitudes[0]) < 1e-4f || std::fabs(m - c.magnitudes[1]) < 1e-4f)
                << "mode " << c.mode << " slot " << k << ": " << out[k];
            EXPECT_FLOAT_EQ(f_[k]->bend_angle, 2.0f + 0.1f * k);
            EXPECT_FLOAT_EQ(f_[k]->angle_f, 1.0f + k);
        }
    }
}

// A loop with a glue area on every bar has no bar to lay it out from: the
// solver fails and moves nothing.
TEST_F(TubeSolveTest, GlueOnEveryBarFails)
{
    FoldDesignBuilder b;
    tube(b, 10);
    zgluearea glue[4] = {};
    for (int k = 0; k < 4; k++) {
        glue[k].state = 1;
        glue[k].design = b.d;
        steps_[k].glue = &glue[k];
    }
    steps_[0].state = 1;
    float out[foldgroup_max_folds] = {};
    EXPECT_EQ(foldgroup_solve_tube(doc_, 2, 0, &entry_, out), 0);
    for (zfold* f : f_) EXPECT_EQ(f->bend_angle, geom_pi);
}

namespace {

// Four panels 30, 20, 30, 20 wide in a row and a flap on the last one glued
// back onto the first: folded at right angles the flap lies on the first
// panel where its glue area's partner is.
struct GluedSleeve {
    FoldDesignBuilder b;
    zface* p[4];
    zface* flap;
    zfold* f[4];
    zgluearea* area;
    zgluearea* onto;
    zfoldgroup* group;

    GluedSleeve()
    {
        const float x[5] = {0, 30, 50, 80, 100};
        for (int k = 0; k < 4; k++) p[k] = b.face(x[k], 0, x[k + 1] - x[k], 100);
        flap = b.face(100, 0, 15, 100);
        for (int k = 0; k < 4; k++) f[k] = b.fold(p[k], k < 3 ? p[k + 1] : flap, x[k + 1], 0, x[k + 1], 100);
        area = glue_area_new();
        onto = glue_area_new();
        area->state = onto->state = 1;
        area->side = 1;
        onto->side = 2;
        area->attached = 1;
        area->face = flap;
        area->hinge = f[3];
        area->design = onto->design = b.d;
        area->to_partner = {-100, 0, 1, 0, 0, 1};
        area->interior_point = {107.5f, 50};
        area->partner = onto;
        onto->face = p[0];
        onto->partner = area;
        onto->to_partner = {100, 0, 1, 0, 0, 1};
        onto->interior_point = {7.5f, 50};
        area->next = onto;
        b.d->glue_areas = area;
        zface* faces[4] = {p[1], p[2], p[3], p[0]};
        group = foldgroup_new(b.d, nullptr, 2, f, faces, 4, 0);
    }
};

}  // namespace

// Glued at the first bar, a loop knocked open is closed by turning bars 1
// and 3 (and the glue bar): bar 2 keeps its angle, and the flap lies on the
// panel a board thickness off. Then the whole solve from a driving slot:
// right angles, less the thickness, and every fold ends with its old angle.
TEST_F(Fold3dTest, GluedSleeveIsClosed)
{
    GluedSleeve s;
    zfoldstep steps[4];
    zfoldgroupentry entry{};
    entry.group = s.group;
    for (int k = 0; k < 4; k++) {
        steps[k] = {s.f[k], s.b.d, k == 3 ? s.area : nullptr, 0, geom_pi / 2};
        entry.slots[k] = &steps[k];
    }
    zfoldlinkage l;
    zgluearea* glue = nullptr;
    ASSERT_TRUE(foldlinkage_build(&entry, nullptr, 4, 3, &l, 2, &glue));
    EXPECT_EQ(glue, s.area);
    ASSERT_EQ(l.bars[0].glue, s.area);
    const float widths[4] = {30, 20, 30, 20};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(l.bars[k].length, widths[k], 1e-4f) << k;
    fourbar_solve(&l);
    const float solved[4] = {l.bars[0].angle, l.bars[1].angle, l.bars[2].angle, l.bars[3].angle};
    l.bars[1].angle += 0.1f;
    zfolddesign* designs[1] = {s.b.d};
    ASSERT_EQ(fourbar_close_glued(doc_, &l, designs, 1), 1);
    EXPECT_EQ(l.bars[2].angle, solved[2]);
    EXPECT_NE(l.bars[1].angle, solved[1] + 0.1f);
    EXPECT_NE(l.bars[3].angle, solved[3]);
    // The flap's glue point lies on the panel's, a board thickness (0.5) off.
    zcoord3 q1, q2, n1, n2;
    face_point_to_world(s.b.d, s.flap, &s.area->interior_point, &q1, &n1);
    face_point_to_world(s.b.d, s.p[0], &s.onto->interior_point, &q2, &n2);
    EXPECT_NEAR(vec3_distance(&q1, &q2), 0.5f, 0.01f);
    EXPECT_NEAR(vec3_dot(&n1, &n2), 1.0f, 1e-3f);

    for (zfold* f : s.f) f->bend_angle = geom_pi;
    steps[1].state = 1;
    float out[foldgroup_max_folds] = {};
    ASSERT_EQ(foldgroup_solve_tube(doc_, 2, 0, &entry, out), 1);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(out[k], geom_pi / 2, 0.03f) << k;
        EXPECT_EQ(s.f[k]->bend_angle, geom_pi) << k;
    }
}

// The glued faces' outline lists are threaded afresh from their sections
// before the loop is closed: a list left empty by an earlier rebuild is whole
// again, in line order.
TEST_F(Fold3dTest, CloseGluedRenewsTheGluedFacesOutlines)
{
    GluedSleeve s;
    for (zface* f : {s.flap, s.p[0]}) {
        section_build(doc_, f->outline, 0, &f->tree);
        f->outline = nullptr;
    }
    zfoldstep steps[4];
    zfoldgroupentry entry{};
    entry.group = s.group;
    for (int k = 0; k < 4; k++) {
        steps[k] = {s.f[k], s.b.d, k == 3 ? s.area : nullptr, 0, geom_pi / 2};
        entry.slots[k] = &steps[k];
    }
    zfoldlinkage l;
    ASSERT_TRUE(foldlinkage_build(&entry, nullptr, 4, 3, &l, 2, nullptr));
    fourbar_solve(&l);
    zfolddesign* designs[1] = {s.b.d};
    fourbar_close_glued(doc_, &l, designs, 1);
    for (zface* f : {s.flap, s.p[0]}) {
        zitem* fresh = nullptr;
        section_item_list(f->tree, &fresh);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(f->outline, fresh);
        int n = 0;
        for (const zitem* it = f->outline; it; it = it->link) n++;
        EXPECT_EQ(n, 4);
    }
}

// Through the plan: the first fold of the sleeve linked to 90 degrees, the
// other three take about right angles from the glued tube, and no fold moves.
TEST_F(Fold3dTest, GluedSleeveThroughThePlan)
{
    GluedSleeve s;
    doc_->fold->links = linknode_new(s.b.d, s.f[0]);
    zfoldplan plan{};
    ASSERT_EQ(foldall_plan(doc_, 0, 90, &plan), 1);
    int planned = 0;
    for (int i = 0; i < plan.nsteps; i++) {
        const zfoldstep& step = plan.steps[i];
        EXPECT_NEAR(step.target, geom_pi / 2, 0.03f) << i;
        EXPECT_EQ(step.fold->bend_angle, geom_pi) << i;
        planned++;
    }
    EXPECT_EQ(planned, 4);
    foldall_plan_free(&plan);
}

// A label design glued on the sleeve's second panel: applying the linkage
// with that glue area as the other one refreshes the sleeve and lays the
// label on the panel where it now stands, a board thickness off its face.
TEST_F(Fold3dTest, ApplyPlacesTheDesignAcrossTheOtherGlueArea)
{
    GluedSleeve s;
    FoldDesignBuilder label;
    zface* lf = label.face(0, 0, 10, 10);
    zgluearea* o = glue_area_new();
    zgluearea* h = glue_area_new();
    o->state = h->state = 1;
    o->attached = h->attached = 1;
    o->design = s.b.d;
    o->face = s.p[1];
    o->interior_point = {40, 50};
    o->partner = h;
    h->design = label.d;
    h->face = lf;
    h->interior_point = {5, 5};
    h->to_partner = {35, 45, 1, 0, 0, 1};   // the label's flat point onto the panel's
    h->partner = o;
    label.d->glue_areas = h;

    zfoldstep steps[4];
    zfoldgroupentry entry{};
    entry.group = s.group;
    for (int k = 0; k < 4; k++) {
        steps[k] = {s.f[k], s.b.d, k == 3 ? s.area : nullptr, 0, geom_pi / 2};
        entry.slots[k] = &steps[k];
    }
    zfoldlinkage l;
    ASSERT_TRUE(foldlinkage_build(&entry, nullptr, 4, 3, &l, 2, nullptr));
    fourbar_solve(&l);
    fourbar_apply(doc_, &l, s.b.d, s.b.d, o);

    // The panel stands up: its normal is no longer the flat design's.
    zcoord3 at, n, on, ln;
    face_point_to_world(s.b.d, s.p[1], &o->interior_point, &at, &n);
    EXPECT_LT(std::fabs(n.z), 0.5f);
    face_point_to_world(label.d, lf, &h->interior_point, &on, &ln);
    zcoord3 off;
    vec3_between(&at, &on, &off);
    EXPECT_NEAR(std::fabs(vec3_dot(&off, &n)), 0.5f, 1e-3f);
    EXPECT_NEAR(vec3_distance(&at, &on), 0.5f, 1e-3f);
    EXPECT_NEAR(vec3_dot(&n, &ln), 1.0f, 1e-4f);

    label.d->glue_areas = nullptr;
    glue_area_free(&o);
    glue_area_free(&h);
}
