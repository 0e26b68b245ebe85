// EXTLINE run as command lines on straight lines and arcs: shortening and
// lengthening by length or along an axis, the collapse past the other end,
// the full circle past a full turn, and the refusals that change nothing.

#include "kernel/draw/extension_cmds.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/draw/draw_cmd_fixture.h"

namespace {

class ExtensionCmdTest : public DrawCmdTest {
protected:
    const zgeomline_tag& at(int line) { return seg(section_find_line(doc_->root, line)->item); }
};

TEST_F(ExtensionCmdTest, ExtlineByLengthOnAStraightLine)
{
    struct Case {
        const char* cmd;
        float sx, sy, ex, ey, length;
    };
    for (Case c : {Case{"EXTLINE 1 ENDPT 1 BYLENGTH -4", 0, 0, 6, 0, 6},
                   Case{"EXTLINE 1 ENDPT 1 BYLENGTH -12", 0, 0, 0, 0, 0},
                   Case{"EXTLINE 1 STARTPT 1 BYLENGTH -3", 3, 0, 10, 0, 7},
                   Case{"EXTLINE 1 FROM 10 0 BYLENGTH 4", 0, 0, 14, 0, 14},
                   Case{"EXTLINE 1 FROM 0 0 BYLENGTH 2", -2, 0, 10, 0, 12},
                   Case{"EXTLINE 1 FROM 10 0 BYX 5", 0, 0, 15, 0, 15}}) {
        put_line(100, 0, 0, 10, 0);
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        const zgeomline_tag& g = at(100);
        EXPECT_PT(g.start, c.sx, c.sy);
        EXPECT_PT(g.end, c.ex, c.ey);
        EXPECT_NEAR(g.length, c.length, 0.005) << c.cmd;
        section_delete_line(doc_->root, 100);
    }
}

TEST_F(ExtensionCmdTest, ExtlineByXFollowsTheDominantAxis)
{
    put_line(100, 0, 0, 10, 2);   // mostly along x
    ASSERT_EQ(run("EXTLINE 1 FROM 10 2 BYX 5"), "");
    EXPECT_PT(at(100).end, 15, 3);
    put_line(200, 0, 0, 1, -10);   // mostly along -y
    ASSERT_EQ(run("EXTLINE 2 ENDPT 2 BYX -5"), "");
    EXPECT_PT(at(200).end, 0.5f, -5);
}

// BYX on an arc whose target line only grazes the circle: from the end
// (0, 10) of a quarter of radius 10 the end moves along -x; the line
// x = -10.004 passes 0.004 outside the circle, within the intersection
// tolerance of 0.005, so it touches at (-10, 0) and the arc becomes the half
// circle; x = -10.006 misses it.
TEST_F(ExtensionCmdTest, ExtlineByXTouchesAnArcWithinTheTolerance)
{
    put_arc(100, 0, 0, 10, 0, 1.5707963f);   // quarter from (10, 0) to (0, 10)
    ASSERT_EQ(run("EXTLINE 1 FROM 0 10 BYX 10.004"), "");
    EXPECT_PT(at(100).end, -10, 0);
    EXPECT_NEAR(at(100).length, 31.415927, 1e-2);
    put_arc(200, 0, 0, 10, 0, 1.5707963f);
    EXPECT_EQ(run("EXTLINE 2 FROM 0 10 BYX 10.006"), "UILCON");
    EXPECT_PT(at(200).end, 0, 10);
}

TEST_F(ExtensionCmdTest, ExtlineOnArcs)
{
    put_arc(100, 0, 0, 10, 0, 1.5707963f);   // quarter from (10, 0) to (0, 10)
    ASSERT_EQ(run("EXTLINE 1 FROM 0 10 BYLENGTH 100"), "");
    EXPECT_NEAR(at(100).length, 62.831853, 1e-3);
    EXPECT_NEAR(std::fabs(at(100).sweep), 6.2831853, 1e-4);
    EXPECT_PT(at(100).end, 10, 0);

    // Lengthened from its start past a full turn, by any amount beyond it:
    // the full circle, its start now on the end (0, 10).
    for (const char* by : {"50", "100", "200"}) {
        put_arc(300, 0, 0, 10, 0, 1.5707963f);
        ASSERT_EQ(run((std::string("EXTLINE 3 FROM 10 0 BYLENGTH ") + by).c_str()), "") << by;
        EXPECT_NEAR(at(300).length, 62.831853, 1e-3) << by;
        EXPECT_NEAR(at(300).sweep, 6.2831853, 1e-4) << by;
        EXPECT_PT(at(300).start, 0, 10);
        EXPECT_PT(at(300).end, 0, 10);
        section_delete_line(doc_->root, 300);
    }
    // Shortened by more than its length, whether or not the point on the
    // circle comes back within the arc: a straight line of length 0 at the
    // end that did not move.
    struct Short {
        const char* cmd;
        float x, y;
    };
    for (Short c : {Short{"EXTLINE 3 FROM 10 0 BYLENGTH -20", 0, 10}, Short{"EXTLINE 3 FROM 10 0 BYLENGTH -70", 0, 10},
                    Short{"EXTLINE 3 FROM 10 0 BYLENGTH -100", 0, 10}, Short{"EXTLINE 3 FROM 0 10 BYLENGTH -70", 10, 0},
                    Short{"EXTLINE 3 ENDPT 3 BYLENGTH -100", 10, 0}}) {
        put_arc(300, 0, 0, 10, 0, 1.5707963f);
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        EXPECT_NEAR(at(300).length, 0, 1e-4) << c.cmd;
        EXPECT_LT(at(300).radius, 0) << c.cmd;
        EXPECT_PT(at(300).start, c.x, c.y);
        EXPECT_PT(at(300).end, c.x, c.y);
        section_delete_line(doc_->root, 300);
    }

    put_arc(200, 0, 0, 10, 0, 1.5707963f);
    ASSERT_EQ(run("EXTLINE 2 ENDPT 2 BYLENGTH -7.853982"), "");   // half of it left
    EXPECT_PT(at(200).end, 7.0710678f, 7.0710678f);
    EXPECT_NEAR(at(200).length, 7.853982, 1e-3);
}

TEST_F(ExtensionCmdTest, ExtlineRefusalsChangeNothing)
{
    put_line(100, 0, 0, 10, 0);
    put_mask(200);
    struct Case {
        const char* cmd;
        const char* code;
    };
    for (Case c : {Case{"EXTLINE 1 ENDPT 1 BYLENGTH 4", "UILCON"}, Case{"EXTLINE 1 FROM 5 5 BYLENGTH 1", "UIDINV"},
                   Case{"EXTLINE 1 BYLENGTH 1", "UIDMIS"}, Case{"EXTLINE 1 ENDPT 1", "UIDMIS"},
                   Case{"EXTLINE 2 ENDPT 1 BYLENGTH -1", "UILDAT"}, Case{"EXTLINE 7 ENDPT 1 BYLENGTH -1", "UILNEX"},
                   // The line and the end are settled before the amount is read.
                   Case{"EXTLINE 7 ENDPT 1 BYLENGTH -40000*100000", "UILNEX"},
                   Case{"EXTLINE 1 FROM 5 5 BYLENGTH -40000*100000", "UIDINV"}}) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_PT(at(100).end, 10, 0);
    }
}

// From a line to a point: the arc of radius 5 touching the line y = 0 and
// passing through (5, 5) starts where it touches the line and goes on in the
// line's direction (counter-clockwise here); LEFt takes the other way round.
TEST_F(ExtensionCmdTest, ExtgeomFromALineContinuesItsDirection)
{
    struct Case {
        const char* cmd;
        float cx, sweep;
    } cases[] = {
        {"EXTGEOM THROUGH 1 (:,1) (5,5) RADIUS 5", 0.0f, 1.5707963f},
        {"EXTGEOM THROUGH 1 (:,1) (5,5) RADIUS 5 LEFT", 0.0f, -4.712389f},
        {"EXTGEOM THROUGH -1 (:,1) (5,5) RADIUS 5", 10.0f, 4.712389f},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        put_line(100, 0, 0, 10, 0);
        view_.cur_line = 200;
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        ASSERT_EQ(items().size(), 2u) << c.cmd;
        const zgeomline_tag& a = seg(items()[1]);
        EXPECT_PT(a.centre, c.cx, 5);
        EXPECT_PT(a.start, c.cx, 0);
        EXPECT_PT(a.end, 5, 5);
        EXPECT_NEAR(a.sweep, c.sweep, 1e-3) << c.cmd;
    }
}

// From a point to a line: the sense is judged where the arc meets the line.
// The arcs of radius 5 through (5, 5) touching y = 0 have their centres at
// (0, 5) and (10, 5); each runs from (5, 5) down to its touching point and
// arrives there going along +x, as the line runs (LEFt: the other way).
TEST_F(ExtensionCmdTest, ExtgeomFromAPointToALineArrivesWithIt)
{
    for (const char* sel : {"1", "-1"}) {
        for (bool left : {false, true}) {
            TearDown();
            SetUp();
            put_line(100, 0, 0, 10, 0);
            view_.cur_line = 200;
            const std::string cmd =
                std::string("EXTGEOM THROUGH ") + sel + " (5,5) (:,1) RADIUS 5" + (left ? " LEFT" : "");
            ASSERT_EQ(run(cmd.c_str()), "") << cmd;
            ASSERT_EQ(items().size(), 2u) << cmd;
            const zgeomline_tag& a = seg(items()[1]);
            EXPECT_PT(a.start, 5, 5);
            EXPECT_NEAR(a.end.y, 0.0f, 1e-3) << cmd;
            EXPECT_NEAR(a.centre.x, a.end.x, 1e-3) << cmd;
            EXPECT_NEAR(a.centre.y, 5.0f, 1e-3) << cmd;
            // Counter-clockwise about (0, 5): 270 degrees; about (10, 5): 90.
            const double ccw = a.centre.x < 5.0f ? 4.712389 : 1.5707963;
            EXPECT_NEAR(a.sweep, left ? ccw - 6.2831853 : ccw, 1e-3) << cmd;
        }
    }
}

// From an arc to a point: the quarter of radius 10 from (10, 0) to (0, 10)
// and the point (15, 5). The circles of radius 5 outside the quarter's circle
// through the point lie about (15, 0) and (12, 9). About (15, 0) it touches
// at (10, 0), where the quarter runs along +y: the new arc leaves that way,
// clockwise, a quarter. About (12, 9) it touches at (8, 6), where the quarter
// runs along (-0.6, 0.8): clockwise again, three quarters round.
TEST_F(ExtensionCmdTest, ExtgeomFromAnArcContinuesItsDirection)
{
    struct Case {
        const char* cmd;
        float cx, cy, sx, sy, sweep;
    } cases[] = {
        {"EXTGEOM THROUGH -3 (:,1) (15,5) RADIUS 5", 15, 0, 10, 0, -1.5707963f},
        {"EXTGEOM THROUGH 3 (:,1) (15,5) RADIUS 5", 12, 9, 8, 6, -4.712389f},
        {"EXTGEOM THROUGH 3 (:,1) (15,5) RADIUS 5 LEFT", 12, 9, 8, 6, 1.5707963f},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        put_arc(100, 0, 0, 10, 0, 1.5707963f);
        view_.cur_line = 200;
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        ASSERT_EQ(items().size(), 2u) << c.cmd;
        const zgeomline_tag& a = seg(items()[1]);
        EXPECT_PT(a.centre, c.cx, c.cy);
        EXPECT_PT(a.start, c.sx, c.sy);
        EXPECT_PT(a.end, 15, 5);
        EXPECT_NEAR(a.sweep, c.sweep, 1e-3) << c.cmd;
    }
}

TEST_F(ExtensionCmdTest, ExtgeomBetweenTwoPoints)
{
    // Without RADius: the straight line from the first point to the second.
    view_.cur_line = 100;
    ASSERT_EQ(run("EXTGEOM THROUGH 1 (0,0) (10,0)"), "");
    ASSERT_EQ(items().size(), 1u);
    EXPECT_PT(seg(items()[0]).start, 0, 0);
    EXPECT_PT(seg(items()[0]).end, 10, 0);
    EXPECT_LT(seg(items()[0]).radius, 0.0f);
    // With RADius an arc, counter-clockwise; with LEFt clockwise.
    struct Case {
        const char* cmd;
        bool clockwise;
    } cases[] = {
        {"EXTGEOM THROUGH 1 (0,0) (10,0) RADIUS 5", false},
        {"EXTGEOM THROUGH 1 (0,0) (10,0) RADIUS 5 LEFT", true},
        {"EXTGEOM THROUGH 1 (0,0) (10,0) RADIUS 8", false},
        {"EXTGEOM THROUGH 1 (0,0) (10,0) RADIUS 8 LEFT", true},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        ASSERT_EQ(items().size(), 1u);
        const zgeomline_tag& a = seg(items()[0]);
        EXPECT_PT(a.start, 0, 0);
        EXPECT_PT(a.end, 10, 0);
        EXPECT_GT(a.radius, 0.0f);
        EXPECT_EQ(a.sweep < 0.0f, c.clockwise) << c.cmd;
        // The centre is on both end circles.
        EXPECT_NEAR(std::hypot(a.centre.x - 0, a.centre.y), a.radius, 1e-3);
        EXPECT_NEAR(std::hypot(a.centre.x - 10, a.centre.y), a.radius, 1e-3);
    }
}

// The sense follows the line's own direction, not the side of the circle: a
// line drawn to -x along y = 0, RADius 8 and the point (10, 10). The circle's
// centre is (10 -+ sqrt(60), 8); without LEFt the arc leaves its touching
// point (centre x, 0) along -x, clockwise, and LEFt turns it round. From the
// centre left of the point the clockwise arc turns 255.52 degrees (length
// 35.68), from the one right of it 104.48 degrees (14.59); counter-clockwise
// the other way round.
TEST_F(ExtensionCmdTest, ExtgeomFromALineDrawnBackwardsGoesClockwise)
{
    const float root60 = std::sqrt(60.0f);
    for (bool left : {false, true}) {
        int found = 0;
        for (int selector : {1, -1, 2, -2, 3, -3, 4, -4}) {
            char cmd[80];
            std::snprintf(cmd, sizeof cmd, "EXTGEOM THROUGH %d (:,1) (10,10) RADIUS 8%s", selector,
                          left ? " LEFT" : "");
            SCOPED_TRACE(cmd);
            put_line(100, 20, 0, 0, 0);
            view_.cur_line = 500;
            const std::string code = run(cmd);
            zitemtree* leaf = section_find_line(doc_->root, 500);
            if (code == "") {
                ASSERT_NE(leaf, nullptr);
                const zgeomline_tag a = seg(leaf->item);
                ++found;
                EXPECT_NEAR(a.centre.y, 8.0f, 1e-3);
                EXPECT_NEAR(std::fabs(a.centre.x - 10.0f), root60, 1e-3);
                EXPECT_PT(a.start, a.centre.x, 0.0f);
                EXPECT_PT(a.end, 10.0f, 10.0f);
                EXPECT_EQ(a.sweep < 0.0f, !left);
                const bool centre_left = a.centre.x < 10.0f;
                EXPECT_NEAR(a.length, centre_left != left ? 35.68f : 14.59f, 0.01f);
                section_delete_line(doc_->root, 500);
            } else {
                EXPECT_EQ(leaf, nullptr);
            }
            section_delete_line(doc_->root, 100);
        }
        EXPECT_GT(found, 0) << "left " << left;
    }
}

// The radius is read before the objects and before THRough is asked for: a
// radius out of range answers first, and nothing is drawn.
TEST_F(ExtensionCmdTest, ExtgeomReadsTheRadiusFirst)
{
    view_.cur_line = 100;
    for (const char* cmd : {"EXTGEOM THROUGH 1 (0,0) 99 RADIUS 40000*100000", "EXTGEOM RADIUS 40000*100000"}) {
        EXPECT_EQ(run(cmd), "UILSIZ") << cmd;
        EXPECT_TRUE(items().empty()) << cmd;
    }
    EXPECT_EQ(run("EXTGEOM RADIUS 5"), "UIDMIS");
}

TEST_F(ExtensionCmdTest, ExtgeomOfThreeLinesRunsRoundByTheMiddleOne)
{
    // A right triangle: bottom, hypotenuse, left side. Its incircle has the
    // radius (10 + 10 - 10 sqrt 2) / 2 about (r, r).
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 0, 10);
    put_line(300, 0, 10, 0, 0);
    const float r = (20.0f - 10.0f * std::sqrt(2.0f)) / 2.0f;
    int found = 0;
    for (int solution = 0; solution < 8; solution++) {
        char cmd[80];
        std::snprintf(cmd, sizeof cmd, "EXTGEOM THROUGH %d (:,1) (:,2) (:,3)", solution);
        view_.cur_line = 500;
        if (run(cmd) != "")
            continue;
        zitemtree* leaf = section_find_line(doc_->root, 500);
        ASSERT_NE(leaf, nullptr);
        const zgeomline_tag a = seg(leaf->item);
        section_delete_line(doc_->root, 500);
        if (std::fabs(a.radius - r) > 1e-3 || std::fabs(a.centre.x - r) > 1e-3 || std::fabs(a.centre.y - r) > 1e-3)
            continue;
        ++found;
        // From the bottom's touching point to the left side's, the long way
        // round past the hypotenuse.
        EXPECT_PT(a.start, r, 0);
        EXPECT_PT(a.end, 0, r);
        EXPECT_NEAR(std::fabs(a.sweep), 1.5f * 3.14159265f, 1e-3);
    }
    EXPECT_GT(found, 0);
    // Three lines that cannot all be touched (two parallel) give UILCON.
    put_line(400, 0, 5, 10, 5);
    view_.cur_line = 500;
    EXPECT_EQ(run("EXTGEOM THROUGH 7 (:,1) (:,4) (:,3)"), "UILCON");
    EXPECT_EQ(section_find_line(doc_->root, 500), nullptr);
}

TEST_F(ExtensionCmdTest, ExtgeomRefusals)
{
    struct Case {
        const char* cmd;
        const char* code;
    } cases[] = {
        {"EXTGEOM RADIUS 5", "UIDMIS"},
        {"EXTGEOM THROUGH 1 (0,0) (10,0) RADIUS 4", "UILCON"},   // below half the distance
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_TRUE(items().empty()) << c.cmd;
    }
}

TEST_F(ExtensionCmdTest, MoveextMovesTheChosenExtensionLineOnly)
{
    zitem* it = nullptr;
    item_new(&it, TDISTANCE);
    it->line = 100;
    zdimitem* d = item_as_dim(it);
    d->dim_kind = 5;
    d->p1 = {0, 0};
    d->p2 = {10, 0};
    d->p3 = {0, -10};
    d->p4 = {10, -10};
    itemtree_insert_item(doc_, &it, doc_->root);
    put_line(200, 0, -10, 10, -10);
    ASSERT_EQ(run("MOVEEXT EXTEND 3 -4 STARTPT (:,1)..(:,2)"), "");
    const zdimitem* now = item_as_dim(items()[0]);
    EXPECT_PT(now->p3, 0, -4);
    EXPECT_PT(now->p4, 10, -10);
    EXPECT_PT(seg(items()[1]).start, 0, -10);
    ASSERT_EQ(run("MOVEEXT EXTEND 3 -2 ENDPT (:,1)"), "");
    now = item_as_dim(items()[0]);
    EXPECT_PT(now->p3, 0, -4);
    EXPECT_PT(now->p4, 10, -2);
    EXPECT_EQ(run("MOVEEXT EXTEND 3 -2"), "UIDMIS");
    EXPECT_EQ(run("MOVEEXT ENDPT (:,1)"), "UIDMIS");
}

}  // namespace

namespace {

// An angle dimension's second extension line runs slanted: its outer point
// goes to the foot of EXTend on that line, ahead of the old outer point and
// past the measured point alike; a line too short to have a direction stays.
TEST_F(ExtensionCmdTest, MoveextOnASlantedExtensionLineOfAnAngle)
{
    zitem* it = nullptr;
    item_new(&it, TANGLE);
    it->line = 100;
    zdimitem* d = item_as_dim(it);
    d->dim_kind = 6;
    d->p1 = {20, 0};
    d->p2 = {0, 0};
    d->p3 = {20, 0};   // no first extension line
    d->p4 = {-5, 5};   // towards (0, 0): direction (1, -1)/sqrt 2
    itemtree_insert_item(doc_, &it, doc_->root);
    ASSERT_EQ(run("MOVEEXT EXTEND -10 10 ENDPT (:,1)"), "");
    EXPECT_PT(item_as_dim(items()[0])->p4, -10, 10);
    ASSERT_EQ(run("MOVEEXT EXTEND 4 0 ENDPT (:,1)"), "");   // foot (2, -2), beyond the measured point
    EXPECT_PT(item_as_dim(items()[0])->p4, 2, -2);
    ASSERT_EQ(run("MOVEEXT EXTEND 30 30 STARTPT (:,1)"), "");
    EXPECT_PT(item_as_dim(items()[0])->p3, 20, 0);
}

}  // namespace
