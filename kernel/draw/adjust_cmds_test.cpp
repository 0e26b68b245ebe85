// STRAIGHT, ADJUSTARC, ADJUSTBEZ and ANGLEOFF run as command lines.

#include "kernel/draw/adjust_cmds.h"

#include <cmath>
#include <string>

#include "kernel/draw/draw_cmd_fixture.h"

namespace {

class AdjustCmdTest : public DrawCmdTest {
protected:
    zitem* at(int line) { return section_find_line(doc_->root, line)->item; }
};

TEST_F(AdjustCmdTest, AdjustarcByRadiusThroughAndOnCircles)
{
    put_line(100, 0, 0, 10, 0);
    ASSERT_EQ(run("ADJUSTARC 1 RADIUS 5"), "");   // half circle
    EXPECT_PT(seg(at(100)).centre, 5, 0);
    EXPECT_NEAR(seg(at(100)).sweep, 3.1415927, 1e-4);
    EXPECT_NEAR(seg(at(100)).length, 15.707963, 1e-3);

    // Shorter counter-clockwise arc, LONG the longer one, negative clockwise.
    struct Case {
        const char* cmd;
        float cy, sweep;
    };
    for (Case c : {Case{"ADJUSTARC 2 RADIUS 10", 8.660254f, 1.0471976f},
                   Case{"ADJUSTARC 2 RADIUS 10 LONG", -8.660254f, 5.2359878f},
                   Case{"ADJUSTARC 2 RADIUS -10", -8.660254f, -1.0471976f}}) {
        put_line(200, 0, 0, 10, 0);
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        const zgeomline_tag& g = seg(at(200));
        EXPECT_PT(g.centre, 5, c.cy);
        EXPECT_NEAR(g.sweep, c.sweep, 1e-4) << c.cmd;
        EXPECT_NEAR(g.length, std::fabs(c.sweep) * 10, 1e-3) << c.cmd;
        section_delete_line(doc_->root, 200);
    }

    put_line(300, 0, 0, 10, 0);
    ASSERT_EQ(run("ADJUSTARC 3 THROUGH 5 5"), "");
    EXPECT_PT(seg(at(300)).centre, 5, 0);
    EXPECT_PT(seg(at(300)).end, 10, 0);

    put_arc(400, 0, 0, 10, 0, 6.2831853f);
    ASSERT_EQ(run("ADJUSTARC 4 RADIUS 20"), "");
    EXPECT_PT(seg(at(400)).centre, 0, 0);
    EXPECT_NEAR(seg(at(400)).radius, 20, 0.005);
    EXPECT_PT(seg(at(400)).start, 20, 0);
}

TEST_F(AdjustCmdTest, RefusalsLeaveTheItem)
{
    put_line(100, 0, 0, 10, 0);
    put_mask(200);
    struct Case {
        const char* cmd;
        const char* code;
    };
    for (Case c : {Case{"ADJUSTARC 1 RADIUS 4", "UILCON"}, Case{"ADJUSTARC 1", "UIDMIS"},
                   Case{"ADJUSTARC 2 RADIUS 9", "UILDAT"}, Case{"STRAIGHT 2", "UILDAT"},
                   Case{"ADJUSTBEZ 1", "UIDMIS"}, Case{"ADJUSTARC 9 RADIUS 9", "UILNEX"},
                   Case{"ADJUSTARC 1 RADIUS 40000*100000", "UILSIZ"},
                   // The item is fetched before the control point is read.
                   Case{"ADJUSTBEZ 9 CONTROL1 40000*100000 0", "UILNEX"},
                   Case{"ADJUSTBEZ 2 CONTROL2 40000*100000 0", "UILDAT"},
                   Case{"ADJUSTBEZ 1 CONTROL2 40000*100000 0", "UILSIZ"}}) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_EQ(at(100)->kind, TLINE);
        EXPECT_LT(seg(at(100)).radius, 0.0f) << c.cmd;
    }
}

// A radius of exactly half the chord less 0.005 is not below it: the half
// circle about the chord's middle; 0.001 less is refused and changes nothing.
TEST_F(AdjustCmdTest, AdjustarcRadiusAtTheToleranceBelowHalfTheChord)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 0, 0, 10, 0);
    EXPECT_EQ(run("ADJUSTARC 1 RADIUS 4.995"), "");
    EXPECT_PT(seg(at(100)).centre, 5, 0);
    EXPECT_NEAR(seg(at(100)).radius, 4.995f, 1e-5);
    EXPECT_FALSE(std::isnan(seg(at(100)).length));
    EXPECT_EQ(run("ADJUSTARC 2 RADIUS 4.994"), "UILCON");
    EXPECT_LT(seg(at(200)).radius, 0.0f);
}

TEST_F(AdjustCmdTest, StraightAndBezierForms)
{
    put_arc(100, 0, 0, 10, 0, 1.5707963f);
    ASSERT_EQ(run("STRAIGHT 1"), "");
    EXPECT_LT(seg(at(100)).radius, 0.0f);
    EXPECT_NEAR(seg(at(100)).length, 14.142136, 1e-3);

    put_line(200, 0, 0, 10, 0);
    ASSERT_EQ(run("ADJUSTBEZ 2 CONTROL2 7 4"), "");
    ASSERT_EQ(at(200)->kind, TBEZIER);
    const zbezier* b = item_as_bezier(at(200));
    EXPECT_PT(b->control1, 3.5f, 0);
    EXPECT_PT(b->control2, 7, 4);
    EXPECT_PT(b->end, 10, 0);
    ASSERT_EQ(run("STRAIGHT 2"), "");
    ASSERT_EQ(at(200)->kind, TLINE);
    EXPECT_PT(seg(at(200)).end, 10, 0);
}

TEST_F(AdjustCmdTest, AngleoffDrawsToTheOffsetLine)
{
    view_.cur_point = {0, 0};
    ASSERT_EQ(run("ANGLEOFF 1 45 10 EXTEND 20 0"), "");
    ASSERT_EQ(items().size(), 1u);
    EXPECT_PT(seg(items()[0]).start, 0, 0);
    EXPECT_PT(seg(items()[0]).end, 30, 30);
    EXPECT_PT(view_.cur_point, 30, 30);
    // A negative second value is a length along the line from the target.
    ASSERT_EQ(run("ANGLEOFF 2 -5 10"), "");
    EXPECT_PT(seg(items()[1]).end, 25, 40);
    // The code is an integer and the distance and the length are lengths:
    // out of range they are refused and nothing is drawn.
    for (const char* bad : {"ANGLEOFF 40000*100000 45 10", "ANGLEOFF 2.5 45 10", "ANGLEOFF 1 45 40000*100000",
                            "ANGLEOFF 1 -40000*100000 10", "ANGLEOFFC 1 -40000*100000 10 AT 0 RADIUS 5",
                            "ANGLEOFFC 1 45 40000*100000 AT 0 RADIUS 5", "ANGLEOFFC 40000*100000 45 10 AT 0 RADIUS 5"}) {
        EXPECT_NE(run(bad), "") << bad;
        EXPECT_EQ(items().size(), 2u) << bad;
        EXPECT_PT(view_.cur_point, 25, 40);
    }
}

// A bezier whose ends meet gives no bezier between its ends: the reference
// form refuses it as it refuses a circle, and the item stays as it was.
TEST_F(AdjustCmdTest, AdjustByReferenceRefusesAClosedBezier)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 100;
    it->type = 1;
    zbezier* b = item_as_bezier(it);
    b->start = {0, 0};
    b->control1 = {10, 0};
    b->control2 = {10, 10};
    b->end = {0, 0};
    itemtree_insert_item(doc_, &it, doc_->root);
    EXPECT_EQ(run("ADJUST 1 COORD 1 1 EXTEND 5 5"), "UILCIR");
    ASSERT_EQ(at(100)->kind, TBEZIER);
    EXPECT_PT(item_as_bezier(at(100))->control1, 10, 0);
    EXPECT_PT(item_as_bezier(at(100))->control2, 10, 10);
}

}  // namespace

namespace {

TEST_F(AdjustCmdTest, AdjustHorizontalStraightensAndTheJoinedEndsFollow)
{
    put_line(100, 0, 0, 100, 3);
    put_line(200, -5, -5, 0, 0);      // ends at the old start
    put_line(300, 100, 3, 100, 50);   // starts at the old end
    put_line(400, 7, 7, 8, 8);        // not joined
    ASSERT_EQ(run("ADJUST 1 HOR"), "");
    EXPECT_PT(seg(at(100)).start, 0, 1.5f);
    EXPECT_PT(seg(at(100)).end, 100, 1.5f);
    EXPECT_LT(seg(at(100)).radius, 0.0f);
    EXPECT_PT(seg(at(200)).end, 0, 1.5f);
    EXPECT_PT(seg(at(200)).start, -5, -5);
    EXPECT_PT(seg(at(300)).start, 100, 1.5f);
    EXPECT_PT(seg(at(400)).start, 7, 7);
    // Mostly along y: vertical about the mean x.
    put_line(500, 0, 0, 4, 20);
    ASSERT_EQ(run("ADJUST 5 HOR"), "");
    EXPECT_PT(seg(at(500)).start, 2, 0);
    EXPECT_PT(seg(at(500)).end, 2, 20);
    EXPECT_EQ(run("ADJUST 9 HOR"), "UILNEX");
}

// The line of ADJUST HORizontal is its value rounded to the nearest
// hundredth: a computed 1.004 names line 1.00, and a value that rounds to no
// line number finds no item.
TEST_F(AdjustCmdTest, AdjustHorizontalRoundsItsLineValue)
{
    put_line(100, 0, 0, 100, 3);
    ASSERT_EQ(run("ADJUST 1.004+0 HOR"), "");
    EXPECT_PT(seg(at(100)).start, 0, 1.5f);
    EXPECT_PT(seg(at(100)).end, 100, 1.5f);
    EXPECT_EQ(run("ADJUST 40000*100000 HOR"), "UILNEX");
    EXPECT_EQ(run("ADJUST 0-5 HOR"), "UILNEX");
    EXPECT_PT(seg(at(100)).end, 100, 1.5f);
}

// ADJUST HORizontal straightens only an item with two ends (a line/arc or a
// bezier): another kind is refused and stays as it was.
TEST_F(AdjustCmdTest, AdjustHorizontalRefusesAnItemWithoutEnds)
{
    put_mask(200);
    EXPECT_EQ(run("ADJUST 2 HOR"), "UILDAT");
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0]->kind, TMASK);
}

// ADJUST by reference fetches its item before it reads the THRough point:
// a missing line is reported first.
TEST_F(AdjustCmdTest, AdjustByReferenceReportsAMissingLineFirst)
{
    put_line(100, 0, 0, 100, 0);
    EXPECT_EQ(run("ADJUST 9 THROUGH 40000*100000 0"), "UILNEX");
    EXPECT_EQ(run("ADJUST 1 THROUGH 40000*100000 0"), "UILSIZ");
    EXPECT_PT(seg(at(100)).end, 100, 0);
}

// A bezier becomes a new straight line: its type code, pointage 0, subtype 0.
TEST_F(AdjustCmdTest, AdjustHorizontalTurnsABezierIntoANewLine)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 100;
    it->type = 7;
    it->pointage = 3;
    it->subtype = 4;
    zbezier* b = item_as_bezier(it);
    b->start = {0, 0};
    b->control1 = {10, 20};
    b->control2 = {20, -20};
    b->end = {30, 10};
    itemtree_insert_item(doc_, &it, doc_->root);
    ASSERT_EQ(run("ADJUST 1 HOR"), "");
    const zitem* line = at(100);
    ASSERT_EQ(line->kind, TLINE);
    EXPECT_PT(seg(line).start, 0, 5);
    EXPECT_PT(seg(line).end, 30, 5);
    EXPECT_EQ(line->type, 7);
    EXPECT_EQ(line->pointage, 0);
    EXPECT_EQ(line->subtype, 0);
}

}  // namespace

namespace {

TEST_F(AdjustCmdTest, AlignMovesTheNamedEnds)
{
    put_line(100, 0, 0, 10, 10);
    put_line(200, 0, 0, 10, 10);
    put_line(300, 0, 0, 10, 10);
    ASSERT_EQ(run("ALIGNVER (:,1) POSITION 50 0"), "");
    EXPECT_PT(seg(at(100)).start, 50, 0);
    EXPECT_PT(seg(at(100)).end, 50, 10);
    ASSERT_EQ(run("ALIGNVER POSITION 50 0 ENDPT (:,2)"), "");
    EXPECT_PT(seg(at(200)).start, 0, 0);
    EXPECT_PT(seg(at(200)).end, 50, 10);
    ASSERT_EQ(run("ALIGNHOR POSITION 0 -4 STARTPT (:,3)"), "");
    EXPECT_PT(seg(at(300)).start, 0, -4);
    EXPECT_PT(seg(at(300)).end, 10, 10);
    EXPECT_EQ(run("ALIGNHOR (:,1)"), "UIDMIS");
}

// A distance dimension is aligned too: its second measured point by the
// stretch of its end, its first by the move of its start; the value follows.
TEST_F(AdjustCmdTest, AlignMovesADistanceDimensionsEnds)
{
    view_.cur_line = 100;
    ASSERT_EQ(run("DIStance (0,0) (30,0)"), "");
    ASSERT_NE(section_find_line(doc_->root, 100), nullptr);
    ASSERT_EQ(at(100)->kind, TDISTANCE);
    ASSERT_EQ(run("ALIGNVER POSITION 50 0 ENDPT (:,1)"), "");
    EXPECT_PT(item_as_dim(at(100))->p2, 50, 0);
    EXPECT_NEAR(item_as_dim(at(100))->value, 50.0f, 1e-3);
    ASSERT_EQ(run("ALIGNVER POSITION 10 0 STARTPT (:,1)"), "");
    EXPECT_PT(item_as_dim(at(100))->p1, 10, 0);
    EXPECT_PT(item_as_dim(at(100))->p2, 50, 0);
    EXPECT_NEAR(item_as_dim(at(100))->value, 40.0f, 1e-3);
}

TEST_F(AdjustCmdTest, AdjustByReferenceReplacesTheItemAtItsLine)
{
    put_arc(100, 0, 0, 10, 0, 1.5707963f);   // (10, 0) to (0, 10)
    ASSERT_EQ(run("ADJUST 1"), "");
    ASSERT_EQ(items().size(), 1u);
    EXPECT_EQ(items()[0]->line, 100);
    EXPECT_LT(seg(items()[0]).radius, 0.0f);
    EXPECT_PT(seg(items()[0]).start, 10, 0);
    EXPECT_PT(seg(items()[0]).end, 0, 10);
    EXPECT_NEAR(seg(items()[0]).length, 14.142136f, 1e-3);
    // THRough a point: the arc through it; a point on the chord: straight.
    ASSERT_EQ(run("ADJUST 1 THROUGH 7.0710678 7.0710678"), "");
    EXPECT_NEAR(seg(items()[0]).radius, 10.0f, 1e-3);
    EXPECT_PT(seg(items()[0]).centre, 0, 0);
    ASSERT_EQ(run("ADJUST 1 THROUGH 5 5"), "");
    EXPECT_LT(seg(items()[0]).radius, 0.0f);
    // EXTend with COOrd: a bezier whose control point at the nearer end moves.
    ASSERT_EQ(run("ADJUST 1 COORD 9 1 EXTEND 20 5"), "");
    ASSERT_EQ(items()[0]->kind, TBEZIER);
    EXPECT_PT(item_as_bezier(items()[0])->control1, 20, 5);
    EXPECT_PT(item_as_bezier(items()[0])->start, 10, 0);
    EXPECT_PT(item_as_bezier(items()[0])->end, 0, 10);
}

TEST_F(AdjustCmdTest, AdjustByReferenceRefusals)
{
    put_arc(100, 0, 0, 10, 0, 6.2831853f);   // a full circle
    put_line(200, 0, 0, 10, 0);
    struct Case {
        const char* cmd;
        const char* code;
    } cases[] = {
        {"ADJUST 1", "UILCIR"},
        {"ADJUST 1 COORD 0 0 EXTEND 5 5", "UILCIR"},
        {"ADJUST 2 CORNER", "UIDMIS"},
        {"ADJUST 9", "UILNEX"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        ASSERT_EQ(items().size(), 2u) << c.cmd;
        EXPECT_GT(seg(items()[0]).radius, 0.0f) << c.cmd;
        EXPECT_EQ(items()[1]->kind, TLINE) << c.cmd;
    }
}

}  // namespace

namespace {

// The line of an ANGLEOFFC section leaves its arc along the arc's tangent.
void expect_touching(const zgeomline_tag& arc, const zgeomline_tag& line)
{
    EXPECT_PT(line.start, arc.end.x, arc.end.y);
    const double rx = arc.end.x - arc.centre.x;
    const double ry = arc.end.y - arc.centre.y;
    EXPECT_NEAR(std::hypot(rx, ry), arc.radius, 0.005);
    const double lx = line.end.x - line.start.x;
    const double ly = line.end.y - line.start.y;
    EXPECT_NEAR((rx * lx + ry * ly) / (arc.radius * std::hypot(lx, ly)), 0.0, 1e-3);
    // and in the arc's sense of travel
    const double tx = arc.sweep > 0 ? -ry : ry;
    const double ty = arc.sweep > 0 ? rx : -rx;
    EXPECT_GT(tx * lx + ty * ly, 0.0);
}

TEST_F(AdjustCmdTest, AngleoffcLineTouchesItsArc)
{
    struct Case {
        const char* cmd;
        float end_x, end_y;   // the line's end; NAN where not fixed
    };
    for (Case c : {Case{"ANGLEOFFC 1 45 10 AT 0 RADIUS 5", 10, NAN}, Case{"ANGLEOFFC 1 -20 10 AT 0 RADIUS 5", 10, -20},
                   Case{"ANGLEOFFC 4 -20 10 AT 180 RADIUS 5", -10, -20},
                   Case{"ANGLEOFFC 2 -15 12 AT 90 RADIUS 4", -15, 12}}) {
        view_.cur_point = {0, 0};
        view_.cur_line = 100;
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        zitemtree* s = section_find_line(doc_->root, 100);
        ASSERT_NE(s, nullptr);
        std::vector<zitem*> it = items_of(s);
        ASSERT_EQ(it.size(), 2u) << c.cmd;
        const zgeomline_tag& arc = seg(it[0]);
        const zgeomline_tag& line = seg(it[1]);
        EXPECT_PT(arc.start, 0, 0);
        expect_touching(arc, line);
        EXPECT_NEAR(line.end.x, c.end_x, 0.005) << c.cmd;
        if (!std::isnan(c.end_y)) {
            EXPECT_NEAR(line.end.y, c.end_y, 0.005) << c.cmd;
        }
        EXPECT_PT(view_.cur_point, line.end.x, line.end.y);
        section_delete_line(doc_->root, 100);
    }
    EXPECT_EQ(run("ANGLEOFFC 1 45 10 AT 0"), "UIDMIS");
    EXPECT_EQ(run("ANGLEOFFC 1 -2 1 AT 180 RADIUS 5"), "UILCON");
    EXPECT_TRUE(items().empty());
}

}  // namespace

namespace {

class AdjustWindowTest : public DrawCmdTest {
protected:
    zitem* at(int line)
    {
        zitemtree* n = section_find_line(doc_->root, line);
        return n ? n->item : nullptr;
    }
};

TEST_F(AdjustWindowTest, InsideEndsMoveAcrossTheLongerSide)
{
    // A notch below y = 0: the window (wider than tall) takes in its bottom,
    // whose ends go up to the EXTend point's y; the flanks keep their outer ends.
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 10, -5);
    put_line(300, 10, -5, 20, -5);
    put_line(400, 20, -5, 20, 0);
    put_line(500, 20, 0, 30, 0);
    ASSERT_EQ(run("ADJUST WINDOW 5,-10,25,-1 EXTEND 0,0"), "");
    EXPECT_PT(seg(at(300)).start, 10, 0);
    EXPECT_PT(seg(at(300)).end, 20, 0);
    EXPECT_PT(seg(at(200)).start, 10, 0);
    EXPECT_PT(seg(at(200)).end, 10, 0);
    EXPECT_PT(seg(at(400)).start, 20, 0);
    EXPECT_PT(seg(at(100)).start, 0, 0);
    EXPECT_EQ(items().size(), 5u);
    // A window taller than wide moves x.
    put_line(600, 40, 0, 42, 8);
    ASSERT_EQ(run("ADJUST WINDOW 41,-1,43,10 EXTEND 50,0"), "");
    EXPECT_PT(seg(at(600)).start, 40, 0);
    EXPECT_PT(seg(at(600)).end, 50, 8);
}

TEST_F(AdjustWindowTest, RunThroughTheWindowBecomesOneLine)
{
    put_line(100, 2, 0, 5, 3);
    put_line(200, 5, 3, 8, 0);
    put_line(300, 20, 20, 30, 20);
    ASSERT_EQ(run("ADJUST WINDOW 1,-1,9,4 EXTEND 0,0"), "");
    ASSERT_NE(at(100), nullptr);
    EXPECT_PT(seg(at(100)).start, 2, 0);
    EXPECT_PT(seg(at(100)).end, 8, 0);
    EXPECT_NEAR(seg(at(100)).length, 6, 0.005);
    EXPECT_EQ(at(200), nullptr);
    EXPECT_NE(at(300), nullptr);
    // EXTend is required; a bad window is reported before it is missed.
    EXPECT_EQ(run("ADJUST WINDOW 1,-1,9,4"), "UIDMIS");
    EXPECT_EQ(run("ADJUST WINDOW 1,-1,40000*100000,4"), "UILSIZ");
    EXPECT_NE(at(300), nullptr);
}

}  // namespace

namespace {

// ADJUST by two picked points: the items between the picked ones, the
// shorter way round their group, become one item.
class AdjustPickTest : public DrawCmdTest {
protected:
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        doc_->displayed = 1;
    }
    static zitem* at(zitemtree* section, int line)
    {
        zitemtree* n = section_find_line(section, line);
        return n ? n->item : nullptr;
    }
    // A closed outline with a notch between (10, 0) and (20, 0).
    void notch()
    {
        put_line(100, 0, 0, 10, 0);
        put_line(200, 10, 0, 15, 3);
        put_line(300, 15, 3, 20, 0);
        put_line(400, 20, 0, 30, 0);
        put_line(500, 30, 0, 30, 10);
        put_line(600, 30, 10, 0, 10);
        put_line(700, 0, 10, 0, 0);
    }
};

TEST_F(AdjustPickTest, ShorterWayBetweenThePicksBecomesOneLine)
{
    for (const char* cmd : {"ADJUST 5 0 25 0", "ADJUST 25 0 5 0"}) {
        notch();
        ASSERT_EQ(run(cmd), "") << cmd;
        ASSERT_NE(at(doc_->root, 200), nullptr) << cmd;
        EXPECT_PT(seg(at(doc_->root, 200)).start, 10, 0);
        EXPECT_PT(seg(at(doc_->root, 200)).end, 20, 0);
        EXPECT_NEAR(seg(at(doc_->root, 200)).length, 10, 0.005);
        EXPECT_EQ(at(doc_->root, 300), nullptr) << cmd;
        EXPECT_EQ(items().size(), 6u) << cmd;
        for (zitem* it : items())
            section_delete_line(doc_->root, it->line);
    }
    // Picks on neighbours: only the way round the outline is left.
    notch();
    ASSERT_EQ(run("ADJUST 12.5 1.5 17.5 1.5"), "");
    ASSERT_NE(at(doc_->root, 200), nullptr);
    ASSERT_NE(at(doc_->root, 300), nullptr);
    for (int line : {500, 600, 700})
        EXPECT_EQ(at(doc_->root, line), nullptr) << line;
    // The way falls back from line 700 to 100: two ranges, cut half way.
    EXPECT_PT(seg(at(doc_->root, 400)).start, 20, 0);
    EXPECT_PT(seg(at(doc_->root, 400)).end, 15, 0);
    EXPECT_PT(seg(at(doc_->root, 100)).start, 15, 0);
    EXPECT_PT(seg(at(doc_->root, 100)).end, 10, 0);
}

// Two half circles on opposite sides of a rectangle: the way whose length
// (its items plus the distances from the picks to its ends) is smaller is
// drawn straight; on equal lengths the way between the picks wins.
TEST_F(AdjustPickTest, ShorterWayWinsAndTheWayBetweenOnATie)
{
    constexpr float HALF_PI = 1.5707963f;
    struct Case {
        const char* cmd;
        int straightened;   // the half circle that became a line
        int kept;           // the one left as it was
    } cases[] = {
        {"ADJUST 50 0 50 50", 300, 500},   // 78.54 + 50 + 50 both ways
        {"ADJUST 60 0 60 50", 300, 500},   // 158.54 against 198.54
        {"ADJUST 40 0 40 50", 500, 300},   // 198.54 against 158.54
    };
    for (const Case& c : cases) {
        put_line(200, 0, 0, 100, 0);
        put_arc(300, 100, 25, 25, -HALF_PI, 2 * HALF_PI);
        put_line(400, 100, 50, 0, 50);
        put_arc(500, 0, 25, 25, HALF_PI, 2 * HALF_PI);
        ASSERT_EQ(run(c.cmd), "") << c.cmd;
        const zgeomline_tag& line = seg(at(doc_->root, c.straightened));
        EXPECT_LT(line.radius, 0.0f) << c.cmd;
        EXPECT_NEAR(line.length, 50, 0.005) << c.cmd;
        EXPECT_NEAR(line.start.y, c.straightened == 300 ? 0 : 50, 0.005) << c.cmd;
        EXPECT_NEAR(seg(at(doc_->root, c.kept)).radius, 25, 0.005) << c.cmd;
        EXPECT_EQ(items().size(), 4u) << c.cmd;
        for (zitem* it : items())
            section_delete_line(doc_->root, it->line);
    }
}

// With EXTend the way becomes a bezier from its start to its end that leaves
// along the way's first item; the COOrd point near the end puts the second
// control point at the EXTend point.
TEST_F(AdjustPickTest, BezierLeavesAlongTheWaysFirstItem)
{
    notch();
    ASSERT_EQ(run("ADJUST 5 0 25 0 COORD 19 0 EXTEND 18 4"), "");
    zitem* it = at(doc_->root, 200);
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(it->kind, TBEZIER);
    EXPECT_EQ(at(doc_->root, 300), nullptr);
    const zbezier* b = item_as_bezier(it);
    EXPECT_PT(b->start, 10, 0);
    EXPECT_PT(b->end, 20, 0);
    // (10,0) -> (15,3) leaves along (5, 3).
    const float c1x = b->control1.x - b->start.x, c1y = b->control1.y - b->start.y;
    EXPECT_GT(c1x, 0.0f);
    EXPECT_NEAR(c1x * 3 - c1y * 5, 0.0f, 1e-3);
    EXPECT_PT(b->control2, 18, 4);
}

TEST_F(AdjustPickTest, CornerJoinsTheFirstAndLastItemsOfTheWay)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 10, 0, 13, 2);
    put_line(300, 13, 2, 17, 2);
    put_line(400, 17, 2, 20, 0);
    put_line(500, 20, 0, 30, 0);
    ASSERT_EQ(run("ADJUST 5 0 25 0 CORNER"), "");
    ASSERT_NE(at(doc_->root, 200), nullptr);
    ASSERT_NE(at(doc_->root, 201), nullptr);
    EXPECT_EQ(at(doc_->root, 300), nullptr);
    EXPECT_EQ(at(doc_->root, 400), nullptr);
    // 200's carrier and 400's meet at (15, 5 * 2 / 3 * 1.5) = (15, 10/3).
    EXPECT_PT(seg(at(doc_->root, 200)).start, 10, 0);
    EXPECT_PT(seg(at(doc_->root, 200)).end, 15, 3.3333333f);
    EXPECT_PT(seg(at(doc_->root, 201)).start, 15, 3.3333333f);
    EXPECT_PT(seg(at(doc_->root, 201)).end, 20, 0);
}

TEST_F(AdjustPickTest, WayAcrossSectionsIsCutWhereItsConnectorCrossesTheNewLine)
{
    zitemtree* g = add_section(doc_->root, "G", 100, 1005, 1);
    zitemtree* a = add_section(g, "A", 100);
    zitemtree* b = add_section(g, "B", 300);
    put_line_in(a, 100, 0, 0, 10, 0);
    put_line_in(a, 200, 10, 0, 12, 3);
    put_line_in(g, 200, 12, 3, 12, -3);
    section_find_line(g, 200)->item->type = 99;
    put_line_in(b, 100, 12, -3, 20, 0);
    put_line_in(b, 200, 20, 0, 30, 0);
    ASSERT_EQ(run("ADJUST 5 0 25 0"), "");
    ASSERT_NE(at(a, 200), nullptr);
    ASSERT_NE(at(b, 100), nullptr);
    EXPECT_PT(seg(at(a, 200)).start, 10, 0);
    EXPECT_PT(seg(at(a, 200)).end, 12, 0);
    EXPECT_PT(seg(at(b, 100)).start, 12, 0);
    EXPECT_PT(seg(at(b, 100)).end, 20, 0);
    // The connector now joins the two pieces where it crossed.
    zitem* conn = at(g, 200);
    ASSERT_NE(conn, nullptr);
    EXPECT_PT(seg(conn).start, 12, 0);
    EXPECT_PT(seg(conn).end, 12, 0);
    EXPECT_NE(at(a, 100), nullptr);
    EXPECT_NE(at(b, 200), nullptr);
}

// Each pick takes the item nearest to its point, not the end of a neighbour:
// near the foot of a stub standing on the outline's bottom line, the bottom
// line is picked although the stub's end lies within the aperture.
TEST_F(AdjustPickTest, PickTakesTheNearestItemNotANeighboursEnd)
{
    zitemtree* g = add_section(doc_->root, "G", 100, 1005, 1);
    put_line_in(g, 100, 0, 0, 20, 0);
    put_line_in(g, 200, 20, 0, 20, 10);
    put_line_in(g, 300, 20, 10, 0, 10);
    put_line_in(g, 400, 0, 10, 0, 0);
    zitemtree* other = add_section(doc_->root, "O", 900, 1002, 1);
    put_line_in(other, 100, 10, 5, 10, 0);
    // (10.03, 0.02): 0.02 off the bottom line, 0.03 off the stub, whose end
    // (10, 0) lies 0.036 away; the bottom line's ends lie 10 away.
    ASSERT_EQ(run("ADJUST 10.03 0.02 20 5"), "");
    // The way from line 200 round to line 100 (lines 300 and 400) became
    // one straight line from (20, 10) to (0, 0) at line 300.
    ASSERT_NE(at(g, 300), nullptr);
    EXPECT_PT(seg(at(g, 300)).start, 20, 10);
    EXPECT_PT(seg(at(g, 300)).end, 0, 0);
    EXPECT_EQ(at(g, 400), nullptr);
    EXPECT_NE(at(other, 100), nullptr);
}

TEST_F(AdjustPickTest, BadPicksChangeNothing)
{
    notch();
    zitemtree* other = add_section(doc_->root, "O", 900, 1002, 1);
    put_line_in(other, 100, 50, 50, 60, 50);
    struct Case {
        const char* cmd;
        const char* code;
    } cases[] = {
        {"ADJUST 5 0", "UIDMIS"},
        {"ADJUST 5 0 100 100", ""},      // "WILNON" is a warning: shown, not kept
        {"ADJUST 2 0 8 0", "UIRERR"},    // one item picked twice
        {"ADJUST 5 0 55 50", "UIRERR"},  // two groups
        // The picks are judged before the points that shape the new item.
        {"ADJUST 2 0 8 0 THROUGH 40000*100000 0", "UIRERR"},
        {"ADJUST 5 0 55 50 EXTEND 1 1 COORD 40000*100000 0", "UIRERR"},
        {"ADJUST 5 0 100 100 THROUGH 40000*100000 0", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
    doc_->displayed = 0;
    EXPECT_EQ(run("ADJUST 5 0 25 0"), "UIPNOC");
    EXPECT_EQ(run("ADJUST 5 0 25 0 THROUGH 40000*100000 0"), "UIPNOC");
    EXPECT_EQ(items().size(), 8u);
    EXPECT_NE(at(doc_->root, 300), nullptr);
}

}  // namespace
