// Tests of the two-arm mechanism solver: the arm linkage (flat arms, the
// raised apex cap, mirrored kinds, lengths outside its range), signed
// dihedral angles against a scipy oracle, the solve of a raised mechanism
// into finite placed points and measured angles, and the setting of a
// mechanism fold's angle.

#include "kernel/foldgeom/mechanism_linkage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/dimple_jitter.h"
#include "kernel/foldgeom/glue_mechanisms.h"
#include "kernel/foldgeom/mechanism_place.h"

namespace {

constexpr float pi = geom_pi;

bool finite3(const zcoord3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct ArmFixture {
    zmechanism* m = mechanism_new();
    zfold top{}, fifth{};
    ArmFixture(int kind, float l1, float l2, float l3, float l4)
    {
        m->kind = static_cast<int16_t>(kind);
        for (zmechanismarm& a : m->arms) {
            a.base_half = l1;
            a.arm_length = l2;
            a.span = l3;
            a.flap = l4;
            a.folds[0] = &top;
            a.folds[5] = &fifth;
        }
    }
    ~ArmFixture() { mechanismlist_free(&m); }
};

}  // namespace

TEST(MechanismLinkage, ArmSolvedFlatRaisedAndMirrored)
{
    {
        // c = 0: no chord, m clamped to 1, the arm lies flat.
        ArmFixture a(1, 10, 8, 12, 5);
        a.fifth.bend_angle = 0;
        a.top.bend_angle = 1.0f;
        zcoord3 p[8];
        linkage_solve(a.m, 0, p);
        EXPECT_EQ(a.m->arms[0].height, 0.0f);
        EXPECT_EQ(a.m->arms[0].rise, 0.0f);
        EXPECT_FLOAT_EQ(p[6].x, 10.0f);
        EXPECT_FLOAT_EQ(p[7].x, -10.0f);
        EXPECT_EQ(p[3].z, 0.0f);
    }
    {
        // Raised with r below 0.005: u = 0, then capped at r - 0.3.
        ArmFixture a(2, 10, 8, 12, 5);
        a.fifth.bend_angle = 0;
        zcoord3 p[8];
        linkage_solve(a.m, 0, p);
        EXPECT_FLOAT_EQ(a.m->arms[0].apex_height, -0.3f);
        EXPECT_FLOAT_EQ(p[4].z, -0.3f);
        EXPECT_FLOAT_EQ(p[1].z, 5.0f - 0.3f);
    }
    {
        // Kind 3 is kind 2 with every y negated.
        ArmFixture a2(2, 10, 9, 12, 5), a3(3, 10, 9, 12, 5);
        a2.fifth.bend_angle = a3.fifth.bend_angle = 2.0f;
        zcoord3 p2[8], p3[8];
        linkage_solve(a2.m, 0, p2);
        linkage_solve(a3.m, 0, p3);
        EXPECT_GT(a2.m->arms[0].height, 1.0f);
        for (int k = 0; k < 8; k++) {
            EXPECT_FLOAT_EQ(p3[k].x, p2[k].x) << k;
            EXPECT_FLOAT_EQ(p3[k].y, -p2[k].y) << k;
            EXPECT_FLOAT_EQ(p3[k].z, p2[k].z) << k;
        }
    }
}

TEST(MechanismLinkage, LengthsOutsideTheLinkageGiveFinitePoints)
{
    struct {
        const char* what;
        int kind;
        float l1, l2, l3, l4, c, b;
    } cases[] = {
        {"no base", 1, 0, 8, 12, 5, 2, 1},
        {"no panel", 2, 10, 0, 12, 5, 2, 1},
        {"chord beyond both panels", 1, 2, 2, 40, 5, pi, 1},
        {"no flap", 1, 10, 8, 12, 0, 2, 1},
        {"flap shorter than its drop", 1, 10, 8, 12, 0.5f, 2, 0.1f},
        {"all zero", 3, 0, 0, 0, 0, 2, 2},
    };
    for (const auto& c : cases) {
        ArmFixture a(c.kind, c.l1, c.l2, c.l3, c.l4);
        a.fifth.bend_angle = c.c;
        a.top.bend_angle = c.b;
        zcoord3 p[8];
        linkage_solve(a.m, 0, p);
        for (int k = 0; k < 8; k++) EXPECT_TRUE(finite3(p[k])) << c.what << " point " << k;
        const zmechanismarm& s = a.m->arms[0];
        EXPECT_TRUE(std::isfinite(s.height) && std::isfinite(s.rise) && std::isfinite(s.apex_depth)) << c.what;
    }
}

// The oracle's angles for the point quadruples, one a line.
std::vector<double> dihedral_oracle(const std::vector<std::array<zcoord3, 4>>& quads)
{
    char path[] = "/tmp/kvd_dihedral_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    char buf[512];
    for (const auto& q : quads) {
        for (const zcoord3& p : q) {
            std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g ", p.x, p.y, p.z);
            text += buf;
        }
        text += "\n";
    }
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    const std::string cmd = "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/foldgeom/testdata/dihedral_oracle.py < " +
                            std::string(path) + " 2>&1";
    std::vector<double> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p) {
        while (std::fgets(buf, sizeof buf, p)) out.push_back(std::atof(buf));
        EXPECT_EQ(pclose(p), 0);
    }
    unlink(path);
    return out;
}

TEST(MechanismLinkage, DihedralAngleIsMinusTheRotationBetweenTheHalfPlanes)
{
    std::mt19937 rng(94);
    std::uniform_real_distribution<float> u(-10, 10);
    std::vector<std::array<zcoord3, 4>> quads;
    for (int i = 0; i < 200; i++) {
        std::array<zcoord3, 4> q;
        for (zcoord3& p : q) p = {u(rng), u(rng), u(rng)};
        quads.push_back(q);
    }
    const std::vector<double> want = dihedral_oracle(quads);
    ASSERT_EQ(want.size(), quads.size());
    for (size_t i = 0; i < quads.size(); i++) {
        const auto& q = quads[i];
        const double got = dihedral_angle(&q[0], &q[1], &q[2], &q[3]);
        double diff = std::remainder(got + want[i], 2 * M_PI);
        EXPECT_NEAR(diff, 0.0, 1e-5) << i;
        EXPECT_GT(got, -pi - 1e-6);
        EXPECT_LE(got, pi + 1e-6);
    }
    // Same half-plane 0, opposite half-planes pi.
    const zcoord3 a{0, 0, 0}, b{0, 0, 1}, c{1, 0, 0}, c2{2, 0, 5}, d{-1, 0, 0};
    EXPECT_NEAR(dihedral_angle(&a, &b, &c, &c2), 0.0f, 1e-7);
    EXPECT_NEAR(std::fabs(dihedral_angle(&a, &b, &c, &d)), pi, 1e-6);
}

namespace {

// A raised mechanism (kind 2) with its base folds and partner slots on one
// base face, and a fold in every slot a solve places or measures.
struct RaisedMechanism {
    zfolddesign d{};
    zface base{}, panel{};
    zfold f[2][19]{};
    zmechanism* m = mechanism_new();
    RaisedMechanism()
    {
        matrix3x4_identity(&base.frame);
        matrix3x4_identity(&panel.frame);
        d.faces = &base;
        base.next = &panel;
        m->kind = 2;
        m->width = 30;
        d.mechanisms = m;
        for (int a = 0; a < 2; a++) {
            zmechanismarm& arm = m->arms[a];
            arm.base_half = 10;
            arm.arm_length = 9;
            arm.span = 14;
            arm.flap = 5;
            for (int k = 0; k < 19; k++) {
                zfold& g = f[a][k];
                g.face1 = &base;
                g.face2 = &panel;
                g.end1 = {0, 10.0f * a};
                g.end2 = {20, 10.0f * a + 1};
                g.bend_angle = pi;
                arm.folds[k] = &g;
            }
            arm.folds[16] = nullptr;
            f[a][5].bend_angle = 2.0f;
        }
    }
    ~RaisedMechanism() { mechanismlist_free(&m); }
};

}  // namespace

TEST(MechanismLinkage, RaisedMechanismSolvesIntoFinitePlacedPoints)
{
    RaisedMechanism r;
    r.d.state_flag = 1;
    r.m->solve_cache = &r.f[0][12];
    mechanism_solve(nullptr, &r.d, r.m);
    EXPECT_EQ(r.m->solved, 1);
    for (int k = 0; k < 16; k++) EXPECT_TRUE(finite3(r.m->points[k])) << k;
    // The second arm faces the first across the width.
    EXPECT_FLOAT_EQ(r.m->points[14].x, -r.m->points[6].x);
    EXPECT_FLOAT_EQ(r.m->points[14].y, 30.0f);
    for (int a = 0; a < 2; a++)
        for (int k = 0; k < 19; k++) EXPECT_TRUE(std::isfinite(r.f[a][k].bend_angle)) << a << " " << k;
    // Base folds measured against their raised panels; top folds split in two.
    const zcoord3* p = r.m->points;
    EXPECT_NEAR(r.f[0][11].bend_angle, pi / 2 - dihedral_angle(&p[15], &p[6], &p[3], &p[7]), 1e-6);
    EXPECT_NEAR(r.f[0][1].bend_angle, -r.f[0][0].bend_angle / 2, 1e-6);
    // Placed folds take the mechanism's frame as their hinge.
    const ztransform3d& h = r.f[0][7].hinge_frame;
    EXPECT_NEAR(vec3_dot(&h.X, &h.X), 1.0f, 1e-5);
}

TEST(MechanismLinkage, DegenerateLengthsGiveFiniteFramesAndAngles)
{
    for (float l : {0.0f, 0.004f}) {
        RaisedMechanism r;
        r.d.state_flag = 1;
        r.m->solve_cache = &r.f[0][12];
        for (zmechanismarm& arm : r.m->arms) arm.base_half = arm.arm_length = arm.flap = l;
        mechanism_solve(nullptr, &r.d, r.m);
        for (int k = 0; k < 16; k++) EXPECT_TRUE(finite3(r.m->points[k])) << l << " point " << k;
        for (int a = 0; a < 2; a++)
            for (int k = 0; k < 19; k++) {
                const ztransform3d& h = r.f[a][k].hinge_frame;
                EXPECT_TRUE(finite3(h.X) && finite3(h.Y) && finite3(h.Z) && finite3(h.T)) << l << " " << a << " " << k;
                EXPECT_TRUE(std::isfinite(r.f[a][k].bend_angle)) << l << " " << a << " " << k;
            }
        for (const zface* f : {&r.base, &r.panel}) EXPECT_TRUE(finite3(f->frame.X) && finite3(f->frame.T));
    }
}

TEST(MechanismLinkage, SettingAFoldOfTheMechanism)
{
    RaisedMechanism r;
    r.m->kind = 1;
    zfold stranger{};
    zlinknode list{&r.d, &stranger, nullptr, nullptr};
    EXPECT_EQ(mechanism_fold_set(nullptr, &list, r.m, 1.0f), 0);
    EXPECT_EQ(stranger.bend_angle, 0.0f);

    // An erected mechanism whose paired fold is set to its own angle stays
    // erected and reports unchanged.
    r.m->active = 1;
    r.f[0][1].bend_angle = 0.7f;
    zlinknode pair{&r.d, &r.f[0][1], nullptr, nullptr};
    EXPECT_EQ(mechanism_fold_set(nullptr, &pair, r.m, 0.7005f), 3);
    EXPECT_EQ(r.m->active, 1);
    // Set away from it through the hinge partner, the mechanism is released
    // and laid flat, the hinge fold taking its partner's new angle.
    zlinknode partner{&r.d, &r.f[0][17], nullptr, nullptr};
    EXPECT_EQ(mechanism_fold_set(nullptr, &partner, r.m, 1.2f), 1);
    EXPECT_EQ(r.m->active, 0);
    EXPECT_FLOAT_EQ(r.f[0][1].bend_angle, 1.2f);
    EXPECT_FLOAT_EQ(r.f[0][7].bend_angle, pi);

    // Not erected: a base fold takes the angle and has no effect elsewhere.
    zlinknode base{&r.d, &r.f[1][13], nullptr, nullptr};
    EXPECT_EQ(mechanism_fold_set(nullptr, &base, r.m, 0.4f), 2);
    EXPECT_FLOAT_EQ(r.f[1][13].bend_angle, 0.4f);
}

TEST(MechanismLinkage, ResetClearsTheSolveStateAndTheJitter)
{
    dimple_random_reset();
    EXPECT_FLOAT_EQ(dimple_random(10036.0f), 9919.0f);
    const float second = dimple_random(1.0f);
    EXPECT_EQ(dimple_random(0.0f), 0.0f);
    zfolddesign d{};
    zfold g{};
    d.mechanisms = mechanism_new();
    d.mechanisms->solved = 1;
    d.mechanisms->solve_cache = &g;
    mechanisms_reset_state(&d);
    EXPECT_EQ(d.mechanisms->solved, 0);
    EXPECT_EQ(d.mechanisms->solve_cache, nullptr);
    EXPECT_FLOAT_EQ(dimple_random(1.0f), 9919.0f / 10036.0f) << "the sequence starts again";
    EXPECT_EQ(dimple_random(1.0f), second);
    mechanismlist_free(&d.mechanisms);
}

// A solve rebuilds bend profiles whose side normals went short: about the
// direction across the mechanism (P1 to P9) for the standing panels and the
// base, across the top (P0 to P2) for the other slots. The rebuilt normals
// stand across that direction and face each other.
TEST(MechanismLinkage, SolveRebuildsShortBendNormals)
{
    RaisedMechanism r;
    r.m->solve_cache = &r.f[0][12];
    struct zprofile {
        int slot;
        std::vector<zbendentry> entries;
        zfoldbend bend{};
    } profiles[] = {{7, {}, {}}, {10, {}, {}}, {14, {}, {}}};
    for (zprofile& pr : profiles) {
        for (int i = 0; i < 3; i++)
            pr.entries.push_back({{1.0f * i, 2.0f * i, 0.5f * i}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}});
        pr.bend.entries = pr.entries.data();
        pr.bend.nentries = 3;
        r.f[1][pr.slot].bend = &pr.bend;
    }
    mechanism_solve(nullptr, &r.d, r.m);
    const zcoord3* p = r.m->points;
    zcoord3 across, top;
    vec3_unit_between(&p[1], &p[9], &across);
    vec3_unit_between(&p[0], &p[2], &top);
    for (zprofile& pr : profiles) {
        const zcoord3& axis = pr.slot <= 8 || pr.slot == 12 ? across : top;
        for (const zbendentry& e : pr.entries) {
            EXPECT_NEAR(vec3_dot(&e.normal1, &e.normal1), 1.0f, 1e-5) << pr.slot;
            EXPECT_NEAR(vec3_dot(&e.normal1, &axis), 0.0f, 1e-5) << pr.slot;
            EXPECT_NEAR(vec3_dot(&e.normal1, &e.normal2), -1.0f, 1e-5) << pr.slot;
        }
        r.f[1][pr.slot].bend = nullptr;
    }
}

// An open arm worked by hand. L1 = 10, L2 = 10, L3 = 20, fifth fold at pi/2:
// chord 20 sin(pi/4) = 14.142, m = (100 + 100 - 200) / 200 = 0, so r = 10
// and t = 10.
TEST(MechanismLinkage, OpenArmPointsWorkedByHand)
{
    {
        // Kind 1 with the top fold at pi/2 and a flap of 20: depth
        // sqrt(100 - 100) = 0, top_x = sin(pi/4) 10, top_y = -cos(pi/4) 10,
        // v = sqrt(1 - ((10 - 7.0711) / 20)^2) = 0.98923, A = 20 v + 10.
        ArmFixture a(1, 10, 10, 20, 20);
        a.fifth.bend_angle = pi / 2;
        a.top.bend_angle = pi / 2;
        zcoord3 p[8];
        linkage_solve(a.m, 0, p);
        EXPECT_NEAR(a.m->arms[0].height, 10.0f, 1e-4f);
        EXPECT_NEAR(a.m->arms[0].rise, 10.0f, 1e-4f);
        const float A = 29.784574f, s = 7.0710678f;
        const zcoord3 want[8] = {{s, 0, A},      {0, -s, A},     {-s, 0, A},   {10, 0, 10},
                                 {0, 0, 10},     {-10, 0, 10},   {10, 0, 0},   {-10, 0, 0}};
        for (int k = 0; k < 8; k++) {
            EXPECT_NEAR(p[k].x, want[k].x, 1e-3f) << k;
            EXPECT_NEAR(p[k].y, want[k].y, 1e-3f) << k;
            EXPECT_NEAR(p[k].z, want[k].z, 1e-3f) << k;
        }
    }
    {
        // Kind 2 with a flap of 5: u = (100 - 100 + 100 + 100) / 20 = 10,
        // capped at r - 0.3 = 9.7; depth -sqrt(100 - 94.09) = -2.43105;
        // top_x = t, v = 1, A = 5 + 10; P1 stands at L4 + u = 14.7.
        ArmFixture a(2, 10, 10, 20, 5);
        a.fifth.bend_angle = pi / 2;
        zcoord3 p[8];
        linkage_solve(a.m, 0, p);
        const float dpt = -2.4310492f;
        const zcoord3 want[8] = {{10, 0, 15},    {0, dpt, 14.7f}, {-10, 0, 15},  {10, 0, 10},
                                 {0, dpt, 9.7f}, {-10, 0, 10},    {10, 0, 0},    {-10, 0, 0}};
        for (int k = 0; k < 8; k++) {
            EXPECT_NEAR(p[k].x, want[k].x, 1e-3f) << k;
            EXPECT_NEAR(p[k].y, want[k].y, 1e-3f) << k;
            EXPECT_NEAR(p[k].z, want[k].z, 1e-3f) << k;
        }
    }
    // The signed angle about a to b from the half-plane through c to the
    // one through d: a quarter turn against the axis gives -pi/2.
    const zcoord3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    EXPECT_NEAR(dihedral_angle(&o, &x, &y, &z), -pi / 2, 1e-6f);
    EXPECT_NEAR(dihedral_angle(&o, &x, &z, &y), pi / 2, 1e-6f);
}

// A mechanism of kind 1 driven through a fold: the frame comes from the
// driving fold's face and its hinge within the mechanism; every point,
// frame and measured angle stays finite, and the base folds are measured.
TEST(MechanismLinkage, DrivenMechanismOfKindOnePlacesThroughItsDrivingFold)
{
    RaisedMechanism r;
    r.m->kind = 1;
    r.d.state_flag = 1;
    for (zmechanismarm& arm : r.m->arms) arm.arm_length = 10;
    r.f[0][12].bend_angle = 1.0f;
    r.m->solve_cache = &r.f[0][12];
    // Slot 7 has a strip of three vertices along y: placed at pi/2 from P6 to
    // P3, its vertices go by their distance along the strip from P6 (the
    // strip's direction runs with (cos pi/2, sin pi/2)), and from P3 when the
    // strip is drawn the other way.
    zcurvedvertex strip[3]{};
    for (int k = 0; k < 3; k++) strip[k].point = {0, 5.0f * k};
    zcurvedfold curved{};
    curved.path[0].vertices = strip;
    curved.path[0].count = 3;
    r.f[0][7].mechanism = &curved;
    const zcoord3* pts = r.m->points;
    for (bool against : {false, true}) {
        SCOPED_TRACE(against);
        for (int k = 0; k < 3; k++) strip[k].point = {0, against ? 10 - 5.0f * k : 5.0f * k};
        mechanism_solve(nullptr, &r.d, r.m);
        const zcoord3& a = against ? pts[3] : pts[6];
        const zcoord3& b = against ? pts[6] : pts[3];
        for (int k = 0; k < 3; k++) {
            const float t = 0.5f * k;
            EXPECT_NEAR(strip[k].position.x, a.x + t * (b.x - a.x), 1e-4f) << k;
            EXPECT_NEAR(strip[k].position.z, a.z + t * (b.z - a.z), 1e-4f) << k;
        }
    }
    r.f[0][7].mechanism = nullptr;
    EXPECT_EQ(r.m->solved, 1);
    for (int k = 0; k < 16; k++) EXPECT_TRUE(finite3(r.m->points[k])) << k;
    for (int a = 0; a < 2; a++)
        for (int k = 0; k < 19; k++) {
            const ztransform3d& h = r.f[a][k].hinge_frame;
            EXPECT_TRUE(finite3(h.X) && finite3(h.Y) && finite3(h.Z) && finite3(h.T)) << a << " " << k;
            EXPECT_TRUE(std::isfinite(r.f[a][k].bend_angle)) << a << " " << k;
        }
    // The top folds of kind 1 keep their angle; the hinges take half of it.
    EXPECT_NEAR(r.f[0][1].bend_angle, -r.f[0][0].bend_angle / 2, 1e-6f);
}

// The strip vertices of one fold (3D position and both rulings) copied into
// another's, as far as both strips reach; the flat points stay.
TEST(MechanismLinkage, StripNormalsCopiedIntoTheGlueHinge)
{
    zcurvedvertex src[3]{}, dst[2]{};
    for (int k = 0; k < 3; k++) src[k] = {{1, 1}, {0, 1}, {0, -1}, {1.0f * k, 2, 3}, {0, 0, 1}, {0, 1, 0}, 2};
    dst[0].point = dst[1].point = {7, 7};
    zcurvedfold cs{}, ct{};
    cs.path[0].vertices = src;
    cs.path[0].count = 3;
    ct.path[0].vertices = dst;
    ct.path[0].count = 2;
    zfold s{}, t{};
    s.mechanism = &cs;
    t.mechanism = &ct;
    fold_strip_normals_copy(&s, &t);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(dst[k].position.x, 1.0f * k);
        EXPECT_EQ(dst[k].ruling1_3d.z, 1.0f);
        EXPECT_EQ(dst[k].ruling2_3d.y, 1.0f);
        EXPECT_EQ(dst[k].point.x, 7.0f);
    }
    s.mechanism = t.mechanism = nullptr;
}

TEST(MechanismLinkage, ArmsOfAMirroredMechanismWorkedByHand)
{
    // L1 = 10, L2 = 8, L3 = 12, L4 = 5. Kind 1 with the fifth fold at pi/2
    // and the top fold at 1: chord 12 sin(pi/4) = 8.48528, m = 0.575,
    // r = 6.54523, t = 4.25, depth -sqrt(100 - 18.0625) = -9.05193,
    // top_x = 10 sin(0.5) = 4.79426, top_y = -10 cos(0.5) = -8.77583,
    // v = sqrt(1 - (-0.54426 / 5)^2), A = 5 v + r = 11.51552.
    {
        ArmFixture a(1, 10, 8, 12, 5);
        a.fifth.bend_angle = pi / 2;
        a.top.bend_angle = 1.0f;
        zcoord3 p[8];
        linkage_solve(a.m, 0, p);
        const zcoord3 want[8] = {{4.794255f, 0, 11.515518f}, {0, -8.775826f, 11.515518f}, {-4.794255f, 0, 11.515518f},
                                 {4.25f, 0, 6.545227f},      {0, -9.051933f, 6.545227f},  {-4.25f, 0, 6.545227f},
                                 {10, 0, 0},                 {-10, 0, 0}};
        for (int k = 0; k < 8; k++) {
            EXPECT_NEAR(p[k].x, want[k].x, 1e-4f) << k;
            EXPECT_NEAR(p[k].y, want[k].y, 1e-4f) << k;
            EXPECT_NEAR(p[k].z, want[k].z, 1e-4f) << k;
        }
    }
    // Kind 3 with the fifth fold at -2: chord 12 sin(1) = 10.09766,
    // m = 0.38773, r = 7.37417, t = 6.12266; raised: u = 3.78791 (under the
    // cap r - 0.3), depth +sqrt(64 - u^2) = 7.04640 (c < 0 keeps the sign),
    // P1 at L4 + u, y negated for kind 3. The second arm is turned about z
    // and moved by -width (30) in y.
    ArmFixture a(3, 10, 8, 12, 5);
    a.fifth.bend_angle = -2.0f;
    a.m->width = 30;
    zfolddesign d{};
    mechanism_solve(nullptr, &d, a.m);
    const zcoord3 want[8] = {{6.122661f, 0, 12.374171f}, {0, -7.046400f, 8.787909f}, {-6.122661f, 0, 12.374171f},
                             {6.122661f, 0, 7.374171f},  {0, -7.046400f, 3.787909f}, {-6.122661f, 0, 7.374171f},
                             {10, 0, 0},                 {-10, 0, 0}};
    for (int k = 0; k < 8; k++) {
        const zcoord3& p = a.m->points[k];
        const zcoord3& q = a.m->points[k + 8];
        EXPECT_NEAR(p.x, want[k].x, 1e-4f) << k;
        EXPECT_NEAR(p.y, want[k].y, 1e-4f) << k;
        EXPECT_NEAR(p.z, want[k].z, 1e-4f) << k;
        EXPECT_NEAR(q.x, -want[k].x, 1e-4f) << k + 8;
        EXPECT_NEAR(q.y, -want[k].y - 30, 1e-4f) << k + 8;
        EXPECT_NEAR(q.z, want[k].z, 1e-4f) << k + 8;
    }
    EXPECT_EQ(a.m->solved, 1);
}

namespace {

// The hinge frame of a mechanism fold: origin at the edge's first point, x
// along the edge, z = unit(x x (third point - edge middle)), y = z x x.
// Slot 11 stands on P6 -> P15 under P3; a slot outside 11 to 13 on P14 ->
// P15 under P12.
TEST(MechanismLinkage, HingeFrameOfAMechanismFold)
{
    struct zcase {
        int slot;
        int i, j, k;
        zcoord3 a, b, c;
        zcoord3 x, y, z;
    };
    const zcase cases[] = {
        {11, 6, 15, 3, {0, 0, 0}, {2, 0, 0}, {1, 0, 3}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {5, 14, 15, 12, {1, 2, 3}, {1, 6, 3}, {5, 4, 3}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    };
    for (const zcase& c : cases) {
        zmechanism* m = mechanism_new();
        m->points[c.i] = c.a;
        m->points[c.j] = c.b;
        m->points[c.k] = c.c;
        zcoord3 origin{}, axis{};
        ztransform3d f{};
        mechanism_fold_frame(m, c.slot, &origin, &axis, &f);
        const std::pair<zcoord3, zcoord3> want[] = {{origin, c.a}, {f.T, c.a}, {axis, c.x},
                                                    {f.X, c.x},    {f.Y, c.y}, {f.Z, c.z}};
        for (const auto& w : want) {
            EXPECT_NEAR(w.first.x, w.second.x, 1e-6f) << c.slot;
            EXPECT_NEAR(w.first.y, w.second.y, 1e-6f) << c.slot;
            EXPECT_NEAR(w.first.z, w.second.z, 1e-6f) << c.slot;
        }
        mechanismlist_free(&m);
    }
}

}  // namespace
