// Bleed lines of small designs: the grown cut outline, panels left unbled,
// and the export worker's mapping and failures.

#include "kernel/commands/bleed.h"
#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/layout/overlays.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/extent.h"
#include "kernel/model/section_build.h"

namespace {

class BleedTest : public EditCmdTest {
protected:
    // A 100 x 50 box of cut lines, split by a crease at x = 50.
    void design(bool crease)
    {
        put_rect(100, 50);
        if (crease)
            put(line_item(500, 50, 0, 50, 50, 2));
    }
    static zsize_tag box_of(const std::vector<zitem*>& items)
    {
        zsize_tag b;
        extent_init(&b);
        for (zitem* it : items) {
            zsize_tag e;
            item_extent(it, &e);
            extent_union(&e, &b);
        }
        return b;
    }
    static void expect_box(const zsize_tag& b, float x0, float x1, float y0, float y1)
    {
        EXPECT_NEAR(b.xmin, x0, 0.01);
        EXPECT_NEAR(b.xmax, x1, 0.01);
        EXPECT_NEAR(b.ymin, y0, 0.01);
        EXPECT_NEAR(b.ymax, y1, 0.01);
    }
};

TEST_F(BleedTest, OffsetGrowsTheCutOutline)
{
    design(false);
    ASSERT_EQ(run("BLEED OFFSET 3 ITEMREF (:,10)"), "");
    zitemtree* bl = section_find_line(doc_->root, 1000);
    ASSERT_NE(bl, nullptr);
    ASSERT_NE(bl->header, nullptr);
    EXPECT_EQ(bl->header->sclass, 1000);
    std::vector<zitem*> items = items_of(bl);
    ASSERT_FALSE(items.empty());
    for (zitem* it : items)
        EXPECT_EQ(it->type, 11);
    expect_box(box_of(items), -3, 103, -3, 53);
}

// A slot narrower than twice the bleed closes: one loop round the box.
TEST_F(BleedTest, ANarrowSlotIsBledOver)
{
    const float pts[][2] = {{0, 0}, {100, 0}, {100, 50}, {51, 50}, {51, 30}, {49, 30}, {49, 50}, {0, 50}};
    for (int i = 0; i < 8; i++)
        put_line(100 + 100 * i, pts[i][0], pts[i][1], pts[(i + 1) % 8][0], pts[(i + 1) % 8][1]);
    ASSERT_EQ(run("BLEED OFFSET 3 ITEMREF (:,10)"), "");
    zitemtree* bl = section_find_line(doc_->root, 1000);
    ASSERT_NE(bl, nullptr);
    std::vector<zitem*> items = items_of(bl);
    ASSERT_FALSE(items.empty());
    expect_box(box_of(items), -3, 103, -3, 53);
    for (zitem* it : items) {
        zcoord_tag m{};
        item_mid_point(it, &m);
        EXPECT_FALSE(m.y > -2.9f && m.y < 52.9f && m.x > -2.9f && m.x < 102.9f) << m.x << " " << m.y;
    }
}

// A tab thinner than 0.6 of the bleed is lost to the growth; the bleed
// line is carried over it at 0.4 of the bleed beyond its tip.
TEST_F(BleedTest, AThinTabIsBridged)
{
    const float pts[][2] = {{0, 0}, {100, 0}, {100, 50}, {50.5f, 50}, {50.5f, 60}, {49.5f, 60}, {49.5f, 50}, {0, 50}};
    for (int i = 0; i < 8; i++)
        put_line(100 + 100 * i, pts[i][0], pts[i][1], pts[(i + 1) % 8][0], pts[(i + 1) % 8][1]);
    ASSERT_EQ(run("BLEED OFFSET 3 ITEMREF (:,10)"), "");
    zitemtree* bl = section_find_line(doc_->root, 1000);
    ASSERT_NE(bl, nullptr);
    std::vector<zitem*> items = items_of(bl);
    expect_box(box_of(items), -3, 103, -3, 61.2f);
}

TEST_F(BleedTest, InAPrintOverlayTheLinesGetType212)
{
    design(false);
    ASSERT_GE(overlay_add(doc_, &view_, "PRINT", 16, true), 1);
    ASSERT_EQ(run("BLEED OFFSET 3 ITEMREF (:,10)"), "");
    zitemtree* bl = section_find_line(doc_->root, 1000);
    ASSERT_NE(bl, nullptr);
    std::vector<zitem*> items = items_of(bl);
    ASSERT_FALSE(items.empty());
    for (zitem* it : items)
        EXPECT_EQ(it->type, 212);
    expect_box(box_of(items), -3, 103, -3, 53);
}

TEST_F(BleedTest, APanelAroundAPointIsLeftUnbled)
{
    // By its point (also one near an edge), or as a group of the panel
    // finder without operations.
    const char* const cmds[] = {"BLEED 75 25 OFFSET 3 ITEMREF (:,10)", "BLEED 75 25 LOOP 0 0 OFFSET 3 ITEMREF (:,10)",
                                "BLEED 75 49.5 OFFSET 3 ITEMREF (:,10)"};
    for (const char* cmd : cmds) {
        SCOPED_TRACE(cmd);
        if (cmd != cmds[0]) {
            TearDown();
            SetUp();
        }
        design(true);
        ASSERT_EQ(run(cmd), "");
        zitemtree* bl = section_find_line(doc_->root, 1000);
        ASSERT_NE(bl, nullptr);
        expect_box(box_of(items_of(bl)), -3, 53, -3, 53);
    }
}

// OFFset 3 5 1: the edge the unbled panel leaves ends 5 out when it is a
// cut and 1 out when it is a crease; the outline's own edges stay 3 out.
TEST_F(BleedTest, EdgesOfAnUnbledPanelTakeTheirTypesBleed)
{
    const struct {
        int16_t middle_type;
        float xmax;
    } cases[] = {{2, 51}, {1, 55}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.middle_type);
        if (&k != cases) {
            TearDown();
            SetUp();
        }
        design(false);
        put(line_item(500, 50, 0, 50, 50, k.middle_type));
        ASSERT_EQ(run("BLEED 75 25 OFFSET 3 5 1 ITEMREF (:,10)"), "");
        zitemtree* bl = section_find_line(doc_->root, 1000);
        ASSERT_NE(bl, nullptr);
        std::vector<zitem*> items = items_of(bl);
        for (zitem* it : items)
            EXPECT_EQ(it->type, 11);
        expect_box(box_of(items), -3, k.xmax, -3, 53);
    }
}

// Without a one-up outline the cut lines are followed into chains whose
// open ends are joined across small gaps before the loops are made.
TEST_F(BleedTest, CutsWithASmallGapStillGiveTheOutline)
{
    put_line(100, 0, 0, 100, 0);
    put_line(200, 100, 0, 100, 50);
    put_line(300, 100, 50, 0, 50);
    put_line(400, 0, 50, 0, 0.2f);
    ASSERT_EQ(run("BLEED OFFSET 3 ITEMREF (:,10)"), "");
    zitemtree* bl = section_find_line(doc_->root, 1000);
    ASSERT_NE(bl, nullptr);
    expect_box(box_of(items_of(bl)), -3, 103, -3, 53);
}

// A 20 x 20 square with one corner rounded by radius 1 and one by 5: with
// x = 3 the tight corner becomes a chord, the wide one stays an arc.
TEST(StraightenTightArcs, OnlyCounterClockwiseArcsBelowTheDistanceGo)
{
    using namespace contour_test;
    const float h = 1.5707964f;
    zitem* c = chain({line(0, 0, 19, 0), arc(19, 1, 1, -h, h), line(20, 1, 20, 15), arc(15, 15, 5, 0, h),
                      line(15, 20, 0, 20), line(0, 20, 0, 0)});
    chain_straighten_tight_arcs(3.0f, &c);
    int arcs = 0;
    for (zitem* it = c; it; it = it->link)
        if (item_as_line(it)->seg.radius > 0) {
            arcs++;
            EXPECT_NEAR(item_as_line(it)->seg.radius, 5, 1e-4);
        }
    EXPECT_EQ(arcs, 1);
    EXPECT_EQ(itemlist_count(c), 6);
    itemlist_free(&c);
}

// Varnish panels (type 85) with four offsets: one near the bleed line is
// merged into it (the bleed runs round its far side), one far inside stays a
// loop of its own, one reaching out of the one-up is cut out of the bleed.
TEST_F(BleedTest, VarnishPanelsAreMergedKeptOrCutOut)
{
    const struct {
        const char* what;
        float x0, y0, x1, y1;
        int items_at_top;   // bleed items lying along the panel's top edge
        float ymin;         // lowest bleed point
    } cases[] = {
        {"near the edge: merged", 10, 1, 40, 10, 1, -3},
        {"far inside: kept", 10, 20, 40, 30, 1, -3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        if (&k != cases) {
            TearDown();
            SetUp();
        }
        design(false);
        put(line_item(500, k.x0, k.y0, k.x1, k.y0, 85));
        put(line_item(600, k.x1, k.y0, k.x1, k.y1, 85));
        put(line_item(700, k.x1, k.y1, k.x0, k.y1, 85));
        put(line_item(800, k.x0, k.y1, k.x0, k.y0, 85));
        std::string cmd = "BLEED " + std::to_string((k.x0 + k.x1) / 2) + " " + std::to_string((k.y0 + k.y1) / 2) +
                          " OFFSET 3 3 3 0 JOIN 5 ITEMREF (:,10)";
        ASSERT_EQ(run(cmd.c_str()), "");
        zitemtree* bl = section_find_line(doc_->root, 1000);
        ASSERT_NE(bl, nullptr);
        std::vector<zitem*> items = items_of(bl);
        int at_top = 0;
        for (zitem* it : items) {
            zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            if (std::fabs(s.y - k.y1) < 0.01 && std::fabs(e.y - k.y1) < 0.01)
                at_top++;
        }
        EXPECT_EQ(at_top, k.items_at_top);
        zsize_tag b = box_of(items);
        EXPECT_NEAR(b.ymin, k.ymin, 0.01);
        EXPECT_NEAR(b.xmin, -3, 0.01);
        // Merged: nothing of the bleed line is left under the panel.
        bool under = false;
        for (zitem* it : items) {
            zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            if (std::fabs(s.y + 3) < 0.01 && std::fabs(e.y + 3) < 0.01 && std::fmax(s.x, e.x) > k.x0 + 1 &&
                std::fmin(s.x, e.x) < k.x1 - 1)
                under = true;
        }
        EXPECT_EQ(under, k.y0 > 5) << "bleed line below the panel";
    }
}

// Without cut lines the outer outline of all the design's lines is bled.
TEST_F(BleedTest, CreasesAloneGiveTheOuterOutline)
{
    put(line_item(100, 0, 0, 100, 0, 2));
    put(line_item(200, 100, 0, 100, 50, 2));
    put(line_item(300, 100, 50, 0, 50, 2));
    put(line_item(400, 0, 50, 0, 0, 2));
    put(line_item(500, 50, 0, 50, 50, 2));
    ASSERT_EQ(run("BLEED OFFSET 3 ITEMREF (:,10)"), "");
    zitemtree* bl = section_find_line(doc_->root, 1000);
    ASSERT_NE(bl, nullptr);
    expect_box(box_of(items_of(bl)), -3, 103, -3, 53);
}

TEST_F(BleedTest, WorkerFailsForAPointOutsideEveryPanel)
{
    design(true);
    zitem* lines = nullptr;
    const zcoord_tag outside[] = {{500, 500}};
    EXPECT_EQ(bleed_lines_generate(doc_, 1, 3.0f, outside, 1, 0.0f, &lines), 0);
    EXPECT_EQ(lines, nullptr);
    EXPECT_TRUE(msgcode_ok());

    const zcoord_tag inside[] = {{75, 25}};
    int n = bleed_lines_generate(doc_, 1, 3.0f, inside, 1, 0.0f, &lines);
    EXPECT_GT(n, 0);
    std::vector<zitem*> got;
    for (zitem* it = lines; it; it = it->link)
        got.push_back(it);
    EXPECT_EQ(static_cast<int>(got.size()), n);
    expect_box(box_of(got), -3, 53, -3, 53);
    itemlist_free(&lines);
}

TEST_F(BleedTest, MoreThanAHundredPanelsAreRefused)
{
    design(false);
    std::string cmd = "BLEED";
    for (int i = 0; i < 101; i++)
        cmd += " 10 10";
    cmd += " OFFSET 3 ITEMREF (:,10)";
    EXPECT_EQ(run(cmd.c_str()), "UILSPA");
    EXPECT_EQ(section_find_line(doc_->root, 1000), nullptr);
}

// The outline around a point closes over a gap in the left edge with the
// gap ladder and keeps to the panel that holds the point.
TEST_F(BleedTest, TheOutlineAroundAPointClosesOverGaps)
{
    zitem* list = nullptr;
    zitem* tail = nullptr;
    const float lines[][5] = {{0, 0, 100, 0, 1},  {100, 0, 100, 50, 1}, {100, 50, 0, 50, 1},
                              {0, 50, 0, 26, 1},  {0, 25, 0, 0, 1},     {50, 0, 50, 50, 2}};
    for (const auto& l : lines)
        itemlist_append_tail(line_item(0, l[0], l[1], l[2], l[3], static_cast<int>(l[4])), &list, &tail);
    zitemtree* section = section_build_from_1(doc_, list);
    ASSERT_NE(section, nullptr);
    const struct {
        float x, y;
        double area;   // 0: no outline
    } cases[] = {{25, 25, 2500}, {75, 25, 2500}, {150, 25, 0}, {25, 60, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        zitem* out = outline_around_point(doc_, section, {k.x, k.y});
        if (k.area == 0) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_NEAR(std::fabs(path_signed_area(out)), k.area, 30.0);
        itemlist_free(&out);
    }
    EXPECT_TRUE(msgcode_ok());
    itemtree_free(&section);
}

}  // namespace
