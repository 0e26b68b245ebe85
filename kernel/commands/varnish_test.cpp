// VARNISH on a one-up of two panels: the value checks, the inward branch, the
// region branch that cuts a grown panel back at the grown rest, and the line
// type an overlay of varnish class gives.

#include "kernel/commands/varnish.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/extent.h"

namespace {

class VarnishTest : public EditCmdTest {
protected:
    // A cut rectangle 100 x 50; with split a crease at x = 50 makes two panels.
    void one_up(bool split)
    {
        put_line(100, 0, 0, 100, 0);
        put_line(200, 100, 0, 100, 50);
        put_line(300, 100, 50, 0, 50);
        put_line(400, 0, 50, 0, 0);
        if (split)
            put(line_item(500, 50, 0, 50, 50, 2));
    }
    zitemtree* made(int line = 5000) { return section_find_line(doc_->root, line); }
    zsize_tag box_of(zitemtree* s)
    {
        zsize_tag b{1e11f, -1e11f, 1e11f, -1e11f};
        for (zitem* it : items_of(s)) {
            zsize_tag e{};
            item_extent(it, &e);
            b.xmin = std::min(b.xmin, e.xmin);
            b.xmax = std::max(b.xmax, e.xmax);
            b.ymin = std::min(b.ymin, e.ymin);
            b.ymax = std::max(b.ymax, e.ymax);
        }
        return b;
    }
};

TEST_F(VarnishTest, ValuesComeInPairs)
{
    one_up(false);
    EXPECT_EQ(run("VARNISH ITEMREF (:,50)"), "UIDMIS");
    EXPECT_EQ(run("VARNISH 200 200 ITEMREF (:,50)"), "UINPTH");
    EXPECT_EQ(made(), nullptr);
}

TEST_F(VarnishTest, InwardOffsetInsetsThePanel)
{
    one_up(false);
    ASSERT_EQ(run("VARNISH 25 25 OFFset -1 -3 ITEMREF (:,50)"), "");
    zitemtree* va = made();
    ASSERT_NE(va, nullptr);
    EXPECT_EQ(std::string(va->header->name, 4), "VA50");
    EXPECT_EQ(va->header->sclass, 1000);
    const zsize_tag b = box_of(va);
    EXPECT_NEAR(b.xmin, 3, 0.01);
    EXPECT_NEAR(b.xmax, 97, 0.01);
    EXPECT_NEAR(b.ymin, 3, 0.01);
    EXPECT_NEAR(b.ymax, 47, 0.01);
    for (zitem* it : items_of(va))
        EXPECT_EQ(it->type, 85);
}

TEST_F(VarnishTest, GrownPanelIsCutBackAtTheGrownRest)
{
    one_up(true);
    ASSERT_EQ(run("VARNISH 25 25 OFFset 2 ITEMREF (:,50)"), "");
    zitemtree* va = made();
    ASSERT_NE(va, nullptr);
    const zsize_tag b = box_of(va);
    EXPECT_NEAR(b.xmin, -2, 0.05);
    EXPECT_NEAR(b.ymin, -2, 0.05);
    EXPECT_NEAR(b.ymax, 52, 0.05);
    EXPECT_NEAR(b.xmax, 48, 0.05);   // the right panel grown by 2 takes its part
}

TEST_F(VarnishTest, AVarnishOverlayGivesItsLineType)
{
    one_up(false);
    zitemtree* overlay = put_section(9000, "O1");
    overlay->header->sclass = 18;
    doc_->current_overlay = 1;
    ASSERT_EQ(run("VARNISH 25 25 OFFset -1 -3 ITEMREF (:,50)"), "");
    ASSERT_NE(made(), nullptr);
    for (zitem* it : items_of(made()))
        EXPECT_EQ(it->type, 213);
}

}  // namespace
