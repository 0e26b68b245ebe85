// ASHL import of text blocks, balloons, tolerance frames, hatches and
// ellipses.

#include "kernel/readers/ashl_annotations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/textchain.h"
#include "kernel/readers/ashl_import_fixture.h"

namespace {

// Builds text blocks, balloons, tolerance frames, hatches and ellipses in memory, converts them
// through the ashl_ functions and compares the resulting items and sections with values worked out
// by hand. The tests set an object's fields directly, then pass it with the fixture's tuning and,
// where needed, its document. The caller owns what comes back, so a test releases each result with
// item_free or itemtree_free before reusing the variable. Several tests change one field of the
// same object and convert it again to reach the case that gives null.
constexpr double PI = 3.14159265358979323846;

using AshlAnnotations = AshlImportTest;

std::string text_of(const zitem* it)
{
    // Must hold the longest text a test expects: 4000 characters, a four-character {NL} and "end"
    // make 4007.
    std::vector<char> buf(8192);
    int32_t n = 0;
    textblk_get_len(item_as_text(it)->text, buf.data(), &n);
    // The length comes from the reported count, so the result does not depend on a terminator.
    return std::string(buf.data(), static_cast<size_t>(n));
}

TEST_F(AshlAnnotations, TextRunsJoinAndAlign)
{
    vtlTextObj* t = text({"A", "", "B"});
    zitem* it = ashl_text(&tune_, t, doc_, 300, 1.0);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(text_of(it), "A{NL}B");
    EXPECT_EQ(it->line, 300);
    EXPECT_FLOAT_EQ(item_as_text(it)->size, 4.572f);
    EXPECT_FLOAT_EQ(item_as_text(it)->expansion, 1.0f);
    EXPECT_GT(item_as_text(it)->width, 0.0f);
    item_free(&it);

    // Right aligned, size 4: the text ends 1 beyond the right edge less its margin.
    t = text({"right"}, 4.0 / 0.72);
    // With a width of 50 and a translation of 10, the right edge lies at 60; the expected x is
    // then 60 - 2 + 1 = 59.
    t->textA = 50;
    t->matrix[12] = 10;
    t->matrix[13] = 20;
    t->justify = 0x30;
    it = ashl_text(&tune_, t, doc_, 100, 1.0);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->just, 2);
    EXPECT_NEAR(item_as_text(it)->size, 4.0f, 1e-5);
    EXPECT_NEAR(item_as_text(it)->pos.x, 60.0f - 2.0f + 1.0f, 1e-4);
    EXPECT_NEAR(item_as_text(it)->pos.y, 18.0f, 1e-4);
    item_free(&it);

    // A text turned a quarter and scaled by 2 through its matrix.
    t = text({"up"}, 1.0);
    // The x axis maps to (0, 2) and the y axis to (-2, 0), which is a turn of 90 degrees with a
    // scale of 2. Height 1 therefore gives size 1 * 0.72 * 2 = 1.44.
    t->matrix[0] = 0, t->matrix[1] = 2, t->matrix[4] = -2, t->matrix[5] = 0;
    it = ashl_text(&tune_, t, doc_, 100, 1.0);
    EXPECT_NEAR(item_as_text(it)->angle, PI / 2, 1e-5);
    EXPECT_NEAR(item_as_text(it)->size, 1.44f, 1e-5);
    item_free(&it);

    // No text, no item; runs past 4094 characters are left out.
    EXPECT_EQ(ashl_text(&tune_, text({"", ""}), doc_, 100, 1.0), nullptr);
    std::string big(4000, 'x');
    // The second run would pass the limit and is dropped whole, yet the short third run must still
    // be joined: skipping one run does not end the text.
    it = ashl_text(&tune_, text({big.c_str(), big.c_str(), "end"}), doc_, 100, 1.0);
    EXPECT_EQ(text_of(it), big + "{NL}end");
    item_free(&it);
}

TEST_F(AshlAnnotations, FontKeysAndStyles)
{
    struct {
        bool bold, italic;
        const char* key;
    } keys[] = {{true, true, "TTF BI"}, {true, false, "TTF B"}, {false, true, "TTF I"}, {false, false, "TTF R"}};
    for (const auto& k : keys) {
        // The longest key, "TTF BI", takes seven bytes with its terminator.
        char key[8];
        ttf_style_key(k.bold, k.italic, key);
        EXPECT_STREQ(key, k.key);
    }
    std::string long_name(300, 'F');
    // A name of 300 characters checks the cut at 199, which with the terminator exactly fills
    // name[200]. Style 3 carries both bold and italic.
    vtlTextObj* t = text({"a"}, 2.0, long_name.c_str(), 3);
    float height = 0.0f;
    char name[200];
    bool bold = false, italic = false;
    ASSERT_TRUE(ashl_run_char_style(t->runs, &height, name, &bold, &italic));
    EXPECT_EQ(std::string(name), long_name.substr(0, 199));
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    zitem* it = ashl_text(&tune_, text({"a"}, 2.0, "DejaVu Sans", 3), doc_, 100, 1.0);
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(code(), "      ");
    item_free(&it);
}

// Distance of a point from the ellipse of axes a (along x) and b about c.
double ellipse_distance(zcoord_tag p, double cx, double cy, double a, double b)
{
    double best = 1e30;
    for (int i = 0; i < 20000; ++i) {
        const double t = 2 * PI * i / 20000;
        best = std::min(best, std::hypot(p.x - (cx + a * std::cos(t)), p.y - (cy + b * std::sin(t))));
    }
    return best;
}

TEST_F(AshlAnnotations, EllipseArcsLieWithinTheTolerance)
{
    vtlEllipse* e = static_cast<vtlEllipse*>(vtlNewObject(VTL_ELLIPSE));
    e->axisA[0] = 20;
    e->axisB[1] = 10;
    e->center[0] = 5;
    e->center[1] = 5;
    e->endAngle = 2 * PI;
    zitemtree* s = ashl_ellipse(&tune_, e, 1.0);
    ASSERT_NE(s, nullptr);
    std::vector<zitem*> arcs = items_of(s);
    // A full ellipse with unequal axes needs at least four arcs here; fewer would mean part of the
    // curve is lost.
    ASSERT_GT(arcs.size(), 3u);
    double worst = 0.0;
    for (zitem* it : arcs) {
        ASSERT_EQ(it->kind, TLINE);
        const zgeomline_tag& g = item_as_line(it)->seg;
        ASSERT_GT(g.radius, 0.0f);
        // The start angle is recovered from the start point and centre; adding fractions of the
        // signed sweep then follows the arc in its own direction. Nine samples include both ends,
        // where neighbouring arcs meet.
        const double a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
        for (int k = 0; k <= 8; ++k) {
            const double a = a0 + g.sweep * k / 8.0;
            const zcoord_tag p{static_cast<float>(g.centre.x + g.radius * std::cos(a)),
                               static_cast<float>(g.centre.y + g.radius * std::sin(a))};
            worst = std::max(worst, ellipse_distance(p, 5, 5, 20, 10));
        }
    }
    EXPECT_LE(worst, 0.05);
    itemtree_free(&s);

    // Bridges are spread along the whole chain.
    vtlAttrSet(e, ".bridge", "!2;1");
    // The attribute was set after the first conversion, so the ellipse is converted again. Counts
    // are summed over the arcs because a bridge may fall on any of them.
    s = ashl_ellipse(&tune_, e, 1.0);
    int bridges = 0;
    for (zitem* it : items_of(s)) {
        zbridgework w;
        bridge_pattern_of_item(it, &w);
        bridges += w.count;
    }
    EXPECT_GE(bridges, 2);
    itemtree_free(&s);

    e->endAngle = 0;   // no sweep: nothing
    EXPECT_EQ(ashl_ellipse(&tune_, e, 1.0), nullptr);
}

TEST_F(AshlAnnotations, HatchWithoutAStyleEntry)
{
    vtlHatch* h = static_cast<vtlHatch*>(vtlNewObject(VTL_HATCH));
    // The boundary is a linked list of four lines, each starting where the last ends, closing a 20
    // by 20 square.
    h->boundary = line(0, 0, 20, 0);
    h->boundary->next = line(20, 0, 20, 20);
    h->boundary->next->next = line(20, 20, 0, 20);
    h->boundary->next->next->next = line(0, 20, 0, 0);
    zitemtree* s = ashl_hatch(&tune_, h, doc_, 1.0);
    ASSERT_NE(s, nullptr);
    std::vector<zitemtree*> parts = sections_of(s);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(name_of(parts[0]), "OL");
    EXPECT_EQ(name_of(parts[1]), "IL");
    EXPECT_EQ(items_of(parts[0]).size(), 4u);
    std::vector<zitem*> lines = items_of(parts[1]);
    // Measured across the hatch lines the square is 20 * sqrt(2) = 28.3 wide, so a spacing of 5
    // leaves room for at least five lines.
    ASSERT_GE(lines.size(), 4u);
    // 45 degrees, 5 apart.
    std::vector<double> offsets;
    for (zitem* it : lines) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        // Absolute values let a line run either way along the diagonal.
        EXPECT_NEAR(std::fabs(g.end.y - g.start.y), std::fabs(g.end.x - g.start.x), 1e-3);
        // Signed distance of the line from y = x; it is the same for every point of a 45 degree
        // line, so the start point suffices.
        offsets.push_back((g.start.y - g.start.x) / std::sqrt(2.0));
    }
    // Sorting makes the first two entries neighbours whatever order the lines were created in.
    std::sort(offsets.begin(), offsets.end());
    EXPECT_NEAR(offsets[1] - offsets[0], 5.0, 1e-3);
    itemtree_free(&s);

    h->boundary = nullptr;
    EXPECT_EQ(ashl_hatch(&tune_, h, doc_, 1.0), nullptr);
}

TEST_F(AshlAnnotations, BalloonsAndToleranceFrames)
{
    vtlBalloon* b = static_cast<vtlBalloon*>(vtlNewObject(VTL_BALLOON));
    b->bText = text({"7"});
    b->bp1[0] = 0;
    b->bp3[0] = 30;
    b->bp2[0] = 20;
    b->bv2 = 4;
    b->bv3 = 5;
    zitemtree* s = ashl_balloon(&tune_, b, doc_, 1.0);
    ASSERT_NE(s, nullptr);
    std::vector<zitemtree*> parts = sections_of(s);
    std::vector<std::string> names;
    for (zitemtree* p : parts)
        names.push_back(name_of(p));
    // Section names are searched for, not indexed, so the order of the balloon's parts is left
    // open.
    EXPECT_NE(std::find(names.begin(), names.end(), "T"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "A"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "R"), names.end());
    itemtree_free(&s);
    b->bText = nullptr;
    EXPECT_EQ(ashl_balloon(&tune_, b, doc_, 1.0), nullptr);

    vtlGdt* g = static_cast<vtlGdt*>(vtlNewObject(VTL_GDT));
    for (int i = 0; i < 16; ++i)
        g->body.gMatrix2[i] = i % 5 == 0 ? 1.0 : 0.0;
    // Here the x translation sits at index 3, whereas the text block's matrix keeps it at index
    // 12. With the point's x of 1 the text lands at 100 + 1 = 101.
    g->body.gMatrix2[3] = 100;   // translation x
    g->body.gPoint[0] = 1;
    g->body.gValue = 2;
    // These three bytes have no terminator, so the expected "0.1" depends on the length given in
    // the item.
    static uint8_t body[] = {'0', '.', '1'};
    vtlGdtItem item{1, 3, body};
    g->body.gCount = 1;
    // The frame only points at the local item, which must outlive the conversion below.
    g->body.gItems = &item;
    s = ashl_gdt(&tune_, g, doc_, 1.0);
    ASSERT_NE(s, nullptr);
    std::vector<zitem*> texts = items_of(s);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(text_of(texts[0]), "0.1");
    EXPECT_EQ(texts[0]->just, 6);
    EXPECT_NEAR(item_as_text(texts[0])->size, 2 * 0.72 * 1.5, 1e-5);
    EXPECT_NEAR(item_as_text(texts[0])->pos.x, 101.0f, 1e-4);
    EXPECT_NEAR(item_as_text(texts[0])->pos.y, -0.8f, 1e-4);
    itemtree_free(&s);
}

}  // namespace
