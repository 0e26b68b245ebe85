// Tests of the grid legend of a report: the outline of a grid cell of the
// layout's blanking frame drawn as a rail in the box of the text it replaces,
// centred there and scaled to fit, and no legend for a cell the grid lacks.

#include "kernel/output/report_legend.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/extent.h"
#include "kernel/output/blank_tables.h"

namespace {

class GridLegend : public LayoutTest {
protected:
    void TearDown() override
    {
        blk_tables_release(nullptr);
        LayoutTest::TearDown();
    }
    // The frame's grid: one bar of three straights (150 x 50, 0.7 wide).
    void grid()
    {
        zitemtree* frame = add_section(d_->root, "BLKFRAME", 2000);
        zitemtree* g = add_section(frame, "GRID", 200);
        zitemtree* bar = add_section(g, "B1", 100);
        bar->header->stroke_width = 0.7f;
        add_line(d_, bar, 100, 0, 100, 100, 100);
        add_line(d_, bar, 200, 100, 100, 100, 50);
        add_line(d_, bar, 300, 100, 50, 150, 50);
        msgcode_clear();
    }
    // A text whose box is 60 wide and 40 high, centred at (200, 300).
    static zplottext text_box_at()
    {
        zplottext t{};
        t.size = 10.0f;
        t.width = 60.0f;
        t.height = 40.0f;
        t.pos = {170.0f, 280.0f};
        return t;
    }
};

TEST_F(GridLegend, ACellOutlineFillsTheTextBoxAsARail)
{
    grid();
    zplottext t = text_box_at();
    const ztextplace place{t.size, t.angle, t.slant, t.pos, t.width, t.height};
    zsize_tag box{};
    plottext_extent(&place, t.just, true, &box);

    zitemtree* legend = report_grid_legend(d_, "#GTLINE 1", 1.0f, &t);
    ASSERT_NE(legend, nullptr);
    zitemtree* mod = section_find_line(legend, 1);
    ASSERT_NE(mod, nullptr);
    ASSERT_NE(mod->header, nullptr);
    std::vector<zitem*> items;
    zitem* list = nullptr;
    section_item_list(mod, &list);
    for (zitem* it = list; it; it = it->link) {
        EXPECT_EQ(it->type, LEGEND_LINE_TYPE);
        items.push_back(it);
    }
    // Both sides of the three straights (with what joins them round the
    // outer corners) and a cross line at each end.
    EXPECT_GE(items.size(), 8u);
    // Scaled by the narrower fit (60 / 150 across, 40 / 50 up): 0.4, the
    // rail 0.28 wide, its ends cut square; centred in the box.
    const float f = 0.4f;
    const zsize_tag& e = mod->extent;
    EXPECT_NEAR(0.5f * (e.xmin + e.xmax), 0.5f * (box.xmin + box.xmax), 0.01f);
    EXPECT_NEAR(0.5f * (e.ymin + e.ymax), 0.5f * (box.ymin + box.ymax), 0.01f);
    EXPECT_NEAR(e.xmax - e.xmin, f * 150.0f, 0.01f);
    EXPECT_NEAR(e.ymax - e.ymin, f * (50.0f + 0.7f), 0.01f);
    itemtree_free(&legend);   // the list threads the section's own items

    // A cell past the grid's end, and no number at all: no legend.
    EXPECT_EQ(report_grid_legend(d_, "#GTLINE 2", 1.0f, &t), nullptr);
    EXPECT_EQ(report_grid_legend(d_, "#GTLINE x", 1.0f, &t), nullptr);
}

}  // namespace
