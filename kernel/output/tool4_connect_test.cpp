// Tests of one tool-4 connection built on its own: from the end of one score
// end to the start of the next, one chain of type-40 pointage-4 pieces that
// keeps to the side its relief angles give and goes no deeper than asked, and
// a curved notch between close ends.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/geom/intersect.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/output/channel_stage_fixture.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc4.h"
#include "kernel/output/tool4_connect.h"

namespace {

constexpr float pi = 3.14159265f;

class Tool4ConnectTest : public ChannelStageTest {
protected:
    void SetUp() override
    {
        ChannelStageTest::SetUp();
        rec_.tool4_width = 3;
        rec_.crease_margin = 3;
        rec_.channel_width = 1;
        rec_.channel_gap = 6;
        rec_.type_of_3 = 2;
        rec_.type_of_4 = 1;
    }
    void TearDown() override
    {
        itemtree_free(&rec_.creases);
        itemtree_free(&rec_.cuts);
        itemlist_free(&rec_.tool4);
        ChannelStageTest::TearDown();
    }
    // Connects (0, 0) to (d, 0): the pieces made, in order.
    std::vector<zgeomline_tag> connect(float d, float a0, float a1, float h, bool clearance)
    {
        itemlist_free(&rec_.tool4);
        zscoreend p{}, q{};
        p.start = {-10, 0};
        p.end = {0, 0};
        q.start = {d, 0};
        q.end = {d + 10, 0};
        tool4_connect(doc_, &rec_, &p, &q, a0, a1, h, clearance);
        std::vector<zgeomline_tag> v;
        for (const zitem* it = rec_.tool4; it != nullptr; it = it->link) {
            EXPECT_EQ(it->kind, TLINE);
            EXPECT_EQ(it->type, 40);
            EXPECT_EQ(it->pointage, 4);
            v.push_back(item_as_line(it)->seg);
        }
        return v;
    }
    zchannelstage rec_{};
};

// One chain from (0, 0) to (d, 0) whose pieces meet end to start; none is
// shorter than 0.005.
void expect_chain(const std::vector<zgeomline_tag>& v, float d)
{
    ASSERT_FALSE(v.empty());
    EXPECT_NEAR(v.front().start.x, 0, 0.01);
    EXPECT_NEAR(v.front().start.y, 0, 0.01);
    EXPECT_NEAR(v.back().end.x, d, 0.01);
    EXPECT_NEAR(v.back().end.y, 0, 0.01);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_GT(v[i].length, 0.005f) << "piece " << i;
        if (i == 0) continue;
        EXPECT_NEAR(v[i].start.x, v[i - 1].end.x, 0.01) << "gap before piece " << i;
        EXPECT_NEAR(v[i].start.y, v[i - 1].end.y, 0.01) << "gap before piece " << i;
    }
}

// The least and greatest ordinate the path reaches (arcs sampled).
void ordinates(const std::vector<zgeomline_tag>& v, float* lo, float* hi)
{
    *lo = 1e9f;
    *hi = -1e9f;
    for (const zgeomline_tag& s : v)
        for (int k = 0; k <= 32; ++k) {
            zcoord_tag p;
            seg_point_at(&s, s.length * k / 32, &p);
            *lo = std::min(*lo, p.y);
            *hi = std::max(*hi, p.y);
        }
}

// Ends far apart: the path runs out at the relief angles to the depth, along
// a straight middle and back, its corners filleted. It lies on the side the
// angles give, reaches the depth and no further, and leaves and meets the
// ends at their relief angles however far apart they are (the closing
// tangent join must not fold the fillets and the middle into one flat arc).
TEST_F(Tool4ConnectTest, FarEndsKeepToTheirSideAndTheirDepth)
{
    struct Case {
        float d, a0, a1, h;
    };
    // Relief angles below the line (negative) take the path to the right of
    // the direction of travel, that is below the line from P0 to P1; above
    // (positive) to the left.
    for (const Case& c : {Case{40, -pi / 4, -pi / 4, 10}, Case{40, -pi / 3, -pi / 6, 8}, Case{40, pi / 4, pi / 4, 10},
                          Case{40, -pi / 4, -pi / 4, 3}, Case{120, -pi / 4, -pi / 3, 5},
                          Case{120, -pi / 4, -pi / 4, 5}, Case{300, pi / 4, pi / 3, 3}, Case{20, -pi / 4, -pi / 4, 3}}) {
        SCOPED_TRACE(std::to_string(c.d) + " " + std::to_string(c.a0) + " " + std::to_string(c.a1) + " " +
                     std::to_string(c.h));
        const std::vector<zgeomline_tag> v = connect(c.d, c.a0, c.a1, c.h, false);
        expect_chain(v, c.d);
        float lo = 0, hi = 0;
        ordinates(v, &lo, &hi);
        const float deepest = c.h + 0.06f;
        if (c.a0 < 0) {
            EXPECT_LT(hi, 0.01);
            EXPECT_GT(lo, -deepest);
            EXPECT_LT(lo, -0.95f * c.h);
        } else {
            EXPECT_GT(lo, -0.01);
            EXPECT_LT(hi, deepest);
            EXPECT_GT(hi, 0.95f * c.h);
        }
        zcoord_tag first, last;
        seg_start_dir(&v.front(), &first);
        seg_end_dir(&v.back(), &last);
        EXPECT_NEAR(first.x, std::cos(c.a0), 0.02);
        EXPECT_NEAR(first.y, std::sin(c.a0), 0.02);
        EXPECT_NEAR(last.x, std::cos(c.a1), 0.02);
        EXPECT_NEAR(last.y, -std::sin(c.a1), 0.02);
    }
}

// Ends 6 apart, under 3.5 tool widths, with the cuts measured: a curved
// notch of a line, one arc and a line, dipping to the side of the angles.
TEST_F(Tool4ConnectTest, CloseEndsGetACurvedNotch)
{
    const std::vector<zgeomline_tag> v = connect(6, -pi / 4, -pi / 4, 2, true);
    expect_chain(v, 6);
    int arcs = 0;
    for (const zgeomline_tag& s : v) arcs += s.radius > 0;
    EXPECT_EQ(arcs, 1);
    EXPECT_LE(v.size(), 3u);
    float lo = 0, hi = 0;
    ordinates(v, &lo, &hi);
    EXPECT_LT(hi, 0.01);
    EXPECT_LT(lo, -0.1);
}

}  // namespace

namespace {

// A corridor from C0 = (5, -10) to C1 = (35, -10) that steps down 10 between
// x = 15 and x = 25: its four right-angle corners are rounded with the
// corridor's own radius (1.5875, as a path around cuts has), while the
// corners at C0 and C1 take the fillet radius, at least 3.175.
TEST_F(Tool4ConnectTest, CorridorCornersAreRoundedWithTheCorridorRadius)
{
    zscoreend p{}, q{};
    p.end = {0, 0};
    q.start = {40, 0};
    ztool4conn c{};
    c.doc = doc_;
    c.st = &rec_;
    c.p = &p;
    c.q = &q;
    c.p0 = {0, 0};
    c.p1 = {40, 0};
    c.dist = 40;
    c.u = {1, 0};
    c.n = {0, -1};
    c.h = 10;
    c.c0 = {5, -10};
    c.c1 = {35, -10};
    c.radius = 1.5875f;
    const zcoord_tag pts[] = {{5, -10}, {15, -10}, {15, -20}, {25, -20}, {25, -10}, {35, -10}};
    for (int i = 0; i + 1 < 6; ++i) tool4_line_add(&c.corridor, pts[i], pts[i + 1]);
    zitem* out = nullptr;
    tool4_shape(&c, &out);
    int small = 0, large = 0;
    for (const zitem* it = out; it != nullptr; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        if (g.radius < 0) continue;
        if (std::fabs(g.radius - 1.5875f) < 1e-3f) ++small;
        if (std::fabs(g.radius - 3.175f) < 1e-3f) ++large;
        EXPECT_EQ(it->type, 40);
        EXPECT_EQ(it->pointage, 4);
    }
    EXPECT_EQ(small, 4);   // the corridor's corners
    EXPECT_EQ(large, 2);   // the corners at C0 and C1
    itemlist_free(&out);
    itemlist_free(&c.corridor);
}

}  // namespace

namespace {

// Two cuts across (3..4 and 12..13 at ordinate 20, in the connection's frame)
// and a tool 3 wide: the extra points are (3.5, 0.6·20 + 0.4·3) and
// (3.5, 0.6·20); the walk from (3, 20), heading down, takes (3.5, 12), then
// (13, 20), then back to the start. Lines are kept only where an end lies
// beyond 3 + 6.25, so the path is (3.5, 12) → (13, 20) → (3, 20).
TEST(Tool4Hull, TheWalkGoesRoundTheCutEndsFromTheLeftmost)
{
    const zcoord_tag pts[] = {{3, 20}, {4, 20}, {12, 20}, {13, 20}};
    zitem* path = nullptr;
    ASSERT_TRUE(tool4_hull(pts, 4, 3, &path));
    std::vector<zgeomline_tag> v;
    for (const zitem* it = path; it != nullptr; it = it->link) {
        EXPECT_EQ(it->type, 40);
        EXPECT_EQ(it->pointage, 4);
        v.push_back(item_as_line(it)->seg);
    }
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0].start.x, 3.5f, 1e-4);
    EXPECT_NEAR(v[0].start.y, 12, 1e-4);
    EXPECT_NEAR(v[0].end.x, 13, 1e-4);
    EXPECT_NEAR(v[0].end.y, 20, 1e-4);
    EXPECT_NEAR(v[1].end.x, 3, 1e-4);
    EXPECT_NEAR(v[1].end.y, 20, 1e-4);
    itemlist_free(&path);
    // Points all within 6.25 of the leftmost give no line: the hull fails.
    const zcoord_tag near[] = {{3, 20}, {4, 20}};
    EXPECT_FALSE(tool4_hull(near, 2, 3, &path));
    EXPECT_EQ(path, nullptr);
}

// Concave ends 40 apart at depth 15 with two creases made cuts (input type 3)
// in the way, 3 and 12 below the line: twice the depth exceeds their least
// clearance, so the connection goes around them and touches neither.
TEST_F(Tool4ConnectTest, AConcaveConnectionGoesAroundCutsInTheWay)
{
    if (rec_.cuts == nullptr) rec_.cuts = section_node_new("");
    for (const auto& s : {std::array<float, 4>{20, -3, 20, -4}, std::array<float, 4>{20, -12, 20, -13}}) {
        zitem* it = line_item(0, s[0], s[1], s[2], s[3], 3);
        section_append_item(doc_, it, &rec_.cuts, &rec_.counter);
    }
    const std::vector<zgeomline_tag> v = connect(40, -1.0f, -1.0f, 15, true);
    expect_chain(v, 40);
    for (const zgeomline_tag& s : v)
        for (const zgeomline_tag cut : {zgeomline_tag{1, -1, {20, -3}, {20, -4}, {0, 0}, 0},
                                        zgeomline_tag{1, -1, {20, -12}, {20, -13}, {0, 0}, 0}}) {
            int16_t n = 0;
            zcoord_tag q1, q2;
            seg_intersect(&s, &cut, &n, &q1, &q2);
            EXPECT_EQ(n, 0) << s.start.x << "," << s.start.y << " > " << s.end.x << "," << s.end.y;
        }
}

}  // namespace

namespace {

// The probe runs only where the outline turns left from p's base item to
// q's (the cross product of its directions at the two ends at least 0.1): a
// type-10 cut across the probe lines is found after a left turn, and not
// looked for after a right turn, the same layout mirrored.
TEST_F(Tool4ConnectTest, TheProbeLooksForType10CutsOnlyAfterALeftTurn)
{
    for (const float s : {1.0f, -1.0f}) {
        SCOPED_TRACE(s);
        itemtree_free(&rec_.cuts);
        rec_.cuts = section_node_new("");
        section_append_item(doc_, line_item(0, 5, 15 * s, 15, 5 * s, 10), &rec_.cuts, &rec_.counter);
        zitem* outline = nullptr;
        tool4_line_add(&outline, {0, 0}, {20, 0});
        tool4_line_add(&outline, {20, 0}, {20, 20 * s});
        rec_.outline = outline;
        zscoreend p{}, q{};
        p.base = outline;
        q.base = outline->link;
        p.near1 = p.end = {0, 0};
        q.near2 = q.start = {20, 20 * s};
        ztool4conn c{};
        c.doc = doc_;
        c.st = &rec_;
        c.p = &p;
        c.q = &q;
        c.p0 = p.end;
        c.p1 = q.start;
        c.dist = point_dist(0, 0, 20, 20 * s);
        c.c0 = {0, 5 * s};
        c.c1 = {15, 20 * s};
        EXPECT_EQ(tool4_probe(4.7625f, &c), s > 0);
        rec_.outline = nullptr;
        itemlist_free(&outline);
    }
}

}  // namespace
