// Picking and snapping: the tie rules of lines and construction lines on one
// carrier, snap-mark centres, crossings of arcs and their side, divisions and
// offset points, never-picked lines, the point texts and their limit, and a
// brute-force check of the nearest line.

#include "kernel/draw/pick.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "kernel/draw/displist.h"
#include "kernel/draw/draw_test_fixture.h"
#include "kernel/core/textchain.h"

class PickTest : public DrawTest {
protected:
    void TearDown() override
    {
        pickresult_free(&pick_);
        DrawTest::TearDown();
    }
    void pick(float x, float y, int mode, bool snap, bool divisions, float f = 1.0f, bool doc_settings = false)
    {
        pickresult_free(&pick_);
        pickresult_init(&pick_);
        zseldata filter;
        filter_init(&filter);
        pick_point_on_items(&view_.cur, filter, {x, y}, snap, divisions, mode, f, doc_settings, nullptr, &pick_);
    }
    std::string text(bool division_form = true)
    {
        static char buf[PICK_TEXT_MAX];
        int16_t pos = 0;
        picked_point_text(buf, &pos, &pick_, division_form);
        return std::string(buf, pos);
    }
    zitem* conline(int line, float px, float py, float vx, float vy, int16_t mode = 0)
    {
        zitem* it = nullptr;
        item_new(&it, TCONLINE);
        it->line = static_cast<int16_t>(line);
        it->mode = mode;
        item_as_conline(it)->point = {px, py};
        item_as_conline(it)->vector = {vx, vy};
        return it;
    }
    zpickresult pick_{};
};

TEST_F(PickTest, OfTwoOverlappingCollinearLinesTheShorterWins)
{
    add_line(doc_->root, 100, 0, 0, 20, 0);
    add_line(doc_->root, 200, 5, 0, 10, 0);
    add_line(doc_->root, 300, 0, 0, 30, 0);
    pick(7, 0.1f, 1, false, false);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 200);
    EXPECT_EQ(pick_.found, 0);
}

TEST_F(PickTest, ALineAndAConstructionLineOnOneCarrier)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    add(doc_->root, conline(200, 0, 0, 1, 0));
    pick(5, 0.1f, 3, false, false);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->kind, TLINE);
    pick(5, 0.1f, 0, false, false);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->kind, TCONLINE);
    pick(9.5f, 0.1f, 0, true, false);   // near the line's end with point snapping
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->kind, TLINE);
    EXPECT_EQ(text(), " END(1)");
    EXPECT_FLOAT_EQ(pick_.point.x, 10);
}

// The runner-up's end lies nearer than either end of the nearest line: the
// pick takes that end, and the runner-up becomes the first item.
TEST_F(PickTest, TheSecondItemsNearerEndIsTaken)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    add_line(doc_->root, 200, 5, 0.3f, 5, 10);
    pick(5, 0.1f, 1, true, false);   // 0.01 from line 1, 0.04 from line 2's start
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 200);
    ASSERT_NE(pick_.item2, nullptr);
    EXPECT_EQ(pick_.item2->line, 100);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_EQ(pick_.start, 1);
    EXPECT_FLOAT_EQ(pick_.point.x, 5);
    EXPECT_FLOAT_EQ(pick_.point.y, 0.3f);
    EXPECT_EQ(text(), " START(2)");
}

TEST_F(PickTest, TypeNinetyNineIsNeverPickedAndAnEmptyPickKeepsTheCursor)
{
    add(doc_->root, line_item(100, 0, 0, 10, 0, 99));
    pick(5, 0.1f, 1, true, false);
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_EQ(pick_.found, 0);
    EXPECT_FLOAT_EQ(pick_.point.x, 5);
    EXPECT_FLOAT_EQ(pick_.point.y, 0.1f);
}

TEST_F(PickTest, ACircleSnapMarkOffersItsCentre)
{
    add_section(doc_->root, 200, "S");
    add_line(section_find_line(doc_->root, 200), 100, 40, 40, 41, 40);
    zsnapmark* m = snapmark_new();
    ASSERT_NE(m, nullptr);
    m->marker = conline(0, 50, 50, 5, 0, 1);
    m->line = 100;
    textblk_new("S", 1, &m->path);
    pick(50.2f, 50.1f, 0, true, false);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.centre, 1);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_EQ(text(), " CENTER(S,1)");
    // A mark whose path does not resolve is no candidate.
    textblk_set(&m->path, "NOPE", 4);
    pick(50.2f, 50.1f, 0, true, false);
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(PickTest, TwoArcsCrossingTwiceGiveTheNearerCrossingWithItsSide)
{
    const float pi = static_cast<float>(geom_pi_d);
    add(doc_->root, arc_item(100, 0, 0, 10, -pi / 2, pi));
    add(doc_->root, arc_item(200, 10, 0, 10, pi / 2, pi));
    pick(5, 8.5f, 0, true, false);
    ASSERT_EQ(pick_.intersection, 1);
    EXPECT_NEAR(pick_.point.y, 8.660254, 1e-3);
    std::string upper = text();
    int side_upper = pick_.start;
    pick(5, -8.5f, 0, true, false);
    ASSERT_EQ(pick_.intersection, 1);
    EXPECT_NEAR(pick_.point.y, -8.660254, 1e-3);
    EXPECT_NE(pick_.start, side_upper);
    EXPECT_EQ(upper.rfind(" INTER(", 0), 0u);
    EXPECT_EQ(upper, " INTER(1,2,LEFT)");
    EXPECT_EQ(text(), " INTER(1,2,RIGHT)");
}

// The same crossings with the first arc clockwise, from (0, 10) through
// (10, 0). The crossing engine numbers them from the line of centres, not
// along the arc: the lower one (centre + h turned clockwise) stays the first.
// The sweeps now differ in sign, so the first crossing is LEFT and the
// second, the upper one, RIGHT: the reverse of two counter-clockwise arcs.
// The crossing of two lines is that of their carriers: the second line stops
// 1 short of the first, and the cursor near where they would meet, far from
// every end, picks the crossing of the extended lines.
TEST_F(PickTest, TwoLinesCrossWhereTheirCarriersMeet)
{
    add_line(doc_->root, 100, 0, 0, 20, 0);
    add_line(doc_->root, 200, 10, 1, 10, 10);
    pick(10.1f, 0.05f, 0, true, true, 2.0f);
    EXPECT_EQ(pick_.intersection, 1);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_FLOAT_EQ(pick_.point.x, 10.0f);
    EXPECT_NEAR(pick_.point.y, 0.0f, 1e-5);
    EXPECT_EQ(text(), " INTER(1,2,LEFT)");
}

TEST_F(PickTest, AClockwiseFirstArcTurnsTheSideOfItsCrossings)
{
    const float pi = static_cast<float>(geom_pi_d);
    add(doc_->root, arc_item(100, 0, 0, 10, pi / 2, -pi));
    add(doc_->root, arc_item(200, 10, 0, 10, pi / 2, pi));
    pick(5, 8.5f, 0, true, false);
    ASSERT_EQ(pick_.intersection, 1);
    EXPECT_NEAR(pick_.point.y, 8.660254, 1e-3);
    EXPECT_EQ(text(), " INTER(1,2,RIGHT)");
    pick(5, -8.5f, 0, true, false);
    ASSERT_EQ(pick_.intersection, 1);
    EXPECT_NEAR(pick_.point.y, -8.660254, 1e-3);
    EXPECT_EQ(text(), " INTER(1,2,LEFT)");
}

// Divisions along a clockwise quarter arc from (0, 10) to (10, 0), length
// 15.708: at 60 degrees the cursor lies 30 degrees (5.236) along, a third;
// offset points of 2 past the middle give 1 - 2/15.708 from the far end.
TEST_F(PickTest, DivisionsAlongAClockwiseArc)
{
    const float pi = static_cast<float>(geom_pi_d);
    add(doc_->root, arc_item(100, 0, 0, 10, pi / 2, -pi / 2));
    const float a60 = pi / 3, a20 = pi / 9;
    pick(10.2f * std::cos(a60), 10.2f * std::sin(a60), 1, false, true);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_NEAR(pick_.fraction, 1.0 / 3.0, 1e-4);
    EXPECT_EQ(text(), " DIV(1,0.333333)");
    doc_->pick = {1, 0, 0, 1};
    doc_->pick_offset = 2;
    pick(10.2f * std::cos(a20), 10.2f * std::sin(a20), 1, true, true, 1.0f, true);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_NEAR(pick_.fraction, 1.0 - 2.0 / 15.70796, 1e-4);
    pick(10.2f * std::cos(a60), 10.2f * std::sin(a60), 1, true, true, 1.0f, true);
    EXPECT_NEAR(pick_.fraction, 2.0 / 15.70796, 1e-4);
    // A cursor far out of the drawing picks nothing and stays where it is.
    pick(40000.0f * 100000.0f, -40000.0f * 100000.0f, 5, true, true, 1.0f, true);
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_EQ(pick_.found, 0);
    EXPECT_FLOAT_EQ(pick_.point.x, 4e9f);
}

TEST_F(PickTest, DivisionsAndOffsetPoints)
{
    add_line(doc_->root, 100, 0, 0, 40, 0);
    add_line(doc_->root, 200, 0, 10, 15, 10);
    pick(10, 0.2f, 1, false, true);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_FLOAT_EQ(pick_.fraction, 0.25f);
    EXPECT_EQ(text(), " DIV(1,0.25)");
    EXPECT_EQ(text(false), "1");

    doc_->pick = {1, 0, 0, 1};
    doc_->pick_offset = 10;
    pick(30, 0.2f, 1, true, true, 1.0f, true);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_FLOAT_EQ(pick_.fraction, 0.75f);
    pick(5, 0.2f, 1, true, true, 1.0f, true);
    EXPECT_FLOAT_EQ(pick_.fraction, 0.25f);
    pick(5, 10.2f, 1, true, true, 1.0f, true);   // half of 15 is below 10
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 200);
    EXPECT_EQ(pick_.division, 0);
    EXPECT_EQ(pick_.found, 0);
}

// An offset point whose foot lies within 0.5 x |offset| + 0.3 x aperture of
// the line's start is dropped when points are snapped: the cursor (0.5, 0.9)
// is 1.03 from the start (outside the aperture 1), 0.9 off the line; the foot
// (0.5, 0) is 0.5 from the start, below 0.45 + 0.3, so the start is picked.
// Without point snapping the offset division 10 / 40 stands.
TEST_F(PickTest, AnOffsetPointNearTheSnappedEndIsDropped)
{
    add_line(doc_->root, 100, 0, 0, 40, 0);
    doc_->pick = {1, 0, 0, 1};
    doc_->pick_offset = 10;
    pick(0.5f, 0.9f, 1, true, true, 1.0f, true);
    EXPECT_EQ(pick_.division, 0);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_FLOAT_EQ(pick_.point.x, 0);
    EXPECT_EQ(text(), " START(1)");
    pick(0.5f, 0.9f, 1, false, true, 1.0f, true);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_EQ(text(), " DIV(1,0.25)");
}

TEST_F(PickTest, EndAndMidpointTexts)
{
    add_line(doc_->root, 150, 0, 0, 10, 0);
    pick(0.2f, 0.1f, 1, true, false);
    EXPECT_EQ(text(), " START(1.5)");
    doc_->pick = {1, 1, 0, 0};
    pick(5.1f, 0.1f, 1, true, false, 1.0f, true);
    EXPECT_EQ(pick_.midpoint, 1);
    EXPECT_EQ(text(), " MIDPT(1.5)");
    EXPECT_FLOAT_EQ(pick_.point.x, 5);
}

TEST_F(PickTest, PointTextsStopAtTheCommandTextsEnd)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    pick(0.2f, 0.1f, 1, true, false);
    static char buf[PICK_TEXT_MAX];
    int16_t pos = PICK_TEXT_MAX - 5;
    picked_point_text(buf, &pos, &pick_, true);
    EXPECT_EQ(code(), "UITLNG");
    EXPECT_LE(pos, PICK_TEXT_MAX - 1);
    msgcode_clear();
    pos = PICK_TEXT_MAX - 10;
    picked_point_text(buf, &pos, &pick_, true);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(std::string(buf + PICK_TEXT_MAX - 10, pos - (PICK_TEXT_MAX - 10)), " START(1)");
    // A forced reference to a path.
    pos = 0;
    pick_ref_text(buf, &pos, "A:B", 3, 105, true);
    EXPECT_EQ(std::string(buf, pos), "(A:B,1.05)");
}

TEST_F(PickTest, TheNearestOfWellSeparatedRandomLinesIsPicked)
{
    std::mt19937 rng(101);
    std::uniform_real_distribution<float> u(0, 100);
    struct L { zcoord_tag a, b; };
    std::vector<L> lines;
    for (int i = 0; i < 40; ++i) {
        float y = i * 5.0f;
        L l{{u(rng), y}, {u(rng), y + 2.0f}};
        lines.push_back(l);
        add_line(doc_->root, (i + 1) * 100, l.a.x, l.a.y, l.b.x, l.b.y);
    }
    auto dist2 = [](zcoord_tag x, const L& l) {
        double dx = double(l.b.x) - l.a.x, dy = double(l.b.y) - l.a.y, len = std::hypot(dx, dy);
        double ux = dx / len, uy = dy / len;
        double along = (x.x - l.a.x) * ux + (x.y - l.a.y) * uy;
        if (along < 0) return std::pow(x.x - l.a.x, 2) + std::pow(x.y - l.a.y, 2);
        if (along > len) return std::pow(x.x - l.b.x, 2) + std::pow(x.y - l.b.y, 2);
        double off = (x.x - l.a.x) * uy - (x.y - l.a.y) * ux;
        return off * off;
    };
    for (int trial = 0; trial < 60; ++trial) {
        zcoord_tag c{u(rng), u(rng) * 2};
        int want = -1;
        double best = 1e30;
        for (size_t i = 0; i < lines.size(); ++i) {
            double d = dist2(c, lines[i]);
            if (d < best) {
                best = d;
                want = static_cast<int>(i);
            }
        }
        pick(c.x, c.y, 1, false, false, 3.0f);
        if (best >= 9.0) {
            EXPECT_EQ(pick_.item1, nullptr);
            continue;
        }
        ASSERT_NE(pick_.item1, nullptr);
        EXPECT_EQ(pick_.item1->line, (want + 1) * 100) << c.x << "," << c.y;
    }
}

TEST_F(PickTest, GroupSearchAndStrokedClass)
{
    add_section(doc_->root, 100, "G", 907);
    zitemtree* g = section_find_line(doc_->root, 100);
    g->header->stroke = 1;
    add_section(g, 100, "IN");
    zitemtree* in = section_find_line(g, 100);
    zitemtree* node = nullptr;
    int16_t number = 0;
    uint8_t flag = 0;
    section_group_find(in, 4, &node, &number, &flag);
    EXPECT_EQ(node, g);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(flag, 1);
    g->header->sclass = 1005;
    section_group_find(in, 1, &node, &number, &flag);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(section_stroked_class_find(in), g);
}

// The walk starts at the node it is given: an item's own entry finds the
// group section that holds the item.
TEST_F(PickTest, GroupSearchFromAnItemsEntry)
{
    add_section(doc_->root, 100, "G", 907);
    zitemtree* g = section_find_line(doc_->root, 100);
    g->header->stroke = 1;
    add_line(g, 100, 0, 0, 10, 0);
    zitemtree* leaf = section_find_line(g, 100);
    ASSERT_NE(leaf, nullptr);
    ASSERT_EQ(leaf->header, nullptr);
    zitemtree* node = nullptr;
    int16_t number = 0;
    uint8_t flag = 0;
    section_group_find(leaf, 4, &node, &number, &flag);
    EXPECT_EQ(node, g);
    EXPECT_EQ(flag, 1);
}

TEST_F(PickTest, NamedLabelsAreCutToTheLabelLength)
{
    zitem* label = text_item(0, 70, 70, 5, 2, 0, 6);
    std::string name(200, 'P');
    name[0] = 'Q';
    textblk_new(name.data(), static_cast<int>(name.size()), &item_as_text(label)->text);
    view_.labels = label;
    pick(70.1f, 70, 1, true, false);
    EXPECT_EQ(pick_.found, 1);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->kind, TPLOTTEXT);
    EXPECT_EQ(pick_.label_len, PICK_LABEL_MAX);
    EXPECT_EQ(text(), name.substr(0, PICK_LABEL_MAX));
}

// A mode outside 0..15 has no candidates: the line under the cursor is not
// picked, but a label at the cursor still is.
TEST_F(PickTest, AModeWithoutCandidatesStillOffersTheLabels)
{
    add_line(doc_->root, 100, 60, 70, 80, 70);
    zitem* label = text_item(0, 70, 70, 5, 2, 0, 6);
    textblk_new("L1", 2, &item_as_text(label)->text);
    view_.labels = label;
    pick(70.1f, 70, 16, true, false);
    EXPECT_EQ(pick_.found, 1);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->kind, TPLOTTEXT);
    EXPECT_EQ(text(), "L1");
    EXPECT_EQ(pick_.item2, nullptr);
}

TEST_F(PickTest, ObjectsArePickedByTheirOutlines)
{
    add(doc_->root, text_item(100, 0, 0, 10, 2, 0, 6));
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->line = 200;
    item_as_bezier(b)->start = {20, 0};
    item_as_bezier(b)->control1 = {20, 10};
    item_as_bezier(b)->control2 = {30, 10};
    item_as_bezier(b)->end = {30, 0};
    add(doc_->root, b);
    pick(5, 1, 7, false, true);   // inside the text's box
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 100);
    EXPECT_EQ(pick_.division, 1);
    pick(5, 1, 1, false, true);   // mode 1 has no object candidates
    EXPECT_EQ(pick_.item1, nullptr);
    pick(25, 7.6f, 5, false, true);   // the bezier's top lies at (25, 7.5)
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 200);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_NEAR(pick_.fraction, 0.5, 0.02);
}

// A file window is picked by its box and by the box inset by its frame
// width: 0.5 off the inset edge is within an aperture of 1, 2 off is not.
TEST_F(PickTest, FileWindowsArePickedByBothFrames)
{
    zitem* w = nullptr;
    item_new(&w, TFILEWIN);
    w->line = 100;
    item_as_filewin(w)->window = {40, 40, 60, 60};
    item_as_filewin(w)->value1 = 2;
    add(doc_->root, w);
    pick(50, 42.5f, 13, false, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 100);
    pick(50, 44, 13, false, true);
    EXPECT_EQ(pick_.item1, nullptr);
    pick(50, 42.5f, 12, false, true);   // mode 12 takes pictures only
    EXPECT_EQ(pick_.item1, nullptr);
}

TEST_F(PickTest, DimensionsArePickedByTheirTextBox)
{
    zitem* d = nullptr;
    item_new(&d, TDISTANCE);
    d->line = 100;
    zdimitem* dim = item_as_dim(d);
    dim->dim_kind = TDISTANCE;
    dim->p1 = {0, 0};
    dim->p2 = {40, 0};
    dim->p3 = {0, 10};
    dim->p4 = {40, 10};
    dim->place = ztextplace{2.5f, 0, 0, {20, 10}, 8, 2.5f};
    dim->value = 40;
    add(doc_->root, d);
    pick(20.5f, 10.2f, 8, false, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->kind, TDISTANCE);
}

// A clockwise arc is near only within its sweep; bad modes and apertures pick nothing.
TEST_F(PickTest, AClockwiseArcIsNearWithinItsSweepOnly)
{
    const float pi = 3.14159265f;
    add(doc_->root, arc_item(100, 0, 0, 10, 0, -pi / 2));   // clockwise from (10,0) to (0,-10)
    pick(7.142f, -7.142f, 1, false, false);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 100);
    EXPECT_EQ(pick_.found, 0);
    EXPECT_NEAR(pick_.point.x, 10, 1e-4);
    pick(7.142f, 7.142f, 1, false, false);
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_FLOAT_EQ(pick_.point.x, 7.142f);
    pick(9.8f, -0.5f, 1, true, false);   // near the start (10,0): d2 = 0.04+0.25
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(text(), " START(1)");
    pick(7.142f, -7.142f, 16, true, true);
    EXPECT_EQ(pick_.item1, nullptr);
    pick(7.142f, -7.142f, 1, true, true, 0.0f);
    EXPECT_EQ(pick_.item1, nullptr);
}

// A candidate as near as the best on the runner-up's carrier: mode 4 lets a
// construction line replace that line, modes 3 and 0 drop it.
TEST_F(PickTest, OnTheRunnerUpsCarrierOnlyModeFourReplacesTheLine)
{
    add_line(doc_->root, 100, -5, 0.1f, 5, 0.1f);
    add_line(doc_->root, 200, -5, -0.1f, 5, -0.1f);
    add(doc_->root, conline(300, 0, -0.1f, 1, 0));
    pick(0, 0, 4, true, false);
    ASSERT_NE(pick_.item2, nullptr);
    EXPECT_EQ(pick_.item2->line, 300);
    pick(0, 0, 3, true, false);
    ASSERT_NE(pick_.item2, nullptr);
    EXPECT_EQ(pick_.item2->line, 200);
    pick(0, 0, 0, true, false);
    ASSERT_NE(pick_.item2, nullptr);
    EXPECT_EQ(pick_.item2->line, 200);
}

TEST_F(PickTest, AnItemOfASubSectionIsNamedByItsPath)
{
    zitemtree* a = add_section(doc_->root, 500, "A");
    add_line(a, 100, 0, 0, 10, 0);
    pick(0.2f, 0.1f, 1, true, false);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(text(), " START(A,1)");
    pick(4, 0.1f, 1, false, true);
    EXPECT_EQ(text(), " DIV((A,1),0.4)");
}

// A line from (-20, 5) to (20, 5) crosses a half circle of radius 10 about the
// origin at (-8.66, 5) and (8.66, 5), the first and second along the line.
// The nearer crossing to the cursor is taken and its side follows the side
// rule: a straight first with an arc second is LEFT when (sweep < 0) equals
// ((a1 > a2) = s); an arc first with a straight second is LEFT when
// (sweep > 0) equals ((b1 > b2) = s); the crossings are numbered along the
// line, so a1 < a2 and b1 < b2. The nearer item is the first: on the line
// at y = 5, or on the circle 0.5 degrees past a crossing. Each case is drawn
// 1000 further right, its line and arc numbered 2k + 1 and 2k + 2.
TEST_F(PickTest, ALineAndAnArcCrossingTwiceGiveTheirSides)
{
    const float pi = static_cast<float>(geom_pi_d);
    const float c30 = 10.0f * std::cos(30.5f * pi / 180), s30 = 10.0f * std::sin(30.5f * pi / 180);
    struct Case {
        float sweep;      // of the half circle from angle 0 (anticlockwise) or pi (clockwise)
        float x, y;       // the cursor
        bool line_first;
        const char* side;
        float cross_x;
    };
    const Case cases[] = {
        {pi, 8.6f, 5.0f, true, "LEFT", 8.660254f},       // s = 1
        {pi, -8.6f, 5.0f, true, "RIGHT", -8.660254f},    // s = 0
        {pi, c30, s30, false, "RIGHT", 8.660254f},       // s = 1
        {pi, -c30, s30, false, "LEFT", -8.660254f},      // s = 0
        {-pi, 8.6f, 5.0f, true, "RIGHT", 8.660254f},     // clockwise arc second, s = 1
        {-pi, c30, s30, false, "LEFT", 8.660254f},       // clockwise arc first, s = 1
    };
    int k = 0;
    for (const Case& c : cases) {
        const float ox = 1000.0f * k;
        const int line = 2 * k + 1, arc = 2 * k + 2;
        add_line(doc_->root, 100 * line, ox - 20, 5, ox + 20, 5);
        add(doc_->root, arc_item(100 * arc, ox, 0, 10, c.sweep > 0 ? 0.0f : pi, c.sweep));
        char want[64];
        std::snprintf(want, sizeof want, " INTER(%d,%d,%s)", c.line_first ? line : arc,
                      c.line_first ? arc : line, c.side);
        SCOPED_TRACE(want);
        pick(ox + c.x, c.y, 0, true, false);
        ++k;
        ASSERT_EQ(pick_.intersection, 1);
        EXPECT_EQ(pick_.found, 1);
        EXPECT_NEAR(pick_.point.x, ox + c.cross_x, 1e-3);
        EXPECT_NEAR(pick_.point.y, 5.0f, 1e-3);
        EXPECT_EQ(text(), want);
    }
}

// The aperture bounds the pick strictly: a line exactly one aperture from the
// cursor is not picked and the point stays the cursor; a little nearer it is.
TEST_F(PickTest, ALineOneApertureAwayIsNotPicked)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    pick(5, 1.0f, 1, true, true, 1.0f);
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_EQ(pick_.found, 0);
    EXPECT_FLOAT_EQ(pick_.point.y, 1.0f);
    pick(5, 0.99f, 1, true, true, 1.0f);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_FLOAT_EQ(pick_.fraction, 0.5f);
    EXPECT_EQ(text(), " DIV(1,0.5)");
}

// Near the end of the command text the optional " INTER(" and " DIV(" are
// left out, but their closing parenthesis still fits and is written.
TEST_F(PickTest, AnOpeningLeftOutAtTheLimitKeepsItsClosingParenthesis)
{
    add_line(doc_->root, 100, 0, 0, 20, 0);
    add_line(doc_->root, 200, 10, -10, 10, 10);
    static char buf[PICK_TEXT_MAX];
    auto tail = [&](int16_t start) {
        int16_t pos = start;
        picked_point_text(buf, &pos, &pick_, true);
        return std::string(buf + start, pos - start);
    };
    pick(10.1f, 0.1f, 0, true, false);
    ASSERT_EQ(text(), " INTER(1,2,LEFT)");
    EXPECT_EQ(tail(PICK_TEXT_MAX - 7), "1,2)");   // ",LEFT" does not fit either
    EXPECT_TRUE(msgcode_ok());
    pick(0, 0.1f, 1, false, true);
    ASSERT_EQ(text(), " DIV(1,0)");
    EXPECT_EQ(tail(PICK_TEXT_MAX - 5), "1,0)");
    EXPECT_TRUE(msgcode_ok());
}

// A reference that names no section fails the scan with "UFAINC"; the code
// stays for the caller and nothing is picked, also when the view has a
// snap mark that would resolve.
TEST_F(PickTest, AFailedScanKeepsItsCode)
{
    add_section(doc_->root, 200, "S");
    add_line(section_find_line(doc_->root, 200), 100, 40, 40, 60, 40);
    zsnapmark* m = snapmark_new();
    ASSERT_NE(m, nullptr);
    m->marker = conline(0, 40, 40, 1, 0, 0);
    m->line = 100;
    textblk_new("S", 1, &m->path);
    zitemref bad{};
    bad.doc = doc_;
    pickresult_free(&pick_);
    pickresult_init(&pick_);
    zseldata filter;
    filter_init(&filter);
    pick_point_on_items(&bad, filter, {50, 40.1f}, true, false, 0, 1.0f, false, nullptr, &pick_);
    EXPECT_EQ(code(), "UFAINC");
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_EQ(pick_.found, 0);
    EXPECT_FLOAT_EQ(pick_.point.y, 40.1f);
    msgcode_clear();
}

// A line (0,0)-(100,0) and a construction circle of radius 12 about (50,10)
// cross at x = 50 -+ 6.633. The circle is the nearer item; as an arc first
// with a counter-clockwise sweep and a straight second, either crossing
// number gives RIGHT. The construction line in the crossing leaves no
// division; without construction lines (mode 1) the line is divided at 0.568.
TEST_F(PickTest, ALineCrossingAConstructionCircle)
{
    add_line(doc_->root, 100, 0, 0, 100, 0);
    add(doc_->root, conline(200, 50, 10, 0, 12, 1));
    pick(56.8f, 0.1f, 0, true, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 200);
    EXPECT_EQ(pick_.intersection, 1);
    EXPECT_EQ(pick_.division, 0);
    EXPECT_NEAR(pick_.point.x, 56.633f, 1e-3);
    EXPECT_EQ(text(), " INTER(2,1,RIGHT)");
    pick(56.8f, 0.1f, 1, true, true);
    EXPECT_EQ(text(), " DIV(1,0.568)");
}

// Lines on one carrier: a candidate of equal length is dropped, not kept
// as the runner-up. In mode 3 a line on the carrier of a construction line
// runner-up replaces it; modes 0 and 4 drop it.
TEST_F(PickTest, EqualLinesOnOneCarrierAndAConstructionRunnerUp)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    add_line(doc_->root, 200, 5, 0, 15, 0);
    pick(7, 0.1f, 1, true, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 100);
    EXPECT_EQ(pick_.item2, nullptr);
    EXPECT_EQ(text(), " DIV(1,0.7)");

    add_line(doc_->root, 1000, 95, 0.1f, 105, 0.1f);
    add(doc_->root, conline(1100, 100, -0.1f, 1, 0));
    add_line(doc_->root, 1200, 95, -0.1f, 105, -0.1f);
    const struct { int mode; int second; } cases[] = {{3, 1200}, {0, 1100}, {4, 1100}};
    for (const auto& c : cases) {
        pick(100, 0, c.mode, true, false);
        ASSERT_NE(pick_.item2, nullptr) << c.mode;
        EXPECT_EQ(pick_.item2->line, c.second) << c.mode;
    }
}

// The runner-up's end is taken when sqrt(best) > 0.5 sqrt(second) - 0.1 f:
// 0.12 > 0.09 at (5, 0.12), and P is then the runner-up's distance, so the
// crossing (which needs P above it) is not tried. At (5, 0.08) 0.08 < 0.11:
// no end is near and the crossing of the carriers at (5, 0) is taken.
TEST_F(PickTest, TheRunnerUpsEndOrTheCrossing)
{
    add_line(doc_->root, 100, 0, 0, 10, 0);
    add_line(doc_->root, 200, 5, 0.5f, 5, 10);
    pick(5, 0.12f, 0, true, false);
    EXPECT_EQ(text(), " START(2)");
    EXPECT_FLOAT_EQ(pick_.point.y, 0.5f);
    pick(5, 0.08f, 0, true, false);
    EXPECT_EQ(text(), " INTER(1,2,LEFT)");
}

// Text boxes: rotated by 90 degrees with justification 0 the box lies to
// the right of the direction (x 0..2, y 0..8); with justification 2 the
// position is the box's top-right corner. Outside a corner M = u^2 + v^2.
TEST_F(PickTest, TextBoxesFollowAngleAndJustification)
{
    const float pi = static_cast<float>(geom_pi_d);
    add(doc_->root, text_item(100, 0, 0, 8, 2, pi / 2, 0));
    add(doc_->root, text_item(200, 100, 10, 8, 2, 0, 2));
    const struct { float x, y, f; int line; } cases[] = {
        {1.5f, 7, 1, 100}, {2.5f, 4, 1, 100}, {-1.5f, 4, 1, 0},
        {93, 8.5f, 1, 200}, {101, 10.5f, 1, 0}, {101, 10.5f, 1.2f, 200},
    };
    for (const auto& c : cases) {
        pick(c.x, c.y, 7, false, true, c.f);
        EXPECT_EQ(pick_.item1 ? pick_.item1->line : 0, c.line) << c.x << "," << c.y;
    }
}

// A picture is measured to the edges of its corners taken first, second,
// fourth, third: its middle, on the diagonal from the second to the third
// corner, is 2.5 from every edge; past a corner the end distance counts.
TEST_F(PickTest, PicturesArePickedByTheirEdges)
{
    zitem* p = nullptr;
    item_new(&p, TIMAGE);
    p->line = 100;
    zimageitem* im = item_as_image(p);
    im->corners_set = 1;
    im->corners[0] = {0, 0};
    im->corners[1] = {10, 0};
    im->corners[2] = {0, 5};
    im->corners[3] = {10, 5};
    add(doc_->root, p);
    const struct { float x, y, f; int mode; int line; } cases[] = {
        {5, 5.5f, 1, 12, 100}, {5, 2.5f, 1, 12, 0}, {11, 5.5f, 1, 12, 0},
        {11, 5.5f, 1.2f, 12, 100}, {5, 5.5f, 1, 13, 0},
    };
    for (const auto& c : cases) {
        pick(c.x, c.y, c.mode, false, true, c.f);
        EXPECT_EQ(pick_.item1 ? pick_.item1->line : 0, c.line) << c.x << "," << c.y;
    }
}

// A division along a straight construction line is its distance along the
// line from the line's point in document units, whichever way the line
// points: in inches the cursor 6 mm along from (3, 0) gives 6 / 25.4.
TEST_F(PickTest, ADivisionAlongAStraightConstructionLineIsInDocumentUnits)
{
    doc_->unit = 25.4f;
    struct {
        float px, vx, cx, fraction;
    } cases[] = {
        {3, 1, 9, 6 / 25.4f},
        {15, -1, 9, 6 / 25.4f},   // the other way
        {3, 1, 3, 0},             // at the line's point
    };
    float y = 0;
    for (const auto& c : cases) {
        add(doc_->root, conline(100 + static_cast<int>(y), c.px, y, c.vx, 0));
        pick(c.cx, y + 0.2f, 2, false, true);
        ASSERT_NE(pick_.item1, nullptr);
        EXPECT_EQ(pick_.item1->kind, TCONLINE);
        EXPECT_EQ(pick_.division, 1);
        EXPECT_EQ(pick_.found, 1);
        EXPECT_NEAR(pick_.fraction, c.fraction, 1e-5) << c.px << " " << c.vx;
        y += 100;
    }
}

// A circle mark's centre with divisions on must also lie within three
// quarters of the aperture of the best: the line 0.1 below the cursor (0.01)
// against the centre 0.9 away (0.9 > 0.01 + 0.75) keeps the line; with
// divisions off the centre, nearer than both ends of the line, wins.
TEST_F(PickTest, ACentreWithDivisionsOnMustStayNearTheBest)
{
    add_section(doc_->root, 200, "S");
    add_line(section_find_line(doc_->root, 200), 100, 40, 40, 41, 40);
    add_line(doc_->root, 300, 48, 50.4f, 54, 50.4f);
    zsnapmark* m = snapmark_new();
    ASSERT_NE(m, nullptr);
    m->marker = conline(0, 50, 50, 5, 0, 1);
    m->line = 100;
    textblk_new("S", 1, &m->path);
    pick(50.9f, 50.3f, 0, true, false);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.centre, 1);
    EXPECT_EQ(text(), " CENTER(S,1)");
    pick(50.9f, 50.3f, 0, true, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.centre, 0);
    EXPECT_EQ(pick_.item1->line, 300);
}

// Ends at the same distance from the cursor: the end is taken.
TEST_F(PickTest, EqualDistancesToBothEndsTakeTheEnd)
{
    add_line(doc_->root, 100, 0, 0, 2, 0);
    pick(1, 0.1f, 1, true, false, 2.0f);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_EQ(pick_.start, 0);
    EXPECT_FLOAT_EQ(pick_.point.x, 2);
    EXPECT_EQ(text(), " END(1)");
}

// An arc of 270 degrees: at 200 degrees only one of the two range tests
// holds, which is enough for a sweep above a half turn; at 300 degrees
// neither does and the nearer end (0, -10) lies 5.2 away.
TEST_F(PickTest, AnArcOfMoreThanAHalfTurnIsNearWhereEitherTestHolds)
{
    const double pi = geom_pi_d;
    add(doc_->root, arc_item(100, 0, 0, 10, 0, static_cast<float>(1.5 * pi)));
    const double a200 = 200 * pi / 180, a300 = 300 * pi / 180;
    pick(static_cast<float>(10.2 * std::cos(a200)), static_cast<float>(10.2 * std::sin(a200)), 1, false, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_NEAR(pick_.fraction, 200.0 / 270.0, 1e-5);
    EXPECT_EQ(text(), " DIV(1,0.740741)");
    pick(static_cast<float>(10.2 * std::cos(a300)), static_cast<float>(10.2 * std::sin(a300)), 1, false, true);
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_EQ(pick_.found, 0);
    EXPECT_FLOAT_EQ(pick_.point.y, static_cast<float>(10.2 * std::sin(a300)));
}

// Two labels at the same distance: the first of the list is taken.
TEST_F(PickTest, OfTwoLabelsAtOneDistanceTheFirstIsTaken)
{
    zitem* a = text_item(0, 10, 10, 5, 2, 0, 6);
    zitem* b = text_item(0, 11, 10, 5, 2, 0, 6);
    textblk_new("LA", 2, &item_as_text(a)->text);
    textblk_new("LB", 2, &item_as_text(b)->text);
    a->link = b;
    view_.labels = a;
    pick(10.5f, 10, 1, true, false);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_EQ(text(), "LA");
}

// Two crossing lines of a sub-section: the nearer (line 2) is first, the
// crossing (5, 0) is 0.36 away; two straight lines cross on the LEFT.
TEST_F(PickTest, ACrossingOfLinesInASubSectionNamesBothByPath)
{
    add_section(doc_->root, 200, "S");
    zitemtree* s = section_find_line(doc_->root, 200);
    add_line(s, 100, 0, 0, 10, 0);
    add_line(s, 200, 5, -5, 5, 5);
    pick(5.2f, 0.3f, 1, true, false);
    EXPECT_EQ(pick_.intersection, 1);
    EXPECT_EQ(pick_.start, 1);
    EXPECT_FLOAT_EQ(pick_.point.x, 5);
    EXPECT_FLOAT_EQ(pick_.point.y, 0);
    EXPECT_EQ(text(), " INTER((S,2),(S,1),LEFT)");
    // Six characters left: " INTER(" is left out, the first reference and
    // the comma fit, the second reference does not.
    static char buf[PICK_TEXT_MAX];
    int16_t pos = PICK_TEXT_MAX - 1 - 6;
    picked_point_text(buf, &pos, &pick_, true);
    EXPECT_EQ(code(), "UITLNG");
    EXPECT_EQ(pos, PICK_TEXT_MAX - 1);
    EXPECT_EQ(std::string(buf + PICK_TEXT_MAX - 7, 6), "(S,2),");
}

// Offset points of 10: an item of 19.98 has no offset point (9.99 is not
// above 9.995), one of 20 has it in its middle.
TEST_F(PickTest, OffsetPointsNeedHalfTheLengthAboveTheOffset)
{
    add_line(doc_->root, 100, 0, 0, 19.98f, 0);
    add_line(doc_->root, 200, 0, 10, 20, 10);
    doc_->pick = {1, 0, 0, 1};
    doc_->pick_offset = 10;
    pick(12, 0.2f, 1, false, true, 1.0f, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 100);
    EXPECT_EQ(pick_.division, 0);
    EXPECT_EQ(pick_.found, 0);
    pick(12, 10.2f, 1, false, true, 1.0f, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 200);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_FLOAT_EQ(pick_.fraction, 0.5f);
}

// Mode 7 picks a text by its box and gives it as a division.
TEST_F(PickTest, ATextInModeSevenIsADivision)
{
    add(doc_->root, text_item(300, 0, 0, 10, 2, 0, 6));
    pick(3, 1, 7, true, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_EQ(text(), " DIV(3,0)");
}

// Snap marks are offered in modes 0, 1, 3, 4, 5, 6, 14 and 15 only: a
// straight mark under the cursor gives the item it was made from there and
// nothing in modes 2 and 7. A circle mark's centre needs end points on and
// either the divisions switch off or point snapping on.
TEST_F(PickTest, SnapMarksFollowTheModeAndTheSwitches)
{
    add_section(doc_->root, 200, "S");
    add_line(section_find_line(doc_->root, 200), 100, 40, 40, 41, 40);
    zsnapmark* straight = snapmark_new();
    ASSERT_NE(straight, nullptr);
    straight->marker = conline(0, 0, 0, 1, 0);
    straight->line = 100;
    textblk_new("S", 1, &straight->path);
    const struct { int mode; bool offered; } modes[] = {
        {0, true}, {1, true}, {2, false}, {3, true}, {4, true}, {5, true},
        {6, true}, {7, false}, {13, false}, {14, true}, {15, true},
    };
    for (const auto& c : modes) {
        pick(5, 0.2f, c.mode, false, false);
        EXPECT_EQ(pick_.item1 != nullptr, c.offered) << c.mode;
        if (pick_.item1) {
            EXPECT_EQ(pick_.item1->line, 100) << c.mode;
        }
    }

    straight->marker->kind = TLINE;   // a marker that is no construction line
    pick(5, 0.2f, 0, false, false);
    EXPECT_EQ(pick_.item1, nullptr);

    zsnapmark* circle = snapmark_new();
    ASSERT_NE(circle, nullptr);
    circle->marker = conline(0, 50, 50, 5, 0, 1);
    circle->line = 100;
    textblk_new("S", 1, &circle->path);
    // (50.2, 50.1) is 4.78 off the circle and 0.22 from its centre.
    pick(50.2f, 50.1f, 0, false, true);
    EXPECT_EQ(pick_.item1, nullptr);
    pick(50.2f, 50.1f, 0, true, true);
    EXPECT_EQ(pick_.centre, 1);
    doc_->pick = {0, 0, 0, 0};   // end points off
    pick(50.2f, 50.1f, 0, true, false, 1.0f, true);
    EXPECT_EQ(pick_.item1, nullptr);
}

// Two lines crossing at (10, 0), the cursor 0.1 and 0.05 off them. With end
// points off there is no crossing: the first line's start stands. With end
// and midpoints on, the midpoint (10, 0) of the first line lies at D = 0.0125,
// which is above both candidates' distances (0.0025 and 0.01), so the
// crossing is tried; it lies at the same place and 0.99 D does not exceed D,
// so the midpoint stays. With midpoints off the crossing is taken.
TEST_F(PickTest, CrossingsNeedEndPointsAndMustBeatThePointFound)
{
    add_line(doc_->root, 100, 0, 0, 20, 0);
    add_line(doc_->root, 200, 10, -10, 10, 10);
    const struct { std::array<uint8_t, 4> settings; const char* text; uint8_t isect, mid; } cases[] = {
        {{0, 0, 0, 0}, " START(1)", 0, 0},
        {{1, 1, 0, 0}, " MIDPT(1)", 0, 1},
        {{1, 0, 0, 0}, " INTER(1,2,LEFT)", 1, 0},
    };
    for (const auto& c : cases) {
        doc_->pick = c.settings;
        pick(10.1f, 0.05f, 0, true, false, 1.0f, true);
        ASSERT_NE(pick_.item1, nullptr);
        EXPECT_EQ(pick_.item1->line, 100);
        EXPECT_EQ(pick_.intersection, c.isect) << c.text;
        EXPECT_EQ(pick_.midpoint, c.mid) << c.text;
        EXPECT_EQ(text(), c.text);
    }
}

// The midpoint of an arc lies half its length along it, whichever way the
// arc runs and wherever it is drawn: a quarter circle of radius 10 about
// (cx, cy), the cursor 10.1 out at 45 degrees, gives (cx + 7.071, cy + 7.071)
// at D = 0.01, far nearer than either end. A line of length 1 with the cursor
// above its middle is as near to both ends: the end is taken (start flag 0).
TEST_F(PickTest, ArcMidpointsAndEndsOnATie)
{
    const float pi = static_cast<float>(geom_pi_d);
    const float c45 = std::cos(pi / 4);
    const struct { float cx, cy, a0, sweep; int line; } arcs[] = {
        {0, 0, 0, pi / 2, 100},
        {0, 0, pi / 2, -pi / 2, 200},
        {1000, -500, 0, pi / 2, 300},
        {1000, -500, pi / 2, -pi / 2, 400},
    };
    doc_->pick = {1, 1, 0, 0};
    for (const auto& a : arcs) {
        // Each arc is picked alone: the others lie 50 or more away.
        const float dx = static_cast<float>(a.line) / 2;
        add(doc_->root, arc_item(a.line, a.cx + dx, a.cy, 10, a.a0, a.sweep));
        pick(a.cx + dx + 10.1f * c45, a.cy + 10.1f * c45, 1, true, false, 1.0f, true);
        ASSERT_NE(pick_.item1, nullptr) << a.line;
        EXPECT_EQ(pick_.item1->line, a.line);
        EXPECT_EQ(pick_.midpoint, 1) << a.line;
        EXPECT_NEAR(pick_.point.x, a.cx + dx + 10 * c45, 2e-3) << a.line;
        EXPECT_NEAR(pick_.point.y, a.cy + 10 * c45, 2e-3) << a.line;
    }
    EXPECT_EQ(text(), " MIDPT(4)");

    add_line(doc_->root, 500, -1000, 0, -999, 0);
    doc_->pick = {1, 0, 0, 0};
    pick(-999.5f, 0.1f, 1, true, false, 1.0f, true);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.start, 0);
    EXPECT_FLOAT_EQ(pick_.point.x, -999);
    EXPECT_EQ(text(), " END(5)");
}

// A line found later and nearer displaces the first into second place; their
// carriers cross at (30, 0), 5 (squared) from the cursor (31, 2), well below
// the nearer end 485 away: the crossing names the nearer line first. With
// point snapping off only the nearest line stands, as a division of it; far
// from both nothing is picked and the point stays at the cursor.
TEST_F(PickTest, ANearerLaterLineLeadsTheCrossingAndFarAwayNothingIsPicked)
{
    add_line(doc_->root, 100, 0, 0, 100, 0);
    add_line(doc_->root, 200, 30, -20, 30, 40);
    pick(31, 2, 3, true, true, 5.0f);
    ASSERT_NE(pick_.item1, nullptr);
    ASSERT_NE(pick_.item2, nullptr);
    EXPECT_EQ(pick_.item1->line, 200);
    EXPECT_EQ(pick_.item2->line, 100);
    EXPECT_EQ(pick_.intersection, 1);
    EXPECT_EQ(pick_.division, 0);
    EXPECT_NEAR(pick_.point.x, 30.0f, 1e-4);
    EXPECT_NEAR(pick_.point.y, 0.0f, 1e-4);
    EXPECT_EQ(text(), " INTER(2,1,LEFT)");

    pick(25, 1, 5, false, true, 5.0f);
    ASSERT_NE(pick_.item1, nullptr);
    EXPECT_EQ(pick_.item1->line, 100);
    EXPECT_EQ(pick_.intersection, 0);
    EXPECT_EQ(pick_.division, 1);
    EXPECT_EQ(pick_.found, 1);
    EXPECT_FLOAT_EQ(pick_.fraction, 0.25f);
    EXPECT_EQ(text(), " DIV(1,0.25)");

    pick(60, 30, 3, true, true, 5.0f);
    EXPECT_EQ(pick_.item1, nullptr);
    EXPECT_EQ(pick_.found, 0);
    EXPECT_FLOAT_EQ(pick_.point.x, 60.0f);
    EXPECT_FLOAT_EQ(pick_.point.y, 30.0f);
    EXPECT_TRUE(msgcode_ok());
}
