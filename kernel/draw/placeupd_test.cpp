// Tests of PLACEUPD: a quarter-turn change of orientation, the filler-text
// block, renaming the frame, new texts and the refusals that change nothing.

#include "kernel/draw/placeupd.h"

#include <cmath>
#include <string>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/dynart.h"
#include "kernel/model/extent.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/colour_table.h"

namespace {

class PlaceupdTest : public DrawCmdTest {
protected:
    // A placeholder "DA7" at line 7.00 holding a 40 x 20 frame centred at (50, 40),
    // "MAIN" on top and "NAME" at the centre, no second text.
    zitemtree* placeholder()
    {
        zitemtree* section = section_node_new("DA7");
        section_name_insert(section, "DA7", 700, doc_->root);
        zsize_tag box{30, 70, 30, 50};
        zdynartwrite args{};
        args.x_number = 7;
        args.l_number = 1;
        args.t_number = 1;
        args.b_number = 1;
        args.frame = chain_from_box(&box, 1);
        args.texts.t_text = "MAIN";
        args.texts.x_text = "NAME";
        args.texts.t_size = 5;
        args.texts.b_size = 3;
        args.t_class = 1000;
        args.b_class = 1000;
        dynart_write(doc_, section, args);
        return section;
    }
    static std::string name_of(const zitemtree* node)
    {
        std::string n(node->header->name, SECTION_NAME_LEN);
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    static const zplottext* text_at(zitemtree* da, int line)
    {
        zitemtree* s = section_find_line(da, line);
        if (s == nullptr)
            return nullptr;
        std::vector<zitem*> items = section_items(s);
        return !items.empty() && items[0]->kind == TPLOTTEXT ? item_as_text(items[0]) : nullptr;
    }
    static std::string text_of(const zplottext* t)
    {
        char buf[512];
        int16_t len = 0;
        textblk_get_max(t->text, buf, sizeof buf - 1, &len);
        return std::string(buf, static_cast<size_t>(len));
    }
};

TEST_F(PlaceupdTest, ThreeQuarterTurnsFromOrientationZero)
{
    zitemtree* da = placeholder();
    const zsize_tag before = section_find_line(da, 200)->extent;
    ASSERT_EQ(run("PLACEUPD ORIENT 3"), "");
    const zsize_tag after = section_find_line(da, 200)->extent;
    // The 40 x 20 frame now stands 20 wide and 40 high about the same centre.
    EXPECT_NEAR(after.xmax - after.xmin, 20, 0.01);
    EXPECT_NEAR(after.ymax - after.ymin, 40, 0.01);
    EXPECT_NEAR((after.xmin + after.xmax) / 2, (before.xmin + before.xmax) / 2, 0.01);
    EXPECT_NEAR((after.ymin + after.ymax) / 2, (before.ymin + before.ymax) / 2, 0.01);
    // The name turns with it (three quarter turns: -pi/2), and the main text
    // is laid again on the edge that now points left: the short top side.
    const zplottext* x = text_at(da, 600);
    ASSERT_NE(x, nullptr);
    EXPECT_NEAR(x->angle, -M_PI / 2, 1e-4);
    const zplottext* t = text_at(da, 400);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text_of(t), "MAIN");
    EXPECT_NEAR(t->pos.x, 50, 0.01);
    EXPECT_NEAR(t->pos.y, 60, 0.01);
    // Turning again to orientation 3 changes nothing more.
    ASSERT_EQ(run("PLACEUPD ORIENT 3"), "");
    EXPECT_NEAR(section_find_line(da, 200)->extent.ymax - section_find_line(da, 200)->extent.ymin, 40, 0.01);
}

TEST_F(PlaceupdTest, FillerTextBlockInBlackWithoutASecondColour)
{
    zitemtree* da = placeholder();
    ASSERT_EQ(run("PLACEUPD PNG 'L'"), "");
    zitemtree* block = section_find_line(da, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(name_of(block), "I");
    const zplottext* t = text_at(da, 100);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(text_of(t).rfind("Lorem", 0), 0u);
    EXPECT_EQ(block->header->sclass, 1000 + colour_add_cmyk(doc_, 0, 0, 0, 100) % 1000);
    EXPECT_NE(section_find_line(da, 300), nullptr) << "white-outs behind the texts";
    // A new main text drops the block.
    ASSERT_EQ(run("PLACEUPD TEXT 'OTHER'"), "");
    EXPECT_EQ(text_of(text_at(da, 400)), "OTHER");
    EXPECT_EQ(text_at(da, 100), nullptr);
}

TEST_F(PlaceupdTest, FrameRenamedAndTextsReplaced)
{
    zitemtree* da = placeholder();
    zitemtree* frame = section_find_line(da, 200);
    const std::vector<zitem*> items = section_items(frame);
    ASSERT_EQ(run("PLACEUPD DN 5"), "");
    EXPECT_EQ(name_of(frame), "L5");
    EXPECT_EQ(section_items(frame), items) << "the frame's items stay";
    EXPECT_EQ(text_of(text_at(da, 400)), "MAIN");

    ASSERT_EQ(run("PLACEUPD DESC 'LABEL' CALCEXPR 'SECOND' LN 9"), "");
    EXPECT_EQ(text_of(text_at(da, 600)), "LABEL");
    EXPECT_EQ(name_of(section_find_line(da, 600)), "X9");
    EXPECT_EQ(text_of(text_at(da, 500)), "SECOND");
}

TEST_F(PlaceupdTest, RefusalsChangeNothing)
{
    zitemtree* da = placeholder();
    struct Case {
        const char* line;
        const char* code;
    };
    const Case cases[] = {
        {"PLACEUPD FONT 'ABCDEFGHIJKLMNOPQRST.FT' 'Helvetica' TEXT 'X'", "UITBUF"},
        {"PLACEUPD FONTTWO 'HELVET.FT' 'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ' TEXT 'X'", "UITBUF"},
        {"PLACEUPD PNG '../SYMBOL.PNG' TEXT 'X'", "UFANAM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.code) << c.line;
        EXPECT_EQ(text_of(text_at(da, 400)), "MAIN") << c.line;
    }
}

}  // namespace
