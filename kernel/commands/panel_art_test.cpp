// Panel artwork commands on small designs: the sections PANEL builds from a
// selection and from points with groups, the texts the "PDEF.PAREA."
// variables give, and the changes PANELUPD makes.

#include "kernel/commands/panel_art.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"

namespace {

class PanelArtTest : public EditCmdTest {
protected:
    void SetUp() override
    {
        EditCmdTest::SetUp();
        const char* const vars[][2] = {
            {"PDEF.PAREA.FRONT$", "FRONT"}, {"PDEF.PAREA.RIGHT$", "RIGHT"}, {"PDEF.PAREA.OTH$", "OTHER"},
            {"PDEF.PAREA.PDP$", "MAIN"},    {"PDEF.PAREA.COPYF$", "NO COPY"}, {"PDEF.PAREA.INKF$", "NO INK"},
        };
        // The two group names are defined before the variables below them are set.
        var_define(doc_, "PDEF.");
        var_define(doc_, "PDEF.PAREA.");
        for (const auto& v : vars)
            EXPECT_EQ(var_set_string(doc_, v[0], v[1]), 1) << v[0];
        msgcode_clear();
    }
    // The stored name has a fixed length and is padded with blanks, so the copy is bounded and cut
    // after the last non-blank. An all-blank name gives an empty string, because npos + 1 is 0.
    static std::string name_of(const zitemtree* node)
    {
        std::string n(node->header->name, SECTION_NAME_LEN);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    // The length comes from the call and not from a terminator; the 300 byte buffer holds more
    // than the 256 characters the tests go up to.
    static std::string text_of(const zitem* it)
    {
        char buf[300];
        int16_t len = 0;
        textblk_get_max(item_as_text(it)->text, buf, sizeof buf, &len);
        return std::string(buf, len);
    }
    // PANELUPD of panel 1 with the options.
    std::string update(const std::string& options)
    {
        zitemtree* pa = section_find_line(doc_->root, 1000);
        std::string cmd = "PANELUPD (:" + (pa ? name_of(pa) : std::string("?")) + ",1) " + options;
        return run(cmd.c_str());
    }
    // The panel section n of the artwork section at line 10.00.
    zitemtree* panel(int n)
    {
        zitemtree* pa = section_find_line(doc_->root, 1000);
        return pa ? section_find_line(pa, n * 100) : nullptr;
    }
};

TEST_F(PanelArtTest, ASelectedRectangleBecomesOnePanelAndIsDeleted)
{
    put_rect(100, 50);
    ASSERT_EQ(run("PANEL SELECTION (:,1)..(:,4) ITEMREF (:,10)"), "");
    // The selected lines must be gone from the design once the panel exists.
    for (int l = 100; l <= 400; l += 100)
        EXPECT_EQ(at(l), nullptr) << l;
    zitemtree* p1 = panel(1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(name_of(p1), "P1");
    EXPECT_EQ(p1->header->sclass, 908);
    zitemtree* l = section_find_line(p1, 100);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(name_of(l), "L");
    std::vector<zitem*> outline = items_of(l);
    ASSERT_EQ(outline.size(), 4u);
    for (zitem* it : outline) {
        // Type, subtype and section name carry the same code: 262 and 6 go with T6 here, and 263
        // goes with T7 after WSIDE 7 further down.
        EXPECT_EQ(it->type, 262);
        EXPECT_EQ(it->subtype, 6);
        EXPECT_EQ(it->pointage, 0);
    }
    zitemtree* t = section_find_line(p1, 200);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(name_of(t), "T6");
    std::vector<zitem*> texts = items_of(t);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(text_of(texts[0]), "OTHER");
    EXPECT_EQ(texts[0]->just, 4);
    // No HEADTYPE was given, so no arrow section is expected.
    EXPECT_EQ(section_find_line(p1, 300), nullptr);
}

TEST_F(PanelArtTest, TheMainPanelGetsASecondTextAndItsOutlineIsL1)
{
    put_rect(100, 50);
    // A line of type 2 at x = 50 splits the rectangle. In the command below, the first LOOP value
    // 1 names the main path; then come the groups "0 1 0 0" and "1 1 0 0", each a path, a kind, a
    // flag and no operations. ORIENT gives angle and side in pairs, so the sides are 0 and 1.
    put(line_item(500, 50, 0, 50, 50, 2));
    // Points in both halves; the right one is the main panel, on side 1.
    ASSERT_EQ(run("PANEL 25 25 75 25 LOOP 1 0 1 0 0 1 1 0 0 ORIENT 0 0 0 1 HEADTYPE 1 HEADSIZE 2 ITEMREF (:,10)"),
              "");
    zitemtree* p1 = panel(1);
    zitemtree* p2 = panel(2);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(name_of(section_find_line(p1, 100)), "L");
    EXPECT_EQ(name_of(section_find_line(p2, 100)), "L1");
    // The main panel's outline carries pointage 1, where other panels have 0.
    for (zitem* it : items_of(section_find_line(p2, 100)))
        EXPECT_EQ(it->pointage, 1);
    zitemtree* t2 = section_find_line(p2, 200);
    EXPECT_EQ(name_of(t2), "T1");
    std::vector<zitem*> texts = items_of(t2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(text_of(texts[0]), "RIGHT");
    EXPECT_EQ(text_of(texts[1]), "MAIN");
    // Moved apart along the normal: the first above the second.
    EXPECT_GT(item_as_text(texts[0])->pos.y, item_as_text(texts[1])->pos.y);
    EXPECT_EQ(text_of(items_of(section_find_line(p1, 200))[0]), "FRONT");
    // The arrow stands above the first text.
    zitemtree* a = section_find_line(p2, 300);
    ASSERT_NE(a, nullptr);
    // The arrow lies one level deeper, in a section of its own inside section 300, so it can be
    // removed while section 300 stays.
    zitemtree* inner = section_find_line(a, 100);
    ASSERT_NE(inner, nullptr);
    std::vector<zitem*> arrow = items_of(inner);
    ASSERT_EQ(arrow.size(), 1u);
    EXPECT_EQ(arrow[0]->kind, TARROW);
    EXPECT_NEAR(item_as_arrow(arrow[0])->end.y - item_as_arrow(arrow[0])->start.y, 4.0, 1e-3);
}

TEST_F(PanelArtTest, TheOutlineIsInsetByTheOffset)
{
    put_rect(100, 50);
    put(line_item(500, 50, 0, 50, 50, 2));
    // The leading -1 in LOOP means no path is the main panel; the single group follows it.
    ASSERT_EQ(run("PANEL 25 25 LOOP -1 0 1 0 0 OFFSET 3 1 ITEMREF (:,10)"), "");
    zitemtree* l = section_find_line(panel(1), 100);
    ASSERT_NE(l, nullptr);
    zsize_tag b = l->extent;
    // Cut edges 3 inside, the crease at x = 50 only 1.
    EXPECT_NEAR(b.xmin, 3, 0.02);
    EXPECT_NEAR(b.ymin, 3, 0.02);
    EXPECT_NEAR(b.ymax, 47, 0.02);
    EXPECT_NEAR(b.xmax, 49, 0.02);
}

TEST_F(PanelArtTest, PanelUpdateMovesTheOutlineToNewInsets)
{
    put_rect(100, 50);
    put(line_item(500, 50, 0, 50, 50, 2));
    ASSERT_EQ(run("PANEL 25 25 LOOP -1 0 1 0 0 OFFSET 3 1 ITEMREF (:,10)"), "");
    ASSERT_EQ(update("OFFSET 5 OFFSET2 2"), "");
    zitemtree* l = section_find_line(panel(1), 100);
    ASSERT_NE(l, nullptr);
    zsize_tag b = l->extent;
    // The new insets count from the panel's edges, not from the old outline: 5 and not 3 + 5, at
    // the top 50 - 5 = 45, at the crease 50 - 2 = 48.
    EXPECT_NEAR(b.xmin, 5, 0.02);
    EXPECT_NEAR(b.ymin, 5, 0.02);
    EXPECT_NEAR(b.ymax, 45, 0.02);
    EXPECT_NEAR(b.xmax, 48, 0.02);
    for (zitem* it : items_of(l)) {
        EXPECT_EQ(it->type, 262);
        EXPECT_EQ(it->pointage, 0);
    }
}

TEST_F(PanelArtTest, PanelUpdateChangesTypeAndArrow)
{
    put_rect(100, 50);
    ASSERT_EQ(run("PANEL SELECTION (:,1)..(:,4) HEADTYPE 1 HEADSIZE 2 ITEMREF (:,10)"), "");
    ASSERT_NE(section_find_line(panel(1), 300), nullptr);
    ASSERT_EQ(update("WSIDE 7"), "");
    // The panel is looked up again after each update and no node from before is reused.
    zitemtree* p1 = panel(1);
    EXPECT_EQ(name_of(section_find_line(p1, 200)), "T7");
    for (zitem* it : items_of(section_find_line(p1, 100)))
        EXPECT_EQ(it->type, 263);
    EXPECT_EQ(text_of(items_of(section_find_line(p1, 200))[0]), "NO COPY");

    ASSERT_EQ(update("HEADSIZE 0"), "");
    zitemtree* a = section_find_line(panel(1), 300);
    ASSERT_NE(a, nullptr);
    // Head size 0 takes the arrow out but leaves its outer section in place.
    EXPECT_EQ(section_find_line(a, 100), nullptr);
}

TEST_F(PanelArtTest, OverlongTextsAndFontNamesAreRefused)
{
    put_rect(100, 50);
    std::string font(20, 'F');
    std::string cmd = "PANEL SELECTION (:,1)..(:,4) FONT \"" + font + "\" \"DejaVu Sans\" ITEMREF (:,10)";
    EXPECT_EQ(run(cmd.c_str()), "UITBUF");
    // A refused command must leave the selected lines alone; the next PANEL run relies on them.
    EXPECT_NE(at(100), nullptr);
    ASSERT_EQ(run("PANEL SELECTION (:,1)..(:,4) ITEMREF (:,10)"), "");
    std::string text(256, 'x');
    EXPECT_EQ(update("TEXT \"" + text + "\""), "UITBUF");
    // The refused update must not have changed the old text either.
    EXPECT_EQ(text_of(items_of(section_find_line(panel(1), 200))[0]), "OTHER");
}

}  // namespace
