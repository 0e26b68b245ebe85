// Text to strokes: the placement of built-in glyphs (a stand-in glyph here)
// at the first reference point and the advance, slanted and expanded texts
// whose arcs become pieces, type 99, window clipping, and TrueType outlines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/output/text_strokes.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/font_test_fixture.h"
#include "platform/win/codepage.h"

namespace {

// Stand-in glyph: a section "C<code>" of class 1001 holding a line from
// (0, 0) to (0, 1) and a half circle of radius 0.5 about (0.5, 1); extent
// 0 .. 1 across.
bool standin_glyph(int code, zitem** glyph, float* left, float* right)
{
    if (code < 33 || code > 126)
        return false;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* s = item_new_section();
    std::memset(item_as_section(s)->name, ' ', section_name_len);
    item_as_section(s)->name[0] = 'C';
    s->sclass = 1001;
    itemlist_append_tail(s, &head, &tail);
    zitem* l = nullptr;
    item_new(&l, TLINE);
    zgeomline_tag& a = item_as_line(l)->seg;
    a = {1.0f, -1.0f, {0, 0}, {0, 1}, {0, 0}, 0.0f};
    itemlist_append_tail(l, &head, &tail);
    zitem* c = nullptr;
    item_new(&c, TLINE);
    zgeomline_tag& b = item_as_line(c)->seg;
    b = {1.5707964f, 0.5f, {0, 1}, {1, 1}, {0.5f, 1}, -3.1415927f};
    itemlist_append_tail(c, &head, &tail);
    zitem* end = nullptr;
    item_new(&end, TNULL);
    itemlist_append_tail(end, &head, &tail);
    *glyph = head;
    *left = 0.0f;
    *right = 1.0f;
    return true;
}

zitem* text_item(const char* s, float x, float y, float size, float angle = 0, float slant = 0,
                   float expansion = 1)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    it->type = 7;
    it->just = 6;
    t->size = size;
    t->angle = angle;
    t->slant = slant;
    t->pos = {x, y};
    t->expansion = expansion;
    textblk_new(s, static_cast<int>(std::strlen(s)), &t->text);
    return it;
}

class TextStrokesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void SetUp() override { text_strokes_set_builtin_glyphs(standin_glyph); }
    void TearDown() override
    {
        itemlist_free(&out_);
        text_strokes_set_builtin_glyphs(nullptr);
        font_data_release_all();
    }

    static zitem* text(const char* s, float x, float y, float size, float angle = 0, float slant = 0,
                       float expansion = 1)
    {
        return text_item(s, x, y, size, angle, slant, expansion);
    }
    std::vector<zitem*> of_kind(zitemtype kind) const
    {
        std::vector<zitem*> v;
        for (zitem* it = out_; it != nullptr; it = it->link)
            if (it->kind == kind)
                v.push_back(it);
        return v;
    }
    std::vector<zitem*> arcs() const
    {
        std::vector<zitem*> v;
        for (zitem* it : of_kind(TLINE))
            if (item_as_line(it)->seg.radius > 0.0f)
                v.push_back(it);
        return v;
    }
    zitem* out_ = nullptr;
};

TEST_F(TextStrokesTest, BuiltInGlyphsStartAtTheReferencePointAndAdvanceByTheHeight)
{
    const float h = TEXT_STROKE_GRID;
    text_to_strokes(nullptr, nullptr, nullptr, 1, text("AB", 10, 20, h), false, &out_);
    auto lines = of_kind(TLINE);
    ASSERT_EQ(lines.size(), 4u);
    // Scale 1: the first glyph's (0, 0) lies 0.28 h along and 0.35 h up.
    const zgeomline_tag& first = item_as_line(lines[0])->seg;
    EXPECT_NEAR(first.start.x, 10 + 0.28f * h, 1e-4);
    EXPECT_NEAR(first.start.y, 20 + 0.35f * h, 1e-4);
    EXPECT_NEAR(first.end.y - first.start.y, 1.0f, 1e-5);
    EXPECT_NEAR(item_as_line(lines[2])->seg.start.x - first.start.x, h, 1e-4) << "no font: the advance is h";
    EXPECT_EQ(arcs().size(), 2u) << "an upright, unexpanded text keeps its arcs whole";
    for (zitem* l : lines)
        EXPECT_EQ(l->type, 7);
    auto sections = of_kind(TSECTION);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0]->sclass, 1000);
    EXPECT_EQ(std::string(item_as_section(sections[0])->name, 4), "CHAR");
    EXPECT_EQ(of_kind(TNULL).size(), 2u);
}

TEST_F(TextStrokesTest, RotationScalesAndSkipsCharactersWithoutGlyphs)
{
    // Height 2 h at 90 degrees: glyph y runs along -x; a blank draws nothing
    // but still advances.
    const float h = 2 * TEXT_STROKE_GRID;
    text_to_strokes(nullptr, nullptr, nullptr, 1, text("A B", 0, 0, h, 1.5707964f), false, &out_);
    auto lines = of_kind(TLINE);
    ASSERT_EQ(lines.size(), 4u);
    const zgeomline_tag& first = item_as_line(lines[0])->seg;
    EXPECT_NEAR(first.start.x, -0.35f * h, 1e-3);
    EXPECT_NEAR(first.start.y, 0.28f * h, 1e-3);
    EXPECT_NEAR(first.end.x - first.start.x, -2.0f, 1e-4);
    EXPECT_NEAR(item_as_line(lines[2])->seg.start.y - first.start.y, 2 * h, 1e-3);
}

TEST_F(TextStrokesTest, SlantedOrExpandedTextsCutTheirArcsIntoPieces)
{
    const float h = 20 * TEXT_STROKE_GRID;   // large, so that the tolerance asks for pieces
    struct Case {
        const char* name;
        float slant, expansion;
    } cases[] = {{"slanted", 0.3f, 1.0f}, {"expanded", 0.0f, 2.0f}};
    for (const Case& c : cases) {
        text_to_strokes(nullptr, nullptr, nullptr, 1, text("A", 0, 0, h, 0, c.slant, c.expansion), false, &out_);
        auto pieces = arcs();
        EXPECT_GT(pieces.size(), 1u) << c.name;
        // The pieces run on from one another, from the mapped start of the
        // half circle to its mapped end.
        for (size_t i = 1; i < pieces.size(); ++i) {
            EXPECT_NEAR(item_as_line(pieces[i])->seg.start.x, item_as_line(pieces[i - 1])->seg.end.x, 1e-3);
            EXPECT_NEAR(item_as_line(pieces[i])->seg.start.y, item_as_line(pieces[i - 1])->seg.end.y, 1e-3);
        }
        const float k = h / TEXT_STROKE_GRID;
        const float ref_x = 0.28f * h, ref_y = 0.35f * h;
        const float shear = std::tan(c.slant);
        const zgeomline_tag& last = item_as_line(pieces.back())->seg;
        EXPECT_NEAR(last.end.x, ref_x + k * (c.expansion * 1.0f + shear * 1.0f), 1e-2) << c.name;
        EXPECT_NEAR(last.end.y, ref_y + k * 1.0f, 1e-2) << c.name;
        itemlist_free(&out_);
    }
}

TEST_F(TextStrokesTest, TypeNinetyNineDrawsNothingAndClipKeepsTheWindow)
{
    zitem* t = text("AB", 0, 0, TEXT_STROKE_GRID);
    t->type = TEXT_STROKE_NONE_TYPE;
    text_to_strokes(nullptr, nullptr, nullptr, 1, t, false, &out_);
    EXPECT_EQ(out_, nullptr);

    // A window over the first glyph only.
    zscandata scan{};
    scan.window = {0.0f, 5.0f, -1.0f, 20.0f};
    text_to_strokes(nullptr, &scan, nullptr, 1, text("AB", 0, 0, TEXT_STROKE_GRID), true, &out_);
    for (zitem* l : of_kind(TLINE)) {
        EXPECT_LE(item_as_line(l)->seg.start.x, 5.0f + 1e-4f);
        EXPECT_LE(item_as_line(l)->seg.end.x, 5.0f + 1e-4f);
    }
    EXPECT_EQ(of_kind(TLINE).size(), 2u);
}

TEST_F(TextStrokesTest, TrueTypeOutlinesFollowTheSize)
{
    zfontdata* font = font_data_load("TTF R", "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->truetype);
    zsize_tag small{}, large{};
    text_to_strokes(nullptr, nullptr, font, 0, text("Ho", 0, 0, 5), false, &out_);
    ASSERT_NE(out_, nullptr);
    EXPECT_FALSE(of_kind(TBEZIER).empty() && of_kind(TLINE).empty());
    itemlist_extent(out_, &small);
    itemlist_free(&out_);
    text_to_strokes(nullptr, nullptr, font, 0, text("Ho", 0, 0, 10), false, &out_);
    itemlist_extent(out_, &large);
    EXPECT_NEAR(large.xmax - large.xmin, 2 * (small.xmax - small.xmin), 0.02 * (large.xmax - large.xmin));
    EXPECT_NEAR(large.ymax - large.ymin, 2 * (small.ymax - small.ymin), 0.02 * (large.ymax - large.ymin));
    // The outlines are copies: the font's cache is untouched by a second run.
    itemlist_free(&out_);
    text_to_strokes(nullptr, nullptr, font, 0, text("Ho", 0, 0, 10), false, &out_);
    zsize_tag again{};
    itemlist_extent(out_, &again);
    EXPECT_FLOAT_EQ(again.xmax, large.xmax);
}

TEST_F(TextStrokesTest, TrueTypeGlyphsCutAtTheWindowStayClosed)
{
    zfontdata* font = font_data_load("TTF R", "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    // A window across the stems of an "H" below its bar: each cut stem is
    // closed again along the window's bottom and top.
    zscandata* scan = new zscandata{};
    scan->window = {-1.0f, 20.0f, 5.0f, 8.0f};
    text_to_strokes(nullptr, scan, font, 0, text("H", 0, 0, 10), true, &out_);
    delete scan;
    ASSERT_NE(out_, nullptr);
    std::vector<zcoord_tag> starts, ends;
    for (zitem* it = out_; it != nullptr; it = it->link) {
        ASSERT_TRUE(it->kind == TLINE || it->kind == TBEZIER);
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
        for (const zcoord_tag& p : {s, e}) {
            EXPECT_LE(p.y, 8.0f + 0.01f);
            EXPECT_GE(p.y, 5.0f - 0.01f);
        }
        // A closing run spans one stem (about 1.3 wide in the regular face
        // at size 10), never the gap between the stems.
        EXPECT_LT(std::fabs(e.x - s.x), 3.0f) << "no run along the window's width";
        starts.push_back(s);
        ends.push_back(e);
    }
    // Closed: every end is some item's start.
    for (const zcoord_tag& e : ends) {
        bool met = false;
        for (const zcoord_tag& s : starts)
            met = met || (std::fabs(s.x - e.x) < 0.01f && std::fabs(s.y - e.y) < 0.01f);
        EXPECT_TRUE(met) << e.x << " " << e.y;
    }
}


// A stroke font written to a file: A is a vertical stroke drawn from its
// reference point (1.5, 2.5), B a horizontal one from the origin; the pair
// A B is kerned by 4/200 of the em.
class TextStrokesFontTest : public FontFileTest {
protected:
    bool whole_kernel() const override { return true; }
    void SetUp() override
    {
        FontFileTest::SetUp();
        text_strokes_set_builtin_glyphs(standin_glyph);
        write_font("STROKES.FT",
                   {{"FSIZE", 20.0f}, {"EM", 30.0f}, {"W32", 5.0f}, {"W65", 10.0f}, {"W66", 12.0f}, {"X65", 1.5f},
                    {"Y65", 2.5f}, {"K16706", 4.0f}},
                   {{65, {{1.5f, 2.5f, 1.5f, 12.5f}}}, {66, {{0.0f, 0.0f, 5.0f, 0.0f}}}});
        font_ = font_data_load("STROKES.FT", "Strokes");
        ASSERT_NE(font_, nullptr);
    }
    void TearDown() override
    {
        itemlist_free(&out_);
        text_strokes_set_builtin_glyphs(nullptr);
        FontFileTest::TearDown();
    }
    std::vector<zitem*> lines() const
    {
        std::vector<zitem*> v;
        for (zitem* it = out_; it != nullptr; it = it->link)
            if (it->kind == TLINE)
                v.push_back(it);
        return v;
    }
    zfontdata* font_ = nullptr;
    zitem* out_ = nullptr;
};

TEST_F(TextStrokesFontTest, StrokeGlyphsSitOnTheirReferencePointsAndAdvanceWithKerning)
{
    // Height 20 = FSIZE: outline units are millimetres.
    text_to_strokes(nullptr, nullptr, font_, 0, text_item("AB", 0, 0, 20), false, &out_);
    auto v = lines();
    ASSERT_EQ(v.size(), 2u);
    const zgeomline_tag& a = item_as_line(v[0])->seg;
    EXPECT_NEAR(a.start.x, 0.28f * 20, 1e-4);
    EXPECT_NEAR(a.start.y, 0.35f * 20, 1e-4);
    EXPECT_NEAR(a.end.y - a.start.y, 10.0f, 1e-4);
    // Advance of A before B: W65 plus the kerning 4 x EM / 200.
    const zgeomline_tag& b = item_as_line(v[1])->seg;
    EXPECT_NEAR(b.start.x - a.start.x, 10.0f + 4.0f * 30.0f / 200.0f, 1e-4);
    EXPECT_NEAR(b.start.y, a.start.y, 1e-4);
    EXPECT_EQ(v[0]->type, 7);
    ASSERT_EQ(out_->kind, TSECTION);
    EXPECT_EQ(std::string(item_as_section(out_)->name, 4), "CHAR");
    EXPECT_EQ(out_->sclass, 1000);
    // The font's cached outline is copied, not taken.
    zitem* cached = nullptr;
    glyph_outline_of_char('A', font_, &cached);
    ASSERT_NE(cached, nullptr);
    EXPECT_NE(cached, out_);
    EXPECT_EQ(item_as_line(cached->link)->seg.start.x, 1.5f);
}

TEST_F(TextStrokesFontTest, BuiltInGlyphsAreFittedToTheFontsWidths)
{
    // Built-in grid at scale 1; A's font width 10 x 9.144 / 20 asks for more
    // than the cap, so the glyph is widened by 1.1 and moved by the capped
    // offset.
    const float h = TEXT_STROKE_GRID;
    text_to_strokes(nullptr, nullptr, font_, 1, text_item("A", 0, 0, h), false, &out_);
    auto v = lines();
    ASSERT_FALSE(v.empty());
    for (zitem* l : v)
        EXPECT_EQ(l->type, 20);
    const float fw = 10.0f * h / 20.0f;
    const float ox = (0.2f * h + 1.0f - fw) * 0.35f - 1.0f;
    const zgeomline_tag& stem = item_as_line(v[0])->seg;
    EXPECT_NEAR(stem.start.x, 0.28f * h - 1.1f * ox, 1e-3);
    // The half circle's ends lie 1.1 glyph units apart.
    const zgeomline_tag& last = item_as_line(v.back())->seg;
    EXPECT_NEAR(last.end.x - stem.end.x, 1.1f, 1e-3);
}

} // namespace

namespace {

// Without a source of its own the built-in stroke font draws: an L of two
// lines and a one of a line and a bezier, the blank between them nothing.
TEST_F(TextStrokesTest, TheBuiltInStrokeFontServesByDefault)
{
    text_strokes_set_builtin_glyphs(nullptr);
    text_to_strokes(nullptr, nullptr, nullptr, 1, text("L 1", 0, 0, TEXT_STROKE_GRID), false, &out_);
    EXPECT_EQ(of_kind(TLINE).size(), 3u);
    EXPECT_EQ(of_kind(TBEZIER).size(), 1u);
}

}  // namespace

namespace {

// Under a double-byte code page a character of two bytes draws the font's
// "*" and advances by its width.
TEST_F(TextStrokesFontTest, ADoubleByteCharacterDrawsAStar)
{
    write_font("STAR.FT", {{"FSIZE", 20.0f}, {"EM", 30.0f}, {"W42", 6.0f}, {"W65", 10.0f}},
               {{42, {{0.0f, 0.0f, 0.0f, 5.0f}}}, {65, {{0.0f, 0.0f, 3.0f, 0.0f}}}});
    zfontdata* star = font_data_load("STAR.FT", "Star");
    ASSERT_NE(star, nullptr);
    codepage_set(932);
    text_to_strokes(nullptr, nullptr, star, 0, text_item("\x82\xA0" "A", 0, 0, 20), false, &out_);
    codepage_set(0);
    auto v = lines();
    ASSERT_EQ(v.size(), 2u);
    const zgeomline_tag& s = item_as_line(v[0])->seg;
    EXPECT_NEAR(s.end.y - s.start.y, 5.0f, 1e-4);   // the star's stroke
    const zgeomline_tag& a = item_as_line(v[1])->seg;
    EXPECT_NEAR(a.end.x - a.start.x, 3.0f, 1e-4);   // then A, one character on
    EXPECT_NEAR(a.start.x - s.start.x, 6.0f, 1e-4);
}

} // namespace
