// A box drawn by keyword statements on a new design, saved and opened again:
// the four lines close, keep their types and pointage, and the cuts and
// creases keep their automatic bridges, equal patterns sharing one record.

#include "kernel/draw/linearc.h"

#include <gtest/gtest.h>

#include "kernel/files/ws_io_fixture.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/core/bridge_pattern.h"

namespace {

class LineArcBoxTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
};

TEST_F(LineArcBoxTest, BoxSavedAndReopened)
{
    // The drawing statements work through the current view, so it must point at the root section
    // and be made current before the first run.
    doc_bridge_table_init(doc_);
    zview_tag view{};
    view_init(&view);
    itemref_init(doc_, doc_->root, &view.cur);
    view.line_mode = 1;
    view.cur_line = 100;
    current_view_set(&view);
    // Without FROm, a statement starts where the last one ended, so the fourth returns to (0, 0).
    // Six blanks are the empty message code.
    for (const char* line : {"FROm 0 0 TO 100 0", "TO 100 50 TYPe 2", "TO 0 50", "TO 0 0 TYPe 2"})
        EXPECT_EQ(run(line), "      ") << line;
    EXPECT_EQ(run("SAVe"), "      ");
    // The view is a local variable, so it is detached before it is reset and goes out of scope.
    current_view_set(nullptr);
    view_reset(&view);

    zdoc_tag* back = new_doc("");
    // REStore is to fill this document, so its initial tree is freed first.
    itemtree_free(&back->root);
    back->open = 0;
    current_doc_set(back);
    ASSERT_EQ(run("REStore MAIN.KVD"), "      ");
    zitem* head = nullptr;
    section_item_list(back->root, &head);
    std::vector<zitem*> items;
    for (zitem* it = head; it; it = it->link)
        items.push_back(it);
    // Fatal on purpose, because the loop below indexes four items.
    ASSERT_EQ(items.size(), 4u);
    const float ends[4][2] = {{100, 0}, {100, 50}, {0, 50}, {0, 0}};
    // Carries each line's end to the next start check, which proves the outline is continuous.
    zcoord_tag at{0, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(items[i]->kind, TLINE);
        const zgeomline_tag& g = item_as_line(items[i])->seg;
        EXPECT_NEAR(g.start.x, at.x, 1e-4);
        EXPECT_NEAR(g.start.y, at.y, 1e-4);
        EXPECT_NEAR(g.end.x, ends[i][0], 1e-4);
        EXPECT_NEAR(g.end.y, ends[i][1], 1e-4);
        at = g.end;
        EXPECT_EQ(items[i]->type, i % 2 == 0 ? 1 : 2);
        EXPECT_EQ(items[i]->pointage, 2);
        zbridgework w{};
        bridge_pattern_of_item(items[i], &w);
        // Even lines are 100 long and of type 1, odd ones 50 long and of type 2.
        EXPECT_EQ(w.count, i % 2 == 0 ? 2 : 1);
        EXPECT_NEAR(w.width, 4.7625f, 1e-4);
    }
    EXPECT_EQ(item_as_line(items[0])->bridges, item_as_line(items[2])->bridges);
    EXPECT_EQ(item_as_line(items[1])->bridges, item_as_line(items[3])->bridges);
}

}  // namespace
