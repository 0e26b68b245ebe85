// Tests of the 3D vectors and rigid transforms: the hinge rotation against
// scipy's rotations on random axes, inversion round trips, the thresholds of
// the unit vectors, and the orthonormalisation of perturbed frames.

#include "kernel/fold3d/transform3d.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Answers of testdata/rotation_oracle.py (scipy, numpy), one per request.
std::vector<std::string> rotation_oracle(const std::vector<std::string>& requests)
{
    // A writable array, because mkstemp replaces the X's in place with the name it made.
    char path[] = "/tmp/kvd_rotation_oracle_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    for (const std::string& r : requests) text += r + "\n";
    // The whole text must go out in one write; a short write fails the test.
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    // Error output is joined to the answers, so that a Python failure arrives as lines and the
    // last one can be shown when the exit status is not 0.
    const std::string cmd =
        "/usr/bin/python3 " KVD_SOURCE_DIR "/kernel/fold3d/testdata/rotation_oracle.py < " + std::string(path) + " 2>&1";
    std::vector<std::string> lines;
    // If the pipe does not open, the result is empty and the callers' size checks fail.
    FILE* p = popen(cmd.c_str(), "r");
    if (p != nullptr) {
        // A line longer than the buffer would be split into several answers and upset the
        // one-per-request count.
        char buf[512];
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

// Row i, column j of the rotation part.
float at(const ztransform3d& m, int i, int j)
{
    // X, Y and Z are the columns, the images of the axes, so j picks the vector and i its
    // component.
    const zcoord3& c = j == 0 ? m.X : j == 1 ? m.Y : m.Z;
    return i == 0 ? c.x : i == 1 ? c.y : c.z;
}

// The translation is held to float precision at the size of the shifts.
void expect_identity(const ztransform3d& m, float tol, float shift_tol)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(at(m, i, j), i == j ? 1.0f : 0.0f, tol) << i << "," << j;
    EXPECT_NEAR(m.T.x, 0, shift_tol);
    EXPECT_NEAR(m.T.y, 0, shift_tol);
    EXPECT_NEAR(m.T.z, 0, shift_tol);
}

zcoord3 random_unit(std::mt19937& rng)
{
    // Three independent normal components favour no direction, so the axes spread evenly over the
    // sphere.
    std::normal_distribution<float> n(0, 1);
    zcoord3 u{n(rng), n(rng), n(rng)};
    vec3_normalize(&u);
    return u;
}

}  // namespace

TEST(Transform3d, HingeRotationAtFlatAndClosed)
{
    // Flat (pi) is the identity; closed (0) a half turn: u stays, the
    // perpendiculars flip. A vertical axis turns about y in its own sense.
    struct Case {
        // The axis must be of unit length, as the hinge rotation does not normalise it.
        zcoord3 u;
        float theta;
        zcoord3 v, image;
    };
    // Makes (s, 0, s) a unit vector, since 0.5 + 0.5 = 1.
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 1}, geom_pi, {1, 2, 3}, {1, 2, 3}},
        {{s, 0, s}, geom_pi, {1, 2, 3}, {1, 2, 3}},
        {{0, 0, 1}, 0, {1, 2, 3}, {-1, -2, 3}},
        {{1, 0, 0}, 0, {1, 2, 3}, {1, -2, -3}},
        {{0, 1, 0}, geom_pi + geom_half_pi, {1, 0, 0}, {0, 0, -1}},   // +90 about +y
        {{0, -1, 0}, geom_pi + geom_half_pi, {1, 0, 0}, {0, 0, 1}},   // +90 about -y
    };
    for (const Case& c : cases) {
        ztransform3d r;
        matrix3x4_hinge_rotation(&c.u, c.theta, &r);
        zcoord3 out;
        matrix3x4_apply_point(&c.v, &r, &out);
        EXPECT_NEAR(out.x, c.image.x, 1e-5f);
        EXPECT_NEAR(out.y, c.image.y, 1e-5f);
        EXPECT_NEAR(out.z, c.image.z, 1e-5f);
        // Compared exactly, because the plain hinge rotation sets the translation to zero and does
        // not compute it.
        EXPECT_EQ(r.T.x, 0);
    }
    // Rotating about a line through P keeps P.
    const zcoord3 u{0, 0, 1}, p{5, -2, 1};
    ztransform3d r;
    // The angle 1 means a turn by 1 - pi, about -2.14, so P would move if the translation did not
    // bring it back.
    matrix3x4_hinge_rotation_at(&u, 1.0f, &p, &r);
    zcoord3 out;
    matrix3x4_apply_point(&p, &r, &out);
    EXPECT_NEAR(out.x, 5, 1e-5f);
    EXPECT_NEAR(out.y, -2, 1e-5f);
    EXPECT_NEAR(out.z, 1, 1e-5f);
}

TEST(Transform3d, HingeRotationAgreesWithScipy)
{
    // A fixed seed repeats the same cases on each run with the same library.
    std::mt19937 rng(82);
    std::uniform_real_distribution<float> angle(-geom_pi, geom_pi);
    std::vector<zcoord3> axes;
    std::vector<float> thetas;
    std::vector<std::string> requests;
    for (int i = 0; i < 1000; i++) {
        zcoord3 u = random_unit(rng);
        // Ten of the thousand axes are vertical, five up and five down, to reach the branch below
        // hinge_vertical_min that random axes would hardly hit.
        if (i % 100 == 0) u = {0, i % 200 == 0 ? 1.0f : -1.0f, 0};   // vertical axes too
        const float theta = angle(rng);
        axes.push_back(u);
        thetas.push_back(theta);
        char req[160];
        // Nine significant digits are enough to give a float back exactly, so both sides work on
        // the same input.
        std::snprintf(req, sizeof req, "H %.9g %.9g %.9g %.9g", u.x, u.y, u.z, theta);
        requests.push_back(req);
    }
    const std::vector<std::string> answers = rotation_oracle(requests);
    // Must stop the test here, since the loop indexes the answers by request.
    ASSERT_EQ(answers.size(), axes.size());
    for (size_t k = 0; k < axes.size(); k++) {
        double e[9];
        ASSERT_EQ(std::sscanf(answers[k].c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &e[0], &e[1], &e[2], &e[3],
                              &e[4], &e[5], &e[6], &e[7], &e[8]),
                  9)
            << answers[k];
        ztransform3d r;
        matrix3x4_hinge_rotation(&axes[k], thetas[k], &r);
        // The nine numbers are read row by row, so entry (1, 2) is e[5].
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) ASSERT_NEAR(at(r, i, j), e[3 * i + j], 2e-6) << "case " << k;
    }
}

TEST(Transform3d, RigidInverseRoundTripsEitherWay)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-geom_pi, geom_pi), shift(-500, 500);
    for (int i = 0; i < 200; i++) {
        const zcoord3 u = random_unit(rng), p{shift(rng), shift(rng), shift(rng)};
        ztransform3d m, inv, a, b;
        matrix3x4_hinge_rotation_at(&u, angle(rng), &p, &m);
        // Adds a shift that does not come from the hinge, so the inverse is tried on a general
        // translation too.
        m.T.x += shift(rng);
        matrix3x4_invert_rigid(&m, &inv);
        matrix3x4_multiply(&m, &inv, &a);
        matrix3x4_multiply(&inv, &m, &b);
        // Translations can pass 1000, where neighbouring floats lie about 1.2e-4 apart, hence the
        // much wider limit for T than for the rotation.
        expect_identity(a, 2e-6f, 2e-3f);
        expect_identity(b, 2e-6f, 2e-3f);
    }
    // multiply is "b after a".
    ztransform3d shift_x, turn, out;
    matrix3x4_identity(&shift_x)->T = {1, 0, 0};
    const zcoord3 z{0, 0, 1};
    matrix3x4_hinge_rotation(&z, geom_pi + geom_half_pi, &turn);
    // The origin goes to (1, 0, 0) by the shift and then to (0, 1, 0) by the quarter turn. In the
    // other order it would end at (1, 0, 0).
    matrix3x4_multiply(&shift_x, &turn, &out);
    const zcoord3 origin{0, 0, 0};
    zcoord3 image;
    matrix3x4_apply_point(&origin, &out, &image);
    EXPECT_NEAR(image.x, 0, 1e-6f);
    EXPECT_NEAR(image.y, 1, 1e-6f);
    // The flat point is the point at z = 0.
    const zcoord_tag q{3, -4};
    const zcoord3 q3{3, -4, 0};
    zcoord3 f, g;
    matrix3x4_apply_flat_point(&q, &out, &f);
    matrix3x4_apply_point(&q3, &out, &g);
    // Exact equality holds because a z of 0 adds nothing to the sums.
    EXPECT_EQ(f.x, g.x);
    EXPECT_EQ(f.y, g.y);
    EXPECT_EQ(f.z, g.z);
}

TEST(Transform3d, UnitVectorThresholds)
{
    const zcoord3 a{1, 1, 1};
    // The difference is about 5e-7, below vec3_between_unit_min, so it must not be divided.
    zcoord3 b{1 + 5e-7f, 1, 1}, out;
    const float d = vec3_unit_between(&a, &b, &out);
    EXPECT_LT(d, 1e-6f);
    EXPECT_FLOAT_EQ(out.x, b.x - a.x);   // the raw difference is kept
    const zcoord3 o{0, 0, 0}, c{2e-6f, 0, 0};
    // Above the limit the vector is divided, yet the return value is still the length before the
    // division.
    EXPECT_FLOAT_EQ(vec3_unit_between(&o, &c, &out), 2e-6f);
    EXPECT_FLOAT_EQ(out.x, 1);
    zcoord3 tiny{1e-7f, 0, 0};
    EXPECT_FLOAT_EQ(vec3_normalize(&tiny), 1e-7f);
    EXPECT_FLOAT_EQ(tiny.x, 1e-7f);      // exactly 1e-7 stays unnormalised
    // The cross product has length 1e-7, right at vec3_unit_min; had it been divided, out.z would
    // be 1.
    const zcoord3 x{1e-4f, 0, 0}, y{0, 1e-3f, 0};
    EXPECT_FLOAT_EQ(vec3_cross_unit(&x, &y, &out), 1e-7f);
    EXPECT_FLOAT_EQ(out.z, 1e-7f);
    const zcoord3 p{1, 2, 3}, q{3, 2, 1};
    // The weight t belongs to the first point: 1 gives p and 0 gives q.
    vec3_lerp(&p, &q, 1, &out);
    EXPECT_EQ(out.x, 1);
    vec3_lerp(&p, &q, 0, &out);
    EXPECT_EQ(out.x, 3);
}

TEST(Transform3d, OrthonormalizeRepairsPerturbedRotations)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> angle(-geom_pi, geom_pi), jitter(-0.04f, 0.04f);
    std::vector<ztransform3d> frames;
    std::vector<std::string> requests;
    for (int i = 0; i < 300; i++) {
        const zcoord3 u = random_unit(rng);
        ztransform3d m;
        matrix3x4_hinge_rotation(&u, angle(rng), &m);
        // Walks the nine rotation floats as one run from X.x to Z.z; T follows them and is not
        // disturbed.
        float* f = &m.X.x;
        for (int k = 0; k < 9; k++) f[k] += jitter(rng);
        m.T = {10, -20, 30};
        matrix3x4_orthonormalize(&m);
        // Compared exactly, as the repair must not touch the translation.
        EXPECT_EQ(m.T.x, 10);
        EXPECT_EQ(m.T.y, -20);
        EXPECT_EQ(m.T.z, 30);
        frames.push_back(m);
        char req[400];
        // The columns are written out row by row, the order in which the hinge answers are read as
        // well.
        std::snprintf(req, sizeof req, "D %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g", at(m, 0, 0), at(m, 0, 1),
                      at(m, 0, 2), at(m, 1, 0), at(m, 1, 1), at(m, 1, 2), at(m, 2, 0), at(m, 2, 1), at(m, 2, 2));
        requests.push_back(req);
    }
    const std::vector<std::string> answers = rotation_oracle(requests);
    ASSERT_EQ(answers.size(), frames.size());
    for (const std::string& a : answers) {
        double det = 0, err = 1;
        ASSERT_EQ(std::sscanf(a.c_str(), "%lf %lf", &det, &err), 2) << a;
        // A determinant of +1 rules out a mirrored frame, whose axes could also be perpendicular
        // and of unit length.
        EXPECT_NEAR(det, 1.0, 1e-5);
        EXPECT_LT(err, 1e-5);
    }
    // An exact rotation comes back unchanged.
    const zcoord3 u{0.6f, 0, 0.8f};
    ztransform3d m, kept;
    matrix3x4_hinge_rotation(&u, 1.2f, &m);
    kept = m;
    // Row lengths and quotients are computed afresh even for a good frame, so the entries may
    // differ by rounding.
    matrix3x4_orthonormalize(&m);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(at(m, i, j), at(kept, i, j), 1e-6f);
}

TEST(Transform3d, OrthonormalizeLeavesAFrameWithoutFirstRow)
{
    // The first components of X, Y and Z are all 0, so the first row has no length and the routine
    // must return before dividing by it.
    ztransform3d m{{0, 1, 0}, {0, 0, 2}, {0, 3, 0}, {4, 5, 6}};
    const ztransform3d kept = m;
    matrix3x4_orthonormalize(&m);
    const float* a = &m.X.x;
    const float* b = &kept.X.x;
    // Twelve floats cover the three axes and the translation, so a partial change would show as
    // well.
    for (int k = 0; k < 12; k++) {
        EXPECT_FALSE(std::isnan(a[k]));
        EXPECT_EQ(a[k], b[k]);
    }
}

TEST(Transform3d, RotateColumnsAndPlanarVector)
{
    // Each axis has its own length and direction, so a single component tells where it went.
    ztransform3d m{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {7, 8, 9}};
    matrix3x4_rotate_columns(1, &m);
    EXPECT_EQ(m.X.y, 2);
    EXPECT_EQ(m.Z.x, 1);
    // Mode 2 undoes mode 1, which the orthonormalisation relies on when it turns the axes back.
    matrix3x4_rotate_columns(2, &m);
    EXPECT_EQ(m.X.x, 1);
    EXPECT_EQ(m.Z.z, 3);
    // A mode other than 1 or 2 leaves the axes as they are, and no mode moves T.
    matrix3x4_rotate_columns(5, &m);
    EXPECT_EQ(m.Y.y, 2);
    EXPECT_EQ(m.T.x, 7);
    const ztransform_tag t{100, 200, 1, 2, 3, 4};
    const zcoord_tag v{1, 1};
    zcoord_tag out;
    // The 100 and 200 are the shift and must stay out of the result: 1 + 2 = 3 and 3 + 4 = 7.
    xform_apply_vector(&v, &t, &out);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, 7);
}
