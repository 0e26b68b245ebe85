// Tests of the placeholder content: the filler-text block with the white-outs
// behind the texts, and a symbol picture scaled into the frame.

#include "kernel/draw/dynart.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/contour/chain_clean.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/model/extent.h"
#include "kernel/core/textchain.h"
#include "kernel/model/image_record.h"
#include "kernel/ruletypes/picture_file.h"

namespace {

// Builds placeholders with dynart_write and checks the result from outside: sub-sections are
// looked up by line number, then their items, classes and boxes are compared with the frame. Both
// tests go through placeholder(), which varies only the symbol and the frame size, and measure the
// drawn content with box_of().
class DynartTest : public DrawCmdTest {
protected:
    // A placeholder section holding a w x h frame centred at (50, 40).
    zitemtree* placeholder(const char* symbol, float w = 30, float h = 20)
    {
        zitemtree* section = section_node_new("DA7");
        // Repeated calls insert under the same name and line, so a test holds on to the returned
        // pointer instead of looking the section up from the root.
        section_name_insert(section, "DA7", 700, doc_->root);
        zsize_tag box{50 - w / 2, 50 + w / 2, 40 - h / 2, 40 + h / 2};
        // Zeroed arguments leave both fonts null (the built-in font) and the angle at 0, so
        // expected boxes are axis-parallel.
        zdynartwrite args{};
        args.x_number = 7;
        // dynart_write consumes this chain; it must not be freed or used again here.
        args.frame = chain_from_box(&box, 1);
        args.texts.t_text = "MAIN";
        args.texts.x_text = "NAME";
        args.texts.t_size = 5;
        args.texts.b_size = 3;
        args.texts.b_wanted = true;
        args.texts.b_text = "SECOND";
        args.t_class = 1000;
        // Differs from t_class so that a block drawn in the wrong text's class is noticed.
        args.b_class = 1001;
        args.symbol = symbol;
        dynart_write(doc_, section, args);
        return section;
    }
    static zsize_tag box_of(zitemtree* node)
    {
        zsize_tag b;
        extent_init(&b);
        for (zitem* it : section_items(node)) {
            zsize_tag e;
            item_extent(it, &e);
            // The second argument accumulates, starting from the empty box that extent_init sets.
            extent_union(&e, &b);
        }
        return b;
    }
};

TEST_F(DynartTest, FillerTextBlockInTheFrameWithWhiteOutsBehindTheTexts)
{
    EXPECT_EQ(std::string(DYNART_FILLER_TEXT).size(), 309u);
    zitemtree* da = placeholder("L", 80, 40);
    zitemtree* block = section_find_line(da, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->header->sclass, 1001) << "the B colour";
    std::vector<zitem*> text = section_items(block);
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(text[0]->kind, TPLOTTEXT);
    char buffer[4096];
    int16_t length = 0;
    textblk_get_max(item_as_text(text[0])->text, buffer, sizeof buffer - 1, &length);
    std::string words(buffer, static_cast<size_t>(length));
    EXPECT_EQ(words.rfind("Lorem ipsum", 0), 0u) << words;
    EXPECT_NE(words.find("{NL}"), std::string::npos) << "laid into several lines";
    // Each {NL} adds four characters, so the limit 309 + 160 = 469 leaves room for 40 line breaks.
    EXPECT_LT(words.size(), std::string(DYNART_FILLER_TEXT).size() + 4 * 40) << "it stops at the frame's top";
    zsize_tag b = box_of(block);
    // The 80 x 40 frame about (50, 40) spans 10 to 90 and 20 to 60; 0.01 absorbs float rounding.
    EXPECT_GE(b.xmin, 10 - 0.01);
    EXPECT_LE(b.xmax, 90 + 0.01);
    EXPECT_GE(b.ymin, 20 - 0.01);
    EXPECT_LE(b.ymax, 60 + 0.01);

    zitemtree* w = section_find_line(da, 300);
    ASSERT_NE(w, nullptr);
    // These lines count inside the W section: 100 lies behind T and 200 behind B, which exists
    // because b_wanted is set.
    for (int line : {100, 200}) {
        zitemtree* box = section_find_line(w, line);
        ASSERT_NE(box, nullptr) << line;
        EXPECT_EQ(box->header->stroke, 10);
        EXPECT_GT(box->header->sclass, 1000) << "white plus 1000";
        std::vector<zitem*> lines = section_items(box);
        ASSERT_EQ(lines.size(), 4u);
        for (zitem* l : lines) EXPECT_EQ(l->type, 14);
    }
    // Inside the T text's box by 0.18 of its height.
    zsize_tag tbox = box_of(section_find_line(da, 400));
    zsize_tag wbox = box_of(section_find_line(w, 100));
    EXPECT_GT(wbox.xmin, tbox.xmin);
    EXPECT_LT(wbox.xmax, tbox.xmax);
}

TEST_F(DynartTest, SymbolPictureScaledIntoTheFrame)
{
    // 4 x 2 pixels at 100 dots per inch.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xf0, 0xca, 0xea, 0x34, 0x00,
        0x00, 0x00, 0x09, 0x70, 0x48, 0x59, 0x73, 0x00, 0x00, 0x0f, 0x61, 0x00, 0x00, 0x0f, 0x61, 0x01, 0xa8,
        0x3f, 0xa7, 0x69, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0,
        0x00, 0x47, 0x0c, 0x48, 0xec, 0xff, 0x00, 0x67, 0xb2, 0x07, 0xf9, 0x26, 0x38, 0xe3, 0x8f, 0x00, 0x00,
        0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::string path = ::testing::TempDir() + "dynart_symbol.png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png, 1, sizeof png, f);
    // Closing flushes the buffered bytes, which the loader needs when it opens the path next.
    std::fclose(f);

    zitem* picture = picture_file_load(path.c_str());
    ASSERT_NE(picture, nullptr);
    zimage* raster = image_of_item(picture);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->width, 4);
    EXPECT_EQ(raster->xres, 100);
    EXPECT_EQ(raster->rows[0], 255) << "first pixel red";
    // One stride leads to the second row, and 2 more to the third byte of its first pixel.
    EXPECT_EQ(raster->rows[raster->stride + 2], 255) << "second row blue";
    item_free(&picture);

    // A bare name is found in the working folder, a name with its folder as
    // that file.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(::testing::TempDir().c_str()), 0);
    zitemtree* da = placeholder("dynart_symbol.png");
    // The working folder belongs to the whole process, so it is restored before the lookup by full
    // path, which then cannot rely on it.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(section_find_line(placeholder(path.c_str()), 100), nullptr) << "a name with its folder";
    zitemtree* symbol = section_find_line(da, 100);
    ASSERT_NE(symbol, nullptr);
    std::vector<zitem*> items = section_items(symbol);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->kind, TIMAGE);
    // 1.016 x 0.508 mm scaled by the smaller ratio, 30 / 1.016: 30 x 15.
    zsize_tag b = box_of(symbol);
    // The other ratio, 20 / 0.508, would make the picture 40 wide and overrun the frame.
    EXPECT_NEAR(b.xmax - b.xmin, 30, 0.01);
    EXPECT_NEAR(b.ymax - b.ymin, 15, 0.01);
    EXPECT_NEAR((b.xmin + b.xmax) / 2, 50, 0.01);
    EXPECT_NEAR((b.ymin + b.ymax) / 2, 40, 0.01);
    EXPECT_NE(section_find_line(da, 300), nullptr) << "white-outs";
    // Both placeholders that read the file have been built by now.
    std::remove(path.c_str());

    // No such symbol, and a file that is no picture: nothing in I.
    zitemtree* none = placeholder("NOSUCH.PNG");
    EXPECT_EQ(section_find_line(none, 100), nullptr);
    EXPECT_EQ(section_find_line(none, 300), nullptr);
    // This path opens but yields no bytes, so the content is refused rather than the name.
    EXPECT_EQ(picture_file_load("/dev/null"), nullptr);
    // Six blanks mean no message is set: a missing symbol is passed over silently.
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "      ");
}

}  // namespace
