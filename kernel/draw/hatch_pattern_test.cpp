// Pattern hatches: a saved drawing tiled over an outline and clipped to it,
// the tiling capped at 89,700 items (rows taken from the top) and clipped in
// batches; a pattern named from a document is looked for by its bare name
// in the search directories only.

#include "kernel/draw/hatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/core/current_context.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/model/section_build.h"
#include "kernel/runtime/option_access.h"

namespace {

class HatchPatternTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
    void line(zdoc_tag* d, zitemtree* s, int at, float x0, float y0, float x1, float y1, int type)
    {
        const zcoord_tag a{x0, y0}, b{x1, y1};
        zitem* it = item_new_line_typed(&a, &b, static_cast<int16_t>(type), 2);
        it->line = static_cast<int16_t>(at);
        itemtree_insert_item(d, &it, s);
    }
};

TEST_F(HatchPatternTest, TilesAreCappedAndClipped)
{
    // The pattern: two short lines in a 1 x 1 tile marked by a type-0 diagonal.
    line(doc_, doc_->root, 100, 0, 0, 1, 1, 0);
    line(doc_, doc_->root, 200, 0.2f, 0.5f, 0.4f, 0.5f, 1);
    line(doc_, doc_->root, 300, 0.6f, 0.5f, 0.8f, 0.5f, 1);
    ASSERT_EQ(run("SAVe"), "      ");

    zdoc_tag* d = new_doc("HATCHED.KVD");
    current_doc_set(d);
    const float side = 300;
    zitem* outline = nullptr;
    const zcoord_tag c[5] = {{0, 0}, {side, 0}, {side, side}, {0, side}, {0, 0}};
    for (int i = 0; i < 4; ++i) itemlist_append(&outline, item_new_line_typed(&c[i], &c[i + 1], 1, 2));
    zitemtree* tree = section_build_from_1(d, outline);
    zitemtree* target = section_node_new("");
    hatch_pattern_tile(1.0f, 0.254f, 0.0f, tree, target, false, false, 7, 0, 0, "MAIN.KVD", false);
    ASSERT_TRUE(msgcode_ok());
    zitemtree* hatl = section_find_child(d, target, "HATL");
    ASSERT_NE(hatl, nullptr);
    zitem* lines = nullptr;
    section_item_list(hatl, &lines);
    const int n = itemlist_count(lines);
    // 301 columns of 2 items allow 149 rows: 89,698 tiled items at most.
    EXPECT_LE(n, 89700);
    EXPECT_GT(n, 80000);
    zsize_tag box;
    itemlist_extent(lines, &box);
    EXPECT_NEAR(box.ymax, side - 0.5, 1e-3);
    EXPECT_NEAR(box.ymin, side - 148.5, 1e-3);
    for (zitem* it = lines; it; it = it->link) EXPECT_EQ(it->type, 7);
    itemtree_free(&target);

    // Named from a document, a path is not followed: only the bare name in
    // the search directories counts, and this one is in none.
    char found[OPT_PATH_LEN];
    EXPECT_TRUE(hatch_pattern_path("MAIN.KVD", false, found));
    EXPECT_FALSE(hatch_pattern_path((dir_ + "/MAIN.KVD").c_str(), true, found));
    EXPECT_FALSE(hatch_pattern_path("../x/..", true, found));
}


// LOOPHATCH with INClude names its pattern file; the outline is still the
// one the item selection collects. The pattern: one line (0,0)-(10,5), so a
// tile 10 x 5 whose copies run from (10 i, 45 - 5 j) to (10 i + 10, 50 - 5 j)
// over the 100 x 50 outline: 11 columns and 11 rows, of which the ten by
// ten inside the outline stay, each 125^0.5 long, in HATL of the group's IL.
TEST_F(HatchPatternTest, CommandTilesThePatternFileOverTheCollectedOutline)
{
    line(doc_, doc_->root, 100, 0, 0, 10, 5, 1);
    ASSERT_EQ(run("SAVe"), "      ");

    zdoc_tag* d = new_doc("HATCHED.KVD");
    d->unit = 1.0f;
    current_doc_set(d);
    zview_tag view{};
    view_init(&view);
    itemref_init(d, d->root, &view.cur);
    view.line_mode = 1;
    view.cur_line = 1000;
    current_view_set(&view);
    const zcoord_tag c[5] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}};
    for (int i = 0; i < 4; ++i) line(d, d->root, 100 * (i + 1), c[i].x, c[i].y, c[i + 1].x, c[i + 1].y, 1);

    EXPECT_EQ(run("LOOPHATCH INClude 'MAIN.KVD' WIDth 1 ITEMREF (:,10) ALL KEEp"), "      ");
    zitemtree* group = section_find_child(d, d->root, "HAT10");
    zitemtree* il = group ? section_find_child(d, group, "IL") : nullptr;
    zitemtree* hatl = il ? section_find_child(d, il, "HATL") : nullptr;
    ASSERT_NE(hatl, nullptr);
    zitem* lines = nullptr;
    section_item_list(hatl, &lines);
    int n = 0;
    double total = 0;
    for (zitem* it = lines; it != nullptr; it = it->link) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        EXPECT_GE(std::fmin(g.start.x, g.end.x), -1e-3);
        EXPECT_LE(std::fmax(g.start.x, g.end.x), 100 + 1e-3);
        EXPECT_GE(std::fmin(g.start.y, g.end.y), -1e-3);
        EXPECT_LE(std::fmax(g.start.y, g.end.y), 50 + 1e-3);
        EXPECT_EQ(it->type, 1);
        total += std::hypot(g.end.x - g.start.x, g.end.y - g.start.y);
        ++n;
    }
    EXPECT_EQ(n, 100);
    EXPECT_NEAR(total, 100 * std::sqrt(125.0), 1e-2);
    current_view_set(nullptr);
    view_reset(&view);
}

}  // namespace
