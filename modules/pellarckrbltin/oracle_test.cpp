// The plug-in's builtins against independent oracles: the deletion pass of
// "removedoublelines" on random rectangles with integer corners (some doubled,
// some sharing edges) keeps the length of GEOS's union of their edges, and the
// pieces "bezierarcs" gives for random cubics chain from start to end and lie
// within the kernel's tolerance of the rounded cubic, and it within theirs
// (both by brute-force sampling), also where the conversion reached its piece cap.

#include "modules/pellarckrbltin/ckr_fixture.h"

#include <fcntl.h>
#include <geos_c.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "modules/pellarckrbltin/ckr_values.h"

using namespace ckrtest;

namespace {

struct geos_scope {
    GEOSContextHandle_t h = GEOS_init_r();
    ~geos_scope() { GEOS_finish_r(h); }
};

struct rect {
    int x0, y0, x1, y1;
};

double union_length(GEOSContextHandle_t h, const std::vector<rect>& rects)
{
    std::vector<GEOSGeometry*> lines;
    for (const rect& r : rects) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 5, 2);
        const double xs[5] = {double(r.x0), double(r.x1), double(r.x1), double(r.x0), double(r.x0)};
        const double ys[5] = {double(r.y0), double(r.y0), double(r.y1), double(r.y1), double(r.y0)};
        for (unsigned i = 0; i < 5; ++i)
            GEOSCoordSeq_setXY_r(h, seq, i, xs[i], ys[i]);
        lines.push_back(GEOSGeom_createLineString_r(h, seq));
    }
    GEOSGeometry* all =
        GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
    GEOSGeometry* merged = GEOSUnaryUnion_r(h, all);
    double len = 0.0;
    GEOSLength_r(h, merged, &len);
    GEOSGeom_destroy_r(h, merged);
    GEOSGeom_destroy_r(h, all);
    return len;
}

// Random rectangles: fresh ones, exact twins of earlier ones, and
// neighbours whose left edge lies on an earlier one's right edge.
std::vector<rect> random_rects(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> pos(0, 60), size(1, 15), pick(0, 9);
    std::vector<rect> out;
    while (static_cast<int>(out.size()) < n) {
        const int kind = out.empty() ? 0 : pick(rng);
        if (kind < 5) {
            const int x = pos(rng), y = pos(rng);
            out.push_back({x, y, x + size(rng), y + size(rng)});
        } else {
            const rect& r = out[std::uniform_int_distribution<std::size_t>(0, out.size() - 1)(rng)];
            if (kind < 7) {
                out.push_back(r);
            } else {
                const int y = r.y0 + std::uniform_int_distribution<int>(-5, r.y1 - r.y0)(rng);
                out.push_back({r.x1, y, r.x1 + size(rng), y + size(rng)});
            }
        }
    }
    return out;
}

double length_of(const std::vector<contour>& cs)
{
    double len = 0.0;
    for (const contour& c : cs)
        for (const seg& s : c.segs) {
            EXPECT_EQ(s.kind, FSGM_LINE);
            len += std::hypot(double(s.ex) - s.sx, double(s.ey) - s.sy);
        }
    return len;
}

TEST_F(Module, DeletionPassKeepsTheUnionLengthOfRandomRectangles)
{
    geos_scope g;
    std::mt19937 rng(115);
    for (int trial = 0; trial < 12; ++trial) {
        const std::vector<rect> rects = random_rects(rng, 4 + trial * 3);
        std::vector<PLAX_obj*> objects;
        for (const rect& r : rects)
            objects.push_back(polyline_object({{float(r.x0), float(r.y0)},
                                               {float(r.x1), float(r.y0)},
                                               {float(r.x1), float(r.y1)},
                                               {float(r.x0), float(r.y1)},
                                               {float(r.x0), float(r.y0)}},
                                              true));
        const zvlobj got = call("removedoublelines", {group_value(objects), zvl_int_obj(0)});
        ASSERT_NE(got, zbltin_bad_args);
        EXPECT_NEAR(length_of(contours_of(got)), union_length(g.h, rects), 0.01) << "trial " << trial;
        zvl_runtime_end();
    }
}

// ---- Cubics ----

struct pt {
    double x, y;
};

pt cubic_at(const pt p[4], double t)
{
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y};
}

struct piece {
    bool arc;
    pt s, e, c;
    int clockwise;   // 1 clockwise, -1 counter-clockwise
};

double dist(pt a, pt b) { return std::hypot(a.x - b.x, a.y - b.y); }

double dist_to_segment(pt q, pt a, pt b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return dist(q, {a.x + t * dx, a.y + t * dy});
}

// Counter-clockwise angle from a to b in [0, 2 pi).
double ccw_angle(double a, double b)
{
    double d = std::fmod(b - a, 2 * M_PI);
    return d < 0 ? d + 2 * M_PI : d;
}

double dist_to_piece(pt q, const piece& p)
{
    if (!p.arc)
        return dist_to_segment(q, p.s, p.e);
    const double r = dist(p.s, p.c);
    const double as = std::atan2(p.s.y - p.c.y, p.s.x - p.c.x), ae = std::atan2(p.e.y - p.c.y, p.e.x - p.c.x);
    const double aq = std::atan2(q.y - p.c.y, q.x - p.c.x);
    // Walk the arc counter-clockwise from its first end.
    const double from = p.clockwise == 1 ? ae : as;
    double sweep = ccw_angle(from, p.clockwise == 1 ? as : ae);
    if (sweep < 1e-12)
        sweep = 2 * M_PI;
    if (ccw_angle(from, aq) <= sweep)
        return std::fabs(dist(q, p.c) - r);
    return std::min(dist(q, p.s), dist(q, p.e));
}

pt piece_at(const piece& p, double t)
{
    if (!p.arc)
        return {p.s.x + t * (p.e.x - p.s.x), p.s.y + t * (p.e.y - p.s.y)};
    const double r = dist(p.s, p.c);
    const double as = std::atan2(p.s.y - p.c.y, p.s.x - p.c.x), ae = std::atan2(p.e.y - p.c.y, p.e.x - p.c.x);
    double sweep = p.clockwise == 1 ? -ccw_angle(ae, as) : ccw_angle(as, ae);
    if (std::fabs(sweep) < 1e-12)
        sweep = p.clockwise == 1 ? -2 * M_PI : 2 * M_PI;
    const double a = as + t * sweep;
    return {p.c.x + r * std::cos(a), p.c.y + r * std::sin(a)};
}

// Distance from q to the cubic: every sample that may lie beside the nearest
// point (within the largest step between samples of the nearest sample, for
// a loop may bring another part of the curve close), refined by
// golden-section search on both sides.
double dist_to_cubic(pt q, const pt c[4], const std::vector<pt>& samples)
{
    const int count = static_cast<int>(samples.size()) - 1;
    double best = 1e300, step = 0.0;
    for (int i = 0; i <= count; ++i) {
        best = std::min(best, dist(q, samples[i]));
        if (i > 0)
            step = std::max(step, dist(samples[i - 1], samples[i]));
    }
    double result = best;
    for (int i = 0; i <= count; ++i) {
        if (dist(q, samples[i]) > best + step)
            continue;
        double lo = std::max(0.0, (i - 1.0) / count), hi = std::min(1.0, (i + 1.0) / count);
        for (int it = 0; it < 50; ++it) {
            const double m1 = lo + (hi - lo) * 0.381966, m2 = lo + (hi - lo) * 0.618034;
            if (dist(q, cubic_at(c, m1)) < dist(q, cubic_at(c, m2)))
                hi = m2;
            else
                lo = m1;
        }
        result = std::min(result, dist(q, cubic_at(c, 0.5 * (lo + hi))));
    }
    return result;
}

// Stdout goes to /dev/null while it lives.
struct quiet_stdout {
    quiet_stdout()
    {
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

TEST_F(Module, BezierPiecesChainAndStayWithinTheToleranceOfTheCubic)
{
    std::mt19937 rng(1150);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), where(-100.0, 100.0), coin(0.0, 1.0);
    constexpr int cubics = 1000;
    constexpr int samples = 10000;
    int at_cap = 0;
    for (int n = 0; n < cubics; ++n) {
        // Small cubics (chords below 6) now and then, for the finer tolerance.
        const double scale = coin(rng) < 0.3 ? 0.5 + 2.5 * coin(rng) : 5.0 + 60.0 * coin(rng);
        const pt start{where(rng), where(rng)};
        double v[8];
        v[0] = start.x;
        v[1] = start.y;
        for (int k = 2; k < 8; k += 2) {
            v[k] = start.x + scale * unit(rng);
            v[k + 1] = start.y + scale * unit(rng);
        }
        zvlobj r;
        {
            quiet_stdout q;
            r = call("bezierarcs", {flt_obj(v[0]), flt_obj(v[1]), flt_obj(v[2]), flt_obj(v[3]), flt_obj(v[4]),
                                    flt_obj(v[5]), flt_obj(v[6]), flt_obj(v[7])});
        }
        ASSERT_EQ(zvl_type(r), ZVL_ARRAY) << "cubic " << n;
        // The rounded cubic: start, first control, second control, end.
        float f[8];
        for (int k = 0; k < 8; ++k)
            ASSERT_TRUE(ckr_round4(v[k], &f[k]));
        const pt c[4] = {{f[0], f[1]}, {f[4], f[5]}, {f[6], f[7]}, {f[2], f[3]}};
        const double chord = dist(c[0], c[3]);
        const double tol = chord < 6.0 ? std::max(chord * 0.0635 / 6.0, 0.01) : 0.0635;
        // The pieces are floats.
        const double slack = 2e-5;
        // At its piece cap the conversion no longer tests joints; the pieces
        // still hold the tolerance.
        const double handles = dist(c[0], c[1]) + dist(c[2], c[3]);
        const int cap = std::max(handles / tol > 30.0 ? 30 : static_cast<int>(handles / tol) + 1, 4);

        std::vector<piece> pieces;
        for (std::uint64_t i = 0; i < zvl_array_length(r); ++i) {
            const zvlobj* e = zvl_array_elements(zvl_array_elements(r)[i]);
            piece p{};
            p.arc = std::strcmp(zvl_string(e[0]), "A") == 0;
            p.s = {zvl_real(e[1]), zvl_real(e[2])};
            p.e = {zvl_real(e[3]), zvl_real(e[4])};
            if (p.arc) {
                p.c = {zvl_real(e[5]), zvl_real(e[6])};
                p.clockwise = static_cast<int>(zvl_int(e[7]));
            }
            pieces.push_back(p);
        }
        zvl_runtime_end();
        ASSERT_FALSE(pieces.empty()) << "cubic " << n;
        // Chained within the system's point tolerance (at a cusp a straight
        // piece runs between the farthest two of its three points).
        EXPECT_LT(dist(pieces.front().s, c[0]), 1e-4) << "cubic " << n;
        EXPECT_LT(dist(pieces.back().e, c[3]), 1e-4) << "cubic " << n;
        for (std::size_t i = 1; i < pieces.size(); ++i)
            EXPECT_LT(dist(pieces[i - 1].e, pieces[i].s), 0.005) << "cubic " << n << " piece " << i;
        if (static_cast<int>(pieces.size()) >= cap)
            ++at_cap;
        // Every sample of the cubic lies near some piece (the piece that
        // held the last sample is tried first) ...
        std::size_t last = 0;
        for (int i = 0; i <= samples; ++i) {
            const pt q = cubic_at(c, double(i) / samples);
            if (dist_to_piece(q, pieces[last]) <= tol + slack)
                continue;
            double d = 1e300;
            for (std::size_t k = 0; k < pieces.size(); ++k)
                if (dist_to_piece(q, pieces[k]) < d) {
                    d = dist_to_piece(q, pieces[k]);
                    last = k;
                }
            ASSERT_LE(d, tol + slack) << "cubic " << n << " at t " << double(i) / samples << " chord " << chord;
        }
        // ... and every piece near the cubic.
        std::vector<pt> coarse;
        for (int i = 0; i <= 400; ++i)
            coarse.push_back(cubic_at(c, i / 400.0));
        for (std::size_t k = 0; k < pieces.size(); ++k)
            for (int i = 0; i <= 20; ++i)
                ASSERT_LE(dist_to_cubic(piece_at(pieces[k], i / 20.0), c, coarse), tol + slack)
                    << "cubic " << n << " piece " << k << " chord " << chord;
    }
    RecordProperty("pieces_at_cap", at_cap);
}

}  // namespace
