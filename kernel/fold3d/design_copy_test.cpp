// Tests of refreshing a folded design copy from its source: an unchanged
// source leaves the copy's placement, angles and bend blocks; folds moved
// in the flat move the copy's folds and move the copy back; a copy with
// another fold count gets new folds keeping the angles between the same
// faces; groups and linked folds point into the copy.

#include "kernel/fold3d/design_copy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class DesignCopyTest : public Fold3dTest {
protected:
    zfolddesign* S = nullptr;
    zfolddesign* K = nullptr;

    void SetUp() override
    {
        Fold3dTest::SetUp();
        S = add_design(3);
        S->source_design = S;
        int id = 0;
        for (zface* f = S->faces; f; f = f->next) {
            f->id = ++id;
            matrix3x4_identity(&f->frame);
        }
        S->nfaces = 3;
        fold_at(10);
        fold_at(20);
        K = folddesign_new();
        K->source_design = S;
        foldmodel_design_append(doc_, K);
    }
    zface* face(zfolddesign* d, int n)
    {
        zface* f = d->faces;
        while (f && n--) f = f->next;
        return f;
    }
    // A vertical fold of the source at x between the faces either side.
    zfold* fold_at(float x)
    {
        zfold* f = fold_new();
        f->line_item = line_item(x, 0, x, 20, 2);
        f->end1 = {x, 0};
        f->end2 = {x, 20};
        f->mid = {x, 10};
        f->dir = {0, 1};
        f->bend_angle = geom_pi;
        f->design = S;
        f->face1 = face(S, static_cast<int>(x / 10) - 1);
        f->face2 = face(S, static_cast<int>(x / 10));
        zfold** at = &S->folds;
        while (*at) at = &(*at)->next;
        *at = f;
        S->nfolds++;
        folddesign_worklist_reset(S);
        return f;
    }
    // Folds the copy, moves it somewhere and gives its middle face a bend
    // block; the placement it then has.
    void pose_copy()
    {
        K->folds->bend_angle = 2.0f;
        K->folds->next->bend_angle = -1.0f;
        K->base_face = K->faces;
        matrix3x4_identity(&K->faces->frame);
        folds_build_bend_meshes(doc_, K, K->folds);
        const zcoord3 axis{0.3f, 0.5f, 0.8f}, at{4, 2, 1};
        zcoord3 a = axis;
        vec3_normalize(&a);
        ztransform3d m;
        matrix3x4_hinge_rotation_at(&a, 2.0f, &at, &m);
        folddesign_move_rigid(&m, K);
        zface* mid = face(K, 1);
        mid->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
        mid->bend_params[2] = 1.5f;
    }
    static float frame_gap(const ztransform3d& a, const ztransform3d& b)
    {
        const float* p = &a.X.x;
        const float* q = &b.X.x;
        float g = 0;
        for (int i = 0; i < 12; i++) g = std::fmax(g, std::fabs(p[i] - q[i]));
        return g;
    }
};

TEST_F(DesignCopyTest, UnchangedSourceLeavesFramesAnglesAndBends)
{
    folddesign_copy_refresh(doc_, S, K);
    ASSERT_EQ(K->nfolds, 2);
    ASSERT_NE(K->folds, nullptr);
    ASSERT_NE(K->folds->next, nullptr);
    for (zfold* f = K->folds; f; f = f->next) {
        EXPECT_EQ(f->design, K);
        EXPECT_EQ(face_match_in(f->face1, K->faces), f->face1);
        EXPECT_NE(f->line_item, nullptr);
    }
    pose_copy();
    ztransform3d before[3];
    for (int i = 0; i < 3; i++) before[i] = face(K, i)->frame;
    zfold* kept = K->folds;
    folddesign_copy_refresh(doc_, S, K);
    EXPECT_EQ(K->folds, kept) << "the same fold records are refreshed";
    EXPECT_EQ(K->folds->bend_angle, 2.0f);
    EXPECT_EQ(K->folds->next->bend_angle, -1.0f);
    for (int i = 0; i < 3; i++) EXPECT_LT(frame_gap(face(K, i)->frame, before[i]), 1e-5f) << i;
    ASSERT_NE(face(K, 1)->bend_params, nullptr);
    EXPECT_EQ(face(K, 1)->bend_params[2], 1.5f);
    EXPECT_EQ(face(K, 0)->bend_params, nullptr);
    EXPECT_EQ(K->base_face, K->faces);
    int n = 0;
    for (zface* f = K->faces; f; f = f->next) n++;
    EXPECT_EQ(n, 3);
}

// The source's folds moved by (5, 0): the copy's old folds move by the same
// offset before they are matched, and the copy moves back so that every
// face's flat point p + (5, 0) lands where p was.
TEST_F(DesignCopyTest, MovedSourceMovesTheCopyBackRigidly)
{
    folddesign_copy_refresh(doc_, S, K);
    pose_copy();
    ztransform3d before[3];
    for (int i = 0; i < 3; i++) before[i] = face(K, i)->frame;
    const zfold old0 = *K->folds;
    const zcoord_tag d{5, 0};
    folds_translate(&d, S->folds);
    folddesign_copy_refresh(doc_, S, K);
    EXPECT_EQ(K->folds->bend_angle, old0.bend_angle);
    EXPECT_FLOAT_EQ(K->folds->mid.x, 15.0f);
    const zcoord3 v{5, 0, 0};
    for (int i = 0; i < 3; i++) {
        zcoord3 rv;
        matrix3x4_apply_vector(&v, &before[i], &rv);
        const ztransform3d& f = face(K, i)->frame;
        EXPECT_NEAR(f.T.x, before[i].T.x - rv.x, 1e-4f) << i;
        EXPECT_NEAR(f.T.y, before[i].T.y - rv.y, 1e-4f) << i;
        EXPECT_NEAR(f.T.z, before[i].T.z - rv.z, 1e-4f) << i;
    }
}

// A source with another fold count: the copy takes new folds in the
// source's work order, each with the angles of its old fold between the
// same faces, the new one flat.
TEST_F(DesignCopyTest, OtherFoldCountGivesNewFoldsKeepingAngles)
{
    folddesign_copy_refresh(doc_, S, K);
    K->folds->bend_angle = 2.0f;
    K->folds->next->bend_angle = 1.0f;
    zface* extra = face_new();
    extra->id = 4;
    section_build(doc_, rect(30, 0, 10, 20), 0, &extra->tree);
    section_item_list(extra->tree, &extra->outline);
    matrix3x4_identity(&extra->frame);
    face(S, 2)->next = extra;
    S->nfaces = 4;
    fold_at(30);
    folddesign_copy_refresh(doc_, S, K);
    ASSERT_EQ(K->nfolds, 3);
    float angles[3];
    int i = 0;
    for (zfold* f = K->folds; f && i < 3; f = f->next) angles[i++] = f->bend_angle;
    ASSERT_EQ(i, 3);
    EXPECT_EQ(angles[0], 2.0f);
    EXPECT_EQ(angles[1], 1.0f);
    EXPECT_EQ(angles[2], geom_pi);
    EXPECT_EQ(K->fold_work, K->folds);
}

// Keep mode 0: a new fold with no old fold between the same faces takes
// the angles of the old fold nearest by mid point, and a new fold whose
// first face lies on its right is turned end for end. Keep mode 1 does
// neither.
TEST_F(DesignCopyTest, KeepModeZeroTakesNearestOldFoldAndTurns)
{
    folddesign_copy_refresh(doc_, S, K);
    // The source's second fold drawn downwards: its first face (left of x 20)
    // lies on its right.
    zfold* down = S->folds->next;
    itemlist_free(&down->line_item);
    down->line_item = line_item(20, 20, 20, 0, 2);
    down->end1 = {20, 20};
    down->end2 = {20, 0};
    down->dir = {0, -1};
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        // Old folds that name no faces: found only by their mid points.
        zfold* old = nullptr;
        for (const float x : {20.0f, 10.0f}) {
            zfold* o = fold_new();
            o->mid = {x + 0.5f, 10};
            o->bend_angle = x / 10;
            o->angle_f = x;
            o->next = old;
            old = o;
        }
        zfold* before = K->folds;
        folddesign_folds_copy(S, K, true, mode, K->faces, old);
        ASSERT_NE(K->folds, nullptr);
        zfold* a = K->folds;
        zfold* b = a->next;
        ASSERT_NE(b, nullptr);
        if (mode == 1) {
            EXPECT_EQ(a->bend_angle, geom_pi);
            EXPECT_EQ(b->end1.y, 20.0f);
        } else {
            EXPECT_EQ(a->bend_angle, 1.0f);
            EXPECT_EQ(b->bend_angle, 2.0f);
            // Turned: end1 at the bottom, angle_f negated.
            EXPECT_EQ(b->end1.y, 0.0f);
            EXPECT_EQ(b->angle_f, -20.0f);
            EXPECT_EQ(a->angle_f, 10.0f);
        }
        foldlist_free(&before);
        foldlist_free(&old);
    }
}

// A copy without glue areas takes copies of the source's: on the copy's
// face that matches, at the copy's fold whose mid point is nearest, with
// no partner.
TEST_F(DesignCopyTest, GlueAreasAreCopiedIntoACopyWithoutAny)
{
    zgluearea* g = glue_area_new();
    g->design = S;
    g->face = face(S, 2);
    g->hinge = S->folds->next;
    g->partner_design = S;
    g->attached = 3;
    // A strip mesh of one triangle: the copy gets arrays of its own.
    g->nstrip_points = 3;
    g->nstrip_triangles = 1;
    g->strip_points = static_cast<zcoord_tag*>(std::calloc(3, sizeof(zcoord_tag)));
    g->strip_points[2] = {4, 5};
    g->strip_triangles = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
    g->strip_triangles[1] = 1;
    g->strip_triangles[2] = 2;
    S->glue_areas = g;
    face(S, 2)->glue_area = g;
    folddesign_copy_refresh(doc_, S, K);
    zgluearea* c = K->glue_areas;
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, g);
    ASSERT_NE(c->strip_triangles, nullptr);
    EXPECT_NE(c->strip_triangles, g->strip_triangles);
    EXPECT_EQ(c->strip_triangles[2], 2);
    ASSERT_NE(c->strip_points, nullptr);
    EXPECT_NE(c->strip_points, g->strip_points);
    EXPECT_EQ(c->strip_points[2].y, 5.0f);
    EXPECT_EQ(c->design, K);
    EXPECT_EQ(c->face, face(K, 2));
    EXPECT_EQ(c->hinge, K->folds->next);
    EXPECT_EQ(c->partner_design, nullptr);
    EXPECT_EQ(c->attached, 0);
    EXPECT_EQ(face(K, 2)->glue_area, c);
    S->glue_areas = nullptr;
    face(S, 2)->glue_area = nullptr;
    gluearealist_free(&g);
}

// The copy takes the source's unowned groups and its own (then owned by the
// copy); a group that belongs to another design is not copied.
TEST_F(DesignCopyTest, GroupsOfAnotherDesignStayWithIt)
{
    zfolddesign* other = folddesign_new();
    foldmodel_design_append(doc_, other);
    zfold* f[2] = {S->folds, S->folds->next};
    zface* fa[2] = {face(S, 0), face(S, 1)};
    foldgroup_new(S, other, 2, f, fa, 2, 0);
    foldgroup_new(S, nullptr, 1, f, fa, 2, 0);
    foldgroup_new(S, S, 3, f, fa, 2, 0);
    folddesign_copy_refresh(doc_, S, K);
    ASSERT_NE(K->fold_groups, nullptr);
    EXPECT_EQ(K->fold_groups->kind, 1);
    EXPECT_EQ(K->fold_groups->glued_design, nullptr);
    ASSERT_NE(K->fold_groups->next, nullptr);
    EXPECT_EQ(K->fold_groups->next->kind, 3);
    EXPECT_EQ(K->fold_groups->next->glued_design, K);
    EXPECT_EQ(K->fold_groups->next->next, nullptr);
}

// Groups take the copy's folds and faces; a group with a face the copy
// lacks is left out. A linked fold made for the copy takes its face among
// the copy's faces.
TEST_F(DesignCopyTest, GroupsAndLinkedFoldsPointIntoTheCopy)
{
    zfold* f[2] = {S->folds, S->folds->next};
    zface* fa[2] = {face(S, 0), face(S, 1)};
    foldgroup_new(S, nullptr, 0, f, fa, 2, 0);
    zface* stranger = face_new();
    zface* fb[2] = {face(S, 0), stranger};
    foldgroup_new(S, nullptr, 0, f, fb, 2, 0);
    zfold* q = fold_new();
    q->line_item = line_item(0, 5, 10, 5, 2);
    q->mid = {5, 5};
    q->face1 = face(S, 0);
    q->design = S;
    S->glue_folds = q;
    S->folds->linked_fold = q;
    folddesign_copy_refresh(doc_, S, K);
    ASSERT_NE(K->fold_groups, nullptr);
    EXPECT_EQ(K->fold_groups->next, nullptr);
    EXPECT_EQ(K->fold_groups->folds[0], K->folds);
    EXPECT_EQ(K->fold_groups->folds[1], K->folds->next);
    EXPECT_EQ(K->fold_groups->faces[1], face(K, 1));
    ASSERT_NE(K->glue_folds, nullptr);
    EXPECT_EQ(K->glue_folds->face1, face(K, 0));
    EXPECT_EQ(K->glue_folds->design, K);
    EXPECT_EQ(K->folds->linked_fold, K->glue_folds);
    // A second refresh matches the linked fold instead of adding one.
    folddesign_copy_refresh(doc_, S, K);
    EXPECT_EQ(K->glue_folds->next, nullptr);
    EXPECT_EQ(K->glue_folds->face1, face(K, 0));
    face_free(&stranger);
    foldlist_free(&K->glue_folds);
    foldlist_free(&S->glue_folds);
}

// A curved face between two creases: the copy gets its own crease records,
// curved face and strip, each pointing at the copy's folds, paths and
// strips, with the slot frames kept; the source's records stay its own.
TEST_F(DesignCopyTest, CurvedFacesAndCreasesPointIntoTheCopy)
{
    zfold* a = S->folds;
    zfold* b = S->folds->next;
    zface* mid = face(S, 1);
    for (zfold* f : {a, b}) {
        zcurvedfold* c = curvedfold_new();
        c->face1 = mid;
        c->path_count = 1;
        c->path[0].count = c->path[0].capacity = 5;
        c->path[0].vertices = static_cast<zcurvedvertex*>(std::calloc(5, sizeof(zcurvedvertex)));
        for (int k = 0; k < 5; k++) {
            const zcoord_tag p{f->end1.x, 5.0f * k};
            c->path[0].vertices[k].point = p;
            c->path[0].vertices[k].position = {p.x, p.y, 0.1f * k};
        }
        f->mechanism = c;
        f->edge_kind = 2;
    }
    zcurvedface* cf = curvedface_new();
    mid->curved = cf;
    cf->nstrips = 1;
    zcurvedstrip& st = cf->strips[0];
    strip_items_set(&st, rect(10, 0, 10, 20));
    st.fold1 = a;
    st.fold2 = b;
    st.path1 = &a->mechanism->path[0];
    st.path2 = &b->mechanism->path[0];
    a->mechanism->path[0].strip1 = &st;
    b->mechanism->path[0].strip1 = &st;
    cf->nslots = 1;
    cf->slots = static_cast<zfold**>(std::calloc(2, sizeof(zfold*)));
    cf->slot_frames = static_cast<ztransform3d*>(std::calloc(2, sizeof(ztransform3d)));
    cf->slots[0] = a;
    cf->slots[1] = b;
    matrix3x4_identity(&cf->slot_frames[0]);
    matrix3x4_identity(&cf->slot_frames[1]);
    cf->slot_frames[1].T.z = 3;
    cf->bend_fold1 = a;

    folddesign_copy_refresh(doc_, S, K);
    zfold* ka = K->folds;
    zfold* kb = K->folds->next;
    zface* kmid = face(K, 1);
    ASSERT_NE(ka->mechanism, nullptr);
    ASSERT_NE(kmid->curved, nullptr);
    EXPECT_NE(ka->mechanism, a->mechanism);
    EXPECT_NE(ka->mechanism->path[0].vertices, a->mechanism->path[0].vertices);
    EXPECT_EQ(ka->mechanism->path[0].vertices[4].position.z, 0.4f);
    EXPECT_EQ(ka->mechanism->face1, kmid);
    const zcurvedface* kc = kmid->curved;
    EXPECT_NE(kc, cf);
    EXPECT_EQ(kc->strips[0].fold1, ka);
    EXPECT_EQ(kc->strips[0].fold2, kb);
    EXPECT_EQ(kc->strips[0].path1, &ka->mechanism->path[0]);
    EXPECT_EQ(kc->strips[0].path2, &kb->mechanism->path[0]);
    EXPECT_NE(kc->strips[0].items, st.items);
    EXPECT_EQ(ka->mechanism->path[0].strip1, &kc->strips[0]);
    EXPECT_EQ(kc->slots[0], ka);
    EXPECT_EQ(kc->slots[1], kb);
    EXPECT_EQ(kc->slot_frames[1].T.z, 3.0f);
    EXPECT_EQ(kc->bend_fold1, ka);
    // The source keeps its own.
    EXPECT_EQ(st.fold1, a);
    EXPECT_EQ(a->mechanism->path[0].strip1, &st);
    // A second refresh replaces the copy's records without leaking them.
    folddesign_copy_refresh(doc_, S, K);
    EXPECT_EQ(face(K, 1)->curved->strips[0].fold1, K->folds);
}

// The move of a copy is composed into the curve-record entries of that
// design only, in both member lists, applied before the entry's own
// transform: with the entry a shift by (1, 0, 0) and the move a quarter
// turn about z, (1, 0, 0) goes to (0, 1, 0) and then to (1, 1, 0).
TEST_F(DesignCopyTest, CurveEntriesOfTheCopyTakeItsMoveFirst)
{
    zfoldcurve* curve = static_cast<zfoldcurve*>(std::calloc(1, sizeof(zfoldcurve)));
    doc_->fold->curves = curve;
    zcurveentry* mine[2] = {};
    zcurveentry* other = nullptr;
    for (int i = 0; i < 2; i++) {
        curve->members[i] = static_cast<zcurvemember*>(std::calloc(1, sizeof(zcurvemember)));
        zcurveentry* e = static_cast<zcurveentry*>(std::calloc(1, sizeof(zcurveentry)));
        zcurveentry* o = static_cast<zcurveentry*>(std::calloc(1, sizeof(zcurveentry)));
        for (zcurveentry* x : {e, o}) {
            matrix3x4_identity(&x->transform);
            x->transform.T = {1, 0, 0};
        }
        e->design = K;
        o->design = S;
        e->next = o;
        curve->members[i]->entries = e;
        mine[i] = e;
        other = o;
    }
    ztransform3d m;
    matrix3x4_identity(&m);
    m.X = {0, 1, 0};
    m.Y = {-1, 0, 0};
    foldmodel_links_transform(doc_, &m, K);
    const zcoord3 p{1, 0, 0};
    for (zcurveentry* e : mine) {
        zcoord3 q;
        matrix3x4_apply_point(&p, &e->transform, &q);
        EXPECT_NEAR(q.x, 1, 1e-6f);
        EXPECT_NEAR(q.y, 1, 1e-6f);
        EXPECT_NEAR(q.z, 0, 1e-6f);
    }
    zcoord3 q;
    matrix3x4_apply_point(&p, &other->transform, &q);
    EXPECT_NEAR(q.x, 2, 1e-6f);
    EXPECT_NEAR(q.y, 0, 1e-6f);
}

TEST(BendParams, CopyAndCompare)
{
    float a[5] = {1, 2, 0.5f, 0.6f, 0.7f};
    float* t = nullptr;
    bend_params_copy(a, &t);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(bend_params_equal(a, t));
    t[0] += 0.004f;
    EXPECT_TRUE(bend_params_equal(a, t));
    t[0] += 0.002f;
    EXPECT_FALSE(bend_params_equal(a, t));
    t[0] = a[0];
    t[3] += 2e-5f;
    EXPECT_FALSE(bend_params_equal(a, t));
    EXPECT_FALSE(bend_params_equal(a, nullptr));
    EXPECT_TRUE(bend_params_equal(nullptr, nullptr));
    bend_params_copy(nullptr, &t);
    EXPECT_EQ(t, nullptr);
}

}  // namespace
