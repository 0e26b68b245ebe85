// Tests of the keyword statement: the line, arc and tangent-pair forms with
// their counts, starts and ends on circles, MOVe, bridges and undo notes.

#include "kernel/draw/linearc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/core/bridge_pattern.h"

namespace {

class LineArcTest : public DrawCmdTest {};

TEST_F(LineArcTest, ToDrawsOneDefaultLineWithAutomaticBridgesAndMovesTheView)
{
    EXPECT_EQ(run("TO 100 0"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 1u);
    EXPECT_EQ(it[0]->line, 100);
    EXPECT_EQ(it[0]->type, 1);
    EXPECT_EQ(it[0]->pointage, 2);
    EXPECT_NEAR(seg(it[0]).length, 100.0f, 1e-4);
    EXPECT_LT(seg(it[0]).radius, 0.0f);
    zbridgework w{};
    bridge_pattern_of_item(it[0], &w);
    EXPECT_EQ(w.count, 2);
    EXPECT_NEAR(w.width, 4.7625f, 1e-4);
    EXPECT_PT(view_.cur_point, 100.0f, 0.0f);
    EXPECT_NEAR(view_.cur_dir, 0.0f, 1e-6);
    EXPECT_EQ(view_.cur_line, 200);
}

TEST_F(LineArcTest, LineFormCountsAndMoves)
{
    EXPECT_EQ(run("AT 90 LENGTH 50"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 1u);
    EXPECT_PT(seg(it[0]).end, 0.0f, 50.0f);

    EXPECT_EQ(run("AT 90 LENGTH 50 TO 1 1"), "UILLDF");
    EXPECT_EQ(run("MOVE TO 10 10 WIDTH 3"), "UILMOV");
    EXPECT_EQ(run("MOVE TO 10 10"), "");
    EXPECT_EQ(items().size(), 1u);
    EXPECT_PT(view_.cur_point, 10.0f, 10.0f);
    EXPECT_EQ(run("TOX 20"), "UILUND");
    EXPECT_EQ(run("AT 0 TOX 20"), "");
    EXPECT_PT(seg(items()[1]).end, 20.0f, 10.0f);
    EXPECT_EQ(run("AT 0 TOY 10"), "UILCON");
    EXPECT_EQ(run("TO 2000000 0"), "UILSIZ");
    doc_->marks_flag = 1;
    EXPECT_EQ(run("RADIUS 5 TO 200 0"), "UILCON");
    EXPECT_EQ(doc_->marks_flag, 0);   // a failed statement clears the mark flag
}

TEST_F(LineArcTest, AttributesAndBridgesFromOptions)
{
    EXPECT_EQ(run("TO 100 0 TYPE 2 POINTAGE 3 BRIDGE 3 WIDTH 2"), "");
    zitem* it = items()[0];
    EXPECT_EQ(it->type, 2);
    EXPECT_EQ(it->pointage, 3);
    zbridgework w{};
    bridge_pattern_of_item(it, &w);
    EXPECT_EQ(w.count, 3);
    EXPECT_NEAR(w.width, 2.0f, 1e-5);
    EXPECT_EQ(run("TO 0 0 WIDTH 0.001"), "UIDINV");
    EXPECT_EQ(run("TO 0 0 BRIDGE 0"), "");
    bridge_pattern_of_item(items()[1], &w);
    EXPECT_EQ(w.count, 0);
}

TEST_F(LineArcTest, ArcFormCases)
{
    struct Case {
        const char* text;
        const char* code;
        float cx = 0, cy = 0, r = 0, sweep = 0, ex = 0, ey = 0;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"RADIUS 10 TO 20 0", "", 10, 0, 10, pi, 20, 0},
        {"RADIUS -10 TO 20 0", "", 10, 0, 10, -pi, 20, 0},
        {"RADIUS 5 TO 20 0", "UILCON"},
        {"RADIUS 10 AT 90 TO 20 0", "UILDEF"},
        {"CENTER 0 0 RADIUS 10", "", 0, 0, 10, 2 * pi, 0, -10},
        {"CENTER 0 0 RADIUS 10 FROM 10 0", "UILDEF"},
        {"CIRCLE CENTER 0 0", "UILUND"},
        {"CENTER 0 10", "", 0, 10, 10, 2 * pi, 0, 0},
        {"CIRCLE RADIUS 10 AT 0", "", 0, 10, 10, 2 * pi, 0, 0},
        {"THROUGH 5 5 TO 10 0", "", 5, 0, 5, -pi, 10, 0},
        {"THROUGH 20 0 TO 10 0", "UILCON"},
        {"ARC AT 0 FINISH 90 TOX 10", "", 0, 10, 10, pi / 2, 10, 10},
        // A full turn acts as no turn; a finish a quarter turn clockwise of
        // the start gives the clockwise quarter circle, its end on the circle.
        {"ARC AT 360 FINISH 90 TOX 10", "", 0, 10, 10, pi / 2, 10, 10},
        {"ARC AT 0 FINISH 270 TOX 10", "", 0, -10, 10, -pi / 2, 10, -10},
        {"ARC AT 0 FINISH 270 TOY -10", "", 0, -10, 10, -pi / 2, 10, -10},
        {"RADIUS 10 AT 450 TOX -10", "", -10, 0, 10, 1.5707963f, -10, 10},
        {"DIAMETER 20 AT 90 TO 20 0", "UILDEF"},
        {"ARC AT 0 TO 10 10", "", 0, 10, 10, pi / 2, 10, 10},
        {"ARC FINISH 90 TO 10 10", "", 0, 10, 10, pi / 2, 10, 10},
        {"RADIUS 10 TO 20 0 LENGTH 3", "UIKCON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        EXPECT_EQ(run(c.text), c.code);
        auto it = items();
        if (c.code[0] != '\0') {
            EXPECT_TRUE(it.empty());
            continue;
        }
        ASSERT_EQ(it.size(), 1u);
        EXPECT_PT(seg(it[0]).centre, c.cx, c.cy);
        EXPECT_NEAR(seg(it[0]).radius, c.r, 0.005);
        EXPECT_NEAR(seg(it[0]).sweep, c.sweep, 1e-3);
        EXPECT_PT(seg(it[0]).end, c.ex, c.ey);
    }
}

TEST_F(LineArcTest, ThroughOnTheChordFallsBackToALine)
{
    EXPECT_EQ(run("THROUGH 5 0 TO 10 0"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 1u);
    EXPECT_LT(seg(it[0]).radius, 0.0f);
    EXPECT_PT(seg(it[0]).end, 10.0f, 0.0f);
}

// An end on the start tangent has no arc: ahead of the start the statement
// draws the straight line, behind it the construction fails.
TEST_F(LineArcTest, EndOnTheStartTangent)
{
    EXPECT_EQ(run("ARC AT 0 TO 10 0"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 1u);
    EXPECT_LT(seg(it[0]).radius, 0.0f);
    EXPECT_PT(seg(it[0]).end, 10.0f, 0.0f);
    EXPECT_EQ(run("FROM 0 0 ARC AT 0 TO -10 0"), "UILCON");
    EXPECT_EQ(items().size(), 1u);
}

// THROARC takes the circle of the arc it names and its sense; LEFt reverses it.
TEST_F(LineArcTest, ThroughArcFollowsTheNamedArc)
{
    put_arc(100, 10, 0, 10, 3.14159265f, 3.14159265f);   // (0,0) through (10,-10) to (20,0)
    view_.cur_line = 200;
    EXPECT_EQ(run("FROM 0 0 TO 10 -10 THROARC 1"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_PT(seg(it[1]).centre, 10.0f, 0.0f);
    EXPECT_NEAR(seg(it[1]).sweep, 1.5707963f, 1e-3);
    EXPECT_EQ(run("FROM 0 0 TO 10 -10 THROARC 1 LEFT"), "");
    it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_NEAR(seg(it[2]).sweep, -4.712389f, 1e-3);
    EXPECT_EQ(run("FROM 0 0 TOX 10 THROARC 1"), "UILUND");
    EXPECT_EQ(run("FROM 0 0 TO 10 -11 THROARC 1"), "UILCON");
    EXPECT_EQ(items().size(), 3u);
}

// MOVe along an arc leaves the view at its end heading along the arc, or
// with REVerse at its start heading back along it.
TEST_F(LineArcTest, MoveAlongAnArcTakesItsTangent)
{
    EXPECT_EQ(run("MOVE RADIUS 10 TO 20 0"), "");
    EXPECT_TRUE(items().empty());
    EXPECT_PT(view_.cur_point, 20.0f, 0.0f);
    EXPECT_NEAR(view_.cur_dir, 1.5707963f, 1e-4);
    EXPECT_EQ(run("MOVE FROM 0 0 RADIUS 10 TO 20 0 REVERSE"), "");
    EXPECT_PT(view_.cur_point, 0.0f, 0.0f);
    EXPECT_NEAR(view_.cur_dir, 1.5707963f, 1e-4);
}

// MOVe along an arc or a tangent pair sets the current position and
// direction only: the last length stays; along a line it is the line's.
TEST_F(LineArcTest, MoveAlongAnArcKeepsTheLastLength)
{
    view_.cur_size = 7.0f;
    EXPECT_EQ(run("MOVE RADIUS 10 TO 20 0"), "");
    EXPECT_NEAR(view_.cur_size, 7.0f, 1e-6);
    EXPECT_EQ(run("MOVE SC AT 0 RADIUS 10 TO 30 20"), "");
    EXPECT_PT(view_.cur_point, 30.0f, 20.0f);
    EXPECT_NEAR(view_.cur_size, 7.0f, 1e-6);
    EXPECT_EQ(run("MOVE TO 30 0"), "");
    EXPECT_NEAR(view_.cur_size, 20.0f, 1e-4);
}

TEST_F(LineArcTest, TangentPairsMeetTangentially)
{
    EXPECT_EQ(run("SC AT 0 RADIUS 10 TO 30 20"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_LT(seg(it[0]).radius, 0.0f);
    EXPECT_PT(seg(it[0]).end, 30.0f, 0.0f);
    EXPECT_PT(seg(it[1]).centre, 30.0f, 10.0f);
    EXPECT_NEAR(seg(it[1]).sweep, 3.14159f, 1e-3);
    EXPECT_PT(seg(it[1]).end, 30.0f, 20.0f);
    zbridgework w{};
    bridge_pattern_of_item(it[1], &w);
    EXPECT_EQ(w.count, 0);   // only the straight piece gets bridges

    TearDown();
    SetUp();
    EXPECT_EQ(run("CS AT 0 RADIUS 10 TO 30 20"), "");
    it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_GE(seg(it[0]).radius, 0.0f);
    EXPECT_PT(seg(it[0]).start, 0.0f, 0.0f);
    EXPECT_PT(seg(it[1]).end, 30.0f, 20.0f);
    EXPECT_PT(seg(it[0]).end, seg(it[1]).start.x, seg(it[1]).start.y);
    EXPECT_NEAR(seg_end_angle(&seg(it[0])), seg_start_angle(&seg(it[1])), 1e-3);
    EXPECT_EQ(run("SC CS AT 0 RADIUS 10 TO 30 20"), "UIFDEF");
    EXPECT_EQ(run("SC AT 0 TO 30 20"), "UILUND");
}

TEST_F(LineArcTest, TangentPairsAtRandomMeetTangentially)
{
    // Pairs built backwards: a line from the origin at angle a to J, then an
    // arc of radius r turning by t; the statement must find a pair ending there.
    srand(7);
    int made = 0;
    for (int i = 0; i < 40; ++i) {
        TearDown();
        SetUp();
        double a = (rand() % 360) * 3.14159265 / 180.0;
        double r = 1.0 + (rand() % 200) / 10.0;
        double dl = 1.0 + rand() % 100;
        double t = (0.1 + (rand() % 90) / 100.0) * 3.14159265;
        double m = rand() % 2 ? 1.0 : -1.0;
        double jx = dl * std::cos(a), jy = dl * std::sin(a);
        double qx = jx - m * r * std::sin(a), qy = jy + m * r * std::cos(a);
        double b = std::atan2(jy - qy, jx - qx) + m * t;
        double x = qx + r * std::cos(b), y = qy + r * std::sin(b);
        char text[160];
        std::snprintf(text, sizeof text, "SC AT %.6f RADIUS %.6f TO %.6f %.6f", a * 180.0 / 3.14159265, m * r, x, y);
        SCOPED_TRACE(text);
        ASSERT_EQ(run(text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 2u);
        ++made;
        EXPECT_PT(seg(it[0]).end, seg(it[1]).start.x, seg(it[1]).start.y);
        EXPECT_NEAR(seg(it[1]).end.x, x, 0.01);
        EXPECT_NEAR(seg(it[1]).end.y, y, 0.01);
        float d = seg_end_angle(&seg(it[0])) - seg_start_angle(&seg(it[1]));
        EXPECT_NEAR(std::remainder(d, 6.2831853f), 0.0f, 2e-3);
    }
    EXPECT_GT(made, 10);
}

TEST_F(LineArcTest, PairWithItemrefGoesIntoOneSection)
{
    EXPECT_EQ(run("SC AT 0 RADIUS 10 TO 30 20 ITEMREF 5"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    zitemtree* sub = section_find_line(doc_->root, 500);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->header, nullptr);
    EXPECT_EQ(std::string(sub->header->name, 3), "SC5");
    // The pieces stand at lines 1 and 2 of their section in drawing order, so
    // that each can be named; line 0 is no line.
    auto pieces = items_of(sub);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0]->line, 100);
    EXPECT_EQ(pieces[1]->line, 200);
    EXPECT_LT(seg(pieces[0]).radius, 0.0f);
    EXPECT_NEAR(seg(pieces[1]).radius, 10.0f, 1e-4);
}

// An ITEMREF line so large that it reads as no line is no line number: each
// form refuses it as such and draws nothing.
TEST_F(LineArcTest, ItemrefBeyondTheLastLineIsNoLineNumber)
{
    for (const char* cmd : {"TO 10 0 ITEMREF 100000*100000", "RADIUS 10 TO 20 0 ITEMREF 40000*100000",
                            "SC AT 0 RADIUS 10 TO 30 20 ITEMREF 100000*100000"}) {
        EXPECT_EQ(run(cmd), "UILINV") << cmd;
        EXPECT_TRUE(items().empty()) << cmd;
    }
}

TEST_F(LineArcTest, CirclesAsStartAndEnd)
{
    // A line from the origin touching the counter-clockwise circle about (20, 0).
    EXPECT_EQ(run("TCC (20,0) 10"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);   // the line and the full circle made from the values
    const zgeomline_tag& l = seg(it[0]);
    EXPECT_NEAR(std::hypot(l.end.x - 20.0f, l.end.y), 10.0f, 0.005);
    float dx = l.end.x - l.start.x, dy = l.end.y - l.start.y;
    EXPECT_NEAR(dx * (l.end.x - 20.0f) + dy * l.end.y, 0.0f, 0.05);   // tangent
    EXPECT_GT(dx * (0.0f - l.end.y) - dy * (20.0f - l.end.x), 0.0f);   // circle on the left
    EXPECT_NEAR(std::fabs(seg(it[1]).sweep), 6.2831853f, 1e-4);

    // FCN on an arc item trims the arc to the tangent point.
    TearDown();
    SetUp();
    put_arc(100, 0, 0, 10, -1.5707963f, 3.1415926f);   // right half circle, counter-clockwise
    view_.cur_line = 200;
    EXPECT_EQ(run("FCN 1 AT 90 LENGTH 10"), "");
    it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_PT(seg(it[0]).end, 10.0f, 0.0f);
    EXPECT_PT(seg(it[1]).start, 10.0f, 0.0f);
    EXPECT_PT(seg(it[1]).end, 10.0f, 10.0f);

    // With option 143 (KEEp) the arc item is not trimmed.
    TearDown();
    SetUp();
    put_arc(100, 0, 0, 10, -1.5707963f, 3.1415926f);
    view_.cur_line = 200;
    EXPECT_EQ(run("FCN 1 AT 90 LENGTH 10 KEEP"), "");
    it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_PT(seg(it[0]).end, 0.0f, 10.0f);
    EXPECT_PT(seg(it[1]).start, 10.0f, 0.0f);

    // The line form reports a start given twice as its own over-determination;
    // the arc form keeps the general code.
    EXPECT_EQ(run("TO 0 0 FROM 1 1 FCC (0,0) 1"), "UILLDF");
    EXPECT_EQ(run("TO 0 0 FCN 1 FCC (0,0) 1"), "UILLDF");
    EXPECT_EQ(run("TO 0 0 FROM 1 1 FCC (0,0) 1 RADIUS 5"), "UILDEF");
    EXPECT_EQ(run("FCN 7 TO 0 0"), "UILNEX");
}

// Option 54 (CP) of an arc statement: the view's current position becomes
// the arc's centre.
// With option 143 the line ends at its tangent point on a circle given by
// values, and no circle item is made for that end.
TEST_F(LineArcTest, KeepDropsTheCircleOfATangentEnd)
{
    view_.cur_point = {0.0f, 0.0f};
    EXPECT_EQ(run("TCC (20,0) 10 KEEP"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 1u);
    EXPECT_LT(seg(it[0]).radius, 0.0f);
    EXPECT_PT(seg(it[0]).start, 0.0f, 0.0f);
    EXPECT_PT(seg(it[0]).end, 15.0f, -8.660254f);
}

TEST_F(LineArcTest, CpMovesTheCurrentPositionToTheCentre)
{
    view_.cur_point = {0.0f, 0.0f};
    EXPECT_EQ(run("RADIUS 10 TO 20 0 CP"), "");
    EXPECT_PT(view_.cur_point, 10.0f, 0.0f);
    // The next statement starts there.
    EXPECT_EQ(run("RADIUS 15 TO 40 0"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_PT(seg(it[1]).start, 10.0f, 0.0f);
    EXPECT_PT(seg(it[1]).centre, 25.0f, 0.0f);
}

TEST_F(LineArcTest, ConstructionCircleServesFcnButNotTcn)
{
    zitem* it = nullptr;
    item_new(&it, TCONLINE);
    it->line = 100;
    it->mode = 1;
    item_as_conline(it)->point = {20.0f, 0.0f};
    item_as_conline(it)->vector = {0.0f, -5.0f};
    itemtree_insert_item(doc_, &it, doc_->root);
    view_.cur_line = 200;
    EXPECT_EQ(run("TCN 1"), "UILDAT");
    EXPECT_EQ(run("FCN 1 TO 40 40"), "");
    auto list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->kind, TCONLINE);   // left unchanged
    EXPECT_PT(item_as_conline(list[0])->vector, 0.0f, -5.0f);
}

TEST_F(LineArcTest, NoRoomAfterTheCurrentLine)
{
    put_line(101, 0, 0, 1, 1);
    EXPECT_EQ(run("TCC (20,0) 10"), "UILSPA");   // two lines between 100 and 101
    EXPECT_EQ(items().size(), 1u);
}

}  // namespace

namespace {

// Centre on an axis: only the centre's x (or y) given with both ends known,
// or an end on a circle; the shortest arc of the candidates is drawn.
TEST_F(LineArcTest, CentreOnAnAxis)
{
    // |Q - S| = |Q - E| on x = 0: Q = (0, 14.5), the short way round is counter-clockwise.
    EXPECT_EQ(run("FROM 0 0 TO 10 4 CENTERX 0"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 1u);
    const zgeomline_tag& a = seg(it[0]);
    EXPECT_PT(a.centre, 0.0f, 14.5f);
    EXPECT_NEAR(a.radius, 14.5f, 0.005);
    EXPECT_GT(a.sweep, 0.0f);
    EXPECT_NEAR(a.sweep, std::atan2(-10.5, 10.0) + 3.14159265 / 2, 1e-3);
    EXPECT_PT(a.start, 0.0f, 0.0f);
    EXPECT_PT(a.end, 10.0f, 4.0f);

    // The same with y given; then an end on the circle about (20, 0): the arc
    // ends where it touches that circle.
    EXPECT_EQ(run("FROM 0 0 TO 4 10 CENTERY 0"), "");
    it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_PT(seg(it[1]).centre, 14.5f, 0.0f);
    EXPECT_EQ(run("FROM 0 0 TCC (20,0) 5 CENTERY 10"), "");
    it = items();
    ASSERT_GE(it.size(), 3u);
    const zgeomline_tag& t = seg(it[2]);
    EXPECT_NEAR(t.centre.y, 10.0f, 0.005);
    EXPECT_NEAR(std::hypot(t.start.x - t.centre.x, t.start.y - t.centre.y), t.radius, 0.005);
    const double to_circle = std::hypot(t.centre.x - 20.0f, t.centre.y);
    EXPECT_TRUE(std::fabs(to_circle - (t.radius + 5)) < 0.01 || std::fabs(to_circle - (t.radius - 5)) < 0.01);
    EXPECT_NEAR(std::hypot(t.end.x - 20.0f, t.end.y), 5.0f, 0.01);

    // No point of x = 0 is as far from (0, 0) as from (10, 0).
    EXPECT_EQ(run("FROM 0 0 TO 10 0 CENTERX 0"), "UILCON");
}


// THRough with an end on a circle: the arc passes through the start and the
// through point and touches the circle where it ends.
TEST_F(LineArcTest, ThroughPointTouchingACircle)
{
    EXPECT_EQ(run("FROM 0 0 THROUGH 10 6 TCC (20,0) 5"), "");
    auto it = items();
    ASSERT_GE(it.size(), 1u);
    const zgeomline_tag& a = seg(it[0]);
    ASSERT_GT(a.radius, 0.0f);
    EXPECT_PT(a.start, 0.0f, 0.0f);
    EXPECT_NEAR(std::hypot(10.0f - a.centre.x, 6.0f - a.centre.y), a.radius, 0.01);
    const double cd = std::hypot(a.centre.x - 20.0f, a.centre.y);
    EXPECT_TRUE(std::fabs(cd - (a.radius + 5)) < 0.01 || std::fabs(cd - std::fabs(a.radius - 5)) < 0.01) << cd;
    EXPECT_NEAR(std::hypot(a.end.x - 20.0f, a.end.y), 5.0f, 0.01);
    EXPECT_NEAR(std::hypot(a.end.x - a.centre.x, a.end.y - a.centre.y), a.radius, 0.01);
}

// THROARC takes the carrier of a given arc: the circle of radius 10 about the
// origin (line 1, counter-clockwise) carries the counter-clockwise quarter
// from (10, 0) to (0, 10); LEFt runs it the other way round (three
// quarters, clockwise); an end off the circle is refused, and without an end
// the arc is undetermined. A tangent at the end (FINish) or at the start
// (AT) along the chord has no arc: the statement draws the straight line
// when the end lies ahead along the tangent, and refuses it when behind.
TEST_F(LineArcTest, ThroughArcAndTangentsAlongTheChord)
{
    ASSERT_EQ(run("CENTER 0 0 RADIUS 10"), "");
    ASSERT_EQ(items().size(), 1u);
    const int circle_line = items()[0]->line;
    char cmd[96];
    std::snprintf(cmd, sizeof cmd, "FROM 10 0 TO 0 10 THROARC %g", circle_line / 100.0);
    ASSERT_EQ(run(cmd), "");
    const zgeomline_tag ccw = seg(items()[1]);
    EXPECT_PT(ccw.centre, 0.0f, 0.0f);
    EXPECT_NEAR(ccw.radius, 10.0f, 1e-3);
    EXPECT_NEAR(ccw.sweep, 1.5707963f, 1e-3);
    std::snprintf(cmd, sizeof cmd, "FROM 10 0 TO 0 10 THROARC %g LEFT", circle_line / 100.0);
    ASSERT_EQ(run(cmd), "");
    EXPECT_NEAR(seg(items()[2]).sweep, -4.712389f, 1e-3);
    std::snprintf(cmd, sizeof cmd, "FROM 10 0 TO 0 11 THROARC %g", circle_line / 100.0);
    EXPECT_EQ(run(cmd), "UILCON");
    std::snprintf(cmd, sizeof cmd, "FROM 10 0 THROARC %g", circle_line / 100.0);
    EXPECT_EQ(run(cmd), "UILUND");
    ASSERT_EQ(items().size(), 3u);

    for (const char* text : {"FROM 0 0 ARC AT 0 TO 10 0", "FROM 0 0 ARC FINISH 0 TO 10 0"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(run(text), "");
        const zgeomline_tag& g = seg(items().back());
        EXPECT_LT(g.radius, 0.0f);
        EXPECT_PT(g.start, 0.0f, 0.0f);
        EXPECT_PT(g.end, 10.0f, 0.0f);
    }
    const size_t n = items().size();
    EXPECT_EQ(run("FROM 0 0 ARC AT 180 TO 10 0"), "UILCON");
    EXPECT_EQ(items().size(), n);

    // MOVe along the counter-clockwise half circle from (0, 0) through
    // (10, -10) to (20, 0): at the end it travels up (90 degrees); with
    // REVerse the view stands at the start, travelling the arc backwards,
    // again up.
    ASSERT_EQ(run("MOVE FROM 0 0 RADIUS 10 TO 20 0"), "");
    EXPECT_PT(view_.cur_point, 20.0f, 0.0f);
    EXPECT_NEAR(view_.cur_dir, 1.5707963f, 1e-4);
    ASSERT_EQ(run("MOVE FROM 0 0 RADIUS 10 TO 20 0 REVERSE"), "");
    EXPECT_PT(view_.cur_point, 0.0f, 0.0f);
    EXPECT_NEAR(view_.cur_dir, 1.5707963f, 1e-4);
    EXPECT_EQ(items().size(), n);
}

}  // namespace

// FINish with an end of which only x (only y) is known and a radius, from a
// start on a circle given by values: the centre lies at r + 10 = 15 from the
// clockwise circle's centre, its known coordinate 18 - 5 = 13 (x), so the
// other is +-sqrt(15^2 - 13^2) = +-7.483; the start is the touching point a
// third of the way from the arc's centre, and the circle is made through it.
TEST_F(LineArcTest, FinishWithOneCoordinateFromAStartOnACircle)
{
    const float r56 = std::sqrt(56.0f);
    struct {
        const char* text;
        float sx, sy, ex, ey, cx, cy;
    } cases[] = {
        {"FCC (0,0) -10 TOX 18 FINISH 90 RADIUS 5", 13.0f - 13.0f / 3, r56 - r56 / 3, 18, r56, 13, r56},
        {"FCC (0,0) -10 TOY 18 FINISH 180 RADIUS 5", -r56 + r56 / 3, 13.0f - 13.0f / 3, -r56, 18, -r56, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        ASSERT_EQ(run(c.text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 2u);   // the circle made from the values, then the arc
        const zgeomline_tag& circle = seg(it[0]);
        EXPECT_NEAR(circle.sweep, -6.2831853f, 1e-4);
        EXPECT_PT(circle.start, c.sx, c.sy);
        const zgeomline_tag& arc = seg(it[1]);
        EXPECT_PT(arc.start, c.sx, c.sy);
        EXPECT_PT(arc.end, c.ex, c.ey);
        EXPECT_PT(arc.centre, c.cx, c.cy);
        EXPECT_NEAR(arc.radius, 5.0f, 0.005);
        EXPECT_GT(arc.sweep, 0.0f);
    }
}

namespace {

// CS is solved as SC travelled backwards, where every circle is met from the
// other side: a circle item at the end must give the pair that the same
// circle given by values gives. The counter-clockwise circle about (50, 30)
// of radius 5 lies on the left of the line, which leaves the arc about
// (0, 10) at (4.56, 1.10) and touches the circle at (52.28, 25.55) (outer
// common tangent of signed radii 10 and 5).
TEST_F(LineArcTest, CsEndsOnACircleItemAsOnItsValues)
{
    for (const char* text : {"FROM 0 0 CS AT 0 RADIUS 10 TCC (50,30) 5", "FROM 0 0 CS AT 0 RADIUS 10 TCN 1"}) {
        SCOPED_TRACE(text);
        TearDown();
        SetUp();
        const bool item = std::string(text).find("TCN") != std::string::npos;
        if (item) {
            put_arc(100, 50, 30, 5, -1.5707963f, 6.2831853f);
            view_.cur_line = 200;
        }
        ASSERT_EQ(run(text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 3u);
        const zgeomline_tag& arc = seg(it[item ? 1 : 0]);
        const zgeomline_tag& line = seg(it[item ? 2 : 1]);
        EXPECT_PT(arc.centre, 0.0f, 10.0f);
        EXPECT_PT(arc.end, 4.560f, 1.100f);
        EXPECT_NEAR(arc.sweep, 0.4735f, 1e-3);
        EXPECT_LT(line.radius, 0.0f);
        EXPECT_PT(line.start, 4.560f, 1.100f);
        EXPECT_PT(line.end, 52.280f, 25.550f);
        // The circle keeps its sense: its item now starts at the tangent
        // point and runs counter-clockwise to its old end (50, 25).
        const zgeomline_tag& circle = seg(it[item ? 0 : 2]);
        EXPECT_PT(circle.start, 52.280f, 25.550f);
        if (item) {
            EXPECT_PT(circle.end, 50.0f, 25.0f);
            EXPECT_NEAR(circle.sweep, 5.8097f, 1e-3);
            EXPECT_NEAR(circle.length, 29.048f, 5e-3);
        } else {
            EXPECT_NEAR(circle.sweep, 6.2831853f, 1e-4);
        }
    }
}

// A start on a circle given with AT has its point there (centre + r*(sin a,
// -cos a) = (0, -5)) and leaves it along AT: the arc to (20, 10) tangent to
// direction 0 at (0, -5) has r = (20^2 + 15^2) / (2 * 15) = 20.833 about
// (0, 15.833), counter-clockwise; the circle is made through the start.
TEST_F(LineArcTest, StartTangentFromAStartOnACircle)
{
    ASSERT_EQ(run("ARC FCC (0,0) 5 AT 0 TO 20 10"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    const zgeomline_tag& circle = seg(it[0]);
    EXPECT_PT(circle.centre, 0.0f, 0.0f);
    EXPECT_PT(circle.start, 0.0f, -5.0f);
    EXPECT_NEAR(circle.sweep, 6.2831853f, 1e-4);
    const zgeomline_tag& arc = seg(it[1]);
    EXPECT_PT(arc.start, 0.0f, -5.0f);
    EXPECT_PT(arc.end, 20.0f, 10.0f);
    EXPECT_PT(arc.centre, 0.0f, 15.8333f);
    EXPECT_NEAR(arc.radius, 20.8333f, 0.005);
    EXPECT_NEAR(arc.sweep, 1.2870f, 1e-3);
}

// Only the centre's x given with both ends known: the centre is sought on
// x = 0 before anything else, so a further through point or radius leaves
// the statement over-determined, or refused where no such centre exists;
// three points on one line never fall back to a straight line then.
TEST_F(LineArcTest, CentreOnAnAxisWithAFurtherCondition)
{
    struct {
        const char* text;
        const char* code;
    } cases[] = {
        // No point of x = 0 is as far from (0, 0) as from (10, 0).
        {"FROM 0 0 TO 10 0 CENTERX 0 THROUGH 5 0", "UILCON"},
        // (0, 10) is; with the radius as well the count is 4.
        {"FROM 0 0 TO 10 10 CENTERX 0 RADIUS 5", "UILDEF"},
        {"FROM 0 0 TO 10 10 CENTERX 0 THROUGH 5 5", "UILDEF"},
        // A centre given in full and three points on one line: over-determined.
        {"FROM 0 0 TO 10 0 CENTER 5 0 THROUGH 5 0", "UILDEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(c.text), c.code);
        EXPECT_TRUE(items().empty());
    }
}

// MOVe with option 54 (CP): the view stands at the arc's centre, heading
// along the arc at its end; nothing is drawn.
TEST_F(LineArcTest, MoveWithCpStandsAtTheCentre)
{
    EXPECT_EQ(run("MOVE RADIUS 10 TO 20 0 CP"), "");
    EXPECT_TRUE(items().empty());
    EXPECT_PT(view_.cur_point, 10.0f, 0.0f);
    EXPECT_NEAR(view_.cur_dir, 1.5707963f, 1e-4);
}

}  // namespace

namespace {

// THRough from a start on a circle larger than the end's (a point): the arc
// through (20, 10) to (30, 0) that leaves the counter-clockwise circle of
// radius 5 about the origin with the circle on its left. Of the two circles
// through the points touching it, that is the one touching from outside:
// centre (17.534, -2.466), radius 12.707, touching at (4.951, -0.696),
// clockwise; the other (centre (12.171, -7.829)) leaves the circle on its
// right. Drawn from (30, 0) towards the clockwise circle it is the same arc
// run the other way.
TEST_F(LineArcTest, ThroughFromALargerStartCircleKeepsItsSense)
{
    const struct {
        const char* text;
        int arc;   // index of the arc among the items
        float sx, sy, ex, ey, sweep_sign;
    } cases[] = {
        {"FCC (0,0) 5 THROUGH 20 10 TO 30 0", 1, 4.951f, -0.696f, 30.0f, 0.0f, -1.0f},
        {"FROM 30 0 THROUGH 20 10 TCC (0,0) -5", 0, 30.0f, 0.0f, 4.951f, -0.696f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        ASSERT_EQ(run(c.text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 2u);
        const zgeomline_tag& a = seg(it[c.arc]);
        EXPECT_PT(a.centre, 17.534f, -2.466f);
        EXPECT_NEAR(a.radius, 12.707f, 0.005);
        EXPECT_PT(a.start, c.sx, c.sy);
        EXPECT_PT(a.end, c.ex, c.ey);
        EXPECT_GT(a.sweep * c.sweep_sign, 0.0f);
    }
}

}  // namespace

namespace {

// THRough with both ends on circles: the arc through (15, 10) touching the
// circle of radius 3 about the origin and that of radius 5 about (30, 0).
// The arc leaves the start circle and reaches the end circle in their
// senses, so each circle lies within the arc's exactly when its sense is
// the arc's direction. Two counter-clockwise circles: the clockwise arc
// touching both from outside, centre (13.998, -0.987), radius 11.033. A
// clockwise start circle: the clockwise arc holding it, centre
// (10.854, -3.945), radius 14.548. Mirrored in the x axis, the same arcs
// mirrored.
TEST_F(LineArcTest, ThroughTwoCirclesRunsOnInTheirSenses)
{
    const struct {
        const char* text;
        float cx, cy, r, sx, sy, ex, ey, sweep_sign;
    } cases[] = {
        {"FCC (0,0) 3 THROUGH 15 10 TCC (30,0) 5", 13.998f, -0.987f, 11.033f, 2.993f, -0.211f, 25.009f, -0.308f, -1},
        {"FCC (0,0) -3 THROUGH 15 -10 TCC (30,0) -5", 13.998f, 0.987f, 11.033f, 2.993f, 0.211f, 25.009f, 0.308f, 1},
        {"FCC (0,0) -3 THROUGH 15 10 TCC (30,0) 5", 10.854f, -3.945f, 14.548f, -2.820f, 1.025f, 25.103f, -1.009f,
         -1},
        {"FCC (0,0) 3 THROUGH 15 -10 TCC (30,0) -5", 10.854f, 3.945f, 14.548f, -2.820f, -1.025f, 25.103f, 1.009f,
         1},
        // Drawn the other way from the larger circle: the same arc reversed.
        {"FCC (30,0) -5 THROUGH 15 10 TCC (0,0) -3", 13.998f, -0.987f, 11.033f, 25.009f, -0.308f, 2.993f, -0.211f,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        ASSERT_EQ(run(c.text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 3u);
        const zgeomline_tag& a = seg(it[1]);
        EXPECT_PT(a.centre, c.cx, c.cy);
        EXPECT_NEAR(a.radius, c.r, 0.005);
        EXPECT_PT(a.start, c.sx, c.sy);
        EXPECT_PT(a.end, c.ex, c.ey);
        EXPECT_GT(a.sweep * c.sweep_sign, 0.0f);
    }
}

}  // namespace
