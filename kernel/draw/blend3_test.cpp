// Tests of the three-line blend: three sides of a rectangle, corners given in
// any direction, a slanted middle line, and the failures that leave the
// design unchanged.

#include "kernel/draw/blend3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "kernel/draw/draw_cmd_fixture.h"

namespace {

class Blend3Test : public DrawCmdTest {};

// Three sides of a rectangle of width w: the third side becomes a half
// circle of radius w/2 and the parallel sides lose w/2, whichever way the
// lines were drawn.
TEST_F(Blend3Test, ThreeSidesOfARectangle)
{
    struct {
        bool reverse_first, reverse_middle, reverse_last;
    } cases[] = {{false, false, false}, {true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        itemtree_free(&doc_->root);
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &view_.cur);
        auto put = [&](int line, float x0, float y0, float x1, float y1, bool rev) {
            return rev ? put_line(line, x1, y1, x0, y0) : put_line(line, x0, y0, x1, y1);
        };
        put(100, 0, 0, 0, 40, c.reverse_first);
        put(200, 0, 40, 10, 40, c.reverse_middle);
        put(300, 10, 40, 10, 0, c.reverse_last);
        ASSERT_EQ(run("BLEND3 1 2 3"), "");
        auto v = items();
        ASSERT_EQ(v.size(), 3u);
        const zgeomline_tag& arc = seg(v[1]);
        EXPECT_NEAR(arc.radius, 5, 0.01);
        EXPECT_PT(arc.centre, 5, 35);
        EXPECT_NEAR(std::fabs(arc.sweep), 3.14159265, 0.01);
        EXPECT_NEAR(arc.length, 5 * 3.14159265, 0.05);
        // The arc joins the trimmed sides.
        EXPECT_PT(seg(v[0]).end, arc.start.x, arc.start.y);
        EXPECT_PT(seg(v[2]).start, arc.end.x, arc.end.y);
        EXPECT_NEAR(seg(v[0]).length, 35, 0.01);
        EXPECT_NEAR(seg(v[2]).length, 35, 0.01);
        EXPECT_NEAR(std::fabs(arc.start.x - arc.end.x), 10, 0.01);
        EXPECT_NEAR(arc.start.y, 35, 0.01);
    }
}

// A slanted middle line between two lines meeting it at different angles:
// the arc touches all three.
TEST_F(Blend3Test, ArcTouchesAllThree)
{
    put_line(100, 0, 0, 0, 30);
    put_line(200, 0, 30, 20, 40);
    put_line(300, 20, 40, 25, 0);
    ASSERT_EQ(run("BLEND3 1 2 3"), "");
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    const zgeomline_tag& arc = seg(v[1]);
    ASSERT_GT(arc.radius, 0);
    // Distance from the centre to each carrier equals the radius.
    auto line_dist = [&](zcoord_tag a, zcoord_tag b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        return std::fabs((arc.centre.x - a.x) * dy - (arc.centre.y - a.y) * dx) / std::hypot(dx, dy);
    };
    EXPECT_NEAR(line_dist({0, 0}, {0, 30}), arc.radius, 0.02);
    EXPECT_NEAR(line_dist({0, 30}, {20, 40}), arc.radius, 0.02);
    EXPECT_NEAR(line_dist({20, 40}, {25, 0}), arc.radius, 0.02);
    EXPECT_PT(seg(v[0]).end, arc.start.x, arc.start.y);
    EXPECT_PT(seg(v[2]).start, arc.end.x, arc.end.y);
}

// An arc as the first item: the carrier circle of the arc (centre (-3, 4),
// radius 5) meets the middle line's carrier y = 0 twice, at (0, 0) where the
// two items meet and at (-6, 0) beyond both; the corner is (0, 0). The circle
// touching all three has its centre at (6, 4) and radius 4: it touches the
// first circle at (2, 4), the middle line at (6, 0) and x = 10 at (10, 4).
TEST_F(Blend3Test, AnArcFirstTakesTheCornerWhereTheItemsMeet)
{
    ASSERT_EQ(run("FROm -3 9 THRough 2 4 TO 0 0"), "");
    ASSERT_EQ(run("FROm 0 0 TO 10 0"), "");
    ASSERT_EQ(run("TO 10 10"), "");
    auto before = items();
    ASSERT_EQ(before.size(), 3u);
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "BLEND3 %g %g %g", before[0]->line / 100.0, before[1]->line / 100.0,
                  before[2]->line / 100.0);
    ASSERT_EQ(run(cmd), "");
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    const zgeomline_tag& arc = seg(v[1]);
    EXPECT_NEAR(arc.radius, 4, 0.02);
    EXPECT_PT(arc.centre, 6, 4);
    EXPECT_PT(seg(v[0]).end, 2, 4);
    EXPECT_PT(arc.start, 2, 4);
    EXPECT_PT(arc.end, 10, 4);
    EXPECT_PT(seg(v[2]).start, 10, 4);
    EXPECT_NEAR(arc.length, 4 * 3.14159265, 0.05);   // the half circle through (6, 0)
}

// A clockwise arc first (centre (-20, 5) through (0, 10) and (0, 0)), then
// y = 0 and x = 10: the blend circle touches the arc's circle, so the two
// circles cut a short chord; the arc still ends on its own circle and the
// blend begins there.
TEST_F(Blend3Test, AnArcFirstEndsOnItsCircle)
{
    ASSERT_EQ(run("FROm 0 10 RADius -20.6155 TO 0 0"), "");
    ASSERT_EQ(run("FROm 0 0 TO 10 0"), "");
    ASSERT_EQ(run("TO 10 10"), "");
    auto before = items();
    ASSERT_EQ(before.size(), 3u);
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "BLEND3 %g %g %g", before[0]->line / 100.0, before[1]->line / 100.0,
                  before[2]->line / 100.0);
    ASSERT_EQ(run(cmd), "");
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    const zgeomline_tag& first = seg(v[0]);
    const zgeomline_tag& arc = seg(v[1]);
    EXPECT_NEAR(std::hypot(first.end.x - first.centre.x, first.end.y - first.centre.y), first.radius, 1e-3);
    EXPECT_NEAR(std::hypot(first.start.x + 20, first.start.y - 5), 20.6155, 1e-3);
    EXPECT_PT(arc.start, first.end.x, first.end.y);
    EXPECT_PT(seg(v[2]).start, 10, arc.centre.y);
    EXPECT_NEAR(arc.centre.y, arc.radius, 0.02);         // touches y = 0
    EXPECT_NEAR(10 - arc.centre.x, arc.radius, 0.02);    // touches x = 10
}

// No blend: parallel carriers, or a reference that is not a line; nothing changes.
TEST_F(Blend3Test, FailuresLeaveTheDesign)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 0, 5, 10, 5);
    put_line(300, 0, 10, 10, 10);
    EXPECT_EQ(run("BLEND3 1 2 3"), "UILCON");
    auto v = items();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_PT(seg(v[1]).start, 0, 5);
    EXPECT_PT(seg(v[1]).end, 10, 5);
    EXPECT_NEAR(seg(v[0]).length, 10, 1e-4);
    EXPECT_EQ(run("BLEND3 1 2"), "UIDMIS");
}

}  // namespace
