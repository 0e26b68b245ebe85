// Tests of the fold linkage: a loop of one design laid out in its own frame
// with its widths and senses, a kind-4 fold's target doubled away from flat,
// and the sets of glued designs the solvers work over.

#include "kernel/fold3d/fold_linkage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_groups.h"

namespace {

// The fold angle a bar's interior angle stands for.
float through_sense(float x, int sense)
{
    const float y = sense == 1 ? -x : sense == 2 ? x + geom_pi : sense == 3 ? geom_pi - x : x;
    return std::remainder(y, 2 * geom_pi);
}

}  // namespace

// Four folds of one design alternating between x = 0 and x = 12: the
// reference is bar 0, every bar lies in the design's own frame, the widths
// are 12, and the senses go 0, 3, 1 and then 2 or 3 round from one bar. The
// first fold's kind-4 group turns its target 2.5 into (2.5 - pi) * 2 + pi.
TEST_F(Fold3dTest, LoopOfOneDesign)
{
    FoldDesignBuilder b;
    zface* p[4];
    zfold* f[4];
    for (int k = 0; k < 4; k++) p[k] = b.face(0, 60.0f * k, 12, 50);
    for (int k = 0; k < 4; k++) {
        const float x = k % 2 ? 12.0f : 0.0f;
        f[k] = b.fold(p[k], p[(k + 1) % 4], x, 60.0f * k + 50, x, 60.0f * k);
    }
    zfold* strip[2] = {f[0], f[0]};
    zfoldgroup* narrow = foldgroup_new(b.d, nullptr, 4, strip, nullptr, 2, 0);
    zfold* loop[4] = {f[0], f[1], f[2], f[3]};
    zface* faces[4] = {p[1], p[2], p[3], p[0]};
    zfoldlinkage l;
    ASSERT_TRUE(foldlinkage_from_folds(b.d, loop, faces, 4, &l));
    int zero = -1;
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(l.bars[k].design, b.d);
        EXPECT_EQ(l.bars[k].plane.a, 1.0f);
        EXPECT_EQ(l.bars[k].plane.b, 0.0f);
        EXPECT_EQ(l.bars[k].plane.tx, 0.0f);
        EXPECT_NEAR(l.bars[k].length, 12.0f, 1e-5f) << k;
        if (l.bars[k].sense == 0) zero = k;
    }
    ASSERT_GE(zero, 0);
    EXPECT_EQ(l.bars[(zero + 1) % 4].sense, 3);
    EXPECT_EQ(l.bars[(zero + 2) % 4].sense, 1);
    EXPECT_TRUE(l.bars[(zero + 3) % 4].sense == 2 || l.bars[(zero + 3) % 4].sense == 3);

    zfoldstep steps[4];
    zfoldgroupentry entry{};
    for (int k = 0; k < 4; k++) {
        steps[k] = {f[k], b.d, nullptr, 0, 2.5f};
        entry.slots[k] = &steps[k];
    }
    ASSERT_TRUE(foldlinkage_build(&entry, faces, 4, 0, &l, 1, nullptr));
    EXPECT_EQ(l.bars[0].group, narrow);
    EXPECT_NEAR(through_sense(l.bars[0].angle, l.bars[0].sense), (2.5f - geom_pi) * 2 + geom_pi, 1e-5f);
    for (int k = 1; k < 4; k++) EXPECT_NEAR(through_sense(l.bars[k].angle, l.bars[k].sense), 2.5f, 1e-5f) << k;
}

// A step whose glue area joins the loop to another design: where the step's
// fold does not touch its bar's face, the bar stands on the fold derived on
// the partner's design for the flap's hinge, else on the partner's derived
// fold.
TEST_F(Fold3dTest, GluedBarStandsOnTheDerivedFold)
{
    FoldDesignBuilder b, other;
    zface* p[4];
    zfold* f[4];
    for (int k = 0; k < 4; k++) p[k] = b.face(0, 60.0f * k, 12, 50);
    for (int k = 0; k < 4; k++) {
        const float x = k % 2 ? 12.0f : 0.0f;
        f[k] = b.fold(p[k], p[(k + 1) % 4], x, 60.0f * k + 50, x, 60.0f * k);
    }
    zface* q = other.face(0, 0, 12, 50);
    zfold* derived = other.fold(q, other.face(12, 0, 12, 50), 12, 0, 12, 50);
    zfold* partners = other.fold(q, other.face(-12, 0, 12, 50), 0, 0, 0, 50);
    zgluearea* flap = glue_area_new();
    zgluearea* onto = glue_area_new();
    flap->state = onto->state = 1;
    flap->design = b.d;
    onto->design = other.d;
    flap->face = p[1];
    onto->face = q;
    flap->partner = onto;
    onto->partner = flap;
    flap->to_partner = onto->to_partner = ztransform_tag{0, 0, 1, 0, 0, 1};
    flap->next = b.d->glue_areas;
    b.d->glue_areas = flap;
    onto->next = other.d->glue_areas;
    other.d->glue_areas = onto;
    zface* faces[4] = {q, p[2], p[3], p[0]};
    for (const bool own : {true, false}) {
        flap->glue_fold = own ? derived : nullptr;
        onto->glue_fold = own ? nullptr : partners;
        zfoldstep steps[4];
        zfoldgroupentry entry{};
        for (int k = 0; k < 4; k++) {
            steps[k] = {f[k], b.d, k == 0 ? flap : nullptr, 1, 2.0f};
            entry.slots[k] = &steps[k];
        }
        zfoldlinkage l;
        zgluearea* last = nullptr;
        ASSERT_TRUE(foldlinkage_build(&entry, faces, 4, 0, &l, 0, &last));
        EXPECT_EQ(last, flap);
        zfold* expect = own ? derived : partners;
        EXPECT_EQ(l.bars[0].side_fold, expect) << own;
        EXPECT_EQ(l.bars[1].side_fold, f[1]) << own;
    }
}

// Designs A, B, C: A glued to B, B attached to C by proximity (state 2), C's
// fold lies in C's work chain only.
TEST_F(Fold3dTest, GluedDesignSets)
{
    FoldDesignBuilder a, b, c;
    zface* fa = a.face(0, 0, 10, 10);
    zface* fb = b.face(0, 0, 10, 10);
    zface* fc = c.face(0, 0, 10, 10);
    zfold* only_c = c.fold(fc, c.face(10, 0, 10, 10), 10, 0, 10, 10);
    auto glue = [](FoldDesignBuilder& from, zface* face, FoldDesignBuilder& to, zface* onto, int state) {
        zgluearea* x = glue_area_new();
        zgluearea* y = glue_area_new();
        x->state = y->state = static_cast<int16_t>(state);
        x->design = from.d;
        y->design = to.d;
        x->face = face;
        y->face = onto;
        x->partner = y;
        y->partner = x;
        x->next = from.d->glue_areas;
        from.d->glue_areas = x;
        y->next = to.d->glue_areas;
        to.d->glue_areas = y;
    };
    glue(a, fa, b, fb, 1);
    glue(b, fb, c, fc, 2);

    struct {
        bool state2;
        int limit;
        int expect;
    } cases[] = {{false, 10, 2}, {true, 10, 3}, {true, 2, 2}};
    for (auto& k : cases) {
        zfolddesign* list[10] = {a.d};
        EXPECT_EQ(folddesigns_glued(list, 1, k.state2, k.limit), k.expect) << k.state2 << " " << k.limit;
        EXPECT_EQ(list[1], b.d);
    }
    zfolddesign* set[folddesign_glued_max];
    EXPECT_EQ(folddesign_glued_set(b.d, set, true), 3);
    EXPECT_EQ(set[0], b.d);

    zfoldstep step{only_c, a.d, nullptr, 0, 0};
    zfoldstep* steps[1] = {&step};
    foldsteps_assign_designs(b.d, 1, steps);
    EXPECT_EQ(step.design, nullptr) << "C is glued to B only by proximity";
    foldsteps_assign_designs(c.d, 1, steps);
    EXPECT_EQ(step.design, c.d);

    a.d->source_design = b.d->source_design = a.d;
    c.d->source_design = c.d;
    zfolddesign* designs[3] = {a.d, b.d, c.d};
    int count = 0;
    zfolddesign** sources = folddesigns_distinct_sources(designs, 3, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sources[0], a.d);
    EXPECT_EQ(sources[1], c.d);
    std::free(sources);
}

// Four panels 12 wide side by side, x = 0 to 48, joined by folds at x = 12,
// 24 and 36 running up, and a fourth fold at x = 48 closing p3 onto p0.
// Every pair of bars shares the face of the first, so b = 0; the panel
// outlines run down their left edge and up their right one, so only p0's
// (the last bar's) two nearest items point the same way along d0 = (0, 1):
// F = (0, 0, 0, 1), e = 3, and the senses are 3, 1, 3, 0 for bars 0 to 3.
// The widths are 12, 12, 12 and 36 (the last from x = 48 back to x = 12),
// and a target of 2 becomes pi - 2, -2, pi - 2 and 2.
TEST_F(Fold3dTest, FourSensesFromThePanelOutlines)
{
    FoldDesignBuilder b;
    zface* p[4];
    for (int k = 0; k < 4; k++) p[k] = b.face(12.0f * k, 0, 12, 50);
    zfold* f[4];
    for (int k = 0; k < 4; k++) f[k] = b.fold(p[k], p[(k + 1) % 4], 12.0f * (k + 1), 0, 12.0f * (k + 1), 50);
    zface* faces[4] = {p[1], p[2], p[3], p[0]};
    zfoldstep steps[4];
    zfoldgroupentry entry{};
    for (int k = 0; k < 4; k++) {
        steps[k] = {f[k], b.d, nullptr, 0, 2.0f};
        entry.slots[k] = &steps[k];
    }
    zfoldlinkage l;
    ASSERT_TRUE(foldlinkage_build(&entry, faces, 4, 0, &l, 1, nullptr));
    const int sense[4] = {3, 1, 3, 0};
    const float length[4] = {12, 12, 12, 36};
    const float angle[4] = {geom_pi - 2.0f, -2.0f, geom_pi - 2.0f, 2.0f};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(l.bars[k].sense, sense[k]) << k;
        EXPECT_NEAR(l.bars[k].length, length[k], 1e-4f) << k;
        EXPECT_NEAR(l.bars[k].angle, angle[k], 1e-5f) << k;
        EXPECT_EQ(l.bars[k].face, faces[k]) << k;
    }
}

// Laid out from the second slot: bar e stands on slot e + 1, so the fold of
// the kind-4 group comes last; its target -2.5 turns into (-2.5 + pi) * 2 - pi,
// a kind-5 group's fold keeps its target, and a kind-4 target of 0 (not above
// 0) turns into pi.
TEST_F(Fold3dTest, LoopFromAnotherSlotAndGroupKinds)
{
    struct Case {
        int kind;
        float target;
        float expect;
    } cases[] = {{4, -2.5f, (-2.5f + geom_pi) * 2 - geom_pi}, {5, 2.5f, 2.5f}, {4, 0.0f, geom_pi}};
    for (const Case& c : cases) {
        FoldDesignBuilder b;
        zface* p[4];
        zfold* f[4];
        for (int k = 0; k < 4; k++) p[k] = b.face(0, 60.0f * k, 12, 50);
        for (int k = 0; k < 4; k++) {
            const float x = k % 2 ? 12.0f : 0.0f;
            f[k] = b.fold(p[k], p[(k + 1) % 4], x, 60.0f * k + 50, x, 60.0f * k);
        }
        zfold* members[3] = {f[0], f[0], f[0]};
        foldgroup_new(b.d, nullptr, c.kind, members, nullptr, c.kind == 5 ? 3 : 2, 0);
        zface* faces[4] = {p[1], p[2], p[3], p[0]};
        zfoldstep steps[4];
        zfoldgroupentry entry{};
        for (int k = 0; k < 4; k++) {
            steps[k] = {f[k], b.d, nullptr, 0, k == 0 ? c.target : -2.5f};
            entry.slots[k] = &steps[k];
        }
        zfoldlinkage l;
        ASSERT_TRUE(foldlinkage_build(&entry, faces, 4, 1, &l, 1, nullptr));
        for (int e = 0; e < 4; e++) {
            EXPECT_EQ(l.bars[e].fold, f[(e + 1) % 4]) << e;
            EXPECT_EQ(l.bars[e].face, faces[(e + 1) % 4]) << e;
            EXPECT_NEAR(l.bars[e].length, 12.0f, 1e-4f) << e;
        }
        EXPECT_NEAR(l.bars[0].dir.x, 0.0f, 1e-6f);
        EXPECT_NEAR(l.bars[0].dir.y, -1.0f, 1e-6f);
        EXPECT_EQ(l.bars[0].next_fold, f[2]);
        EXPECT_EQ(l.bars[3].next_fold, f[1]);
        const float got = through_sense(l.bars[3].angle, l.bars[3].sense);
        EXPECT_NEAR(std::cos(got), std::cos(c.expect), 1e-5f) << c.kind << " " << c.target;
        EXPECT_NEAR(std::sin(got), std::sin(c.expect), 1e-5f) << c.kind << " " << c.target;
        for (int e = 0; e < 3; e++) EXPECT_NEAR(through_sense(l.bars[e].angle, l.bars[e].sense), -2.5f, 1e-5f) << e;
    }
}

TEST_F(Fold3dTest, LoopWithoutAFreeBarOrFoldIsRefused)
{
    FoldDesignBuilder b;
    zface* p = b.face(0, 0, 12, 50);
    zfold* f = b.fold(p, b.face(12, 0, 12, 50), 12, 0, 12, 50);
    zgluearea* g = glue_area_new();
    g->state = 1;
    zfoldstep steps[10];
    zfoldgroupentry entry{};
    for (int k = 0; k < 10; k++) {
        steps[k] = {f, b.d, k < 9 ? g : nullptr, 0, 1.0f};
        entry.slots[k] = &steps[k];
    }
    zfoldlinkage l;
    EXPECT_FALSE(foldlinkage_build(&entry, nullptr, 10, 0, &l, 1, nullptr));
    steps[0].fold = nullptr;
    EXPECT_FALSE(foldlinkage_build(&entry, nullptr, 4, 0, &l, 1, nullptr));
    EXPECT_FALSE(foldlinkage_build(&entry, nullptr, 0, 0, &l, 1, nullptr));
    glue_area_free(&g);
}
