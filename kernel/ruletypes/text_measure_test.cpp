// Tests of text measuring: lines, {NL}, symbols and fractions in the built-in
// font and in a font with known widths, text items with their expansion, and
// the measure that waits while a workspace file is open.

#include "kernel/ruletypes/text_measure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/files/open_file.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/font_test_fixture.h"

namespace {

class TextMeasureTest : public ::testing::Test {
protected:
    void SetUp() override { state_.enter(); }
    void TearDown() override
    {
        if (font_ != nullptr)
            font_data_list_free(font_);
        state_.leave();
    }

    // A stroke font whose characters are all half a unit of size wide, with
    // no kerning: widths stay simple sums.
    zfontdata* half_width_font()
    {
        font_ = font_data_new();
        font_->fsize = 36.0f;
        font_->em = 40.0f;
        font_->w.fill(18.0f);
        return font_;
    }

    TestState state_;
    zfontdata* font_ = nullptr;
};

struct measure_case {
    const char* text;
    float size;
    float width;
    float height;
};

void measure(zfontdata* font, const char* text, float size, bool fractions, float* w, float* h)
{
    text_measure_lines(font, 0.0f, text, static_cast<int>(std::strlen(text)), &size, fractions, w, h);
}

TEST_F(TextMeasureTest, BuiltInFontCountsCharactersSymbolsAndFractions)
{
    const float raise = 1.0466667f - 1.0f;
    const measure_case cases[] = {
        {"ABC", 2.0f, 6.82f, 3.4f},
        {"AB{NL}CDEF", 1.0f, 4.41f, 3.2f},
        {"AB{nl}", 1.0f, 2.41f, 3.2f},             // a mark at the end starts an empty line
        {"45{o}", 1.0f, 2.74f, 1.7f + raise},
        {"{R}10", 1.0f, 2.91f, 1.7f + raise},
        {"{\xD8}10", 1.0f, 3.61f, 1.7f + raise},
        {"{1/2}", 1.0f, 1.59f, 1.7f + raise},
        {"{3-1/2}", 1.0f, 2.59f, 1.7f + raise},
        {"{-1/2}", 1.0f, 2.59f, 1.7f + raise},     // the sign alone counts one
        {"{12+3/16}", 1.0f, 3.0f * 0.64f + 2.0f - 0.1f + 0.41f, 1.7f + raise},
        {"{1/}", 1.0f, 4.41f, 1.7f},               // no denominator: plain text
        {"{a/2}", 1.0f, 5.41f, 1.7f},
        {"{x}", 1.0f, 3.41f, 1.7f},                // a group that is no symbol
        {"{x}{o}", 1.0f, 6.41f, 1.7f},             // ... makes the rest of the line plain
        {"x{1/2}{y}", 1.0f, 1 + 1.18f + 3 + 0.41f, 1.7f + raise},   // ... after a fraction, which stays
        {"AB{NL}4{o}", 1.0f, 2.41f, 3.2f},         // symbols of later lines add no height
        {"{o", 1.0f, 2.41f, 1.7f},                 // an open brace alone
        {"", 1.0f, 0.0f, 0.2f},
    };
    for (const measure_case& c : cases) {
        float w = 0, h = 0;
        measure(nullptr, c.text, c.size, false, &w, &h);
        EXPECT_NEAR(w, c.width, 1e-5) << c.text;
        EXPECT_NEAR(h, c.height, 1e-5) << c.text;
        float tw = 0, th = 0;
        text_measure(nullptr, 0.0f, c.text, static_cast<int>(std::strlen(c.text)), &c.size, &tw, &th);
        EXPECT_EQ(tw, w) << c.text;
        EXPECT_EQ(th, h) << c.text;
    }
}

TEST_F(TextMeasureTest, FractionFlagRaisesAFirstLineEndingInAFraction)
{
    float w = 0, h = 0;
    measure(nullptr, "{1/2}", 2.0f, true, &w, &h);
    EXPECT_NEAR(h, (1.7f + 0.204f) * 2.0f, 1e-5);
    measure(nullptr, "{1/2}{o}", 1.0f, true, &w, &h);     // the last group is a symbol
    EXPECT_NEAR(h, 1.7f + 0.0466667f, 1e-5);
    measure(nullptr, "AB{NL}{1/2}", 1.0f, true, &w, &h);  // only the first line counts
    EXPECT_NEAR(h, 3.2f, 1e-5);
}

TEST_F(TextMeasureTest, GroupsAreSymbolsOrFractionsOnlyInTheirExactForms)
{
    bool flag = true;
    const char* t = "a{o}";
    EXPECT_FLOAT_EQ(text_symbol_width(t, 1, 4, &flag), 0.33f);
    EXPECT_TRUE(flag);
    EXPECT_FLOAT_EQ(text_symbol_width("{oo}", 0, 4, &flag), 0.0f);
    EXPECT_FALSE(flag);

    struct fraction_case {
        const char* text;
        bool fraction;
        int sep;
        int slash;
    };
    const fraction_case cases[] = {
        {"{3-1/2}", true, 2, 4},  {"{1/4}", true, -1, 2},   {"{-1/2}", true, 1, 3},
        {"{1-/2}", false, -1, -1}, {"{1/2a}", false, -1, -1}, {"{3x-1/2}", false, -1, -1},
        {"{12}", false, -1, -1},  {"{/2}", false, -1, -1},
    };
    for (const fraction_case& c : cases) {
        int sep = 0, slash = 0;
        int close = static_cast<int>(std::strlen(c.text)) - 1;
        text_fraction_width(c.text, 0, close, &flag, &sep, &slash);
        EXPECT_EQ(flag, c.fraction) << c.text;
        EXPECT_EQ(sep, c.sep) << c.text;
        EXPECT_EQ(slash, c.slash) << c.text;
    }
}

TEST_F(TextMeasureTest, AFontScalesSymbolsByItsDigitWidthAndAddsItsAllowance)
{
    zfontdata* f = half_width_font();
    float w = 0, h = 0;
    measure(f, "ABC", 2.0f, false, &w, &h);
    EXPECT_NEAR(w, (1.5f + 0.53f) * 2.0f, 1e-5);
    EXPECT_NEAR(h, 3.4f, 1e-5);
    // A symbol: 0.5 x (0.33 - 0.55) + 0.55 beside one character.
    measure(f, "4{o}", 1.0f, false, &w, &h);
    EXPECT_NEAR(w, 0.5f + (0.5f * (0.33f - 0.55f) + 0.55f) + 0.53f, 1e-5);
    // A fraction grows by the font's bar width (0.35 - 0.3) before scaling.
    measure(f, "{1/2}", 1.0f, false, &w, &h);
    EXPECT_NEAR(w, 0.5f * (1.18f + 0.05f - 0.55f) + 0.55f + 0.53f, 1e-5);
    // Spacing widens plain text between characters and symbols by (spacing + 1).
    float size = 1.0f;
    text_measure(f, 0.5f, "AB{o}", 5, &size, &w, &h);
    float plain = text_range_width(f, 0.5f, "AB{o}", 0, 2, 1.0f);
    EXPECT_NEAR(w, plain + 0.5f * (0.33f - 0.55f) * 1.5f + 0.55f + 0.53f, 1e-5);
}

TEST_F(TextMeasureTest, TextItemsTakeTheirExpansion)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->size = 1.0f;
    t->width = 3.0f;
    t->expansion = 2.0f;
    plottext_apply_expand(t);
    EXPECT_NEAR(t->width, 5.47f, 1e-5);

    textblk_new("ABC", 3, &t->text);
    t->size = 2.0f;
    plottext_measure_font(nullptr, t);
    EXPECT_NEAR(t->width, (6.82f - 1.06f) * 2.0f + 1.06f, 1e-5);
    EXPECT_NEAR(t->height, 3.4f, 1e-5);

    // Without a font the optional measure leaves the text alone.
    t->width = 1.0f;
    plottext_measure_opt_font(nullptr, t);
    EXPECT_EQ(t->width, 1.0f);
    plottext_measure_opt_font(half_width_font(), t);
    EXPECT_NEAR(t->width, (2.03f * 2.0f - 1.06f) * 2.0f + 1.06f, 1e-5);

    // Nothing is measured while a workspace file is open; no document means
    // the built-in font.
    t->expansion = 1.0f;
    t->width = 1.0f;
    zstate->wsfile_flags[0] = 1;
    plottext_measure(nullptr, t);
    EXPECT_EQ(t->width, 1.0f);
    zstate->wsfile_flags[0] = 0;
    plottext_measure(nullptr, t);
    EXPECT_NEAR(t->width, 6.82f, 1e-5);
    item_free(&it);
}

// A document with one stroke font (code 41) whose characters are all half a
// unit of size wide.
class TextMeasureDocTest : public FontFileTest {
protected:
    void SetUp() override
    {
        FontFileTest::SetUp();
        std::map<std::string, float> vars{{"FSIZE", 36.0f}};
        for (int c = 32; c < 256; ++c)
            vars["W" + std::to_string(c)] = 18.0f;
        write_font("HALF.FT", vars, {});
        zfontentry* e = nullptr;
        font_find_or_add(doc_, "HALF.FT", "Half", &e);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->code, 41);
        msgcode_clear();
    }
    static zitem* text_item(const char* text, int font, float size)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->font = static_cast<int16_t>(font);
        t->just = 6;
        t->size = size;
        t->expansion = 1.0f;
        textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
        return it;
    }
};

TEST_F(TextMeasureDocTest, TextsAreMeasuredInTheFontOfTheirCode)
{
    zitem* it = text_item("ABC", 41, 2.0f);
    zplottext* t = item_as_text(it);
    plottext_measure(doc_, t);
    EXPECT_NEAR(t->width, (1.5f + 0.53f) * 2.0f, 1e-5);
    // A code without a font entry measures in the built-in font; the
    // caller's message code stays.
    t->font = 7;
    msgcode_set("WXXXXX");
    plottext_measure(doc_, t);
    EXPECT_NEAR(t->width, 6.82f, 1e-5);
    EXPECT_EQ(code(), "WXXXXX");
    msgcode_clear();

    // The extent of a text with a document measures it first.
    t->font = 41;
    t->width = 0.0f;
    zsize_tag box;
    extent_init(&box);
    item_extent_ex(doc_, it, true, &box);
    EXPECT_NEAR(box.xmax - box.xmin, 4.06f, 1e-4);
    t->width = 0.0f;
    item_extent_ex(nullptr, it, true, &box);
    EXPECT_EQ(t->width, 0.0f);
    item_free(&it);
}

TEST_F(TextMeasureDocTest, MovingToTheBuiltInFontKeepsTheVisualWidth)
{
    zitem* it = text_item("ABC", 41, 2.0f);
    zplottext* t = item_as_text(it);
    t->pos = {5.0f, 6.0f};
    text_to_default_font(doc_, t);
    // The sample is 20 characters: 10.53 wide in the font, 20.41 built in.
    const float r = 10.53f / 20.41f;
    const float s = 2.0f * r;
    EXPECT_EQ(t->font, 0);
    EXPECT_NEAR(t->size, s, 1e-5);
    EXPECT_NEAR(t->pos.x, 5.0f, 1e-5);
    EXPECT_NEAR(t->pos.y, 6.0f + s * (1.0f - r) * 0.98f, 1e-5);
    EXPECT_NEAR(t->width, 3.41f * s, 1e-5);
    EXPECT_NEAR(t->height, 1.7f * s, 1e-5);
    // A code without a font only becomes 0.
    t->font = 9;
    t->size = 2.0f;
    text_to_default_font(doc_, t);
    EXPECT_EQ(t->font, 0);
    EXPECT_EQ(t->size, 2.0f);
    item_free(&it);
}

TEST_F(TextMeasureDocTest, ARestoredTextIsMeasuredInItsFont)
{
    zitemtree* s = add_section(doc_, doc_->root, "S", 100);
    insert(doc_, s, text_item("ABC", 41, 2.0f));
    insert(doc_, doc_->root, text_item("ABCD", 41, 1.0f));
    zstate->zoptset.reset();
    workspace_save(doc_, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");

    zdoc_tag* back = new_doc("");
    zrestorereq req;
    char message[RESTORE_MESSAGE_LEN];
    req.message = message;
    file_open_by_name(back, "MAIN.KVD", req);
    ASSERT_EQ(code(), "      ");
    std::vector<const zplottext*> texts;
    std::function<void(zitemtree*)> walk = [&](zitemtree* n) {
        if (n == nullptr)
            return;
        if (n->kind == TREE_LEAF && n->item->kind == TPLOTTEXT)
            texts.push_back(item_as_text(n->item));
        walk(n->left);
        walk(n->right);
    };
    walk(back->root);
    ASSERT_EQ(texts.size(), 2u);
    for (const zplottext* t : texts) {
        float chars = t->size == 2.0f ? 3.0f : 4.0f;
        EXPECT_NEAR(t->width, (chars * 0.5f + 0.53f) * t->size, 1e-5) << t->size;
    }
}

}  // namespace
