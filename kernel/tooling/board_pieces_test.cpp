// Outlines of stripping tools: the stadium round a rule, tool lines closed
// into a loop, the box fallback, and the female piece under a male tool.

#include "kernel/tooling/board_pieces.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class BoardPiecesTest : public ToolingLayoutTest {
protected:
    static zsize_tag box_of(zitem* list)
    {
        zsize_tag b;
        extent_init(&b);
        itemlist_extent(list, &b);
        return b;
    }
    static bool closed(const zitem* list)
    {
        zcoord_tag s, e;
        chain_end_points(list, &s, &e);
        return std::hypot(s.x - e.x, s.y - e.y) <= 0.005f;
    }
};

TEST_F(BoardPiecesTest, StadiumRoundsBothEndsOfAnOpenChain)
{
    zitem* chain = line_item(100, 0, 0, 10, 0);
    itemlist_append(&chain, line_item(110, 10, 0, 10, 10));
    zitem* s = chain_stadium(chain, 1.0f);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(closed(s));
    EXPECT_GT(path_signed_area(s), 0.0) << "counter-clockwise";
    const zsize_tag b = box_of(s);
    EXPECT_NEAR(b.xmin, -1.0f, 1e-3);
    EXPECT_NEAR(b.xmax, 11.0f, 1e-3);
    EXPECT_NEAR(b.ymin, -1.0f, 1e-3);
    EXPECT_NEAR(b.ymax, 11.0f, 1e-3);
    // The band of 2 x 20 less the unit square where its legs overlap, the
    // rounded outer corner (a quarter circle) and the two half circles.
    EXPECT_NEAR(std::fabs(path_signed_area(s)), 40.0 - 1.0 + M_PI / 4 + M_PI, 0.01);
    itemlist_free(&s);
    EXPECT_EQ(chain_stadium(chain, 0.004f), nullptr);
    itemlist_free(&chain);
}

TEST_F(BoardPiecesTest, ToolOutlineOfRulesLinesAndOtherItems)
{
    // An upper stripping rule of pointage 2: its stadium at 2 x 0.3556.
    zitem* rule = line_item(100, 0, 0, 30, 0, 186);
    rule->pointage = 2;
    zitem* o = tool_outline(rule, 0.1f, 0.0f);
    ASSERT_NE(o, nullptr);
    zsize_tag b = box_of(o);
    EXPECT_NEAR(b.ymax, 0.7112f, 1e-3);
    EXPECT_NEAR(b.xmin, -0.7112f, 1e-3);
    itemlist_free(&o);
    // The extra width adds to it.
    o = tool_outline(rule, 0.1f, 1.0f);
    ASSERT_NE(o, nullptr);
    EXPECT_NEAR(box_of(o).ymax, 1.7112f, 1e-3);
    itemlist_free(&o);
    itemlist_free(&rule);
    // Three sides of a tool: closed by a straight line into the square.
    zitem* tool = line_item(100, 0, 0, 10, 0, 180);
    itemlist_append(&tool, line_item(110, 10, 0, 10, 10, 180));
    itemlist_append(&tool, line_item(120, 10, 10, 0, 10, 180));
    o = tool_outline(tool, 0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(closed(o));
    EXPECT_NEAR(std::fabs(path_signed_area(o)), 100.0, 1e-3);
    itemlist_free(&o);
    itemlist_free(&tool);
    // Two loose lines close no loop: the outline is their box, four lines of
    // rule type 190 round (0,0)-(10,5).
    zitem* loose = line_item(100, 0, 0, 10, 0, 1);
    itemlist_append(&loose, line_item(110, 0, 5, 10, 5, 1));
    o = tool_outline(loose, 0, 0);
    ASSERT_EQ(itemlist_count(o), 4);
    for (const zitem* it = o; it; it = it->link)
        EXPECT_EQ(it->type, 190);
    b = box_of(o);
    EXPECT_FLOAT_EQ(b.xmin, 0.0f);
    EXPECT_FLOAT_EQ(b.xmax, 10.0f);
    EXPECT_FLOAT_EQ(b.ymin, 0.0f);
    EXPECT_FLOAT_EQ(b.ymax, 5.0f);
    EXPECT_NEAR(std::fabs(path_signed_area(o)), 50.0, 1e-3);
    itemlist_free(&o);
    itemlist_free(&loose);
    EXPECT_EQ(tool_outline(nullptr, 0, 0), nullptr);
}

TEST_F(BoardPiecesTest, MaleToolFindsTheFemalePieceUnderIt)
{
    zitemtree* f = add_section(d_->root, "FSTRIP", 20000);
    zitemtree* in = add_section(f, "STRIPIN", 200);
    zitemtree* h1 = add_section(in, "H1", 100);
    zitemtree* h2 = add_section(in, "H2", 110);
    outline_add(d_, h1, 100, 10, 176, {{0, 0}, {40, 0}, {40, 40}, {0, 40}});
    outline_add(d_, h2, 100, 10, 176, {{100, 0}, {140, 0}, {140, 40}, {100, 40}});
    zitemtree* m = add_section(d_->root, "MSTRIP", 21000);
    zitemtree* gt = add_section(add_section(m, "STRIPIN", 200), "GT1", 100, 700);
    outline_add(d_, gt, 100, 10, 180, {{110, 10}, {120, 10}, {120, 20}, {110, 20}});
    EXPECT_EQ(fstrip_piece_of_mstrip(d_, gt), h2);
    zitemtree* outside = add_section(m, "GT2", 300, 700);
    outline_add(d_, outside, 100, 10, 180, {{60, 10}, {70, 10}, {70, 20}, {60, 20}});
    EXPECT_EQ(fstrip_piece_of_mstrip(d_, outside), nullptr);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
