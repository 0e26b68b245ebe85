// The shape commands run as command lines: ellipses, rectangles (with and
// without corner blends, and on an existing line), parallels of lines and
// arcs, round holes and slots, and the refusals that leave the document as
// it was.

#include "kernel/draw/shape_cmds.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"

namespace {

class ShapeCmdTest : public DrawCmdTest {
protected:
    // The section the command made at line 1, checked for its name.
    zitemtree* shape(const char* name)
    {
        zitemtree* s = section_find_line(doc_->root, 100);
        if (!s || !s->header) {
            ADD_FAILURE() << "no section at line 1";
            return nullptr;
        }
        EXPECT_EQ(std::string(s->header->name, 10), std::string(name) + std::string(10 - std::strlen(name), ' '));
        return s;
    }
    std::vector<int> lines_of(zitemtree* s)
    {
        std::vector<int> out;
        for (zitem* it : items_of(s))
            out.push_back(it->line);
        return out;
    }
};

TEST_F(ShapeCmdTest, EllipseArcsLieOnTheEllipse)
{
    for (const char* cmd : {"ELLIPSE FROM 0 0 TO 10 5", "ELLIPSE BY 20 10"}) {
        ASSERT_EQ(run(cmd), "") << cmd;
        zitemtree* s = shape("EL1");
        ASSERT_NE(s, nullptr);
        std::vector<zitem*> arcs = items_of(s);
        ASSERT_GE(arcs.size(), 4u) << cmd;
        // Every arc ends where the next begins and its ends and middle lie on
        // x^2/100 + y^2/25 = 1.
        for (size_t i = 0; i < arcs.size(); i++) {
            const zgeomline_tag& g = seg(arcs[i]);
            EXPECT_PT(seg(arcs[(i + 1) % arcs.size()]).start, g.end.x, g.end.y);
            for (zcoord_tag p : {g.start, g.end}) {
                EXPECT_NEAR(p.x * p.x / 100 + p.y * p.y / 25, 1.0, 1e-3) << cmd;
            }
        }
        EXPECT_PT(seg(arcs[0]).start, 0, 5);
        section_delete_line(doc_->root, 100);
        view_.cur_line = 100;
    }
    EXPECT_EQ(run("ELLIPSE FROM 0 0"), "UIDMIS");
    // A step count no section can number is refused, not dropped silently.
    EXPECT_EQ(run("ELLIPSE FROM 0 0 TO 10 5 STEP 40000*100000"), "UILFUL");
    EXPECT_TRUE(items().empty());
}

TEST_F(ShapeCmdTest, RectangleFromCentreAndPositionAfterwards)
{
    ASSERT_EQ(run("RECTANGLE FROM 5 5 TO 10 10 CENTER"), "");
    zitemtree* s = shape("R1");
    ASSERT_NE(s, nullptr);
    std::vector<zitem*> sides = items_of(s);
    ASSERT_EQ(sides.size(), 4u);
    const float want[4][4] = {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(sides[i]->line, 100 * (i + 1));
        EXPECT_PT(seg(sides[i]).start, want[i][0], want[i][1]);
        EXPECT_PT(seg(sides[i]).end, want[i][2], want[i][3]);
        EXPECT_NEAR(seg(sides[i]).length, 10, 0.005);
    }
    EXPECT_PT(view_.cur_point, 10, 10);
    EXPECT_EQ(run("RECTANGLE FROM 5 5"), "UIDMIS");
}

TEST_F(ShapeCmdTest, RectangleBlendPutsAnArcAfterEachSide)
{
    ASSERT_EQ(run("RECTANGLE FROM 0 0 TO 10 10 BLEND 2"), "");
    zitemtree* s = shape("R1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(lines_of(s), (std::vector<int>{100, 101, 200, 201, 300, 301, 400, 401}));
    std::vector<zitem*> it = items_of(s);
    // A closed chain: sides trimmed by 2 at each corner, arcs of radius 2.
    for (size_t i = 0; i < it.size(); i++)
        EXPECT_PT(seg(it[(i + 1) % it.size()]).start, seg(it[i]).end.x, seg(it[i]).end.y);
    EXPECT_PT(seg(it[0]).start, 2, 0);
    EXPECT_PT(seg(it[0]).end, 8, 0);
    EXPECT_NEAR(seg(it[1]).radius, 2, 0.005);
    EXPECT_PT(seg(it[1]).centre, 8, 2);
}

TEST_F(ShapeCmdTest, RectangleOnALineAddsTheThreeMissingSides)
{
    put_line(100, 0, 0, 10, 0, 3);
    view_.cur_line = 200;
    ASSERT_EQ(run("RECTANGLE 1 OFFSET 4"), "");
    zitemtree* s = section_find_line(doc_->root, 200);
    ASSERT_NE(s, nullptr);
    std::vector<zitem*> it = items_of(s);
    ASSERT_EQ(it.size(), 3u);
    EXPECT_PT(seg(it[0]).start, 10, 0);
    EXPECT_PT(seg(it[0]).end, 10, -4);
    EXPECT_PT(seg(it[1]).end, 0, -4);
    EXPECT_PT(seg(it[2]).end, 0, 0);
    EXPECT_EQ(it[1]->type, 3);   // copies of the line
    EXPECT_NEAR(seg(it[0]).length, 4, 0.005);
}

TEST_F(ShapeCmdTest, ParallelOfLinesAndArcs)
{
    put_line(100, 0, 0, 10, 0);
    put_arc(200, 0, 0, 10, 0, 1.5707963f);
    view_.cur_line = 300;
    ASSERT_EQ(run("PARALLEL 1 OFFSET 5"), "");
    ASSERT_EQ(run("PARALLEL 2 OFFSET 5"), "");
    ASSERT_EQ(run("PARALLEL 1 THROUGH 3 7"), "");
    std::vector<zitem*> it = items();
    ASSERT_EQ(it.size(), 5u);
    EXPECT_PT(seg(it[2]).start, 0, -5);
    EXPECT_PT(seg(it[2]).end, 10, -5);
    EXPECT_NEAR(seg(it[3]).radius, 15, 0.005);
    EXPECT_PT(seg(it[3]).start, 15, 0);
    EXPECT_PT(seg(it[3]).end, 0, 15);
    EXPECT_NEAR(seg(it[3]).length, 15 * 1.5707963, 0.005);
    EXPECT_PT(seg(it[4]).start, 0, 7);
    EXPECT_PT(seg(it[4]).end, 10, 7);
}

TEST_F(ShapeCmdTest, ParallelWithItemrefReplacesThatLine)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 0, 20, 10, 20);
    view_.cur_line = 300;
    ASSERT_EQ(run("PARALLEL 1 OFFSET 5 ITEMREF (:,1)"), "");
    // The copy took line 1's place; nothing else was added or taken.
    std::vector<zitem*> it = items();
    ASSERT_EQ(it.size(), 2u);
    EXPECT_EQ(it[0]->line, 100);
    EXPECT_PT(seg(it[0]).start, 0, -5);
    EXPECT_PT(seg(it[0]).end, 10, -5);
    EXPECT_PT(seg(it[1]).start, 0, 20);
}

TEST_F(ShapeCmdTest, RefusalsInsertNothing)
{
    put_line(100, 0, 0, 10, 0);
    put_arc(200, 0, 0, 10, 0, 1.5707963f);
    put_line(300, 0, 0, 0.001f, 0);
    put_arc(350, 0, 0, 0.001f, 0, 1.0f);   // an arc 0.001 long
    view_.cur_line = 400;
    struct Case {
        const char* cmd;
        const char* code;
    };
    for (Case c : {Case{"PARALLEL 1", "UIDMIS"}, Case{"PARALLEL 3 OFFSET 1", "UILZER"},
                   Case{"PARALLEL 2 OFFSET -12", "UILCON"}, Case{"RECTANGLE 2 OFFSET 4", "UILARC"},
                   // A rectangle's line is asked to be straight before long enough.
                   Case{"RECTANGLE 3.5 OFFSET 4", "UILARC"}, Case{"PARALLEL 3.5 OFFSET 1", "UILZER"},
                   Case{"RECTANGLE 1", "UIDMIS"}, Case{"ADDHOLE DIAMETER 10", "UIDMIS"},
                   Case{"ADDHOLE DIAMETER 0.005 POSITION 0 0", "VSMALL"},
                   Case{"ADDHOLE DIAMETER 10 DIAMETERY 0.001 POSITION 0 0", "VSMALL"},
                   Case{"ADDHOLE DIAMETER 10 POSITION 0 0 CSDIAM 12", "UIDMIS"},
                   Case{"ADDHOLE DIAMETER 10 POSITION 0 0 CSSUBTYPE 2", "UIKNAM"},
                   // The centre or first corner is read before the size is
                   // asked for: a bad one answers as such.
                   Case{"ELLIPSE FROM 40000*100000 0", "UILSIZ"},
                   Case{"RECTANGLE FROM 40000*100000 0", "UILSIZ"},
                   Case{"ELLIPSE FROM 0 0", "UIDMIS"}, Case{"RECTANGLE FROM 0 0", "UIDMIS"}}) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_EQ(items().size(), 4u) << c.cmd;
    }
}

TEST_F(ShapeCmdTest, HolesRoundAndSlotted)
{
    ASSERT_EQ(run("ADDHOLE DIAMETER 10 DIAMETERY 30 POSITION 0 0"), "");
    zitemtree* s = shape("RH1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->header->sclass, 1000);
    std::vector<zitem*> it = items_of(s);
    ASSERT_EQ(it.size(), 4u);
    EXPECT_PT(seg(it[0]).centre, 0, 10);
    EXPECT_PT(seg(it[0]).start, -5, 10);
    EXPECT_PT(seg(it[0]).end, 5, 10);
    EXPECT_LT(seg(it[0]).sweep, 0);   // clockwise
    EXPECT_PT(seg(it[1]).end, 5, -10);
    EXPECT_PT(seg(it[2]).centre, 0, -10);
    EXPECT_PT(seg(it[3]).end, -5, 10);
    section_delete_line(doc_->root, 100);
    view_.cur_line = 100;

    // Nearly equal diameters: a round hole; the second outline only outside
    // it; a cross at the centre.
    ASSERT_EQ(run("ADDHOLE DIAMETER 10 DIAMETERY 10.004 POSITION 1 2 CSDIAM 8 CSSUBTYPE 3 LENGTH 4 CMTYPE 7"), "");
    s = shape("RH1");
    ASSERT_NE(s, nullptr);
    it = items_of(s);
    ASSERT_EQ(it.size(), 3u);
    EXPECT_NEAR(seg(it[0]).radius, 5, 0.005);
    EXPECT_NEAR(seg(it[0]).sweep, 6.2831853, 1e-4);
    EXPECT_PT(seg(it[0]).start, -4, 2);
    EXPECT_EQ(it[1]->type, 7);
    EXPECT_PT(seg(it[1]).start, -1, 2);
    EXPECT_PT(seg(it[2]).end, 1, 4);
    section_delete_line(doc_->root, 100);
    view_.cur_line = 100;

    ASSERT_EQ(run("ADDHOLE DIAMETER 10 POSITION 0 0 CSDIAM 14 CSSUBTYPE 3"), "");
    it = items_of(shape("RH1"));
    ASSERT_EQ(it.size(), 2u);
    EXPECT_NEAR(seg(it[1]).radius, 7, 0.005);
    EXPECT_EQ(it[1]->subtype, 3);
}

TEST_F(ShapeCmdTest, LargeHolesBeginAndEndAtTheirPoints)
{
    // A round hole begins and ends at (x - r, y); a slot's half circles run
    // between the points of its straight sides. Far from the origin the
    // points must still be those, within the point tolerance.
    ASSERT_EQ(run("ADDHOLE DIAMETER 200000 POSITION 0 0"), "");
    std::vector<zitem*> it = items_of(shape("RH1"));
    ASSERT_EQ(it.size(), 1u);
    EXPECT_NEAR(seg(it[0]).start.x, -100000, 0.005);
    EXPECT_NEAR(seg(it[0]).start.y, 0, 0.005);
    EXPECT_NEAR(seg(it[0]).end.x, -100000, 0.005);
    EXPECT_NEAR(seg(it[0]).end.y, 0, 0.005);
    section_delete_line(doc_->root, 100);
    view_.cur_line = 100;

    ASSERT_EQ(run("ADDHOLE DIAMETER 100000 DIAMETERY 300000 POSITION 0 0"), "");
    it = items_of(shape("RH1"));
    ASSERT_EQ(it.size(), 4u);
    const float want[4][4] = {{-50000, 100000, 50000, 100000},
                              {50000, 100000, 50000, -100000},
                              {50000, -100000, -50000, -100000},
                              {-50000, -100000, -50000, 100000}};
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(seg(it[i]).start.x, want[i][0], 0.005) << i;
        EXPECT_NEAR(seg(it[i]).start.y, want[i][1], 0.005) << i;
        EXPECT_NEAR(seg(it[i]).end.x, want[i][2], 0.005) << i;
        EXPECT_NEAR(seg(it[i]).end.y, want[i][3], 0.005) << i;
    }
}

TEST_F(ShapeCmdTest, LyingSlotRunsClockwise)
{
    ASSERT_EQ(run("ADDHOLE DIAMETER 30 DIAMETERY 10 POSITION 0 0"), "");
    std::vector<zitem*> it = items_of(shape("RH1"));
    ASSERT_EQ(it.size(), 4u);
    EXPECT_PT(seg(it[0]).start, -10, -5);
    EXPECT_PT(seg(it[0]).end, -10, 5);
    EXPECT_PT(seg(it[0]).centre, -10, 0);
    EXPECT_PT(seg(it[1]).end, 10, 5);
    EXPECT_PT(seg(it[2]).end, 10, -5);
    EXPECT_PT(seg(it[3]).end, -10, -5);
    for (int i : {0, 2})
        EXPECT_LT(seg(it[i]).sweep, 0);
}

}  // namespace

namespace {

TEST_F(ShapeCmdTest, FollowarcCopiesThePartBetweenThePoints)
{
    put_arc(100, 0, 0, 10, 0, 1.5707963f);   // quarter, counter-clockwise
    view_.cur_line = 200;
    view_.cur_point = {10, 0};
    view_.cur_size = 7.0f;
    ASSERT_EQ(run("FOLLOWARC 1 TO -10 0"), "");
    // The position and the direction change; the last length stays.
    EXPECT_FLOAT_EQ(view_.cur_size, 7.0f);
    zitemtree* e = section_find_line(doc_->root, 200);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->item, nullptr);
    const zgeomline_tag& g = seg(e->item);
    EXPECT_NEAR(g.sweep, 3.1415927, 1e-4);
    EXPECT_NEAR(g.length, 31.415927, 1e-3);
    EXPECT_PT(g.start, 10, 0);
    EXPECT_PT(view_.cur_point, -10, 0);
    EXPECT_NEAR(view_.cur_dir, -1.5707963, 1e-4);   // heading down at the left end

    // NEGate goes the other way round; the same point twice gives the full circle.
    ASSERT_EQ(run("FOLLOWARC 1 FROM 10 0 TO 0 10 NEGATE"), "");
    ASSERT_EQ(run("FOLLOWARC 1 FROM 0 10 TO 0 10"), "");
    std::vector<zitem*> it = items();
    ASSERT_EQ(it.size(), 4u);
    EXPECT_NEAR(seg(it[2]).sweep, -4.712389, 1e-4);
    EXPECT_NEAR(seg(it[3]).sweep, 6.2831853, 1e-4);

    struct Case {
        const char* cmd;
        const char* code;
    };
    for (Case c : {Case{"FOLLOWARC 1 FROM 10 0", "UIDMIS"}, Case{"FOLLOWARC 1 FROM 10 0 TO 3 3", "UILCON"},
                   // FROm is read before TO is asked for: a bad one answers as such.
                   Case{"FOLLOWARC 1 FROM 40000*100000 0", "UILSIZ"}}) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
        EXPECT_EQ(items().size(), 4u) << c.cmd;
    }
}

}  // namespace

namespace {

// A point within the tolerance of the arc's circle but off it: the copy's
// centre moves onto the bisector of its new ends, so that both lie on its
// circle (ends (10, 0) and (0, 10.004): centre (-0.002, 0.002), radius
// 10.002), counter-clockwise as the arc runs.
TEST_F(ShapeCmdTest, FollowarcRecentresOnPointsNearTheCircle)
{
    put_arc(100, 0, 0, 10, 0, 1.5707963f);
    view_.cur_line = 200;
    ASSERT_EQ(run("FOLLOWARC 1 FROM 10 0 TO 0 10.004"), "");
    zitemtree* e = section_find_line(doc_->root, 200);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->item, nullptr);
    const zgeomline_tag& g = seg(e->item);
    EXPECT_NEAR(g.centre.x, -0.002f, 3e-4);
    EXPECT_NEAR(g.centre.y, 0.002f, 3e-4);
    EXPECT_NEAR(g.radius, 10.002f, 3e-4);
    EXPECT_NEAR(std::hypot(g.start.x - g.centre.x, g.start.y - g.centre.y), g.radius, 1e-4);
    EXPECT_NEAR(std::hypot(g.end.x - g.centre.x, g.end.y - g.centre.y), g.radius, 1e-4);
    EXPECT_GT(g.sweep, 0.0f);
    EXPECT_NEAR(g.length, g.sweep * g.radius, 1e-3);
}

}  // namespace
