// Tests of the blanking-tool builtins on a layout holding a frame with its
// opening and grid, tool boards and component sections: grid shapes shared
// by equal bars, segment lengths and bends, bar points from the frame, and
// the refusals outside a layout.

#include "kernel/builtins/blank_builtins.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/builtins/builtin_call_fixture.h"
#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/builtins.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/output/blank_tables.h"
#include "kernel/runtime/level.h"

namespace {

const std::string OK = "      ";

class BlankTest : public LayoutTest {
protected:
    void TearDown() override
    {
        blk_tables_release(nullptr);
        zstate->value_top = 0;
        zstate->text_top = 0;
        LayoutTest::TearDown();
    }
    static std::vector<float> reals()
    {
        return std::vector<float>(zstate->value_stack.begin() + 1,
                                  zstate->value_stack.begin() + 1 + zstate->value_top);
    }
    static std::string text()
    {
        int length = 0;
        const char* t = zstate->text_top == 1 ? textstack_get(1, &length) : "";
        return std::string(t, static_cast<size_t>(length));
    }
    void rect(zitemtree* s, float x0, float y0, float x1, float y1)
    {
        add_line(d_, s, 100, x0, y0, x1, y0);
        add_line(d_, s, 200, x1, y0, x1, y1);
        add_line(d_, s, 300, x1, y1, x0, y1);
        add_line(d_, s, 400, x0, y1, x0, y0);
    }
    // A bar of three straights from (x, y): 100 along, 50 down (a right
    // turn, 270 degrees), 50 along (a left turn).
    void zbar(zitemtree* grid, const char* name, int line, float x, float y)
    {
        zitemtree* s = add_section(grid, name, line);
        s->header->stroke_width = 0.7f;
        add_line(d_, s, 100, x, y, x + 100, y);
        add_line(d_, s, 200, x + 100, y, x + 100, y - 50);
        add_line(d_, s, 300, x + 100, y - 50, x + 150, y - 50);
    }
    // A straight, a corner arc of radius 3 drawn 2 wide, a straight up.
    void rounded(zitemtree* grid, const char* name, int line)
    {
        zitemtree* s = add_section(grid, name, line);
        s->header->stroke_width = 2.0f;
        add_line(d_, s, 100, 0, 0, 50, 0);
        zitem* arc = line_item(200, 50, 0, 53, 3);
        zgeomline_tag& a = item_as_line(arc)->seg;
        a.centre = {50, 3};
        a.radius = 3;
        a.sweep = 1.5707964f;
        a.length = 3 * 1.5707964f;
        itemtree_insert_item(d_, &arc, s);
        add_line(d_, s, 300, 53, 3, 53, 40);
    }
    void blanking()
    {
        zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
        rect(add_section(add_section(frame, "FRAME", 100), "INNER", 100), 0, 0, 400, 300);
        zitemtree* grid = add_section(frame, "GRID", 200);
        zitemtree* n1 = add_section(grid, "N1", 100);
        add_line(d_, n1, 100, 0, 0, 1, 0);
        zbar(grid, "B1", 200, 0, 100);
        zitemtree* n2 = add_section(grid, "N2", 300);
        add_line(d_, n2, 100, 0, 0, 1, 0);
        zbar(grid, "B2", 400, 0, 200);
        rounded(grid, "R1", 500);
        zitemtree* lower = add_section(d_->root, "BLKLTOOL", 2100);
        rect(add_section(lower, "EDGE", 100), 0, 0, 508, 254);
        for (int k = 0; k < 2; ++k) {
            zitemtree* c = add_section(lower, "C", 200 + 100 * k, 20102);
            add_line(d_, c, 100, 0, 0, 10, 0);
        }
        zitemtree* pusher = add_section(d_->root, "BLKPUSHER", 2200);
        add_line(d_, add_section(pusher, "P", 100, 20101), 100, 0, 0, 5, 0);
        var_define(d_, "BLKC.");
        var_define(d_, "BLKC.C1.");
        var_define(d_, "BLKC.C2.");
        var_set_string(d_, "BLKC.C1.W$", "LEFT");
        var_set_string(d_, "BLKC.C2.W$", "RIGHT");
        msgcode_clear();
    }
};

// Equal bars share a shape; the counts of shapes and bars, the segments and
// bends of a shape, and the refusals past its last segment.
TEST_F(BlankTest, GridShapesSegmentsAndBends)
{
    blanking();
    EXPECT_EQ(builtin_call("BLKGRDCNT", {2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{3}));
    for (float m : {0.0f, 1.0f}) {
        EXPECT_EQ(builtin_call("BLKGRDCNT", {m}), OK);
        EXPECT_EQ(reals(), (std::vector<float>{2})) << m;
    }
    EXPECT_EQ(builtin_call("BLKGRDNREQ", {1}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    EXPECT_EQ(builtin_call("BLKGRDNUMB", {1}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    EXPECT_EQ(builtin_call("BLKGRDPOS", {1, 2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{150}));
    EXPECT_EQ(builtin_call("BLKGRDTLEN", {1}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{200}));
    EXPECT_EQ(builtin_call("BLKGRDBANG", {1, 1}), OK);
    EXPECT_NEAR(reals().at(0), -90, 1e-3);  // a bend of 270 degrees
    EXPECT_EQ(builtin_call("BLKGRDBANG", {1, 2}), OK);
    EXPECT_NEAR(reals().at(0), 90, 1e-3);
    EXPECT_EQ(builtin_call("BLKGRDSLEN", {1, 3}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{50}));
    EXPECT_EQ(builtin_call("BLKGRDWID", {1}), OK);
    EXPECT_FLOAT_EQ(reals().at(0), 0.7f);
    EXPECT_EQ(builtin_call("BLKGRDBID", {1, 2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    for (const char* name : {"BLKGRDPOS", "BLKGRDBANG", "BLKGRDBRAD"})
        EXPECT_EQ(builtin_call(name, {1, 3}), "UIDVAL") << name;
    for (std::initializer_list<float> args : {std::initializer_list<float>{0, 1}, {3, 1}, {1, 0}, {1, 4}})
        EXPECT_EQ(builtin_call("BLKGRDSLEN", args), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKGRDLINE", {2}), OK);
    EXPECT_EQ(text(), "#GRDLINE 2");
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(builtin_call("BLKGRDLINE", {3}), "UIDVAL");
}

// A half turn is 180 degrees whichever way the bar doubles back: the range
// is (-180, 180], and a turn of pi kept in single precision is still pi.
TEST_F(BlankTest, HalfTurnBendsRead180)
{
    zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
    rect(add_section(add_section(frame, "FRAME", 100), "INNER", 100), 0, 0, 400, 300);
    zitemtree* grid = add_section(frame, "GRID", 200);
    zitemtree* right = add_section(grid, "U1", 100);  // along +x, back along -x
    right->header->stroke_width = 0.7f;
    add_line(d_, right, 100, 0, 10, 100, 10);
    add_line(d_, right, 200, 100, 0, 0, 0);
    zitemtree* left = add_section(grid, "U2", 200);  // along -x, back along +x
    left->header->stroke_width = 0.7f;
    add_line(d_, left, 100, 80, 60, 0, 60);
    add_line(d_, left, 200, 0, 50, 80, 50);
    msgcode_clear();
    EXPECT_EQ(builtin_call("BLKGRDCNT", {1}), OK);
    ASSERT_EQ(reals(), (std::vector<float>{2}));
    for (float g : {1.0f, 2.0f}) {
        EXPECT_EQ(builtin_call("BLKGRDBANG", {g, 1}), OK) << g;
        EXPECT_NEAR(reals().at(0), 180, 1e-3) << g;
    }
}

// Bends across the direction 180: a bar going -x that turns to -y turns
// left (+90), one that turns to +y turns right (-90); a straight going on
// in the same direction has a bend of 0, which is no bend for the angle and
// radius but still a bend position; the last segment has none.
// A join kinked a hundred-millionth of a radian to the right (1e-6 over 100)
// is straight: the turn, -1e-8 taken into [0, 2 pi), must not be stored as
// single precision's full turn, which reads as a bend.
TEST_F(BlankTest, AJoinKinkedAHairToTheRightIsStraight)
{
    zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
    rect(add_section(add_section(frame, "FRAME", 100), "INNER", 100), 0, 0, 400, 300);
    zitemtree* grid = add_section(frame, "GRID", 200);
    zitemtree* s = add_section(grid, "K", 200);
    s->header->stroke_width = 1.0f;
    add_line(d_, s, 100, 0, 0, 100, 0);
    add_line(d_, s, 200, 100, 0, 200, -0.000001f);
    msgcode_clear();
    for (const char* name : {"BLKGRDBANG", "BLKGRDBRAD"})
        EXPECT_EQ(builtin_call(name, {1, 1}), "UIDVAL") << name;
}

TEST_F(BlankTest, BendsAcrossTheBackDirectionAndStraightJoins)
{
    zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
    rect(add_section(add_section(frame, "FRAME", 100), "INNER", 100), 0, 0, 400, 300);
    zitemtree* grid = add_section(frame, "GRID", 200);
    struct {
        const char* name;
        float x, y;   // where the second straight from (0, 0) ends
    } shapes[] = {
        {"L", 0, -40},  // from (100, 0) to (0, 0), then down
        {"R", 0, 40},   // then up
        {"S", -30, 0},  // then on along -x
    };
    int line = 100;
    for (const auto& c : shapes) {
        zitemtree* s = add_section(grid, c.name, line += 100);
        s->header->stroke_width = 1.0f;
        add_line(d_, s, 100, 100, 0, 0, 0);
        add_line(d_, s, 200, 0, 0, c.x, c.y);
    }
    msgcode_clear();
    EXPECT_EQ(builtin_call("BLKGRDCNT", {1}), OK);
    ASSERT_EQ(reals(), (std::vector<float>{3}));
    EXPECT_EQ(builtin_call("BLKGRDBANG", {1, 1}), OK);
    EXPECT_NEAR(reals().at(0), 90, 1e-3);
    EXPECT_EQ(builtin_call("BLKGRDBANG", {2, 1}), OK);
    EXPECT_NEAR(reals().at(0), -90, 1e-3);
    for (const char* name : {"BLKGRDBANG", "BLKGRDBRAD"})
        EXPECT_EQ(builtin_call(name, {3, 1}), "UIDVAL") << name;
    EXPECT_EQ(builtin_call("BLKGRDPOS", {3, 1}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{100}));
    EXPECT_EQ(builtin_call("BLKGRDTLEN", {3}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{130}));
    EXPECT_EQ(builtin_call("BLKGRDSLEN", {1, 2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{40}));
    EXPECT_EQ(builtin_call("BLKGRDNUMB", {2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    for (const char* name : {"BLKGRDPOS", "BLKGRDBANG", "BLKGRDBRAD"})
        EXPECT_EQ(builtin_call(name, {1, 2}), "UIDVAL") << name;
    // Doubling back a little past the half turn is a right bend (-179.427),
    // a little short of it a left one (+179.427): atan(1/100) = 0.57294.
    for (float y : {-1.0f, 1.0f}) {
        zitemtree* s = add_section(grid, y < 0 ? "T1" : "T2", line += 100);
        s->header->stroke_width = 1.0f;
        add_line(d_, s, 100, 0, 10, 100, 10);
        add_line(d_, s, 200, 100, 0, 0, y);
    }
    blk_tables_release(nullptr);
    EXPECT_EQ(builtin_call("BLKGRDBANG", {4, 1}), OK);
    EXPECT_NEAR(reals().at(0), -179.42706, 1e-3);
    EXPECT_EQ(builtin_call("BLKGRDBANG", {5, 1}), OK);
    EXPECT_NEAR(reals().at(0), 179.42706, 1e-3);
    // In an inch layout lengths are inches, angles stay degrees.
    d_->unit = 25.4f;
    EXPECT_EQ(builtin_call("BLKGRDPOS", {3, 1}), OK);
    EXPECT_NEAR(reals().at(0), 100 / 25.4, 1e-4);
    EXPECT_EQ(builtin_call("BLKGRDTLEN", {3}), OK);
    EXPECT_NEAR(reals().at(0), 130 / 25.4, 1e-4);
    EXPECT_EQ(builtin_call("BLKGRDBANG", {2, 1}), OK);
    EXPECT_NEAR(reals().at(0), -90, 1e-3);
}

// A corner arc of radius 3 drawn 2 wide gives a bend radius of 2, and half
// of the arc counts to each straight it joins.
TEST_F(BlankTest, RoundedCorner)
{
    blanking();
    EXPECT_EQ(builtin_call("BLKGRDBRAD", {2, 1}), OK);
    EXPECT_FLOAT_EQ(reals().at(0), 2);
    EXPECT_EQ(builtin_call("BLKGRDPOS", {2, 1}), OK);
    EXPECT_NEAR(reals().at(0), 50 + 0.75 * 3.14159265, 1e-3);
    EXPECT_EQ(builtin_call("BLKGRDTLEN", {2}), OK);
    EXPECT_NEAR(reals().at(0), 50 + 1.5 * 3.14159265 + 37, 1e-3);
    d_->unit = 25.4f;
    EXPECT_EQ(builtin_call("BLKGRDBRAD", {2, 1}), OK);
    EXPECT_NEAR(reals().at(0), 2 / 25.4, 1e-5);
}

// Bar points are given from the middle and bottom of the frame opening;
// the opening's size; board sizes in an inch layout; n outside 1..2 gives 0.
TEST_F(BlankTest, PointsAndSizes)
{
    blanking();
    EXPECT_EQ(builtin_call("BLKGRDST", {1, 2, 0}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{-200, 200}));
    EXPECT_EQ(builtin_call("BLKGRDEND", {1, 1, 0}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{-100, 100}));
    EXPECT_EQ(builtin_call("BLKGRDST", {1, 3, 0}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKFRMSIZE", {0}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{400, 300}));
    d_->unit = 25.4f;
    EXPECT_EQ(builtin_call("BLKBRDSIZX", {1}), OK);
    EXPECT_FLOAT_EQ(reals().at(0), 20);
    EXPECT_EQ(builtin_call("BLKBRDSIZY", {1}), OK);
    EXPECT_FLOAT_EQ(reals().at(0), 10);
    for (float n : {0.0f, 2.0f, 3.0f}) {
        EXPECT_EQ(builtin_call("BLKBRDSIZX", {n}), OK) << n;
        EXPECT_EQ(reals(), (std::vector<float>{0})) << n;
    }
}

// BLKFRMSIZE as a program writes it: the front end passes it one number,
// which the point replaces, so that what lies below on the stack is kept.
TEST_F(BlankTest, FrameSizeInAnExpressionReplacesItsArgument)
{
    blanking();
    const std::string text = "5-XORD(BLKFRMSIZE(0))";
    zstate->value_top = 0;
    zstate->text_top = 0;
    std::memset(zstate->cmdtext.data(), 0, zstate->cmdtext.size());
    std::memcpy(zstate->cmdtext.data() + 1, text.data(), text.size());
    zstate->cmdlen = static_cast<int16_t>(text.size());
    icode_buf_reset();
    icode_emit_reset();
    expr_node* root = nullptr;
    parse_expression(1, static_cast<int>(text.size()), &root);
    ASSERT_EQ(code(), OK);
    expr_typecheck(root, T_N);
    expr_tree_emit(root);
    expr_nodes_release();
    ASSERT_EQ(code(), OK);
    icode_emit_op(OP_END);
    int32_t position = ICODE_PAGE_SIZE;
    icode_execute(0, 0, &position, ICODE_MEM_FIRST_PAGE);
    EXPECT_EQ(code(), OK);
    EXPECT_EQ(reals(), (std::vector<float>{-395}));
}

// Components counted by class and found by name, ignoring case.
TEST_F(BlankTest, Components)
{
    blanking();
    EXPECT_EQ(builtin_call("BLKCCOUNT", {1}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    EXPECT_EQ(builtin_call("BLKCNAME", {1}), OK);
    EXPECT_EQ(text(), "RIGHT");
    EXPECT_EQ(builtin_call("BLKCNAME", {2}), OK);
    EXPECT_EQ(text(), "LEFT");
    EXPECT_EQ(builtin_call("BLKCCOUNT", {3}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKCNCOUNT", {}, "right"), OK);
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    EXPECT_EQ(builtin_call("BLKCNCOUNT", {}, "MIDDLE"), OK);
    EXPECT_EQ(reals(), (std::vector<float>{0}));
    int code = 0;
    EXPECT_TRUE(blk_cell_code_by_name(d_, "Right", &code));
    EXPECT_EQ(code, 20102);
    EXPECT_FALSE(blk_cell_code_by_name(d_, "MIDDLE", &code));
    EXPECT_EQ(code, 20103);
}

// In a design every grid builtin refuses and BLKCNCOUNT gives 0.
TEST_F(BlankTest, DesignHasNoTables)
{
    blanking();
    d_->kind = DOC_DESIGN;
    for (const char* name : {"BLKGRDCNT", "BLKGRDNREQ", "BLKGRDNUMB", "BLKGRDTLEN", "BLKGRDWID", "BLKGRDLINE"})
        EXPECT_EQ(builtin_call(name, {1}), "UIDVAL") << name;
    for (const char* name : {"BLKGRDBANG", "BLKGRDBID", "BLKGRDBRAD", "BLKGRDPOS", "BLKGRDSLEN"})
        EXPECT_EQ(builtin_call(name, {1, 1}), "UIDVAL") << name;
    for (const char* name : {"BLKGRDST", "BLKGRDEND"})
        EXPECT_EQ(builtin_call(name, {1, 1, 0}), "UIDVAL") << name;
    EXPECT_EQ(builtin_call("BLKFRMSIZE", {0}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKCNCOUNT", {}, "LEFT"), OK);
    EXPECT_EQ(reals(), (std::vector<float>{0}));
}

// A grid of 4 x 5 equal rectangles is one cell with 20 positions, four edge
// records the last of which closes; a 200th distinct outline is not kept.
TEST_F(BlankTest, EqualOutlinesShareACellAndTheGridHoldsAtMost199)
{
    zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
    zitemtree* grid = add_section(frame, "GRID", 200);
    int line = 100;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            zitemtree* s = add_section(grid, "C", line += 10);
            s->header->stroke_width = 1.0f;
            rect(s, 30.0f * i, 40.0f * j, 30.0f * i + 20, 40.0f * j + 30);
        }
    const zblkgrid* g = blk_grid_get();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->cells.size(), 1u);
    EXPECT_EQ(g->cells[0].positions.size(), 20u);
    ASSERT_EQ(g->cells[0].edges.size(), 4u);
    EXPECT_EQ(g->cells[0].edges.back().turn, -1.0f);
    float total = 0;
    EXPECT_TRUE(blk_grid_len_total(g, 1, &total));
    EXPECT_FLOAT_EQ(total, 100);
    EXPECT_FALSE(blk_grid_len_total(g, 2, &total));

    blk_tables_release(nullptr);
    for (int k = 0; k < 200; ++k) {
        zitemtree* s = add_section(grid, "W", line += 10);
        s->header->stroke_width = 1.0f;
        rect(s, 0, 0, 1 + 0.5f * k, 5);  // every width its own outline
    }
    g = blk_grid_get();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->cells.size(), 199u);
}

// A numbering section "N5" that holds nothing (its extent is empty) still
// sets the number of the cells read after it; only its content is skipped.
// A stroked section with nothing in it is no cell.
TEST_F(BlankTest, AnEmptyNumberSectionStillNumbersTheCellsAfterIt)
{
    zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
    zitemtree* grid = add_section(frame, "GRID", 200);
    add_section(grid, "N5", 100);
    zitemtree* s = add_section(grid, "C", 200);
    s->header->stroke_width = 1.0f;
    rect(s, 0, 0, 20, 30);
    add_section(grid, "E", 300)->header->stroke_width = 1.0f;
    const zblkgrid* g = blk_grid_get();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->cells.size(), 1u);
    ASSERT_EQ(g->cells[0].positions.size(), 1u);
    EXPECT_EQ(g->cells[0].positions[0].number, 5);
}

// A 40 x 20 outline with corners of radius 3 drawn 2 wide, once
// counter-clockwise (left bends) under N7 and once clockwise (right bends):
// each straight's edge carries half of the corner arcs at its ends, the
// last straight only half of the arc before it (the arc closing the loop is
// in no edge), so the total is 96 + 3 quarter circles of radius 3. A
// second counter-clockwise occurrence under N8 shares the first cell.
TEST_F(BlankTest, RoundedOutlinesInBothSensesAndTheirEdges)
{
    const float q = 3.0f * 1.5707964f;  // quarter circle of radius 3
    auto arc = [&](zitemtree* s, int line, float x0, float y0, float x1, float y1, float cx, float cy, float sweep) {
        zitem* a = line_item(line, x0, y0, x1, y1);
        zgeomline_tag& g = item_as_line(a)->seg;
        g.centre = {cx, cy};
        g.radius = 3;
        g.sweep = sweep;
        g.length = q;
        itemtree_insert_item(d_, &a, s);
    };
    const float h = 1.5707964f;
    auto ccw = [&](zitemtree* s, float x, float y) {
        add_line(d_, s, 100, x + 3, y, x + 37, y);
        arc(s, 110, x + 37, y, x + 40, y + 3, x + 37, y + 3, h);
        add_line(d_, s, 200, x + 40, y + 3, x + 40, y + 17);
        arc(s, 210, x + 40, y + 17, x + 37, y + 20, x + 37, y + 17, h);
        add_line(d_, s, 300, x + 37, y + 20, x + 3, y + 20);
        arc(s, 310, x + 3, y + 20, x, y + 17, x + 3, y + 17, h);
        add_line(d_, s, 400, x, y + 17, x, y + 3);
        arc(s, 410, x, y + 3, x + 3, y, x + 3, y + 3, h);
    };
    zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
    zitemtree* grid = add_section(frame, "GRID", 200);
    add_line(d_, add_section(grid, "N7", 100), 100, 0, 0, 1, 0);
    zitemtree* a = add_section(grid, "A", 200);
    a->header->stroke_width = 2.0f;
    ccw(a, 100, 100);
    zitemtree* b = add_section(grid, "B", 300);
    b->header->stroke_width = 2.0f;
    add_line(d_, b, 100, 3, 20, 37, 20);
    arc(b, 110, 37, 20, 40, 17, 37, 17, -h);
    add_line(d_, b, 200, 40, 17, 40, 3);
    arc(b, 210, 40, 3, 37, 0, 37, 3, -h);
    add_line(d_, b, 300, 37, 0, 3, 0);
    add_line(d_, add_section(grid, "N8", 400), 100, 0, 0, 1, 0);
    zitemtree* c = add_section(grid, "C", 500);
    c->header->stroke_width = 2.0f;
    ccw(c, 300, -50);
    zitemtree* thin = add_section(grid, "D", 600);   // no stroke width: no cell
    add_line(d_, thin, 100, 0, 0, 5, 0);
    add_line(d_, thin, 200, 5, 0, 5, 5);

    const zblkgrid* g = blk_grid_get();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->cells.size(), 2u);
    const zblkcell& left = g->cells[0];
    ASSERT_EQ(left.positions.size(), 2u);
    EXPECT_EQ(left.positions[0].number, 7);
    EXPECT_EQ(left.positions[1].number, 8);
    EXPECT_EQ(left.positions[1].x1, 303.0f);
    EXPECT_EQ(left.positions[1].y2, -50.0f);
    ASSERT_EQ(left.edges.size(), 4u);
    struct Want {
        float length, straight, turn, radius, dx, dy;
    };
    const Want want[] = {{34 + q / 2, 34, h, 2, 3, 3},
                         {14 + q, 14, h, 2, -3, 3},
                         {34 + q, 34, h, 2, -3, -3},
                         {14 + q / 2, 14, -1, 0, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        const zblkedge& e = left.edges[i];
        EXPECT_NEAR(e.length, want[i].length, 1e-4) << i;
        EXPECT_NEAR(e.straight, want[i].straight, 1e-4) << i;
        EXPECT_NEAR(e.turn, want[i].turn, 1e-5) << i;
        EXPECT_NEAR(e.radius, want[i].radius, 1e-5) << i;
        EXPECT_NEAR(e.dx, want[i].dx, 1e-4) << i;
        EXPECT_NEAR(e.dy, want[i].dy, 1e-4) << i;
    }
    EXPECT_NEAR(left.width, 40, 1e-4);
    EXPECT_NEAR(left.height, 20, 1e-4);
    EXPECT_NEAR(left.dx, 17, 1e-4);  // centre (120, 110) less the first start (103, 100)
    EXPECT_NEAR(left.dy, 10, 1e-4);
    EXPECT_EQ(left.angle, 0.0f);
    float length = 0;
    EXPECT_TRUE(blk_grid_len_total(g, 1, &length));
    EXPECT_NEAR(length, 96 + 3 * q, 1e-3);
    EXPECT_TRUE(blk_grid_len_to(g, 1, 3, &length));
    EXPECT_NEAR(length, 82 + 2.5f * q, 1e-3);
    EXPECT_FALSE(blk_grid_len_to(g, 1, 4, &length));   // the closing record
    EXPECT_FALSE(blk_grid_len_to(g, 1, 0, &length));
    EXPECT_FALSE(blk_grid_len_to(g, 1, 5, &length));
    EXPECT_TRUE(blk_grid_edge_straight(g, 1, 4, &length));
    EXPECT_EQ(length, 14.0f);
    EXPECT_FALSE(blk_grid_edge_straight(g, 3, 1, &length));

    const zblkcell& right = g->cells[1];   // right bends: 270 degrees
    ASSERT_EQ(right.edges.size(), 3u);
    EXPECT_EQ(right.positions.at(0).number, 7);
    EXPECT_NEAR(right.edges[0].turn, 3 * h, 1e-5);
    EXPECT_NEAR(right.edges[1].turn, 3 * h, 1e-5);
    EXPECT_NEAR(right.edges[0].radius, 2, 1e-5);
    EXPECT_NEAR(right.edges[2].length, 34 + q / 2, 1e-4);
    EXPECT_NEAR(right.angle, 0.0f, 1e-6);
}

// Tool-board sections count by class only strictly between 20100 and 20299;
// the content of a section with an empty extent is not counted.
TEST_F(BlankTest, ToolTableClassesAtTheirBounds)
{
    zitemtree* upper = add_section(d_->root, "BLKUTOOL", 2100);
    const int classes[] = {20100, 20101, 20298, 20299, 20298};
    int line = 100;
    for (int cls : classes)
        add_line(d_, add_section(upper, "C", line += 100, cls), 100, 0, 0, 10, 0);
    zitemtree* empty = add_section(upper, "E", line += 100, 20150);
    add_line(d_, add_section(empty, "C", 100, 20101), 100, 0, 0, 10, 0);
    empty->extent.xmin = 1e10f;   // an empty extent (its content is passed over)
    const zblktools* t = blk_tools_get();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, 3);
    EXPECT_EQ(t->classes[0], 20101);
    EXPECT_EQ(t->counts[0], 1);
    EXPECT_EQ(t->classes[1], 20298);
    EXPECT_EQ(t->counts[1], 2);
    EXPECT_EQ(t->classes[2], 20150);
    EXPECT_EQ(t->counts[2], 1);
}

// The tables are read with the classes 0..2 and 100 upwards: a section of
// class 3..99 is passed over with all it holds, in the tools and the grid.
TEST_F(BlankTest, SectionsOfClasses3To99AreNotRead)
{
    zitemtree* upper = add_section(d_->root, "BLKUTOOL", 2100);
    add_line(d_, add_section(upper, "C", 100, 20101), 100, 0, 0, 10, 0);
    zitemtree* aid = add_section(upper, "AID", 200, 50);
    add_line(d_, add_section(aid, "C", 100, 20101), 100, 0, 0, 10, 0);
    add_line(d_, add_section(upper, "D", 300, 3), 100, 0, 0, 10, 0);
    zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
    zitemtree* grid = add_section(frame, "GRID", 200);
    zitemtree* cell = add_section(grid, "B1", 100, 2);
    cell->header->stroke_width = 0.7f;
    rect(cell, 0, 0, 40, 20);
    zitemtree* note = add_section(grid, "M1", 200, 99);
    note->header->stroke_width = 0.7f;
    rect(note, 0, 0, 30, 30);
    zitemtree* wide = add_section(grid, "B2", 300, 100);
    wide->header->stroke_width = 0.7f;
    rect(wide, 0, 0, 60, 20);
    const zblktools* t = blk_tools_get();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, 1);
    EXPECT_EQ(t->counts[0], 1);
    const zblkgrid* g = blk_grid_get();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->cells.size(), 2u);
    EXPECT_NEAR(g->cells[0].width, 40, 1e-4);
    EXPECT_NEAR(g->cells[1].width, 60, 1e-4);
}

// Code 20100 names no cell; codes past the names read nothing.
TEST_F(BlankTest, CellNamesByCode)
{
    blanking();
    char text[4097] = "X";
    EXPECT_FALSE(blk_cell_name_by_code(d_, 20100, text));
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(blk_cell_name_by_code(d_, 20102, text));
    EXPECT_STREQ(text, "RIGHT");
    EXPECT_FALSE(blk_cell_name_by_code(d_, 20103, text));
    msgcode_clear();
    const zblkedge e = blk_grid_edge_new(12, 10, 1.5f, 2, 0.5f, -0.5f);
    EXPECT_EQ(e.length, 12);
    EXPECT_EQ(e.straight, 10);
    EXPECT_EQ(e.turn, 1.5f);
    EXPECT_EQ(e.radius, 2);
    EXPECT_EQ(e.dx, 0.5f);
    EXPECT_EQ(e.dy, -0.5f);
}

}  // namespace

// A left bend is positive; the last segment has no bend position; a shape
// index 0 leaves its argument; in an inch layout lengths and points are
// divided by the unit factor, the shape width is not.
TEST_F(BlankTest, LeftBendsLastSegmentsAndInchLayouts)
{
    blanking();
    EXPECT_EQ(builtin_call("BLKGRDEND", {1, 2, 7}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{-100, 200}));
    EXPECT_EQ(builtin_call("BLKGRDBANG", {2, 1}), OK);
    EXPECT_NEAR(reals().at(0), 90, 1e-3);
    EXPECT_EQ(builtin_call("BLKGRDNUMB", {2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    EXPECT_EQ(builtin_call("BLKGRDPOS", {2, 2}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKGRDNREQ", {0}), "UIDVAL");
    EXPECT_EQ(reals(), (std::vector<float>{0}));
    EXPECT_EQ(builtin_call("BLKBRDSIZY", {2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{0}));
    EXPECT_EQ(builtin_call("BLKCNCOUNT", {}, "left"), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    EXPECT_EQ(builtin_call("BLKGRDCNT", {-3}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    d_->unit = 25.4f;
    EXPECT_EQ(builtin_call("BLKGRDSLEN", {2, 2}), OK);
    EXPECT_NEAR(reals().at(0), 37 / 25.4, 1e-4);
    EXPECT_EQ(builtin_call("BLKGRDWID", {2}), OK);
    EXPECT_FLOAT_EQ(reals().at(0), 2);
    EXPECT_EQ(builtin_call("BLKFRMSIZE", {0}), OK);
    EXPECT_NEAR(reals().at(0), 400 / 25.4, 1e-4);
    EXPECT_NEAR(reals().at(1), 300 / 25.4, 1e-4);
    EXPECT_EQ(builtin_call("BLKGRDST", {1, 1, 0}), OK);
    EXPECT_NEAR(reals().at(0), -200 / 25.4, 1e-4);
    EXPECT_NEAR(reals().at(1), 100 / 25.4, 1e-4);
}

// The second shape, the second component and bar, truncated indexes, and an
// inch layout: points and sizes are divided by the unit, the stroke width
// is not.
TEST_F(BlankTest, SecondEntriesTruncatedIndexesAndInches)
{
    blanking();
    EXPECT_EQ(builtin_call("BLKCCOUNT", {2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    EXPECT_EQ(builtin_call("BLKCNCOUNT", {}, "left"), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    EXPECT_EQ(builtin_call("BLKCNAME", {2.9f}), OK);
    EXPECT_EQ(text(), "LEFT");
    EXPECT_EQ(builtin_call("BLKCNAME", {0}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKGRDCNT", {2.9f}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{3}));
    EXPECT_EQ(builtin_call("BLKGRDCNT", {-2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    EXPECT_EQ(builtin_call("BLKGRDLINE", {1.9f}), OK);
    EXPECT_EQ(text(), "#GRDLINE 1");
    EXPECT_EQ(builtin_call("BLKGRDLINE", {0}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKGRDNREQ", {2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    EXPECT_EQ(builtin_call("BLKGRDNUMB", {2}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    EXPECT_EQ(builtin_call("BLKGRDBID", {1, 1}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{1}));
    EXPECT_EQ(builtin_call("BLKGRDBID", {2, 1}), OK);   // read under N2
    EXPECT_EQ(reals(), (std::vector<float>{2}));
    EXPECT_EQ(builtin_call("BLKGRDBID", {2, 2}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKGRDBANG", {2, 1}), OK);  // a left turn
    EXPECT_NEAR(reals().at(0), 90, 1e-3);
    EXPECT_EQ(builtin_call("BLKGRDPOS", {2, 2}), "UIDVAL");  // the last segment
    EXPECT_EQ(builtin_call("BLKGRDST", {1, 0, 0}), "UIDVAL");
    EXPECT_EQ(builtin_call("BLKBRDSIZX", {1.7f}), OK);
    EXPECT_EQ(reals(), (std::vector<float>{508}));
    EXPECT_EQ(builtin_call("BLKBRDSIZY", {2}), OK);       // no upper board
    EXPECT_EQ(reals(), (std::vector<float>{0}));

    d_->unit = 25.4f;
    EXPECT_EQ(builtin_call("BLKGRDEND", {1, 2, 7}), OK);  // first straight of B2 ends at (100, 200)
    ASSERT_EQ(reals().size(), 2u);
    EXPECT_NEAR(reals()[0], -100 / 25.4, 1e-4);
    EXPECT_NEAR(reals()[1], 200 / 25.4, 1e-4);
    EXPECT_EQ(builtin_call("BLKFRMSIZE", {0}), OK);
    ASSERT_EQ(reals().size(), 2u);
    EXPECT_NEAR(reals()[0], 400 / 25.4, 1e-4);
    EXPECT_NEAR(reals()[1], 300 / 25.4, 1e-4);
    EXPECT_EQ(builtin_call("BLKGRDWID", {2}), OK);
    EXPECT_FLOAT_EQ(reals().at(0), 2);
    EXPECT_EQ(builtin_call("BLKGRDSLEN", {2, 2}), OK);
    EXPECT_NEAR(reals().at(0), 37 / 25.4, 1e-4);
    EXPECT_EQ(builtin_call("BLKGRDTLEN", {1}), OK);
    EXPECT_NEAR(reals().at(0), 200 / 25.4, 1e-4);
}
