// Filled regions cut at a window: the window itself when the region covers
// it, border lines closing a region that crosses the border (also round a
// corner), a region inside kept whole, the border line codes, and the
// border positions with their two tolerances.

#include "kernel/output/window_fill.h"

#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/lang/command_tables.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"

namespace {

class WindowFillTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override
    {
        scan_ = new zscandata{};
        scan_->window = {0, 20, 0, 10};   // xmin, xmax, ymin, ymax
    }
    void TearDown() override
    {
        itemlist_free(&chain_);
        delete scan_;
    }
    void square(float x0, float y0, float x1, float y1)
    {
        const zcoord_tag p[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 4; ++i)
            itemlist_concat(item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 0), &chain_);
    }
    // The "P" sections of the result: name and the items of each.
    struct loop {
        std::string name;
        std::vector<zitem*> items;
    };
    std::vector<loop> loops() const
    {
        std::vector<loop> out;
        for (zitem* it = chain_; it; it = it->link) {
            if (it->kind == TSECTION) {
                EXPECT_EQ(item_as_section(it)->stroke, WINFILL_LOOP_STROKE);
                EXPECT_EQ(it->sclass, 1000);
                out.push_back({std::string(item_as_section(it)->name, 2), {}});
            } else if (it->kind == TLINE && !out.empty()) {
                out.back().items.push_back(it);
            }
        }
        return out;
    }
    static double area(const std::vector<zitem*>& items)
    {
        zitem* copy = nullptr;
        for (zitem* it : items)
            itemlist_concat(item_copy(it), &copy);
        const double a = path_signed_area(copy);
        itemlist_free(&copy);
        return a;
    }
    zscandata* scan_ = nullptr;
    zitem* chain_ = nullptr;
};

TEST_F(WindowFillTest, AFilledSquareOverTheWindowGivesTheWindowAsP1)
{
    square(-5, -5, 25, 15);
    winfill_run_list(nullptr, scan_, &chain_);
    const auto l = loops();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].name, "P1");
    ASSERT_EQ(l[0].items.size(), 4u);
    EXPECT_NEAR(area(l[0].items), 200, 1e-3);
    for (zitem* it : l[0].items) {
        EXPECT_EQ(it->type, 215);
        EXPECT_EQ(it->line, WINFILL_BORDER_LINE);
    }
}

TEST_F(WindowFillTest, RegionsCrossingTheBorderAreClosedAlongIt)
{
    const struct {
        const char* what;
        float x0, y0, x1, y1;
        double area;
        size_t border_lines;
    } cases[] = {
        {"crosses the left side", -5, 2, 5, 8, 30, 1},
        {"covers the lower left corner", -5, -5, 4, 3, 12, 2},
        {"lies inside", 2, 2, 6, 6, 16, 0},
        {"crosses both sides", -5, 2, 25, 8, 120, 2},
    };
    for (const auto& c : cases) {
        itemlist_free(&chain_);
        square(c.x0, c.y0, c.x1, c.y1);
        winfill_run_list(nullptr, scan_, &chain_);
        const auto l = loops();
        ASSERT_EQ(l.size(), 1u) << c.what;
        EXPECT_NEAR(area(l[0].items), c.area, 1e-3) << c.what;
        size_t border = 0;
        for (zitem* it : l[0].items)
            border += it->line == WINFILL_BORDER_LINE ? 1 : 0;
        EXPECT_EQ(border, c.border_lines) << c.what;
    }
}

TEST_F(WindowFillTest, ACircleCrossingTheLeftSideKeepsItsArcAndOneBorderLine)
{
    zitem* c = nullptr;
    item_new(&c, TLINE);
    seg_full_circle(&item_as_line(c)->seg, 0, 5, 3);
    c->type = 1;
    chain_ = c;
    winfill_run_list(nullptr, scan_, &chain_);
    const auto l = loops();
    ASSERT_EQ(l.size(), 1u);
    size_t arcs = 0, border = 0;
    for (zitem* it : l[0].items) {
        arcs += item_as_line(it)->seg.radius > 0 ? 1 : 0;
        border += it->line == WINFILL_BORDER_LINE ? 1 : 0;
    }
    EXPECT_GE(arcs, 1u);
    EXPECT_EQ(border, 1u);
    EXPECT_NEAR(area(l[0].items), M_PI * 9 / 2, 1e-2);
}

TEST_F(WindowFillTest, AClockwiseRegionInsideTheWindowComesOutCounterClockwise)
{
    // Drawn clockwise, wholly inside and not covering the window: the loop
    // needs a run of four corners, which against a region that does not
    // cover the window is no run at all with the loop reversed.
    const zcoord_tag p[4] = {{2, 2}, {2, 6}, {6, 6}, {6, 2}};
    for (int i = 0; i < 4; ++i)
        itemlist_concat(item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 0), &chain_);
    winfill_run_list(nullptr, scan_, &chain_);
    const auto l = loops();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].items.size(), 4u);
    EXPECT_NEAR(area(l[0].items), 16, 1e-3);
}

TEST_F(WindowFillTest, AClockwiseRegionOverACornerIsClosedTheOtherWayRound)
{
    // Drawn clockwise over the lower left corner: the piece inside runs from
    // (0, 3) on the left side to (4, 0) on the bottom, three corners on
    // counter-clockwise. The region does not cover the window, so the run
    // goes the other way, through the corner (0, 0) alone, and the loop is
    // reversed: area 4 x 3 = 12 with two border lines.
    const zcoord_tag p[4] = {{-5, -5}, {-5, 3}, {4, 3}, {4, -5}};
    for (int i = 0; i < 4; ++i)
        itemlist_concat(item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 0), &chain_);
    winfill_run_list(nullptr, scan_, &chain_);
    const auto l = loops();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NEAR(area(l[0].items), 12, 1e-3);
    size_t border = 0;
    for (zitem* it : l[0].items)
        border += it->line == WINFILL_BORDER_LINE ? 1 : 0;
    EXPECT_EQ(border, 2u);
}

TEST_F(WindowFillTest, AHoleOfARegionCrossingTheBorderStaysAHole)
{
    // The region (-5, 2)-(15, 8) crosses the left side; its hole (5, 4)-(8, 6)
    // runs clockwise: the region inside the window is 15 x 6 = 90 and the
    // hole stays a clockwise loop of -6, with no border round it.
    square(-5, 2, 15, 8);
    const zcoord_tag p[4] = {{5, 4}, {5, 6}, {8, 6}, {8, 4}};
    for (int i = 0; i < 4; ++i)
        itemlist_concat(item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 0), &chain_);
    winfill_run_list(nullptr, scan_, &chain_);
    const auto l = loops();
    ASSERT_EQ(l.size(), 2u);
    double total = 0;
    bool hole = false;
    for (const auto& loop : l) {
        const double a = area(loop.items);
        total += a;
        hole = hole || std::fabs(a + 6) < 1e-3;
    }
    EXPECT_TRUE(hole);
    EXPECT_NEAR(total, 84, 1e-3);
}

TEST_F(WindowFillTest, ASectionOfAClassAbove1000GivesTheLoopsItsClass)
{
    for (int16_t cls : {1500, 2500}) {
        itemlist_free(&chain_);
        zitem* s = item_new_section();
        s->sclass = cls;
        itemlist_concat(s, &chain_);
        square(-5, 2, 5, 8);
        itemlist_concat(item_new_end(), &chain_);
        winfill_run_list(nullptr, scan_, &chain_);
        int sections = 0;
        for (zitem* it = chain_; it; it = it->link)
            if (it->kind == TSECTION) {
                ++sections;
                EXPECT_EQ(it->sclass, cls);
            }
        EXPECT_EQ(sections, 1) << cls;
    }
}

TEST(ItemListMember, OnlyAMemberIsUnlinkedAndFreed)
{
    const zcoord_tag a{0, 0}, b{1, 0};
    zitem* list = nullptr;
    zitem* first = item_new_line_typed(&a, &b, 1, 0);
    zitem* second = item_new_line_typed(&a, &b, 2, 0);
    itemlist_concat(first, &list);
    itemlist_concat(second, &list);
    zitem* stranger = item_new_line_typed(&a, &b, 3, 0);
    itemlist_remove_member(stranger, &list);
    EXPECT_EQ(itemlist_count(list), 2);
    itemlist_remove_member(second, &list);
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_EQ(list, first);
    itemlist_free(&list);
    item_free(&stranger);
}

TEST_F(WindowFillTest, BorderLinesUnderDuplicateAreOfType14)
{
    const int32_t saved = zstate->command;
    zstate->command = command_find("DUPLICATE ");
    square(-5, -5, 25, 15);
    winfill_run_list(nullptr, scan_, &chain_);
    zstate->command = saved;
    for (const auto& l : loops())
        for (zitem* it : l.items)
            EXPECT_EQ(it->type, 14);
    // Under any other command: type 215, pointage 0, line 30100.
    itemlist_free(&chain_);
    zstate->command = command_find("COPY      ");
    square(-5, -5, 25, 15);
    winfill_run_list(nullptr, scan_, &chain_);
    zstate->command = saved;
    const auto l = loops();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].items.size(), 4u);
    for (zitem* it : l[0].items) {
        EXPECT_EQ(it->type, 215);
        EXPECT_EQ(it->pointage, 0);
        EXPECT_EQ(it->line, 30100);
    }
}

TEST_F(WindowFillTest, BorderPositionsAndTheirTolerances)
{
    const zsize_tag w{0, 20, 0, 10};
    const struct {
        zcoord_tag p;
        int side;
        float pos;
    } cases[] = {
        {{5, 0}, 0, 5},        {{5, -0.007f}, 0, 5},    {{5, -0.02f}, -1, -1}, {{20, 4}, 1, 24},
        {{15, 10}, 2, 35},     {{0, 7}, 3, 53},         {{10, 5}, -1, -1},
    };
    for (const auto& c : cases) {
        float pos = 0;
        EXPECT_EQ(winfill_border_position(&w, &c.p, &pos), c.side) << c.p.x << " " << c.p.y;
        EXPECT_NEAR(pos, c.pos, 1e-4) << c.p.x << " " << c.p.y;
    }
}

TEST_F(WindowFillTest, AChainMissingTheWindowGivesTheWindowOnlyWhenItEnclosesIt)
{
    const zsize_tag w{0, 20, 0, 10};
    square(-5, -5, 25, 15);
    zitem* out = chain_clip_window_filled(nullptr, nullptr, &w, chain_);
    chain_ = nullptr;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(itemlist_count(out), 4);
    EXPECT_NEAR(path_signed_area(out), 200, 1e-3);
    itemlist_free(&out);
    square(30, 30, 40, 40);
    out = chain_clip_window_filled(nullptr, nullptr, &w, chain_);
    chain_ = nullptr;
    EXPECT_EQ(out, nullptr);
}

// Under a mirroring transform (x' = -x) the square x -30..-10, y 2..8 comes
// to x 10..30 running clockwise; its part in the window 0..20 x 0..10 is the
// region x 10..20, y 2..8, closed along the right side and counter-clockwise.
TEST_F(WindowFillTest, AMirroredChainIsCutToItsRegionInTheWindow)
{
    const zsize_tag w{0, 20, 0, 10};
    const ztransform_tag mirror{0, 0, -1, 0, 0, 1};
    square(-30, 2, -10, 8);
    zitem* out = chain_clip_window_filled(nullptr, &mirror, &w, chain_);
    chain_ = nullptr;
    ASSERT_NE(out, nullptr);
    EXPECT_NEAR(path_signed_area(out), 60, 1e-3);
    zsize_tag box{};
    itemlist_extent(out, &box);
    EXPECT_NEAR(box.xmin, 10, 1e-4);
    EXPECT_NEAR(box.xmax, 20, 1e-4);
    EXPECT_NEAR(box.ymin, 2, 1e-4);
    EXPECT_NEAR(box.ymax, 8, 1e-4);
    int border = 0;
    for (zitem* it = out; it; it = it->link)
        border += it->line == WINFILL_BORDER_LINE;
    EXPECT_EQ(border, 1);
    itemlist_free(&out);
}

TEST(ViewWindowPool, RecordsComeBackClearedWithAnIdentityTransform)
{
    zviewwin* w = nullptr;
    viewwin_take(&w);
    ASSERT_NE(w, nullptr);
    w->data[0] = 7;
    w->xform.tx = 3;
    w->flag2 = 0;
    zviewwin* first = w;
    viewwin_release(&w);
    EXPECT_EQ(w, nullptr);
    viewwin_take(&w);
    EXPECT_EQ(w, first);
    EXPECT_EQ(w->data[0], 0);
    EXPECT_EQ(w->xform.tx, 0);
    EXPECT_EQ(w->xform.a, 1);
    EXPECT_EQ(w->flag1, 0);
    EXPECT_EQ(w->flag2, 1);
    viewwin_release(&w);
}

}  // namespace

namespace {

// Window 0..20 x 0..10. A region over the lower right corner, (15, -5)-(25, 5)
// counter-clockwise: its piece runs from (20, 5) on the right side to (15, 0)
// on the bottom, one corner on: border lines (15, 0)-(20, 0)-(20, 5), area 25.
// With its left edge 0.003 short of the right side the first border line would
// be 0.003 long and is not made: one border line from (19.997, 0) to (20, 5),
// a triangle of area 0.003 * 5 / 2.
// At 0.006 short it is made. A lone open line across the window bounds the
// part on its left: (0, 5)-(20, 5) and two corners, area 100.
TEST_F(WindowFillTest, BorderRunsRoundACornerAndTheirShortLines)
{
    struct Case {
        const char* what;
        std::vector<zcoord_tag> outline;
        double area;
        std::vector<std::array<float, 4>> border;   // x1 y1 x2 y2
    };
    const std::vector<Case> cases = {
        {"lower right corner", {{15, -5}, {25, -5}, {25, 5}, {15, 5}, {15, -5}}, 25, {{15, 0, 20, 0}, {20, 0, 20, 5}}},
        {"0.003 short of the side", {{19.997f, -5}, {25, -5}, {25, 5}, {19.997f, 5}, {19.997f, -5}}, 0.0075,
         {{19.997f, 0, 20, 5}}},
        {"0.006 short of the side", {{19.994f, -5}, {25, -5}, {25, 5}, {19.994f, 5}, {19.994f, -5}}, 0.03,
         {{19.994f, 0, 20, 0}, {20, 0, 20, 5}}},
        {"an open line", {{-5, 5}, {25, 5}}, 100, {{20, 5, 20, 10}, {20, 10, 0, 10}, {0, 10, 0, 5}}},
    };
    for (const Case& c : cases) {
        itemlist_free(&chain_);
        for (size_t i = 0; i + 1 < c.outline.size(); ++i)
            itemlist_concat(item_new_line_typed(&c.outline[i], &c.outline[i + 1], 1, 0), &chain_);
        winfill_run_list(nullptr, scan_, &chain_);
        const auto l = loops();
        ASSERT_EQ(l.size(), 1u) << c.what;
        EXPECT_NEAR(area(l[0].items), c.area, 2e-3) << c.what;
        std::vector<std::array<float, 4>> border;
        for (zitem* it : l[0].items)
            if (it->line == WINFILL_BORDER_LINE) {
                const zgeomline_tag& g = item_as_line(it)->seg;
                EXPECT_EQ(it->type, 215) << c.what;
                border.push_back({g.start.x, g.start.y, g.end.x, g.end.y});
            }
        ASSERT_EQ(border.size(), c.border.size()) << c.what;
        for (size_t i = 0; i < border.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(border[i][k], c.border[i][k], 1e-4) << c.what << " line " << i << " " << k;
    }
}

}  // namespace
