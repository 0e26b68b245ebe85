// Tests of bezier-to-arc conversion and flat arcs.

#include "kernel/geom/curve_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/geom_test_fixture.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Makes one unattached bezier item from its four control points. Only the type and the points are
// set; the other fields stay as item_new leaves them. The default type 9 matches the type passed
// to bezier_to_arcs in the exported-tolerance test, so both routes start from the same input.
zitem* bezier(zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag d, int16_t type = 9)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->type = type;
    z->start = a;
    z->control1 = b;
    z->control2 = c;
    z->end = d;
    return it;
}

// Covers two kinds of straight cubic: control points spread along the chord, and handles that
// coincide with the ends, which give no end tangent. Each must end as one line, so two beziers
// give a list of two.
TEST(BezierToArcs, StraightBeziersBecomeOneLine)
{
    zitem* list = bezier({0, 0}, {1, 0}, {2, 0}, {3, 0});
    itemlist_append(&list, bezier({0, 0}, {0, 0}, {5, 5}, {5, 5}, 12));
    itemlist_beziers_to_arcs(nullptr, &list);
    ASSERT_EQ(itemlist_count(list), 2);
    const zgeomline_tag& a = item_as_line(list)->seg;
    // A negative radius marks a segment as a line; worst_gap relies on the same convention.
    EXPECT_LT(a.radius, 0.0f);
    EXPECT_EQ(a.start.x, 0.0f);
    EXPECT_EQ(a.end.x, 3.0f);
    EXPECT_EQ(list->link->kind, TLINE);
    EXPECT_EQ(list->link->type, 12);
    itemlist_free(&list);
}

TEST(BezierToArcs, QuarterCircleGivesAFewSmoothArcs)
{
    // 0.552285 times the radius is the usual handle length for a cubic close to a quarter circle,
    // here 5.52285 for radius 10. Every fitted arc should therefore have its centre near the
    // origin and a radius near 10.
    const float k = 0.552285f * 10.0f;
    zitem* list = bezier({10, 0}, {10, k}, {k, 10}, {0, 10});
    itemlist_beziers_to_arcs(nullptr, &list);
    int n = itemlist_count(list);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 30);
    for (zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_NEAR(point_dist(s.centre.x, s.centre.y, 0, 0), 0.0f, 0.1f);
        EXPECT_NEAR(s.radius, 10.0f, 0.1f);
        if (it->link != nullptr) {
            EXPECT_TRUE(point_same(&s.end, &item_as_line(it->link)->seg.start));
        }
    }
    itemlist_free(&list);
}

TEST(FlatArcs, NearlyStraightArcsBecomeLines)
{
    // The height of the arc over its chord, r * (1 - cos(sweep / 2)), is about 0.00125, 0.0112 and
    // 0.004 for the three cases. The last one turns through half a circle, so a small radius can
    // make an arc flat even when its sweep is large.
    struct { float r; float sweep; bool line; } cases[] = {
        {1.0f, 0.1f, true}, {1.0f, 0.3f, false}, {0.004f, 3.14159f, true}};
    for (auto c : cases) {
        zitem* it = item_new_line_xy(0, 0, 1, 0);
        zgeomline_tag& s = item_as_line(it)->seg;
        // Only radius, sweep and length are overwritten; the ends stay one unit apart and do not
        // fit the arc described, so the cases vary these fields alone.
        s.radius = c.r;
        s.sweep = c.sweep;
        s.length = c.r * c.sweep;
        item_flat_arc_to_line(it);
        EXPECT_EQ(s.radius < 0.0f, c.line) << c.r << " " << c.sweep;
        item_free(&it);
    }
}

}  // namespace

namespace {

// Gives each test its own document, because bezier_to_arcs lays bridges only when it has one. The
// bridge pattern hash is set up before the document is made.
class BridgeModeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge_pattern_hash_init();
        doc = doc_new();
    }
    void TearDown() override { doc_free(doc); }
    zdoc_tag* doc = nullptr;
};

// Bridge counts of the pieces, in order.
std::vector<int> piece_bridges(const zitem* list)
{
    std::vector<int> out;
    for (const zitem* it = list; it != nullptr; it = it->link)
        out.push_back(geomtest::bridges_of(it).count);
    return out;
}

// Bridge mode 3 asks for three bridges over the whole curve, whatever the number of pieces. With
// three pieces each gets one; with nine, pieces 2, 5 and 8 get them, the middle of each third.
TEST_F(BridgeModeTest, PassesOfOneThreeAndNinePieces)
{
    // The start point is the origin in both cases and so is not listed. The length of the bridges
    // vector also fixes the expected number of pieces.
    struct mode_case {
        zcoord_tag p1, p2, p3;
        std::vector<int> bridges;
    } cases[] = {
        {{2, 4}, {9, 5}, {12, 4}, {1, 1, 1}},                    // the second pass holds
        {{3, 8}, {9, -6}, {12, 2}, {0, 1, 0, 0, 1, 0, 0, 1, 0}},  // the third pass holds
    };
    for (const mode_case& c : cases) {
        zcoord_tag p0{0, 0};
        zitem* pieces = bezier_to_arcs(doc, 0.0635f, 3, 2, 1, 0, &p0, &c.p1, &c.p2, &c.p3);
        geomtest::list_holder h(pieces);
        EXPECT_EQ(piece_bridges(pieces), c.bridges);
        // The bridge width follows the curve's length, capped by the piece.
        for (const zitem* it = pieces; it != nullptr; it = it->link) {
            zbridgework w = geomtest::bridges_of(it);
            // Pieces without a bridge are skipped, since the width limit of 0.8 times the piece
            // length concerns only bridges that were laid.
            if (w.count > 0) {
                EXPECT_LE(w.width, 0.8f * item_as_line(it)->seg.length);
            }
        }
    }
    // A curve close enough to one arc keeps a single piece with all three bridges.
    const float k = 0.552285f * 10.0f;
    zcoord_tag a{10, 0}, b{10, k}, c{k, 10}, d{0, 10};
    geomtest::list_holder one(bezier_to_arcs(doc, 0.0635f, 3, 2, 1, 0, &a, &b, &c, &d));
    // The braces make a vector of one element with the value 3: one piece carrying three bridges,
    // not three pieces.
    EXPECT_EQ(piece_bridges(one.list), std::vector<int>{3});
    // Without a document there are no bridges to lay.
    geomtest::list_holder plain(bezier_to_arcs(nullptr, 0.0635f, 3, 2, 1, 0, &a, &b, &c, &d));
    EXPECT_EQ(piece_bridges(plain.list), std::vector<int>{0});
}

// Largest distance from a dense run of the cubic to the nearest piece, and
// from points along every piece to the cubic (the nearest point of the run,
// then a golden-section search beside it). Worked out here in double from the
// pieces' stored ends, centres and sweeps, with angles, apart from the
// conversion's own test.
double worst_gap(const zcoord_tag* p, const zitem* pieces)
{
    // Evaluates the cubic at t with the Bernstein weights, in double although the control points
    // are floats.
    auto at = [p](double t) {
        const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return std::make_pair(a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                              a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y);
    };
    // Distance from a point to one piece. For a line the point is projected on the segment and the
    // parameter held to 0..1, so beyond an end the distance is to that end; a line of zero length
    // uses its start.
    auto to_piece = [](const zgeomline_tag& g, double x, double y) {
        if (g.radius < 0) {
            const double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y, l2 = dx * dx + dy * dy;
            const double t = l2 > 0 ? std::fmin(1.0, std::fmax(0.0, ((x - g.start.x) * dx + (y - g.start.y) * dy) / l2)) : 0;
            return std::hypot(x - (g.start.x + t * dx), y - (g.start.y + t * dy));
        }
        // Measures the point's angle from the arc's start in the arc's own turning direction. With
        // the start at angle 0 and a sweep of -pi/2, a point at -pi/4 gives a = pi/4, which lies
        // within the sweep, so its distance is the radial one.
        const double as = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
        double a = (g.sweep < 0 ? -1 : 1) * (std::atan2(y - g.centre.y, x - g.centre.x) - as);
        // fmod keeps the sign of its first argument, so a negative remainder needs a full turn
        // added to bring a into 0..2 pi before it is compared with the sweep.
        a = std::fmod(a, 2 * M_PI);
        if (a < 0)
            a += 2 * M_PI;
        if (a <= std::fabs(g.sweep))
            return std::fabs(std::hypot(x - g.centre.x, y - g.centre.y) - g.radius);
        // Outside the sweep the circle is not part of the piece, and the nearest point is one of
        // the two ends.
        return std::fmin(std::hypot(x - g.start.x, y - g.start.y), std::hypot(x - g.end.x, y - g.end.y));
    };
    constexpr int n = 20000;
    std::vector<std::pair<double, double>> run;
    for (int i = 0; i <= n; ++i)
        run.push_back(at(double(i) / n));
    // First direction, curve to pieces: the nearest piece for each sample, then the worst of those
    // distances. An empty list would leave 1e300 and fail any tolerance.
    double worst = 0;
    for (const auto& q : run) {
        double d = 1e300;
        for (const zitem* it = pieces; it != nullptr; it = it->link)
            d = std::fmin(d, to_piece(item_as_line(it)->seg, q.first, q.second));
        worst = std::fmax(worst, d);
    }
    // Second direction, pieces to curve, at 33 points per piece with both ends included. It
    // catches a piece that bulges away from the curve while every curve sample still lies near
    // some other piece.
    for (const zitem* it = pieces; it != nullptr; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        for (int k = 0; k <= 32; ++k) {
            double x, y;
            if (g.radius < 0) {
                x = g.start.x + k / 32.0 * (g.end.x - g.start.x);
                y = g.start.y + k / 32.0 * (g.end.y - g.start.y);
            } else {
                const double a = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x) + k / 32.0 * g.sweep;
                x = g.centre.x + g.radius * std::cos(a);
                y = g.centre.y + g.radius * std::sin(a);
            }
            // Compares squared distances, which have their minimum at the same t; the root is
            // taken once at the end.
            auto d2 = [&](double t) {
                const auto q = at(t);
                return (q.first - x) * (q.first - x) + (q.second - y) * (q.second - y);
            };
            // A looping or hooked cubic can have several local minima of distance, so the whole
            // run is scanned first. The golden-section search alone could settle in the wrong one.
            int best = 0;
            for (int i = 1; i <= n; ++i)
                if (d2(double(i) / n) < d2(double(best) / n))
                    best = i;
            // Brackets the best sample by one step on each side, held inside 0..1; best = 0 gives
            // 0..1/20000.
            double lo = std::fmax(0.0, (best - 1.0) / n), hi = std::fmin(1.0, (best + 1.0) / n);
            // Each round keeps about 0.618 of the bracket, so 60 rounds shrink it by a factor near
            // 3e-13.
            for (int r = 0; r < 60; ++r) {
                const double t1 = hi - 0.618034 * (hi - lo), t2 = lo + 0.618034 * (hi - lo);
                if (d2(t1) < d2(t2))
                    hi = t2;
                else
                    lo = t1;
            }
            // The smaller of the refined and the sampled distance counts, so the search can never
            // make the result worse than the scan.
            worst = std::fmax(worst, std::sqrt(std::fmin(d2(0.5 * (lo + hi)), d2(double(best) / n))));
        }
    }
    return worst;
}

TEST(BezierToArcs, PiecesAndCurveStayWithinTheToleranceOfEachOther)
{
    struct curve_case {
        const char* what;
        zcoord_tag p[4];
        int least_pieces;  // 30: the count reaches the cap, where the pass is no longer tested at its joints
    } cases[] = {
        {"nearly straight", {{0, 0}, {3, 0.01f}, {7, -0.01f}, {10, 0}}, 1},
        {"S curve", {{0, 0}, {3, 8}, {9, -6}, {12, 0}}, 2},
        {"cusp", {{0, 0}, {10, 10}, {0, 10}, {10, 0}}, 2},
        {"loop", {{0, 0}, {20, 20}, {-10, 20}, {10, 0}}, 2},
        // Strayed 3.7 times the tolerance when the pass at the cap was taken untested.
        {"cap", {{29.2048759f, 12.6533346f}, {11.9852333f, 31.0670166f}, {27.153141f, 13.6609306f},
                 {30.9091873f, 13.6998405f}}, 30},
        // Joints and end tangents agree early although pieces stray: arcs
        // bulging off a tight turn, a hook whose arc through its three
        // samples would go the long way round, a piece made straight at the
        // end although its arc's sagitta was part of its error.
        {"tight turn", {{-53.9567f, -10.6307f}, {-59.7645f, -32.5682f}, {-50.5362f, 7.5017f}, {-42.1607f, 9.0708f}}, 2},
        {"turn", {{67.0369f, 34.1179f}, {63.1476f, 36.443f}, {25.8468f, 17.034f}, {70.7958f, 9.0487f}}, 2},
        {"small hook", {{-89.1212f, -23.4851f}, {-87.7455f, -22.5796f}, {-87.25f, -21.7878f}, {-87.6726f, -22.3409f}}, 2},
        {"hook", {{72.7116089f, 50.9650536f}, {73.2930298f, 59.201149f}, {90.563118f, 72.1739807f},
                  {85.5404053f, 68.1917038f}}, 2},
        {"bend", {{55.1074f, 30.1161f}, {65.5603f, 37.1376f}, {61.9106f, 27.6074f}, {60.7282f, 24.0282f}}, 2},
        {"overshoot", {{87.7740021f, 28.6068439f}, {104.890228f, 31.2768269f}, {111.844559f, 44.6026535f},
                       {127.269394f, 40.5840225f}}, 2},
    };
    for (const curve_case& c : cases) {
        const zcoord_tag* p = c.p;
        const float chord = point_dist(p[0].x, p[0].y, p[3].x, p[3].y);
        // The same rule as the flag of itemlist_beziers_to_arcs_ex. The small hook has a chord of
        // about 1.85 and so a tolerance near 0.0195; chords of 6 or more use the full 0.0635.
        const float tol = chord < 6.0f ? std::fmax(0.0635f * chord / 6.0f, 0.01f) : 0.0635f;
        geomtest::list_holder pieces(bezier_to_arcs(nullptr, tol, 0, 0, 9, 0, &p[0], &p[1], &p[2], &p[3]));
        // Fatal on purpose: the checks below read the first piece and its link without testing for
        // an empty list.
        ASSERT_NE(pieces.list, nullptr) << c.what;
        EXPECT_GE(itemlist_count(pieces.list), c.least_pieces) << c.what;
        // Chained from the start to the end.
        EXPECT_TRUE(point_same(&item_as_line(pieces.list)->seg.start, &p[0])) << c.what;
        for (const zitem* it = pieces.list; it->link != nullptr; it = it->link)
            EXPECT_TRUE(point_same(&item_as_line(it)->seg.end, &item_as_line(it->link)->seg.start)) << c.what;
        const zitem* last = pieces.list;
        while (last->link != nullptr)
            last = last->link;
        EXPECT_TRUE(point_same(&item_as_line(last)->seg.end, &p[3])) << c.what;
        // Within the tolerance both ways (the pieces are floats).
        EXPECT_LE(worst_gap(p, pieces.list), tol + 2e-5) << c.what;
    }
}

TEST(ConvertBeziers, ExportedToleranceFollowsTheChord)
{
    // The curve has chord 12 * scale. Scale 0.25 gives chord 3 and 0.0635 * 3 / 6 = 0.03175; scale
    // 1/24 gives chord 0.5 and about 0.0053, raised to the floor 0.01; scale 1 gives chord 12 and
    // the full 0.0635.
    struct chord_case {
        float scale;
        float tolerance;
    } cases[] = {{0.25f, 0.03175f}, {1.0f / 24, 0.01f}, {1.0f, 0.0635f}};
    for (const chord_case& c : cases) {
        // An S-curve of chord 12 * scale.
        const float s = c.scale;
        zcoord_tag p0{0, 0}, p1{3 * s, 8 * s}, p2{9 * s, -6 * s}, p3{12 * s, 0};
        zitem* list = bezier(p0, p1, p2, p3);
        itemlist_beziers_to_arcs_ex(nullptr, true, &list);
        // Taken after the conversion, because replacing the bezier changes the list head.
        geomtest::list_holder got(list);
        geomtest::list_holder want(bezier_to_arcs(nullptr, c.tolerance, 0, 0, 9, 0, &p0, &p1, &p2, &p3));
        // Must stop the test on a mismatch: the loop below tests only g for the end and steps w
        // alongside it.
        ASSERT_EQ(itemlist_count(got.list), itemlist_count(want.list)) << s;
        for (const zitem *g = got.list, *w = want.list; g != nullptr; g = g->link, w = w->link)
            EXPECT_EQ(item_as_line(g)->seg.end.x, item_as_line(w)->seg.end.x);
    }
}

}  // namespace

namespace {

// Builds a document with one user type, code 45, whose TACKBR entry is 5 and whose GENTP entry is
// 2, the code expected on the outer pieces.
class TackBridgeTest : public VarDocTest {
protected:
    void SetUp() override
    {
        VarDocTest::SetUp();
        bridge_pattern_hash_init();
        doc_bridge_table_init(doc());
        const std::pair<const char*, float> members[] = {
            {"TYPES.TP1.TCODE", 45}, {"TYPES.TP1.TACKBR", 5}, {"TYPES.TP1.WIDTH", 1},
            {"TYPES.TP1.BURNTP", 1}, {"TYPES.TP1.GENTP", 2},  {"TYPES.NTYPE", 1},
        };
        // The enclosing records are defined before their members. A failed assertion further down
        // ends SetUp, and googletest then skips the test body.
        for (const char* record : {"TYPES.", "TYPES.TP1."}) {
            var_define(doc(), record);
            msgcode_clear();
        }
        for (const auto& m : members) {
            var_define(doc(), m.first);
            msgcode_clear();
            ASSERT_EQ(var_set_real(doc(), m.first, m.second), 1) << m.first;
        }
    }
    void TearDown() override
    {
        // Needs the document, so it comes before the base class tears down.
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
};

// A single middle piece exists only when the count is odd: with n = 5 it is piece (5 + 1) / 2 = 3,
// which keeps 45 while the others become 2. The three tolerances check this at different
// finenesses of the same curve.
TEST_F(TackBridgeTest, MiddlePieceKeepsTheCodeAndCountsStayOdd)
{
    ASSERT_NE(rule_type_find(doc(), 45), nullptr);
    const zcoord_tag p0{0, 0}, p1{3, 8}, p2{9, -6}, p3{12, 2};
    for (float tol : {0.0635f, 0.02f, 0.01f}) {
        geomtest::list_holder pieces(bezier_to_arcs(doc(), tol, 0, 2, 45, 0, &p0, &p1, &p2, &p3));
        int n = itemlist_count(pieces.list);
        EXPECT_EQ(n % 2, 1) << tol;
        int i = 1;
        for (const zitem* it = pieces.list; it != nullptr; it = it->link, ++i)
            EXPECT_EQ(it->type, i == (n + 1) / 2 ? 45 : 2) << tol << " piece " << i;
    }
    // Another user type is not typed.
    geomtest::list_holder plain(bezier_to_arcs(doc(), 0.0635f, 0, 2, 46, 0, &p0, &p1, &p2, &p3));
    // The fixture defines no type 46, so every piece keeps the code it was given.
    for (const zitem* it = plain.list; it != nullptr; it = it->link)
        EXPECT_EQ(it->type, 46);
}

// With both handles on the ends the curve is a straight line of length 100. The mode asks for
// three bridges, yet the single line gets two, the document's automatic count.
TEST_F(TackBridgeTest, DegenerateCurveInBridgeModeGetsAutomaticBridges)
{
    rule_type_class_init();
    const zcoord_tag p0{0, 0}, p3{100, 0};
    geomtest::list_holder line(bezier_to_arcs(doc(), 0.0635f, 3, 2, 1, 0, &p0, &p0, &p3, &p3));
    ASSERT_EQ(itemlist_count(line.list), 1);
    EXPECT_EQ(geomtest::bridges_of(line.list).count, 2);
}

}  // namespace
