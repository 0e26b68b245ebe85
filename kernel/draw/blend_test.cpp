// Tests of BLEnd, CORner, BETween, CHAMFER and REBLEND on small corners.

#include "kernel/draw/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/bridge_layout.h"

namespace {

class BlendTest : public DrawCmdTest {
protected:
    // A right-angled corner at the origin: line 1 from (-20, 0) to (0, 0),
    // line 2 from (0, 0) to (0, 20).
    void corner()
    {
        put_line(100, -20, 0, 0, 0);
        put_line(200, 0, 0, 0, 20);
        view_.cur_line = 300;
    }
};

TEST_F(BlendTest, BlendMakesATouchingArcAndShortensBothLines)
{
    corner();
    EXPECT_EQ(run("BLEnd 5 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[1]->line, 101);
    const zgeomline_tag& a = seg(it[0]);
    const zgeomline_tag& arc = seg(it[1]);
    const zgeomline_tag& b = seg(it[2]);
    EXPECT_NEAR(arc.radius, 5.0f, 1e-3);
    EXPECT_PT(arc.centre, -5.0f, 5.0f);
    EXPECT_PT(a.end, arc.start.x, arc.start.y);
    EXPECT_PT(arc.end, b.start.x, b.start.y);
    EXPECT_PT(a.end, -5.0f, 0.0f);
    EXPECT_PT(b.start, 0.0f, 5.0f);
    EXPECT_NEAR(a.length, 15.0f, 1e-3);
    zbridgework w{};
    bridge_pattern_of_item(it[1], &w);
    EXPECT_EQ(w.kind, 0);
}

// KEEp with one value: the first line keeps its start, and the second line
// joins with the end nearer to the corner, here its end (the line runs away
// from the corner's far side), so it is turned for the work and back after.
TEST_F(BlendTest, KeepWithOneValueChoosesTheSecondLinesNearerEnd)
{
    put_line(100, -20, 0, 0, 0);
    put_line(200, 0, 20, 0, 0);
    view_.cur_line = 300;
    EXPECT_EQ(run("BLEnd 5 1 2 KEEp 1"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[1]->line, 101);
    EXPECT_PT(seg(it[0]).end, -5.0f, 0.0f);
    EXPECT_PT(seg(it[1]).centre, -5.0f, 5.0f);
    EXPECT_PT(seg(it[2]).start, 0.0f, 20.0f);
    EXPECT_PT(seg(it[2]).end, 0.0f, 5.0f);
    // Its first value 2 keeps the first line's end: the joining start lies 20
    // from the second line, which BLEnd refuses.
    EXPECT_EQ(run("BLEnd 5 1 2 KEEp 2"), "UILBLN");
}

// KEEp values other than 2 (first) and 1 (second), far out of range or below
// 1 included, leave the usual ends joining: the first line's end and the
// second line's start.
TEST_F(BlendTest, KeepValuesOtherThanTheTwoEndsJoinTheUsualEnds)
{
    for (const char* keep : {"40000*100000 40000*100000", "-40000*100000 0", "3 2"}) {
        for (zitem* old : items())
            section_delete_line(doc_->root, old->line);
        corner();
        const std::string cmd = std::string("BLEnd 5 1 2 KEEp ") + keep;
        EXPECT_EQ(run(cmd.c_str()), "") << keep;
        auto it = items();
        ASSERT_EQ(it.size(), 3u) << keep;
        EXPECT_PT(seg(it[1]).centre, -5.0f, 5.0f);
        EXPECT_PT(seg(it[0]).start, -20.0f, 0.0f);
        EXPECT_PT(seg(it[2]).end, 0.0f, 20.0f);
    }
}

TEST_F(BlendTest, CornerArcIsDrawnAsItsTangentPolygon)
{
    corner();
    EXPECT_EQ(run("CORner 3 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_NEAR(seg(it[1]).radius, 3.0f, 1e-3);
    zbridgework w{};
    bridge_pattern_of_item(it[1], &w);
    EXPECT_EQ(w.kind, 4);
}

TEST_F(BlendTest, BlendsAtRandomTouchBothLines)
{
    srand(11);
    for (int i = 0; i < 30; ++i) {
        TearDown();
        SetUp();
        float a1 = static_cast<float>(rand() % 360) * 0.0174533f;
        float turn = (20.0f + static_cast<float>(rand() % 140)) * 0.0174533f * (rand() % 2 ? 1.0f : -1.0f);
        float a2 = a1 + turn;
        float r = 1.0f + static_cast<float>(rand() % 50) / 10.0f;
        put_line(100, -40 * std::cos(a1), -40 * std::sin(a1), 0, 0);
        put_line(200, 0, 0, 40 * std::cos(a2), 40 * std::sin(a2));
        view_.cur_line = 300;
        char text[64];
        std::snprintf(text, sizeof text, "BLEnd %g 1 2", r);
        SCOPED_TRACE(text);
        ASSERT_EQ(run(text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 3u);
        const zgeomline_tag& a = seg(it[0]);
        const zgeomline_tag& arc = seg(it[1]);
        const zgeomline_tag& b = seg(it[2]);
        EXPECT_NEAR(arc.radius, r, 1e-3);
        EXPECT_PT(a.end, arc.start.x, arc.start.y);
        EXPECT_PT(arc.end, b.start.x, b.start.y);
        // The centre lies at the radius from both carriers.
        float d1 = std::fabs((arc.centre.x - a.start.x) * std::sin(a1) - (arc.centre.y - a.start.y) * std::cos(a1));
        float d2 = std::fabs((arc.centre.x - b.end.x) * std::sin(a2) - (arc.centre.y - b.end.y) * std::cos(a2));
        EXPECT_NEAR(d1, r, 0.005);
        EXPECT_NEAR(d2, r, 0.005);
        EXPECT_NEAR(std::remainder(seg_end_angle(&a) - seg_start_angle(&arc), 6.2831853f), 0.0f, 2e-3);
        EXPECT_NEAR(std::remainder(seg_end_angle(&arc) - seg_start_angle(&b), 6.2831853f), 0.0f, 2e-3);
    }
}

TEST_F(BlendTest, GapsAndBadInput)
{
    put_line(100, -20, 0, -1, 0);
    put_line(200, 0, 0, 0, 20);
    view_.cur_line = 300;
    EXPECT_EQ(run("BLEnd 5 1 2"), "UILBLN");
    EXPECT_EQ(items().size(), 2u);
    EXPECT_PT(seg(items()[0]).end, -1.0f, 0.0f);   // nothing changed
    EXPECT_EQ(run("BLEnd"), "UIDMIS");
    EXPECT_EQ(run("BLEnd -1 1 2"), "UIDINV");
    EXPECT_EQ(run("BLEnd 5 1 7"), "UILNEX");
    EXPECT_EQ(run("CHAMFER 1 2"), "UIDMIS");
    // REBLEND intersects the lines first.
    EXPECT_EQ(run("REBLEND 5 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_NEAR(seg(it[1]).radius, 5.0f, 1e-3);
    EXPECT_PT(seg(it[1]).centre, -5.0f, 5.0f);
}

// Without positional values every command of the reader, CHAMFER included,
// is refused before the view's lines are looked for: in an empty design the
// code is "UIDMIS", not "WILNON".
TEST_F(BlendTest, NoPositionalValuesIsRefusedBeforeTheLinesAreLookedFor)
{
    for (int cmd : {33, 59, 280}) {
        zblendparams p;
        blend_params_two_lines(cmd, &p);
        EXPECT_TRUE(msgcode_is("UIDMIS")) << cmd;
        EXPECT_EQ(p.line1, nullptr) << cmd;
        msgcode_clear();
    }
}

// BLEnd 0 makes nothing but lays the bridges of both lines out again as a
// blend does: the first line from its end (mode 2), the second from its
// start (mode 3). Explicit bridges 2 apart with a notch shape are too close
// for such a layout, which turns them into an even pattern.
TEST_F(BlendTest, ARadiusOfZeroLaysTheBridgesOutFromTheJoiningEnds)
{
    corner();
    zbridgework w{};
    w.kind = 3;
    w.side = 1;
    w.count = 2;
    w.width = 0.5f;
    w.pos[0] = 8.0f;
    w.pos[1] = 10.0f;
    for (zitem* it : items())
        item_bridge_pattern_set(&w, it);
    zitem* want[2] = {item_copy(items()[0]), item_copy(items()[1])};
    bridge_layout(2, seg(want[0]).length, want[0]);
    bridge_layout(3, seg(want[1]).length, want[1]);
    EXPECT_EQ(run("BLEnd 0 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        zbridgework got{}, exp{};
        bridge_pattern_of_item(it[i], &got);
        bridge_pattern_of_item(want[i], &exp);
        EXPECT_EQ(got.kind, exp.kind) << i;
        EXPECT_EQ(got.count, exp.count) << i;
        EXPECT_NE(got.kind, 3) << i;
        item_free(&want[i]);
    }
}

// Two lines that run on straight leave no corner: the fillet's own code,
// the warning "WILNBL", is the command's (a warning is shown, not kept, so
// the command line ends without an error, where "UILCON" would stop a
// command file), and the two lines stay as they were.
TEST_F(BlendTest, LinesRunningOnStraightKeepTheFilletsCode)
{
    put_line(100, -20, 0, 0, 0);
    put_line(200, 0, 0, 20, 0);
    view_.cur_line = 300;
    EXPECT_EQ(run("BLEnd 5 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_PT(seg(it[0]).end, 0.0f, 0.0f);
    EXPECT_PT(seg(it[1]).start, 0.0f, 0.0f);
}

TEST_F(BlendTest, ReblendReplacesTheBlendBetweenTheLines)
{
    corner();
    ASSERT_EQ(run("BLEnd 5 1 2"), "");
    ASSERT_EQ(run("REBLEND 8 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_NEAR(seg(it[1]).radius, 8.0f, 1e-3);
    EXPECT_PT(seg(it[0]).end, -8.0f, 0.0f);
    EXPECT_PT(seg(it[2]).start, 0.0f, 8.0f);
}

TEST_F(BlendTest, ChamferByDistancesAndAngle)
{
    struct Case {
        const char* text;
        float a_end_x, b_start_y;
        size_t count;
    };
    const Case cases[] = {
        {"CHAMFER 1 2 BY 5,5", -5.0f, 5.0f, 3},
        {"CHAMFER 1 2 BY 5,5 AT 45", -5.0f, 5.0f, 3},
        {"CHAMFER 1 2 BY 5,5 AT 30", -5.0f, 5.0f * 0.5f / 0.8660254f, 3},
        {"CHAMFER 1 2 BY 5,5 AT 0", 0.0f, 0.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        corner();
        EXPECT_EQ(run(c.text), "");
        auto it = items();
        ASSERT_EQ(it.size(), c.count);
        EXPECT_PT(seg(it[0]).end, c.a_end_x, 0.0f);
        EXPECT_PT(seg(it.back()).start, 0.0f, c.b_start_y);
        if (c.count == 3) {
            EXPECT_LT(seg(it[1]).radius, 0.0f);
            EXPECT_PT(seg(it[1]).start, c.a_end_x, 0.0f);
        }
    }
    TearDown();
    SetUp();
    corner();
    EXPECT_EQ(run("CHAMFER 1 2 BY 30,5"), "UILCON");
    EXPECT_EQ(run("CHAMFER 1 2 BY 5,5 AT 190"), "UILCON");
}

TEST_F(BlendTest, BetweenThroughAPoint)
{
    corner();
    // The arc through (-1.5, 1.5) of a right-angled corner: radius r with
    // r (1 - 1/sqrt 2) = 1.5 sqrt 2 - ... its centre at (-r, r).
    EXPECT_EQ(run("BETween 1 2 THRough -1.5,1.5"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    const zgeomline_tag& arc = seg(it[1]);
    float d = std::hypot(-1.5f - arc.centre.x, 1.5f - arc.centre.y);
    EXPECT_NEAR(d, arc.radius, 0.01);
    EXPECT_NEAR(arc.centre.x, -arc.centre.y, 0.01);
    EXPECT_EQ(run("BETween 1 2"), "UIDMIS");
}

TEST_F(BlendTest, LastTwoLinesOfTheSectionAndTurnedFirstLine)
{
    EXPECT_EQ(run("BLEnd 5"), "");   // no lines: a warning only
    put_line(100, 0, 0, -20, 0);     // its start is at the corner
    EXPECT_EQ(run("BLEnd 5"), "");   // one line: a warning only
    EXPECT_EQ(items().size(), 1u);
    put_line(300, 0, 0, 0, 20);
    view_.cur_line = 400;
    EXPECT_EQ(run("BLEnd 5"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[0]->line, 99);   // before the turned first line
    EXPECT_NEAR(seg(it[0]).radius, 5.0f, 1e-3);
    EXPECT_PT(seg(it[1]).start, -5.0f, 0.0f);   // the first line keeps its direction
}

TEST_F(BlendTest, ANewItemWithoutRoomChangesNothing)
{
    // The first line at the last line number, the second before it, with a
    // blend between them: REBLEND finds no free number for the new blend and
    // must leave the old blend and both lines as they are.
    put_line(30000, -20, 0, -5, 0);
    put_line(29998, 0, 5, 0, 20);
    put_arc(29999, -5, 5, 5, -1.5707963f, 1.5707963f);
    view_.cur_line = 100;
    EXPECT_EQ(run("REBLEND 8 300 299.98"), "UIBEXT");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_NEAR(seg(it[1]).radius, 5.0f, 1e-3);
    EXPECT_PT(seg(it[2]).end, -5.0f, 0.0f);
}

TEST_F(BlendTest, ItemrefPlacesTheNewItemAndKeepLeftRightAreRead)
{
    corner();
    EXPECT_EQ(run("BLEnd 5 1 2 ITEMREF (:,1.5)"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[1]->line, 150);
    EXPECT_NEAR(seg(it[1]).radius, 5.0f, 1e-3);
    // REBLEND names the blend it replaces; CORner and CHAMFER take the
    // same options.
    EXPECT_EQ(run("REBLEND 8 1 2 ITEMREF (:,1.5)"), "");
    it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[1]->line, 150);
    EXPECT_NEAR(seg(it[1]).radius, 8.0f, 1e-3);
    TearDown();
    SetUp();
    corner();
    EXPECT_EQ(run("CORner 3 1 2 KEEp 1,2 ITEMREF (:,1.5)"), "");
    EXPECT_EQ(items().size(), 3u);
    TearDown();
    SetUp();
    corner();
    EXPECT_EQ(run("BLEnd 5 1 2 LEFt"), "");
    EXPECT_EQ(items().size(), 3u);
    // A path that does not fit the 256-character reference is refused and
    // changes nothing.
    TearDown();
    SetUp();
    corner();
    std::string path;
    for (int i = 0; i < 100; ++i)
        path += ":AB";
    std::string text = "BLEnd 5 1 2 ITEMREF (" + path + ",1.5)";
    EXPECT_EQ(run(text.c_str()), "UITBUF");
    EXPECT_EQ(items().size(), 2u);
    EXPECT_PT(seg(items()[0]).end, 0.0f, 0.0f);
}



// An ITEMREF line far out of range, whether it overflows 30000 or is so large
// that it reads as "no line", is refused with "UILINV" and the corner is left
// as it was: no blend may be stored past line 300 (30000), where the section
// would take no further items.
TEST_F(BlendTest, ItemrefLineFarOutOfRangeIsRefused)
{
    for (const char* text : {"BLEnd 5 1 2 ITEMREF (:,100000*100000)", "BLEnd 5 1 2 ITEMREF (:,40000*100000)",
                             "CHAMFER 1 2 BY 5,5 ITEMREF (:,100000*100000)", "BLEnd 5 1 2 ITEMREF (:,300.01)"}) {
        corner();
        EXPECT_EQ(run(text), "UILINV") << text;
        auto it = items();
        ASSERT_EQ(it.size(), 2u) << text;
        EXPECT_EQ(it[1]->line, 200) << text;
        EXPECT_PT(seg(it[0]).end, 0.0f, 0.0f);
        EXPECT_PT(seg(it[1]).start, 0.0f, 0.0f);
        TearDown();
        SetUp();
    }
}

// The ITEMREF value is made a line number by truncating value * 100 + 0.1:
// 1.505 names line 1.50 and 1.257 line 1.25, where the blend goes (a value
// worked out at run time: a written line number takes at most two decimals).
TEST_F(BlendTest, ItemrefLineIsTruncated)
{
    for (auto [text, line] : {std::pair<const char*, int>{"BLEnd 5 1 2 ITEMREF (:,1.5+0.005)", 150},
                              std::pair<const char*, int>{"CHAMFER 1 2 BY 5,5 ITEMREF (:,1.25+0.007)", 125}}) {
        corner();
        EXPECT_EQ(run(text), "") << text;
        auto it = items();
        ASSERT_EQ(it.size(), 3u) << text;
        EXPECT_EQ(it[1]->line, line) << text;
        TearDown();
        SetUp();
    }
}

// ITEMREF naming one of the two lines would put the blend there and then
// write that line back over it: the command is refused with "UILEXT" and the
// corner is left as it was.
TEST_F(BlendTest, ItemrefOnOneOfTheLinesIsRefused)
{
    for (const char* text : {"BLEnd 5 1 2 ITEMREF (:,2)", "CHAMFER 1 2 BY 5,5 ITEMREF (:,1)"}) {
        corner();
        EXPECT_EQ(run(text), "UILEXT") << text;
        auto it = items();
        ASSERT_EQ(it.size(), 2u) << text;
        EXPECT_PT(seg(it[0]).end, 0.0f, 0.0f);
        EXPECT_PT(seg(it[1]).start, 0.0f, 0.0f);
        TearDown();
        SetUp();
    }
}

}  // namespace

namespace {

// BETween THRough on a line and an arc (the arc turns upwards out of the
// corner at (10, 0)): once the search has converged, one more fillet with the
// radius scaled by the last ratio is the result, so the arc passes through
// the point much closer than the 0.005 the convergence test allows.
TEST_F(BlendTest, BetweenThroughAPointOnALineAndAnArc)
{
    const float pts[][2] = {{9, 1}, {9.5f, 0.8f}, {9.2f, 1.6f}, {9.8f, 0.3f}};
    for (auto& t : pts) {
        TearDown();
        SetUp();
        put_line(100, 0, 0, 10, 0);
        put_arc(200, 20, 0, 10, geom_pi, -geom_half_pi);
        view_.cur_line = 300;
        char cmd[80];
        std::snprintf(cmd, sizeof cmd, "BETween 1 2 THRough %g,%g", double(t[0]), double(t[1]));
        ASSERT_EQ(run(cmd), "") << cmd;
        auto it = items();
        ASSERT_EQ(it.size(), 3u) << cmd;
        const zgeomline_tag& arc = seg(it[1]);
        const double off = std::hypot(double(t[0]) - arc.centre.x, double(t[1]) - arc.centre.y) -
                           std::fabs(double(arc.radius));
        EXPECT_LT(std::fabs(off), 1e-3) << cmd;
        EXPECT_PT(seg(it[0]).end, arc.start.x, arc.start.y);
        EXPECT_PT(arc.end, seg(it[2]).start.x, seg(it[2]).start.y);
    }
}

}  // namespace

namespace {

// An arc then a line: the arc of radius 10 about the origin from (0, 10)
// clockwise to (10, 0), the line on to (20, 0). The blend of radius 2 lies
// outside the circle and above the line: its centre is 12 from the origin at
// height 2, (sqrt(140), 2); it touches the circle at 10/12 of that and the
// line below its centre, and turns anticlockwise from the one to the other.
TEST_F(BlendTest, AnArcThenALineIsBlendedByHand)
{
    put_arc(100, 0, 0, 10, geom_half_pi, -geom_half_pi);
    put_line(200, 10, 0, 20, 0);
    view_.cur_line = 300;
    ASSERT_EQ(run("BLEnd 2 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    const float cx = std::sqrt(140.0f);
    const zgeomline_tag& arc = seg(it[1]);
    EXPECT_EQ(it[1]->line, 101);
    EXPECT_NEAR(arc.radius, 2.0f, 1e-3);
    EXPECT_GT(arc.sweep, 0.0f);
    EXPECT_PT(arc.centre, cx, 2.0f);
    EXPECT_PT(arc.start, cx * 10 / 12, 2.0f * 10 / 12);
    EXPECT_PT(arc.end, cx, 0.0f);
    EXPECT_PT(seg(it[0]).end, arc.start.x, arc.start.y);
    EXPECT_PT(seg(it[0]).start, 0.0f, 10.0f);
    EXPECT_PT(seg(it[2]).start, cx, 0.0f);
    EXPECT_PT(seg(it[2]).end, 20.0f, 0.0f);
}

}  // namespace

namespace {

// A line and an arc that already meet, where the meeting point is the second
// of the two crossings of their carriers: an arc about (10, 0) of radius 10
// clockwise from (0, 0) to (10, 10) and then a line up to (10, 20) (the line's
// carrier crosses the circle at (10, -10) first); and a line from inside a
// circle about (10, 10) of radius 10, (10, 5) up to (10, 20), and then the arc
// clockwise to (20, 10) (the line's carrier crosses at (10, 0) first). The
// corner of REBLEND, CHAMFER and BETween THRough is the point where they meet.
TEST_F(BlendTest, LinesThatMeetAtTheSecondCrossingKeepTheirCorner)
{
    struct Case {
        bool arc_first;
        const char* text;
        float end1_x, end1_y;     // the first item's end afterwards
        float start2_x, start2_y; // the second item's start afterwards
        float radius;             // of the new arc (0: a straight cut)
    };
    // Arc first: the blend of radius 2 lies outside the circle and left of
    // the line, its centre (8, sqrt 140) 12 from (10, 0); it touches the
    // circle at 10/12 of the way there. Line first: the blend lies inside the
    // circle, its centre (12, 10 + sqrt 60) 8 from (10, 10), touching it at
    // 10/8 of the way. The chamfers cut 1 along the straight line (and along
    // the arc, 0.1 radians from (10, 20)).
    const float r140 = std::sqrt(140.0f), r60 = std::sqrt(60.0f);
    const Case cases[] = {
        {true, "REBLEND 2 1 2", 10.0f - 2.0f * 10 / 12, r140 * 10 / 12, 10.0f, r140, 2.0f},
        {true, "BETween 1 2 BLEnd 2", 10.0f - 2.0f * 10 / 12, r140 * 10 / 12, 10.0f, r140, 2.0f},
        {false, "REBLEND 2 1 2", 10.0f, 10.0f + r60, 12.5f, 10.0f + r60 * 10 / 8, 2.0f},
        {false, "CHAMFER 1 2 BY 1,1", 10.0f, 19.0f, 10.0f + 10 * std::sin(0.1f), 10.0f + 10 * std::cos(0.1f), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        if (c.arc_first) {
            put_arc(100, 10, 0, 10, geom_pi, -geom_half_pi);
            put_line(200, 10, 10, 10, 20);
        } else {
            put_line(100, 10, 5, 10, 20);
            put_arc(200, 10, 10, 10, geom_half_pi, -geom_half_pi);
        }
        view_.cur_line = 300;
        ASSERT_EQ(run(c.text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 3u);
        EXPECT_PT(seg(it[0]).end, c.end1_x, c.end1_y);
        EXPECT_PT(seg(it[2]).start, c.start2_x, c.start2_y);
        EXPECT_PT(seg(it[1]).start, c.end1_x, c.end1_y);
        EXPECT_PT(seg(it[1]).end, c.start2_x, c.start2_y);
        if (c.radius > 0.0f) {
            EXPECT_NEAR(std::fabs(seg(it[1]).radius), c.radius, 1e-3);
        }
        // Neither item was swept round or lengthened past the corner.
        EXPECT_LT(std::fabs(seg(c.arc_first ? it[0] : it[2]).sweep), geom_half_pi + 1e-3f);
    }
    // The arc through a point of the blend of radius 2 (arc first): the point
    // nearest the corner, 2 from the blend's centre towards (10, 10).
    TearDown();
    SetUp();
    put_arc(100, 10, 0, 10, geom_pi, -geom_half_pi);
    put_line(200, 10, 10, 10, 20);
    view_.cur_line = 300;
    const float dx = 2.0f, dy = 10.0f - r140, dl = std::hypot(dx, dy);
    char cmd[80];
    std::snprintf(cmd, sizeof cmd, "BETween 1 2 THRough %.4f,%.4f", double(8.0f + 2 * dx / dl),
                  double(r140 + 2 * dy / dl));
    ASSERT_EQ(run(cmd), "") << cmd;
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_NEAR(std::fabs(seg(it[1]).radius), 2.0f, 0.01f);
    EXPECT_NEAR(seg(it[2]).start.y, r140, 0.01f);
}

// A chamfer whose first item is an arc cuts the arc 1 back from its end along
// the arc itself: the arc about (10, 0) of radius 10 from (0, 0) clockwise to
// (10, 10) keeps its circle and ends 1.4708 radians round from its start,
// at (10 - 10 sin 0.1, 10 cos 0.1), where the cut begins.
TEST_F(BlendTest, AChamferCutsAnArcAlongItself)
{
    put_arc(100, 10, 0, 10, geom_pi, -geom_half_pi);
    put_line(200, 10, 10, 10, 20);
    view_.cur_line = 300;
    ASSERT_EQ(run("CHAMFER 1 2 BY 1,1"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    const zgeomline_tag& arc = seg(it[0]);
    const float ex = 10.0f - 10.0f * std::sin(0.1f), ey = 10.0f * std::cos(0.1f);
    EXPECT_PT(arc.end, ex, ey);
    EXPECT_NEAR(std::hypot(arc.end.x - arc.centre.x, arc.end.y - arc.centre.y), 10.0f, 1e-3);
    EXPECT_NEAR(arc.length, geom_half_pi * 10.0f - 1.0f, 1e-3);
    EXPECT_PT(seg(it[1]).start, ex, ey);
    EXPECT_PT(seg(it[1]).end, 10.0f, 11.0f);
    EXPECT_PT(seg(it[2]).start, 10.0f, 11.0f);
}

}  // namespace

namespace {

// Lines that already meet at the first crossing of their carriers, where the
// second crossing also lies past the first's end and before the second's
// start along the circles: two arcs meeting at (10, 0), the first about
// (10, 10) anticlockwise from (0, 10), the second about (20, 0) anticlockwise
// on to (20, -10) (their circles cross again at (20, 10)); and a line up to
// (6, -8) followed by an arc about the origin of radius 10 clockwise from
// there to (-6, -8) (the line's carrier crosses the circle again at (6, 8)).
// The corner of REBLEND and CHAMFER is the joint, as for BLEnd.
TEST_F(BlendTest, LinesThatMeetAtTheFirstCrossingKeepTheirCorner)
{
    struct Case {
        bool two_arcs;
        const char* text;
        float end1_x, end1_y;     // the first item's end afterwards
        float start2_x, start2_y; // the second item's start afterwards
    };
    // The blend of radius 2 of the two arcs lies outside both circles, its
    // centre (15 - s, 5 - s) with s = sqrt(94 / 2) 12 from both centres; it
    // touches each circle at 10/12 of the way to it. The chamfers cut 1
    // along each item: 0.1 radians round each circle.
    const float s = std::sqrt(47.0f), cx = 15.0f - s, cy = 5.0f - s;
    const float s1 = std::sin(0.1f), c1 = std::cos(0.1f);
    const float t0 = std::atan2(-8.0f, 6.0f) - 0.1f;
    const Case cases[] = {
        {true, "REBLEND 2 1 2", 10.0f + (cx - 10.0f) * 10 / 12, 10.0f + (cy - 10.0f) * 10 / 12,
         20.0f + (cx - 20.0f) * 10 / 12, cy * 10 / 12},
        {true, "CHAMFER 1 2 BY 1,1", 10.0f - 10 * s1, 10.0f - 10 * c1, 20.0f - 10 * c1, -10 * s1},
        {false, "CHAMFER 1 2 BY 1,1", 6.0f, -9.0f, 10 * std::cos(t0), 10 * std::sin(t0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        if (c.two_arcs) {
            put_arc(100, 10, 10, 10, geom_pi, geom_half_pi);
            put_arc(200, 20, 0, 10, geom_pi, geom_half_pi);
        } else {
            put_line(100, 6, -30, 6, -8);
            put_arc(200, 0, 0, 10, std::atan2(-8.0f, 6.0f), -2 * std::atan2(6.0f, 8.0f));
        }
        view_.cur_line = 300;
        ASSERT_EQ(run(c.text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 3u);
        EXPECT_PT(seg(it[0]).end, c.end1_x, c.end1_y);
        EXPECT_PT(seg(it[2]).start, c.start2_x, c.start2_y);
        EXPECT_PT(seg(it[1]).start, c.end1_x, c.end1_y);
        EXPECT_PT(seg(it[1]).end, c.start2_x, c.start2_y);
        // Each arc keeps its circle and is only shortened.
        for (int i : {0, 2}) {
            const zgeomline_tag& g = seg(it[i]);
            if (g.radius < 0.0f)
                continue;
            EXPECT_NEAR(std::hypot(g.start.x - g.centre.x, g.start.y - g.centre.y), 10.0f, 1e-3);
            EXPECT_NEAR(std::hypot(g.end.x - g.centre.x, g.end.y - g.centre.y), 10.0f, 1e-3);
            EXPECT_LT(std::fabs(g.sweep), geom_half_pi + 1e-3f);
        }
    }
}

}  // namespace

namespace {

// The new item taking the view's current line moves that line on past it.
// When there is no room after it (the next line already follows at 1.02),
// the view's current line becomes the section's last line and a shown view
// is marked for a refresh; the blend itself still succeeds.
TEST_F(BlendTest, TheViewsCurrentLineMovesPastTheNewItem)
{
    corner();
    view_.cur_line = 101;
    ASSERT_EQ(run("BLEnd 5 1 2"), "");
    EXPECT_EQ(items()[1]->line, 101);
    EXPECT_GT(view_.cur_line, 101);
    EXPECT_LT(view_.cur_line, 200);

    TearDown();
    SetUp();
    corner();
    put_line(102, 30, 30, 40, 30);
    view_.cur_line = 101;
    view_.displayed = 1;
    doc_->displayed = 1;
    zstate->display.refresh_pending = 0;
    ASSERT_EQ(run("BLEnd 5 1 2"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 4u);
    EXPECT_EQ(it[1]->line, 101);
    EXPECT_NEAR(seg(it[1]).radius, 5.0f, 1e-3);
    EXPECT_EQ(view_.cur_line, 200);
    EXPECT_EQ(zstate->display.refresh_pending, 1);
    view_.displayed = 0;
    doc_->displayed = 0;
}

}  // namespace
