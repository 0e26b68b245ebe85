// Tests of the curved folds of a folded design: which folds bend, the repair
// of flat rulings, linked folds taking the crease of the fold they are glued
// to, the end rulings' repair and the nearest crease vertex.

#include "kernel/fold3d/curved_folds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kernel/fold/curved_bend.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/glue_mechanism.h"

namespace {

constexpr float pi = geom_pi;

zcoord_tag dir(double a) { return {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))}; }

// Hangs on the fold a record of one path of count vertices along an arc of
// radius 30, side 1 ruling inward and side 2 outward.
zcurvedfold* arc_record(zfold* fold, int count, int npaths = 1)
{
    zcurvedfold* c = curvedfold_new();
    c->path_count = npaths;
    for (int i = 0; i < npaths; i++) {
        zcurvedpath& p = c->path[i];
        p.count = p.capacity = count;
        p.vertices = static_cast<zcurvedvertex*>(std::calloc(count, sizeof(zcurvedvertex)));
        for (int k = 0; k < count; k++) {
            const double t = 0.1 + 0.8 * (i * (count - 1) + k) / (npaths * (count - 1.0));
            p.vertices[k].point = {static_cast<float>(30 * std::cos(t)), static_cast<float>(30 * std::sin(t))};
            p.vertices[k].ruling1 = dir(t + pi + 0.2 * std::sin(k));
            p.vertices[k].ruling2 = dir(t - 0.1 * k / count);
            p.vertices[k].line_type = static_cast<int16_t>(100 + k);
        }
    }
    fold->mechanism = c;
    fold->edge_kind = 2;
    return c;
}

bool same(const zcoord3& a, const zcoord3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool same(const zcoord_tag& a, const zcoord_tag& b) { return a.x == b.x && a.y == b.y; }

struct CurvedFoldsTest : ::testing::Test {
    FoldDesignBuilder b;
    zface* left = b.face(0, 0, 10, 10);
    zface* right = b.face(10, 0, 10, 10);
    zfold* fold = b.fold(left, right, 10, 0, 10, 10);

    // A fold on the design's linked-fold chain, its curve taken from linked.
    zfold* linked_fold(zface* face1, zfold* linked)
    {
        zfold* f = fold_new();
        f->face1 = face1;
        f->linked_fold = linked;
        f->design = b.d;
        f->bend_angle = pi;
        f->next = b.d->glue_folds;
        b.d->glue_folds = f;
        return f;
    }
    zgluearea* glue(zface* face, zfold* hinge, ztransform_tag to_partner)
    {
        zgluearea* g = glue_area_new();
        g->state = 1;
        g->attached = 1;
        g->face = face;
        g->hinge = hinge;
        g->to_partner = to_partner;
        g->next = b.d->glue_areas;
        b.d->glue_areas = g;
        return g;
    }
    ~CurvedFoldsTest() override { foldlist_free(&b.d->glue_folds); }
};

TEST_F(CurvedFoldsTest, OnlyMainAndPlainCurvedFoldsBend)
{
    struct {
        int fold_kind;
        bool bends;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        zcurvedfold* rec = arc_record(fold, 8);
        fold->fold_kind = static_cast<int16_t>(c.fold_kind);
        fold->bend_angle = 1.2f;
        rec->path[0].vertices[0].position = {5, 5, 5};
        curvedfold_bend(b.d, fold);
        EXPECT_EQ(!same(rec->path[0].vertices[0].position, {5, 5, 5}), c.bends) << c.fold_kind;
        curvedfold_free(&fold->mechanism);
    }
    fold->fold_kind = 0;
    curvedfold_bend(b.d, fold);   // no record: nothing to do
    curvedfold_bend(b.d, nullptr);
}

// Folds of edge kinds 0 and 4 have their rulings repaired before bending; a
// curved line (edge kind 2) is bent as it is.
TEST_F(CurvedFoldsTest, StraightEdgeKindsRepairTheirRulingsBeforeBending)
{
    for (const int edge_kind : {0, 2, 4}) {
        zcurvedfold* rec = arc_record(fold, 8);
        fold->edge_kind = static_cast<int16_t>(edge_kind);
        fold->bend_angle = 1.5f;
        rec->path[0].vertices[3].ruling2 = {0, 0};
        curvedfold_bend(b.d, fold);
        const zcoord_tag r = rec->path[0].vertices[3].ruling2;
        EXPECT_EQ(r.x * r.x + r.y * r.y > 0.5f, edge_kind != 2) << edge_kind;
        curvedfold_free(&fold->mechanism);
    }
}

// A fold held in a slot of a glue mechanism has its rulings repaired before
// anything else; it bends here only while the mechanism does not place it
// (a two-arm mechanism that is not erected), and an erected mechanism places
// it itself.
TEST_F(CurvedFoldsTest, GlueMechanismFoldsRepairTheirRulingsWhetherTheMechanismPlacesThemOrNot)
{
    for (const int active : {0, 1}) {
        zmechanism* m = mechanism_new();
        m->kind = 1;
        m->active = static_cast<int16_t>(active);
        m->arms[0].folds[5] = fold;
        b.d->mechanisms = m;
        zcurvedfold* rec = arc_record(fold, 8);   // edge kind 2: no repair for the line's sake
        fold->bend_angle = 1.5f;
        rec->path[0].vertices[3].ruling2 = {0, 0};
        rec->path[0].vertices[0].position = {5, 5, 5};
        curvedfold_bend(b.d, fold);
        const zcoord_tag r = rec->path[0].vertices[3].ruling2;
        EXPECT_NEAR(r.x * r.x + r.y * r.y, 1.0f, 1e-4f) << active;
        EXPECT_EQ(!same(rec->path[0].vertices[0].position, {5, 5, 5}), active == 0) << active;
        curvedfold_free(&fold->mechanism);
        mechanismlist_free(&b.d->mechanisms);
    }
}

TEST_F(CurvedFoldsTest, RulingRepair)
{
    // The chord of the arc runs from (29.85, 3.0) to (18.65, 23.5); its
    // perpendicular (dy, -dx) points away from the centre, to side 2.
    zcurvedfold* rec = arc_record(fold, 6);
    zcurvedvertex* v = rec->path[0].vertices;
    const zcoord_tag second1 = v[1].ruling1, before_last2 = v[4].ruling2;
    v[0].ruling1 = {0.1f, 0.1f};                  // missing
    v[5].ruling2 = dir(std::atan2(v[5].ruling2.y, v[5].ruling2.x) + 0.6);  // turned 0.6 away from v[4]'s
    v[2].ruling1 = {0, 0};                        // missing in the middle: side 1, inward
    v[3].ruling2 = {0.2f, 0};                     // side 2, outward
    const zcoord_tag kept = v[2].ruling2;
    curvedfold_rulings_repair(fold);
    EXPECT_TRUE(same(v[0].ruling1, second1));
    EXPECT_TRUE(same(v[5].ruling2, before_last2));
    const float dx = v[5].point.x - v[0].point.x, dy = v[5].point.y - v[0].point.y, len = std::hypot(dx, dy);
    EXPECT_NEAR(v[2].ruling1.x, -dy / len, 1e-6);
    EXPECT_NEAR(v[2].ruling1.y, dx / len, 1e-6);
    EXPECT_TRUE(same(v[2].ruling2, kept));
    EXPECT_NEAR(v[3].ruling2.x, dy / len, 1e-6);
    EXPECT_NEAR(v[3].ruling2.y, -dx / len, 1e-6);

    // Members of collinear sets are repaired through their main fold.
    v[2].ruling1 = {0, 0};
    fold->fold_kind = 2;
    curvedfold_rulings_repair(fold);
    EXPECT_TRUE(same(v[2].ruling1, {0, 0}));
}

// Paths are repaired up to the first one without vertices.
TEST_F(CurvedFoldsTest, RulingRepairStopsAtTheFirstPathWithoutVertices)
{
    zcurvedfold* rec = arc_record(fold, 5, 1);
    zcurvedpath& p2 = rec->path[2];
    p2.count = p2.capacity = 5;
    p2.vertices = static_cast<zcurvedvertex*>(std::calloc(5, sizeof(zcurvedvertex)));
    for (int k = 0; k < 5; k++) p2.vertices[k].point = {float(k), 0};
    rec->path[0].vertices[2].ruling1 = {0, 0};
    curvedfold_rulings_repair(fold);
    EXPECT_FALSE(same(rec->path[0].vertices[2].ruling1, {0, 0}));
    EXPECT_TRUE(same(p2.vertices[2].ruling1, {0, 0}));
}

TEST_F(CurvedFoldsTest, LinkedFoldWithoutCurvedPartnerBendsAlone)
{
    zfold* other = b.fold(left, right, 0, 0, 0, 10);   // plain fold of the other design
    zfold* f = linked_fold(left, other);
    zcurvedfold* rec = arc_record(f, 9);
    f->bend_angle = 1.1f;

    zcurvedfold* expect = curvedfold_new();
    *expect = *rec;
    expect->path[0].vertices = static_cast<zcurvedvertex*>(std::calloc(9, sizeof(zcurvedvertex)));
    std::copy(rec->path[0].vertices, rec->path[0].vertices + 9, expect->path[0].vertices);
    curvedfold_bend_paths(expect, 1.1f);

    folddesign_update_linked_folds(b.d);
    for (int k = 0; k < 9; k++) {
        EXPECT_TRUE(same(rec->path[0].vertices[k].position, expect->path[0].vertices[k].position)) << k;
        EXPECT_TRUE(same(rec->path[0].vertices[k].ruling1_3d, expect->path[0].vertices[k].ruling1_3d)) << k;
    }
    curvedfold_free(&expect);
}

// A linked fold takes the hinge and the bent crease of its linked fold; where
// the glue maps its side 1 against the linked fold's side 1 (glued
// mirror-wise), each vertex gets the two 3D rulings swapped. Its flat data
// stays.
TEST_F(CurvedFoldsTest, LinkedFoldTakesTheBentCreaseOfItsLinkedFold)
{
    struct {
        ztransform_tag to_partner;
        bool swapped;
    } cases[] = {{{5, 0, 1, 0, 0, 1}, false}, {{0, 0, -1, 0, 0, -1}, true}, {{0, 0, -1, 0, 0, 1}, true}};
    for (const auto& c : cases) {
        zfold* f = linked_fold(left, fold);
        zcurvedfold* lrec = arc_record(fold, 2 * 7, 1);
        zcurvedfold* frec = arc_record(f, 2 * 7, 1);
        // Both paths in use.
        for (zcurvedfold* r : {lrec, frec}) {
            zcurvedpath& p1 = r->path[1];
            p1.count = p1.capacity = 6;
            p1.vertices = static_cast<zcurvedvertex*>(std::calloc(6, sizeof(zcurvedvertex)));
            for (int k = 0; k < 6; k++) {
                p1.vertices[k] = r->path[0].vertices[k];
                p1.vertices[k].point.y += 40;
            }
            r->path_count = 2;
        }
        fold->bend_angle = 0.9f;
        curvedfold_bend_paths(lrec, fold->bend_angle);
        fold->hinge_frame.T = {1, 2, 3};
        zgluearea* g = glue(left, fold, c.to_partner);
        const zcoord_tag flat0 = frec->path[0].vertices[3].ruling1;

        folddesign_update_linked_folds(b.d);
        EXPECT_TRUE(same(f->hinge_frame.T, {1, 2, 3}));
        for (int i = 0; i < 2; i++)
            for (int k = 0; k < lrec->path[i].count; k++) {
                const zcurvedvertex& lv = lrec->path[i].vertices[k];
                const zcurvedvertex& fv = frec->path[i].vertices[k];
                EXPECT_TRUE(same(fv.position, lv.position)) << i << " " << k;
                EXPECT_TRUE(same(fv.ruling1_3d, c.swapped ? lv.ruling2_3d : lv.ruling1_3d)) << i << " " << k;
                EXPECT_TRUE(same(fv.ruling2_3d, c.swapped ? lv.ruling1_3d : lv.ruling2_3d)) << i << " " << k;
            }
        EXPECT_TRUE(same(frec->path[0].vertices[3].ruling1, flat0));

        b.d->glue_areas = g->next;
        glue_area_free(&g);
        curvedfold_free(&fold->mechanism);
        b.d->glue_folds = f->next;
        f->next = nullptr;
        fold_free(&f);
    }
}

// The glue area is looked up from the linked fold; found on another face than
// the fold's face 1 its partner stands in; without one the fold is skipped.
TEST_F(CurvedFoldsTest, LinkedFoldWithoutGlueAreaIsSkipped)
{
    zfold* f = linked_fold(left, fold);
    zcurvedfold* lrec = arc_record(fold, 7);
    zcurvedfold* frec = arc_record(f, 7);
    curvedfold_bend_paths(lrec, 1.0f);
    frec->path[0].vertices[2].position = {9, 9, 9};
    folddesign_update_linked_folds(b.d);
    EXPECT_TRUE(same(frec->path[0].vertices[2].position, {9, 9, 9}));

    // On the right face, with no partner: still nothing.
    zgluearea* g = glue(right, fold, {0, 0, 1, 0, 0, 1});
    folddesign_update_linked_folds(b.d);
    EXPECT_TRUE(same(frec->path[0].vertices[2].position, {9, 9, 9}));
    // Its partner lies on face 1.
    zgluearea* partner = glue_area_new();
    partner->face = left;
    partner->to_partner = {0, 0, 1, 0, 0, 1};
    g->partner = partner;
    folddesign_update_linked_folds(b.d);
    EXPECT_TRUE(same(frec->path[0].vertices[2].position, lrec->path[0].vertices[2].position));
    g->partner = nullptr;
    glue_area_free(&partner);
}

TEST_F(CurvedFoldsTest, EndRulingsThatAreNotUnitTakeTheirNeighbours)
{
    struct {
        int fold_kind;
        int npaths;
        zcoord3 first, last;
        bool first_fixed, last_fixed;
    } cases[] = {
        {0, 1, {0, 0, 0}, {0.6f, 0.8f, 0}, true, false},
        {1, 2, {0.6f, 0, 0.8f}, {0, 1.2f, 0}, false, true},
        {0, 1, {0, 0.995f, 0}, {0, 0, 0.9f}, false, true},   // 0.99 is near enough, 0.81 is not
        {2, 1, {0, 0, 0}, {0, 0, 0}, false, false},
    };
    for (const auto& c : cases) {
        zcurvedfold* rec = arc_record(fold, 6, c.npaths);
        rec->path[1].count = c.npaths == 2 ? 6 : 0;
        fold->fold_kind = static_cast<int16_t>(c.fold_kind);
        curvedfold_bend_paths(rec, 1.0f);
        zcurvedpath& last = rec->path[c.npaths - 1];
        zcurvedvertex& v0 = rec->path[0].vertices[0];
        zcurvedvertex& vn = last.vertices[5];
        v0.ruling2_3d = c.first;
        vn.ruling1_3d = c.last;
        folddesign_fix_curved_end_rulings(b.d);
        EXPECT_TRUE(same(v0.ruling2_3d, c.first_fixed ? rec->path[0].vertices[1].ruling2_3d : c.first));
        EXPECT_TRUE(same(vn.ruling1_3d, c.last_fixed ? last.vertices[4].ruling1_3d : c.last));
        curvedfold_free(&fold->mechanism);
    }
}

TEST_F(CurvedFoldsTest, NearestCreaseVertexWithinOne)
{
    zcurvedfold* rec = arc_record(fold, 6);
    zcurvedvertex& near = rec->path[0].vertices[4];
    near.point = {22, 20};   // its neighbours lie more than 4 away
    curvedfold_bend_paths(rec, 1.0f);
    struct {
        float x;
        bool found;
    } cases[] = {{22.4f, true}, {23.0f, true}, {23.01f, false}};
    for (const auto& c : cases) {
        zcurvedvertex v{};
        v.point = {c.x, 20};
        v.line_type = -1;
        const zcurvedvertex* got = curvedfold_nearest_vertex(b.d, fold, &v);
        EXPECT_EQ(got == &near, c.found) << c.x;
        EXPECT_EQ(got != nullptr, c.found) << c.x;
        EXPECT_TRUE(same(v.point, {c.x, 20}));
        EXPECT_EQ(v.line_type, c.found ? near.line_type : -1) << c.x;
        EXPECT_EQ(same(v.position, near.position), c.found);
        EXPECT_EQ(same(v.ruling2_3d, near.ruling2_3d), c.found);
        EXPECT_EQ(same(v.ruling1, near.ruling1), c.found);
    }
}

}  // namespace
