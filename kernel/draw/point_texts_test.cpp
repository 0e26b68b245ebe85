// Tests of the drag tool's point texts: blend references and the crossings
// on both sides of the cursor.

#include "kernel/draw/point_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_attrs.h"

namespace {

class PointTextsTest : public DrawCmdTest {};

TEST_F(PointTextsTest, CrossingsOnBothSidesOfTheCursor)
{
    put_line(100, 0, 0, 20, 0);
    put_arc(200, 10, 0, 5, 1.5707963f, 6.2831853f);   // crosses the line at x = 5 and x = 15
    char after[64], before[64];
    zcoord_tag cursor{10.0f, 0.1f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,2.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,2.00),2)");

    cursor = {2.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 2);
    EXPECT_EQ(std::string(before), "");
    cursor = {18.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 1);
    // On the full circle the crossings lie on both sides.
    cursor = {10.0f, -5.0f};
    EXPECT_EQ(trim_point_texts("(,2)", &cursor, after, before, sizeof after), 5);
    EXPECT_EQ(trim_point_texts("(,7)", &cursor, after, before, sizeof after), 0);
    // A text that does not fit gives 0 and empty texts.
    cursor = {10.0f, 0.1f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, 12), 0);
    EXPECT_EQ(std::string(after), "");
}

TEST_F(PointTextsTest, CrossingAtTheStartIsIgnored)
{
    put_line(100, 0, 0, 20, 0);
    put_line(200, 0, -5, 0, 5);
    char after[64], before[64];
    zcoord_tag cursor{10.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 4);
}

// The line crosses an S-shaped bezier three times, once where the bezier's
// halves meet: that crossing is counted once, so the last one is number 3.
TEST_F(PointTextsTest, ACrossingFoundTwiceCountsOnce)
{
    put_line(100, -5, 0, 25, 0);
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 200;
    it->type = 1;
    zbezier* b = item_as_bezier(it);
    b->start = {0, -10};
    b->control1 = {0, 20};
    b->control2 = {20, -20};
    b->end = {20, 10};
    itemtree_insert_item(doc_, &it, doc_->root);
    char after[64], before[64];
    zcoord_tag cursor{15.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,2.00),2)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,2.00),3)");
}

TEST_F(PointTextsTest, BlendReferences)
{
    put_line(100, -20, 0, 0, 0);
    put_line(200, 0, 0, 0, 20);
    view_.cur_line = 300;
    char out[64];
    EXPECT_EQ(blend_ref_text("(,1)", "(,2)", 0, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,1.01)");
    ASSERT_EQ(run("BLEnd 5 1 2"), "");
    EXPECT_EQ(blend_ref_text("(,1)", "(,2)", 0, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,1.01)");   // the blend that is there
    EXPECT_EQ(blend_ref_text("(,1)", "(,9)", 0, out, sizeof out), 0);
    EXPECT_EQ(blend_ref_text("(,1)", "(,2)", 0, out, 4), 0);
}

// The keep value 2 joins the first line at its start: that line is turned, so
// the new blend goes just before it, or after the section's last line when
// that place is taken.
TEST_F(PointTextsTest, BlendReferenceBeforeATurnedFirstLine)
{
    put_line(500, -20, 0, 0, 0);
    put_line(600, -20, 0, -20, 20);
    view_.cur_line = 700;
    char out[64];
    EXPECT_EQ(blend_ref_text("(,5)", "(,6)", 2, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,4.99)");
    put_line(499, 50, 50, 60, 50);
    EXPECT_EQ(blend_ref_text("(,5)", "(,6)", 2, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,6.01)");
}

// Three crossings of a straight line: the nearest on each side of the cursor
// is named; crossings within 0.005 of either end are not crossings.
TEST_F(PointTextsTest, NearestCrossingOnEachSideAndTheEndsLeftOut)
{
    put_line(100, 0, 0, 30, 0);
    put_line(200, 10, -5, 10, 5);
    put_line(300, 20, -5, 20, 5);
    put_line(400, 5, -5, 5, 5);
    char after[64], before[64];
    zcoord_tag cursor{12.0f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,2.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,3.00),1)");

    TearDown();
    SetUp();
    put_line(100, 0, 0, 30, 0);
    put_line(200, 0.004f, -5, 0.004f, 5);     // 0.004 from the start: left out
    put_line(300, 0.006f, -5, 0.006f, 5);     // 0.006 from the start: before the cursor
    put_line(400, 29.996f, -5, 29.996f, 5);   // 0.004 from the end: left out
    cursor = {15.0f, -1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 1);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,3.00),1)");
    EXPECT_EQ(std::string(after), "");
    // A reference to an item that is no line or bezier gives 0 and empty texts.
    put_mask(500);
    EXPECT_EQ(trim_point_texts("(,5)", &cursor, after, before, sizeof after), 0);
    EXPECT_EQ(std::string(before), "");
}

// On an arc (not a full circle) the crossings are ordered by their distance
// along the arc: the half circle from (10, 0) over the top is crossed at
// 60 degrees (x = 5) and at 120 degrees (x = -5); a cursor at 65 degrees lies
// between them.
TEST_F(PointTextsTest, CrossingsAlongAnArc)
{
    put_arc(100, 0, 0, 10, 0.0f, 3.14159265f);
    put_line(200, -5, 0, -5, 20);
    put_line(300, 5, 0, 5, 20);
    char after[64], before[64];
    zcoord_tag cursor{10.0f * std::cos(1.134464f), 10.0f * std::sin(1.134464f)};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,3.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,2.00),1)");
    cursor = {10.0f * std::cos(0.9599f), 10.0f * std::sin(0.9599f)};   // 55 degrees
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 2);
    EXPECT_EQ(std::string(after), "INTER((,1),(:,3.00),1)");
}

// The keep value is the first KEEp value of BLEnd: 2 joins the first line at
// its start, any other value (0 included) at its end, and the second line
// joins at its end nearer to that. Here the first line's start touches the
// second line, but keep 0 still joins at its end: no turn, the line after it.
TEST_F(PointTextsTest, BlendReferenceKeepValueIsTheFirstKeep)
{
    put_line(100, 0, 0, -20, 0);
    put_line(200, 0, 0, 0, 20);
    char out[64];
    EXPECT_EQ(blend_ref_text("(,1)", "(,2)", 0, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,1.01)");
    EXPECT_EQ(blend_ref_text("(,1)", "(,2)", 1, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,1.01)");
    EXPECT_EQ(blend_ref_text("(,1)", "(,2)", 2, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,0.99)");
}

// A first line at the last line number, not turned: no number is left.
TEST_F(PointTextsTest, BlendReferenceWithoutAFreeLine)
{
    put_line(29900, -20, 0, 0, 0);
    put_line(30000, 0, 0, 0, 20);
    char out[64];
    EXPECT_EQ(blend_ref_text("(,300)", "(,299)", 1, out, sizeof out), 30001);
    EXPECT_EQ(std::string(out), "");
}

// Only the crossings of items the view's selection filter admits count: with
// the filter set to rule type 1, the nearer crossing by a line of type 2 is
// passed over.
TEST_F(PointTextsTest, OnlyItemsTheFilterAdmitsCross)
{
    put_line(100, 0, 0, 30, 0);
    put_line(200, 10, -5, 10, 5, 2);
    put_line(300, 20, -5, 20, 5, 1);
    filter_ranges_put_first(&view_.filter, criterion_range_new(CK_TYPE, 1, 1));
    char after[64], before[64];
    zcoord_tag cursor{5.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 2);
    EXPECT_EQ(std::string(after), "INTER((,1),(:,3.00),1)");
}

// The current section is scanned with its sub-sections: a line of section
// AB crosses before the cursor and is named by its own section's path.
TEST_F(PointTextsTest, CrossingsOfItemsInSubSections)
{
    put_line(100, 0, 0, 30, 0);
    zitemtree* sec = add_section(doc_->root, "AB", 900);
    put_line_in(sec, 100, 10, -5, 10, 5);
    put_line(300, 25, -5, 25, 5);
    char after[64], before[64];
    zcoord_tag cursor{20.0f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:AB,1.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,3.00),1)");
    // The item itself lies in AB: the root's line 3 crosses it.
    put_line_in(sec, 200, 20, 1, 30, 5);   // line 3 crosses it at (25, 3)
    cursor = {29.0f, 4.6f};
    EXPECT_EQ(trim_point_texts("(AB,2)", &cursor, after, before, sizeof after), 1);
    EXPECT_EQ(std::string(before), "INTER((AB,2),(:,3.00),1)");
}

// A clockwise arc cut by a line of its section and one of a sub-section: the
// crossings are ordered along the arc from its start, and each names the
// section its line lies in.
TEST_F(PointTextsTest, CrossingsAlongAClockwiseArcNameTheirOwnSections)
{
    put_arc(100, 0, 0, 10, 0, -3.14159265f);   // (10,0) through (0,-10) to (-10,0)
    put_line(200, 5, -20, 5, 20);             // crosses at 10.47 along
    zitemtree* sec = add_section(doc_->root, "B", 300);
    put_line_in(sec, 100, -5, -20, -5, 20);   // crosses at 20.94 along
    char after[64], before[64];
    zcoord_tag cursor{0.0f, -10.2f};          // 15.71 along
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,2.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:B,1.00),1)");
    cursor = {-8.0f, -6.0f};                  // 25.0 along: both crossings before
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 1);
    EXPECT_EQ(std::string(before), "INTER((,1),(:B,1.00),1)");
    EXPECT_EQ(std::string(after), "");
}

// Construction lines cross too: a straight one at x = 10 and a construction
// circle of radius 3 about (20, 0), which meets the line at x = 17 and x = 23
// (its crossings 1 and 2 along the line).
TEST_F(PointTextsTest, ConstructionLinesAndCirclesCross)
{
    put_line(100, 0, 0, 30, 0);
    auto conline = [this](int line, int16_t mode, zcoord_tag point, zcoord_tag vector) {
        zitem* it = nullptr;
        item_new(&it, TCONLINE);
        it->line = static_cast<int16_t>(line);
        it->mode = mode;
        item_as_conline(it)->point = point;
        item_as_conline(it)->vector = vector;
        itemtree_insert_item(doc_, &it, doc_->root);
    };
    conline(200, 0, {10.0f, 5.0f}, {0.0f, -1.0f});
    conline(300, 1, {20.0f, 0.0f}, {0.0f, -3.0f});
    char after[64], before[64];
    zcoord_tag cursor{15.0f, 0.5f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,2.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,3.00),1)");
    cursor = {20.0f, -0.5f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,3.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,3.00),2)");
    cursor = {26.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 1);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,3.00),2)");
}

// The crossings are looked for in the document's current section, which may
// differ from the view's: with the document working in AB and the view at the
// root, the root's line at x = 10 is not scanned, AB's line at x = 20 is.
TEST_F(PointTextsTest, CrossingsComeFromTheDocumentsCurrentSection)
{
    put_line(100, 0, 0, 30, 0);
    put_line(200, 10, -5, 10, 5);
    zitemtree* sec = add_section(doc_->root, "AB", 900);
    put_line_in(sec, 100, 20, -5, 20, 5);
    itemref_init(doc_, sec, &doc_->pos);
    char after[64], before[64];
    zcoord_tag cursor{15.0f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 2);
    EXPECT_EQ(std::string(before), "");
    EXPECT_EQ(std::string(after), "INTER((,1),(:AB,1.00),1)");
}

}  // namespace

namespace {

// Crossings 0.004 and 0.006 from the start and 0.004 from the end of a line
// 100 long: only those strictly more than 0.005 from either end count, and
// on each side of the cursor the nearest one names its line.
TEST_F(PointTextsTest, CrossingsNearTheEndsAndOnEachSide)
{
    put_line(100, 0, 0, 100, 0);
    put_line(200, 0.004f, -5, 0.004f, 5);
    put_line(300, 30, -5, 30, 5);
    put_line(400, 60, -5, 60, 5);
    put_line(500, 99.996f, -5, 99.996f, 5);
    char after[64], before[64];
    zcoord_tag cursor{50.0f, 2.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,3.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,4.00),1)");
    cursor = {20.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 2);
    EXPECT_EQ(std::string(before), "");
    cursor = {80.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 1);
    EXPECT_EQ(std::string(after), "");
    put_line(600, 0.006f, -5, 0.006f, 5);
    cursor = {20.0f, 0.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,6.00),1)");
}

// Two touching lines with the line after the first taken by another item:
// the blend's place is the section's last line + 1.
TEST_F(PointTextsTest, BlendReferenceAfterATakenLine)
{
    put_line(100, 0, 0, 10, 0);
    put_line(101, 50, 50, 60, 50);
    put_line(200, 10, 0, 10, 10);
    put_line(700, 80, 0, 90, 0);
    char out[64];
    EXPECT_EQ(blend_ref_text("(,1)", "(,2)", 1, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,7.01)");
}

}  // namespace

namespace {

// A straight bezier 0..30 along x (its parameter runs evenly) cut by lines at
// x = 10 and x = 20; a crossing exactly under the cursor (a line 32 long cut
// at 8, cursor over 8) lies on neither side.
TEST_F(PointTextsTest, CrossingsOfABezierAndOneUnderTheCursor)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 100;
    it->type = 1;
    zbezier* b = item_as_bezier(it);
    b->start = {0, 0};
    b->control1 = {10, 0};
    b->control2 = {20, 0};
    b->end = {30, 0};
    itemtree_insert_item(doc_, &it, doc_->root);
    put_line(200, 20, -5, 20, 5);
    put_line(300, 10, -5, 10, 5);
    char after[64], before[64];
    zcoord_tag cursor{15.0f, -1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,3.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,2.00),1)");

    TearDown();
    SetUp();
    put_line(100, 0, 0, 32, 0);
    put_line(200, 8, -5, 8, 5);
    cursor = {8.0f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 4);
    EXPECT_EQ(std::string(before), "");
    EXPECT_EQ(std::string(after), "");
    // A reference text that is not one: 0, both texts cleared, no code left.
    EXPECT_EQ(trim_point_texts("(,", &cursor, after, before, sizeof after), 0);
    EXPECT_EQ(std::string(before), "");
    EXPECT_TRUE(msgcode_ok());
}

// The line number of a new blend before a turned first line: stored 2 gives
// 1 (0.01); stored 1 is below 2 and gives the line after it, 2 (0.02).
// A blend already there in the second line's section is named by that
// section's path.
TEST_F(PointTextsTest, BlendReferenceAtTheLowestLinesAndInTheSecondSection)
{
    put_line(2, -20, 0, 0, 0);
    put_line(300, -20, 0, -20, 20);
    char out[64];
    EXPECT_EQ(blend_ref_text("(,0.02)", "(,3)", 2, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,0.01)");

    TearDown();
    SetUp();
    put_line(1, -20, 0, 0, 0);
    put_line(300, -20, 0, -20, 20);
    EXPECT_EQ(blend_ref_text("(,0.01)", "(,3)", 2, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,0.02)");

    TearDown();
    SetUp();
    put_line(100, -20, 0, -5, 0);
    zitemtree* sec = add_section(doc_->root, "AB", 900);
    put_line_in(sec, 100, 0, 5, 0, 20);
    put_line_in(sec, 200, -5, 0, 0, 5);   // the blend from (-5, 0) to (0, 5)
    EXPECT_EQ(blend_ref_text("(,1)", "(AB,1)", 1, out, sizeof out), 10);
    EXPECT_EQ(std::string(out), "(:AB,2.00)");
    // A second reference to nothing: 0, no text, no code left.
    EXPECT_EQ(blend_ref_text("(,1)", "(AB,5)", 1, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), "");
    EXPECT_TRUE(msgcode_ok());
}

}  // namespace

namespace {

// A bezier cut by other items: the hump from (0, 0) over (5, 7.5) to (10, 0)
// is crossed once by the upright x = 5 (at its middle) and twice by the line
// y = 5 (near x = 1.15 and x = 8.85). Just past the top, the nearest crossing
// before the cursor is the upright's, the nearest after it the second one of
// the level line; near the start, only crossings after it.
TEST_F(PointTextsTest, CrossingsAlongABezier)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 100;
    it->type = 1;
    zbezier* b = item_as_bezier(it);
    b->start = {0, 0};
    b->control1 = {0, 10};
    b->control2 = {10, 10};
    b->end = {10, 0};
    itemtree_insert_item(doc_, &it, doc_->root);
    put_line(200, -5, 5, 15, 5);
    put_line(300, 5, -5, 5, 20);
    char after[64], before[64];
    zcoord_tag cursor{6.0f, 7.4f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,3.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,2.00),2)");
    cursor = {0.5f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 2);
    EXPECT_EQ(std::string(before), "");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,2.00),1)");
}

}  // namespace

// Along a bezier whose speed changes, a crossing's place is its distance
// along the curve, as the cursor's is: the bezier from (0, 0) with control
// points (8, 0) and (10, 0) to (10, 0) runs along the x axis and is crossed
// at x = 8 (its parameter 0.5), which lies after a cursor at x = 6.
namespace {
class PointTextsBezierTest : public DrawCmdTest {};
}  // namespace

TEST_F(PointTextsBezierTest, CrossingPlaceIsItsDistanceAlongTheBezier)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    it->line = 100;
    it->type = 1;
    zbezier* b = item_as_bezier(it);
    b->start = {0, 0};
    b->control1 = {8, 0};
    b->control2 = {10, 0};
    b->end = {10, 0};
    itemtree_insert_item(doc_, &it, doc_->root);
    put_line(200, 8, -5, 8, 5);
    char after[64], before[64];
    zcoord_tag cursor{6.0f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 2);
    EXPECT_EQ(std::string(before), "");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,2.00),1)");
    cursor = {9.0f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 1);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,2.00),1)");
}

namespace {

// Crossings at 30 (before the cursor at 50) and at 60 and 80 (after it): the
// nearest on each side is named. A blend between two touching lines without
// one goes just after the first line; a reference to nothing gives 0 and
// leaves the document as it was.
TEST_F(PointTextsTest, NearestCrossingsOfThreeAndABlendAfterTheFirstLine)
{
    put_line(100, 0, 0, 100, 0);
    put_line(200, 30, -10, 30, 10);
    put_line(300, 60, -10, 60, 10);
    put_line(400, 80, -10, 80, 10);
    put_line(500, 100, 0, 100, 50);
    char after[64], before[64];
    zcoord_tag cursor{50.0f, 1.0f};
    EXPECT_EQ(trim_point_texts("(,1)", &cursor, after, before, sizeof after), 3);
    EXPECT_EQ(std::string(before), "INTER((,1),(:,2.00),1)");
    EXPECT_EQ(std::string(after), "INTER((,1),(:,3.00),1)");
    char out[64];
    EXPECT_EQ(blend_ref_text("(,1)", "(,5)", 1, out, sizeof out), 8);
    EXPECT_EQ(std::string(out), "(:,1.01)");
    EXPECT_EQ(trim_point_texts("(,9)", &cursor, after, before, sizeof after), 0);
    EXPECT_EQ(std::string(after), "");
    EXPECT_EQ(blend_ref_text("(,9)", "(,5)", 1, out, sizeof out), 0);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NE(section_find_line(doc_->root, 100), nullptr);
    EXPECT_EQ(section_find_line(doc_->root, 101), nullptr);
}

}  // namespace
