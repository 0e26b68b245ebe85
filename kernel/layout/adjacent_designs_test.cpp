// Tests of the adjacent designs overlay: the window of the one-up's box and
// margin, neighbours' cut lines copied as construction lines in the design's
// coordinates, one overlay replaced on every refresh, designs not edited
// from a layout left alone, and the refresh after ENDUNDO.

#include "kernel/layout/adjacent_designs.h"

#include "kernel/layout/layout_test_fixture.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/undo_commands.h"

namespace {

class AdjacentDesigns : public LayoutTest {
protected:
    // A 200 x 100 design edited as the one-up at line 300 (at the origin);
    // neighbours at 200 (5 into its left side), 400 (90 right of it) and
    // 500 (40 above it).
    zdoc_tag* layout_of_four()
    {
        zdoc_tag* a = embed("A.KVD", 200, 100);
        place("A.KVD", 200, -195, 0);
        place("A.KVD", 300, 0, 0);
        place("A.KVD", 400, 290, 0);
        place("A.KVD", 500, 0, 140);
        itemtree_refresh_embed_boxes(l1_);
        a->oneup_line = 300;
        a->oneup_owner = d_;
        return a;
    }
    static std::vector<zitem*> copies(zdoc_tag* a)
    {
        std::vector<zitem*> out;
        int n = -1;
        zitemtree* o = overlay_find_by_name(a, "Adjacent Designs", &n);
        msgcode_clear();
        zitemtree* u1 = o != nullptr ? section_find_line(o, 15000) : nullptr;
        zitem* list = nullptr;
        if (u1 != nullptr)
            section_item_list(u1, &list);
        for (zitem* it = list; it != nullptr;) {
            zitem* next = it->link;
            it->link = nullptr;
            out.push_back(it);
            it = next;
        }
        return out;
    }
};

TEST_F(AdjacentDesigns, MarginWidensTheWindow)
{
    zdoc_tag* a = layout_of_four();
    const struct {
        float margin;
        size_t copies;
    } cases[] = {
        {0, 3},    // only the left neighbour reaches into the box
        {50, 9},   // 100 more left and right, 50 more below and above
    };
    for (const auto& c : cases) {
        a->oneup_margin = c.margin;
        ASSERT_EQ(adjacent_designs_refresh(a, nullptr), 1);
        std::vector<zitem*> got = copies(a);
        EXPECT_EQ(got.size(), c.copies) << c.margin;
        for (zitem* it : got) {
            EXPECT_EQ(it->type, 14);
            EXPECT_EQ(it->pointage, 0);
        }
    }
    EXPECT_EQ(overlay_count(a), 1);   // replaced, not added again
    int n = -1;
    zitemtree* o = overlay_find_by_name(a, "Adjacent Designs", &n);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->header->sclass, 5);
}

TEST_F(AdjacentDesigns, CopiesComeBackInTheDesignsCoordinates)
{
    zdoc_tag* a = embed("A.KVD", 200, 100);
    place("A.KVD", 200, 1000, 500);
    place("A.KVD", 300, 1195, 500);   // 5 into the edited one's right side
    itemtree_refresh_embed_boxes(l1_);
    a->oneup_line = 200;
    a->oneup_owner = d_;
    ASSERT_EQ(adjacent_designs_refresh(a, nullptr), 1);
    std::vector<zitem*> got = copies(a);
    ASSERT_EQ(got.size(), 3u);
    zsize_tag box;
    extent_init(&box);
    for (zitem* it : got) {
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, &box);
    }
    EXPECT_NEAR(box.xmin, 195.0f, 1e-3);
    EXPECT_NEAR(box.ymin, 0.0f, 1e-3);
    EXPECT_NEAR(box.ymax, 100.0f, 1e-3);
}

TEST_F(AdjacentDesigns, NotEditedFromALayoutNothingChanges)
{
    zdoc_tag* a = layout_of_four();
    const struct {
        int16_t line;
        bool owner;
    } cases[] = {{0, true}, {300, false}, {600, true}};
    for (const auto& c : cases) {
        a->oneup_line = c.line;
        a->oneup_owner = c.owner ? d_ : nullptr;
        EXPECT_EQ(adjacent_designs_refresh(a, nullptr), 0) << c.line;
        EXPECT_EQ(overlay_count(a), 0) << c.line;
    }
}

TEST_F(AdjacentDesigns, EndOfAnUndoStepRefreshes)
{
    zdoc_tag* a = layout_of_four();
    cmd_endundo(a);
    EXPECT_EQ(copies(a).size(), 3u);
}

// The new layer goes first; what the view plotted stays plotted under the
// sections' new lines and nothing else joins.
TEST_F(AdjacentDesigns, ViewKeepsPlottingWhatItPlotted)
{
    zdoc_tag* a = layout_of_four();
    var_set_string(a, "O1N$", "Hidden");
    var_set_real(a, "ZNOL", 1);
    add_section(a->root, "O1", 300, 1);
    zview_tag v{};
    view_init(&v);
    filter_set_value(CK_LINES, 100, &v.filter);   // the main design only
    ASSERT_EQ(adjacent_designs_refresh(a, &v), 1);
    int n = -1;
    zitemtree* adj = overlay_find_by_name(a, "Adjacent Designs", &n);
    zitemtree* main = top_section_named(a->root, "S");
    zitemtree* hidden = top_section_named(a->root, "O1");
    ASSERT_NE(adj, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(adj->first, 100);
    EXPECT_TRUE(filter_has_line(&v.filter, adj->first));
    EXPECT_TRUE(filter_has_line(&v.filter, main->first));
    EXPECT_FALSE(filter_has_line(&v.filter, hidden->first));
    view_reset(&v);
}

}  // namespace
