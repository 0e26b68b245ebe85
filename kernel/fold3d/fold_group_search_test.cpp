// Tests of the fold groups of the fold-order walk and their completion:
// three faces around a doubled crease, tubes (plain, glued, without panel
// width), four folds through one point, loops of five faces, faces joined by
// several folds, tube settling and angle sync, and the bounds of the records.

#include "kernel/fold3d/fold_group_search.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_group_completion.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_linkage.h"
#include "kernel/fold3d/fold_records.h"

namespace {

class FoldGroupTest : public Fold3dTest {
protected:
    // The walk of a full rebuild from the base face (without the clean-ups
    // that come before it).
    void walk(zfolddesign* d, zface* base)
    {
        for (zface* f = d->faces; f; f = f->next) f->visited = 0;
        base->visited = 1;
        zfold* queue = nullptr;
        folds_take_at_face(d, 1, base, &d->folds, &queue);
        folddesign_walk_folds(doc_, d, 2, 1, &queue);
        zfold* rest = d->folds;
        d->folds = d->walk_output;
        d->walk_output = nullptr;
        zfold** end = &d->folds;
        while (*end) end = &(*end)->next;
        *end = rest;
        folddesign_worklist_reset(d);
    }
};

std::vector<zfoldgroup*> groups_of(const zfolddesign* d)
{
    std::vector<zfoldgroup*> v;
    for (zfoldgroup* g = d->fold_groups; g; g = g->next) v.push_back(g);
    return v;
}

}  // namespace

TEST_F(FoldGroupTest, DoubledCreaseAmongThreeFacesIsKindFive)
{
    // x and y share both ends (a crease drawn twice); a meets them at (50, 0).
    FoldDesignBuilder b;
    zface* fa = b.face(0, 0, 50, 50);
    zface* fb = b.face(50, 0, 50, 50);
    zface* fc = b.face(49, 0, 2, 50);
    zfold* a = b.fold(fa, fb, 50, 0, 50, -30);
    zfold* y = b.fold(fa, fc, 50, 0, 50, 50);
    y->mid = {49.5f, 25};
    zfold* x = b.fold(fb, fc, 50, 0, 50, 50);
    x->mid = {50.5f, 25};
    walk(b.d, fa);
    std::vector<zfoldgroup*> g = groups_of(b.d);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]->kind, 5);
    EXPECT_EQ(g[0]->folds[0], a);
    EXPECT_EQ(a->edge_kind, 4);
    EXPECT_FLOAT_EQ(g[0]->vertex.x, 50.0f);
    EXPECT_FLOAT_EQ(g[0]->vertex.y, 0.0f);
    // Seen from the vertex, slot 1 then slot 2 turn counter-clockwise.
    const zcoord_tag u1{g[0]->folds[1]->mid.x - 50, g[0]->folds[1]->mid.y};
    const zcoord_tag u2{g[0]->folds[2]->mid.x - 50, g[0]->folds[2]->mid.y};
    EXPECT_GT(u1.x * u2.y - u1.y * u2.x, 0.0f);
    EXPECT_EQ(g[0]->folds[1], x);
    EXPECT_EQ(g[0]->folds[2], y);

    // A second walk finds the group again and makes no other.
    for (zfold* f = b.d->folds; f; f = f->next) f->hinge_state = 0;
    walk(b.d, fa);
    EXPECT_EQ(groups_of(b.d).size(), 1u);
}

TEST_F(FoldGroupTest, TubesByPanelWidthAndGlue)
{
    // Four panels between parallel folds. Plain tube: the folds' hinge
    // points alternate sides (widths 30); without width: the folds pair up
    // on two lines; glued: the fourth fold hangs a flap glued onto the first
    // panel, so the loop closes through the glue.
    {
        FoldDesignBuilder b;
        zface* p[4] = {b.face(0, 0, 40, 30), b.face(50, 0, 40, 30), b.face(100, 0, 40, 30), b.face(150, 0, 40, 30)};
        zfold* f0 = b.fold(p[0], p[1], 0, 0, 40, 0);
        b.fold(p[1], p[2], 50, 30, 90, 30);
        b.fold(p[2], p[3], 100, 0, 140, 0);
        zfold* f3 = b.fold(p[3], p[0], 150, 30, 190, 30);
        EXPECT_EQ(folddesign_loop_groups(b.d, f3, b.d->folds), 1);
        std::vector<zfoldgroup*> g = groups_of(b.d);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0]->kind, 1);
        EXPECT_EQ(g[0]->folds[0], f3);
        (void)f0;
    }
    {
        FoldDesignBuilder b;
        zface* base = b.face(0, 0, 100, 50);
        zface* left = b.face(0, 50, 40, 30);
        zface* right = b.face(60, 50, 40, 30);
        zface* top = b.face(0, 80, 100, 30);
        b.fold(base, left, 0, 50, 40, 50);
        b.fold(left, top, 0, 80, 40, 80);
        b.fold(top, right, 60, 80, 100, 80);
        zfold* close = b.fold(right, base, 60, 50, 100, 50);
        EXPECT_EQ(folddesign_loop_groups(b.d, close, b.d->folds), 1);
        std::vector<zfoldgroup*> g = groups_of(b.d);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0]->kind, 3);
    }
    {
        FoldDesignBuilder b;
        zface* p[4] = {b.face(0, 0, 30, 100), b.face(30, 0, 20, 100), b.face(50, 0, 30, 100), b.face(80, 0, 20, 100)};
        zface* flap = b.face(100, 0, 15, 100);
        b.fold(p[0], p[1], 30, 0, 30, 100);
        b.fold(p[1], p[2], 50, 0, 50, 100);
        b.fold(p[2], p[3], 80, 0, 80, 100);
        zfold* hinge = b.fold(p[3], flap, 100, 0, 100, 100);
        zgluearea* area = glue_area_new();
        zgluearea* onto = glue_area_new();
        area->state = onto->state = 1;
        area->attached = 1;
        area->face = flap;
        area->hinge = hinge;
        area->design = onto->design = b.d;
        area->to_partner = {-100, 0, 1, 0, 0, 1};
        area->partner = onto;
        onto->face = p[0];
        onto->partner = area;
        area->next = onto;
        b.d->glue_areas = area;
        EXPECT_EQ(folddesign_loop_groups(b.d, hinge, b.d->folds), 1);
        std::vector<zfoldgroup*> g = groups_of(b.d);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0]->kind, 2);
        EXPECT_EQ(g[0]->folds[2], hinge);   // glue start 2 for a glue area on the first bar
        EXPECT_EQ(area->ngroups, 1);
        EXPECT_EQ(onto->ngroups, 1);
        EXPECT_EQ(area->groups[0], g[0]);
    }
}

TEST_F(FoldGroupTest, LoopsWithoutGroup)
{
    // Four faces around one point: the folds meet at a vertex, no group.
    // Five faces in a ring: a loop of five is not grouped.
    {
        FoldDesignBuilder b;
        zface* f0 = b.face(0, 0, 50, 50);
        zface* f1 = b.face(50, 0, 50, 50);
        zface* f2 = b.face(50, 50, 50, 50);
        zface* f3 = b.face(0, 50, 50, 50);
        b.fold(f0, f1, 50, 0, 50, 50);
        b.fold(f1, f2, 100, 50, 50, 50);
        b.fold(f2, f3, 50, 100, 50, 50);
        b.fold(f3, f0, 0, 50, 50, 50);
        walk(b.d, f0);
        EXPECT_EQ(b.d->fold_groups, nullptr);
    }
    {
        FoldDesignBuilder b;
        zface* f[5] = {b.face(0, 0, 20, 20), b.face(30, 0, 20, 20), b.face(60, 0, 20, 20), b.face(90, 0, 20, 20),
                       b.face(120, 0, 20, 20)};
        for (int i = 0; i < 5; i++) b.fold(f[i], f[(i + 1) % 5], 30.0f * i + 20, 0, 30.0f * i + 20, 20);
        walk(b.d, f[0]);
        EXPECT_EQ(b.d->fold_groups, nullptr);
    }
}

TEST_F(FoldGroupTest, FacesJoinedBySeveralFoldsShareOneAngle)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 100, 50);
    zface* c = b.face(0, 50, 100, 50);
    zfold* f1 = b.fold(a, c, 0, 50, 20, 50);
    zfold* f2 = b.fold(a, c, 30, 50, 50, 50);
    zfold* f3 = b.fold(c, a, 80, 50, 60, 50);
    f2->bend_angle = 1.2f;
    folddesign_parallel_groups(b.d);
    std::vector<zfoldgroup*> g = groups_of(b.d);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]->kind, 0);
    EXPECT_EQ(g[0]->nfolds, 3);
    EXPECT_EQ(g[0]->nfaces, 2);
    for (zfold* f : {f1, f2, f3}) EXPECT_FLOAT_EQ(f->bend_angle, 1.2f);
    folddesign_parallel_groups(b.d);
    EXPECT_EQ(groups_of(b.d).size(), 1u);

    // Eighteen folds between two faces: the group keeps the first 16.
    FoldDesignBuilder many;
    zface* p = many.face(0, 0, 200, 50);
    zface* q = many.face(0, 50, 200, 50);
    std::vector<zfold*> folds;
    for (int i = 0; i < 18; i++) folds.push_back(many.fold(p, q, 10.0f * i, 50, 10.0f * i + 8, 50));
    folddesign_parallel_groups(many.d);
    g = groups_of(many.d);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]->nfolds, 16);
    EXPECT_EQ(g[0]->folds[15], folds[15]);
}

TEST_F(FoldGroupTest, TubeSettlingByPanelWidth)
{
    // Opposite panels both narrower than 0.1: kind 3; one narrow panel: the
    // group is dropped; all wide: it stays a tube.
    struct Case {
        float x[4];
        int kind;   // -1 dropped
    };
    for (const Case& c : {Case{{0, 0.05f, 30, 30.05f}, 3}, Case{{0, 0.05f, 30, 50}, -1}, Case{{0, 20, 50, 70}, 1}}) {
        FoldDesignBuilder b;
        zface* p[4] = {b.face(0, 0, 10, 50), b.face(10, 0, 10, 50), b.face(20, 0, 10, 50), b.face(30, 0, 10, 50)};
        zfold* f[4];
        for (int k = 0; k < 4; k++) f[k] = b.fold(p[k], p[(k + 1) % 4], c.x[k], 0, c.x[k], 50);
        foldgroup_new(b.d, nullptr, 1, f, p, 4, 0);
        folddesign_settle_tubes(doc_, b.d);
        std::vector<zfoldgroup*> g = groups_of(b.d);
        if (c.kind < 0) {
            EXPECT_TRUE(g.empty()) << c.x[3];
        } else {
            ASSERT_EQ(g.size(), 1u);
            EXPECT_EQ(g[0]->kind, c.kind);
        }
    }
}

TEST_F(FoldGroupTest, KindThreePairTakesTheFoldedAngle)
{
    FoldDesignBuilder b;
    zface* p[4] = {b.face(0, 0, 10, 50), b.face(10, 0, 10, 50), b.face(20, 0, 10, 50), b.face(30, 0, 10, 50)};
    zfold* f[4];
    for (int k = 0; k < 4; k++) f[k] = b.fold(p[k], p[(k + 1) % 4], 10.0f * k, 0, 10.0f * k, 50);
    f[1]->bend_angle = 2.0f;
    f[1]->angle_f = 30.0f;
    f[1]->angle_s = 40.0f;
    foldgroup_new(b.d, nullptr, 3, f, p, 4, 0);
    foldgroups_sync_angles(b.d);
    for (int k = 0; k < 2; k++) {
        EXPECT_FLOAT_EQ(f[k]->bend_angle, 2.0f);
        EXPECT_FLOAT_EQ(f[k]->angle_f, 30.0f);
        EXPECT_FLOAT_EQ(f[k]->angle_s, 40.0f);
    }
    EXPECT_FLOAT_EQ(f[2]->bend_angle, geom_pi);
}

TEST_F(FoldGroupTest, RecordBounds)
{
    // A glue area has six group slots: a seventh group is not added, nor one
    // already there.
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 10, 10);
    zgluearea* area = glue_area_new();
    std::vector<zfoldgroup*> made;
    for (int i = 0; i < 7; i++) made.push_back(foldgroup_new(b.d, nullptr, 0, nullptr, nullptr, 0, 0));
    for (zfoldgroup* g : made) groups_add_unique(g, area);
    groups_add_unique(made[0], area);
    EXPECT_EQ(area->ngroups, 6);
    EXPECT_EQ(area->groups[5], made[5]);
    glue_area_free(&area);
    (void)a;

    // More than 40 three-face groups to copy: 40 copies are made.
    FoldDesignBuilder t;
    zface* f3[3] = {t.face(0, 0, 10, 10), t.face(10, 0, 10, 10), t.face(20, 0, 10, 10)};
    for (int i = 0; i < 42; i++) {
        const float y = 20.0f * i;
        zfold* odd = t.fold(f3[0], f3[1], 0, y, 10, y);
        zfold* p1 = t.fold(f3[1], f3[2], 0, y, 0, y + 10);
        zfold* p2 = t.fold(f3[2], f3[0], 0, y, 0, y + 10);
        zfold* twin = t.fold(f3[0], f3[1], 0, y + 1, 10, y + 1);
        zfold* tri[3] = {odd, p1, p2};
        foldgroup_new(t.d, nullptr, 5, tri, f3, 3, 0);
        zfold* pair[2] = {odd, twin};
        foldgroup_new(t.d, nullptr, 0, pair, f3, 2, 0);
    }
    foldgroups_copy_triangles(t.d);
    int copies = 0;
    for (zfoldgroup* g = t.d->fold_groups; g; g = g->next)
        if (g->kind == 5 && g->folds[0]->edge_kind == 4) copies++;
    EXPECT_EQ(copies, 40);
}

namespace {

// A loop-closing fold between two faces already joined by another fold:
// a fold on the same line (within the larger of the caliper and 0.2, plus
// 0.005) makes or grows a two-face group; one farther off makes none, though
// the search still reports the loop.
TEST_F(FoldGroupTest, TwoFaceLoopGroupsOnlyCollinearFolds)
{
    struct Case {
        float off;   // offset of the second fold from the first's line
        bool grouped;
    };
    for (const Case& c : {Case{0.5f, true}, Case{0.51f, false}}) {
        FoldDesignBuilder b;   // caliper 0.5: tolerance 0.505
        zface* lo = b.face(0, 0, 100, 50);
        zface* hi = b.face(0, 50, 100, 50);
        zfold* a = b.fold(lo, hi, 0, 50, 20, 50);
        zfold* x = b.fold(lo, hi, 30, 50 + c.off, 50, 50 + c.off);
        EXPECT_EQ(folddesign_loop_groups(b.d, a, b.d->folds), 1) << c.off;
        std::vector<zfoldgroup*> g = groups_of(b.d);
        ASSERT_EQ(g.size(), c.grouped ? 1u : 0u) << c.off;
        if (!c.grouped) continue;
        EXPECT_EQ(g[0]->kind, 0);
        EXPECT_EQ(g[0]->nfolds, 2);
        EXPECT_EQ(g[0]->nfaces, 2);
        EXPECT_EQ(g[0]->folds[0], a);
        EXPECT_EQ(g[0]->folds[1], x);
        EXPECT_EQ(g[0]->faces[0], lo);
        EXPECT_EQ(g[0]->faces[1], hi);
        // A third fold on the line joins the group after its members; one
        // off the line is left out.
        zfold* y = b.fold(lo, hi, 60, 50, 80, 50);
        zfold* stray = b.fold(lo, hi, 85, 49, 95, 49);
        EXPECT_EQ(folddesign_loop_groups(b.d, y, b.d->folds), 1);
        EXPECT_EQ(folddesign_loop_groups(b.d, stray, b.d->folds), 1);
        g = groups_of(b.d);
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0]->nfolds, 3);
        EXPECT_EQ(g[0]->folds[2], y);
        EXPECT_EQ(g[0]->nfaces, 2);
    }
}

// The reference of the collinear test is the longer fold's curve: the arc
// through its end1, mid and end2 when those do not lie on one line. Worked
// by hand: the arc through (0,50), (50,55), (100,50) has its centre at
// (50,-197.5) and radius 252.5, so it passes x = 20, 25 and 30 at y =
// 53.2115, 53.7594 and 54.2067; the chord is y = 50.
TEST_F(FoldGroupTest, CollinearFoldsAreMeasuredAgainstTheLongerFoldsArc)
{
    FoldDesignBuilder b;
    zface* lo = b.face(0, 0, 100, 50);
    zface* hi = b.face(0, 50, 100, 50);
    zfold* arc = b.fold(lo, hi, 0, 50, 100, 50);
    arc->mid = {50, 55};
    for (const float off : {0.3f, 0.6f}) {
        zfold* shortf = b.fold(lo, hi, 20, 53.2115f + off, 30, 54.2067f + off);
        shortf->mid = {25, 53.7594f + off};
        EXPECT_EQ(folds_collinear(arc, shortf, 0.505f), off < 0.505f) << off;
        EXPECT_EQ(folds_collinear(shortf, arc, 0.505f), off < 0.505f) << off;
    }
    // Straight folds: the line through the longer one's ends.
    zfold* p = b.fold(lo, hi, 0, 10, 100, 10);
    zfold* q = b.fold(lo, hi, 40, 10.4f, 60, 10.4f);
    EXPECT_TRUE(folds_collinear(q, p, 0.505f));
    EXPECT_FALSE(folds_collinear(q, p, 0.3f));
    // Members of collinear sets are collinear whatever their places.
    zfold* far = b.fold(lo, hi, 0, 90, 10, 99);
    p->fold_kind = 1;
    far->fold_kind = 2;
    EXPECT_TRUE(folds_collinear(p, far, 0.505f));
}

// A loop of six faces makes no group; when each pair of opposite folds lies
// on one line (the second fold's ends within 0.02 of the first's line), a
// flat fold of a pair takes the other's angles.
TEST_F(FoldGroupTest, SixFaceLoopCouplesOppositeFoldsOnOneLine)
{
    struct Case {
        float off;     // offset of fold y from fold a's line
        bool curved;   // fold z curved
        bool coupled;
    };
    for (const Case& c : {Case{0.02f, false, true}, Case{0.03f, false, false}, Case{0.0f, true, false}}) {
        FoldDesignBuilder b;
        // The ring fA - q - s - p - r - fB - fA; the folds' places only
        // matter for the line test.
        zface* fA = b.face(0, 0, 10, 10);
        zface* q = b.face(0, 10, 10, 10);
        zface* s = b.face(0, 20, 10, 10);
        zface* p = b.face(20, 20, 10, 10);
        zface* r = b.face(20, 10, 10, 10);
        zface* fB = b.face(20, 0, 10, 10);
        zfold* a = b.fold(fA, fB, 0, 0, 10, 0);
        zfold* x = b.fold(fA, q, 0, 10, 10, 10);
        zfold* z = b.fold(q, s, 0, 20, 10, 20);
        zfold* u = b.fold(s, p, 20, 20, 30, 20);
        zfold* w = b.fold(p, r, 20, 10, 30, 10);
        zfold* y = b.fold(r, fB, 20, c.off, 30, c.off);
        if (c.curved) z->edge_kind = 2;
        a->bend_angle = 1.0f;
        a->angle_f = 10.0f;
        a->angle_s = 20.0f;
        w->bend_angle = 2.0f;
        w->angle_f = 30.0f;
        w->angle_s = 40.0f;
        EXPECT_EQ(folddesign_loop_groups(b.d, a, b.d->folds), 0);
        EXPECT_EQ(b.d->fold_groups, nullptr);
        // (a, y): y flat takes a's; (x, w): x flat takes w's; (z, u): both flat.
        EXPECT_FLOAT_EQ(y->bend_angle, c.coupled ? 1.0f : geom_pi) << c.off;
        EXPECT_FLOAT_EQ(y->angle_f, c.coupled ? 10.0f : 0.0f) << c.off;
        EXPECT_FLOAT_EQ(y->angle_s, c.coupled ? 20.0f : 0.0f) << c.off;
        EXPECT_FLOAT_EQ(x->bend_angle, c.coupled ? 2.0f : geom_pi) << c.off;
        EXPECT_FLOAT_EQ(x->angle_s, c.coupled ? 40.0f : 0.0f) << c.off;
        EXPECT_FLOAT_EQ(a->bend_angle, 1.0f);
        EXPECT_FLOAT_EQ(w->bend_angle, 2.0f);
        EXPECT_FLOAT_EQ(z->bend_angle, geom_pi);
        EXPECT_FLOAT_EQ(u->bend_angle, geom_pi);
    }
}

}  // namespace

namespace {

zfold* polyline_fold(FoldDesignBuilder& b, zface* f1, zface* f2, std::initializer_list<zcoord_tag> pts)
{
    std::vector<zcoord_tag> p(pts);
    zfold* f = b.fold(f1, f2, p.front().x, p.front().y, p.back().x, p.back().y);
    itemlist_free(&f->line_item);
    for (size_t i = 0; i + 1 < p.size(); i++)
        itemlist_append(&f->line_item, FoldDesignBuilder::line(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, 2));
    f->mid = p[p.size() / 2];
    f->edge_kind = 2;
    return f;
}

// Two curved creases of one length bounding a strip that no other fold
// touches, each the other's mirror image in the line through the middles of
// their matched ends (here y = 2): a kind-4 group at the head of the chain,
// folds (q, s), faces (strip, q's other face, s's other face). Worked by
// hand: each crease is 2 x 20.2237 long, the matched ends lie 4 + 4 = 8
// apart, below 0.1 x 80.89 + 5.
TEST_F(FoldGroupTest, StripBetweenMirroredCurvedCreasesIsKindFour)
{
    enum Shape { mirrored, parallel, third_fold };
    for (const Shape shape : {mirrored, parallel, third_fold}) {
        FoldDesignBuilder b;
        zface* below = b.face(0, -20, 40, 20);
        zface* strip = b.face(0, 0, 40, 4);
        zface* above = b.face(0, 4, 40, 20);
        zfold* older[2] = {b.fold(below, above, 100, 0, 100, 10), b.fold(below, above, 110, 0, 110, 10)};
        foldgroup_new(b.d, nullptr, 0, older, nullptr, 2, 0);
        zfold* q = polyline_fold(b, below, strip, {{0, 0}, {20, -3}, {40, 0}});
        zfold* s = polyline_fold(b, strip, above, {{0, 4}, {20, shape == parallel ? 1.0f : 7.0f}, {40, 4}});
        if (shape == third_fold) b.fold(strip, above, 10, 2, 30, 2);
        folddesign_strip_groups(b.d);
        std::vector<zfoldgroup*> g = groups_of(b.d);
        if (shape != mirrored) {
            EXPECT_EQ(g.size(), 1u) << shape;
            continue;
        }
        ASSERT_EQ(g.size(), 2u);
        EXPECT_EQ(g[0]->kind, 4);
        EXPECT_EQ(g[0]->nfolds, 2);
        EXPECT_EQ(g[0]->nfaces, 3);
        EXPECT_EQ(g[0]->folds[0], q);
        EXPECT_EQ(g[0]->folds[1], s);
        EXPECT_EQ(g[0]->faces[0], strip);
        EXPECT_EQ(g[0]->faces[1], below);
        EXPECT_EQ(g[0]->faces[2], above);
        EXPECT_EQ(g[1]->kind, 0);
        // Made once: the pair is in a group's slot 1 now.
        folddesign_strip_groups(b.d);
        EXPECT_EQ(groups_of(b.d).size(), 2u);
    }
}

zfold* bezier_fold(FoldDesignBuilder& b, zface* f1, zface* f2, zcoord_tag p0, zcoord_tag c1, zcoord_tag c2,
                   zcoord_tag p1)
{
    zfold* f = b.fold(f1, f2, p0.x, p0.y, p1.x, p1.y);
    itemlist_free(&f->line_item);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->type = 2;
    auto* bez = static_cast<zbezier*>(it);
    bez->start = p0;
    bez->control1 = c1;
    bez->control2 = c2;
    bez->end = p1;
    f->line_item = it;
    f->mid = {0.5f * (p0.x + p1.x), 0.125f * p0.y + 0.375f * (c1.y + c2.y) + 0.125f * p1.y};
    f->edge_kind = 2;
    return f;
}

// Two bezier creases of one length bounding a 6 wide strip; the mirror line
// runs through (0, 3) and (100, 3). q bulges up to 7.5 at t = 0.5; its mirror
// image bulges down to -1.5. A crease s shaped so is matched (a kind-4
// group); s bulging up like q (to 13.5) lies 15 from the reflected mid point,
// beyond 0.4: no group, though the reflected ends meet s's ends.
TEST_F(FoldGroupTest, StripBetweenBezierCreasesIsMatchedAtTheirMidPoints)
{
    for (const bool mirrored : {true, false}) {
        FoldDesignBuilder b;
        zface* below = b.face(0, -20, 100, 20);
        zface* strip = b.face(0, 0, 100, 6);
        zface* above = b.face(0, 6, 100, 20);
        zfold* q = bezier_fold(b, below, strip, {0, 0}, {33, 10}, {67, 10}, {100, 0});
        const float cy = mirrored ? -4.0f : 16.0f;
        zfold* s = bezier_fold(b, strip, above, {0, 6}, {33, cy}, {67, cy}, {100, 6});
        folddesign_strip_groups(b.d);
        std::vector<zfoldgroup*> g = groups_of(b.d);
        if (!mirrored) {
            EXPECT_TRUE(g.empty());
            continue;
        }
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0]->kind, 4);
        EXPECT_EQ(g[0]->folds[0], q);
        EXPECT_EQ(g[0]->folds[1], s);
    }
}

// The plain tube of TubesByPanelWidthAndGlue, its second panel drawn mostly
// in creases (cut length 30, below 0.3 x 140 + 3) with its left edge a crease
// drawn as a straight bezier from (50, 30), on the fold there, down to
// (50, 0): its start lies on a fold, its mid point (50, 15) 15 from every
// fold, across the folds: the tube test fails and no group is made.
TEST_F(FoldGroupTest, TubePanelCreaseDrawnAsABezierIsTestedAtItsMidPoint)
{
    FoldDesignBuilder b;
    zface* p[4] = {b.face(0, 0, 40, 30), b.face(50, 0, 40, 30), b.face(100, 0, 40, 30), b.face(150, 0, 40, 30)};
    itemlist_free(&p[1]->outline);
    itemlist_append(&p[1]->outline, FoldDesignBuilder::line(50, 0, 90, 0, 2));
    itemlist_append(&p[1]->outline, FoldDesignBuilder::line(90, 0, 90, 30, 1));
    itemlist_append(&p[1]->outline, FoldDesignBuilder::line(90, 30, 50, 30, 2));
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->type = 2;
    auto* bez = static_cast<zbezier*>(it);
    bez->start = {50, 30};
    bez->control1 = {50, 20};
    bez->control2 = {50, 10};
    bez->end = {50, 0};
    itemlist_append(&p[1]->outline, it);
    b.fold(p[0], p[1], 0, 0, 40, 0);
    b.fold(p[1], p[2], 50, 30, 90, 30);
    b.fold(p[2], p[3], 100, 0, 140, 0);
    zfold* f3 = b.fold(p[3], p[0], 150, 30, 190, 30);
    EXPECT_EQ(folddesign_loop_groups(b.d, f3, b.d->folds), 0);
    EXPECT_TRUE(groups_of(b.d).empty());
}

// A tube of four vertical folds (right normal (1, 0), steps 10, 10, 10, -30):
// s0 x s1 > 0 gives b = 1; the slot-3 fold's faces outweighing the slot-1
// fold's give b = 3. Slot 0 then holds the fold of slot b, the faces stay,
// and the grouped folds that were no hinges close loops.
TEST_F(FoldGroupTest, TubeGroupArrangedFromItsWiderSide)
{
    for (const float last_width : {10.0f, 20.0f}) {
        FoldDesignBuilder b;
        zface* p[4] = {b.face(0, 0, 10, 50), b.face(10, 0, 10, 50), b.face(20, 0, 10, 50),
                       b.face(30, 0, last_width, 50)};
        zfold* f[4];
        for (int k = 0; k < 4; k++) f[k] = b.fold(p[k], p[(k + 1) % 4], 10.0f * k, 0, 10.0f * k, 50);
        f[2]->hinge_state = 1;
        zfoldgroup* g = foldgroup_new(b.d, nullptr, 1, f, p, 4, 0);
        foldgroups_arrange(g);
        const int bslot = last_width > 10 ? 3 : 1;
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(g->folds[k], f[(k + bslot) % 4]) << last_width << " " << k;
            EXPECT_EQ(g->faces[k], p[k]);
        }
        EXPECT_EQ(f[2]->hinge_state, 2);
        EXPECT_EQ(f[1]->hinge_state, 0);
    }
}

// Panels 1 and 3 narrower than 0.1 (steps 30, 0.05, -30, -0.05): kind 3 with
// the fold slots turned by one.
TEST_F(FoldGroupTest, TubeWithNarrowOddPanelsTurnsIntoKindThree)
{
    FoldDesignBuilder b;
    zface* p[4] = {b.face(0, 0, 30, 50), b.face(30, 0, 1, 50), b.face(0, 0, 30, 50), b.face(0, 0, 1, 50)};
    const float x[4] = {0, 30, 30.05f, 0.05f};
    zfold* f[4];
    for (int k = 0; k < 4; k++) f[k] = b.fold(p[k], p[(k + 1) % 4], x[k], 0, x[k], 50);
    foldgroup_new(b.d, nullptr, 1, f, p, 4, 0);
    folddesign_settle_tubes(doc_, b.d);
    std::vector<zfoldgroup*> g = groups_of(b.d);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0]->kind, 3);
    for (int k = 0; k < 4; k++) EXPECT_EQ(g[0]->folds[k], f[(k + 1) % 4]) << k;
}

}  // namespace

namespace {

// The vertex search crosses the folds' curves: the arc through a curved
// fold's end1, mid and end2, not its chord. Worked by hand: the arc through
// (20,-10), (14,0), (20,10) has its centre at (25.3333, 0) and radius
// 11.3333; it crosses the fold along y = 0 at x = 14 (0 from its middle) and
// at x = 36.667, and runs across it there (|sin| 1). The chord x = 20 would
// cross at (20, 0), 6 off the arc, beyond 0.5 x 1.2 + 0.75.
TEST_F(FoldGroupTest, VertexSearchCrossesTheFoldsCurves)
{
    FoldDesignBuilder b;
    zface* p = b.face(0, -10, 10, 20);
    zface* q = b.face(10, -10, 10, 20);
    zface* r = b.face(20, -10, 10, 20);
    zfold* straight = b.fold(p, q, 0, 0, 10, 0);
    zfold* curved = b.fold(q, r, 20, -10, 20, 10);
    curved->mid = {14, 0};
    curved->edge_kind = 2;
    zgeomline_tag& arc = item_as_line(curved->line_item)->seg;
    arc.centre = {25.3333f, 0};
    arc.radius = 11.3333f;
    arc.sweep = -2.1617f;
    arc.length = 11.3333f * 2.1617f;
    zfoldlinkage link{};
    link.n = 2;
    for (int k = 0; k < 2; k++) link.bars[k].plane = ztransform_tag{0, 0, 1, 0, 0, 1};
    link.bars[0].fold = straight;
    link.bars[1].fold = curved;
    zcoord_tag at{};
    ASSERT_TRUE(foldlinkage_find_vertex(b.d, &link, 2, &at));
    EXPECT_NEAR(at.x, 14.0f, 1e-3f);
    EXPECT_NEAR(at.y, 0.0f, 1e-3f);
    // Two straight folds meeting at (10, 0); parallel ones do not cross.
    zfold* up = b.fold(q, r, 10, 0, 10, 10);
    link.bars[1].fold = up;
    ASSERT_TRUE(foldlinkage_find_vertex(b.d, &link, 2, &at));
    EXPECT_NEAR(at.x, 10.0f, 1e-4f);
    EXPECT_NEAR(at.y, 0.0f, 1e-4f);
    zfold* beside = b.fold(q, r, 0, 5, 10, 5);
    link.bars[1].fold = beside;
    EXPECT_FALSE(foldlinkage_find_vertex(b.d, &link, 2, &at));
}

}  // namespace
