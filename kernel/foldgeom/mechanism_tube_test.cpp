// Tests of the tube mechanism solver: corners against a long-double model
// of the corner quadratic, the flat corner that solves once, the bounded
// stepping towards a target, and the angles written back by the solve and
// by the setting of a corner fold.

#include "kernel/foldgeom/mechanism_tube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kernel/core/geom_types.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/point.h"

namespace {

constexpr float pi = geom_pi;
constexpr float half_pi = 1.5707964f;

struct lvec {
    long double x, y, z;
};

long double model_angle(const lvec& a, const lvec& b, const lvec& c)
{
    lvec u{a.x - b.x, a.y - b.y, a.z - b.z}, v{c.x - b.x, c.y - b.y, c.z - b.z};
    const long double lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    const long double lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    u = {u.x / lu, u.y / lu, u.z / lu};
    v = {v.x / lv, v.y / lv, v.z / lv};
    const lvec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return std::atan2(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), u.x * v.x + u.y * v.y + u.z * v.z);
}

// The corner quadratic in long double: apex angle, edge angles and apex.
void corner_model(long double a, long double b, long double out[6])
{
    const long double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    const long double e = ca * ca, h = cb * cb;
    const long double l = -2 * (e * sb + h * sa);
    const long double m = sb * sb * e + h;
    const long double d = l * l - 4 * m * (h + e - 2 * e * h);
    const long double o = d > 0 ? std::sqrt(d) : 0;
    const long double z = (o - l) / (2 * m);
    const long double x = (1 - z * sa) / cb, y = (1 - z * sb) / ca;
    const lvec e1{ca, 0, sa}, e2{0, cb, sb}, apex{x, y, z};
    out[0] = -model_angle(e1, {x / 2, y / 2, z / 2}, e2);
    out[1] = model_angle({ca, -1, sa}, e1, apex);
    out[2] = model_angle({-1, cb, sb}, e2, apex);
    out[3] = x;
    out[4] = y;
    out[5] = z;
}

bool finite_corner(const zmechanismcorner& c)
{
    return std::isfinite(c.apex_angle) && std::isfinite(c.edge_angle1) && std::isfinite(c.edge_angle2) &&
           std::isfinite(c.apex.x) && std::isfinite(c.apex.y) && std::isfinite(c.apex.z);
}

}  // namespace

TEST(MechanismTube, CornerAgreesWithTheLongDoubleModelUpToRightAngles)
{
    const float edge = half_pi - 1e-4f;
    const float inputs[] = {0.3f, 0.7f, 1.0f, 1.3f, 1.5f, half_pi - 3e-4f, edge};
    for (float a : inputs)
        for (float b : inputs) {
            zmechanismcorner c{};
            corner_solve(a, b, &c);
            long double want[6];
            corner_model(a, b, want);
            EXPECT_NEAR(c.apex_angle, static_cast<double>(want[0]), 1e-6) << a << " " << b;
            EXPECT_NEAR(c.edge_angle1, static_cast<double>(want[1]), 1e-6) << a << " " << b;
            EXPECT_NEAR(c.edge_angle2, static_cast<double>(want[2]), 1e-6) << a << " " << b;
            const double scale = std::fmax(1.0, std::fabs(static_cast<double>(want[3])));
            EXPECT_NEAR(c.apex.x / scale, static_cast<double>(want[3]) / scale, 1e-6) << a << " " << b;
            EXPECT_NEAR(c.apex.z, static_cast<double>(want[5]), 1e-6) << a << " " << b;
        }
}

TEST(MechanismTube, FlatCornerSolvesOnceAndTheSteppingStops)
{
    zmechanismcorner c{};
    corner_solve_to(half_pi, half_pi, 1.0f, &c);
    EXPECT_EQ(c.alpha, half_pi);
    EXPECT_EQ(c.beta, half_pi);
    EXPECT_TRUE(finite_corner(c));
    // Far targets and unreachable ones stop after the bounded rounds with
    // finite results; a near target is met.
    for (float target : {-1.2f, -3.0f, 2.5f, 0.0f}) {
        zmechanismcorner k{};
        corner_solve_to(1.0f, 1.2f, target, &k);
        EXPECT_TRUE(finite_corner(k)) << target;
        EXPECT_TRUE(std::isfinite(k.alpha) && std::isfinite(k.beta)) << target;
    }
    zmechanismcorner first{};
    corner_solve(1.0f, 1.2f, &first);
    zmechanismcorner k{};
    corner_solve_to(1.0f, 1.2f, first.apex_angle - 0.05f, &k);
    EXPECT_NEAR(k.apex_angle, first.apex_angle - 0.05f, 2e-3);
    // Negative discriminants give o = 0 and finite results.
    for (float a : {-2.0f, 3.0f, 4.5f}) {
        zmechanismcorner n{};
        corner_solve(a, 0.2f, &n);
        EXPECT_TRUE(finite_corner(n)) << a;
    }
}

namespace {

// The stepping rounds as plainly written: every round solves the corner in
// full from its inputs' own sines and cosines.
void stepping_model(float alpha, float beta, float target, zmechanismcorner* k)
{
    corner_solve(alpha, beta, k);
    const float da = half_pi - alpha, db = half_pi - beta;
    const float s = std::fabs(da) + std::fabs(db);
    if (s < 1e-5f) {
        corner_solve(half_pi, half_pi, k);
        return;
    }
    float ka = 0.6f, kb = 0.6f;
    if (std::fabs(target - k->apex_angle) < 0.15f) {
        ka = 0.6f * da / s;
        kb = 0.6f * db / s;
    }
    float h = 1;
    for (int round = 0; round < 20 && std::fabs(h) > 1e-5f; round++) {
        const float a = k->alpha, b = k->beta;
        corner_solve(a, b, k);
        const float t = angle_norm_pi(static_cast<double>(k->apex_angle) - target);
        h = t * target < 0 ? -t : t;
        h = std::fmax(-0.5f, std::fmin(0.5f, h));
        k->alpha = half_pi - (half_pi - a + h * ka);
        k->beta = half_pi - (half_pi - b + h * kb);
    }
}

}  // namespace

TEST(MechanismTube, SteppingAgreesWithTheRoundsAsWritten)
{
    // Random inputs over the fold range, targets either way round, and
    // targets near the first apex angle (stepped by the inputs' shares).
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<float> input(0.0f, pi), aim(-pi, pi), near(-0.14f, 0.14f);
    int worst_case = -1;
    double worst = 0;
    for (int n = 0; n < 20000; n++) {
        const float a = input(rng), b = input(rng);
        float target = aim(rng);
        if (n % 2) {
            zmechanismcorner first{};
            corner_solve(a, b, &first);
            target = first.apex_angle + near(rng);
        }
        zmechanismcorner got{}, want{};
        corner_solve_to(a, b, target, &got);
        stepping_model(a, b, target, &want);
        const double diffs[] = {std::fabs(got.alpha - want.alpha),           std::fabs(got.beta - want.beta),
                                std::fabs(got.apex_angle - want.apex_angle), std::fabs(got.edge_angle1 - want.edge_angle1),
                                std::fabs(got.edge_angle2 - want.edge_angle2)};
        for (double d : diffs)
            if (!(d <= worst)) {
                worst = d;
                worst_case = n;
            }
    }
    EXPECT_LE(worst, 1e-6) << "case " << worst_case;
}

namespace {

struct Tube {
    zfolddesign d{};
    zface faces[4]{};
    zfold f[4][5]{};
    zmechanism* m = mechanism_new();
    Tube(float input_angle)
    {
        m->kind = 4;
        for (zface& face : faces) matrix3x4_identity(&face.frame);
        for (int k = 0; k < 4; k++) {
            zmechanismcorner& c = m->corners[k];
            c.length = 10;
            c.base = {10.0f * k, 0};
            for (int i = 0; i < 5; i++) {
                f[k][i].face1 = &faces[k];
                f[k][i].face2 = &faces[(k + 1) % 4];
                f[k][i].end2 = {1, 0};
                f[k][i].bend_angle = i == 2 || i == 3 ? input_angle : -1.0f;
                c.folds[i] = &f[k][i];
            }
        }
        d.mechanisms = m;
    }
    ~Tube() { mechanismlist_free(&m); }
};

}  // namespace

TEST(MechanismTube, SolveAndSetWriteTheCornerAnglesBack)
{
    {
        // Inputs at right angles: every f2 becomes the mean plus pi/2, pi.
        Tube t(half_pi);
        tube_mechanism_solve(&t.d, t.m);
        EXPECT_EQ(t.m->solved, 1);
        for (int k = 0; k < 4; k++) {
            EXPECT_FLOAT_EQ(t.f[k][2].bend_angle, pi) << k;
            EXPECT_EQ(t.f[k][0].bend_angle, t.m->corners[k].apex_angle) << k;
            EXPECT_EQ(t.f[k][1].bend_angle, t.m->corners[k].edge_angle2) << k;
            EXPECT_EQ(t.f[k][3].bend_angle, t.m->corners[k].edge_angle1) << k;
            for (int i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(t.m->points[4 * k + i].z)) << k;
        }
    }
    {
        Tube t(2.0f);
        tube_mechanism_solve(&t.d, t.m);
        for (int k = 0; k < 4; k++) {
            const float mean = (t.m->corners[(k + 1) % 4].alpha + t.m->corners[k].beta) / 2;
            EXPECT_FLOAT_EQ(t.f[k][2].bend_angle, mean + half_pi) << k;
        }
        // Setting an input fold re-solves its corner; f2 becomes pi minus the mean.
        zlinknode list{&t.d, &t.f[1][3], nullptr, nullptr};
        EXPECT_EQ(tube_fold_set(&list, t.m, 1.9f), 1);
        EXPECT_FLOAT_EQ(t.m->corners[1].alpha, pi - 1.9f);
        for (int k = 0; k < 4; k++) {
            const float mean = (t.m->corners[(k + 1) % 4].alpha + t.m->corners[k].beta) / 2;
            EXPECT_FLOAT_EQ(t.f[k][2].bend_angle, pi - mean) << k;
        }
        zfold stranger{};
        zlinknode none{&t.d, &stranger, nullptr, nullptr};
        EXPECT_EQ(tube_fold_set(&none, t.m, 1.0f), 0);
    }
}

// One corner worked by hand at alpha = pi/3, beta = pi/4: e = 1/4, h = 1/2,
// l = -2 (e sb + h sa), m = sb^2 e + h, D = l^2 - 4 m (h + e - 2 e h), the
// apex (x, y, z) from z = (sqrt D - l) / 2m, and the three angles at the
// half apex and at the two edge ends.
TEST(MechanismTube, CornerWorkedByHand)
{
    zmechanismcorner c{};
    corner_solve(1.0471976f, 0.7853982f, &c);
    EXPECT_NEAR(c.apex.x, -0.25808994f, 1e-5f);
    EXPECT_NEAR(c.apex.y, 0.06899024f, 1e-5f);
    EXPECT_NEAR(c.apex.z, 1.36543009f, 1e-5f);
    EXPECT_NEAR(c.apex_angle, -1.43147112f, 1e-5f);
    EXPECT_NEAR(c.edge_angle1, 1.64664750f, 1e-5f);
    EXPECT_NEAR(c.edge_angle2, 1.29639568f, 1e-5f);
    EXPECT_NEAR(c.edge1.x, 0.5f, 1e-6f);
    EXPECT_NEAR(c.edge2.z, 0.70710678f, 1e-6f);
}

// The unsigned angle at b: a right angle, a straight line, and a zero
// vector (left unnormalised) giving 0.
TEST(MechanismTube, AngleAtVertex)
{
    const zcoord3 o{0, 0, 0}, x{3, 0, 0}, y{0, 0.5f, 0}, mx{-2, 0, 0};
    EXPECT_NEAR(angle_at_vertex(&x, &o, &y), half_pi, 1e-6f);
    EXPECT_NEAR(angle_at_vertex(&x, &o, &mx), 3.1415927f, 1e-6f);
    EXPECT_EQ(angle_at_vertex(&x, &o, &o), 0.0f);
}

TEST(MechanismTube, SteepCornerWorkedByHand)
{
    // alpha = 1.2, beta = 1: e = cos^2 1.2, h = cos^2 1, l = -2 (e sin 1 +
    // h sin 1.2), m = sin^2 1 e + h, D = 0.0518794 > 0, z = (sqrt D - l) / 2m
    // = 1.289845, x = (1 - z sin 1.2) / cos 1 = -0.374210,
    // y = (1 - z sin 1) / cos 1.2 = -0.235589; the apex half-angle gives
    // -1.015664, the edge angles 1.290664 and 1.175223.
    zmechanismcorner k{};
    corner_solve(1.2f, 1.0f, &k);
    EXPECT_NEAR(k.apex.x, -0.374210f, 2e-5f);
    EXPECT_NEAR(k.apex.y, -0.235589f, 2e-5f);
    EXPECT_NEAR(k.apex.z, 1.289845f, 2e-5f);
    EXPECT_NEAR(k.apex_angle, -1.015664f, 2e-5f);
    EXPECT_NEAR(k.edge_angle1, 1.290664f, 2e-5f);
    EXPECT_NEAR(k.edge_angle2, 1.175223f, 2e-5f);
    EXPECT_FLOAT_EQ(k.edge1.x, std::cos(1.2f));
    EXPECT_FLOAT_EQ(k.edge2.z, std::sin(1.0f));
}
