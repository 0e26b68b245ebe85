// The intersection engine against exact and fine-grained references: random
// line/line, line/arc and arc/arc pairs against the exact circular kernel of
// CGAL (carrier meetings computed exactly, kept when inside both extents),
// and line/bezier and bezier/bezier pairs against the crossings of their
// 4,096-chord polylines. Pairs within 0.01 of a tangency or of an extent end,
// where the engine snaps and merges by design, are left out.

#include "kernel/geom/intersect.h"

#include <gtest/gtest.h>

#include <CGAL/Exact_circular_kernel_2.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

using namespace contour_test;

namespace {

using CK = CGAL::Exact_circular_kernel_2;
using ck_point = CK::Point_2;
using ck_line = CK::Line_2;
using ck_circle = CK::Circle_2;
using ck_arc_point = CK::Circular_arc_point_2;

// This is twice the engine's 0.005 tolerance, so a pair that stays in cannot change its answer by
// snapping or by the engine's extent tolerance.
constexpr double near_limit = 0.01;   // closer than this to a tangency or an end: left out
constexpr double two_pi = 6.283185307179586;

struct dpoint {
    double x, y;
};

// The length is at least 2, far above the 0.005 below which the engine answers -1. The oracle
// divides by the segment's length, so a zero length must not come out of here.
zgeomline_tag random_line(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0.0f, 30.0f);
    std::uniform_real_distribution<float> len(2.0f, 50.0f);
    std::uniform_real_distribution<float> ang(0.0f, 6.2831855f);
    const zcoord_tag p{pos(rng), pos(rng)};
    const float a = ang(rng), l = len(rng);
    const zcoord_tag q{p.x + l * std::cos(a), p.y + l * std::sin(a)};
    zgeomline_tag s{};
    seg_set_line(&s, &p, &q);
    return s;
}

// Fills the fields by hand, so start, end, sweep and length have to agree. The sign of the sweep
// gives the direction. Its size stays at or below about 6.0, under a full turn of 6.283, so a gap
// of about 0.28 radians is left between the end and the start.
zgeomline_tag random_arc(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0.0f, 60.0f);
    std::uniform_real_distribution<float> rad(1.0f, 30.0f);
    std::uniform_real_distribution<float> ang(0.0f, 6.2831855f);
    std::uniform_real_distribution<float> sw(0.2f, 6.0f);
    zgeomline_tag s{};
    s.radius = rad(rng);
    s.centre = {pos(rng), pos(rng)};
    const float a0 = ang(rng);
    s.sweep = (rng() & 1) ? sw(rng) : -sw(rng);
    s.start = {s.centre.x + s.radius * std::cos(a0), s.centre.y + s.radius * std::sin(a0)};
    s.end = {s.centre.x + s.radius * std::cos(a0 + s.sweep), s.centre.y + s.radius * std::sin(a0 + s.sweep)};
    s.length = std::fabs(s.sweep) * s.radius;
    return s;
}

bool is_arc(const zgeomline_tag& s)
{
    return s.radius > 0.0f;
}

// Going from float to double loses nothing, so the exact line passes through the very end points
// the engine gets.
ck_line carrier_line(const zgeomline_tag& s)
{
    return ck_line(ck_point(s.start.x, s.start.y), ck_point(s.end.x, s.end.y));
}

// The kernel's circle takes a squared radius. Squaring in the exact number type keeps the rounding
// of a double product out of the reference.
ck_circle carrier_circle(const zgeomline_tag& s)
{
    const double r = s.radius;
    return ck_circle(ck_point(s.centre.x, s.centre.y), CK::FT(r) * CK::FT(r));
}

// Position of a carrier point along the segment; *near when it lies within
// near_limit of an end of the segment (also across the closing gap of an arc).
double position_on(const zgeomline_tag& s, const dpoint& p, bool* near)
{
    if (!is_arc(s)) {
        const double dx = static_cast<double>(s.end.x) - s.start.x, dy = static_cast<double>(s.end.y) - s.start.y;
        // The point is already on the carrier, so the dot product with the direction gives its
        // signed distance from the start: negative before it, greater than the length beyond the
        // end.
        const double pos = ((p.x - s.start.x) * dx + (p.y - s.start.y) * dy) / s.length;
        *near = std::fabs(pos) < near_limit || std::fabs(pos - s.length) < near_limit;
        return pos;
    }
    // Measures the angle from the arc's start in the direction of travel. With radius 10, start
    // angle 0 and sweep -1.571, a point at angle -0.785 is turned to 0.785 and gets position 7.85
    // of a length of 15.71, so it is inside.
    const double a0 = std::atan2(static_cast<double>(s.start.y) - s.centre.y, static_cast<double>(s.start.x) - s.centre.x);
    double a = std::atan2(p.y - s.centre.y, p.x - s.centre.x) - a0;
    if (s.sweep < 0.0f) a = -a;
    a = std::fmod(a, two_pi);
    // fmod keeps the sign of its input, so a negative angle needs one more turn. An arc position
    // is therefore not negative: a point just before the start comes out near the full
    // circumference, which the third distance test below catches.
    if (a < 0.0) a += two_pi;
    const double r = s.radius;
    const double pos = a * r;
    *near = pos < near_limit || std::fabs(pos - s.length) < near_limit || two_pi * r - pos < near_limit;
    return pos;
}

// The carriers of both segments meet exactly at these points; false when the
// pair lies within near_limit of a tangency (or shares a carrier).
bool exact_carrier_points(const zgeomline_tag& a, const zgeomline_tag& b, std::vector<dpoint>* out)
{
    out->clear();
    if (!is_arc(a) && !is_arc(b)) {
        const double ux = (static_cast<double>(a.end.x) - a.start.x) / a.length;
        const double uy = (static_cast<double>(a.end.y) - a.start.y) / a.length;
        const double vx = (static_cast<double>(b.end.x) - b.start.x) / b.length;
        const double vy = (static_cast<double>(b.end.y) - b.start.y) / b.length;
        // The cross product of the unit directions is the sine of their angle. At a sine of 0.001,
        // moving one line sideways by 0.00001 shifts the meeting by 0.01, more than the comparison
        // allows, so float rounding alone could fail such a pair.
        if (std::fabs(ux * vy - uy * vx) < 1e-3) return false;
        const auto res = CGAL::intersection(carrier_line(a), carrier_line(b));
        if (!res) return false;
        const ck_point* p = boost::get<ck_point>(&*res);
        if (p == nullptr) return false;
        out->push_back({CGAL::to_double(p->x()), CGAL::to_double(p->y())});
        return true;
    }
    using pair_t = std::pair<ck_arc_point, unsigned>;
    // Each result holds either a point with its multiplicity or, for a shared carrier, a whole
    // circle, which gives a null pointer here. On false the output may already hold a point, so
    // callers must not use it.
    auto collect = [out](const auto& results) {
        for (const auto& r : results) {
            const pair_t* p = boost::get<pair_t>(&r);
            if (p == nullptr) return false;
            if (p->second != 1) return false;  // a tangency
            out->push_back({CGAL::to_double(p->first.x()), CGAL::to_double(p->first.y())});
        }
        return true;
    };
    if (is_arc(a) && is_arc(b)) {
        const double d = std::hypot(static_cast<double>(a.centre.x) - b.centre.x, static_cast<double>(a.centre.y) - b.centre.y);
        const double ra = a.radius, rb = b.radius;
        // The exact kernel reports only perfect tangencies, so near ones are found by distance:
        // concentric, touching from outside, touching from inside. With radii 10 and 4, centres
        // 14.005 or 6.005 apart are both left out.
        if (d < near_limit || std::fabs(d - (ra + rb)) < near_limit || std::fabs(d - std::fabs(ra - rb)) < near_limit)
            return false;
        std::vector<CGAL::CK2_Intersection_traits<CK, ck_circle, ck_circle>::type> res;
        CGAL::intersection(carrier_circle(a), carrier_circle(b), std::back_inserter(res));
        return collect(res);
    }
    const zgeomline_tag& ln = is_arc(a) ? b : a;
    const zgeomline_tag& ar = is_arc(a) ? a : b;
    const double ux = (static_cast<double>(ln.end.x) - ln.start.x) / ln.length;
    const double uy = (static_cast<double>(ln.end.y) - ln.start.y) / ln.length;
    // The cross product with the line's unit direction is the distance from the centre to the
    // line. Where it nearly equals the radius, the circle is nearly touched and the number of
    // points hangs on rounding.
    const double c = std::fabs((static_cast<double>(ar.centre.x) - ln.start.x) * uy - (static_cast<double>(ar.centre.y) - ln.start.y) * ux);
    if (std::fabs(c - ar.radius) < near_limit) return false;
    std::vector<CGAL::CK2_Intersection_traits<CK, ck_line, ck_circle>::type> res;
    CGAL::intersection(carrier_line(ln), carrier_circle(ar), std::back_inserter(res));
    return collect(res);
}

// The exact answer of a bounded pair; false when the pair is left out.
bool exact_answer(const zgeomline_tag& a, const zgeomline_tag& b, std::vector<dpoint>* inside)
{
    std::vector<dpoint> carrier;
    if (!exact_carrier_points(a, b, &carrier)) return false;
    inside->clear();
    // One carrier point near an end of either segment drops the whole pair, even if that point is
    // far outside the other segment. Carriers that do not meet give true with an empty list, and
    // the engine is then expected to find nothing.
    for (const dpoint& p : carrier) {
        bool near_a = false, near_b = false;
        const double pa = position_on(a, p, &near_a);
        const double pb = position_on(b, p, &near_b);
        if (near_a || near_b) return false;
        if (pa >= 0.0 && pa <= a.length && pb >= 0.0 && pb <= b.length) inside->push_back(p);
    }
    return true;
}

// Order does not matter, because the references list their points in a different order from the
// engine. The tolerance applies to x and y separately. An engine count of -1 equals no list size,
// so it counts as a failure.
bool matches(const std::vector<dpoint>& exact, int count, const zcoord_tag* pts, double tol)
{
    if (static_cast<int>(exact.size()) != count) return false;
    for (const dpoint& e : exact) {
        bool found = false;
        for (int i = 0; i < count && !found; ++i) found = std::fabs(pts[i].x - e.x) <= tol && std::fabs(pts[i].y - e.y) <= tol;
        if (!found) return false;
    }
    return true;
}

// Kind 0 is line/line, 1 is line/arc and anything else arc/arc. Both segments are drawn before the
// pair can be skipped, so the exclusions do not shift the random sequence of later pairs.
void run_segment_pairs(int kind, int pairs, unsigned seed)
{
    std::mt19937 rng(seed);
    int compared = 0, with_points = 0, failures = 0;
    std::vector<dpoint> exact;
    for (int i = 0; i < pairs; ++i) {
        zgeomline_tag a, b;
        switch (kind) {
        case 0: a = random_line(rng); b = random_line(rng); break;
        case 1:
            a = random_line(rng);
            b = random_arc(rng);
            // Odd pairs put the arc first, so both argument orders of the mixed case are
            // exercised.
            if (i & 1) std::swap(a, b);
            break;
        default: a = random_arc(rng); b = random_arc(rng); break;
        }
        if (!exact_answer(a, b, &exact)) continue;
        int16_t n = 0;
        zcoord_tag p[2];
        seg_intersect(&a, &b, &n, &p[0], &p[1]);
        ++compared;
        if (!exact.empty()) ++with_points;
        if (!matches(exact, n, p, 0.005)) {
            // Only the first five mismatches are printed, but all are counted for the final check.
            if (++failures <= 5)
                ADD_FAILURE() << "pair " << i << ": exact " << exact.size() << " points, engine " << n << " ("
                              << p[0].x << ", " << p[0].y << ")";
        }
    }
    EXPECT_EQ(failures, 0);
    // The exclusions leave almost every pair in, and many pairs meet.
    EXPECT_GT(compared, pairs * 9 / 10);
    // Without this, segments that hardly ever meet would pass by comparing empty answers with
    // empty answers. With 95,000 pairs compared, more than 9,500 must have a point.
    EXPECT_GT(with_points, compared / 10);
}

// ---- Beziers against fine polylines

constexpr int chords = 4096;

// Neighbouring points form the chords. At least two points are needed, since the users take the
// size minus one as the chord count.
struct polyline_curve {
    std::vector<dpoint> pts;
};

// Any item that is not a line is read as a bezier, so only these two kinds may be passed. A line
// needs just one chord, which represents it exactly.
polyline_curve sample(const zitem* item)
{
    polyline_curve c;
    if (item->kind == TLINE) {
        const zgeomline_tag& s = item_as_line(item)->seg;
        c.pts = {{s.start.x, s.start.y}, {s.end.x, s.end.y}};
        return c;
    }
    const zbezier* z = item_as_bezier(item);
    c.pts.reserve(chords + 1);
    for (int i = 0; i <= chords; ++i) {
        // Computing t from the index instead of adding steps makes the last value exactly 1, so
        // the polyline finishes exactly on the curve's end point.
        const double t = static_cast<double>(i) / chords, u = 1.0 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        c.pts.push_back({b0 * z->start.x + b1 * z->control1.x + b2 * z->control2.x + b3 * z->end.x,
                         b0 * z->start.y + b1 * z->control1.y + b2 * z->control2.y + b3 * z->end.y});
    }
    return c;
}

double seg_point_dist(const dpoint& p, const dpoint& a, const dpoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    // A chord of zero length would divide by zero. It is treated as its first point instead.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    t = std::fmin(std::fmax(t, 0.0), 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

constexpr size_t block = 64;   // chords per block of the pruning boxes

struct dbox {
    double xmin, xmax, ymin, ymax;
};

// Boxes of consecutive runs of `block` chords.
std::vector<dbox> block_boxes(const polyline_curve& c)
{
    std::vector<dbox> boxes;
    // A bezier's 4,097 points give 64 boxes, a line's two points give one. Box n covers the chords
    // from n * block onwards, and the crossing search relies on that numbering.
    for (size_t i = 0; i + 1 < c.pts.size(); i += block) {
        dbox b{1e300, -1e300, 1e300, -1e300};
        // The upper bound is inclusive because the last chord of a block ends on the first point
        // of the next. Without that point the box would miss part of the chord.
        for (size_t k = i; k <= std::min(i + block, c.pts.size() - 1); ++k) {
            b.xmin = std::fmin(b.xmin, c.pts[k].x);
            b.xmax = std::fmax(b.xmax, c.pts[k].x);
            b.ymin = std::fmin(b.ymin, c.pts[k].y);
            b.ymax = std::fmax(b.ymax, c.pts[k].y);
        }
        boxes.push_back(b);
    }
    return boxes;
}

// Boxes that touch, or whose gap equals the margin on an axis, still count as near, so pruning
// drops only pairs that are farther apart than the margin.
bool boxes_near(const dbox& a, const dbox& b, double margin)
{
    return !(a.xmax + margin < b.xmin || b.xmax + margin < a.xmin || a.ymax + margin < b.ymin ||
             b.ymax + margin < a.ymin);
}

// Crossings of two polylines; false when the pair comes near a tangency or
// an end, or two crossings nearly meet.
bool polyline_crossings(const polyline_curve& a, const polyline_curve& b, std::vector<dpoint>* out)
{
    out->clear();
    const size_t na = a.pts.size() - 1, nb = b.pts.size() - 1;
    const std::vector<dbox> ba = block_boxes(a), bb = block_boxes(b);
    for (size_t bi = 0; bi < ba.size(); ++bi) {
        for (size_t bj = 0; bj < bb.size(); ++bj) {
            if (!boxes_near(ba[bi], bb[bj], 0.0)) continue;
            for (size_t i = bi * block; i < std::min((bi + 1) * block, na); ++i) {
                const dpoint& p = a.pts[i];
                const dpoint& q = a.pts[i + 1];
                for (size_t j = bj * block; j < std::min((bj + 1) * block, nb); ++j) {
                    const dpoint& r = b.pts[j];
                    const dpoint& s = b.pts[j + 1];
                    const double ux = q.x - p.x, uy = q.y - p.y, vx = s.x - r.x, vy = s.y - r.y;
                    const double k = ux * vy - uy * vx;
                    if (k == 0.0) continue;
                    const double wx = r.x - p.x, wy = r.y - p.y;
                    // Solves p + ta * u = r + tb * v by crossing both sides with v for ta and with
                    // u for tb. Both values are fractions of a chord, not curve parameters.
                    const double ta = (wx * vy - wy * vx) / k;
                    const double tb = (wx * uy - wy * ux) / k;
                    // The ranges are half open, so a crossing on a vertex shared by two chords
                    // belongs to the chord that starts there and is not counted twice.
                    if (ta < 0.0 || ta >= 1.0 || tb < 0.0 || tb >= 1.0) continue;
                    const double sine = std::fabs(k) / (std::hypot(ux, uy) * std::hypot(vx, vy));
                    // A sine of 0.2 is an angle of about 11.5 degrees. A single crossing flatter
                    // than that rejects the whole pair.
                    if (sine < 0.2) return false;  // near a tangency
                    out->push_back({p.x + ta * ux, p.y + ta * uy});
                }
            }
        }
    }
    // Two cubics can meet in up to 9 points, but the engine keeps at most 8, so a larger set could
    // not be matched.
    if (out->size() > static_cast<size_t>(isect_result_max)) return false;
    for (size_t i = 0; i < out->size(); ++i) {
        for (size_t j = i + 1; j < out->size(); ++j)
            if (std::hypot((*out)[i].x - (*out)[j].x, (*out)[i].y - (*out)[j].y) < 0.05) return false;
        for (const polyline_curve* c : {&a, &b})
            for (const dpoint& e : {c->pts.front(), c->pts.back()})
                if (std::hypot((*out)[i].x - e.x, (*out)[i].y - e.y) < 0.05) return false;
    }
    // Near misses: a point of one curve close to the other away from every
    // crossing (checked on every 16th point against the nearby blocks).
    for (const polyline_curve* c : {&a, &b}) {
        const polyline_curve& other = c == &a ? b : a;
        const std::vector<dbox>& boxes = c == &a ? bb : ba;
        // A bezier is checked at 257 points, both ends included, since 4,096 is a multiple of 16.
        // A line has only its two ends, and both are checked.
        const size_t step = c->pts.size() > 2 ? 16 : 1;
        for (size_t i = 0; i < c->pts.size(); i += step) {
            const dpoint& p = c->pts[i];
            bool by_crossing = false;
            // Curves are naturally close around a crossing, so points within 0.5 of one are passed
            // over. At the smallest accepted sine, straight curves are already 0.5 * 0.2 = 0.1
            // apart there, beyond the 0.05 limit.
            for (const dpoint& x : *out) by_crossing = by_crossing || std::hypot(p.x - x.x, p.y - x.y) < 0.5;
            if (by_crossing) continue;
            const dbox pb{p.x, p.x, p.y, p.y};
            for (size_t bj = 0; bj < boxes.size(); ++bj) {
                if (!boxes_near(pb, boxes[bj], 0.05)) continue;
                for (size_t j = bj * block; j < std::min((bj + 1) * block, other.pts.size() - 1); ++j)
                    if (seg_point_dist(p, other.pts[j], other.pts[j + 1]) < 0.05) return false;
            }
        }
    }
    return true;
}

// Separate declarators are evaluated in order, so the points are drawn from the generator in a
// fixed sequence.
zitem* random_bezier(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(0.0f, 20.0f);
    auto pt = [&]() { return zcoord_tag{pos(rng), pos(rng)}; };
    const zcoord_tag p0 = pt(), p1 = pt(), p2 = pt(), p3 = pt();
    return bezier(p0, p1, p2, p3);
}

// The square reaches 2 beyond the beziers' control points on each side, so some lines start or end
// outside the curves.
zitem* random_line_item(std::mt19937& rng)
{
    std::uniform_real_distribution<float> pos(-2.0f, 22.0f);
    return line(pos(rng), pos(rng), pos(rng), pos(rng));
}

}  // namespace

TEST(IntersectOracle, LinePairsAgreeWithExactKernel)
{
    run_segment_pairs(0, 100000, 11);
}

TEST(IntersectOracle, LineArcPairsAgreeWithExactKernel)
{
    run_segment_pairs(1, 100000, 12);
}

TEST(IntersectOracle, ArcPairsAgreeWithExactKernel)
{
    run_segment_pairs(2, 100000, 13);
}

TEST(IntersectOracle, BezierPairsAgreeWithFinePolylines)
{
    std::mt19937 rng(17);
    int compared = 0, failures = 0, points = 0;
    std::vector<dpoint> crossings;
    for (int i = 0; i < 1500; ++i) {
        // Even rounds pair a line with a bezier, odd rounds two beziers.
        list_holder a(i % 2 == 0 ? random_line_item(rng) : random_bezier(rng));
        list_holder b(random_bezier(rng));
        if (!polyline_crossings(sample(a.items), sample(b.items), &crossings)) continue;
        int16_t n = 0;
        zisectresult res[isect_result_max];
        item_intersect(a.items, b.items, &n, res);
        zcoord_tag pts[isect_result_max];
        // Only the points are compared. The parameters ta and tb in the results are not checked by
        // this test.
        for (int k = 0; k < n; ++k) pts[k] = {res[k].x, res[k].y};
        ++compared;
        points += static_cast<int>(crossings.size());
        // With control points in a 20 by 20 square, 4,096 chords stray less than 0.00001 from the
        // curve, so the polyline's own error is negligible against the 0.005 allowed here.
        if (!matches(crossings, n, pts, 0.005)) {
            if (++failures <= 5)
                ADD_FAILURE() << "pair " << i << (i % 2 == 0 ? " line/bezier" : " bezier/bezier") << ": polyline "
                              << crossings.size() << " crossings, engine " << n;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(compared, 750);
    // Guards against a run of empty answers: with 1,000 pairs compared, more than 500 crossings
    // must have been seen.
    EXPECT_GT(points, compared / 2);
}
