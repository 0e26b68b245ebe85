// How far the pieces a cubic was converted into lie from it, worked out in
// double from the pieces' ends, centres and sweeps apart from the conversion:
// points along every piece to the curve and points of the curve to the
// nearest piece, counted against the tolerance the exported conversion
// promises. Shared by the benchmarks that convert cubics to arcs.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace piece_check {

struct dpoint {
    double x, y;
};

// A cubic: start, first control, second control, end.
struct dcubic {
    dpoint p[4];
};

// A piece: a line (radius below 0 or no sweep) or an arc turning by sweep
// about the centre from its start.
struct dpiece {
    dpoint s, e, c;
    double radius, sweep;
};

inline dpoint cubic_at(const dcubic& c, double t)
{
    const double u = 1.0 - t, b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * c.p[0].x + b1 * c.p[1].x + b2 * c.p[2].x + b3 * c.p[3].x,
            b0 * c.p[0].y + b1 * c.p[1].y + b2 * c.p[2].y + b3 * c.p[3].y};
}

// The point a fraction f along a piece: along its line, or turned about its
// centre from its start by f of its sweep.
inline dpoint piece_at(const dpiece& g, double f)
{
    if (g.radius < 0.0 || g.sweep == 0.0)
        return {g.s.x + f * (g.e.x - g.s.x), g.s.y + f * (g.e.y - g.s.y)};
    const double a = std::atan2(g.s.y - g.c.y, g.s.x - g.c.x) + f * g.sweep;
    return {g.c.x + g.radius * std::cos(a), g.c.y + g.radius * std::sin(a)};
}

// Distance from q to the cubic, or a bound on it at or below the tolerance:
// the nearest of the samples when that is within the tolerance, else a
// golden-section search about every sample that could lie next to the
// nearest point (within the largest step between samples of the nearest
// sample), since a loop of the curve may pass near q twice.
inline double curve_distance(const dcubic& c, const std::vector<dpoint>& samples, double step, double tol, dpoint q)
{
    auto d2 = [&](dpoint p) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); };
    double best2 = 1e300;
    for (const dpoint& p : samples)
        best2 = std::min(best2, d2(p));
    const double best = std::sqrt(best2);
    if (best <= tol)
        return best;
    const double reach2 = (best + step) * (best + step);
    const double n = static_cast<double>(samples.size() - 1);
    const double g = 0.6180339887498949;
    double out2 = best2;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (d2(samples[i]) > reach2)
            continue;
        double lo = std::max(0.0, (i - 1.0) / n), hi = std::min(1.0, (i + 1.0) / n);
        for (int k = 0; k < 40; ++k) {
            const double t1 = hi - g * (hi - lo), t2 = lo + g * (hi - lo);
            if (d2(cubic_at(c, t1)) < d2(cubic_at(c, t2)))
                hi = t2;
            else
                lo = t1;
        }
        out2 = std::min(out2, d2(cubic_at(c, 0.5 * (lo + hi))));
    }
    return std::sqrt(out2);
}

// Distance from q to a piece: to the nearest point of its line, or of its
// arc when q's direction from the centre lies within the sweep, else to the
// nearer end.
inline double piece_distance(const dpiece& g, dpoint q)
{
    if (g.radius < 0.0 || g.sweep == 0.0) {
        const double dx = g.e.x - g.s.x, dy = g.e.y - g.s.y, l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((q.x - g.s.x) * dx + (q.y - g.s.y) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(q.x - g.s.x - t * dx, q.y - g.s.y - t * dy);
    }
    const double a0 = std::atan2(g.s.y - g.c.y, g.s.x - g.c.x);
    double turn = std::atan2(q.y - g.c.y, q.x - g.c.x) - a0;
    const double two_pi = 6.283185307179586;
    if (g.sweep < 0.0)
        turn = -turn;
    turn = std::fmod(std::fmod(turn, two_pi) + two_pi, two_pi);
    if (turn <= std::fabs(g.sweep))
        return std::fabs(std::hypot(q.x - g.c.x, q.y - g.c.y) - g.radius);
    return std::min(std::hypot(q.x - g.s.x, q.y - g.s.y), std::hypot(q.x - g.e.x, q.y - g.e.y));
}

// The tolerance the exported conversion promises: 0.0635, or for a cubic
// whose ends lie closer than 6 the share of it that the chord is of 6, but
// not below 0.01.
inline double promised_tolerance(const dcubic& c)
{
    const double chord = std::hypot(c.p[3].x - c.p[0].x, c.p[3].y - c.p[0].y);
    return chord < 6.0 ? std::max(0.0635 * chord / 6.0, 0.01) : 0.0635;
}

struct tally {
    long cubics = 0;
    long pieces = 0;
    long over = 0;          // pieces with a point farther than the tolerance from their curve
    long curve_over = 0;    // cubics with a point farther than the tolerance from every piece
    long over_many = 0;     // of the pieces over, those of cubics cut into 30 pieces or more
    double worst = 0.0;     // the largest distance as a fraction of the cubic's tolerance (within it, a bound)
    double worst_few = 0.0; // the same over cubics of fewer than 30 pieces
    long first_over = -1;   // index of the first cubic with a piece over (-1: none)
};

// Measures the pieces of one cubic (the index-th) both ways and adds them to the tally.
inline void measure(const dcubic& c, const std::vector<dpiece>& mine, long index, tally& out)
{
    const double tol = promised_tolerance(c);
    std::vector<dpoint> samples(257);
    double step = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = cubic_at(c, static_cast<double>(i) / (samples.size() - 1));
        if (i > 0)
            step = std::max(step, std::hypot(samples[i].x - samples[i - 1].x, samples[i].y - samples[i - 1].y));
    }
    ++out.cubics;
    const bool many = mine.size() >= 30;
    for (const dpiece& g : mine) {
        double far = 0.0;
        for (int k = 0; k <= 16; ++k)
            far = std::max(far, curve_distance(c, samples, step, tol, piece_at(g, k / 16.0)));
        ++out.pieces;
        if (far > tol) {
            ++out.over;
            out.over_many += many;
            if (out.first_over < 0)
                out.first_over = index;
        }
        out.worst = std::max(out.worst, far / tol);
        if (!many)
            out.worst_few = std::max(out.worst_few, far / tol);
    }
    double far = 0.0;
    for (const dpoint& q : samples) {
        double near = 1e300;
        for (const dpiece& g : mine)
            near = std::min(near, piece_distance(g, q));
        far = std::max(far, near);
    }
    out.curve_over += far > tol;
    out.worst = std::max(out.worst, far / tol);
    if (!many)
        out.worst_few = std::max(out.worst_few, far / tol);
}

}  // namespace piece_check
