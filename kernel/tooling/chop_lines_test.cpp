// The regular grid lines of a piece and the stages after them: keep-out
// intervals and positions, the lines a piece gets, vertices at crossings,
// cuts at die lines, bridges and pointage, and hooks at the sheet edge.

#include "kernel/tooling/chop_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/var_access.h"
#include "kernel/tooling/chop_cut.h"
#include "kernel/tooling/chop_grid.h"
#include "kernel/tooling/chop_marks.h"
#include "kernel/tooling/tooling_test_fixture.h"
#include "kernel/tooling/waste_region.h"

namespace {

class ChopLines : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->in_use = 1;
        sheet_ = add_section(d_->root, "SHEET", 20000);
        outline_add(d_, sheet_, 100, 100, 14, {{0, 0}, {400, 0}, {400, 200}, {0, 200}});
        add_section(d_->root, "STRIP", 20100);
        var_define(d_, "STRIP.");
        var_define(d_, "STRIP.GRID.");
        chop_params_default(&params_);
        chop_sheet_frame(d_, &frame_);
        chop_context_init(d_, &params_, &frame_, &ctx_);
        msgcode_clear();
    }
    void TearDown() override
    {
        chop_params_release(&params_);
        LayoutTest::TearDown();
    }
    static zcontour* line(float x0, float y0, float x1, float y1, zcontour** list)
    {
        zcontour* c = contour_new();
        const zcoord_tag p{x0, y0}, q{x1, y1};
        c->items = item_new_line_typed(&p, &q, CHOP_GRID_TYPE, 0);
        contourlist_append(c, list);
        return c;
    }
    // A piece: the closed rectangle of frame lines.
    static zwasteregion* piece(float x0, float y0, float x1, float y1)
    {
        zwasteregion* r = wasteregion_new();
        const zcoord_tag a{x0, y0}, b{x1, y0}, c{x1, y1}, d{x0, y1};
        for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, d}, std::pair{d, a}})
            itemlist_append(&r->outline, item_new_line_typed(&p, &q, 1, 0));
        itemlist_extent(r->outline, &r->box);
        return r;
    }
    // The x of the vertical lines (y of the horizontal ones) a piece gets.
    std::vector<float> positions(zwasteregion* p, bool vertical)
    {
        zcontour* lines = pieces_grid_lines(&ctx_, p);
        std::vector<float> out;
        for (zcontour* c = lines; c; c = c->next) {
            const zgeomline_tag& s = item_as_line(c->items)->seg;
            if ((std::fabs(s.start.x - s.end.x) < 0.01f) == vertical)
                out.push_back(vertical ? s.start.x : s.start.y);
        }
        contourlist_free(&lines);
        return out;
    }
    zitemtree* sheet_ = nullptr;
    zchopparams params_{};
    zchopframe frame_{};
    zchopctx ctx_{};
};

TEST_F(ChopLines, CellCountsFollowTheWidthAndDieLines)
{
    // 100 wide: one line in the middle; 200 wide: thirds (nx 3).
    zwasteregion* p = piece(100, 50, 200, 100);
    EXPECT_EQ(positions(p, true), (std::vector<float>{150}));
    wasteregion_free(&p);
    p = piece(100, 50, 300, 100);
    const auto thirds = positions(p, true);
    ASSERT_EQ(thirds.size(), 2u);
    EXPECT_NEAR(thirds[0], 100 + 200.0f / 3, 0.01f);
    EXPECT_NEAR(thirds[1], 100 + 400.0f / 3, 0.01f);

    // A vertical die line near a third: nx 4, the lines keep clear of it.
    const zcoord_tag a{170, 60}, b{170, 90};
    params_.die_lines = item_new_line_typed(&a, &b, CHOP_DIE_TYPE, 0);
    const auto quarters = positions(p, true);
    EXPECT_EQ(quarters.size(), 3u);
    for (float x : quarters)
        EXPECT_GE(std::fabs(x - 170), 6.35f - 0.01f) << x;
    wasteregion_free(&p);
}

TEST_F(ChopLines, PositionsMoveOutOfKeepOutsOrGo)
{
    zkeepout list[KEEPOUT_MAX];
    int n = 0;
    ASSERT_TRUE(keepout_insert(0, 300, 10, 1, 100, 100, false, list, &n));   // 90 .. 110
    ASSERT_EQ(n, 1);
    EXPECT_FLOAT_EQ(list[0].lo, 90);
    EXPECT_FLOAT_EQ(list[0].hi, 110);
    float pos[GRID_POS_MAX];
    int m = 0;
    EXPECT_TRUE(grid_pos_snap(20, list, n, 107, pos, &m));   // 3 from the end: moves there
    EXPECT_TRUE(grid_pos_snap(20, list, n, 50, pos, &m));    // outside: stays
    EXPECT_TRUE(grid_pos_snap(40, list, n, 100, pos, &m));   // 10 deep, 0.49 x 40 = 19.6: moves to 90
    EXPECT_TRUE(grid_pos_snap(20, list, n, 100.5f, pos, &m));   // 9.5 deep, limit 9.8... moves to 110
    EXPECT_TRUE(grid_pos_snap(10, list, n, 100, pos, &m));   // 10 deep, limit 4.9: dropped
    ASSERT_EQ(m, 4);
    EXPECT_FLOAT_EQ(pos[0], 110);
    EXPECT_FLOAT_EQ(pos[1], 50);
    EXPECT_FLOAT_EQ(pos[2], 90);
    EXPECT_FLOAT_EQ(pos[3], 110);

    // Intervals touching within 0.005 merge only when their features differ.
    n = 0;
    keepout_insert(0, 300, 5, 1, 10, 10, true, list, &n);    // 5 .. 10, feature 10
    keepout_insert(0, 300, 5, 1, 10, 15, false, list, &n);   // 10 .. 20 (5 .. 20 exact end), feature 10
    EXPECT_EQ(n, 1);

    // A full list refuses the next interval.
    n = 0;
    for (int k = 0; k < KEEPOUT_MAX; ++k)
        ASSERT_TRUE(keepout_insert(0, 1e6f, 1, 1, 10.0f * static_cast<float>(k), 10.0f * static_cast<float>(k),
                                   true, list, &n));
    EXPECT_FALSE(keepout_insert(0, 1e6f, 1, 1, 5000, 5000, true, list, &n));
}

// A piece whose closed outline of type-1 lines runs through the points.
zwasteregion* polygon(std::initializer_list<zcoord_tag> pts)
{
    const std::vector<zcoord_tag> v(pts);
    zwasteregion* r = wasteregion_new();
    for (size_t i = 0; i < v.size(); ++i)
        itemlist_append(&r->outline, item_new_line_typed(&v[i], &v[(i + 1) % v.size()], 1, 0));
    itemlist_extent(r->outline, &r->box);
    return r;
}

float total_length(const zcontour* lines)
{
    float sum = 0;
    for (const zcontour* c = lines; c; c = c->next)
        sum += itemlist_length(c->items);
    return sum;
}

TEST_F(ChopLines, ShallowEndsAreCutBackAndAlignedOnTheOtherLine)
{
    // The left side leans 30 degrees off the vertical. The line at x 20 runs
    // down into it and is cut back to the horizontal line at 70, 2.68 from
    // that line's end, then moved to meet it a corner offset (6.35) from that
    // end. The line at 150 meets the bottom square-on and keeps its end.
    const float lean = 100.0f / std::sqrt(3.0f);
    zwasteregion* p = polygon({{lean, 0}, {200, 0}, {200, 100}, {0, 100}});
    zcontour* lines = nullptr;
    zcontour* left = line(20, 100, 20, 100 - 20 * std::sqrt(3.0f), &lines);
    zcontour* square = line(150, 100, 150, 0, &lines);
    const float m0 = 30.0f / std::sqrt(3.0f);   // where the line at 70 meets the lean
    zcontour* across = line(m0, 70, 200, 70, &lines);
    grid_ends_trim(&ctx_, p->outline, lines);
    ASSERT_EQ(contourlist_count(lines), 3);
    const zgeomline_tag& l = item_as_line(left->items)->seg;
    EXPECT_NEAR(l.end.y, 70, 1e-3f);
    EXPECT_NEAR(l.start.y, 100, 1e-3f);
    EXPECT_NEAR(l.start.x, m0 + 6.35f, 1e-3f);
    EXPECT_NEAR(l.end.x, m0 + 6.35f, 1e-3f);
    EXPECT_EQ(across->state, 1);   // marked as aligned onto
    EXPECT_NEAR(item_as_line(square->items)->seg.end.y, 0, 1e-4f);
    EXPECT_NEAR(item_as_line(across->items)->seg.start.x, m0, 1e-3f);
    contourlist_free(&lines);
    wasteregion_free(&p);

    // Slanted end pieces go from one end only, and only when not axis-parallel.
    struct Case {
        std::vector<zcoord_tag> pts;
        size_t left;
        float first_x;
    } cases[] = {
        {{{0, 0}, {4, 4}, {4, 50}, {0, 54}}, 2, 4},   // slanted both ends: the first goes
        {{{0, 0}, {0, 4}, {0, 50}, {4, 54}}, 2, 0},   // straight first: the last goes
        {{{0, 0}, {0, 50}}, 1, 0},                    // one item stays
    };
    for (const Case& c : cases) {
        zitem* chain = nullptr;
        for (size_t k = 0; k + 1 < c.pts.size(); ++k)
            itemlist_append(&chain, item_new_line_typed(&c.pts[k], &c.pts[k + 1], CHOP_GRID_TYPE, 0));
        zitem* bare = chain_without_slants(chain, 6.35f);
        EXPECT_EQ(static_cast<size_t>(itemlist_count(bare)), c.left);
        EXPECT_FLOAT_EQ(item_start_point_val(bare).x, c.first_x);
        itemlist_free(&bare);
        itemlist_free(&chain);
    }
}

// A piece bounded on one side by a seam whose twin lies in another piece
// keeps its lines: the seam closes its outline.
TEST_F(ChopLines, SeamToAnotherPieceBoundsTheLines)
{
    zwasteregion* p = polygon({{0, 0}, {100, 0}, {100, 150}, {0, 150}});
    p->outline->link->link->type = 98;   // the top, from (100, 150) to (0, 150)
    EXPECT_EQ(positions(p, true), (std::vector<float>{50}));
    EXPECT_EQ(positions(p, false), (std::vector<float>{75}));
    wasteregion_free(&p);
}

TEST_F(ChopLines, SmallCornerCellMergesAcrossItsLongestGridSide)
{
    struct Case {
        float w, h, vx, hy;   // piece, vertical and horizontal line
        float total;          // grid length after the merge
        float v_end;          // where the vertical line ends
    } cases[] = {
        {80, 82, 60, 60, 140, 60},     // 20 x 22 corner cell: the vertical piece goes
        {80, 80, 60, 60, 140, -1},     // 20 x 20: one of its sides goes
        {120, 82, 100, 60, 202, 82},   // the union would be too wide: stays
    };
    for (const Case& c : cases) {
        zwasteregion* p = piece(0, 0, c.w, c.h);
        zcontour* lines = nullptr;
        zcontour* v = line(c.vx, 0, c.vx, c.h, &lines);
        line(0, c.hy, c.w, c.hy, &lines);
        grid_cells_merge(&ctx_, p->outline, &lines);
        EXPECT_NEAR(total_length(lines), c.total, 1e-3f) << c.w << " x " << c.h;
        EXPECT_EQ(contourlist_count(lines), 2);
        if (c.v_end > 0) {
            ASSERT_EQ(lines, v);
            EXPECT_NEAR(item_end_point_val(chain_last(v->items)).y, c.v_end, 1e-3f) << c.w;
        }
        contourlist_free(&lines);
        wasteregion_free(&p);
    }
}

TEST_F(ChopLines, CrossingsGiveVerticesAndDieLinesCut)
{
    zcontour* chop = nullptr;
    line(0, 50, 300, 50, &chop);
    zcontour* grid = nullptr;
    for (float x : {50.0f, 150.0f, 250.0f})
        line(x, 0, x, 100, &grid);
    line(299.8f, 0, 299.8f, 100, &grid);   // within 0.5 of the chop line's end: no vertex
    grid_split_at_crossings(grid, chop);
    EXPECT_EQ(contourlist_count(chop), 1);
    EXPECT_EQ(itemlist_count(chop->items), 4);

    const zcoord_tag a{0, 20}, b{300, 20};
    params_.die_lines = item_new_line_typed(&a, &b, CHOP_DIE_TYPE, 0);
    grid_split_at_die_lines(&ctx_, grid);
    EXPECT_EQ(contourlist_count(grid), 8);
    contourlist_free(&chop);
    contourlist_free(&grid);
}

TEST_F(ChopLines, BridgesAndPointageFromTheStripVariables)
{
    struct Case {
        float nbri, wbri, poi;   // NAN: undefined
        int count;               // bridges on the 100 long item
        int pointage;
    } cases[] = {{1, 0, NAN, 0, 2}, {1, 5, 1.5f, 1, 255}, {1, 5, 3.7f, 1, 3}, {NAN, 5, INFINITY, -1, 2}};
    for (const Case& c : cases) {
        var_delete(d_, "STRIP.NBRI");
        var_delete(d_, "STRIP.WBRI");
        var_delete(d_, "STRIP.POI");
        if (!std::isnan(c.nbri))
            var_set_real(d_, "STRIP.NBRI", c.nbri);
        if (!std::isnan(c.wbri))
            var_set_real(d_, "STRIP.WBRI", c.wbri);
        if (!std::isnan(c.poi))
            var_set_real(d_, "STRIP.POI", c.poi);
        msgcode_clear();
        zcontour* lines = nullptr;
        line(0, 0, 100, 0, &lines);
        line(0, 10, 5, 10, &lines);   // too short for bridges
        grid_bridges_set(&ctx_, lines);
        const zbridgepattern* b = item_as_line(lines->items)->bridges;
        if (c.count == 0) {
            EXPECT_TRUE(b == nullptr || b->kind == 0 || b->count == 0) << c.nbri;
        } else if (c.count > 0) {
            EXPECT_TRUE(b != nullptr && b->kind == 1 && b->count == c.count) << c.wbri;
        }
        EXPECT_EQ(item_as_line(lines->next->items)->bridges, nullptr);
        EXPECT_EQ(lines->items->pointage, c.pointage) << c.poi;
        EXPECT_EQ(lines->next->items->pointage, c.pointage);
        contourlist_free(&lines);
    }
}

TEST_F(ChopLines, HooksAtTheSheetEdge)
{
    struct Case {
        float x0, y0, x1, y1;
        int items;   // after the stage
    } cases[] = {
        {100, 50, 100, 150, 1},   // no end on the edge
        {100, 0, 100, 200, 1},    // both ends on it
        {100, 100, 100, 0, 1},    // placement 0, running down: none
        {100, 100, 100, 200, 3},  // running up: line, fillet and hook
    };
    var_set_real(d_, "STRIP.HKLEN", 6);
    var_set_real(d_, "STRIP.HKRAD", 2);
    for (const Case& c : cases) {
        zcontour* lines = nullptr;
        line(c.x0, c.y0, c.x1, c.y1, &lines);
        grid_hooks_add(&ctx_, lines);
        EXPECT_EQ(itemlist_count(lines->items), c.items) << c.y0 << " " << c.y1;
        contourlist_free(&lines);
    }

    // Radius not below the length: a square hook.
    zcontour* lines = nullptr;
    line(0, 0, 10, 0, &lines);
    hook_add(3, 3, 1, 0, lines->items);
    ASSERT_EQ(itemlist_count(lines->items), 2);
    const zgeomline_tag& h = item_as_line(lines->items->link)->seg;
    EXPECT_NEAR(h.end.x, 10, 1e-4f);
    EXPECT_NEAR(h.end.y, -3, 1e-4f);   // side 1: right of travel
    contourlist_free(&lines);
    lines = nullptr;
    line(0, 0, 10, 0, &lines);
    hook_add(0, 0, 1, 0, lines->items);
    EXPECT_EQ(itemlist_count(lines->items), 1);
    contourlist_free(&lines);
}

TEST_F(ChopLines, SingleLinesCutToAStandardLengthGetTheGridHook)
{
    // The frame lies 40 beyond the sheet's top: a 41 long line running out
    // there is cut to 38.1 and gets the 6.35 hook with radius 3.175.
    frame_.ymax = 240;
    var_set_real(d_, "STRIP.GRID.USE2", 1);
    chop_params_variables(d_, &params_);
    zcontour* lines = nullptr;
    line(100, 199, 100, 240, &lines);
    grid_hooks_add(&ctx_, lines);
    ASSERT_EQ(itemlist_count(lines->items), 3);
    const zgeomline_tag& main = item_as_line(lines->items)->seg;
    const zgeomline_tag& hook = item_as_line(lines->items->link->link)->seg;
    EXPECT_NEAR(main.start.y, 199, 1e-3f);
    EXPECT_NEAR(main.length + 3.175f, 38.1f, 1e-3f);   // the fillet takes the last 3.175
    EXPECT_NEAR(hook.end.x, 100 + 6.35f, 1e-3f);        // on the right
    EXPECT_NEAR(hook.end.y, 199 + 38.1f, 1e-3f);
    contourlist_free(&lines);
}

TEST_F(ChopLines, StaggerAlternatesAlongALineAndBetweenColumns)
{
    params_.stagger = 3;
    zcontour* lines = nullptr;
    for (float x : {100.0f, 200.0f})
        line(x, 0, x, 200, &lines);
    for (float y : {50.0f, 100.0f, 150.0f})
        line(0, y, 300, y, &lines);
    EXPECT_TRUE(grid_stagger(&ctx_, lines));
    const std::vector<float> expect[2] = {{97, 103, 97}, {203, 197, 203}};
    int col = 0;
    for (zcontour* v = lines; col < 2; v = v->next, ++col) {
        ASSERT_EQ(itemlist_count(v->items), 4);
        std::vector<float> joints;
        for (zitem* it = v->items; it->link; it = it->link) {
            joints.push_back(item_as_line(it)->seg.end.x);
            EXPECT_FLOAT_EQ(item_as_line(it)->seg.end.x, item_as_line(it->link)->seg.start.x);
        }
        ASSERT_EQ(joints.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(joints[k], expect[col][k], 1e-3f) << col << " " << k;
    }
    // Horizontal lines stay straight.
    EXPECT_EQ(itemlist_count(lines->next->next->items), 1);
    contourlist_free(&lines);

    // More levels than the list holds: refused, nothing changed.
    line(100, 0, 100, 400, &lines);
    for (int k = 0; k < 200; ++k)
        line(0, 1 + 1.5f * static_cast<float>(k), 300, 1 + 1.5f * static_cast<float>(k), &lines);
    EXPECT_FALSE(grid_stagger(&ctx_, lines));
    EXPECT_EQ(itemlist_count(lines->items), 1);
    contourlist_free(&lines);
}

TEST_F(ChopLines, StaggerOfAnInchDocumentIsItsLengthInMillimetres)
{
    // "AT 0 0 0.1" in a document of unit factor 25.4 gives the stagger length
    // 2.54 (mm, like the grid): the crossings move by 2.54, not by 0.1.
    d_->unit = 25.4f;
    params_.stagger = 2.54f;
    zcontour* lines = nullptr;
    line(100, 0, 100, 200, &lines);
    for (float y : {50.0f, 100.0f, 150.0f})
        line(0, y, 300, y, &lines);
    EXPECT_TRUE(grid_stagger(&ctx_, lines));
    std::vector<float> joints;
    for (zitem* it = lines->items; it->link; it = it->link)
        joints.push_back(item_as_line(it)->seg.end.x);
    ASSERT_EQ(joints.size(), 3u);
    EXPECT_NEAR(joints[0], 97.46f, 1e-3f);
    EXPECT_NEAR(joints[1], 102.54f, 1e-3f);
    EXPECT_NEAR(joints[2], 97.46f, 1e-3f);
    contourlist_free(&lines);
}

TEST_F(ChopLines, StaggeredEndPieceRunningOutOfTheSheetKeepsItsSlope)
{
    // Stagger 5 on a line from (100, -10), below the sheet, to (100, 180),
    // crossed at y1, 100 and 150: the first point moves to 95 (level 1,
    // column 1), the second to 105; the third stays (the piece after it is
    // 30 long, not above 38.095). The first end piece crosses the sheet's
    // bottom at y 0: with y1 = 50, dy = 50 > 0.6 x 76.2 and its end x
    // becomes 95 + 60 x 5 / 50 = 101; with y1 = 40, dy = 40 and it stays.
    params_.stagger = 5;
    for (auto [y1, end_x] : {std::pair{50.0f, 101.0f}, std::pair{40.0f, 100.0f}}) {
        zcontour* lines = nullptr;
        line(100, -10, 100, 180, &lines);
        for (float y : {y1, 100.0f, 150.0f})
            line(0, y, 300, y, &lines);
        EXPECT_TRUE(grid_stagger(&ctx_, lines));
        std::vector<zcoord_tag> joints;
        for (zitem* it = lines->items; it; it = it->link)
            joints.push_back(item_as_line(it)->seg.start);
        ASSERT_EQ(joints.size(), 4u) << y1;
        const zcoord_tag want[4] = {{end_x, -10}, {95, y1}, {105, 100}, {100, 150}};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(joints[k].x, want[k].x, 1e-3f) << y1 << " " << k;
            EXPECT_NEAR(joints[k].y, want[k].y, 1e-3f) << y1 << " " << k;
        }
        contourlist_free(&lines);
    }
}

}  // namespace

namespace {

// A die arc that crosses one grid line twice cuts it at both crossings,
// whichever way the arc runs: the line 0..100 on y 0 and an arc of radius 20
// about (50, -5) give three lines, split at 50 -+ 19.365.
TEST_F(ChopLines, DieArcCrossingTwiceCutsAtBothCrossings)
{
    for (bool reversed : {false, true}) {
        zcontour* grid = nullptr;
        line(0, 0, 100, 0, &grid);
        // The upper half of the circle, counter-clockwise from (70, -5) or
        // clockwise from (30, -5).
        const zcoord_tag a{0, 0}, b{1, 0};
        params_.die_lines = item_new_line_typed(&a, &b, CHOP_DIE_TYPE, 0);
        zgeomline_tag& arc = item_as_line(params_.die_lines)->seg;
        arc.radius = 20;
        arc.centre = {50, -5};
        arc.start = reversed ? zcoord_tag{30, -5} : zcoord_tag{70, -5};
        arc.end = reversed ? zcoord_tag{70, -5} : zcoord_tag{30, -5};
        arc.sweep = reversed ? -3.14159265f : 3.14159265f;
        arc.length = 20 * 3.14159265f;
        grid_split_at_die_lines(&ctx_, grid);
        std::vector<std::pair<float, float>> spans;
        for (zcontour* c = grid; c; c = c->next) {
            zcoord_tag s{}, e{};
            chain_end_points(c->items, &s, &e);
            spans.push_back({std::min(s.x, e.x), std::max(s.x, e.x)});
        }
        std::sort(spans.begin(), spans.end());
        ASSERT_EQ(spans.size(), 3u) << reversed;
        EXPECT_NEAR(spans[0].second, 30.635f, 1e-3f);
        EXPECT_NEAR(spans[1].first, 30.635f, 1e-3f);
        EXPECT_NEAR(spans[1].second, 69.365f, 1e-3f);
        EXPECT_NEAR(spans[2].first, 69.365f, 1e-3f);
        itemlist_free(&params_.die_lines);
        contourlist_free(&grid);
    }
}

// Vertices only strictly past 0.5 from an item's ends; bridges only on items
// longer than max(2 w - 0.005, slant length), w in the document's unit.
TEST_F(ChopLines, CrossingClearanceAndBridgeLengthBoundaries)
{
    struct {
        float x;   // the crossing grid line on a chop line 0..64
        int items;
    } crossings[] = {{0.5f, 1}, {0.6f, 2}, {63.5f, 1}, {63.4f, 2}};
    for (auto c : crossings) {
        zcontour* chop = nullptr;
        line(0, 50, 64, 50, &chop);
        zcontour* grid = nullptr;
        line(c.x, 0, c.x, 100, &grid);
        grid_split_at_crossings(grid, chop);
        EXPECT_EQ(itemlist_count(chop->items), c.items) << c.x;
        contourlist_free(&chop);
        contourlist_free(&grid);
    }
    struct {
        float unit, wbri, slant, length;
        bool bridged;
    } bridges[] = {
        {1, 5, 0, 9.995f, false}, {1, 5, 0, 10.01f, true},        // m = 9.995
        {1, 5, 20, 15, false},    {1, 5, 20, 20.01f, true},       // m = slant 20
        {25.4f, 0.25f, 0, 12.69f, false}, {25.4f, 0.25f, 0, 12.71f, true},   // 0.25 in = 6.35: m = 12.695
    };
    for (auto b : bridges) {
        d_->unit = b.unit;
        params_.slant = b.slant;
        var_delete(d_, "STRIP.NBRI");
        var_set_real(d_, "STRIP.NBRI", 1);
        var_set_real(d_, "STRIP.WBRI", b.wbri);
        msgcode_clear();
        zcontour* lines = nullptr;
        line(0, 0, b.length, 0, &lines);
        grid_bridges_set(&ctx_, lines);
        const zbridgepattern* p = item_as_line(lines->items)->bridges;
        EXPECT_EQ(p != nullptr && p->kind == 1 && p->count == 1, b.bridged) << b.length;
        contourlist_free(&lines);
    }
}

}   // namespace

namespace {

// The end of a line from (10, 50) to (190, 50) lies on an outline line through
// (10, 50) at angle a; a line at x 20 from (20, 0) to (20, 53) crosses it 3
// from its own end (m = 12.7). The end is cut back to x 20 only when
// |cos a| > 0.7072: not at 45 or 135 degrees (0.70711), at 44 and 136 it is.
TEST_F(ChopLines, EndTrimAngleLimitOnBothSidesOfTheOutline)
{
    struct {
        float degrees;
        float start_x;
    } cases[] = {{45, 10}, {44, 20}, {135, 10}, {136, 20}, {90, 10}};
    for (auto c : cases) {
        const float r = c.degrees * 3.14159265f / 180.0f;
        const zcoord_tag o0{10 - 100 * std::cos(r), 50 - 100 * std::sin(r)}, o1{10 + 100 * std::cos(r), 50 + 100 * std::sin(r)};
        zitem* outline = item_new_line_typed(&o0, &o1, 14, 0);
        zcontour* lines = nullptr;
        zcontour* l = line(10, 50, 190, 50, &lines);
        line(20, 0, 20, 53, &lines);
        grid_ends_trim(&ctx_, outline, lines);
        const zgeomline_tag& s = item_as_line(l->items)->seg;
        EXPECT_NEAR(s.start.x, c.start_x, 1e-3f) << c.degrees;
        EXPECT_NEAR(s.start.y, 50, 1e-3f) << c.degrees;
        EXPECT_NEAR(s.end.x, 190, 1e-3f) << c.degrees;
        contourlist_free(&lines);
        itemlist_free(&outline);
    }
}

}   // namespace

namespace {

// The cells right of a vertical line at x 50 (26 x 40, below 0.35 x 152.4 but
// not tiny) merge across their longest grid side only when the union stays
// within the neighbour's size or a step (76.2 + 0.005): a piece 76 x 80 loses
// the whole vertical line and keeps the horizontal one at y 40 (the two
// 76 x 40 halves would be 80 high); one 76.3 wide keeps both.
TEST_F(ChopLines, SmallCellThatIsNotTinyMergesWithinAStep)
{
    struct {
        float w;
        int lines;
    } cases[] = {{76, 1}, {76.3f, 2}};
    for (auto c : cases) {
        zwasteregion* p = piece(0, 0, c.w, 80);
        zcontour* lines = nullptr;
        line(50, 0, 50, 80, &lines);
        zcontour* h = line(0, 40, c.w, 40, &lines);
        grid_cells_merge(&ctx_, p->outline, &lines);
        EXPECT_EQ(contourlist_count(lines), c.lines) << c.w;
        if (c.lines == 1) {
            EXPECT_EQ(lines, h);
        }
        EXPECT_NEAR(total_length(lines), c.lines == 1 ? c.w : c.w + 80, 1e-3f) << c.w;
        contourlist_free(&lines);
        wasteregion_free(&p);
    }
}

}   // namespace

namespace {

// Lines that do not come vertical first are left as they are.
TEST_F(ChopLines, StaggerOfLinesOutOfOrderDoesNothing)
{
    params_.stagger = 5;
    zcontour* lines = nullptr;
    line(0, 100, 300, 100, &lines);
    zcontour* v = line(100, 0, 100, 200, &lines);
    EXPECT_TRUE(grid_stagger(&ctx_, lines));
    EXPECT_EQ(itemlist_count(v->items), 1);
    EXPECT_NEAR(item_as_line(v->items)->seg.start.x, 100, 1e-4f);
    EXPECT_NEAR(item_as_line(v->items)->seg.end.x, 100, 1e-4f);
    contourlist_free(&lines);
}

}   // namespace
