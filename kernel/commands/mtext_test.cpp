// Tests of MTEXT: the screen frame alone for an empty screen (its outer
// rectangle follows the screen's size), a text run in a section of its
// attribute's class, blank runs making nothing, the two check box marks, and
// no document refused.

#include "kernel/commands/mtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/menus/menu_state.h"
#include "kernel/menus/text_screen.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"

namespace {

class MtextTest : public CopyCmdTest {
protected:
    void SetUp() override
    {
        CopyCmdTest::SetUp();
        if (menustate == nullptr)
            menustate_create();
        menustate->screen_width = 80;
        menustate->screen_height = 24;
        clear_rows();
    }
    void TearDown() override
    {
        clear_rows();
        CopyCmdTest::TearDown();
    }
    static void clear_rows()
    {
        for (zscreenrow* r : menustate->rows)
            if (r != nullptr)
                r->length = 0;
    }
    static void write(int column, int row, uint8_t attr, const char* text)
    {
        for (int i = 0; text[i] != '\0'; ++i)
            screen_put(column + i, row, attr, text[i]);
    }
    // The made sections in line order, by their class.
    std::vector<Entry> made() { return entries(doc_->root); }
    static zsize_tag box_of(zitemtree* section)
    {
        zsize_tag b{1e10f, -1e10f, 1e10f, -1e10f};
        for (const Entry& e : entries(section)) {
            const zgeomline_tag& s = item_as_line(e.item)->seg;
            for (const zcoord_tag& p : {s.start, s.end}) {
                b.xmin = std::min(b.xmin, p.x);
                b.xmax = std::max(b.xmax, p.x);
                b.ymin = std::min(b.ymin, p.y);
                b.ymax = std::max(b.ymax, p.y);
            }
        }
        return b;
    }
};

TEST_F(MtextTest, EmptyScreenGivesTheTwoFrames)
{
    ASSERT_EQ(cmd("MTEXT"), "");
    std::vector<Entry> e = made();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "F1");
    EXPECT_EQ(e[0].node->header->sclass, 1005);
    EXPECT_EQ(e[0].node->header->stroke, 10);
    const zsize_tag outer = box_of(e[0].node);
    EXPECT_NEAR(outer.xmin, -0.6f, 1e-3);
    EXPECT_NEAR(outer.xmax, 166.4f, 1e-3);
    EXPECT_NEAR(outer.ymin, -105.63f, 1e-3);
    EXPECT_NEAR(outer.ymax, 6.08f, 1e-3);
    EXPECT_EQ(e[1].name, "F2");
    EXPECT_EQ(e[1].node->header->sclass, 1006);
    EXPECT_EQ(entries(e[1].node).size(), 4u);
}

TEST_F(MtextTest, RunsBecomeTextsAndMarks)
{
    write(5, 2, ATTR_SUBMENU, "  Open  ");   // trimmed to "Open" at column 7
    write(3, 4, ATTR_CHECK_MARK, "*  ");      // ticked check box
    write(3, 6, ATTR_CHECK_MARK, "   ");      // not ticked
    ASSERT_EQ(cmd("MTEXT"), "");
    std::vector<Entry> e = made();
    ASSERT_EQ(e.size(), 2u + 1u + 2u + 2u);
    // The text run.
    zitemtree* text = e[2].node;
    EXPECT_EQ(text->header->sclass, 1003);
    std::vector<Entry> inside = entries(text);
    ASSERT_EQ(inside.size(), 1u);
    ASSERT_EQ(inside[0].item->kind, TPLOTTEXT);
    const zplottext* t = item_as_text(inside[0].item);
    char buf[64] = {};
    int16_t len = 0;
    textblk_get(t->text, buf, &len);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "Open");
    EXPECT_NEAR(t->pos.x, 14.0f, 1e-4);
    EXPECT_NEAR(t->pos.y, -8.6f, 1e-4);
    // Ticked: outline square (code 3, stroke 1) then mark (code 3, stroke 10).
    EXPECT_EQ(e[3].node->header->sclass, 1003);
    EXPECT_EQ(e[3].node->header->stroke, 1);
    EXPECT_NEAR(e[3].node->header->stroke_width, 0.3f, 1e-6);
    EXPECT_EQ(e[4].node->header->sclass, 1003);
    EXPECT_EQ(e[4].node->header->stroke, 10);
    // Not ticked: the mark goes into code 4, stroke 1.
    EXPECT_EQ(e[6].node->header->sclass, 1004);
    EXPECT_EQ(e[6].node->header->stroke, 1);
    const zsize_tag outline = box_of(e[5].node);
    const zsize_tag mark = box_of(e[6].node);
    EXPECT_NEAR(mark.xmax - mark.xmin, 0.75f * (outline.xmax - outline.xmin), 1e-3);
}

TEST_F(MtextTest, WithoutADocumentNothingIsDrawn)
{
    current_doc_set(nullptr);
    mtext_cmd();
    EXPECT_EQ(code(), "UWSCUR");
    current_doc_set(doc_);
    EXPECT_TRUE(made().empty());
}

}  // namespace
