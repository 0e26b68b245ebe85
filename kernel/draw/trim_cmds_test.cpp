// Trimming and intersecting commands run as command lines on a small design:
// cutting at the first or last crossing, cutting by a path and keeping one
// side, cutting at points and moving two ends to their intersection.

#include "kernel/draw/draw_cmd_fixture.h"

#include <cstring>

#include "kernel/draw/new_items.h"
#include "kernel/draw/trim_cmds.h"
#include "kernel/model/section.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"

namespace {

class TrimCmdTest : public DrawCmdTest {
protected:
    // The square (0,0)..(10,10) as lines 1..4, counter-clockwise or clockwise.
    void put_square(bool ccw = true)
    {
        if (ccw) {
            put_line(100, 0, 0, 10, 0);
            put_line(200, 10, 0, 10, 10);
            put_line(300, 10, 10, 0, 10);
            put_line(400, 0, 10, 0, 0);
        } else {
            put_line(100, 0, 0, 0, 10);
            put_line(200, 0, 10, 10, 10);
            put_line(300, 10, 10, 10, 0);
            put_line(400, 10, 0, 0, 0);
        }
    }
    zitem* put_bezier(int line, zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag d)
    {
        zitem* it = nullptr;
        item_new(&it, TBEZIER);
        it->line = static_cast<int16_t>(line);
        it->type = 1;
        zbezier* z = item_as_bezier(it);
        z->start = a;
        z->control1 = b;
        z->control2 = c;
        z->end = d;
        // The insertion takes the address of the pointer, so the value to return is saved
        // beforehand.
        zitem* keep = it;
        itemtree_insert_item(doc_, &it, doc_->root);
        return keep;
    }
    // Mode 0 makes a straight construction line through the point along the vector. Mode 1 makes a
    // circle around the point, with the vector's length as radius: (5, 0) gives radius 5.
    zitem* put_conline(int line, float x, float y, float vx, float vy, int mode = 0)
    {
        zitem* it = nullptr;
        item_new(&it, TCONLINE);
        it->line = static_cast<int16_t>(line);
        zconline* c = item_as_conline(it);
        c->point = {x, y};
        c->vector = {vx, vy};
        c->mode = static_cast<int16_t>(mode);
        zitem* keep = it;
        itemtree_insert_item(doc_, &it, doc_->root);
        return keep;
    }
    void clear()
    {
        // The last line is asked for again after each deletion; a result of 0 or less means that
        // the root is empty.
        for (int16_t l = line_last(doc_->root); l > 0; l = line_last(doc_->root))
            section_delete_line(doc_->root, l);
    }
    zitemtree* entry(int line) { return section_find_line(doc_->root, line); }
    // For lines that hold a plain item. Where a cut leaves two pieces, the entry is a section and
    // is read through entry and items_of.
    const zgeomline_tag& seg_at(int line)
    {
        zitemtree* n = entry(line);
        EXPECT_TRUE(n && n->item);
        return seg(n->item);
    }
};

TEST_F(TrimCmdTest, TrimKeepsUpToFirstCrossingOrAfterLastWithReverse)
{
    // The crossings lie at x 30 and x 60. The first two cases name the cutters in opposite order
    // and expect the same cut, so the nearest crossing counts and not the first one listed.
    struct Case {
        const char* text;
        float x0, x1;
    } cases[] = {
        {"TRIM (:,2) (:,3) ITEMREF (:,1)", 0, 30},
        {"TRIM (:,3) (:,2) ITEMREF (:,1)", 0, 30},
        {"TRIM (:,2) (:,3) ITEMREF (:,1) REVerse", 60, 100},
        {"TRIM (:,4) ITEMREF (:,1)", 0, 100},   // no crossing: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        section_delete_line(doc_->root, 100);
        section_delete_line(doc_->root, 200);
        section_delete_line(doc_->root, 300);
        section_delete_line(doc_->root, 400);
        put_line(100, 0, 0, 100, 0);
        put_line(200, 30, -5, 30, 5);
        put_line(300, 60, -5, 60, 5);
        // This line runs from y 10 to y 20 and never reaches the item at y 0, which makes it the
        // cutter for the case without a crossing.
        put_line(400, 50, 10, 50, 20);
        ASSERT_EQ(run(c.text), "");
        EXPECT_PT(seg_at(100).start, c.x0, 0);
        EXPECT_PT(seg_at(100).end, c.x1, 0);
        EXPECT_NEAR(seg_at(100).length, c.x1 - c.x0, 0.01);
    }
}

// The cutting items are read as a scan hands them out: a referenced section
// cuts with the lines inside it.
TEST_F(TrimCmdTest, TrimCutsAtLinesInsideAReferencedSection)
{
    put_line(100, 0, 0, 100, 0);
    zitemtree* c = itemtree_node_new();
    section_name_insert(c, "C", 500, doc_->root);
    // The cutter at 70 is inserted before the one at 40, and x also serves as the line number. The
    // cuts at 70 with REVerse and at 40 without show that both inner lines are looked at.
    for (float x : {70.0f, 40.0f}) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(x);
        it->type = 1;
        zgeomline_tag& g = item_as_line(it)->seg;
        g.start = {x, -5};
        g.end = {x, 5};
        // A negative radius makes the segment straight.
        g.radius = -1.0f;
        g.length = 10.0f;
        itemtree_insert_item(doc_, &it, c);
    }
    ASSERT_EQ(run("TRIM (:,5) ITEMREF (:,1) REVerse"), "");
    EXPECT_PT(seg_at(100).start, 70, 0);
    EXPECT_PT(seg_at(100).end, 100, 0);
    // The first run left 70..100, so the full line is put back before cutting from the other side.
    section_delete_line(doc_->root, 100);
    put_line(100, 0, 0, 100, 0);
    ASSERT_EQ(run("TRIM (:,5) ITEMREF (:,1)"), "");
    EXPECT_PT(seg_at(100).start, 0, 0);
    EXPECT_PT(seg_at(100).end, 40, 0);
}

TEST_F(TrimCmdTest, TrimOfBezierCutsTheCurve)
{
    // With the control points on the x axis the curve is straight but not evenly paced. By
    // symmetry its middle, (0 + 3*30 + 3*70 + 100) / 8, is at x 50, where the cutter stands.
    put_bezier(100, {0, 0}, {30, 0}, {70, 0}, {100, 0});
    put_line(200, 50, -5, 50, 5);
    ASSERT_EQ(run("TRIM (:,2) ITEMREF (:,1)"), "");
    const zbezier* b = item_as_bezier(entry(100)->item);
    EXPECT_PT(b->start, 0, 0);
    EXPECT_PT(b->end, 50, 0);
}

TEST_F(TrimCmdTest, TrimErrors)
{
    put_line(100, 0, 0, 100, 0);
    put_line(200, 30, -5, 30, 5);
    put_conline(300, 0, 0, 1, 1);
    // The first two commands each lack one of the two sets: here the item to cut, next the
    // cutters.
    EXPECT_EQ(run("TRIM (:,2)"), "UIDMIS");
    EXPECT_EQ(run("TRIM ITEMREF (:,1)"), "UIDMIS");
    // A construction line may cut but cannot be the item that is cut.
    EXPECT_EQ(run("TRIM (:,2) ITEMREF (:,3)"), "UILDAT");
    // REVerse belongs to cutting at a crossing and is refused together with either side keyword.
    EXPECT_EQ(run("TRIM (:,2) ITEMREF (:,1) LEFt REVerse"), "UIKCON");
    EXPECT_EQ(run("TRIM (:,2) ITEMREF (:,1) RIGht REVerse"), "UIKCON");
    // None of the refused commands may have touched the line.
    EXPECT_PT(seg_at(100).end, 100, 0);
}

// A line through the square: LEFt keeps the inside, RIGht the two outer parts
// in a section named after the line; the path's direction does not matter.
TEST_F(TrimCmdTest, TrimBySideOfClosedPath)
{
    for (bool ccw : {true, false}) {
        for (bool left : {true, false}) {
            SCOPED_TRACE(std::string(ccw ? "ccw " : "cw ") + (left ? "LEFt" : "RIGht"));
            clear();
            put_square(ccw);
            // The line runs from x -5 to 15 at y 5 and crosses the sides at x 0 and x 10. One
            // piece lies inside, so LEFt leaves a plain line; two lie outside, so RIGht leaves a
            // section.
            put_line(500, -5, 5, 15, 5);
            std::string cmd = std::string("TRIM (:,1)..(:,4) ITEMREF (:,5) ") + (left ? "LEFt" : "RIGht");
            ASSERT_EQ(run(cmd.c_str()), "");
            if (left) {
                EXPECT_PT(seg_at(500).start, 0, 5);
                EXPECT_PT(seg_at(500).end, 10, 5);
            } else {
                zitemtree* n = entry(500);
                ASSERT_TRUE(n && n->header);
                // The stored name is ten characters wide and padded with blanks.
                EXPECT_EQ(std::string(n->header->name, 10), "TA500     ");   // the line number itself
                std::vector<zitem*> parts = items_of(n);
                ASSERT_EQ(parts.size(), 2u);
                EXPECT_PT(seg(parts[0]).start, -5, 5);
                EXPECT_PT(seg(parts[0]).end, 0, 5);
                EXPECT_PT(seg(parts[1]).start, 10, 5);
                EXPECT_PT(seg(parts[1]).end, 15, 5);
            }
        }
    }
}

// A path that touches the line at a corner (30,0) and crosses it at (50,0):
// the two crossings at the corner merge into a touch, which after the item's
// start takes the class opposite to the crossing that follows (2). The path is
// positive (+1 -1 +1), so LEFt keeps 0..30 and 50..100 and RIGht 30..50.
TEST_F(TrimCmdTest, ATouchAfterTheStartTakesTheOppositeClass)
{
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "LEFt" : "RIGht");
        clear();
        put_line(100, 20, -10, 30, 0);
        put_line(200, 30, 0, 40, -10);
        put_line(300, 40, -10, 60, 10);
        put_line(500, 0, 0, 100, 0);
        ASSERT_EQ(run(left ? "TRIM (:,1)..(:,3) ITEMREF (:,5) LEFt" : "TRIM (:,1)..(:,3) ITEMREF (:,5) RIGht"), "");
        // RIGht keeps a single piece, which replaces the line directly; LEFt keeps two and
        // therefore needs the section read below.
        if (!left) {
            EXPECT_PT(seg_at(500).start, 30, 0);
            EXPECT_PT(seg_at(500).end, 50, 0);
            continue;
        }
        zitemtree* n = entry(500);
        ASSERT_TRUE(n && n->header);
        std::vector<zitem*> parts = items_of(n);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_PT(seg(parts[0]).start, 0, 0);
        EXPECT_PT(seg(parts[0]).end, 30, 0);
        EXPECT_PT(seg(parts[1]).start, 50, 0);
        EXPECT_PT(seg(parts[1]).end, 100, 0);
    }
}

TEST_F(TrimCmdTest, LineInsidePathExtendsToItWithLeftAndGoesWithRight)
{
    put_square();
    // Both ends lie inside the square, so there is no crossing between them. LEFt extends the line
    // from 2..8 to the sides at 0 and 10.
    put_line(500, 2, 5, 8, 5);
    put_line(600, 5, 2, 5, 8);
    ASSERT_EQ(run("TRIM (:,1)..(:,4) ITEMREF (:,5) LEFt"), "");
    EXPECT_PT(seg_at(500).start, 0, 5);
    EXPECT_PT(seg_at(500).end, 10, 5);
    EXPECT_NEAR(seg_at(500).length, 10, 0.01);
    ASSERT_EQ(run("TRIM (:,1)..(:,4) ITEMREF (:,6) RIGht"), "");
    EXPECT_EQ(entry(600), nullptr);
    EXPECT_NE(entry(100), nullptr);
}

TEST_F(TrimCmdTest, OffsetMovesThePathBeforeCutting)
{
    struct Case {
        const char* text;
        float x0, x1;
    } cases[] = {
        {"TRIM (:,1)..(:,4) ITEMREF (:,5) LEFt OFFset 2", 2, 8},
        {"TRIM (:,1)..(:,4) ITEMREF (:,5) LEFt OFFset -2", -2, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clear();
        // The square is drawn clockwise on purpose. The path is turned counter-clockwise before it
        // is offset, so a positive value still moves it inwards: 0..10 becomes 2..8 with 2 and
        // -2..12 with -2.
        put_square(false);
        put_line(500, -5, 5, 15, 5);
        ASSERT_EQ(run(c.text), "");
        EXPECT_PT(seg_at(500).start, c.x0, 5);
        EXPECT_PT(seg_at(500).end, c.x1, 5);
    }
}

// A circle is one path item crossed twice: the side kept must not depend on
// which crossing comes first along it.
TEST_F(TrimCmdTest, CircleConstructionLineAsPath)
{
    // At y 3 and y -3 the line meets the circle of radius 5 at x -4 and 4, since 3, 4 and 5 form a
    // right triangle. Going round the circle the two points come in opposite order for the two
    // heights, yet the inner part must be kept both times.
    for (float y : {3.0f, -3.0f}) {
        SCOPED_TRACE(y);
        clear();
        put_conline(100, 0, 0, 5, 0, 1);
        put_line(200, -10, y, 10, y);
        ASSERT_EQ(run("TRIM (:,1) ITEMREF (:,2) LEFt"), "");
        EXPECT_PT(seg_at(200).start, -4, y);
        EXPECT_PT(seg_at(200).end, 4, y);
        // The path works on a converted copy, so the stored construction line keeps its kind.
        EXPECT_EQ(entry(100)->item->kind, TCONLINE);
    }
}

TEST_F(TrimCmdTest, BezierPiecesStayWithinItsEnds)
{
    put_square();
    put_bezier(500, {2, 5}, {4, 6}, {6, 4}, {8, 5});
    ASSERT_EQ(run("TRIM (:,1)..(:,4) ITEMREF (:,5) LEFt"), "");
    // Without a crossing the bezier stays whole.
    const zbezier* b = item_as_bezier(entry(500)->item);
    EXPECT_PT(b->start, 2, 5);
    EXPECT_PT(b->end, 8, 5);
    put_bezier(600, {-5, 5}, {0, 8}, {10, 2}, {15, 5});
    ASSERT_EQ(run("TRIM (:,1)..(:,4) ITEMREF (:,6) RIGht"), "");
    zitemtree* n = entry(600);
    ASSERT_TRUE(n && n->header);
    std::vector<zitem*> parts = items_of(n);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_PT(item_as_bezier(parts[0])->start, -5, 5);
    // Only x is checked at the cuts: the sides of the square fix it at 0 and 10, while y follows
    // from the curve.
    EXPECT_NEAR(item_as_bezier(parts[0])->end.x, 0, 0.01);
    EXPECT_NEAR(item_as_bezier(parts[1])->start.x, 10, 0.01);
    EXPECT_PT(item_as_bezier(parts[1])->end, 15, 5);
}

// A line through the square's corner only touches the path: it stays whole.
TEST_F(TrimCmdTest, LineTouchingTheCornerStaysWhole)
{
    put_square();
    // The line follows x + y = 0 and meets the square only at the corner (0,0).
    put_line(500, -5, 5, 5, -5);
    ASSERT_EQ(run("TRIM (:,1)..(:,4) ITEMREF (:,5) LEFt"), "");
    EXPECT_PT(seg_at(500).start, -5, 5);
    EXPECT_PT(seg_at(500).end, 5, -5);
}

TEST_F(TrimCmdTest, OpenPathOfSeveralChainsIsRefusedForTwoItems)
{
    put_line(100, 0, 0, 10, 0);
    put_line(200, 20, 0, 30, 0);
    put_line(300, 5, -5, 5, 5);
    put_line(400, 25, -5, 25, 5);
    EXPECT_EQ(run("TRIM (:,1)..(:,2) ITEMREF (:,3)..(:,4) LEFt"), "UINPTH");
    EXPECT_PT(seg_at(300).start, 5, -5);
    EXPECT_PT(seg_at(300).end, 5, 5);
}

TEST_F(TrimCmdTest, ConstructionLinePathCutsLikeALine)
{
    put_conline(100, 0, 0, 0, 1);
    put_line(200, -5, 1, 5, 1);
    ASSERT_EQ(run("TRIM (:,1) ITEMREF (:,2) LEFt"), "");
    zitemtree* n = entry(200);
    ASSERT_TRUE(n && n->item);
    // One side of the vertical through 0 is kept.
    float x0 = seg(n->item).start.x, x1 = seg(n->item).end.x;
    // Which half counts as left depends on the direction in which the construction line runs, so
    // either half is accepted as long as the cut is at x 0.
    EXPECT_TRUE((std::fabs(x0 + 5) < 0.01 && std::fabs(x1) < 0.01) || (std::fabs(x0) < 0.01 && std::fabs(x1 - 5) < 0.01))
        << x0 << " " << x1;
}

TEST_F(TrimCmdTest, TrimpCutsAtPoints)
{
    put_line(100, 0, 0, 100, 0);
    view_.cur_line = 200;
    ASSERT_EQ(run("TRIMP 1 FROm 60 0 TO 30 0"), "");
    std::vector<zitem*> all = items();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_PT(seg_at(100).start, 0, 0);
    EXPECT_PT(seg_at(100).end, 30, 0);
    // The number of the new line is not assumed; the second piece is simply the item that is not
    // in entry 100.
    zitem* second = all[0] == entry(100)->item ? all[1] : all[0];
    EXPECT_PT(seg(second).start, 60, 0);
    EXPECT_PT(seg(second).end, 100, 0);

    put_line(2000, 0, 10, 100, 10);
    ASSERT_EQ(run("TRIMP 20 FROm 40 10"), "");
    EXPECT_PT(seg_at(2000).start, 40, 10);
    EXPECT_PT(seg_at(2000).end, 100, 10);
    // This works on the 40..100 left by the previous command, so the result is 40..70.
    ASSERT_EQ(run("TRIMP 20 TO 70 10"), "");
    EXPECT_PT(seg_at(2000).end, 70, 10);
    // With neither FROm nor TO there is nothing to cut at.
    EXPECT_EQ(run("TRIMP 20"), "UIDMIS");
}

TEST_F(TrimCmdTest, TrimpOnFullCircleLeavesOneArc)
{
    put_arc(100, 0, 0, 10, 0, geom_2pi);
    // The circle starts at (10,0). Counter-clockwise from (0,10) to (10,0) is three quarters of a
    // turn, hence a sweep of 1.5 pi and a length of 10 * 1.5 pi. One item must remain, not two
    // pieces meeting at the old start.
    ASSERT_EQ(run("TRIMP 1 FROm 0 10 TO 10 0"), "");
    std::vector<zitem*> all = items();
    ASSERT_EQ(all.size(), 1u);
    const zgeomline_tag& s = seg(all[0]);
    EXPECT_PT(s.start, 0, 10);
    EXPECT_PT(s.end, 10, 0);
    EXPECT_NEAR(s.radius, 10, 0.01);
    EXPECT_NEAR(s.sweep, 1.5 * M_PI, 0.01);
    EXPECT_NEAR(s.length, 15 * M_PI, 0.05);
}

TEST_F(TrimCmdTest, IntersectMovesEndsToTheCrossing)
{
    struct Case {
        const char* keep;
        bool first_moves, second_moves;
    } cases[] = {{"", true, true}, {" KEEp 1", false, true}, {" KEEp 2", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        section_delete_line(doc_->root, 100);
        section_delete_line(doc_->root, 200);
        put_line(100, 0, 0, 10, 0);
        // The carriers cross at (20,0), past the end of the first line and before the start of the
        // second, so EXTend is needed. The first grows from 10 to 20 and the second from 25 to 30,
        // each only if KEEp does not hold it.
        put_line(200, 20, 5, 20, 30);
        std::string cmd = std::string("INTersect 1 2 EXTend") + c.keep;
        ASSERT_EQ(run(cmd.c_str()), "");
        EXPECT_PT(seg_at(100).end, c.first_moves ? 20 : 10, 0);
        EXPECT_NEAR(seg_at(100).length, c.first_moves ? 20 : 10, 0.01);
        EXPECT_PT(seg_at(200).start, 20, c.second_moves ? 0 : 5);
        EXPECT_NEAR(seg_at(200).length, c.second_moves ? 30 : 25, 0.01);
    }
}

TEST_F(TrimCmdTest, IntersectExtendsAnArcAlongItsCircle)
{
    put_arc(100, 0, 0, 10, 0, static_cast<float>(M_PI / 2));
    // The vertical at x -6 meets the circle of radius 10 at y 8, since 6, 8 and 10 form a right
    // triangle. The arc grows past its quarter turn to about 2.214 radians, so its length becomes
    // about 22.14, and the line from 15 to 30 now starts at 8 with length 22.
    put_line(200, -6, 15, -6, 30);
    ASSERT_EQ(run("INTersect 1 2 EXTend"), "");
    const zgeomline_tag& a = seg_at(100);
    EXPECT_PT(a.start, 10, 0);
    EXPECT_PT(a.end, -6, 8);
    EXPECT_NEAR(a.sweep, std::atan2(8.0, -6.0), 1e-4);
    EXPECT_NEAR(a.length, 10 * std::atan2(8.0, -6.0), 1e-3);
    EXPECT_PT(seg_at(200).start, -6, 8);
    EXPECT_NEAR(seg_at(200).length, 22, 0.01);
}

TEST_F(TrimCmdTest, IntersectLeavesConstructionLinesAndChecksKeep)
{
    put_conline(100, 20, 0, 0, 1);
    put_line(200, 30, 0, 40, 0);
    // Without KEEp the construction line is kept automatically, and only the start of the line
    // moves, from 30 to 20.
    ASSERT_EQ(run("INTersect 1 2 EXTend"), "");
    EXPECT_EQ(entry(100)->item->kind, TCONLINE);
    EXPECT_PT(item_as_conline(entry(100)->item)->point, 20, 0);
    // The line's start moved to the construction line.
    EXPECT_PT(seg_at(200).start, 20, 0);
    EXPECT_NEAR(seg_at(200).length, 20, 0.01);
    // KEEp 2 would require the first item, a construction line, to move.
    EXPECT_EQ(run("INTersect 1 2 KEEp 2"), "UILDAT");
    EXPECT_EQ(run("INTersect 2 1 KEEp 5"), "UIDINV");
    // The message quotes the refused option alone.
    const char* text = "INTersect 2 1 KEEp 5";
    // The command is called directly here, so the option stacks, the command number and the text
    // that run would prepare are set by hand. The text starts at index 1 of the buffer.
    zstate->zoptset.reset();
    zstate->value_top = 0;
    zstate->text_top = 0;
    zstate->value_mark = 0;
    zstate->text_mark = 0;
    msgcode_clear();
    optval_push_real(5.0f);
    optarg_record(KW_KEEP);
    zstate->command = 143;
    std::memcpy(zstate->cmdtext.data() + 1, text, std::strlen(text));
    zstate->cmdlen = static_cast<int16_t>(std::strlen(text));
    intersect_cmd();
    EXPECT_TRUE(msgcode_is("UIDINV"));
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen)), "KEEP 5");
    msgcode_clear();
    zstate->zoptset.reset();
    put_line(300, 30, 50, 40, 50);
    EXPECT_EQ(run("INTersect 2 3"), "UILCON");
}

// Every change is noted for undo: UNDO brings back the lines as they were.
TEST_F(TrimCmdTest, ChangesAreUndone)
{
    // The cases cover the different kinds of change: a line replaced by a section, a line
    // shortened, a new line added, and two lines changed by one command.
    struct Case {
        const char* text;
        int command;
    } cases[] = {
        {"TRIM (:,1)..(:,4) ITEMREF (:,5) RIGht", 351},
        {"TRIM (:,1)..(:,4) ITEMREF (:,5) LEFt", 351},
        {"TRIM (:,2) ITEMREF (:,5)", 351},
        {"TRIMP 5 FROm 12 5 TO 0 5", 353},
        {"INTersect 5 2", 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clear();
        put_square();
        put_line(500, -5, 5, 15, 5);
        // TRIMP inserts its second piece as a new line, so the view is set past the lines in use.
        view_.cur_line = 600;
        // The step is opened and the command line recorded before the command runs, so that its
        // changes belong to that step. Recording is switched off again before UNDO is run.
        undo_step_open(doc_);
        std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", c.text);
        zstate->cmdlen = static_cast<int16_t>(std::strlen(c.text));
        zstate->command = static_cast<int16_t>(c.command);
        undoline_new_command(doc_, zstate->cmdlen);
        doc_->journal.recording = 1;
        ASSERT_EQ(run(c.text), "");
        undo_step_end(doc_, false);
        doc_->journal.recording = 0;
        ASSERT_EQ(run("UNDO"), "");
        std::vector<zitem*> all = items();
        // Five items again means that the section made by RIGht and the extra piece made by TRIMP
        // are gone.
        ASSERT_EQ(all.size(), 5u);
        ASSERT_TRUE(entry(500) && entry(500)->item);
        EXPECT_PT(seg_at(500).start, -5, 5);
        EXPECT_PT(seg_at(500).end, 15, 5);
        EXPECT_PT(seg_at(200).start, 10, 0);
        EXPECT_PT(seg_at(200).end, 10, 10);
    }
}

}  // namespace
