// The built-in stroke font: empty codes, the strokes of given characters,
// accented letters, extents.

#include "kernel/lang/strokefont.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"

namespace {

// Checks the glyph decoder through a small holder that requests a character when constructed and
// frees the returned items when destroyed. The extents start at -1, so an expected 0 proves that
// the call wrote them. The holder owns its chain and must not be copied, since two holders would
// free the same items. The tests go from codes without strokes, through exact coordinates and a
// sweep of all printable codes, to the independence of the copies.
struct glyph {
    zitem* items = nullptr;
    float xmin = -1.0f;
    float xmax = -1.0f;
    explicit glyph(int code) { strokefont_glyph(code, &items, &xmin, &xmax); }
    ~glyph() { itemlist_free(&items); }
    int count() const
    {
        int n = 0;
        for (const zitem* it = items; it; it = it->link)
            ++n;
        return n;
    }
};

TEST(StrokeFont, CodesWithoutStrokes)
{
    // The codes cover both sides of the range: 32 and 127 lie just outside it, 128 passes through
    // accent folding first, and -5 and 300 skip the folding.
    for (int code : {0, 32, 127, 128, -5, 300}) {
        glyph g(code);
        EXPECT_EQ(g.items, nullptr) << code;
        EXPECT_EQ(g.xmin, 0.0f) << code;
        EXPECT_EQ(g.xmax, 0.0f) << code;
    }
}

TEST(StrokeFont, HyphenOneAndL)
{
    glyph hyphen('-');
    ASSERT_EQ(hyphen.count(), 1);
    const zlineitem* l = item_as_line(hyphen.items);
    EXPECT_EQ(hyphen.items->kind, TLINE);
    EXPECT_EQ(hyphen.items->type, 20);
    EXPECT_EQ(hyphen.items->line, 0);
    // The expected x matches a table byte of 62: 62 x 0.054978356 - 1.8 is about 1.609. The end at
    // 6.447 matches byte 150.
    EXPECT_NEAR(l->seg.start.x, 1.609f, 1e-3f);
    EXPECT_NEAR(l->seg.start.y, 3.742f, 1e-3f);
    EXPECT_NEAR(l->seg.end.x, 6.447f, 1e-3f);
    EXPECT_NEAR(l->seg.end.y, 3.742f, 1e-3f);
    EXPECT_NEAR(l->seg.length, 6.447f - 1.609f, 1e-3f);
    EXPECT_EQ(l->seg.radius, -1.0f);
    EXPECT_NEAR(hyphen.xmin, 1.609f, 1e-3f);
    EXPECT_NEAR(hyphen.xmax, 6.447f, 1e-3f);

    // The one: a stem and a bezier from its top.
    glyph one('1');
    // The fatal assertion guards the link that is followed next.
    ASSERT_EQ(one.count(), 2);
    zitem* bz = one.items->link;
    ASSERT_EQ(bz->kind, TBEZIER);
    const zbezier* b = item_as_bezier(bz);
    EXPECT_NEAR(b->start.x, 126 * 0.054978356f - 1.8f, 1e-4f);
    EXPECT_NEAR(b->start.y, 233 * 0.054978356f - 3.57f, 1e-4f);
    EXPECT_NEAR(b->control1.x, 117 * 0.054978356f - 1.8f, 1e-4f);
    EXPECT_NEAR(b->end.y, 197 * 0.054978356f - 3.57f, 1e-4f);

    // The L: two lines chained in stroke order.
    glyph ell('L');
    ASSERT_EQ(ell.count(), 2);
    EXPECT_NEAR(item_as_line(ell.items)->seg.start.x, 157 * 0.054978356f - 1.8f, 1e-4f);
    EXPECT_NEAR(item_as_line(ell.items->link)->seg.end.y, 227 * 0.054978356f - 3.57f, 1e-4f);
}

TEST(StrokeFont, EveryPrintableCharacterHasStrokesWithinItsExtent)
{
    for (int code = 33; code <= 126; ++code) {
        glyph g(code);
        ASSERT_GT(g.count(), 0) << code;
        zsize_tag box{};
        itemlist_extent(g.items, &box);
        // Exact equality holds because the copies carry the same coordinates as the kept chain
        // that was measured.
        EXPECT_EQ(g.xmin, box.xmin) << code;
        EXPECT_EQ(g.xmax, box.xmax) << code;
        // The small slack lets a character of zero width pass, such as a single vertical stroke.
        EXPECT_LT(g.xmin, g.xmax + 1e-6f) << code;
    }
}

TEST(StrokeFont, AccentedLettersDrawTheirPlainLetter)
{
    glyph accented(0xE9);   // e acute in the process code page
    glyph plain('e');
    ASSERT_EQ(accented.count(), plain.count());
    EXPECT_EQ(accented.xmin, plain.xmin);
    EXPECT_EQ(accented.xmax, plain.xmax);
}

}  // namespace

namespace {

TEST(StrokeFont, EachCallHandsOutItsOwnItemsAndResetKeepsThemAlike)
{
    // Flattens a chain into kinds and end points, so chains at different addresses can be compared
    // by value. Bezier control points are not included.
    auto ends = [](const glyph& g) {
        std::vector<float> v;
        for (const zitem* it = g.items; it; it = it->link) {
            zcoord_tag a{}, b{};
            item_end_points(it, &a, &b);
            v.insert(v.end(), {float(it->kind), a.x, a.y, b.x, b.y});
        }
        return v;
    };
    glyph first('A');
    const std::vector<float> want = ends(first);
    // Without this, two empty chains would compare equal and prove nothing.
    ASSERT_FALSE(want.empty());
    // A caller that edits its items changes no later character.
    for (zitem* it = first.items; it; it = it->link)
        if (it->kind == TLINE) item_as_line(it)->seg.start.x += 100;
    glyph second('A');
    EXPECT_NE(second.items, first.items);
    EXPECT_EQ(ends(second), want);
    // The first two holders still own their items here, so the reset must free only the font's own
    // chains. The third request then has to decode the character again.
    strokefont_reset();
    glyph third('A');
    EXPECT_EQ(ends(third), want);
    EXPECT_EQ(third.xmin, second.xmin);
    EXPECT_EQ(third.xmax, second.xmax);
}

}  // namespace
