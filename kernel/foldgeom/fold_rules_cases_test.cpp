// Worked cases of the fold model's small rules, each value worked by hand:
// band widths and the clearance gap, the dimple jitter sequence, the tear-rule
// curl and the board-edge profile, bend normals of a profile running along x,
// configurations and tear folds, pose comparison, bend-segment counts, the
// slots, roles and glue areas of mechanisms on their less common branches
// (mirrored, glue fold beside slot 15, tube corners), and the chain and
// face queries (gaps and extents with beziers, look-ups on a row of panels,
// the span across a U).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_design_test_builder.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/dimple_jitter.h"
#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/foldgeom/folddesign_rebuild.h"
#include "kernel/foldgeom/glue_mechanisms.h"
#include "kernel/foldgeom/mesh_side_walls.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"

namespace {

zfolddesign board(float caliper, const char* flute, int nmediums = 0)
{
    zfolddesign d{};
    d.caliper = caliper;
    std::strncpy(d.flute, flute, sizeof d.flute - 1);
    d.nmediums = nmediums;
    return d;
}

// Solid 2.0: w = 0.73, m = 3.0. Fluted 0.4: w = 0.426, m = 0.3 (below w).
// A medium makes the board corrugated whatever its flute text: 4.0 gives
// w = 0.8 (capped), m = 3.0. Solid 6.6 without flute is thick: 0.1.
TEST(FoldRulesCases, BandWidthByBoardAndType)
{
    const struct {
        const char* what;
        zfolddesign d;
        int16_t type;
        float width;
    } cases[] = {
        {"solid 2 cut", board(2.0f, ""), 1, 0.73f},
        {"solid 2 reverse crease", board(2.0f, ""), 8, 3.0f},
        {"solid 2 tear", board(2.0f, ""), 107, 0.5f},
        {"fluted 0.4 crease keeps w", board(0.4f, "E"), 2, 0.426f},
        {"medium 4 crease", board(4.0f, " ", 1), 2, 3.0f},
        {"medium 4 other", board(4.0f, " ", 1), 5, 0.8f},
        {"thick solid, blank flute", board(6.6f, " "), 8, 0.1f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(crease_band_width(&c.d, c.type), c.width, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(caliper_gap(5.0f), 0.15f);
    EXPECT_FLOAT_EQ(caliper_gap(2.6f), 0.08f);   // 0.078 raised
    EXPECT_FLOAT_EQ(caliper_gap(-1.0f), 0.08f);  // a nonsense caliper still gives the floor
}

// From the reset state: s1 = 9919, s2 = 4054; then s1 = 8743, s2 = 6781;
// then s1 = 7229.
TEST(FoldRulesCases, JitterSequenceAfterReset)
{
    dimple_random_reset();
    EXPECT_FLOAT_EQ(dimple_random(10036.0f), 9919.0f);
    EXPECT_FLOAT_EQ(dimple_random(2.0f), 17486.0f / 10036.0f);
    EXPECT_FLOAT_EQ(dimple_random(10036.0f), 7229.0f);
    zfolddesign d{};
    mechanisms_reset_state(&d);   // no mechanisms: the generator is reset all the same
    EXPECT_FLOAT_EQ(dimple_random(10036.0f), 9919.0f);
}

// Tear rule 108 bent to pi/2, thickness 1, radius ratio 0.5, liner 0.2:
// f = pi, e = 0.5, top = 0.3, bottom = -0.5; q = 0.5, r = 0.75, m = 3,
// e2 = 3.5, o = 4, m = 3.2 with the liner.
TEST(FoldRulesCases, TearCurlAtAQuarterTurn)
{
    zfolddesign d{};
    d.nliners = 1;
    d.liner1_caliper = 0.2f;
    zfold f{};
    f.radius_ratio = 0.5f;
    zcreasesection s{};
    tear_profile(&d, &f, 0.5f * 3.1415927f, 1.0f, &s);
    const float pi = 3.1415927f, r2 = 0.70710678f;
    EXPECT_NEAR(s.p[5].x, -pi, 1e-5f);
    EXPECT_NEAR(s.p[5].y, 0.5f, 1e-6f);
    EXPECT_NEAR(s.p[6].y, -0.5f, 1e-6f);
    EXPECT_NEAR(s.p[0].x, -pi + 3.2f * r2, 1e-4f);
    EXPECT_NEAR(s.p[0].y, 3.5f - 3.2f * r2, 1e-4f);
    EXPECT_NEAR(s.n[0].x, -r2, 1e-5f);
    EXPECT_NEAR(s.n[0].y, r2, 1e-5f);
    EXPECT_NEAR(s.p[11].x, -pi + 4.0f * r2, 1e-4f);
    EXPECT_NEAR(s.p[11].y, 3.5f - 4.0f * r2, 1e-4f);
    EXPECT_NEAR(s.n[11].x, r2, 1e-5f);
    EXPECT_NEAR(s.p[4].x, -pi + 3.2f * 0.15643447f, 1e-4f);
    EXPECT_NEAR(s.p[4].y, 3.5f - 3.2f * 0.98768834f, 1e-4f);
}

// Caliper 3: h = 1.5, e = 0.3 (0.075 raised to 0.5, then 0.1 k = 0.3),
// m = 0.05, d = 0.5. Caliper 30: e = 0.75 stays, m = 0.05, d = 0.5.
TEST(FoldRulesCases, BoardEdgeProfileThickAndVeryThick)
{
    zfolddesign d{};
    zcreasesection s{};
    d.caliper = 3.0f;
    board_edge_profile(&d, &s);
    EXPECT_NEAR(s.p[0].y, -1.2f, 1e-6f);
    EXPECT_NEAR(s.p[1].x, -0.05f, 1e-6f);
    EXPECT_NEAR(s.p[1].y, -1.15f, 1e-6f);
    EXPECT_NEAR(s.p[4].x, -0.325f, 1e-6f);
    EXPECT_NEAR(s.p[5].x, -0.5f, 1e-6f);
    EXPECT_NEAR(s.p[5].y, 1.5f, 1e-6f);
    EXPECT_NEAR(s.p[7].y, -1.5f, 1e-6f);
    d.caliper = 30.0f;
    board_edge_profile(&d, &s);
    EXPECT_NEAR(s.p[0].y, -14.25f, 1e-5f);
    EXPECT_NEAR(s.p[1].y, -14.2f, 1e-5f);
    EXPECT_NEAR(s.p[6].x, -0.5f, 1e-6f);
}

zfold* profiled_fold(const zcoord3& n1, const zcoord3& n2)
{
    zfold* f = fold_new();
    f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
    f->bend->nentries = 2;
    f->bend->entries = static_cast<zbendentry*>(std::calloc(2, sizeof(zbendentry)));
    const zcoord3 dir{0, 0, 1};
    f->bend->entries[0] = {{0, 0, 0}, n1, n2, dir, dir};
    f->bend->entries[1] = {{10, 0, 0}, n1, n2, dir, dir};
    return f;
}

// s = +x, axis = +z. Second normal short: m = s x (0, 0.6, 0.8) = (0, -0.8,
// 0.6), the new normal s x m = (0, -0.6, -0.8). Both short: axis x s =
// (0, 1, 0) and its negation.
TEST(FoldRulesCases, BendNormalsAlongX)
{
    const zcoord3 axis{0, 0, 1};
    zfold* f = profiled_fold({0, 0.6f, 0.8f}, {0, 0, 0.5f});
    bend_normals_repair(axis, f);
    for (int i = 0; i < 2; i++) {
        const zbendentry& e = f->bend->entries[i];
        EXPECT_NEAR(e.normal1.y, 0.6f, 1e-6f);
        EXPECT_NEAR(e.normal2.x, 0.0f, 1e-6f);
        EXPECT_NEAR(e.normal2.y, -0.6f, 1e-6f);
        EXPECT_NEAR(e.normal2.z, -0.8f, 1e-6f);
    }
    fold_free(&f);
    f = profiled_fold({0, 0, 0.1f}, {0.2f, 0, 0});
    bend_normals_repair(axis, f);
    EXPECT_NEAR(f->bend->entries[1].normal1.y, 1.0f, 1e-6f);
    EXPECT_NEAR(f->bend->entries[1].normal2.y, -1.0f, 1e-6f);
    f->bend->nentries = 0;   // an empty profile: nothing read, nothing changed
    bend_normals_repair(axis, f);
    fold_free(&f);
}

// Slots of a fold in both arms: arm 2 wins (slot 11 over slot 3), role 3;
// two slots of arm 1: the higher (16); role of slot 16: 4 only in mode 2 of
// an active mechanism. A tube's corner slot 4 gives role 3 whatever the
// mode and activity.
TEST(FoldRulesCases, SlotsAndRolesOnOtherBranches)
{
    zfold a{}, b{}, c{};
    zfolddesign d{};
    zmechanism* arms = mechanism_new();
    zmechanism* tube = mechanism_new();
    arms->kind = 2;
    arms->active = 1;
    arms->arms[0].folds[3] = &a;
    arms->arms[1].folds[11] = &a;
    arms->arms[0].folds[5] = &b;
    arms->arms[0].folds[16] = &b;
    arms->next = tube;
    tube->kind = 5;
    tube->corners[2].folds[4] = &c;
    d.mechanisms = arms;
    zmechanism* m = nullptr;
    EXPECT_EQ(mechanism_fold_slot(&d, &a, &m), 11);
    EXPECT_EQ(m, arms);
    EXPECT_EQ(glue_mechanism_role(&d, 0, &a), 3);
    EXPECT_EQ(mechanism_fold_slot_of(&d, &b), 16);
    EXPECT_EQ(glue_mechanism_role(&d, 2, &b), 4);
    EXPECT_EQ(glue_mechanism_role(&d, 1, &b), 0);
    EXPECT_EQ(mechanism_fold_slot(&d, &c, &m), 4);
    EXPECT_EQ(m, tube);
    EXPECT_EQ(glue_mechanism_role(&d, 2, &c), 3);
    arms->active = 0;
    EXPECT_EQ(glue_mechanism_role(&d, 1, &a), 0);
    EXPECT_EQ(glue_mechanism_role(&d, 0, &a), 3);
    EXPECT_EQ(glue_mechanism_role(&d, 1, &c), 3);
    EXPECT_EQ(mechanism_find_active_kind1(&d), nullptr);   // kind 2 is not kind 1
    m = arms;
    EXPECT_EQ(mechanism_fold_slot(&d, nullptr, &m), -1);
    EXPECT_EQ(m, arms);   // untouched on a null fold
    mechanismlist_free(&d.mechanisms);
}

// The reserved configuration at the head of the chain and two others: the
// reserved query finds it, the other query the last of the others; a
// release with the flag clear leaves a wall's buffers; only kinds 3 and 4
// lose their bend choice.
TEST_F(Fold3dTest, ConfigFindWithReservedFirstAndTearReset)
{
    zfoldmodel* model = doc_->fold;
    zfoldconfig* r = foldconfig_new();
    std::memcpy(r->name, foldconfig_reserved_name, sizeof foldconfig_reserved_name);
    zfoldconfig* a = foldconfig_new();
    std::strcpy(a->name, "A");
    zfoldconfig* b = foldconfig_new();
    std::strcpy(b->name, "\x01" "CONFIGX");   // longer than the reserved name: not it
    r->next = a;
    a->next = b;
    model->configs = r;
    model->nconfigs = 3;
    EXPECT_EQ(fold_config_find(doc_, true), r);
    EXPECT_EQ(fold_config_find(doc_, false), b);
    fold_configs_release(doc_);
    EXPECT_EQ(model->configs, nullptr);
    EXPECT_EQ(model->nconfigs, 0);

    zfolddesign* d = folddesign_new();
    zfold* f[5];
    for (int k = 0; k < 5; k++) {
        f[k] = fold_new();
        f[k]->fold_kind = static_cast<int16_t>(k + 1);
        f[k]->no_bend_mesh = 1;
        f[k]->bend_kind = 2;
        fold_append(f[k], &d->folds);
    }
    tear_folds_reset(d);
    const int want[5] = {1, 1, 0, 0, 1};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(f[k]->no_bend_mesh, want[k]) << "kind " << k + 1;
        EXPECT_EQ(f[k]->bend_kind, want[k] ? 2 : 0) << "kind " << k + 1;
    }
    folddesign_build_release(&d);
}

// Only the second design's face decides whether blocks are compared: an
// active curved face in the first alone compares nothing. A third angle
// 2e-5 apart and base faces at different places make the poses differ.
TEST(FoldRulesCases, PoseEqualAskedOfTheSecondDesignsFaces)
{
    zfolddesign* a = folddesign_new();
    zfolddesign* b = folddesign_new();
    for (zfolddesign* d : {a, b}) {
        face_append(face_new(), &d->faces);
        zfold* f = fold_new();
        f->bend_angle = 1.0f;
        f->angle_s = 0.5f;
        fold_append(f, &d->folds);
        d->base_face_number = 1;
    }
    const float one[5] = {1, 1, 1, 1, 1}, two[5] = {2, 2, 2, 2, 2};
    face_params_set(one, &a->faces->bend_params);
    face_params_set(two, &b->faces->bend_params);
    a->faces->curved = curvedface_new();
    a->faces->curved->nstrips = 1;
    EXPECT_TRUE(fold_pose_equal(a, b));
    b->folds->angle_s = 0.50002f;
    EXPECT_FALSE(fold_pose_equal(a, b));
    b->folds->angle_s = 0.5f;
    b->base_face_number = -1;
    EXPECT_FALSE(fold_pose_equal(a, b));
    EXPECT_FALSE(fold_pose_equal(a, nullptr));
    a->faces->curved->nstrips = 0;
    folddesign_build_release(&a);
    folddesign_build_release(&b);
}

zbendprofile* one_entry(zfold* f, zcoord_tag a, zcoord_tag b, int32_t segments)
{
    f->bend = static_cast<zfoldbend*>(std::calloc(1, sizeof(zfoldbend)));
    f->bend->nprofiles = 1;
    f->bend->profiles = static_cast<zbendprofile*>(std::calloc(1, sizeof(zbendprofile)));
    f->bend->profiles[0] = {a, b, segments, nullptr, 0};
    return f->bend->profiles;
}

// Kind 3 measures its right band line (400 long: int(400 / 80) = 5), not
// its fold line of 10 (which would give 4). A mechanism fold (role 1) of
// one item of 20 and seven of 1 (27): 8 segments; shares at 1.1 x 27 / 8
// = 3.7125 give 5 + 7 = 12, the count 12; shares at 2.475 give 8 + 7 = 15,
// the count 15. A fold of kind 2 is not counted (its 7 stays).
TEST_F(Fold3dTest, BendSegmentsOfRightBandLinesAndMechanismShares)
{
    FoldDesignBuilder b;
    zface* a = b.face(0, -10, 500, 10);
    zface* e = b.face(0, 0, 500, 10);
    zfold* k3 = b.fold(a, e, 0, 0, 10, 0);
    k3->fold_kind = 3;
    k3->line_right = FoldDesignBuilder::line(0, 5, 400, 5, 2);
    zbendprofile* p3 = one_entry(k3, {0, 5}, {400, 5}, 0);
    zfold* mf = b.fold(a, e, 0, 0, 20, 0);
    zitem* tail = mf->line_item;
    for (int k = 0; k < 7; k++) {
        tail->link = FoldDesignBuilder::line(20.0f + k, 0, 21.0f + k, 0, 2);
        tail = tail->link;
    }
    zbendprofile* pm = one_entry(mf, {0, 0}, {27, 0}, 0);
    zfold* k2 = b.fold(a, e, 0, 0, 300, 0);
    k2->fold_kind = 2;
    zbendprofile* p2 = one_entry(k2, {0, 0}, {300, 0}, 7);
    zmechanism* m = mechanism_new();
    m->kind = 1;
    m->arms[1].folds[7] = mf;
    b.d->mechanisms = m;
    fold_bend_segment_counts(b.d);
    EXPECT_EQ(p3->segments, 5);
    EXPECT_EQ(pm->segments, 15);
    EXPECT_EQ(p2->segments, 7);
}

// An arc of radius 400 and sweep 0.1: c = 20 > 10 gives c' = 14, a = int(0.1
// x 20.2) + 1 = 3, the tolerance count is 3 too: step 40 / 3.
TEST(FoldRulesCases, BendStepOfAWideArc)
{
    zitem* arc = FoldDesignBuilder::line(0, 0, 0, 0, 2);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, -400};
    s.radius = 400;
    s.sweep = 0.1f;
    s.start = {0, 0};
    s.end = {static_cast<float>(-400 * std::sin(0.1)), static_cast<float>(-400 + 400 * std::cos(0.1))};
    s.length = 40;
    EXPECT_NEAR(chain_bend_step(arc, 80), 40.0f / 3, 1e-3f);
    EXPECT_EQ(chain_bend_step(arc, 10), 10);
    EXPECT_EQ(chain_bend_step(nullptr, 80), 80);   // an empty chain keeps the start value
    itemlist_free(&arc);
}

zitem* bezier(zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag d, int16_t type)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->type = type;
    zbezier* z = item_as_bezier(it);
    z->start = a;
    z->control1 = b;
    z->control2 = c;
    z->end = d;
    return it;
}

// A bezier is an item of the chain like a line: its end 0.5 short of the
// next item's start is a gap, and its start point is projected with the
// others (starts at x 0 and 20 along x: a span of 20).
TEST(FoldRulesCases, BeziersCountInChainGapsAndExtents)
{
    zitem* chain = bezier({0, 0}, {3, 2}, {7, 2}, {10, 0}, 2);
    chain->link = FoldDesignBuilder::line(10.5f, 0, 20, 0, 2);
    EXPECT_TRUE(chain_link_gaps(chain));
    item_as_line(chain->link)->seg.start = {10, 0};
    EXPECT_FALSE(chain_link_gaps(chain));
    itemlist_free(&chain);

    chain = FoldDesignBuilder::line(0, 0, 5, 0, 2);
    chain->link = bezier({20, 0}, {22, 3}, {25, 3}, {27, 0}, 2);
    const zcoord_tag x{1, 0};
    zcoord_tag lo{-1, -1}, hi{-1, -1};
    EXPECT_NEAR(chain_extent_along(chain, &x, &lo, &hi), 20.0f, 1e-5f);
    EXPECT_EQ(lo.x, 0.0f);
    EXPECT_EQ(hi.x, 20.0f);
    itemlist_free(&chain);
}

// Three faces in a row, a | b | c, folds ab at x 10 (angle 3.14159, within
// 1e-5 of pi: at least 3.1415827) and bc at x 20 (-3.1415, not flat). The fold nearest to
// (12.9, 5) is ab (2.9 < 3); none within 3 of (15, 5). The face nearest to
// (31, 5) other than b is c (1 away): joined to b by a fold, so none; other
// than a it is c, not joined to a. A clockwise outline has a negative area
// and is always a small outline; the last one found wins.
TEST(FoldRulesCases, FoldAndFaceLookUpsOnAThreePanelRow)
{
    FoldDesignBuilder b;
    zface* fa = b.face(0, 0, 10, 10);
    zface* fb = b.face(10, 0, 10, 10);
    zface* fc = b.face(20, 0, 10, 10);
    zfold* ab = b.fold(fa, fb, 10, 0, 10, 10);
    zfold* bc = b.fold(fb, fc, 20, 0, 20, 10);
    ab->bend_angle = 3.14159f;
    bc->bend_angle = -3.1415f;
    EXPECT_TRUE(faces_joined_flat(b.d, fa, fb));
    EXPECT_FALSE(faces_joined_flat(b.d, fb, fc));
    EXPECT_FALSE(faces_joined_flat(b.d, fa, fc));
    EXPECT_TRUE(faces_joined_flat(b.d, fc, fc));
    EXPECT_EQ(fold_between_faces_other(b.d, fb, ab, nullptr), bc);
    EXPECT_EQ(fold_between_faces_other(b.d, fb, ab, bc), nullptr);
    const zcoord_tag near_ab{12.9f, 5}, far{15, 5}, right{31, 5};
    EXPECT_EQ(fold_nearest_to_point(b.d, &near_ab), ab);
    EXPECT_EQ(fold_nearest_to_point(b.d, &far), nullptr);
    EXPECT_EQ(face_nearest_to_point(fb, &right, 2.0f, b.d), nullptr);
    EXPECT_EQ(face_nearest_to_point(fa, &right, 2.0f, b.d), fc);
    EXPECT_EQ(face_nearest_to_point(fa, &right, 0.5f, b.d), nullptr);
    zface* faces[3] = {fa, fb, fc};
    EXPECT_EQ(face_small_outline(faces, 3), nullptr);   // 2 x 100 / 40 = 5
    chain_reverse(&fb->outline);
    EXPECT_EQ(face_small_outline(faces, 3), fb);
    chain_reverse(&fc->outline);
    EXPECT_EQ(face_small_outline(faces, 3), fc);
    EXPECT_EQ(face_small_outline(nullptr, 3), nullptr);
}

// A U of outer width 30 (x 0..30) with its notch x 10..20 down to y 5: the
// line through (15, 12) along x meets it four times (x 0, 10, 20, 30); the
// nearest and farthest crossings by projection are x 0 and x 30, 30 apart.
// Through (15, 2), below the notch, only x 0 and 30. An empty chain: -2e10.
TEST(FoldRulesCases, SpanAcrossAUTakesTheOutermostCrossings)
{
    const float p[8][2] = {{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}};
    zitem* u = nullptr;
    for (int i = 0; i < 8; i++)
        itemlist_append(&u, FoldDesignBuilder::line(p[i][0], p[i][1], p[(i + 1) % 8][0], p[(i + 1) % 8][1], 1));
    const zcoord_tag x{1, 0}, through{15, 12}, low{15, 2};
    zcoord_tag n{}, f{};
    EXPECT_NEAR(chain_span_across(u, &through, &x, &n, &f), 30.0f, 1e-4f);
    EXPECT_NEAR(n.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.x, 30.0f, 1e-4f);
    EXPECT_NEAR(chain_span_across(u, &low, &x, &n, &f), 30.0f, 1e-4f);
    EXPECT_NEAR(n.y, 2.0f, 1e-4f);
    EXPECT_EQ(chain_span_across(nullptr, &low, &x, &n, &f), -2e10f);
    itemlist_free(&u);
}

class FoldRulesGlue : public FoldDesignTest {};

// Mirrored, arm 2's slot 14 empty: flap F2 is the face glue_fold2 shares with
// arm 2's slot 15; P2 the face arm 2's slots 13 and 8 share. Flap x 0..20
// inset by 4 to 4..16, reference (10, 5) (height 10: 4..6 -> centre 5);
// partner x 40..60: t = 20 - 60 = -40, so the partner copy lies at 44..56
// and its reference at (50, 5). No F1: glue_area1 null.
TEST_F(FoldRulesGlue, MirroredSecondGlueFoldBesideSlot15)
{
    zface* flap = face_of(rect(0, 0, 20, 10));
    zface* mid = face_of(rect(20, 0, 20, 10));
    zface* partner = face_of(rect(40, 0, 20, 10));
    zmechanism* m = mechanism_new();
    m->kind = 3;
    m->mirrored = 1;
    m->glue_fold1 = fold_between(flap, mid);
    m->glue_fold2 = fold_between(flap, mid);   // the common face is the first fold's face1
    m->arms[1].folds[15] = fold_between(flap, mid);
    m->arms[1].folds[13] = fold_between(partner, mid);
    m->arms[1].folds[8] = fold_between(mid, partner);
    d_->mechanisms = m;
    glue_areas_build(doc_, d_, m);
    EXPECT_EQ(m->glue_area1, nullptr);
    ASSERT_NE(m->glue_area2, nullptr);
    zgluearea* a = m->glue_area2;
    EXPECT_EQ(d_->glue_areas, a);
    EXPECT_EQ(a->face, flap);
    EXPECT_EQ(a->hinge, m->glue_fold2);
    EXPECT_STREQ(a->name, "Glue2");
    EXPECT_NEAR(a->interior_point.x, 10.0f, 1e-3f);
    EXPECT_NEAR(a->interior_point.y, 5.0f, 1e-3f);
    zgluearea* p = a->next;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->face, partner);
    EXPECT_EQ(p->kind, 3);
    EXPECT_STREQ(p->name, "Glue2");
    EXPECT_NEAR(p->interior_point.x, 50.0f, 1e-3f);
    zsize_tag box;
    itemlist_extent(p->contour, &box);
    EXPECT_NEAR(box.xmin, 44.0f, 1e-3f);
    EXPECT_NEAR(box.xmax, 56.0f, 1e-3f);
    EXPECT_EQ(m->face1, nullptr);   // arm 1's slots 10 and 2 are empty
    EXPECT_EQ(m->face2, nullptr);   // mirrored P1: arm 2's slots 10 and 2
}

}  // namespace
