// Tests of placing curved faces: the rotation between two directions, the
// strip transform that lines up two bent creases across their strip, the
// bent geometry of simple faces, and the slots a face's placing fills.

#include "kernel/fold3d/curved_place.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/curved_mapping.h"
#include "kernel/fold3d/curved_slots.h"
#include "kernel/fold3d/curved_strips.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_groups.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/strip_transforms.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

float dist(const zcoord3& a, const zcoord3& b) { return vec3_distance(&a, &b); }

// A random rigid motion.
ztransform3d random_motion(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-1, 1);
    zcoord3 axis{u(rng), u(rng), u(rng)};
    vec3_normalize(&axis);
    const zcoord3 at{10 * u(rng), 10 * u(rng), 10 * u(rng)};
    ztransform3d m;
    matrix3x4_hinge_rotation_at(&axis, geom_pi + 3 * u(rng), &at, &m);
    return m;
}

TEST(RotationBetween, TurnsOneDirectionOntoTheOther)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 200; i++) {
        zcoord3 a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)};
        vec3_normalize(&a);
        vec3_normalize(&b);
        if (i % 3 == 1) b = a;
        if (i % 3 == 2) b = {-a.x, -a.y, -a.z};
        ztransform3d r;
        matrix3x4_rotation_between(&a, &b, &r);
        zcoord3 ra;
        matrix3x4_apply_vector(&a, &r, &ra);
        EXPECT_LT(dist(ra, b), 1e-4f) << i;
        EXPECT_EQ(r.T.x, 0.0f);
        if (i % 3 == 1) {
            // The identity: every vector stays.
            const zcoord3 v{0.3f, -0.2f, 0.9f};
            zcoord3 rv;
            matrix3x4_apply_vector(&v, &r, &rv);
            EXPECT_LT(dist(rv, v), 1e-5f);
        }
        if (i % 3 == 2) {
            // A half turn about an axis across a: a itself and the vector
            // across both are reversed, the axis stays.
            zcoord3 axis, w;
            const zcoord3 ex{1, 0, 0}, ey{0, 1, 0};
            if (vec3_cross_unit(&ex, &a, &axis) < 1e-5f) vec3_cross_unit(&ey, &a, &axis);
            vec3_cross_unit(&a, &axis, &w);
            zcoord3 rw, rx;
            matrix3x4_apply_vector(&w, &r, &rw);
            matrix3x4_apply_vector(&axis, &r, &rx);
            EXPECT_LT(dist(rw, {-w.x, -w.y, -w.z}), 1e-4f);
            EXPECT_LT(dist(rx, axis), 1e-4f);
        }
    }
}

TEST(AngleSupplement, ReducesPiMinusTheAngle)
{
    const struct {
        float x, want;
    } cases[] = {{0.0f, geom_pi}, {-1e-7f, -geom_pi}, {3.14159f, 0.0f}, {-3.1416f, 0.0f}, {1.0f, geom_pi - 1.0f},
                 {geom_pi / 2, geom_pi / 2}};
    for (const auto& c : cases) EXPECT_NEAR(angle_supplement(c.x), c.want, 1e-5f) << c.x;
}

// A crease record of one path of n vertices from p to q, flat, its flat
// rulings the left normal (side 1) and the right normal (side 2), its 3D data
// the flat data moved by m.
zcurvedfold* straight_record(zfold* f, zcoord_tag p, zcoord_tag q, int n, const ztransform3d& m)
{
    zcurvedfold* c = curvedfold_new();
    c->path_count = 1;
    zcurvedpath& path = c->path[0];
    path.count = path.capacity = n;
    path.vertices = static_cast<zcurvedvertex*>(std::calloc(static_cast<size_t>(n), sizeof(zcurvedvertex)));
    const float l = std::hypot(q.x - p.x, q.y - p.y);
    const zcoord_tag d{(q.x - p.x) / l, (q.y - p.y) / l};
    for (int k = 0; k < n; k++) {
        zcurvedvertex& v = path.vertices[k];
        const float t = static_cast<float>(k) / (n - 1);
        v.point = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        v.ruling1 = {-d.y, d.x};
        v.ruling2 = {d.y, -d.x};
        const zcoord3 flat{v.point.x, v.point.y, 0}, r1{-d.y, d.x, 0}, r2{d.y, -d.x, 0};
        matrix3x4_apply_point(&flat, &m, &v.position);
        matrix3x4_apply_vector(&r1, &m, &v.ruling1_3d);
        matrix3x4_apply_vector(&r2, &m, &v.ruling2_3d);
    }
    f->mechanism = c;
    return c;
}

class CurvedPlaceTest : public Fold3dTest {
protected:
    FoldDesignBuilder b;
    zface* face = b.face(0, 0, 20, 6);
    zface* below = b.face(0, -10, 20, 10);
    zface* above = b.face(0, 6, 20, 10);
    // The strip between y = 0 and y = 6: a runs along the bottom (the face is
    // its first face), c back along the top (the face is its second face).
    zfold* a = b.fold(face, below, 0, 0, 20, 0);
    zfold* c = b.fold(above, face, 20, 6, 0, 6);
    zcurvedface* cf = nullptr;

    void strip(const ztransform3d& ma, const ztransform3d& mc, int n = 9)
    {
        straight_record(a, a->end1, a->end2, n, ma)->face1 = face;
        straight_record(c, c->end1, c->end2, n, mc)->face1 = above;
        cf = curvedface_new();
        face->curved = cf;
        cf->nstrips = 1;
        zcurvedstrip& s = cf->strips[0];
        s.items = itemlist_copy(face->outline);
        s.fold1 = a;
        s.fold2 = c;
        s.path1 = &a->mechanism->path[0];
        s.path2 = &c->mechanism->path[0];
        a->mechanism->path[0].strip1 = &s;
        c->mechanism->path[0].strip2 = &s;
        cf->nslots = 2;
        cf->slots = static_cast<zfold**>(std::calloc(3, sizeof(zfold*)));
        cf->slot_frames = static_cast<ztransform3d*>(std::calloc(3, sizeof(ztransform3d)));
    }
};

// The reference strip is the one of largest positive area, first among the
// strips not beside an edge-kind-4 fold, then among all, else strip 0; on a
// face of kind 4 it gives slot 0 (its fold1) and slot 1 (its fold2) only.
// Strips: 0 counter-clockwise 10 x 10 beside an edge-kind-4 fold, 1
// counter-clockwise 5 x 10, 2 clockwise 30 x 30 (negative area).
TEST_F(CurvedPlaceTest, ReferenceStripByPositiveAreaAndEdgeKind)
{
    zfold* f[6];
    for (int k = 0; k < 6; k++) f[k] = b.fold(face, nullptr, 0, 0, 1, 0);
    auto rect = [](float w, float h, bool clockwise) {
        zitem* items = nullptr;
        const zcoord_tag p[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int i = 0; i < 4; i++) {
            const int a = clockwise ? (4 - i) % 4 : i, c = clockwise ? (3 - i + 4) % 4 : (i + 1) % 4;
            itemlist_append(&items, FoldDesignBuilder::line(p[a].x, p[a].y, p[c].x, p[c].y, 1));
        }
        return items;
    };
    struct {
        bool clockwise[3];
        bool edge4_of_strip1;
        zfold* slot0;
        zfold* slot1;
    } cases[] = {
        {{false, false, true}, false, f[2], f[3]},   // the larger strip 0 borders an edge-kind-4 fold
        {{false, false, true}, true, f[0], f[1]},    // every positive strip does: second attempt
        {{true, true, true}, false, f[0], f[1]},     // no positive area: strip 0
    };
    face->kind = 4;
    for (auto& c : cases) {
        cf = curvedface_new();
        face->curved = cf;
        cf->nstrips = 3;
        const float size[3][2] = {{10, 10}, {5, 10}, {30, 30}};
        for (int s = 0; s < 3; s++) {
            cf->strips[s].items = rect(size[s][0], size[s][1], c.clockwise[s]);
            cf->strips[s].fold1 = f[2 * s];
            cf->strips[s].fold2 = f[2 * s + 1];
        }
        ASSERT_LT(path_signed_area(cf->strips[2].items), 0);
        for (zfold* x : f) x->edge_kind = 0;
        f[0]->edge_kind = 4;
        if (c.edge4_of_strip1) f[2]->edge_kind = 4;
        face_curved_place(doc_, b.d, face);
        EXPECT_EQ(curvedface_slot_count(cf), 2);
        EXPECT_EQ(curvedface_fold_slot(cf, c.slot0), 0);
        EXPECT_EQ(curvedface_fold_slot(cf, c.slot1), 1);
        for (int s = 0; s < 3; s++) itemlist_free(&cf->strips[s].items);
        cf->nstrips = 0;
        curvedface_free(&face->curved);
    }
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// Whatever rigid motion c's crease data lies in, the transform takes it
// back to where the strip puts it beside a's crease (here: the flat sheet).
TEST_F(CurvedPlaceTest, StripTransformUndoesTheMotionOfTheOtherCrease)
{
    std::mt19937 rng(3);
    ztransform3d id;
    matrix3x4_identity(&id);
    for (int i = 0; i < 20; i++) {
        const ztransform3d m = random_motion(rng);
        strip(id, m);
        ztransform3d t;
        ASSERT_EQ(strip_hinge_transform(doc_, b.d, a, face, c, &t), 1) << i;
        for (int k = 0; k < 9; k++) {
            const zcurvedvertex& v = c->mechanism->path[0].vertices[k];
            zcoord3 back;
            matrix3x4_apply_point(&v.position, &t, &back);
            EXPECT_LT(dist(back, {v.point.x, v.point.y, 0}), 1e-3f) << i << " " << k;
        }
        curvedfold_free(&a->mechanism);
        curvedfold_free(&c->mechanism);
        curvedface_free(&face->curved);
    }
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// Two creases that meet at both ends (a straight one under a peaked one, a
// triangular strip): only the end pairs count, the mean rulings are squared
// to the creases, and the transform still takes the other crease back to
// the sheet whatever motion its data lies in.
TEST_F(CurvedPlaceTest, StripTransformOfCreasesMeetingAtBothEnds)
{
    std::mt19937 rng(5);
    ztransform3d id;
    matrix3x4_identity(&id);
    const zcoord_tag ap[3] = {{0, 0}, {10, 0}, {20, 0}};
    const zcoord_tag cp[3] = {{20, 0}, {10, 6}, {0, 0}};
    for (int i = 0; i < 10; i++) {
        const ztransform3d m = random_motion(rng);
        strip(id, m, 3);
        for (int k = 0; k < 3; k++) {
            zcurvedvertex& va = a->mechanism->path[0].vertices[k];
            va.point = ap[k];
            va.position = {ap[k].x, ap[k].y, 0};
            va.ruling1 = {0, 1};
            va.ruling1_3d = {0, 1, 0};
            zcurvedvertex& vc = c->mechanism->path[0].vertices[k];
            vc.point = cp[k];
            const zcoord3 flat{cp[k].x, cp[k].y, 0}, down{0, -1, 0};
            matrix3x4_apply_point(&flat, &m, &vc.position);
            vc.ruling2 = {0, -1};
            matrix3x4_apply_vector(&down, &m, &vc.ruling2_3d);
        }
        ztransform3d t;
        ASSERT_EQ(strip_hinge_transform(doc_, b.d, a, face, c, &t), 1) << i;
        for (int k = 0; k < 3; k++) {
            zcoord3 back;
            matrix3x4_apply_point(&c->mechanism->path[0].vertices[k].position, &t, &back);
            EXPECT_LT(dist(back, {cp[k].x, cp[k].y, 0}), 1e-3f) << i << " " << k;
        }
        curvedfold_free(&a->mechanism);
        curvedfold_free(&c->mechanism);
        curvedface_free(&face->curved);
    }
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// Two folds that bound no common strip, or whose vertex pairs all weigh
// nothing (rulings along the crease, far apart), record the face as failing
// and leave the transform as it was.
TEST_F(CurvedPlaceTest, StripTransformWithoutACommonStripOrWeightFails)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    for (const bool no_strip : {true, false}) {
        strip(id, id);
        if (no_strip) {
            a->mechanism->path[0].strip1 = nullptr;
        } else {
            for (zcurvedpath* p : {&a->mechanism->path[0], &c->mechanism->path[0]})
                for (int k = 0; k < p->count; k++) p->vertices[k].ruling1 = p->vertices[k].ruling2 = {1, 0};
        }
        ztransform3d t{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
        EXPECT_EQ(strip_hinge_transform(doc_, b.d, a, face, c, &t), 0) << no_strip;
        EXPECT_EQ(t.X.x, 7.0f);
        EXPECT_EQ(doc_->fold->fail_fold, face);
        doc_->fold->fail_fold = nullptr;
        curvedfold_free(&a->mechanism);
        curvedfold_free(&c->mechanism);
        curvedface_free(&face->curved);
    }
}

// The board of a gusset side leaves the corner towards the crease end of the
// neighbouring fold across the strip that lies nearer the line of the
// corner's ruling: a along y = 0 with the strip up to c along y = 6; from
// the corner (0, 0) a ruling slanted towards (20, 6) takes that end, one
// leaning up and slightly right the end (0, 6).
TEST_F(CurvedPlaceTest, GussetSideLeavesTowardsTheNeighboursNearerEnd)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    strip(id, id);
    zface* left = b.face(-10, 0, 10, 6);
    zfold* main = b.fold(left, face, 0, 0, 0, 6);
    const float l = std::hypot(20.0f, 6.0f);
    struct {
        zcoord3 ruling;
        zcoord3 expect;
    } cases[] = {
        {{0.970f, 0.243f, 0}, {20 / l, 6 / l, 0}},
        {{0.196f, 0.981f, 0}, {0, 1, 0}},
    };
    for (auto& k : cases) {
        zcurvedvertex v = a->mechanism->path[0].vertices[0];
        v.ruling1_3d = k.ruling;
        zcoord3 out{};
        gusset_side_direction(doc_, b.d, a, main, &v, true, &out);
        EXPECT_LT(dist(out, k.expect), 1e-4f) << k.ruling.x;
    }
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// A face of one strip takes slots 0 and 1 (the second through the strip
// transform) and needs no closing; a third fold along the face's edge whose
// ends touch the creases' ends gets a fitted frame, and a fold of fold kind
// 4 no slot.
TEST_F(CurvedPlaceTest, OneStripFaceTakesItsTwoFoldsThenFitsTheOthers)
{
    std::mt19937 rng(11);
    ztransform3d id;
    matrix3x4_identity(&id);
    const ztransform3d m = random_motion(rng);
    strip(id, m);
    zface* side = b.face(20, 0, 10, 6);
    zfold* edge = b.fold(face, side, 20, 0, 20, 6);
    zfold* kind4 = b.fold(face, side, 0, 6, 0, 0);
    kind4->fold_kind = 4;
    face_curved_place(doc_, b.d, face);
    ASSERT_EQ(doc_->fold->fail_fold, nullptr);
    EXPECT_EQ(curvedface_slot_count(cf), 3);
    EXPECT_EQ(curvedface_fold_slot(cf, a), 0);
    EXPECT_EQ(curvedface_fold_slot(cf, c), 1);
    EXPECT_EQ(curvedface_fold_slot(cf, kind4), -1);
    const int es = curvedface_fold_slot(cf, edge);
    ASSERT_GE(es, 2);
    // Slot 1 takes c's moved crease back beside a's.
    zcoord3 s, e;
    fold_end_points_3d(cf, c, false, &s, &e);
    EXPECT_LT(dist(s, {20, 6, 0}), 1e-3f);
    EXPECT_LT(dist(e, {0, 6, 0}), 1e-3f);
    // The edge fold's flat ends land on the crease ends they touch.
    zcoord3 p, q;
    const zcoord3 e1{edge->end1.x, edge->end1.y, 0}, e2{edge->end2.x, edge->end2.y, 0};
    matrix3x4_apply_point(&e1, &cf->slot_frames[es], &p);
    matrix3x4_apply_point(&e2, &cf->slot_frames[es], &q);
    EXPECT_LT(dist(p, {20, 0, 0}), 1e-3f);
    EXPECT_LT(dist(q, {20, 6, 0}), 1e-3f);
}

// The completion's other frames: an edge fold beside a bent crease (edge
// kind 2) is half-turned about its own line, so its ends stay and its face
// side flips; a member of a collinear set (fold kind 2) takes its main
// fold's frame; on a face held by a glue mechanism every fitted fold takes
// the identity. A gusset whose side folds have no crease records gives no
// frame, and its main fold is fitted like any other.
TEST_F(CurvedPlaceTest, CompletionFramesForEdgeMemberGluedAndStraightGusset)
{
    std::mt19937 rng(13);
    ztransform3d id;
    matrix3x4_identity(&id);
    strip(id, random_motion(rng));
    zface* side = b.face(20, 0, 10, 6);
    zfold* edge = b.fold(face, side, 20, 0, 20, 6);
    zfold* member = b.fold(face, below, 4, 0, 9, 0);
    a->fold_kind = 1;
    a->merged_line = itemlist_copy(a->line_item);
    member->fold_kind = 2;
    ztransform3d frames[2];
    for (const int kind : {0, 2}) {
        a->edge_kind = static_cast<int16_t>(kind);
        face_curved_place(doc_, b.d, face);
        ASSERT_EQ(doc_->fold->fail_fold, nullptr);
        const int es = curvedface_fold_slot(cf, edge);
        ASSERT_GE(es, 0);
        frames[kind / 2] = cf->slot_frames[es];
        const int ms = curvedface_fold_slot(cf, member);
        ASSERT_GE(ms, 0);
        const float* got = &cf->slot_frames[ms].X.x;
        const float* want = &cf->slot_frames[curvedface_fold_slot(cf, a)].X.x;
        for (int i = 0; i < 12; i++) EXPECT_EQ(got[i], want[i]) << kind << " " << i;
    }
    for (const zcoord_tag& e : {edge->end1, edge->end2}) {
        const zcoord3 p{e.x, e.y, 0};
        zcoord3 q0, q2;
        matrix3x4_apply_point(&p, &frames[0], &q0);
        matrix3x4_apply_point(&p, &frames[1], &q2);
        EXPECT_LT(dist(q0, q2), 1e-3f);
    }
    EXPECT_LT(dist(frames[1].Z, {-frames[0].Z.x, -frames[0].Z.y, -frames[0].Z.z}), 1e-3f);

    // Glued: the edge fold set free again is completed with the identity.
    const int es = curvedface_fold_slot(cf, edge);
    cf->slots[es] = nullptr;
    face_slots_complete(doc_, b.d, face, true);
    const int gs = curvedface_fold_slot(cf, edge);
    ASSERT_GE(gs, 0);
    const float* g = &cf->slot_frames[gs].X.x;
    const float* i3 = &id.X.x;
    for (int i = 0; i < 12; i++) EXPECT_EQ(g[i], i3[i]) << i;

    // A gusset of straight folds around the edge fold: passed over.
    zface* flap = b.face(30, 0, 10, 6);
    zfold* s1 = b.fold(side, flap, 30, 0, 30, 6);
    zfold* s2 = b.fold(flap, below, 30, 0, 40, 0);
    zfold* g3[3] = {edge, s1, s2};
    zface* gf[3] = {face, side, flap};
    foldgroup_new(b.d, nullptr, 5, g3, gf, 3, 0);
    zgussetentry entries[4];
    EXPECT_EQ(face_gusset_frames(doc_, b.d, face, edge, entries, 4), 0);
    face_curved_place(doc_, b.d, face);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    EXPECT_GE(curvedface_fold_slot(cf, edge), 0);
}

// A face holding a single slot: each end of a fold to be fitted is matched
// to the nearer crease end of that slot (the second end passing over the
// crease end the first took), and the neighbour of a match lies 10 along
// the crease vertex's ruling into the face. The edge fold at x = 20 thus
// sees its ends at the crease ends (20, 0) and (0, 0) with both neighbours
// 10 up, and its frame comes out as the slot's own motion.
TEST_F(CurvedPlaceTest, LoneSlotFitsOtherFoldsAlongItsRulings)
{
    std::mt19937 rng(17);
    ztransform3d id;
    matrix3x4_identity(&id);
    const ztransform3d m = random_motion(rng);
    straight_record(a, a->end1, a->end2, 5, id)->face1 = face;
    zface* side = b.face(20, 0, 10, 6);
    zfold* edge = b.fold(face, side, 20, 0, 20, 6);
    cf = curvedface_new();
    face->curved = cf;
    cf->nslots = 2;
    cf->slots = static_cast<zfold**>(std::calloc(3, sizeof(zfold*)));
    cf->slot_frames = static_cast<ztransform3d*>(std::calloc(3, sizeof(ztransform3d)));
    cf->slots[0] = a;
    cf->slot_frames[0] = m;
    EXPECT_EQ(face_slots_complete(doc_, b.d, face, false), 2);   // c and the edge fold
    ASSERT_EQ(doc_->fold->fail_fold, nullptr);
    const int es = curvedface_fold_slot(cf, edge);
    ASSERT_GE(es, 1);
    const float* got = &cf->slot_frames[es].X.x;
    const float* want = &m.X.x;
    for (int i = 0; i < 12; i++) EXPECT_NEAR(got[i], want[i], 1e-4f) << i;

    // A collinear member offers no crease end: nothing to fit to, the face
    // is recorded as failing and nothing is counted.
    for (int s = 1; s <= cf->nslots; s++) cf->slots[s] = nullptr;
    a->fold_kind = 2;
    b.d->bend_meshes_on = 1;
    EXPECT_EQ(face_slots_complete(doc_, b.d, face, false), 0);
    EXPECT_EQ(doc_->fold->fail_fold, face);
    EXPECT_EQ(b.d->bend_meshes_on, 0);
    EXPECT_LT(curvedface_fold_slot(cf, edge), 0);
    doc_->fold->fail_fold = nullptr;
}

// A simple face rolled by one fold with its bend parameters: all angles pi
// give the plane through the fold, normal -bend_normal; a bend of one
// segment with "IL" half the caliper rolls the face on a circle of radius
// width / bend.
TEST_F(CurvedPlaceTest, BentFaceIsAPlaneOrACylinderOfWidthOverBend)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    straight_record(a, a->end1, a->end2, 5, id)->face1 = face;
    cf = curvedface_new();
    face->curved = cf;
    cf->simple = 1;
    b.d->caliper = 0.4f;
    b.d->liner_caliper = 0.2f;
    face->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
    for (const float angle : {geom_pi, 2.0f}) {
        for (int i = 2; i < 5; i++) face->bend_params[i] = angle;
        const zcoord3 r{0, 1, 0};
        EXPECT_FALSE(bent_face_geometry(b.d, face, a, nullptr, &r));
        EXPECT_FLOAT_EQ(cf->bend_width, 6.0f);
        const float bend = geom_pi - angle;
        for (const float y : {0.0f, 1.5f, 3.0f, 6.0f}) {
            zcoord3 p, n;
            const zcoord_tag q{7, y};
            bent_face_point(b.d, face, &q, &p, &n);
            EXPECT_NEAR(p.x, 7.0f, 1e-4f);
            if (bend == 0) {
                EXPECT_LT(dist(p, {7, y, 0}), 1e-4f) << y;
                EXPECT_LT(dist(n, {-cf->bend_normal.x, -cf->bend_normal.y, -cf->bend_normal.z}), 1e-5f);
            } else {
                // On the circle of radius 6 / bend touching the fold line.
                const float rho = 6.0f / bend;
                const zcoord3 centre{7, 0, rho * cf->bend_normal.z};
                EXPECT_NEAR(dist(p, centre), rho, 1e-3f) << y;
                // Arc length from the fold equals the flat distance.
                const float chord = dist(p, {7, 0, 0});
                EXPECT_NEAR(2 * rho * std::asin(chord / (2 * rho)), y, 1e-3f) << y;
            }
        }
    }
}

// Bend positions 2 and 4 across a face 6 wide, the middle segment bent by a
// right angle, the others straight, the fold along y = 0 with the ruling
// (0, 1, 0): across is +y, the start normal +z. Worked by hand: at 3 across
// (two segments, p2 beyond the point) the arc of radius S = 2 / (pi/2) runs
// 1 along, a quarter of its turn; at 6 and at 8 (three segments) the point
// rolls through the whole quarter turn and 2 up the last straight segment,
// and a point beyond the face stays at the end of the last segment. An inner
// liner thinner than half the caliper widens the arc radius by the rest.
TEST_F(CurvedPlaceTest, BentFaceRollsThroughItsSegmentsAndStopsAtTheLast)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    straight_record(a, a->end1, a->end2, 5, id)->face1 = face;
    cf = curvedface_new();
    face->curved = cf;
    cf->simple = 1;
    b.d->caliper = 0.4f;
    face->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
    const float bp[5] = {2, 4, geom_pi, geom_pi / 2, geom_pi};
    for (int i = 0; i < 5; i++) face->bend_params[i] = bp[i];
    const zcoord3 r{0, 1, 0};
    EXPECT_FALSE(bent_face_geometry(b.d, face, a, nullptr, &r));
    const float S = 4 / geom_pi, h = std::sqrt(0.5f);
    const struct {
        float liner, y;
        zcoord3 point, normal;
    } cases[] = {
        {0.2f, 3, {7, 2 + S * h, S * (1 - h)}, {0, h, -h}},
        {0.1f, 3, {7, 2 + (S + 0.1f) * h, (S + 0.1f) * (1 - h)}, {0, h, -h}},
        {0.2f, 6, {7, 2 + S, S + 2}, {0, 1, 0}},
        {0.2f, 8, {7, 2 + S, S + 2}, {0, 1, 0}},
        {0.2f, -1, {7, -1, 0}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        b.d->liner_caliper = c.liner;
        zcoord3 p, n;
        const zcoord_tag q{7, c.y};
        bent_face_point(b.d, face, &q, &p, &n);
        EXPECT_LT(dist(p, c.point), 1e-4f) << c.y << " " << c.liner << ": " << p.x << " " << p.y << " " << p.z;
        EXPECT_LT(dist(n, c.normal), 1e-4f) << c.y << " " << c.liner;
    }
}

// Two bending folds that cross make a cone about their crossing; parallel
// ones roll the face with their distance as its width.
TEST_F(CurvedPlaceTest, CrossingFoldsMakeAConeParallelOnesARoll)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    cf = curvedface_new();
    face->curved = cf;
    cf->simple = 1;
    const zcoord3 r{0, 1, 0};
    straight_record(a, a->end1, a->end2, 5, id);
    straight_record(c, c->end1, c->end2, 5, id);
    EXPECT_FALSE(bent_face_geometry(b.d, face, a, c, &r));
    EXPECT_FLOAT_EQ(cf->bend_width, 6.0f);
    curvedfold_free(&c->mechanism);
    straight_record(c, {20, 6}, {0, 2}, 5, id);
    EXPECT_TRUE(bent_face_geometry(b.d, face, a, c, &r));
    // The creases' lines meet at x = -10 on the first fold's line.
    EXPECT_NEAR(cf->bend_origin2d.x, -10.0f, 1e-3f);
    EXPECT_NEAR(cf->bend_origin2d.y, 0.0f, 1e-3f);
}

// The 3D crease ends of a fold in a slot go through the slot's frame; a fold
// without a crease record lies flat at its flat ends, with or without a
// curved-face record, and the swap flag exchanges the two.
TEST_F(CurvedPlaceTest, FoldEndsThroughTheSlotFrameOnlyWithACreaseRecord)
{
    ztransform3d id, lift;
    matrix3x4_identity(&id);
    matrix3x4_identity(&lift);
    lift.T = {0, 0, 5};
    strip(id, id);
    cf->slots[0] = a;
    cf->slots[1] = c;
    cf->slot_frames[0] = lift;
    cf->slot_frames[1] = lift;
    zcoord3 s, e;
    fold_end_points_3d(cf, a, false, &s, &e);
    EXPECT_LT(dist(s, {0, 0, 5}), 1e-6f);
    EXPECT_LT(dist(e, {20, 0, 5}), 1e-6f);
    curvedfold_free(&c->mechanism);
    for (const zcurvedface* rec : {static_cast<const zcurvedface*>(cf), static_cast<const zcurvedface*>(nullptr)}) {
        fold_end_points_3d(rec, c, false, &s, &e);
        EXPECT_LT(dist(s, {20, 6, 0}), 1e-6f) << (rec != nullptr);
        EXPECT_LT(dist(e, {0, 6, 0}), 1e-6f) << (rec != nullptr);
        fold_end_points_3d(rec, c, true, &s, &e);
        EXPECT_LT(dist(s, {0, 6, 0}), 1e-6f) << (rec != nullptr);
    }
}

// Folds along y = 0 and from (0, 2) to (20, 6) cross at (-10, 0): the face
// rolls onto a cone with its apex there. Unbent, rolled one way or the other,
// the first fold stays on its 3D line with the normal -bend_normal there, and
// every point keeps its flat distance from the apex along its ruling; without
// a bend the face is the plane itself.
TEST_F(CurvedPlaceTest, ConeKeepsTheFirstFoldAndTheDistancesFromItsApex)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    cf = curvedface_new();
    face->curved = cf;
    cf->simple = 1;
    b.d->caliper = 0.4f;
    b.d->liner_caliper = 0.2f;
    straight_record(a, a->end1, a->end2, 5, id)->face1 = face;
    straight_record(c, {20, 6}, {0, 2}, 5, id);
    face->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
    const zcoord3 r{0, 1, 0}, apex{-10, 0, 0};
    for (const float angle : {geom_pi, geom_pi - 0.5f, -(geom_pi - 0.5f)}) {
        for (int i = 2; i < 5; i++) face->bend_params[i] = angle;
        ASSERT_TRUE(bent_face_geometry(b.d, face, a, c, &r));
        EXPECT_LT(dist(cf->bend_origin3d, apex), 1e-4f);
        for (const float x : {0.0f, 7.0f, 20.0f}) {
            zcoord3 p, n;
            const zcoord_tag q{x, 0};
            bent_face_point(b.d, face, &q, &p, &n);
            EXPECT_LT(dist(p, {x, 0, 0}), 1e-3f) << angle << " " << x << ": " << p.x << " " << p.y << " " << p.z;
            EXPECT_LT(dist(n, {0, 0, -1}), 1e-3f) << angle << " " << x << ": " << n.x << " " << n.y << " " << n.z;
        }
        for (const zcoord_tag q : {zcoord_tag{5, 1}, zcoord_tag{15, 4}, zcoord_tag{2, 2}}) {
            zcoord3 p, n;
            bent_face_point(b.d, face, &q, &p, &n);
            EXPECT_NEAR(dist(p, apex), std::hypot(q.x + 10, q.y), 1e-3f) << angle << " " << q.x << " " << q.y;
            if (angle == geom_pi) {
                EXPECT_LT(dist(p, {q.x, q.y, 0}), 1e-3f) << q.x << " " << q.y;
                EXPECT_LT(dist(n, {0, 0, -1}), 1e-4f) << q.x << " " << q.y;
            }
        }
    }
}

// A strip between a bottom crease lying flat and a top crease lifted so
// that the strip is the plane tilted by th about the bottom crease, ruled
// straight across, both folds in identity slots.
class RuledStripTest : public CurvedPlaceTest {
protected:
    void ruled(float th)
    {
        ztransform3d id, tilt;
        matrix3x4_identity(&id);
        const zcoord3 xaxis{1, 0, 0}, origin{0, 0, 0};
        matrix3x4_hinge_rotation_at(&xaxis, geom_pi + th, &origin, &tilt);
        strip(id, tilt, 9);
        cf->nslots = 2;
        cf->slots[0] = a;
        cf->slots[1] = c;
        matrix3x4_identity(&cf->slot_frames[0]);
        matrix3x4_identity(&cf->slot_frames[1]);
        cf->ref_normal = {0, 0, -1};
        zcurvedstrip& st = cf->strips[0];
        st.nrulings = 9;
        st.rulings = static_cast<zruling*>(std::calloc(9, sizeof(zruling)));
        for (int k = 0; k < 9; k++) {
            zruling& r = st.rulings[k];
            r.first = &a->mechanism->path[0].vertices[k];
            r.second = &c->mechanism->path[0].vertices[8 - k];
            seg_set_line(&r.line, &r.first->point, &r.second->point);
        }
    }
};

// Every point maps onto the tilted plane: on a ruling, between two, and
// beyond the last one; the normal is the plane's, on the side of the
// reference normal.
TEST_F(RuledStripTest, RuledStripMapsPointsOntoItsRulings)
{
    const float th = 0.6f;
    ruled(th);
    const zcoord_tag pts[] = {{5, 3}, {3.7f, 2}, {0.1f, 5.9f}, {19.9f, 0.2f}, {21, 4}, {12.5f, 6}};
    for (const zcoord_tag& q : pts) {
        zcoord3 p, n;
        curved_face_point(b.d, face, q.x, q.y, &p, &n);
        const zcoord3 want{q.x, q.y * std::cos(th), q.y * std::sin(th)};
        EXPECT_LT(dist(p, want), 1e-3f) << q.x << " " << q.y;
        EXPECT_LT(dist(n, {0, std::sin(th), -std::cos(th)}), 1e-3f) << q.x << " " << q.y;
    }
}

// A strip without path1 maps every point through its rulings 0 and 1 alone.
// Rulings 2 to 8 are lifted off the tilted plane at their top ends, so only
// rulings 0 and 1 put a point back onto it; the bracketing rulings do not.
TEST_F(RuledStripTest, StripWithoutPath1UsesRulingsZeroAndOne)
{
    const float th = 0.6f;
    ruled(th);
    zcurvedstrip& st = cf->strips[0];
    for (int k = 2; k < 9; k++) st.rulings[k].second->position.z += 2;
    const zcoord_tag pts[] = {{11, 3}, {6, 1.5f}, {17, 4.5f}};
    for (const bool path1 : {true, false}) {
        st.path1 = path1 ? &a->mechanism->path[0] : nullptr;
        for (const zcoord_tag& q : pts) {
            zcoord3 p, n;
            curved_face_point(b.d, face, q.x, q.y, &p, &n);
            const zcoord3 plane{q.x, q.y * std::cos(th), q.y * std::sin(th)};
            if (path1) {
                EXPECT_GT(dist(p, plane), 0.5f) << q.x << " " << q.y;
            } else {
                EXPECT_LT(dist(p, plane), 1e-3f) << q.x << " " << q.y;
                EXPECT_LT(dist(n, {0, std::sin(th), -std::cos(th)}), 1e-3f) << q.x << " " << q.y;
            }
        }
    }
}

// The face mappings of the folded model take a curved face through its
// strips: off the sheet in the face's own space and through its frame in
// the design's; a point on a ruling lands on that ruling's 3D point.
TEST_F(RuledStripTest, FaceMappingsTakeCurvedFacesOffTheirPlane)
{
    const float th = 0.6f;
    ruled(th);
    const zcoord3 zaxis{0, 0, 1}, at{0, 0, 0};
    matrix3x4_hinge_rotation_at(&zaxis, geom_pi + 0.3f, &at, &face->frame);
    const zcoord_tag pts[] = {{5, 3}, {12.5f, 6}, {3.7f, 2}};
    for (const zcoord_tag& q : pts) {
        const zcoord3 want{q.x, q.y * std::cos(th), q.y * std::sin(th)};
        const zcoord3 want_n{0, std::sin(th), -std::cos(th)};
        zcoord3 p, n, wp, wn;
        face_point_to_local(b.d, face, q.x, q.y, &p, &n);
        EXPECT_LT(dist(p, want), 1e-3f) << q.x << " " << q.y;
        EXPECT_LT(dist(n, want_n), 1e-3f);
        design_point_to_world(b.d, face, q.x, q.y, &p, &n);
        EXPECT_LT(dist(p, want), 1e-3f);
        face_point_to_world(b.d, face, &q, &p, &n);
        matrix3x4_apply_point(&want, &face->frame, &wp);
        matrix3x4_apply_vector(&want_n, &face->frame, &wn);
        EXPECT_LT(dist(p, wp), 1e-3f);
        EXPECT_LT(dist(n, wn), 1e-3f);
    }
    // On ruling 3: exactly the point at its fraction between its 3D ends.
    const zruling& r = cf->strips[0].rulings[3];
    const zcoord_tag q{r.line.start.x + 0.25f * (r.line.end.x - r.line.start.x),
                       r.line.start.y + 0.25f * (r.line.end.y - r.line.start.y)};
    zcoord3 p, n, want;
    face_point_to_local(b.d, face, q.x, q.y, &p, &n);
    vec3_lerp(&r.first->position, &r.second->position, 0.75f, &want);
    EXPECT_LT(dist(p, want), 1e-4f);
    EXPECT_GT(std::fabs(p.z), 0.1f);
}

// Two strips meeting along y = 3: the lower one flat, the upper one turned
// up by th about the join. Points near the join are blended between the
// points a band's half-width to either side.
class TwoStripTest : public CurvedPlaceTest {
protected:
    zfold* mid = nullptr;

    void build(float th, int16_t contact_start)
    {
        ztransform3d id, tilt;
        matrix3x4_identity(&id);
        const zcoord3 xaxis{1, 0, 0}, origin{0, 3, 0};
        matrix3x4_hinge_rotation_at(&xaxis, geom_pi + th, &origin, &tilt);
        mid = b.fold(face, face, 0, 3, 20, 3);
        straight_record(a, a->end1, a->end2, 9, id)->face1 = face;
        straight_record(mid, mid->end1, mid->end2, 9, id)->face1 = face;
        straight_record(c, c->end1, c->end2, 9, tilt)->face1 = above;
        cf = curvedface_new();
        face->curved = cf;
        cf->nstrips = 2;
        cf->nslots = 3;
        cf->slots = static_cast<zfold**>(std::calloc(4, sizeof(zfold*)));
        cf->slot_frames = static_cast<ztransform3d*>(std::calloc(4, sizeof(ztransform3d)));
        zfold* order[] = {a, c, mid};
        for (int i = 0; i < 3; i++) {
            cf->slots[i] = order[i];
            matrix3x4_identity(&cf->slot_frames[i]);
        }
        cf->ref_normal = {0, 0, -1};
        zcurvedpath* pa = &a->mechanism->path[0];
        zcurvedpath* pm = &mid->mechanism->path[0];
        zcurvedpath* pc = &c->mechanism->path[0];
        const struct {
            float y0, y1;
            zfold *f1, *f2;
            zcurvedpath *p1, *p2;
            bool reversed;
        } strips[] = {{0, 3, a, mid, pa, pm, false}, {3, 6, mid, c, pm, pc, true}};
        for (int s = 0; s < 2; s++) {
            zcurvedstrip& st = cf->strips[s];
            zitem* items = nullptr;
            const float y0 = strips[s].y0, y1 = strips[s].y1;
            itemlist_append(&items, FoldDesignBuilder::line(0, y0, 20, y0, 1));
            itemlist_append(&items, FoldDesignBuilder::line(20, y0, 20, y1, 1));
            itemlist_append(&items, FoldDesignBuilder::line(20, y1, 0, y1, 1));
            itemlist_append(&items, FoldDesignBuilder::line(0, y1, 0, y0, 1));
            strip_items_set(&st, items);
            st.fold1 = strips[s].f1;
            st.fold2 = strips[s].f2;
            st.path1 = strips[s].p1;
            st.path2 = strips[s].p2;
            st.nrulings = 9;
            st.rulings = static_cast<zruling*>(std::calloc(9, sizeof(zruling)));
            for (int k = 0; k < 9; k++) {
                zruling& r = st.rulings[k];
                r.first = &strips[s].p1->vertices[k];
                r.second = &strips[s].p2->vertices[strips[s].reversed ? 8 - k : k];
                seg_set_line(&r.line, &r.first->point, &r.second->point);
            }
        }
        cf->njoins = 1;
        cf->joins[0] = {{0, 3}, {20, 3}, 0, 1, contact_start, 0};
    }
    zcoord3 upper(float x, float y, float th) const
    {
        return {x, 3 + (y - 3) * std::cos(th), (y - 3) * std::sin(th)};
    }
};

// A point on the join y = 3 lies on both strips' outlines: the first strip
// in order maps it (flat normal with the lower strip first, the tilted one
// with the upper first). The other strip, when it has no path1 and is
// ruled from a chain, gives the normal from its rulings 0 and 1 (here both
// in the tilted plane); with a path1 it gives nothing.
TEST_F(TwoStripTest, PointOnASharedOutlineBelongsToTheFirstStrip)
{
    const float th = 0.6f;
    const zcoord3 flat_n{0, 0, -1}, tilted_n{0, std::sin(th), -std::cos(th)};
    const struct {
        const char* what;
        bool upper_first;
        bool upper_path1;
        zcoord3 normal;
    } cases[] = {
        {"lower first", false, true, flat_n},
        {"upper first", true, true, tilted_n},
        {"lower first, upper a chain-ruled boundary", false, false, tilted_n},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        build(th, 0);
        zcurvedstrip& up = cf->strips[1];
        up.chain_ruled = 1;
        // Rulings 0 and 1 of the upper strip meet at its top left corner.
        up.rulings[1].second = up.rulings[0].second;
        seg_set_line(&up.rulings[1].line, &up.rulings[1].first->point, &up.rulings[1].second->point);
        if (!k.upper_path1) up.path1 = nullptr;
        if (k.upper_first) std::swap(cf->strips[0], cf->strips[1]);
        for (const float x : {10.0f, 12.0f}) {
            zcoord3 p, n;
            curved_face_point(b.d, face, x, 3, &p, &n);
            EXPECT_LT(dist(p, {x, 3, 0}), 1e-3f) << x;
            EXPECT_LT(dist(n, k.normal), 1e-3f) << x;
        }
        curvedfold_free(&a->mechanism);
        curvedfold_free(&c->mechanism);
        curvedfold_free(&mid->mechanism);
        curvedface_free(&face->curved);
    }
}

// A point outside both strips maps through the strip whose outline is
// nearest, extrapolated along its rulings; a strip without path1 counts
// 0.01 further away; on a tie the earlier strip wins.
TEST_F(TwoStripTest, PointOutsideEveryStripTakesTheNearest)
{
    const float th = 0.6f;
    const struct {
        zcoord_tag q;
        bool upper_path1;
        bool upper;  // mapped by the upper strip
    } cases[] = {
        {{10, -1}, true, false},     {{10, 7}, true, true},     {{-1, 4}, true, true},
        {{21, 3.05f}, true, true},   {{21, 3.05f}, false, false},
        {{21, 3}, true, false},
    };
    for (const auto& k : cases) {
        const zcoord_tag& q = k.q;
        build(th, 0);
        if (!k.upper_path1) cf->strips[1].path1 = nullptr;
        zcoord3 p, n;
        curved_face_point(b.d, face, q.x, q.y, &p, &n);
        const zcoord3 want = k.upper ? upper(q.x, q.y, th) : zcoord3{q.x, q.y, 0};
        const zcoord3 want_n = k.upper ? zcoord3{0, std::sin(th), -std::cos(th)} : zcoord3{0, 0, -1};
        EXPECT_LT(dist(p, want), 1e-3f) << q.x << " " << q.y << " " << k.upper_path1;
        EXPECT_LT(dist(n, want_n), 1e-3f) << q.x << " " << q.y << " " << k.upper_path1;
        curvedfold_free(&a->mechanism);
        curvedfold_free(&c->mechanism);
        curvedfold_free(&mid->mechanism);
        curvedface_free(&face->curved);
    }
}

// Caliper 0.1 gives the band radius 2. On the join the result is the mean
// of the points 2 below and 2 above; outside the band, and where the two
// sides hardly bend apart, the plain mapping; near an end touching a fold
// end (contact 2) the band narrows to half the distance to that end.
TEST_F(TwoStripTest, StripJoinsAreSmoothedWithinTheirBand)
{
    b.d->caliper = 0.1f;
    const float th = 0.6f;
    const struct {
        float th;
        int16_t contact;
        zcoord_tag q;
        bool smoothed;
    } cases[] = {
        {th, 0, {10, 3}, true},     {th, 0, {10, 3.5f}, true},  {th, 0, {10, 0.5f}, false},
        {th, 0, {10, 5.5f}, false}, {0.01f, 0, {10, 3}, false}, {th, 0, {1, 3.5f}, true},
        {th, 2, {1, 3.5f}, false},  {th, 2, {1, 3.2f}, true},
    };
    for (const auto& k : cases) {
        build(k.th, k.contact);
        const zcoord_tag& q = k.q;
        zcoord3 p, n, plain, pn;
        curved_face_point(b.d, face, q.x, q.y, &plain, &pn);
        const zcoord3 on = q.y <= 3 ? zcoord3{q.x, q.y, 0} : upper(q.x, q.y, k.th);
        EXPECT_LT(dist(plain, on), 1e-3f) << q.x << " " << q.y;
        curved_face_point_smoothed(b.d, face, q.x, q.y, &p, &n);
        if (!k.smoothed) {
            EXPECT_LT(dist(p, plain), 1e-6f) << q.x << " " << q.y << " " << k.contact;
        } else {
            const float e = q.y - 3;
            const float d = k.contact == 2 ? q.x / 2 : 2.0f;
            const float i = (d - e) / (2 * d);
            const zcoord3 lo{q.x, q.y - e - d, 0};
            const zcoord3 hi = upper(q.x, q.y + d - e, k.th);
            zcoord3 want;
            vec3_lerp(&lo, &hi, i, &want);
            EXPECT_LT(dist(p, want), 1e-3f) << q.x << " " << q.y << " " << k.contact;
            EXPECT_GT(dist(p, plain), 0.01f);
            EXPECT_NEAR(vec3_dot(&n, &n), 1.0f, 1e-4f);
        }
        // The design-space mapping goes through the same smoothing.
        zcoord3 wp, wn;
        face_point_to_world(b.d, face, &q, &wp, &wn);
        EXPECT_LT(dist(wp, p), 1e-5f);
        curvedfold_free(&a->mechanism);
        curvedfold_free(&c->mechanism);
        curvedfold_free(&mid->mechanism);
        curvedface_free(&face->curved);
    }
}

// A curved base face is turned so that its tangent plane at its interior
// point is the sheet: that point in its flat place with normal -z.
TEST_F(RuledStripTest, CurvedBaseFaceLiesOnTheSheetAtItsInteriorPoint)
{
    ruled(0.6f);
    b.d->base_face = face;
    curved_base_face_align(b.d, face);
    ASSERT_EQ(cf->interior_cached, 1);
    const zcoord_tag in = cf->interior_point;
    zcoord3 p, n;
    curved_face_point(b.d, face, in.x, in.y, &p, &n);
    EXPECT_LT(dist(p, {in.x, in.y, 0}), 1e-3f);
    EXPECT_LT(dist(n, {0, 0, -1}), 1e-3f);
}

// Three folds round a triangle, the third's slot frame turned a little
// about its start: closing turns the frames until the crease ends meet
// again at every corner, and marks the three folds changed.
TEST_F(CurvedPlaceTest, ThreeFoldsCloseTheirCorners)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    zface* tri = b.face(40, 0, 10, 10);
    zfold* f[3] = {b.fold(tri, below, 0, 0, 10, 0), b.fold(tri, above, 10, 0, 0, 10), b.fold(tri, face, 0, 10, 0, 0)};
    zcurvedface* t = curvedface_new();
    tri->curved = t;
    for (zfold* g : f) {
        straight_record(g, g->end1, g->end2, 5, id)->face1 = tri;
        curvedface_slot_append(t, g, nullptr);
    }
    const zcoord3 z{0, 0, 1}, at{0, 10, 0};
    matrix3x4_hinge_rotation_at(&z, geom_pi + 0.05f, &at, &t->slot_frames[2]);
    auto worst_gap = [&]() {
        float worst = 0;
        for (int k = 0; k < 3; k++) {
            zcoord3 s0, e0, s1, e1;
            fold_end_points_3d(t, f[k], false, &s0, &e0);
            fold_end_points_3d(t, f[(k + 1) % 3], false, &s1, &e1);
            worst = std::max(worst, dist(e0, s1));
        }
        return worst;
    };
    const float before = worst_gap();
    ASSERT_GT(before, 0.4f);
    curvedface_close3(b.d, tri);
    EXPECT_LT(worst_gap(), 0.1f * before);
    for (zfold* g : f) EXPECT_EQ(g->changed, 2);
}

// Four folds round a square, the last two slot frames turned a little
// about the corner they share: the loop is closed from its widest joint by
// turning the chain at its joints until every corner meets again, and the
// four folds are marked changed.
TEST_F(CurvedPlaceTest, FourFoldsCloseTheirLoop)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    zface* sq = b.face(40, 0, 10, 10);
    zface* left = b.face(30, 0, 10, 10);
    zface* right = b.face(50, 0, 10, 10);
    zface* top = b.face(40, 10, 10, 10);
    zface* bottom = b.face(40, -10, 10, 10);
    zfold* f[4] = {b.fold(sq, bottom, 40, 0, 50, 0), b.fold(sq, right, 50, 0, 50, 10),
                   b.fold(sq, top, 50, 10, 40, 10), b.fold(sq, left, 40, 10, 40, 0)};
    zcurvedface* t = curvedface_new();
    sq->curved = t;
    for (zfold* g : f) {
        straight_record(g, g->end1, g->end2, 5, id)->face1 = sq;
        curvedface_slot_append(t, g, nullptr);
    }
    const zcoord3 z{0, 0, 1}, at{50, 10, 0};
    for (int k : {2, 3})
        matrix3x4_hinge_rotation_at(&z, geom_pi + 0.04f, &at, &t->slot_frames[k]);
    auto worst_gap = [&]() {
        float worst = 0;
        for (int k = 0; k < 4; k++) {
            zcoord3 s0, e0, s1, e1;
            fold_end_points_3d(t, f[k], false, &s0, &e0);
            fold_end_points_3d(t, f[(k + 1) % 4], false, &s1, &e1);
            worst = std::max(worst, dist(e0, s1));
        }
        return worst;
    };
    const float before = worst_gap();
    ASSERT_GT(before, 0.3f);
    EXPECT_TRUE(curvedface_loop_close(doc_, b.d, sq));
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    EXPECT_LT(worst_gap(), 0.1f * before);
    for (zfold* g : f) EXPECT_EQ(g->changed, 2);
}

// A face of kind 4 without a partner stands for itself: it is prepared on
// its own strips, its reference normal that of its plane.
TEST_F(RuledStripTest, KindFourFaceWithoutPartnerIsPreparedItself)
{
    ruled(0.6f);
    face->kind = 4;
    cf->ref_normal = {0, 0, 0};
    curved_face_prepare(b.d, face, nullptr);
    EXPECT_EQ(cf->interior_cached, 1);
    const zcoord3& r = cf->ref_normal;
    EXPECT_NEAR(std::fabs(r.y * std::sin(0.6f) - r.z * std::cos(0.6f)), 1.0f, 1e-3f);
}

}  // namespace


namespace {

// A fold whose crease path runs through the flat points with the given 3D
// positions and side-2 rulings (side 1 the opposite).
zfold* crease_fold(std::initializer_list<std::pair<zcoord_tag, zcoord3>> at, const zcoord3& ruling2)
{
    zfold* f = fold_new();
    f->mechanism = curvedfold_new();
    zcurvedpath& p = f->mechanism->path[0];
    p.capacity = p.count = static_cast<int32_t>(at.size());
    p.vertices = static_cast<zcurvedvertex*>(std::calloc(at.size(), sizeof(zcurvedvertex)));
    int k = 0;
    for (const auto& [pt, pos] : at) {
        zcurvedvertex& v = p.vertices[k++];
        v.point = pt;
        v.position = pos;
        v.ruling2_3d = ruling2;
        v.ruling1_3d = {-ruling2.x, -ruling2.y, -ruling2.z};
    }
    f->mechanism->path_count = 1;
    return f;
}

// The flattened unit part of v across the unit axis e.
zcoord3 across(const zcoord3& v, const zcoord3& e)
{
    const float d = vec3_dot(&v, &e);
    zcoord3 out{v.x - d * e.x, v.y - d * e.y, v.z - d * e.z};
    vec3_normalize(&out);
    return out;
}

// The main fold's frame on a gusset face: the main crease's vertices under
// the side creases' ends are laid onto the placed side crease (its end on
// the apex stays fixed, the other end along the side crease), and the main
// crease's rulings are turned about that line to face the side folds'
// boards.
TEST(GussetMainFrame, MainCreaseLiesAlongThePlacedSideCrease)
{
    // Main crease along x; the side creases meet it at the apex (2, 0), the
    // first side crease reaches (8, 3), whose foot on the main crease is
    // 6 further along.
    zfold* M = crease_fold({{{0, 0}, {0, 0, 0}}, {{2, 0}, {2, 0, 0}}, {{8, 0}, {8, 0, 0}}, {{10, 0}, {10, 0, 0}}},
                           {0, -1, 0});
    const zcoord_tag m0{0, 0}, m1{10, 0};
    M->line_item = item_new_line_typed(&m0, &m1, 2, 2);
    zfold* F1 = crease_fold({{{8, 3}, {5, 11, 5}}, {{2, 0}, {5, 5, 5}}}, {1, 0, 0});
    zfold* F2 = crease_fold({{{2, 0}, {5, 5, 5}}, {{-4, 3}, {5, 5, 11}}}, {0, 0, 1});
    zfoldgroup g{};
    g.kind = 5;
    g.nfolds = 3;
    g.folds[0] = M;
    g.folds[1] = F1;
    g.folds[2] = F2;
    ztransform3d t1, t2;
    matrix3x4_identity(&t1);
    matrix3x4_identity(&t2);
    ztransform3d out;
    gusset_main_frame(nullptr, nullptr, &g, &t1, &t2, &out);

    const zcoord3 q0{2, 0, 0}, q1{8, 0, 0}, p0{5, 5, 5}, e{0, 1, 0};
    zcoord3 a, b;
    matrix3x4_apply_point(&q0, &out, &a);
    matrix3x4_apply_point(&q1, &out, &b);
    EXPECT_LT(vec3_distance(&a, &p0), 1e-4f);
    EXPECT_NEAR(b.x, 5, 1e-4f);
    EXPECT_NEAR(b.y, 11, 1e-4f);
    EXPECT_NEAR(b.z, 5, 1e-4f);
    // Rigid: the axes stay unit and square.
    EXPECT_NEAR(vec3_dot(&out.X, &out.X), 1, 1e-5f);
    EXPECT_NEAR(vec3_dot(&out.X, &out.Y), 0, 1e-5f);
    // The main crease's ruling spread (side 2 less side 1), seen across the
    // placed line, is turned onto the side folds' spread (first less second
    // board direction).
    const zcoord3 spread{0, -2, 0};
    zcoord3 turned;
    matrix3x4_apply_vector(&spread, &out, &turned);
    const zcoord3 want = across({1, 0, -1}, e);
    const zcoord3 got = across(turned, e);
    EXPECT_LT(vec3_distance(&got, &want), 1e-4f);
    for (zfold* f : {M, F1, F2})
        fold_free(&f);
}

}  // namespace

// Side folds 1 and 2 of a kind-5 group share the face g (fold 1's second
// face): g's record gets the group, any other record loses a stale one; a
// kind-4 group marks nothing.
TEST_F(CurvedPlaceTest, GussetFaceIsTheFaceOfBothSideFolds)
{
    zface* g = b.face(40, 0, 10, 10);
    zface* l = b.face(30, 0, 10, 10);
    zface* r = b.face(50, 0, 10, 10);
    for (zface* x : {g, l, r, face}) x->curved = curvedface_new();
    zfold* main = b.fold(l, r, 30, 10, 60, 10);
    zfold* s1 = b.fold(l, g, 40, 0, 40, 10);
    zfold* s2 = b.fold(r, g, 50, 0, 50, 10);
    zfold* members[3] = {main, s1, s2};
    zfoldgroup* four = foldgroup_new(b.d, nullptr, 4, members + 1, nullptr, 2, 0);
    l->curved->gusset_group = four;
    folddesign_gusset_faces_mark(b.d);
    for (zface* x : {g, l, r, face}) EXPECT_EQ(x->curved->gusset_group, nullptr);
    zfoldgroup* gusset = foldgroup_new(b.d, nullptr, 5, members, nullptr, 3, 0);
    folddesign_gusset_faces_mark(b.d);
    EXPECT_EQ(g->curved->gusset_group, gusset);
    for (zface* x : {l, r, face}) EXPECT_EQ(x->curved->gusset_group, nullptr);
    for (zface* x : {g, l, r, face}) curvedface_free(&x->curved);
}

// A refresh places again only the faces marked for rebuild; a face without a
// curved record is left alone and records no failure.
TEST_F(CurvedPlaceTest, RefreshPlacesOnlyMarkedFaces)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    strip(id, id);
    cf->slots[0] = c;
    cf->slots[1] = a;
    face->rebuild = 0;
    folddesign_curved_faces_place(doc_, b.d);
    EXPECT_EQ(cf->slots[0], c);
    EXPECT_EQ(cf->slots[1], a);
    face->rebuild = 1;
    folddesign_curved_faces_place(doc_, b.d);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
    EXPECT_EQ(curvedface_fold_slot(cf, a), 0);
    EXPECT_EQ(curvedface_fold_slot(cf, c), 1);
    face_curved_place(doc_, b.d, below);
    EXPECT_EQ(below->curved, nullptr);
    EXPECT_EQ(doc_->fold->fail_fold, nullptr);
}

// A first fold drawn against the face's outline (from (20, 0) back to
// (0, 0) while the outline runs the other way) is taken the way the outline
// runs: from (0, 0) along +x, its 3D ends exchanged too, so the face stays
// on the left of the fold. Worked by hand with every segment bent by
// 2 radians (bend pi - 2) over the width 6: S = 6 / (pi - 2), and the point
// 3 across turns psi = 3 / S. A first fold without a crease record gives
// no geometry and leaves the record as it was.
TEST_F(CurvedPlaceTest, FoldDrawnAgainstTheOutlineIsTakenAlongIt)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    zfold* rev = b.fold(face, below, 20, 0, 0, 0);
    straight_record(rev, rev->end1, rev->end2, 5, id)->face1 = face;
    cf = curvedface_new();
    face->curved = cf;
    cf->simple = 1;
    b.d->caliper = 0.4f;
    b.d->liner_caliper = 0.2f;
    face->bend_params = static_cast<float*>(std::calloc(5, sizeof(float)));
    for (int i = 2; i < 5; i++) face->bend_params[i] = 2.0f;
    const zcoord3 r{0, 1, 0};
    EXPECT_FALSE(bent_face_geometry(b.d, face, rev, nullptr, &r));
    EXPECT_FLOAT_EQ(cf->bend_origin2d.x, 0.0f);
    EXPECT_FLOAT_EQ(cf->bend_dir2d.x, 1.0f);
    EXPECT_LT(dist(cf->bend_dir3d, {1, 0, 0}), 1e-6f);
    EXPECT_LT(dist(cf->bend_origin3d, {0, 0, 0}), 1e-6f);
    EXPECT_LT(dist(cf->bend_normal, {0, 0, 1}), 1e-6f);
    EXPECT_LT(dist(cf->bend_across, {0, 1, 0}), 1e-6f);
    EXPECT_FLOAT_EQ(cf->bend_width, 6.0f);
    const double S = 6.0 / (geom_pi_d - 2.0), psi = 3.0 / S;
    zcoord3 p, n;
    const zcoord_tag q{7, 3};
    bent_face_point(b.d, face, &q, &p, &n);
    const zcoord3 want{7, static_cast<float>(S * std::sin(psi)), static_cast<float>(S * (1 - std::cos(psi)))};
    const zcoord3 want_n{0, static_cast<float>(std::sin(psi)), static_cast<float>(-std::cos(psi))};
    EXPECT_LT(dist(p, want), 1e-4f) << p.x << " " << p.y << " " << p.z;
    EXPECT_LT(dist(n, want_n), 1e-5f);

    zfold* bare = b.fold(face, below, 0, 0, 20, 0);
    cf->bend_width = -7.0f;
    EXPECT_FALSE(bent_face_geometry(b.d, face, bare, nullptr, &r));
    EXPECT_FLOAT_EQ(cf->bend_width, -7.0f);
    EXPECT_EQ(cf->bend_fold1, rev);
}

// Two folds crossing before the first fold's start (the line y = 6 + x / 10
// meets y = 0 at x = -60, I = -60) make a cone; without bend parameters it
// is the flat face itself: W = 60, the axis +x from the apex (-60, 0, 0),
// and a point on either side of the first fold keeps its place (the angle
// taken negative on its right). Its normal is the plane's, -bend_normal.
TEST_F(CurvedPlaceTest, ConeApexBeforeTheFirstFoldLaysAnUnbentFaceFlat)
{
    ztransform3d id;
    matrix3x4_identity(&id);
    straight_record(a, a->end1, a->end2, 5, id)->face1 = face;
    zfold* slant = b.fold(face, above, 0, 6, 20, 8);
    straight_record(slant, slant->end1, slant->end2, 5, id)->face1 = face;
    cf = curvedface_new();
    face->curved = cf;
    cf->simple = 1;
    const zcoord3 r{0, 1, 0};
    ASSERT_TRUE(bent_face_geometry(b.d, face, a, slant, &r));
    EXPECT_FLOAT_EQ(cf->cone_offset, -60.0f);
    EXPECT_NEAR(cf->bend_radius, 60.0f, 1e-4f);
    EXPECT_LT(dist(cf->bend_origin3d, {-60, 0, 0}), 1e-4f);
    EXPECT_LT(dist(cf->cone_axis, {1, 0, 0}), 1e-6f);
    for (const zcoord_tag q : {zcoord_tag{7, 3}, zcoord_tag{7, -2}, zcoord_tag{15, 5.5f}}) {
        zcoord3 p, n;
        bent_face_point(b.d, face, &q, &p, &n);
        EXPECT_LT(dist(p, {q.x, q.y, 0}), 1e-3f) << q.x << " " << q.y << ": " << p.x << " " << p.y << " " << p.z;
        EXPECT_LT(dist(n, {0, 0, -1}), 1e-5f) << q.y;
    }
}
