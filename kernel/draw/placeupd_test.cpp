// Tests of PLACEUPD: a quarter-turn change of orientation, the filler-text
// block, renaming the frame, new texts and the refusals that change nothing.

#include "kernel/draw/placeupd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/dynart.h"
#include "kernel/model/extent.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/colour_table.h"

namespace {

// A picture file of 2 x 1 pixels.
const unsigned char kSymbolPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0xf0, 0x9f, 0x01, 0x00, 0x07, 0xff,
    0x01, 0xff, 0x01, 0x7f, 0x89, 0xa7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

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
    zitemtree* sub_named_w(zitemtree* da)
    {
        zitemtree* w = section_find_child(doc_, da, "W");
        msgcode_clear();
        return w;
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
    // The update lays existing white-outs again and makes none of its own.
    EXPECT_EQ(section_find_line(da, 300), nullptr);
    EXPECT_EQ(sub_named_w(da), nullptr);
    // A new main text drops the block.
    ASSERT_EQ(run("PLACEUPD TEXT 'OTHER'"), "");
    EXPECT_EQ(text_of(text_at(da, 400)), "OTHER");
    EXPECT_EQ(text_at(da, 100), nullptr);
}

// A symbol picture of 2 x 1 pixels fills the 40 x 20 frame (k is the smaller
// of the two ratios, both alike here) about its centre; a quarter turn turns
// the frame to 20 x 40 and the picture with it, scaled by the smaller ratio
// of the turned frame's top edge (40) and the edge after it (20): 1.
TEST_F(PlaceupdTest, SymbolFillsTheFrameAndTurnsWithIt)
{
    const char* file = "PLACEUPD_SYMBOL_TEST.PNG";
    FILE* f = std::fopen(file, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kSymbolPng, 1, sizeof kSymbolPng, f);
    std::fclose(f);
    zitemtree* da = placeholder();
    const std::string code = run("PLACEUPD PNG 'PLACEUPD_SYMBOL_TEST.PNG'");
    std::remove(file);
    ASSERT_EQ(code, "");
    zitemtree* image = section_find_line(da, 100);
    ASSERT_NE(image, nullptr);
    std::vector<zitem*> items = section_items(image);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->kind, TIMAGE);
    struct Box {
        float w, h, cx, cy;
    };
    auto box = [&]() {
        const zsize_tag& b = section_find_line(da, 100)->extent;
        return Box{b.xmax - b.xmin, b.ymax - b.ymin, (b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
    };
    Box b = box();
    EXPECT_NEAR(b.w, 40, 0.01);
    EXPECT_NEAR(b.h, 20, 0.01);
    EXPECT_NEAR(b.cx, 50, 0.01);
    EXPECT_NEAR(b.cy, 40, 0.01);
    ASSERT_EQ(run("PLACEUPD ORIENT 1"), "");
    b = box();
    EXPECT_NEAR(b.w, 20, 0.01);
    EXPECT_NEAR(b.h, 40, 0.01);
    EXPECT_NEAR(b.cx, 50, 0.01);
    EXPECT_NEAR(b.cy, 40, 0.01);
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
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.code) << c.line;
        EXPECT_EQ(text_of(text_at(da, 400)), "MAIN") << c.line;
    }
}

// A symbol named with its folder is loaded as that file; a symbol found
// nowhere empties I, the other options still apply and no message is set.
TEST_F(PlaceupdTest, SymbolNamedWithItsFolder)
{
    const char* dir = "PLACEUPD_SYMBOL_DIR";
    mkdir(dir, 0700);
    const std::string file = std::string(dir) + "/SYM.PNG";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kSymbolPng, 1, sizeof kSymbolPng, f);
    std::fclose(f);
    zitemtree* da = placeholder();
    const std::string code = run("PLACEUPD PNG 'PLACEUPD_SYMBOL_DIR/SYM.PNG'");
    std::remove(file.c_str());
    rmdir(dir);
    ASSERT_EQ(code, "");
    zitemtree* image = section_find_line(da, 100);
    ASSERT_NE(image, nullptr);
    std::vector<zitem*> items = section_items(image);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->kind, TIMAGE);

    EXPECT_EQ(run("PLACEUPD PNG '../NOSUCH/SYMBOL.PNG' TEXT 'X'"), "");
    EXPECT_TRUE(section_items(image).empty());
    EXPECT_EQ(text_of(text_at(da, 400)), "X");
}

}  // namespace
