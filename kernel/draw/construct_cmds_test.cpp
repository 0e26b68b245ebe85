// Tests of the construction commands: explicit construction lines and
// circles, offsets, lines through two objects, picked objects, angle and
// distance divisions, circles touching three lines, snap marks and beziers.

#include "kernel/draw/construct_cmds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/runtime/state_test_fixture.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/pick.h"
#include "kernel/model/var_access.h"

namespace {

class ConstructCmdTest : public DrawCmdTest {
protected:
    const zconline* con(size_t i)
    {
        auto it = items();
        EXPECT_GT(it.size(), i);
        if (it.size() <= i || it[i]->kind != TCONLINE)
            return nullptr;
        return item_as_conline(it[i]);
    }
};

TEST_F(ConstructCmdTest, ExplicitForms)
{
    struct Case {
        const char* text;
        const char* code;
        int mode = 0;
        float px = 0, py = 0, vx = 0, vy = 0;
    };
    const Case cases[] = {
        {"CONstruct X 50", "", 0, 50, 0, 0, 1},
        {"CONstruct Y 30", "", 0, 0, 30, 1, 0},
        {"CONstruct X 1", "", 0, 1, 0, 0, 1},
        {"CONstruct X 50 FROm 1 1", "UILDEF"},
        {"CONstruct 7", "UILNEX"},
        // Bare numbers are line references, so a number pair is no length
        // and axis: the compiled code above 2 makes the horizontal line
        // through the first value. X and Y name the axis.
        {"CONstruct 50,1", "", 0, 0, 50, 1, 0},
        {"CONstruct FROm 1 1", "UILUND"},
        {"CONstruct CENter 5 5", "UILUND"},
        {"CONstruct CENter 5 5 FROm 5 0", "", 1, 5, 5, 0, -5},
        {"CONstruct FROm 0 0 TO 10 0", "", 0, 0, 0, 1, 0},
        {"CONstruct FROm 0 0 TO 10 0 RADius 5", "", 1, 5, 0, -5, 0},
        {"CONstruct FROm 0 0 TO 10 0 RADius 4.99", "UILCON"},
        {"CONstruct FROm 0 0 TO 10 0 BY 1 1", "UILDEF"},
        {"CONstruct FROm 0 0 TO 0 -10 OFFset 2", "", 0, 2, 0, 0, -1},
        {"CONstruct FROm 0 0 TO 0 -10 OFFSET2 2", "", 0, -2, 0, 0, -1},
        {"CONstruct CENter 0 0 RADius 10", "", 1, 0, 0, 0, -10},
        {"CONstruct CENter 0 0 RADius 10 OFFset 2", "", 1, 0, 0, 0, -12},
        {"CONstruct FROm 0 0 AT 90 RADius 5", "", 1, -5, 0, 5, 0},
        {"CONstruct THRough 1 (50,50) (60,50)", "", 0, 50, 50, 1, 0},
        {"CONstruct THRough 1 (50,50) (60,50) (70,70)", "UICCOD"},
        // Three objects are read before they are refused: a third that names
        // no line answers as such.
        {"CONstruct THRough 1 (50,50) (60,50) 99", "UILNEX"},
        {"CONstruct THRough 1 99 (60,50) (70,70)", "UILNEX"},
        // RADius and TO are read before the objects of any form.
        {"CONstruct THRough 1 99 (60,50) RADius 40000*100000", "UILSIZ"},
        {"CONstruct THRough 1 99 (60,50) RADius 5 TO 40000*100000 0", "UILSIZ"},
        {"CONstruct NEAr 5,0,50,50 RADius 40000*100000", "UILSIZ"},
        {"CONstruct THRough 1 99 (60,50) RADius 5", "UILNEX"},
        // The explicit options are read in order and a bad one ends the
        // reading, ahead of a conflict that the options after it make.
        {"CONstruct FROm 40000*100000 0 TO 10 0 BY 1 1", "UILSIZ"},
        {"CONstruct FROm 0 0 BY 40000*100000 0 CENter 1 1", "UILSIZ"},
        {"CONstruct FROm 40000*100000 0 CENter 1 1 RADius 2", "UILSIZ"},
        {"CONstruct CENter 40000*100000 0 FROm 1 1 RADius 2", "UILSIZ"},
        {"CONstruct X 50 FROm 40000*100000 0", "UILSIZ"},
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
        const zconline* k = con(0);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->mode, c.mode);
        EXPECT_EQ(k->type, 34);
        EXPECT_PT(k->point, c.px, c.py);
        EXPECT_PT(k->vector, c.vx, c.vy);
    }
}

TEST_F(ConstructCmdTest, NegativeRadiusPutsTheCentreOnTheRight)
{
    EXPECT_EQ(run("CONstruct FROm 0 0 TO 8 0 RADius -5"), "");
    const zconline* k = con(0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->mode, 2);
    EXPECT_PT(k->point, 4.0f, -3.0f);
}

// A chord of 10 against RADius 4.9975: 2r + 0.005 is exactly 10, which the
// chord does not exceed, so the circle lies about the chord's middle; 4.997
// leaves the chord longer and fails.
TEST_F(ConstructCmdTest, ChordAtTheToleranceAboveTheDiameter)
{
    EXPECT_EQ(run("CONstruct FROm 0 0 TO 10 0 RADius 4.9975"), "");
    const zconline* k = con(0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->mode, 1);
    EXPECT_PT(k->point, 5.0f, 0.0f);
    EXPECT_EQ(run("CONstruct FROm 0 0 TO 10 0 RADius 4.997"), "UILCON");
}

// CHAnge of construction lines: a new radius rescales a counter-clockwise
// circle's vector; a clockwise circle or a line refuses it.
TEST_F(ConstructCmdTest, ChangeRadiusOfACounterClockwiseCircleOnly)
{
    ASSERT_EQ(run("CONstruct CENter 0 0 RADius 5"), "");
    ASSERT_EQ(run("CONstruct CENter 0 0 RADius -5"), "");
    ASSERT_EQ(run("CONstruct X 7"), "");
    run("CHAnge TO RADius 8");
    msgcode_clear();
    EXPECT_PT(con(0)->vector, 0.0f, -8.0f);
    EXPECT_NEAR(std::hypot(con(1)->vector.x, con(1)->vector.y), 5.0f, 1e-4);
    EXPECT_PT(con(2)->point, 7.0f, 0.0f);
    EXPECT_PT(con(2)->vector, 0.0f, 1.0f);
}

TEST_F(ConstructCmdTest, AnglesAndDivisions)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 0, 0, 0, 10);
    view_.cur_line = 300;
    EXPECT_EQ(run("CONANGle 1 2 TIMes 3"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        const zconline* k = item_as_conline(it[2 + i]);
        float ang = std::atan2(k->vector.y, k->vector.x) * 57.29578f;
        EXPECT_NEAR(ang, 30.0f * (i + 1), 1e-3);
        EXPECT_PT(k->point, 0.0f, 0.0f);
    }
    EXPECT_EQ(run("CONANGle 1 2 TIMes 1"), "UIDINV");

    TearDown();
    SetUp();
    put_line(100, 0, 0, 10, 0);
    put_line(200, 0, 4, 10, 4);
    view_.cur_line = 300;
    EXPECT_EQ(run("CONANGle 1 2"), "");
    it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_PT(item_as_conline(it[2])->point, 0.0f, 2.0f);

    TearDown();
    SetUp();
    put_arc(100, 0, 0, 10, 0.0f, 6.2831853f);
    view_.cur_line = 200;
    EXPECT_EQ(run("CONDIVide 1 TIMes 4"), "");
    it = items();
    ASSERT_EQ(it.size(), 5u);   // the division at the start included
    EXPECT_EQ(run("CONDIVide (0,0) (10,0) TIMes 2"), "");
    it = items();
    ASSERT_EQ(it.size(), 6u);
    EXPECT_PT(item_as_conline(it[5])->point, 5.0f, 0.0f);
    EXPECT_PT(item_as_conline(it[5])->vector, 0.0f, 1.0f);
}

// CONDIVide takes its points or its line before the rule type: a reference
// to nothing answers as such, and points that coincide end the command
// without a code, whatever the TYPe says.
TEST_F(ConstructCmdTest, DivisionReadsItsGeometryBeforeTheType)
{
    put_line(100, 0, 0, 10, 0);
    view_.cur_line = 200;
    EXPECT_EQ(run("CONDIVide 99 TYPe 40000*100000"), "UILNEX");
    EXPECT_EQ(run("CONDIVide (0,0) (0.004,0) TYPe 40000*100000"), "");
    EXPECT_EQ(items().size(), 1u);
    EXPECT_EQ(run("CONDIVide 1 TIMes 2 TYPe 7"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_EQ(item_as_conline(it[1])->type, 7);
    EXPECT_PT(item_as_conline(it[1])->point, 5.0f, 0.0f);
    EXPECT_PT(item_as_conline(it[1])->vector, 0.0f, -1.0f);
}

// A selector names the same common tangent whichever circle is the smaller:
// circles of radius 5 about (0,0) and r2 about (20,0). Worked from the first
// circle (e = r1 + r2 inner, e' = e^2/20, f = sqrt(e^2 - e'^2); the normal is
// -(e*u + f*u-) with f negated for 2 and e for 2 and 3).
TEST_F(ConstructCmdTest, TangentLineOfTwoCirclesKeepsItsSideWhenTheSecondIsSmaller)
{
    struct Case {
        float r2;
        int selector;
        float px, py, vx, vy;
    };
    const Case cases[] = {
        {5.0f, 2, 2.5f, -4.3301f, 0.8660f, 0.5f},
        {4.99f, 2, 2.4975f, -4.3316f, 0.8663f, 0.4995f},
        {4.99f, 3, 2.4975f, 4.3316f, -0.8663f, 0.4995f},
        {3.0f, 2, 2.0f, -4.5826f, 0.9165f, 0.4f},
        {3.0f, 3, 2.0f, 4.5826f, -0.9165f, 0.4f},
        {3.0f, -2, 2.0f, 4.5826f, -0.9165f, 0.4f},
        // Outer tangents: below for 1, above for 4 (the same as for 5.01).
        {4.99f, 1, 0.0f, -5.0f, 1.0f, 0.0f},
        {4.99f, 4, 0.0f, 5.0f, -1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        put_arc(100, 0, 0, 5, 0.0f, 6.2831853f);
        put_arc(200, 20, 0, c.r2, 0.0f, 6.2831853f);
        view_.cur_line = 300;
        char text[60];
        std::snprintf(text, sizeof text, "CONstruct THRough %d 1 2", c.selector);
        SCOPED_TRACE(text);
        SCOPED_TRACE(c.r2);
        ASSERT_EQ(run(text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 3u);
        const zconline* k = item_as_conline(it.back());
        EXPECT_EQ(k->mode, 0);
        EXPECT_NEAR(k->point.x, c.px, 0.01);
        EXPECT_NEAR(k->point.y, c.py, 0.01);
        EXPECT_NEAR(k->vector.x, c.vx, 0.01);
        EXPECT_NEAR(k->vector.y, c.vy, 0.01);
    }
}

// A counter-clockwise circle and a clockwise one: each selector keeps its side
// of the first circle and swaps outer for inner, so all four common tangents
// can be made. Circles about (0,0) and (20,0), radii a and b (D = 20). An outer
// tangent has n.u = (a - b)/D, an inner one n.u = (a + b)/D; the line touches
// the first circle at a*n and runs along n turned by +90 degrees.
TEST_F(ConstructCmdTest, TangentLineOfOppositeCirclesReachesAllFour)
{
    struct Line {
        float px, py, vx, vy;
    };
    struct Pair {
        float a, b;
        Line outer_right, outer_left, inner_right, inner_left;
    };
    const Pair pairs[] = {
        // a 5, b 3: outer n = (0.1, -+0.99499), inner n = (0.4, -+0.91652).
        {5.0f, 3.0f, {0.5f, -4.9749f, 0.99499f, 0.1f}, {0.5f, 4.9749f, -0.99499f, 0.1f},
         {2.0f, -4.5826f, 0.91652f, 0.4f}, {2.0f, 4.5826f, -0.91652f, 0.4f}},
        // a 3, b 5: outer n = (-0.1, -+0.99499), inner n = (0.4, -+0.91652).
        {3.0f, 5.0f, {-0.3f, -2.9850f, 0.99499f, -0.1f}, {-0.3f, 2.9850f, -0.99499f, -0.1f},
         {1.2f, -2.7496f, 0.91652f, 0.4f}, {1.2f, 2.7496f, -0.91652f, 0.4f}},
    };
    for (const Pair& p : pairs) {
        const struct {
            int selector;
            const Line* want;
        } cases[] = {
            {1, &p.inner_right}, {2, &p.outer_right}, {3, &p.outer_left}, {4, &p.inner_left},
            {-1, &p.inner_left}, {-2, &p.outer_left}, {-3, &p.outer_right}, {-4, &p.inner_right},
        };
        for (const auto& c : cases) {
            TearDown();
            SetUp();
            put_arc(100, 0, 0, p.a, 0.0f, 6.2831853f);
            put_arc(200, 20, 0, p.b, 0.0f, -6.2831853f);
            view_.cur_line = 300;
            char text[60];
            std::snprintf(text, sizeof text, "CONstruct THRough %d 1 2", c.selector);
            SCOPED_TRACE(text);
            SCOPED_TRACE(p.a);
            ASSERT_EQ(run(text), "");
            auto it = items();
            ASSERT_EQ(it.size(), 3u);
            const zconline* k = item_as_conline(it.back());
            EXPECT_EQ(k->mode, 0);
            EXPECT_NEAR(k->point.x, c.want->px, 0.01);
            EXPECT_NEAR(k->point.y, c.want->py, 0.01);
            EXPECT_NEAR(k->vector.x, c.want->vx, 0.01);
            EXPECT_NEAR(k->vector.y, c.want->vy, 0.01);
        }
    }
}

// Picking a counter-clockwise circle and a clockwise one gives the tangent
// that touches each circle on the side where it was picked.
TEST_F(ConstructCmdTest, NearTangentOfOppositeCirclesTouchesWherePicked)
{
    const float picks[][4] = {{0, -5, 20, 3}, {0, 5, 20, -3}, {0, -5, 20, -3}, {0, 5, 20, 3}};
    for (const auto& q : picks) {
        TearDown();
        SetUp();
        doc_->displayed = 1;
        put_arc(100, 0, 0, 5, 0.0f, 6.2831853f);
        put_arc(200, 20, 0, 3, 0.0f, -6.2831853f);
        view_.cur_line = 300;
        char text[80];
        std::snprintf(text, sizeof text, "CONstruct NEAr %g,%g,%g,%g", double(q[0]), double(q[1]), double(q[2]),
                      double(q[3]));
        SCOPED_TRACE(text);
        ASSERT_EQ(run(text), "");
        auto it = items();
        ASSERT_EQ(it.size(), 3u);
        const zconline* k = item_as_conline(it.back());
        ASSERT_EQ(k->mode, 0);
        const float centres[2][3] = {{0, 0, 5}, {20, 0, 3}};
        for (int i = 0; i < 2; ++i) {
            // The foot of the centre on the line is the touching point.
            const double cx = centres[i][0], cy = centres[i][1];
            const double t = (cx - k->point.x) * k->vector.x + (cy - k->point.y) * k->vector.y;
            const double fx = k->point.x + t * k->vector.x, fy = k->point.y + t * k->vector.y;
            EXPECT_NEAR(std::hypot(fx - cx, fy - cy), centres[i][2], 0.01) << i;
            EXPECT_GT(fy * q[2 * i + 1], 0.0) << i;
        }
    }
}

TEST_F(ConstructCmdTest, CircleTouchingThreeLines)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 0, 10);
    put_line(300, 0, 10, 0, 0);
    view_.cur_line = 400;
    for (int solution = 0; solution < 8; ++solution) {
        char text[40];
        std::snprintf(text, sizeof text, "CONTOUCH %d 1 2 3", solution);
        SCOPED_TRACE(text);
        ASSERT_EQ(run(text), "");
        auto it = items();
        const zconline* k = item_as_conline(it.back());
        float r = std::hypot(k->vector.x, k->vector.y);
        EXPECT_NEAR(std::fabs(k->point.y), r, 0.01);                                  // y = 0
        EXPECT_NEAR(std::fabs(k->point.x + k->point.y - 10.0f) / 1.4142136f, r, 0.01);  // x + y = 10
        EXPECT_NEAR(std::fabs(k->point.x), r, 0.01);                                  // x = 0
    }
}

TEST_F(ConstructCmdTest, ExtendLeavesASnapMarkOnly)
{
    EXPECT_EQ(run("EXTEND"), "");
    EXPECT_EQ(view_.snapmarks, nullptr);
    EXPECT_EQ(run("EXTEND X 50"), "");
    EXPECT_TRUE(items().empty());
    ASSERT_NE(view_.snapmarks, nullptr);
    ASSERT_NE(view_.snapmarks->marker, nullptr);
    EXPECT_PT(item_as_conline(view_.snapmarks->marker)->point, 50.0f, 0.0f);
}

TEST_F(ConstructCmdTest, NearPicksWithinTheAperture)
{
    put_line(100, 0, 0, 20, 0);
    put_arc(200, 50, 50, 5, 0.0f, 6.2831853f);
    view_.cur_line = 300;
    EXPECT_EQ(run("CONstruct NEAr 5,2,55,50"), "UIPNOC");
    // A third point does not come before the picks of the first two.
    EXPECT_EQ(run("CONstruct NEAr 5,2,55,50,70,70"), "UIPNOC");
    doc_->displayed = 1;
    EXPECT_EQ(run("CONstruct NEAr 5,2,55,50,70,70"), "UICCOD");
    EXPECT_EQ(items().size(), 2u);
    // 2 off the line picks it; a straight line gives no tangent line.
    EXPECT_EQ(run("CONstruct NEAr 5,2,55,50"), "UILCON");
    // 3 off finds nothing: a warning, nothing is made.
    EXPECT_EQ(run("CONstruct NEAr 5,3,55,50"), "");
    EXPECT_EQ(items().size(), 2u);
    // Two picked circles give their common tangent.
    put_arc(400, 0, 50, 5, 0.0f, 6.2831853f);
    EXPECT_EQ(run("CONstruct NEAr 0,55,50,55"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 4u);
    const zconline* k = item_as_conline(it[2]);
    EXPECT_EQ(k->mode, 0);
    EXPECT_NEAR(std::fabs(k->point.y - 50.0f), 5.0f, 0.01);
}

TEST_F(ConstructCmdTest, NearWithARadiusTouchesOnThePickedSides)
{
    put_line(100, 0, 0, 20, 0);
    put_arc(200, 10, 10, 4, 0.0f, 6.2831853f);
    view_.cur_line = 300;
    doc_->displayed = 1;
    EXPECT_EQ(run("CONstruct NEAr 5,1,7.17,7.17 RADius 4"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    const zconline* k = item_as_conline(it.back());
    EXPECT_EQ(k->mode, 1);
    EXPECT_NEAR(k->point.y, 4.0f, 0.01);
    EXPECT_NEAR(k->point.x, 10.0f - 5.2915f, 0.01);
    EXPECT_NEAR(std::hypot(k->vector.x, k->vector.y), 4.0f, 0.01);
}

// NEAr picks in snap mode 3: of a line and a construction line on one
// carrier the line is taken, though the point lies far from the line's ends.
TEST_F(ConstructCmdTest, NearTakesTheLineBeforeAConstructionLineOnItsCarrier)
{
    put_line(100, 0, 0, 20, 0);
    view_.cur_line = 150;
    ASSERT_EQ(run("CONstruct FROm 0 0 TO 1 0"), "");
    put_arc(200, 10, 10, 4, 0.0f, 6.2831853f);
    view_.cur_line = 300;
    doc_->displayed = 1;
    ASSERT_EQ(run("CONstruct NEAr 5,1,7.17,7.17 RADius 4 VARiable T$"), "");
    char buf[4096] = {0};
    var_get_string(doc_, "T$", buf);
    const std::string text = buf;
    // The selector, then the references of the line (line 1) and the circle.
    EXPECT_NE(text.find(" (1) (2)"), std::string::npos) << text;
    EXPECT_EQ(text.find("1.5"), std::string::npos) << text;
}

TEST_F(ConstructCmdTest, Beziers)
{
    EXPECT_EQ(run("BEZier CONTROL1 0,5"), "UIDMIS");
    EXPECT_EQ(run("BEZier TO 10,0"), "");
    EXPECT_EQ(run("BEZier TO 20,0 TYPe 5"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 2u);
    const zbezier* b = item_as_bezier(it[1]);
    EXPECT_PT(b->start, 10.0f, 0.0f);
    EXPECT_PT(b->control1, 10.0f, 0.0f);
    EXPECT_PT(b->control2, 20.0f, 0.0f);
    EXPECT_EQ(b->type, 5);
    EXPECT_PT(view_.cur_point, 20.0f, 0.0f);
}

// BEZier ITEm: the position behind the given line is taken before the points
// are read, kept on success and given back on failure; the current direction
// and length then run from the second control point to the end.
TEST_F(ConstructCmdTest, BezierBehindAGivenLine)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, 10);
    view_.cur_line = 300;
    view_.line_step = 100;
    // A line already taken answers ahead of a point out of range.
    EXPECT_EQ(run("BEZier ITEm 1 TO 40000*100000 0"), "UILEXT");
    EXPECT_EQ(run("BEZier ITEm 1.5 TO 40000*100000 0"), "UILSIZ");
    EXPECT_EQ(view_.cur_line, 300);
    EXPECT_EQ(view_.line_step, 100);
    EXPECT_EQ(items().size(), 2u);

    ASSERT_EQ(run("BEZier ITEm 1.5 FROm 10,0 TO 5,5 CONTROL2 5,8"), "");
    auto it = items();
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[1]->line, 150);
    EXPECT_PT(view_.cur_point, 5.0f, 5.0f);
    EXPECT_NEAR(std::remainder(view_.cur_dir + 1.5707963, 6.2831853), 0.0, 1e-4);  // straight down
    EXPECT_NEAR(view_.cur_size, 3.0f, 1e-4);
    // The new position stays: the next line follows the bezier.
    ASSERT_EQ(run("TO 7,7"), "");
    it = items();
    ASSERT_EQ(it.size(), 4u);
    EXPECT_GT(it[2]->line, 150);
    EXPECT_LT(it[2]->line, 200);
}

}  // namespace

using TangentCircleThroughPoint = StateScopedTest;

// Circles through a point touching two objects: whatever the selector picks
// passes through the point and touches both objects.
TEST_F(TangentCircleThroughPoint, PassesThroughThePointAndTouchesBoth)
{
    auto point = [](float x, float y) {
        zthruobj o{};
        o.kind = 0;
        o.point = zcoord_tag{x, y};
        return o;
    };
    auto line = [](float x0, float y0, float x1, float y1) {
        zthruobj o{};
        o.kind = 1;
        o.seg.start = zcoord_tag{x0, y0};
        o.seg.end = zcoord_tag{x1, y1};
        o.seg.radius = -1.0f;
        o.seg.length = std::hypot(x1 - x0, y1 - y0);
        o.point = o.seg.start;
        return o;
    };
    auto circle = [](float cx, float cy, float r, float sweep) {
        zthruobj o{};
        o.kind = 2;
        o.seg.centre = zcoord_tag{cx, cy};
        o.seg.radius = r;
        o.seg.sweep = sweep;
        o.seg.start = o.seg.end = zcoord_tag{cx, cy - r};
        o.point = o.seg.centre;
        return o;
    };
    // Distance of the circle (q, r) from touching the object.
    auto miss = [](const zthruobj& o, zcoord_tag q, double r) {
        if (o.kind == 0)
            return std::fabs(std::hypot(q.x - o.point.x, q.y - o.point.y) - r);
        if (o.kind == 1) {
            double ux = o.seg.end.x - o.seg.start.x, uy = o.seg.end.y - o.seg.start.y, l = std::hypot(ux, uy);
            double d = std::fabs(((q.x - o.seg.start.x) * uy - (q.y - o.seg.start.y) * ux) / l);
            return std::fabs(d - r);
        }
        double cd = std::hypot(q.x - o.seg.centre.x, q.y - o.seg.centre.y);
        return std::min(std::fabs(cd - (r + o.seg.radius)), std::fabs(cd - std::fabs(r - o.seg.radius)));
    };
    struct Case {
        const char* name;
        zthruobj a, b;
        zcoord_tag t;
    };
    const Case cases[] = {
        {"two points", point(0, 0), point(10, 0), {5, 5}},
        {"line and point", line(-50, 0, 50, 0), point(0, 10), {10, 10}},
        {"point and line", point(0, 10), line(-50, 0, 50, 0), {10, 10}},
        {"two lines", line(0, 0, 20, 0), line(0, 0, 0, 20), {2, 1}},
        {"parallel lines", line(0, 0, 20, 0), line(0, 10, 20, 10), {5, 3}},
        {"line and circle", line(-50, 0, 50, 0), circle(0, 20, 5, 6.2831853f), {12, 6}},
        {"circle and point", circle(0, 0, 5, 6.2831853f), point(20, 0), {10, 5}},
        {"two circles", circle(0, 0, 5, 6.2831853f), circle(20, 0, 3, -6.2831853f), {10, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int found = 0;
        for (int sel : {1, 2, 3, 4, -1, -2, -3, -4}) {
            SCOPED_TRACE(sel);
            zconline rec{};
            if (tangent_circle_through_point(sel, 5.0f, c.t, &c.a, &c.b, &rec) != 0)
                continue;
            ++found;
            EXPECT_EQ(rec.mode, 1);
            double r = std::hypot(rec.vector.x, rec.vector.y);
            EXPECT_NEAR(std::hypot(c.t.x - rec.point.x, c.t.y - rec.point.y), r, 0.005);
            EXPECT_LT(miss(c.a, rec.point, r), 0.005);
            EXPECT_LT(miss(c.b, rec.point, r), 0.005);
            // The vector leads to the touching point on the first object.
            zcoord_tag s{rec.point.x + rec.vector.x, rec.point.y + rec.vector.y};
            if (c.a.kind == 0)
                EXPECT_PT(s, c.a.point.x, c.a.point.y);
        }
        EXPECT_GT(found, 0);
    }
}

TEST_F(TangentCircleThroughPoint, TheTargetsPickAmongTheCandidates)
{
    // Through (2, 1) touching both axes: radius 1 or 5. The auxiliary circle
    // of radius 2 x 14.1 in the first quadrant touches the axes far out, so
    // the larger circle wins.
    zthruobj a{}, b{};
    a.kind = b.kind = 1;
    a.seg.start = b.seg.start = zcoord_tag{0, 0};
    a.seg.end = zcoord_tag{20, 0};
    b.seg.end = zcoord_tag{0, 20};
    a.seg.radius = b.seg.radius = -1.0f;
    a.seg.length = b.seg.length = 20.0f;
    bool big = false;
    for (int sel : {1, 2, 3, 4, -1, -2, -3, -4}) {
        zconline rec{};
        if (tangent_circle_through_point(sel, 1.0f, zcoord_tag{2, 1}, &a, &b, &rec) == 0 &&
            std::fabs(rec.point.x - 5.0f) < 0.005f && std::fabs(rec.point.y - 5.0f) < 0.005f) {
            big = true;
            zcoord_tag s{rec.point.x + rec.vector.x, rec.point.y + rec.vector.y};
            EXPECT_PT(s, 5, 0);
        }
    }
    EXPECT_TRUE(big);
    // No circle through a point below a line touches it and passes a point above.
    zthruobj p{};
    p.kind = 0;
    p.point = zcoord_tag{0, 10};
    zconline rec{};
    EXPECT_EQ(tangent_circle_through_point(1, 5.0f, zcoord_tag{0, -3}, &a, &p, &rec), 1);
}

TEST_F(ConstructCmdTest, ThroughTwoPointsWithARadiusAndAPoint)
{
    EXPECT_EQ(run("CONstruct THRough 1 (0,0) (10,0) RADius 3 TO 5 5"), "");
    const zconline* k = con(0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->mode, 1);
    EXPECT_PT(k->point, 5, 0);
    EXPECT_NEAR(std::hypot(k->vector.x, k->vector.y), 5.0, 0.005);
}

// A circle of radius 4 touching the line y = 0 (from above) and through the
// point (5,5): its centre lies on y = 4 at x = 5 -/+ sqrt(4^2 - 1^2). The
// two are told apart by their side of the line's normal through the point,
// so the selector names the same circle wherever the line's segment lies
// along its carrier, and whichever of the two objects comes first: +1 the
// centre behind the point along the line's direction, -1 the one ahead.
TEST_F(ConstructCmdTest, RadiusCircleOfALineAndAPointIgnoresWhereTheSegmentLies)
{
    const float behind = 5.0f - std::sqrt(15.0f), ahead = 5.0f + std::sqrt(15.0f);
    struct Case {
        float x0, x1;
        const char* text;
        float cx;
    };
    const Case cases[] = {
        {0, 10, "CONstruct THRough 1 1 (5,5) RADius 4", behind},
        {0, 10, "CONstruct THRough -1 1 (5,5) RADius 4", ahead},
        {20, 30, "CONstruct THRough 1 1 (5,5) RADius 4", behind},
        {20, 30, "CONstruct THRough -1 1 (5,5) RADius 4", ahead},
        {-30, -20, "CONstruct THRough 1 1 (5,5) RADius 4", behind},
        {20, 30, "CONstruct THRough 1 (5,5) 1 RADius 4", behind},
        {20, 30, "CONstruct THRough -1 (5,5) 1 RADius 4", ahead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.x0);
        TearDown();
        SetUp();
        put_line(100, c.x0, 0, c.x1, 0);
        view_.cur_line = 200;
        ASSERT_EQ(run(c.text), "");
        const zconline* k = con(1);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->mode, 1);
        EXPECT_NEAR(k->point.x, c.cx, 0.005);
        EXPECT_NEAR(k->point.y, 4.0f, 0.005);
        EXPECT_PT(k->vector, 0, -4);
    }
}

namespace {

// CHAnge on construction items: a counter-clockwise circle takes a new
// radius (its radius vector rescaled, the start direction kept), a new
// diameter as half of it, and a new centre; a construction line refuses
// both, so it is left as it was.
TEST_F(ConstructCmdTest, ChangeRescalesACircleAndLeavesALine)
{
    struct Case {
        const char* change;
        float px, py, vx, vy;
    };
    for (const Case& c : {Case{"CHAnge TO RADius 8", 0, 0, 0, -8}, Case{"CHAnge TO DIAmeter 6", 0, 0, 0, -3},
                          Case{"CHAnge TO CENter 1 1", 1, 1, 0, -5}}) {
        SCOPED_TRACE(c.change);
        TearDown();
        SetUp();
        ASSERT_EQ(run("CONstruct CENter 0 0 RADius 5"), "");
        ASSERT_EQ(run("CONstruct FROm 0 0 TO 10 0"), "");
        run(c.change);
        const zconline* circle = con(0);
        const zconline* line = con(1);
        ASSERT_NE(circle, nullptr);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(circle->mode, 1);
        EXPECT_PT(circle->point, c.px, c.py);
        EXPECT_PT(circle->vector, c.vx, c.vy);
        EXPECT_EQ(line->mode, 0);
        EXPECT_PT(line->point, 0, 0);
        EXPECT_PT(line->vector, 1, 0);
    }
}

}  // namespace
