// Tests of curved-crease bending: the degree-four vertex solver against the
// closure of its rotations, and the bent crease paths against what a bend
// must keep (segment lengths, the fixed side's angles, plane ruling quads).

#include "kernel/fold/curved_bend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr float pi = geom_pi;

struct vec {
    double x, y, z;
};
vec operator-(vec a, vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dotv(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec crossv(vec a, vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double lenv(vec a) { return std::sqrt(dotv(a, a)); }
vec of(const zcoord3& p) { return {p.x, p.y, p.z}; }
vec of(const zcoord_tag& p) { return {p.x, p.y, 0}; }
double angle_between(vec a, vec b) { return std::acos(std::clamp(dotv(a, b) / (lenv(a) * lenv(b)), -1.0, 1.0)); }

// Rotation matrix about a unit axis, row-major.
struct mat {
    double m[3][3];
};
mat rotation(vec k, double psi)
{
    const double c = std::cos(psi), s = std::sin(psi), t = 1 - c;
    return {{{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
             {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
             {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}}};
}
mat operator*(const mat& a, const mat& b)
{
    mat r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// A crease of count vertices from a point function, with rulings from a
// direction function per side; the record and its arrays come from the heap
// as the curved-face code makes them.
struct CurvedFold {
    zcurvedfold* rec = curvedfold_new();
    ~CurvedFold() { curvedfold_free(&rec); }

    void path(int i, int count, const std::function<zcoord_tag(int)>& point,
              const std::function<zcoord_tag(int)>& ruling1, const std::function<zcoord_tag(int)>& ruling2)
    {
        zcurvedpath& p = rec->path[i];
        p.count = p.capacity = count;
        p.vertices = static_cast<zcurvedvertex*>(std::calloc(count, sizeof(zcurvedvertex)));
        for (int k = 0; k < count; k++) {
            p.vertices[k].point = point(k);
            p.vertices[k].ruling1 = ruling1(k);
            p.vertices[k].ruling2 = ruling2(k);
        }
        rec->path_count = std::max(rec->path_count, i + 1);
    }
    zcurvedvertex& v(int path, int k) { return rec->path[path].vertices[k]; }
};

zcoord_tag dir(double angle) { return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))}; }

// An arc of radius 40 from angle 0.2 to 1.6 with rulings leaning from the
// radial direction by a little that changes along the path: side 1 inward,
// side 2 outward.
void arc_path(CurvedFold& f, int path, int count, double from = 0.2, double to = 1.6)
{
    const auto t = [=](int k) { return from + (to - from) * k / (count - 1); };
    f.path(
        path, count, [&](int k) { return zcoord_tag{static_cast<float>(40 * std::cos(t(k))), static_cast<float>(40 * std::sin(t(k)))}; },
        [&](int k) { return dir(t(k) + pi + 0.3 * std::sin(0.7 * k)); },
        [&](int k) { return dir(t(k) - 0.25 * std::cos(0.5 * k)); });
}

// Which side (0 side 1, 1 side 2) stays fixed in the pass that places vertex
// k of path 0 (pass 1 also places path 1).
int fixed_side(CurvedFold& f, int path, int k)
{
    const zcurvedpath& p = f.rec->path[0];
    const int s = f.rec->path_count == 2 ? p.count - 1 : p.count / 2;
    const zcoord_tag a = p.vertices[s].point, b = p.vertices[s - 1].point;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const zcoord_tag r = p.vertices[s].ruling1;
    const bool flag = dx * r.y - dy * r.x >= 0;
    const bool pass0 = path == 0 && k < s;
    return pass0 ? (flag ? 1 : 0) : (flag ? 0 : 1);
}

vec ruling3(const zcurvedvertex& v, int side) { return of(side == 0 ? v.ruling1_3d : v.ruling2_3d); }
vec ruling2(const zcurvedvertex& v, int side) { return of(side == 0 ? v.ruling1 : v.ruling2); }

// The vertices of path 0, then path 1 (its first vertex lies on path 0's last).
std::vector<zcurvedvertex*> crease(CurvedFold& f)
{
    std::vector<zcurvedvertex*> out;
    for (int i = 0; i < f.rec->path_count; i++)
        for (int k = 0; k < f.rec->path[i].count; k++) out.push_back(&f.v(i, k));
    return out;
}

// Checks what any bend keeps along a run of consecutive crease vertices:
// flat segment lengths, the angles between the fixed side's ruling and both
// crease segments at each vertex, and a plane quad between consecutive
// rulings of each side and the segment.
void expect_run_keeps_flat_measures(const std::vector<zcurvedvertex*>& c, const std::vector<int>& fixed)
{
    for (size_t k = 0; k < c.size(); k++) {
        for (int side = 0; side < 2; side++) EXPECT_NEAR(lenv(ruling3(*c[k], side)), 1.0, 1e-4) << k;
        for (const long j : {static_cast<long>(k) - 1, static_cast<long>(k) + 1}) {
            if (j < 0 || j >= static_cast<long>(c.size())) continue;
            const vec seg3 = of(c[j]->position) - of(c[k]->position);
            const vec seg2 = of(c[j]->point) - of(c[k]->point);
            EXPECT_NEAR(lenv(seg3), lenv(seg2), 1e-4) << "segment at " << k;
            const int s = fixed[k];
            EXPECT_NEAR(angle_between(ruling3(*c[k], s), seg3), angle_between(ruling2(*c[k], s), seg2), 1e-4)
                << "fixed-side angle at " << k << " towards " << j;
        }
        if (k + 1 < c.size()) {
            const vec seg = of(c[k + 1]->position) - of(c[k]->position);
            for (int side = 0; side < 2; side++) {
                const double vol = dotv(crossv(ruling3(*c[k], side), ruling3(*c[k + 1], side)), seg) / lenv(seg);
                EXPECT_NEAR(vol, 0.0, 1e-4) << "quad of side " << side + 1 << " at " << k;
            }
        }
    }
}

// Path 0 as one run; with two paths also the run from path 0's last-but-one
// vertex into path 1, whose first rulings are carried over from there.
void expect_bend_keeps_flat_measures(CurvedFold& f)
{
    std::vector<zcurvedvertex*> run;
    std::vector<int> fixed;
    const int n0 = f.rec->path[0].count;
    for (int k = 0; k < n0; k++) {
        run.push_back(&f.v(0, k));
        fixed.push_back(fixed_side(f, 0, k));
    }
    expect_run_keeps_flat_measures(run, fixed);
    // The first step of each pass starts from the fold's own angle: there the
    // vertex is solved as it is and the moving side keeps its angle too.
    const int s = f.rec->path_count == 2 ? n0 - 1 : n0 / 2;
    const auto expect_moving_angle = [&](const zcurvedvertex& v, const zcurvedvertex& next, int side) {
        EXPECT_NEAR(angle_between(ruling3(v, side), of(next.position) - of(v.position)),
                    angle_between(ruling2(v, side), of(next.point) - of(v.point)), 1e-4);
    };
    expect_moving_angle(f.v(0, s - 1), f.v(0, s - 2), 1 - fixed_side(f, 0, s - 1));
    if (f.rec->path_count < 2)
        expect_moving_angle(f.v(0, s), f.v(0, s + 1), 1 - fixed_side(f, 0, s));
    else
        expect_moving_angle(f.v(1, 0), f.v(1, 1), 1 - fixed_side(f, 1, 0));
    if (f.rec->path_count < 2) return;
    run.assign(1, &f.v(0, n0 - 2));
    fixed.assign(1, fixed_side(f, 0, n0 - 2));
    for (int k = 0; k < f.rec->path[1].count; k++) {
        run.push_back(&f.v(1, k));
        fixed.push_back(fixed_side(f, 1, k));
    }
    expect_run_keeps_flat_measures(run, fixed);
}

TEST(CurvedBend, ClampedArcCosines)
{
    struct {
        float x, plain, least;
    } cases[] = {{1.2f, 0, 1e-5f}, {1.0f, 0, 1e-5f}, {-3.0f, pi, pi}, {-1.0f, pi, pi},
                 {0.0f, pi / 2, pi / 2}, {0.99999999f, 0, 1e-5f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(acos_clamped(c.x), c.plain) << c.x;
        EXPECT_FLOAT_EQ(acos_clamped_min(c.x), c.least) << c.x;
    }
}

// Four right-angled sectors: a hinge along creases 0 and 2.
TEST(CurvedBend, SolverOfAStraightVertexFoldsTheOppositeCreaseAlone)
{
    const float sines[4] = {1, 1, 1, 1}, cosines[4] = {0, 0, 0, 0};
    for (const float a : {2.0f, 0.5f, -1.0f, -2.9f}) {
        float angles[4] = {a, 0, 0, 0};
        ASSERT_EQ(vertex4_solve(sines, cosines, angles), 1) << a;
        EXPECT_NEAR(angles[0], a, 0);
        EXPECT_NEAR(std::cos(angles[1]), -1.0, 1e-6) << a;
        EXPECT_NEAR(angles[2], a, 1e-5) << a;
        EXPECT_NEAR(std::cos(angles[3]), -1.0, 1e-6) << a;
    }
}

TEST(CurvedBend, SolverRefusesAVertexFoldedFlatOrShut)
{
    const float sines[4] = {0.8f, 0.9f, 0.7f, 0.6f}, cosines[4] = {-0.6f, 0.43589f, -0.71414f, 0.8f};
    for (const float a : {0.0f, 0.0005f, pi, pi - 0.0009f, -pi}) {
        float angles[4] = {a, 7, 7, 7};
        EXPECT_EQ(vertex4_solve(sines, cosines, angles), 0) << a;
        EXPECT_EQ(angles[0], a);
        EXPECT_EQ(angles[1], pi);
        EXPECT_EQ(angles[2], a);
        EXPECT_EQ(angles[3], pi);
    }
    // Two creases running together leave no sector to turn.
    const float flat_sines[4] = {1, 0, 1, 0}, flat_cosines[4] = {0, -1, 0, -1};
    float angles[4] = {2.0f, 0, 0, 0};
    EXPECT_EQ(vertex4_solve(flat_sines, flat_cosines, angles), 0);
    EXPECT_EQ(angles[2], 2.0f);
}

// On crease-like vertices (creases 0 and 2 nearly opposite, a ruling on each
// side) the solved angles close: turning about the four flat creases by their
// angles' deviations from flat gives the identity.
TEST(CurvedBend, SolvedVerticesClose)
{
    std::mt19937 rng(89);
    std::uniform_real_distribution<double> bend(-0.5, 0.5), sector(0.35, 2.8), fold(0.3, 2.9), coin(-1, 1);
    int solved = 0;
    for (int trial = 0; trial < 400; trial++) {
        // Sectors between consecutive creases, counter-clockwise from crease 0.
        const double t0 = sector(rng);            // crease 0 to ruling 1
        const double t1 = pi + bend(rng) - t0;    // ruling 1 to crease 2: creases 0 and 2 nearly opposite
        const double t2 = sector(rng);            // crease 2 to ruling 3
        const double t3 = 2 * pi - t0 - t1 - t2;  // ruling 3 back to crease 0
        if (t1 < 0.2 || t3 < 0.2) continue;
        const double th[4] = {0, t0, t0 + t1, t0 + t1 + t2};
        float sines[4], cosines[4];
        const double sect[4] = {t0, t1, t2, t3};
        for (int i = 0; i < 4; i++) {
            sines[i] = static_cast<float>(std::sin(sect[i]));
            cosines[i] = static_cast<float>(std::cos(sect[i]));
        }
        const float a = static_cast<float>(fold(rng) * (coin(rng) < 0 ? -1 : 1));
        float angles[4] = {a, 0, 0, 0};
        if (!vertex4_solve(sines, cosines, angles)) continue;
        solved++;
        mat product = rotation({1, 0, 0}, 0);
        for (int i = 0; i < 4; i++)
            product = product * rotation({std::cos(th[i]), std::sin(th[i]), 0}, angles[i] - pi);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                ASSERT_NEAR(product.m[i][j], i == j ? 1.0 : 0.0, 1e-4)
                    << "trial " << trial << " a " << a << " sectors " << t0 << " " << t1 << " " << t2 << " " << t3;
    }
    EXPECT_GT(solved, 100);
}

TEST(CurvedBend, AtFlatTheCreaseKeepsItsFlatPlaceAndRulings)
{
    for (const int paths : {1, 2}) {
        CurvedFold f;
        arc_path(f, 0, 9, 0.2, 0.9);
        if (paths == 2) arc_path(f, 1, 8, 0.9, 1.6);
        curvedfold_bend_paths(f.rec, pi);
        for (int i = 0; i < paths; i++)
            for (int k = 0; k < f.rec->path[i].count; k++) {
                const zcurvedvertex& v = f.v(i, k);
                EXPECT_NEAR(v.position.x, v.point.x, 1e-4) << i << " " << k;
                EXPECT_NEAR(v.position.y, v.point.y, 1e-4);
                EXPECT_NEAR(v.position.z, 0, 1e-5);
                for (int side = 0; side < 2; side++) {
                    const vec r3 = ruling3(v, side), r2 = ruling2(v, side);
                    EXPECT_NEAR(r3.x, r2.x, 1e-5) << i << " " << k << " side " << side;
                    EXPECT_NEAR(r3.y, r2.y, 1e-5);
                    EXPECT_NEAR(r3.z, 0, 1e-5);
                }
            }
    }
}

// A straight crease with perpendicular rulings: a rigid hinge. The crease
// stays on its line, one side keeps its rulings and the other turns about
// the crease by the fold's angle.
TEST(CurvedBend, StraightCreaseFoldsLikeAHinge)
{
    for (const float theta : {pi / 2, 1.0f, 0.2f, 2.9f}) {
        CurvedFold f;
        f.path(
            0, 10, [](int k) { return zcoord_tag{3.0f + 2.5f * k, 1.0f}; }, [](int) { return zcoord_tag{0, 1}; },
            [](int) { return zcoord_tag{0, -1}; });
        curvedfold_bend_paths(f.rec, theta);
        // Walking from the middle towards vertex 0, side 1 lies on the right
        // of the walk and stays.
        for (int k = 0; k < 10; k++) {
            const zcurvedvertex& v = f.v(0, k);
            EXPECT_NEAR(v.position.x, v.point.x, 1e-4) << theta << " " << k;
            EXPECT_NEAR(v.position.y, 1.0, 1e-4);
            EXPECT_NEAR(v.position.z, 0, 1e-4);
            EXPECT_NEAR(v.ruling1_3d.x, 0, 1e-5);
            EXPECT_NEAR(v.ruling1_3d.y, 1, 1e-5);
            EXPECT_NEAR(v.ruling1_3d.z, 0, 1e-5);
            EXPECT_NEAR(v.ruling2_3d.x, 0, 1e-5);
            EXPECT_NEAR(v.ruling2_3d.y, std::cos(theta), 1e-5) << theta << " " << k;
            EXPECT_NEAR(v.ruling2_3d.z, std::sin(theta), 1e-5);
        }
        // A turn the other way mirrors the moving side in the board's plane.
        CurvedFold g;
        g.path(
            0, 10, [](int k) { return zcoord_tag{3.0f + 2.5f * k, 1.0f}; }, [](int) { return zcoord_tag{0, 1}; },
            [](int) { return zcoord_tag{0, -1}; });
        curvedfold_bend_paths(g.rec, -theta);
        EXPECT_NEAR(g.v(0, 7).ruling2_3d.z, -f.v(0, 7).ruling2_3d.z, 1e-6);
    }
}

TEST(CurvedBend, BentCreasesKeepTheirFlatMeasures)
{
    struct {
        int paths;
        int n0, n1;
        float theta;
    } cases[] = {{1, 12, 0, 1.9f}, {1, 13, 0, 0.7f}, {1, 12, 0, -1.1f}, {2, 9, 8, 2.2f}, {2, 6, 11, -0.8f},
                 {1, 150, 0, 1.4f}, {2, 80, 90, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "paths " << c.paths << " n " << c.n0 << "/" << c.n1 << " theta " << c.theta);
        CurvedFold f;
        if (c.paths == 1) {
            arc_path(f, 0, c.n0);
        } else {
            arc_path(f, 0, c.n0, 0.2, 0.9);
            arc_path(f, 1, c.n1, 0.9, 1.6);
        }
        curvedfold_bend_paths(f.rec, c.theta);
        expect_bend_keeps_flat_measures(f);
        // The crease really leaves the plane.
        double zmax = 0;
        for (const zcurvedvertex* v : crease(f)) zmax = std::max(zmax, std::fabs(double(v->position.z)));
        EXPECT_GT(zmax, 0.1);
        if (c.paths == 2) {
            const zcurvedvertex& last = f.v(0, c.n0 - 1);
            const zcurvedvertex& first = f.v(1, 0);
            EXPECT_EQ(first.position.x, last.position.x);
            EXPECT_EQ(first.position.y, last.position.y);
            EXPECT_EQ(first.position.z, last.position.z);
        }
    }
}

// A ruling parallel to the next crease segment spans no plane with it: the
// ruling at the next vertex keeps the one before, and nothing turns NaN.
TEST(CurvedBend, RulingAlongTheNextSegmentKeepsThePreviousRuling)
{
    CurvedFold f;
    arc_path(f, 0, 10);
    // Vertex 2 is walked towards vertex 1 (the start is vertex 5); its side-1
    // ruling points along that segment.
    zcurvedvertex& v2 = f.v(0, 2);
    const zcoord_tag to1{f.v(0, 1).point.x - v2.point.x, f.v(0, 1).point.y - v2.point.y};
    const float len = std::hypot(to1.x, to1.y);
    v2.ruling1 = {to1.x / len, to1.y / len};
    curvedfold_bend_paths(f.rec, 1.3f);
    EXPECT_EQ(f.v(0, 1).ruling1_3d.x, v2.ruling1_3d.x);
    EXPECT_EQ(f.v(0, 1).ruling1_3d.y, v2.ruling1_3d.y);
    EXPECT_EQ(f.v(0, 1).ruling1_3d.z, v2.ruling1_3d.z);
    for (const zcurvedvertex* v : crease(f))
        for (const float x : {v->position.x, v->position.y, v->position.z, v->ruling1_3d.x, v->ruling1_3d.z,
                              v->ruling2_3d.x, v->ruling2_3d.z})
            EXPECT_TRUE(std::isfinite(x));
}

TEST(CurvedBend, PathsTooShortOrMissingAreLeftAlone)
{
    CurvedFold f;
    arc_path(f, 0, 1);
    f.v(0, 0).position = {7, 8, 9};
    curvedfold_bend_paths(f.rec, 1.0f);
    EXPECT_EQ(f.v(0, 0).position.z, 9);
    curvedfold_bend_paths(nullptr, 1.0f);
    CurvedFold empty;
    curvedfold_bend_paths(empty.rec, 1.0f);
}

}  // namespace
