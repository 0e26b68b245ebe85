// Tests of the fold-all plan: signed targets, plans without groups, one
// linked fold driving a chain of groups, groups of many collinear folds, the
// ranks of the collinear and pair solvers, priorities, and gussets planned by
// the half rule.

#include "kernel/fold3d/fold_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_group_search.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_gusset.h"

namespace {

constexpr float pi = geom_pi;

class FoldPlanTest : public Fold3dTest {
protected:
    void TearDown() override
    {
        foldall_plan_free(&plan_);
        Fold3dTest::TearDown();
    }
    // Links the folds (the first as the design node) for a fold step.
    void link(zfolddesign* d, std::vector<zfold*> folds)
    {
        zlinknode* node = linknode_new(d, folds[0]);
        zlinknode* tail = node;
        for (size_t i = 1; i < folds.size(); i++) tail = tail->next_fold = linknode_new(d, folds[i]);
        zlinknode** at = &doc_->fold->links;
        while (*at) at = &(*at)->next;
        *at = node;
    }
    const zfoldstep* step_of(const zfold* f) const
    {
        const zfoldstep* found = nullptr;
        for (int i = 0; i < plan_.nsteps; i++)
            if (plan_.steps[i].fold == f) found = &plan_.steps[i];
        return found;
    }
    float target_of(const zfold* f) const
    {
        const zfoldstep* s = step_of(f);
        return s ? s->target : -100.0f;
    }

    zfoldplan plan_{};
};

// n parallel panels 10 wide, joined by vertical folds at x = 10, 20, ...
std::vector<zfold*> panel_row(FoldDesignBuilder& b, int n)
{
    std::vector<zface*> p;
    for (int i = 0; i < n; i++) p.push_back(b.face(10.0f * i, 0, 10, 50));
    std::vector<zfold*> f;
    for (int i = 0; i + 1 < n; i++) f.push_back(b.fold(p[i], p[i + 1], 10.0f * (i + 1), 0, 10.0f * (i + 1), 50));
    return f;
}

}  // namespace

TEST_F(FoldPlanTest, SignedTargetOfAReversedFold)
{
    struct {
        uint8_t reversed;
        float angle, expect;
    } cases[] = {{0, 0.0f, 0.0f}, {1, 0.0f, -1e-7f}, {1, 1.5f, -1.5f}, {0, -1.0f, -1.0f}};
    for (auto& c : cases) {
        zfold f{};
        f.reversed = c.reversed;
        EXPECT_EQ(fold_signed_angle(&f, c.angle), c.expect) << int(c.reversed) << " " << c.angle;
    }
}

TEST_F(FoldPlanTest, NothingToPlanLeavesThePlanZero)
{
    EXPECT_EQ(foldall_plan(doc_, 0, 90, &plan_), 0) << "no linked fold";
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 3);
    link(b.d, {f[0]});
    EXPECT_EQ(foldall_plan(doc_, 0, 90, &plan_), 0) << "no fold group";
    EXPECT_EQ(plan_.groups, nullptr);
    EXPECT_EQ(plan_.steps, nullptr);
    EXPECT_EQ(plan_.ngroups, 0);
    EXPECT_EQ(plan_.nsteps, 0);
}

// One linked fold drives a kind-0 group, whose solved fold drives a kind-3
// pair, whose other fold was folded before: it still follows. Every step
// ends solved and changed, the groups' folds keep their angles.
TEST_F(FoldPlanTest, OneLinkedFoldDrivesAChainOfGroups)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 5);
    zfold* collinear[2] = {f[0], f[1]};
    foldgroup_new(b.d, nullptr, 0, collinear, nullptr, 2, 0);
    zfold* pairs[4] = {f[2], f[1], f[3], f[0]};
    foldgroup_new(b.d, nullptr, 3, pairs, nullptr, 4, 0);
    f[2]->bend_angle = 1.0f;
    link(b.d, {f[0]});
    ASSERT_EQ(foldall_plan(doc_, 0, 90, &plan_), 1);
    EXPECT_EQ(plan_.ngroups, 2);
    for (zfold* x : f) {
        ASSERT_NE(step_of(x), nullptr);
        EXPECT_FLOAT_EQ(target_of(x), 90 * 0.01745329f);
        EXPECT_EQ(step_of(x)->state, 3);
        EXPECT_EQ(x->changed, 1);
    }
    EXPECT_EQ(f[0]->bend_angle, pi);
    EXPECT_EQ(f[2]->bend_angle, 1.0f);
    EXPECT_TRUE(foldplan_fold_is_set(&plan_, f[3]));
}

// Mode 1 forces the write-back of tube groups only: a kind-0 or kind-3
// group planned in mode 1 keeps a solved fold whose angle stays at state 2
// and moves no fold.
TEST_F(FoldPlanTest, ModeOneForcesNoWriteBackOutsideTubes)
{
    for (const int kind : {0, 3}) {
        FoldDesignBuilder b;
        std::vector<zfold*> f = panel_row(b, 3);
        zfold* folds[2] = {f[0], f[1]};
        foldgroup_new(b.d, nullptr, kind, folds, nullptr, 2, 0);
        f[1]->bend_angle = 60 * 0.01745329f;
        link(b.d, {f[0]});
        ASSERT_EQ(foldall_plan(doc_, 1, 60, &plan_), 1) << kind;
        ASSERT_NE(step_of(f[1]), nullptr) << kind;
        EXPECT_FLOAT_EQ(target_of(f[1]), 60 * 0.01745329f) << kind;
        EXPECT_EQ(step_of(f[0])->state, 3) << kind;
        EXPECT_EQ(step_of(f[1])->state, 2) << kind << ": unchanged, not forced";
        EXPECT_EQ(f[0]->bend_angle, pi) << kind;
        foldall_plan_free(&plan_);
        linknodelist_free(&doc_->fold->links);
    }
}

// Two linked folds of one kind-0 group: the second, reversed, is left to the
// group and takes the first's angle instead of its own negated one.
TEST_F(FoldPlanTest, ASecondLinkedFoldOfAGroupFollowsTheFirst)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 3);
    foldgroup_new(b.d, nullptr, 0, f.data(), nullptr, 2, 0);
    f[1]->reversed = 1;
    link(b.d, {f[0], f[1]});
    ASSERT_EQ(foldall_plan(doc_, 0, 45, &plan_), 1);
    EXPECT_EQ(plan_.nsteps, 2);
    EXPECT_FLOAT_EQ(target_of(f[1]), 45 * 0.01745329f);
}

// A kind-0 group of sixteen folds (a stale fold count on the design): every
// fold gets its slot and its step, nothing is written past them.
TEST_F(FoldPlanTest, SixteenCollinearFoldsArePlanned)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 17);
    b.d->nfolds = 0;
    foldgroup_new(b.d, nullptr, 0, f.data(), nullptr, 16, 0);
    link(b.d, {f[5]});
    ASSERT_EQ(foldall_plan(doc_, 0, 30, &plan_), 1);
    ASSERT_EQ(plan_.ngroups, 1);
    EXPECT_EQ(plan_.nsteps, 16);
    for (int i = 0; i < 16; i++) {
        ASSERT_NE(plan_.groups[0].slots[i], nullptr) << i;
        EXPECT_EQ(plan_.groups[0].slots[i]->fold, f[i]);
        EXPECT_FLOAT_EQ(target_of(f[i]), 30 * 0.01745329f) << i;
    }
}

// The collinear and pair solvers on hand-made entries: states and targets of
// the slots in, angles out.
TEST_F(FoldPlanTest, CollinearAndPairSolvers)
{
    struct {
        int kind;
        int n;
        int16_t state[4];
        float target[4];
        float expect[4];
    } cases[] = {
        // A solved slot outranks a driving one; the driving slot follows it too.
        {0, 3, {1, 2, 0}, {1.0f, 2.0f, 0.5f}, {2.0f, 2.0f, 2.0f}},
        // The first of the highest rank leads; a changed slot keeps its own angle.
        {0, 4, {2, 3, 1, 0}, {1.0f, 2.0f, 0.5f, 0.25f}, {1.0f, 2.0f, 1.0f, 1.0f}},
        // Nothing free: the targets stay.
        {0, 2, {1, 2}, {1.0f, 2.0f}, {1.0f, 2.0f}},
        // Pairs: 0 with 1, 2 with 3.
        {3, 4, {0, 1, 2, 0}, {0.5f, 1.0f, 2.0f, 0.5f}, {1.0f, 1.0f, 2.0f, 2.0f}},
        // Both partners known: both end with the lower slot's angle.
        {3, 4, {1, 1, 0, 3}, {1.0f, 2.0f, 0.5f, 3.0f}, {1.0f, 1.0f, 3.0f, 3.0f}},
        {4, 2, {0, 1}, {0.5f, 2.5f}, {2.5f, 2.5f}},
    };
    for (auto& c : cases) {
        zfoldgroup group{};
        group.kind = c.kind;
        group.nfolds = c.n;
        zfoldstep steps[4] = {};
        zfoldgroupentry entry{};
        entry.group = &group;
        for (int i = 0; i < c.n; i++) {
            steps[i].state = c.state[i];
            steps[i].target = c.target[i];
            entry.slots[i] = &steps[i];
        }
        float out[foldgroup_max_folds] = {};
        EXPECT_EQ(c.kind == 0 ? foldgroup_solve_collinear(&entry, out) : foldgroup_solve_pairs(&entry, out), 1);
        for (int i = 0; i < c.n; i++) EXPECT_EQ(out[i], c.expect[i]) << "kind " << c.kind << " slot " << i;
    }
}

TEST_F(FoldPlanTest, PriorityByKindAndKnownSlots)
{
    struct {
        int kind, n, known, expect;
    } cases[] = {{0, 2, 1, 91}, {1, 4, 2, 42}, {2, 4, 1, 51}, {5, 3, 1, 61}, {0, 16, 12, 99}, {4, 2, 0, 70}};
    for (auto& c : cases) {
        zfoldgroup group{};
        group.kind = c.kind;
        group.nfolds = c.n;
        zfoldstep steps[16] = {};
        zfoldgroupentry entry{};
        entry.group = &group;
        for (int i = 0; i < c.n; i++) {
            steps[i].state = i < c.known ? 1 : 0;
            entry.slots[i] = &steps[i];
        }
        EXPECT_EQ(foldplan_group_priority(&entry), c.expect) << c.kind << " " << c.known;
    }
}

// A gusset of straight doubled creases: sides by the half rule from the
// main fold, the main fold doubled from a known side.
TEST_F(FoldPlanTest, GussetHalfRule)
{
    const float half_of_90 = 3 * pi / 4;
    struct {
        int16_t state[3];
        float target[3];
        int result;
        float expect[3];
    } cases[] = {
        {{1, 0, 0}, {pi / 2, 0, 0}, 1, {pi / 2, half_of_90, half_of_90}},
        {{1, 0, 0}, {-pi / 2, 0, 0}, 1, {-pi / 2, -half_of_90, -half_of_90}},
        {{1, 0, 0}, {3.05f, 0, 0}, 1, {3.05f, (3.05f - pi) * 0.5f + pi, (3.05f - pi) * 0.5f + pi}},
        {{0, 0, 1}, {0, 0, half_of_90}, 1, {pi / 2, half_of_90, half_of_90}},
        // A side below -pi/2 doubles past -pi and wraps.
        {{0, 1, 0}, {0, -3 * pi / 4, 0}, 1, {-pi / 2, -3 * pi / 4, -3 * pi / 4}},
        // With the main fold and side 1 known, the main fold comes from side 1.
        {{1, 1, 0}, {1.0f, 2.5f, 0}, 1, {2 * 2.5f - pi, 2.5f, 2.5f}},
        {{0, 0, 0}, {1, 1, 1}, 0, {}},
        {{1, 1, 1}, {1, 1, 1}, 0, {}},
    };
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 4);
    zfoldgroup* group = foldgroup_new(b.d, nullptr, 5, f.data(), nullptr, 3, 0);
    for (auto& c : cases) {
        zfoldstep steps[3] = {};
        zfoldgroupentry entry{};
        entry.group = group;
        for (int i = 0; i < 3; i++) {
            steps[i] = {f[i], b.d, nullptr, c.state[i], c.target[i]};
            entry.slots[i] = &steps[i];
        }
        float out[foldgroup_max_folds] = {};
        ASSERT_EQ(foldgroup_solve_gusset(doc_, b.d, &entry, out), c.result);
        for (int i = 0; i < 3 && c.result; i++)
            EXPECT_NEAR(out[i], c.expect[i], 1e-6f) << c.target[0] << " slot " << i;
    }
    for (zfold* x : f) EXPECT_EQ(x->bend_angle, pi) << "the solver moves no fold";
}

// A straight crease record along the fold, its flat rulings across it at
// the given slant (side 2 opposite side 1).
void straight_crease(zfold* f, float slant, int n = 7)
{
    zcurvedfold* c = curvedfold_new();
    c->path_count = 1;
    zcurvedpath& p = c->path[0];
    p.count = p.capacity = n;
    p.vertices = static_cast<zcurvedvertex*>(std::calloc(static_cast<size_t>(n), sizeof(zcurvedvertex)));
    const zcoord_tag d = f->dir;
    const float cs = std::cos(slant), sn = std::sin(slant);
    for (int k = 0; k < n; k++) {
        const float t = static_cast<float>(k) / (n - 1);
        p.vertices[k].point = {f->end1.x + t * (f->end2.x - f->end1.x), f->end1.y + t * (f->end2.y - f->end1.y)};
        p.vertices[k].ruling1 = {-d.y * cs + d.x * sn, d.x * cs + d.y * sn};
        p.vertices[k].ruling2 = {-p.vertices[k].ruling1.x, -p.vertices[k].ruling1.y};
    }
    f->mechanism = c;
    f->edge_kind = 2;
    c->face1 = f->face1;
    c->face2 = f->face2;
}

// Bent side creases of a gusset are measured at the corner: a straight
// crease bends as a hinge, so the board's angle there is the fold angle
// itself whatever the rulings' slant, with its sign. The solver then
// writes the corrected side angles to the folds; a side without a curved
// far face keeps the half rule and stays where it was.
TEST_F(FoldPlanTest, GussetSidesMeasuredAtTheCorner)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 4);
    zfoldgroup* group = foldgroup_new(b.d, nullptr, 5, f.data(), nullptr, 3, 0);
    group->vertex = {20, 0};
    for (const float slant : {0.0f, 0.3f})
        for (const float e : {2.4f, 1.2f, -2.0f}) {
            straight_crease(f[1], slant);
            f[1]->face1->curved = curvedface_new();
            EXPECT_NEAR(gusset_side_angle(doc_, b.d, f[1], e, group), e, 1e-3f) << slant << " " << e;
            EXPECT_EQ(f[1]->bend_angle, e);
            curvedfold_free(&f[1]->mechanism);
            curvedface_free(&f[1]->face1->curved);
        }
    for (const bool far_curved : {true, false}) {
        straight_crease(f[1], 0.2f);
        straight_crease(f[2], -0.2f);
        f[1]->face1->curved = curvedface_new();
        if (far_curved) f[2]->face2->curved = curvedface_new();
        f[1]->bend_angle = f[2]->bend_angle = pi;
        zfoldstep steps[3] = {};
        zfoldgroupentry entry{};
        entry.group = group;
        for (int i = 0; i < 3; i++) {
            steps[i] = {f[i], b.d, nullptr, static_cast<int16_t>(i == 0), i == 0 ? pi / 2 : 0.0f};
            entry.slots[i] = &steps[i];
        }
        float out[foldgroup_max_folds] = {};
        ASSERT_EQ(foldgroup_solve_gusset(doc_, b.d, &entry, out), 1);
        EXPECT_NEAR(out[0], pi / 2, 1e-6f);
        EXPECT_NEAR(out[1], 3 * pi / 4, 1e-3f);
        EXPECT_NEAR(out[2], 3 * pi / 4, 1e-3f);
        EXPECT_NEAR(f[1]->bend_angle, far_curved ? 3 * pi / 4 : pi, 1e-3f) << far_curved;
        EXPECT_NEAR(f[2]->bend_angle, far_curved ? 3 * pi / 4 : pi, 1e-3f) << far_curved;
        for (int i = 1; i < 3; i++) curvedfold_free(&f[i]->mechanism);
        curvedface_free(&f[1]->face1->curved);
        curvedface_free(&f[2]->face2->curved);
    }
}

// The plan visits a gusset whose main fold is linked: both sides take the
// half rule; a linked side fold gives the main fold.
TEST_F(FoldPlanTest, PlannedGusset)
{
    for (int linked : {0, 2}) {
        FoldDesignBuilder b;
        std::vector<zfold*> f = panel_row(b, 4);
        foldgroup_new(b.d, nullptr, 5, f.data(), nullptr, 3, 0);
        link(b.d, {f[linked]});
        ASSERT_EQ(foldall_plan(doc_, 0, linked ? 135 : 90, &plan_), 1);
        EXPECT_NEAR(target_of(f[0]), pi / 2, 1e-5f) << linked;
        EXPECT_NEAR(target_of(f[1]), 3 * pi / 4, 1e-5f) << linked;
        EXPECT_NEAR(target_of(f[2]), 3 * pi / 4, 1e-5f) << linked;
        foldall_plan_free(&plan_);
        linknodelist_free(&doc_->fold->links);
    }
}

// A neighbouring fold across the far face's strip turns the ruling nearer
// its crease end: with the end at 10 along R1 turned 0.3 about the crease
// towards R2, the measured angle is the angle from that direction to R2,
// e - 0.3 (negated for a negative e). The strip has no common paths, so the
// transform is the identity and the face is recorded as failing.
TEST_F(FoldPlanTest, GussetNeighbourTurnsTheNearerRuling)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 4);
    zfoldgroup* group = foldgroup_new(b.d, nullptr, 5, f.data(), nullptr, 3, 0);
    group->vertex = {20, 50};
    for (const float e : {2.4f, -2.0f}) {
        straight_crease(f[1], 0.0f);
        zface* far = f[1]->face1;
        far->curved = curvedface_new();
        ASSERT_NEAR(gusset_side_angle(doc_, b.d, f[1], e, group), e, 1e-3f);
        const zcurvedpath& path = f[1]->mechanism->path[0];
        const zcurvedvertex v = path.vertices[path.count - 1];
        zcoord3 d;
        vec3_unit_between(&path.vertices[0].position, &v.position, &d);
        zcoord3 across;
        vec3_cross(&d, &v.ruling1_3d, &across);
        // R1 turned by 0.3 about the crease, the way that brings it nearer R2.
        zcoord3 turned{};
        double nearest = 10.0;
        for (const float s : {1.0f, -1.0f}) {
            const zcoord3 w{v.ruling1_3d.x * std::cos(0.3f) + s * across.x * std::sin(0.3f),
                            v.ruling1_3d.y * std::cos(0.3f) + s * across.y * std::sin(0.3f),
                            v.ruling1_3d.z * std::cos(0.3f) + s * across.z * std::sin(0.3f)};
            const double a = std::acos(static_cast<double>(vec3_dot(&w, &v.ruling2_3d)));
            if (a < nearest) {
                nearest = a;
                turned = w;
            }
        }
        EXPECT_NEAR(nearest, std::fabs(e) - 0.3, 1e-3);
        straight_crease(f[0], 0.0f);
        zcurvedpath& rp = f[0]->mechanism->path[0];
        rp.vertices[0].position = {v.position.x + 10 * turned.x, v.position.y + 10 * turned.y,
                                   v.position.z + 10 * turned.z};
        rp.vertices[rp.count - 1].position = {v.position.x + 300, v.position.y + 500, v.position.z + 400};
        far->curved->nstrips = 1;
        far->curved->strips[0].fold1 = f[1];
        far->curved->strips[0].fold2 = f[0];
        EXPECT_NEAR(gusset_side_angle(doc_, b.d, f[1], e, group), e > 0 ? nearest : -nearest, 1e-3) << e;
        EXPECT_EQ(doc_->fold->fail_fold, far);
        doc_->fold->fail_fold = nullptr;
        far->curved->nstrips = 0;
        curvedface_free(&far->curved);
        curvedfold_free(&f[1]->mechanism);
        curvedfold_free(&f[0]->mechanism);
    }
}

// A linked fold that carries its design's own flap, glued onto another
// design, keeps its own design in its step: that design holds the fold and
// its groups, so the fold's kind-4 group is found through the step.
TEST_F(FoldPlanTest, GluedFoldKeepsTheDesignThatHoldsIt)
{
    FoldDesignBuilder b, other;
    std::vector<zfold*> f = panel_row(b, 3);
    panel_row(other, 2);
    zfoldgroup* group = foldgroup_new(b.d, nullptr, 4, f.data(), nullptr, 2, 0);
    zgluearea* flap = glue_area_new();
    zgluearea* partner = glue_area_new();
    flap->design = b.d;
    flap->face = b.d->faces;
    flap->state = 1;
    flap->attached = 1;
    flap->hinge = f[0];
    flap->partner = partner;
    partner->design = other.d;
    partner->face = other.d->faces;
    partner->state = 1;
    partner->partner = flap;
    glue_area_append(flap, &b.d->glue_areas);
    glue_area_append(partner, &other.d->glue_areas);
    link(b.d, {f[0]});
    ASSERT_EQ(foldall_plan(doc_, 0, 90, &plan_), 1);
    const zfoldstep* s = step_of(f[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->glue, flap);
    EXPECT_EQ(s->design, b.d);
    EXPECT_EQ(fold_group_find(s->design, f[0]), group);
    EXPECT_NEAR(target_of(f[1]), 90 * 0.01745329f, 1e-6f) << "the kind-4 partner follows";
}

// A known side angle of magnitude 3 or more is nearly flat: the sides are
// not bent to measure the corner, the main fold takes 2e - pi and the other
// side e. Just under 3 the sides are bent (and then hold e).
TEST_F(FoldPlanTest, GussetNearlyFlatSideIsNotMeasured)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 4);
    zfoldgroup* group = foldgroup_new(b.d, nullptr, 5, f.data(), nullptr, 3, 0);
    group->vertex = {20, 0};
    for (const float e : {3.0f, -3.0f, 2.9f}) {
        straight_crease(f[1], 0.2f);
        straight_crease(f[2], -0.2f);
        f[1]->face1->curved = curvedface_new();
        f[2]->face2->curved = curvedface_new();
        f[1]->bend_angle = f[2]->bend_angle = pi;
        zfoldstep steps[3] = {};
        zfoldgroupentry entry{};
        entry.group = group;
        for (int i = 0; i < 3; i++) {
            steps[i] = {f[i], b.d, nullptr, static_cast<int16_t>(i == 1), i == 1 ? e : 0.0f};
            entry.slots[i] = &steps[i];
        }
        float out[foldgroup_max_folds] = {};
        ASSERT_EQ(foldgroup_solve_gusset(doc_, b.d, &entry, out), 1);
        float main = 2 * e - pi;
        if (main < -pi) main += 2 * pi;
        EXPECT_NEAR(out[0], main, 1e-3f) << e;
        EXPECT_NEAR(out[1], e, 1e-6f) << e;
        EXPECT_NEAR(out[2], e, 1e-6f) << e;
        const float held = std::fabs(e) < 3 ? e : pi;
        EXPECT_EQ(f[1]->bend_angle, held) << e;
        EXPECT_EQ(f[2]->bend_angle, held) << e;
        for (int i = 1; i < 3; i++) curvedfold_free(&f[i]->mechanism);
        curvedface_free(&f[1]->face1->curved);
        curvedface_free(&f[2]->face2->curved);
    }
}

// Marking a fold changed while planning gives both of its faces their
// rebuild flag: the linked fold's and, once its group is visited, those of
// the folds whose steps are made; the faces of folds outside the plan keep
// theirs clear.
TEST_F(FoldPlanTest, PlannedFoldsMarkTheirFacesForRebuilding)
{
    FoldDesignBuilder b;
    std::vector<zfold*> f = panel_row(b, 5);
    zfold* collinear[2] = {f[0], f[1]};
    foldgroup_new(b.d, nullptr, 0, collinear, nullptr, 2, 0);
    link(b.d, {f[0]});
    ASSERT_EQ(foldall_plan(doc_, 0, 90, &plan_), 1);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(f[k]->face1->rebuild, 1) << k;
        EXPECT_EQ(f[k]->face2->rebuild, 1) << k;
    }
    EXPECT_EQ(f[3]->face2->rebuild, 0);
}
