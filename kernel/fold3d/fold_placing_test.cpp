// Tests of the face point mapping and of placing faces across their folds:
// flat faces, glued flaps, folds without a second face, flat and right-angle
// folds, kind-4 folds through their main fold, rigid moves, and random fold
// trees checked against numpy (rigid frames, hinge ends shared by both faces).

#include "kernel/fold3d/fold_placing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_joints_test_check.h"
#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

namespace {

class FoldPlacingTest : public Fold3dTest {};

// Answers of testdata/placing_oracle.py (numpy, scipy), one per request.
std::vector<std::string> placing_oracle(const std::vector<std::string>& requests)
{
    char path[] = "/tmp/kvd_placing_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const std::string& r : requests) text += r + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/fold3d/testdata/placing_oracle.py < " + std::string(path) + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (p != nullptr) {
        char buf[1024];
        while (std::fgets(buf, sizeof buf, p) != nullptr) {
            std::string l(buf);
            while (!l.empty() && l.back() == '\n') l.pop_back();
            lines.push_back(l);
        }
        EXPECT_EQ(pclose(p), 0) << (lines.empty() ? std::string() : lines.back());
    }
    unlink(path);
    return lines;
}

std::string frame_text(const ztransform3d& m)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", m.X.x, m.X.y,
                  m.X.z, m.Y.x, m.Y.y, m.Y.z, m.Z.x, m.Z.y, m.Z.z, m.T.x, m.T.y, m.T.z);
    return buf;
}

zcoord3 world(const zface* f, float x, float y)
{
    zcoord3 out;
    const zcoord_tag p{x, y};
    matrix3x4_apply_flat_point(&p, &f->frame, &out);
    return out;
}

void expect_same_frame(const ztransform3d& a, const ztransform3d& b, float tol)
{
    const float* pa = &a.X.x;
    const float* pb = &b.X.x;
    for (int i = 0; i < 12; i++) EXPECT_NEAR(pa[i], pb[i], tol) << i;
}

}  // namespace

TEST_F(FoldPlacingTest, FlatFaceMapsOntoItsPlane)
{
    FoldDesignBuilder b;
    zface* f = b.face(0, 0, 50, 50);
    zcoord3 p, n;
    design_point_to_world(b.d, f, 12.5f, -3.0f, &p, &n);
    EXPECT_FLOAT_EQ(p.x, 12.5f);
    EXPECT_FLOAT_EQ(p.y, -3.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    EXPECT_FLOAT_EQ(n.z, -1.0f);
    // In design space: the frame's image, normal -Z.
    const zcoord3 axis{1, 0, 0};
    matrix3x4_hinge_rotation(&axis, geom_pi / 2, &f->frame);
    f->frame.T = {1, 2, 3};
    const zcoord_tag q{12.5f, -3.0f};
    face_point_to_world(b.d, f, &q, &p, &n);
    const zcoord3 want = world(f, 12.5f, -3.0f);
    EXPECT_NEAR(p.x, want.x, 1e-5f);
    EXPECT_NEAR(p.y, want.y, 1e-5f);
    EXPECT_NEAR(p.z, want.z, 1e-5f);
    EXPECT_NEAR(n.x, -f->frame.Z.x, 1e-6f);
    EXPECT_NEAR(n.y, -f->frame.Z.y, 1e-6f);
    EXPECT_NEAR(n.z, -f->frame.Z.z, 1e-6f);
}

TEST_F(FoldPlacingTest, GluedFlapLiesHalfBothCalipersOffItsPartner)
{
    // A flap of a 0.5 board glued onto a flat panel of a 0.3 board: it lies
    // 0.4 off the panel's plane; the side of the partner's area picks the
    // side, equal sides turn the normal round.
    struct Case {
        int16_t side, partner_side;
        float z, nz;
    };
    for (const Case& c : {Case{0, 0, -0.4f, 1.0f}, Case{0, 1, 0.4f, -1.0f}, Case{1, 1, 0.4f, 1.0f}}) {
        FoldDesignBuilder flap_design;
        FoldDesignBuilder panel_design;
        panel_design.d->caliper = 0.3f;
        zface* flap = flap_design.face(0, 0, 20, 50);
        zface* base = flap_design.face(20, 0, 50, 50);
        zface* panel = panel_design.face(0, 0, 100, 50);
        zfold* hinge = flap_design.fold(base, flap, 20, 0, 20, 50);
        zgluearea* area = glue_area_new();
        zgluearea* partner = glue_area_new();
        area->state = 1;
        area->attached = 1;
        area->hinge = hinge;
        area->face = flap;
        area->design = flap_design.d;
        area->side = c.side;
        area->ngroups = 1;
        area->to_partner = {5, 0, 1, 0, 0, 1};
        area->partner = partner;
        partner->face = panel;
        partner->design = panel_design.d;
        partner->side = c.partner_side;
        flap->glue_area = area;
        zcoord3 p, n;
        design_point_to_world(flap_design.d, flap, 10, 10, &p, &n);
        EXPECT_NEAR(p.x, 15.0f, 1e-5f);
        EXPECT_NEAR(p.y, 10.0f, 1e-5f);
        EXPECT_NEAR(p.z, c.z, 1e-5f) << c.side << c.partner_side;
        EXPECT_NEAR(n.z, c.nz, 1e-6f) << c.side << c.partner_side;
        flap->glue_area = nullptr;
        glue_area_free(&area);
        glue_area_free(&partner);
    }
}

TEST_F(FoldPlacingTest, FoldWithoutSecondFaceMovesNothing)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zfold* f = b.fold(a, nullptr, 0, 50, 50, 50);
    f->bend_angle = 1.0f;
    const ztransform3d before = a->frame;
    EXPECT_EQ(fold_place_face2(doc_, b.d, f, false), 1);
    EXPECT_EQ(f->hinge_state, 1);
    expect_same_frame(a->frame, before, 0);
}

TEST_F(FoldPlacingTest, FlatFoldKeepsTheFacesCoplanarAndRightAngleTurnsAbout)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(0, 50, 50, 50);
    zfold* f = b.fold(a, c, 50, 50, 0, 50);   // a on the left of end1 to end2
    const zcoord3 axis{0, 1, 0};
    matrix3x4_hinge_rotation(&axis, 2.0f, &a->frame);
    a->frame.T = {3, -4, 5};
    fold_place_face2(doc_, b.d, f, false);
    expect_same_frame(c->frame, a->frame, 1e-5f);

    f->bend_angle = geom_pi / 2;
    fold_place_face2(doc_, b.d, f, false);
    const zcoord3 e1a = world(a, 50, 50), e1c = world(c, 50, 50);
    EXPECT_NEAR(e1a.x, e1c.x, 1e-4f);
    EXPECT_NEAR(e1a.y, e1c.y, 1e-4f);
    EXPECT_NEAR(e1a.z, e1c.z, 1e-4f);
    // A point 10 from the fold on face c ends 10 off face a's plane.
    const zcoord3 q = world(c, 25, 60);
    const zcoord3 base = world(a, 25, 50);
    zcoord3 v;
    vec3_between(&base, &q, &v);
    EXPECT_NEAR(std::fabs(vec3_dot(&v, &a->frame.Z)), 10.0f, 1e-4f);
    expect_same_frame(f->hinge_frame, a->frame, 0);
}

// The flat-faces placement: the hinge frame is face 1's frame, a flat fold
// leaves face 2 on face 1's frame, a right angle turns face 2 about the fold
// with both fold ends kept where face 1 has them; without a fold model
// nothing moves.
TEST_F(FoldPlacingTest, FlatFacesPlacementKeepsTheFoldEndsOnFaceOne)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(0, 50, 50, 50);
    zfold* f = b.fold(a, c, 50, 50, 0, 50);
    const zcoord3 u{std::sqrt(0.5f), std::sqrt(0.5f), 0};
    matrix3x4_hinge_rotation(&u, 1.0f, &a->frame);
    a->frame.T = {3, -4, 5};
    fold_place_flat_face2(doc_, b.d, f);
    expect_same_frame(f->hinge_frame, a->frame, 0);
    expect_same_frame(c->frame, a->frame, 1e-4f);

    f->bend_angle = geom_pi / 2;
    fold_place_flat_face2(doc_, b.d, f);
    for (const float x : {50.0f, 0.0f, 20.0f}) {
        const zcoord3 pa = world(a, x, 50), pc = world(c, x, 50);
        EXPECT_LT(vec3_distance(&pa, &pc), 1e-4f) << x;
    }
    // A point 10 past the fold on face 2 ends 10 off face 1's plane, right
    // above the fold.
    const zcoord3 q = world(c, 20, 60), base = world(a, 20, 50);
    zcoord3 v;
    vec3_between(&base, &q, &v);
    EXPECT_NEAR(std::fabs(vec3_dot(&v, &a->frame.Z)), 10.0f, 1e-4f);
    EXPECT_NEAR(vec3_distance(&base, &q), 10.0f, 1e-4f);

    zfoldmodel* model = doc_->fold;
    doc_->fold = nullptr;
    const ztransform3d before = c->frame;
    f->bend_angle = 1.0f;
    fold_place_flat_face2(doc_, b.d, f);
    doc_->fold = model;
    expect_same_frame(c->frame, before, 0);
}

TEST_F(FoldPlacingTest, KindFourFoldIsPlacedThroughItsMainFold)
{
    // A main fold (kind 1, at a right angle) with a merged line along y = 50
    // and a secondary member of kind 4 at the same line, still flat: the
    // member's face turns by the main fold's angle.
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 100, 50);
    zface* c = b.face(0, 50, 40, 50);
    zface* e = b.face(60, 50, 40, 50);
    zfold* main = b.fold(a, c, 40, 50, 0, 50);
    zfold* member = b.fold(a, e, 100, 50, 60, 50);
    main->fold_kind = 1;
    main->bend_angle = geom_pi / 2;
    main->merged_line = FoldDesignBuilder::line(100, 50, 0, 50, 2);
    member->fold_kind = 4;
    fold_place_face2(doc_, b.d, member, false);
    fold_place_face2(doc_, b.d, main, false);
    expect_same_frame(e->frame, c->frame, 1e-5f);
    const zcoord3 p = world(e, 80, 60);
    EXPECT_NEAR(std::fabs(p.z), 10.0f, 1e-4f);
}

TEST_F(FoldPlacingTest, RigidMoveOfABaseTransformDesignChangesNoFaceFrame)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    zface* c = b.face(0, 50, 50, 50);
    zfold* f = b.fold(a, c, 50, 50, 0, 50);
    f->bend_angle = 1.0f;
    fold_place_face2(doc_, b.d, f, false);
    const ztransform3d fa = a->frame, fc = c->frame;
    ztransform3d m;
    const zcoord3 axis{0, 0, 1};
    matrix3x4_hinge_rotation(&axis, 1.0f, &m);
    m.T = {10, 20, 30};
    b.d->use_base_transform = 1;
    folddesign_move_rigid(&m, b.d);
    expect_same_frame(a->frame, fa, 0);
    expect_same_frame(c->frame, fc, 0);
    expect_same_frame(b.d->frame, m, 1e-6f);

    b.d->use_base_transform = 0;
    folddesign_move_rigid(&m, b.d);
    ztransform3d want;
    matrix3x4_multiply(&fc, &m, &want);
    expect_same_frame(c->frame, want, 1e-4f);
}

TEST_F(FoldPlacingTest, KindFourFaceWithoutPartnerMapsAsAPlainFace)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, 0, 50, 50);
    a->kind = 4;
    EXPECT_EQ(face_kind4_partner(b.d, a), nullptr);
    zcoord3 p, n;
    design_point_to_world(b.d, a, 7, 8, &p, &n);
    EXPECT_FLOAT_EQ(p.x, 7.0f);
    EXPECT_FLOAT_EQ(p.y, 8.0f);
    EXPECT_FLOAT_EQ(n.z, -1.0f);
    face_point_to_local(b.d, a, 7, 8, &p, &n);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
}

TEST_F(FoldPlacingTest, RandomFoldTreesKeepRigidFramesAndSharedHingeEnds)
{
    // A 5 x 5 grid of 10 mm squares joined along a random spanning tree,
    // walked from a random base face and folded to random angles.
    std::mt19937 rng(84);
    std::vector<std::string> requests;
    std::vector<std::string> kinds;
    std::vector<ztransform3d> placed;
    for (int trial = 0; trial < 6; trial++) {
        FoldDesignBuilder b;
        const int n = 5;
        std::vector<zface*> cells;
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) cells.push_back(b.face(10.0f * i, 10.0f * j, 10, 10));
        std::vector<bool> in(n * n, false);
        std::vector<int> frontier{static_cast<int>(rng() % (n * n))};
        in[frontier[0]] = true;
        std::uniform_real_distribution<float> angle(0.3f, 2.9f);
        std::bernoulli_distribution sign(0.5);
        while (!frontier.empty()) {
            const int at = static_cast<int>(rng() % frontier.size());
            const int c = frontier[at];
            const int ci = c % n, cj = c / n;
            std::vector<int> next;
            if (ci > 0 && !in[c - 1]) next.push_back(c - 1);
            if (ci < n - 1 && !in[c + 1]) next.push_back(c + 1);
            if (cj > 0 && !in[c - n]) next.push_back(c - n);
            if (cj < n - 1 && !in[c + n]) next.push_back(c + n);
            if (next.empty()) {
                frontier.erase(frontier.begin() + at);
                continue;
            }
            const int o = next[rng() % next.size()];
            in[o] = true;
            frontier.push_back(o);
            const int oi = o % n, oj = o / n;
            zfold* f;
            if (oj == cj) {
                const float x = 10.0f * std::max(ci, oi);
                f = b.fold(cells[c], cells[o], x, 10.0f * cj, x, 10.0f * cj + 10);
            } else {
                const float y = 10.0f * std::max(cj, oj);
                f = b.fold(cells[c], cells[o], 10.0f * ci, y, 10.0f * ci + 10, y);
            }
            f->bend_angle = sign(rng) ? angle(rng) : -angle(rng);
        }
        folddesign_set_base_face(doc_, b.d, cells[rng() % cells.size()], 2);
        folddesign_build_bend_meshes(doc_, b.d);
        for (zface* f = b.d->faces; f; f = f->next) {
            requests.push_back("F " + frame_text(f->frame));
            kinds.push_back("F");
        }
        for (zfold* f = b.d->folds; f; f = f->next) {
            ASSERT_EQ(f->hinge_state, 0);
            char ends[200];
            std::snprintf(ends, sizeof ends, " %.9g %.9g %.9g %.9g", f->end1.x, f->end1.y, f->end2.x, f->end2.y);
            requests.push_back("E " + frame_text(f->face1->frame) + " " + frame_text(f->face2->frame) + ends);
            kinds.push_back("E");
            char theta[40];
            std::snprintf(theta, sizeof theta, " %.9g", f->bend_angle);
            requests.push_back("P " + frame_text(f->face1->frame) + ends + theta);
            kinds.push_back("P");
            placed.push_back(f->face2->frame);
        }
    }
    const std::vector<std::string> answers = placing_oracle(requests);
    ASSERT_EQ(answers.size(), requests.size());
    size_t next_placed = 0;
    for (size_t i = 0; i < answers.size(); i++) {
        std::istringstream in(answers[i]);
        if (kinds[i] == "F") {
            double det = 0, err = 1;
            in >> det >> err;
            EXPECT_NEAR(det, 1.0, 1e-5) << i;
            EXPECT_LT(err, 1e-5) << i;
        } else if (kinds[i] == "E") {
            double d = 1;
            in >> d;
            EXPECT_LT(d, 1e-4) << i;
        } else {
            ztransform3d want;
            float* w = &want.X.x;
            for (int k = 0; k < 12; k++) in >> w[k];
            expect_same_frame(placed[next_placed++], want, 1e-4f);
        }
    }
}

TEST_F(FoldPlacingTest, KindFourFaceTakesItsPartnersFrame)
{
    // q (kind 4) lies across the secondary fold x of main fold a, whose face p
    // is kind 3: q maps through p, and placing p gives q p's frame.
    FoldDesignBuilder bld;
    zface* below = bld.face(0, -30, 200, 30);
    zface* p = bld.face(0, 0, 80, 50);
    zface* q = bld.face(120, 0, 80, 50);
    zfold* a = bld.fold(below, p, 80, 0, 0, 0);
    zfold* x = bld.fold(below, q, 200, 0, 120, 0);
    a->fold_kind = 3;
    a->merged_line = FoldDesignBuilder::line(200, 0, 0, 0, 2);
    a->bend_angle = 2.0f;
    x->fold_kind = 4;
    p->kind = 3;
    q->kind = 4;
    EXPECT_EQ(face_kind4_partner(bld.d, q), p);
    fold_place_face2(doc_, bld.d, a, false);
    expect_same_frame(q->frame, p->frame, 0);
    zcoord3 pt, n;
    design_point_to_world(bld.d, q, 150, 10, &pt, &n);
    EXPECT_FLOAT_EQ(pt.x, 150.0f);
    EXPECT_FLOAT_EQ(pt.z, 0.0f);
}

TEST_F(FoldPlacingTest, WholeModelIsPlacedAgainInFoldOrder)
{
    // A design of the model, folded at a right angle, with corner groups:
    // the rebuild places its second face and drops the groups.
    zfolddesign* d = add_design(2);
    zface* a = d->faces;
    zface* c = a->next;
    zfold* f = fold_new();
    f->face1 = a;
    f->face2 = c;
    f->end1 = {10, 20};
    f->end2 = {10, 0};
    f->dir = {0, -1};
    f->bend_angle = geom_pi / 2;
    d->folds = f;
    matrix3x4_identity(&a->frame);
    matrix3x4_identity(&c->frame);
    d->weld_mode = 2;
    // A side-wall record made from the meshes before the rebuild.
    zsidewall* w = sidewall_new();
    w->design1 = w->design2 = d;
    d->side_walls = w;
    d->side_walls_shared = w;
    EXPECT_EQ(foldmodel_build_all_meshes(doc_), 0);
    EXPECT_EQ(d->weld_mode, 0);
    EXPECT_EQ(d->side_walls, nullptr);
    EXPECT_EQ(d->side_walls_shared, nullptr);
    EXPECT_EQ(a->visited, 1);
    const zcoord3 p = world(c, 20, 10);
    EXPECT_NEAR(std::fabs(p.z), 10.0f, 1e-4f);
}

TEST_F(FoldPlacingTest, FacesArePlacedFromTheBaseFaceOutwardWhateverTheChainSays)
{
    // Three panels (0-100, 100-160, 160-260) with the last one the base face.
    // The chain holds the far fold first, and each fold names the face
    // farther from the base first: one placing step still hangs every panel
    // on the one before it.
    for (bool swapped : {false, true}) {
        FoldDesignBuilder b;
        zface* p1 = b.face(0, 0, 100, 50);
        zface* p2 = b.face(100, 0, 60, 50);
        zface* p3 = b.face(160, 0, 100, 50);
        zfold* near_base = swapped ? b.fold(p3, p2, 160, 50, 160, 0) : b.fold(p2, p3, 160, 0, 160, 50);
        zfold* far = swapped ? b.fold(p2, p1, 100, 50, 100, 0) : b.fold(p1, p2, 100, 0, 100, 50);
        // The far fold first in the chain.
        b.d->folds = far;
        far->next = near_base;
        near_base->next = nullptr;
        b.d->base_face = p3;
        near_base->bend_angle = far->bend_angle = geom_pi / 2;
        folds_build_bend_meshes(doc_, b.d, b.d->folds);
        expect_same_frame(p3->frame, ztransform3d{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}, 0);
        EXPECT_EQ(expect_folds_hold(b.d, swapped ? "named outward" : "named inward"), 2);
        // p2 stands up at x = 160, p1 lies over p3 at the height of p2.
        const zcoord3 a = world(p2, 100, 0);
        EXPECT_NEAR(a.x, 160.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(a.z), 60.0f, 1e-3f);
        const zcoord3 c = world(p1, 0, 0);
        EXPECT_NEAR(c.x, 260.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(c.z), 60.0f, 1e-3f);
        // Every fold now names the face nearer the base first.
        EXPECT_EQ(near_base->face1, p3);
        EXPECT_EQ(far->face1, p2);
    }
}

TEST_F(FoldPlacingTest, LoopThatCannotCloseKeepsItsFoldTreeWhole)
{
    // A ring of four panels whose widths cannot meet at right angles, its
    // last fold undecided (0) or closing a group's loop (2): the fold that
    // closes the loop moves no face, and every other fold holds.
    for (int16_t state : {0, 2}) {
        FoldDesignBuilder b;
        const float x[5] = {0, 100, 150, 250, 330};
        zface* p[4];
        for (int k = 0; k < 4; k++) p[k] = b.face(x[k], 0, x[k + 1] - x[k], 50);
        zfold* f[4];
        for (int k = 0; k < 3; k++) f[k] = b.fold(p[k], p[k + 1], x[k + 1], 0, x[k + 1], 50);
        f[3] = b.fold(p[3], p[0], 330, 0, 330, 50);
        f[3]->hinge_state = state;
        for (zfold* k : f) k->bend_angle = geom_pi / 2;
        b.d->base_face = p[1];
        folds_build_bend_meshes(doc_, b.d, b.d->folds);
        // Undecided, the walk closes the loop at the fold it meets last.
        EXPECT_EQ(expect_folds_hold(b.d, "open loop", 0, state == 2 ? f[3] : f[2]), 3) << state;
        const zcoord3 far = world(p[0], 0, 0);
        EXPECT_NEAR(far.x, 100.0f, 1e-3f) << "the first panel hangs on the base face";
        EXPECT_NEAR(std::fabs(far.z), 100.0f, 1e-3f);
    }
}
