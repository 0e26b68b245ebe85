// Tests of the explosion into plain geometry: text rows, symbols and
// fractions in the built-in font, arrowheads cut to their shaft, extension
// lines shared by dimensions, and the pieces of each dimension kind.

#include "kernel/draw/item_explode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/draw/dim_arrange.h"
#include "kernel/draw/draw_test_fixture.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/core/zstate.h"

namespace {

struct piece {
    int kind;
    std::string text;
    float x, y;       // text position, or line (arrow) start
    float x1, y1;     // line end, arrow tip
    float size;       // text size, line length, or arrow head size
    int type;
};

class ItemExplode : public DrawTest {
protected:
    bool keep_ = false;
    void TearDown() override
    {
        doc_explode_cache_free(doc_);
        DrawTest::TearDown();
    }
    std::vector<piece> explode(zitem* it)
    {
        zitem* out = nullptr;
        item_explode(doc_, keep_, it, &out);
        std::vector<piece> v;
        for (zitem* p = out; p != nullptr; p = p->link) {
            piece x{p->kind, "", 0, 0, 0, 0, 0, p->type};
            if (p->kind == TPLOTTEXT) {
                const zplottext* t = item_as_text(p);
                char buf[256];
                int16_t n = 0;
                textblk_get_max(t->text, buf, 255, &n);
                x.text.assign(buf, static_cast<size_t>(n));
                x.x = t->pos.x;
                x.y = t->pos.y;
                x.size = t->size;
            } else if (p->kind == TLINE) {
                const zgeomline_tag& s = item_as_line(p)->seg;
                x = piece{TLINE, "", s.start.x, s.start.y, s.end.x, s.end.y, s.length, p->type};
            } else if (p->kind == TARROW) {
                const zarrowitem* a = item_as_arrow(p);
                x = piece{TARROW, "", a->start.x, a->start.y, a->end.x, a->end.y, a->head_size, p->type};
            }
            v.push_back(x);
        }
        itemlist_free(&out);
        return v;
    }
    static zitem* text(const char* s, float x, float y, float size)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->font = 0;
        t->just = 6;
        t->size = size;
        t->pos = {x, y};
        t->expansion = 1.0f;
        textblk_new(s, static_cast<int>(std::strlen(s)), &t->text);
        plottext_measure(nullptr, t);
        return it;
    }
    static zitem* dim(zitemtype kind, zcoord_tag p1, zcoord_tag p2, zcoord_tag p3, zcoord_tag p4, float l1, float l2)
    {
        zitem* it = nullptr;
        item_new(&it, kind);
        zdimitem* d = item_as_dim(it);
        d->dim_kind = kind;
        d->type = 3;
        d->p1 = p1;
        d->p2 = p2;
        d->p3 = p3;
        d->p4 = p4;
        d->length1 = l1;
        d->length2 = l2;
        d->place.size = 2.0f;
        d->place.height = 2.0f;
        d->place.pos = {p1.x, p1.y + 3};
        d->head_type = 1;   // narrow straight head without base line: two lines
        std::memcpy(d->text, "D", 1);
        d->text_len = 1;
        return it;
    }
    static int count(const std::vector<piece>& v, int kind)
    {
        int n = 0;
        for (const piece& p : v)
            n += p.kind == kind;
        return n;
    }
};

TEST_F(ItemExplode, TextRowsSymbolsAndFractions)
{
    // A plain one-row text stays one piece at its position.
    std::vector<piece> v = explode(text("ABC", 5, 7, 2));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].text, "ABC");
    EXPECT_NEAR(v[0].x, 5, 1e-4);
    EXPECT_NEAR(v[0].y, 7, 1e-4);

    // 3{o}: the o at half size, raised 0.92 x size.
    v = explode(text("3{o}", 0, 0, 2));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].text, "3");
    EXPECT_EQ(v[1].text, "o");
    EXPECT_NEAR(v[1].size, 1.0f, 1e-5);
    EXPECT_NEAR(v[1].y - v[0].y, 0.92 * 2, 1e-4);
    EXPECT_GT(v[1].x, v[0].x);

    // {1/2}: three pieces at 0.64 x size, raised 0.66, 0.32 and 0.06; no whole part.
    v = explode(text("{1/2}", 0, 0, 2));
    ASSERT_EQ(v.size(), 3u);
    const char* parts[] = {"1", "/", "2"};
    const double raise[] = {0.66, 0.32, 0.06};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].text, parts[i]);
        EXPECT_NEAR(v[i].size, 1.28f, 1e-5);
        EXPECT_NEAR(v[i].y - v[0].y, (raise[i] - raise[0]) * 2, 1e-4) << i;
    }
    EXPECT_LT(v[0].x, v[1].x);
    EXPECT_LT(v[1].x, v[2].x);

    // Two rows, 1.5 x size apart, the first above.
    v = explode(text("AB{nl}CD", 0, 0, 2));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].text, "AB");
    EXPECT_EQ(v[1].text, "CD");
    EXPECT_NEAR(v[0].y - v[1].y, 3.0, 1e-4);
    EXPECT_NEAR(v[1].x, v[0].x, 1e-4);

    // A brace group that is neither ends the walk: the rest is one piece.
    v = explode(text("A{xy}B", 0, 0, 2));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].text, "{xy}B");
}

TEST_F(ItemExplode, ArrowHeadsAreBoundByTheShaft)
{
    struct tcase {
        float head;
        size_t pieces;
        float head_len;   // length of the head's sides along the shaft
    };
    // Shaft 1 long: a head of 2 shrinks to 1 / 1.6; a head of 0.08 is not drawn.
    for (const tcase& c : {tcase{2.0f, 3, 0.625f}, tcase{0.08f, 1, 0.0f}}) {
        zitem* it = nullptr;
        item_new(&it, TARROW);
        zarrowitem* a = item_as_arrow(it);
        a->type = 50;
        a->start = {0, 0};
        a->end = {1, 0};
        a->head_size = c.head;
        a->flags = 1;   // straight narrow sides, no base line
        std::vector<piece> v = explode(it);
        ASSERT_EQ(v.size(), c.pieces) << c.head;
        EXPECT_EQ(v[0].type, 20);   // user rule types draw as "Dimensions and text"
        if (c.pieces == 3) {
            EXPECT_NEAR(v[1].x, 1 - 1.1 * c.head_len, 1e-5);
            EXPECT_NEAR(v[1].y, -0.24 * c.head_len, 1e-5);
            EXPECT_NEAR(v[1].x1, 1, 1e-6);
            EXPECT_NEAR(v[2].y1, 0.24 * c.head_len, 1e-5);
        }
    }
    // A head with a base line cuts the shaft back to it.
    zitem* it = nullptr;
    item_new(&it, TARROW);
    zarrowitem* a = item_as_arrow(it);
    a->type = 1;
    a->start = {0, 0};
    a->end = {10, 0};
    a->head_size = 1;
    a->flags = 3;
    std::vector<piece> v = explode(it);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0].x1, 10 - 1.1, 1e-5);
    EXPECT_NEAR(v[3].x, 10 - 1.1, 1e-5);
}

TEST_F(ItemExplode, DimensionPieces)
{
    const float a = dimension_text_scale(2.0f, 0);
    // Distance, text between the ends (position type 0): two extension lines,
    // two arrowheads of two lines, two pieces and the text.
    std::vector<piece> v = explode(dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15));
    EXPECT_EQ(count(v, TLINE), 2 + 4 + 2);
    EXPECT_EQ(count(v, TPLOTTEXT), 1);
    EXPECT_NEAR(v[0].x, 0, 1e-5);
    EXPECT_NEAR(v[0].y, a / 4, 1e-5);   // a quarter of the mark size beyond the dimension line
    EXPECT_NEAR(v[0].y1, -10, 1e-5);
    EXPECT_EQ(v[0].type, 3);

    // A second dimension on the same measured point and direction draws no
    // second extension line over the first.
    doc_explode_cache_free(doc_);
    explode(dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15));
    v = explode(dim(TDISTANCE, {0, 0}, {0, 30}, {0, -10}, {-10, 30}, 10, 10));
    int down = 0;
    for (const piece& p : v)
        down += p.kind == TLINE && std::fabs(p.x - p.x1) < 1e-6 && p.y1 < -5;
    EXPECT_EQ(down, 0);

    // Position type 2: the text and one extension line from the second point.
    zitem* d2 = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    item_as_dim(d2)->postype = 2;
    doc_explode_cache_free(doc_);
    v = explode(d2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].kind, TPLOTTEXT);
    EXPECT_NEAR(v[1].x, 40, 1e-5);
    EXPECT_NEAR(v[1].y, 0, 1e-5);

    // Radius without an elbow: a centre cross of two 0.8 a lines and one head.
    v = explode(dim(TRADIUS, {0, 0}, {20, 0}, {0, 0}, {0, 0}, 5, 5));
    ASSERT_GE(v.size(), 2u);
    EXPECT_NEAR(v[0].size, 0.8f * a, 1e-5);
    EXPECT_NEAR(v[1].size, 0.8f * a, 1e-5);
    EXPECT_EQ(count(v, TLINE), 2 + 2 + 2);
    // A diameter has no cross and a head at each end.
    v = explode(dim(TDIAMETER, {-20, 0}, {20, 0}, {0, 0}, {0, 0}, 5, 5));
    EXPECT_EQ(count(v, TLINE), 2 + 2 + 2);
    EXPECT_GT(std::fabs(v[0].x - v[0].x1) + std::fabs(v[0].y - v[0].y1), 0.0f);

    // An angle dimension: arcs about the vertex, heads at both ends.
    v = explode(dim(TANGLE, {10, 0}, {0, 10}, {20, 0}, {0, 20}, 3, 3));
    EXPECT_EQ(count(v, TPLOTTEXT), 1);
    EXPECT_EQ(count(v, TLINE), 2 + 4 + 2);
}

TEST_F(ItemExplode, KeptArrows)
{
    keep_ = true;
    const float a = dimension_text_scale(2.0f, 0);
    // An arrow stays an arrow; a text still explodes.
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    item_as_arrow(arrow)->end = {5, 0};
    std::vector<piece> v = explode(arrow);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].kind, TARROW);
    v = explode(text("AB{nl}CD", 0, 0, 2));
    EXPECT_EQ(count(v, TPLOTTEXT), 2);

    // A distance: its two end pieces become arrows pointing at the measured
    // points, with the mark size as head; no head lines.
    v = explode(dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15));
    EXPECT_EQ(count(v, TLINE), 2);
    ASSERT_EQ(count(v, TARROW), 2);
    std::vector<piece> arrows;
    for (const piece& p : v)
        if (p.kind == TARROW)
            arrows.push_back(p);
    EXPECT_NEAR(arrows[0].x, 15, 1e-5);
    EXPECT_NEAR(arrows[0].x1, 0, 1e-5);
    EXPECT_NEAR(arrows[1].x, 25, 1e-5);
    EXPECT_NEAR(arrows[1].x1, 40, 1e-5);
    EXPECT_NEAR(arrows[0].size, a, 1e-6);

    // Position type 1 with the text outside: the dimension line is two arrows
    // from its middle to both ends.
    doc_explode_cache_free(doc_);
    zitem* d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    item_as_dim(d)->postype = 1;
    v = explode(d);
    arrows.clear();
    for (const piece& p : v)
        if (p.kind == TARROW)
            arrows.push_back(p);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_NEAR(arrows[0].x, 20, 1e-5);
    EXPECT_NEAR(arrows[0].x1, 0, 1e-5);
    EXPECT_NEAR(arrows[1].x1, 40, 1e-5);

    // A radius: the cross stays lines, the leader is an arrow without a head.
    v = explode(dim(TRADIUS, {0, 0}, {20, 0}, {0, 0}, {0, 0}, 5, 5));
    EXPECT_EQ(count(v, TLINE), 2);
    ASSERT_EQ(count(v, TARROW), 2);
    EXPECT_EQ(v[2].kind, TARROW);
    EXPECT_EQ(v[2].size, 0.0f);
    EXPECT_NEAR(v.back().x1, 20, 1e-5);
    EXPECT_NEAR(v.back().size, a, 1e-6);
}

TEST_F(ItemExplode, EndMarks)
{
    // Both heads taken off a position-type-0 dimension: no pieces of the
    // dimension line, only extension lines, diamonds and the text.
    const float a = dimension_text_scale(2.0f, 0);
    zitem* d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    item_as_dim(d)->end_marks = 1 | 2 | 4 | 8;
    std::vector<piece> v = explode(d);
    EXPECT_EQ(count(v, TPLOTTEXT), 1);
    ASSERT_EQ(count(v, TLINE), 2 + 8);
    int diamond_near_m1 = 0;
    for (const piece& p : v)
        if (p.kind == TLINE && std::fabs(p.x) <= 0.17f * a + 1e-4f && std::fabs(p.y) <= 0.17f * a + 1e-4f)
            ++diamond_near_m1;
    EXPECT_EQ(diamond_near_m1, 4);

    // Only the second head off: one head at the first point, its piece kept.
    doc_explode_cache_free(doc_);
    d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    item_as_dim(d)->end_marks = 1;
    v = explode(d);
    EXPECT_EQ(count(v, TLINE), 2 + 2 + 1);

    // Angle dimensions ignore the flags.
    d = dim(TANGLE, {10, 0}, {0, 10}, {20, 0}, {0, 20}, 3, 3);
    item_as_dim(d)->end_marks = 1 | 2;
    v = explode(d);
    EXPECT_EQ(count(v, TLINE), 2 + 4 + 2);

    // Kept arrows: a position-type-1 line whose second head is off still
    // stands, as one arrow item without heads.
    keep_ = true;
    doc_explode_cache_free(doc_);
    d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    item_as_dim(d)->postype = 1;
    item_as_dim(d)->end_marks = 1;
    v = explode(d);
    ASSERT_EQ(count(v, TARROW), 1);
    for (const piece& p : v)
        if (p.kind == TARROW) {
            EXPECT_NEAR(p.x, 0, 1e-5);
            EXPECT_NEAR(p.x1, 40, 1e-5);
            EXPECT_EQ(p.size, 0.0f);
        }
}

TEST_F(ItemExplode, GroupedForProcessedScans)
{
    // Filled heads (style 8) with a shaft width: lines of one attribute run
    // into group sections, heavy head lines stroke 10, thin lines stroke 1.
    zitem* d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    item_as_dim(d)->head_type = 8;
    item_as_dim(d)->length3 = 0.3f;
    zitem* out = nullptr;
    item_explode_grouped(doc_, nullptr, d, 1, 2004, &out);
    int sections = 0, nulls = 0, stroke10 = 0, stroke1 = 0, heavy = 0, texts = 0;
    int depth = 0;
    for (zitem* p = out; p != nullptr; p = p->link) {
        if (p->kind == TSECTION) {
            ++sections;
            ++depth;
            const zsectitem* si = item_as_section(p);
            EXPECT_EQ(si->sclass, 1004);
            stroke10 += si->stroke == 10;
            stroke1 += si->stroke == 1;
            if (si->stroke == 1) {
                EXPECT_FLOAT_EQ(si->stroke_width, 0.3f);
            }
        } else if (p->kind == TNULL) {
            ++nulls;
            --depth;
        } else if (p->kind == TLINE) {
            EXPECT_EQ(depth, 1);   // every line lies in a group
            heavy += p->pointage == 2;
        } else if (p->kind == TPLOTTEXT) {
            ++texts;
            EXPECT_EQ(depth, 0);
        }
    }
    itemlist_free(&out);
    EXPECT_EQ(sections, nulls);
    EXPECT_EQ(texts, 1);
    EXPECT_GT(stroke10, 0);
    EXPECT_GT(stroke1, 0);
    EXPECT_GE(heavy, 6);   // two filled heads

    // Group mode 2: text rows wrapped into TEXTGROUP, closed at line 2999.
    item_explode_grouped(doc_, nullptr, text("AB{nl}CD", 0, 0, 2), 2, 0, &out);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->kind, TSECTION);
    EXPECT_EQ(std::string(item_as_section(out)->name, 9), "TEXTGROUP");
    zitem* last = out;
    while (last->link != nullptr)
        last = last->link;
    EXPECT_EQ(last->kind, TNULL);
    EXPECT_EQ(last->line, 2999);
    itemlist_free(&out);
}

// Group mode 2 for a dimension: its line groups as in mode 1, and the run of
// its display text is wrapped into a TEXTGROUP section closed by a null item
// at line 2999 (mode 1 leaves the text bare).
TEST_F(ItemExplode, GroupModeTwoWrapsADimensionsText)
{
    for (int mode : {1, 2}) {
        zitem* d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
        zitem* out = nullptr;
        item_explode_grouped(doc_, nullptr, d, mode, 0, &out);
        doc_explode_cache_free(doc_);
        int textgroups = 0, texts_inside = 0, texts = 0, depth = 0;
        bool in_textgroup = false;
        for (zitem* p = out; p != nullptr; p = p->link) {
            if (p->kind == TSECTION) {
                ++depth;
                in_textgroup = std::string(item_as_section(p)->name, 9) == "TEXTGROUP";
                textgroups += in_textgroup;
            } else if (p->kind == TNULL) {
                if (in_textgroup) {
                    EXPECT_EQ(p->line, 2999);
                }
                in_textgroup = false;
                --depth;
            } else if (p->kind == TPLOTTEXT) {
                ++texts;
                texts_inside += in_textgroup && depth == 1;
            }
        }
        EXPECT_EQ(depth, 0) << mode;
        EXPECT_EQ(texts, 1) << mode;
        EXPECT_EQ(textgroups, mode == 2 ? 1 : 0) << mode;
        EXPECT_EQ(texts_inside, mode == 2 ? 1 : 0) << mode;
        itemlist_free(&out);
    }
}

TEST_F(ItemExplode, OutputModeTurnsASideAndTakesOverrides)
{
    // An unfilled head at the second end: its second side runs from the
    // base back to the tip in an output mode.
    zitem* d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    std::vector<piece> plain = explode(d);
    zstate->flags.output_mode = 4;
    doc_explode_cache_free(doc_);
    d = dim(TDISTANCE, {0, 0}, {40, 0}, {0, -10}, {40, -10}, 15, 15);
    item_as_dim(d)->numfmt = numfmt_code(0, 1, 'D');
    item_as_dim(d)->value = 40.0f;
    std::memcpy(item_as_dim(d)->text, "{V}", 3);
    item_as_dim(d)->text_len = 3;
    item_as_dim(d)->unit_type = 2;
    zdimoverrides ov;
    dim_style_defaults_init(&ov);
    ov.active = 1;
    ov.unit_type = 1;
    ov.letter = 'D';
    ov.inch_decimals = 3;
    zitem* out = nullptr;
    item_explode(doc_, &ov, false, d, &out);
    std::vector<piece> turned;
    std::string shown;
    for (zitem* p = out; p != nullptr; p = p->link) {
        if (p->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(p)->seg;
            turned.push_back(piece{TLINE, "", s.start.x, s.start.y, s.end.x, s.end.y, s.length, p->type});
        } else if (p->kind == TPLOTTEXT) {
            char buf[64];
            int16_t n = 0;
            textblk_get_max(item_as_text(p)->text, buf, 63, &n);
            shown.assign(buf, static_cast<size_t>(n));
        }
    }
    itemlist_free(&out);
    zstate->flags.output_mode = 0;
    EXPECT_EQ(shown, "1.575");   // 40 mm in inches with the overrides' 3 decimals
    // Find the sides ending or starting at the second tip.
    int to_tip = 0, from_tip = 0;
    for (const piece& p : turned) {
        if (std::fabs(p.x1 - 40) < 1e-4 && std::fabs(p.y1) < 1e-4 && p.size < 5)
            ++to_tip;
        if (std::fabs(p.x - 40) < 1e-4 && std::fabs(p.y) < 1e-4 && p.size < 5)
            ++from_tip;
    }
    int plain_to_tip = 0;
    for (const piece& p : plain)
        if (p.kind == TLINE && std::fabs(p.x1 - 40) < 1e-4 && std::fabs(p.y1) < 1e-4 && p.size < 5)
            ++plain_to_tip;
    EXPECT_EQ(plain_to_tip, 1);
    EXPECT_EQ(to_tip, 2);
    EXPECT_EQ(from_tip, 0);
}

}  // namespace

namespace {

TEST_F(ItemExplode, SequenceGetsThePiecesOfACopy)
{
    // The arrow stays as it was; its shaft and head lines follow what the
    // sequence already holds.
    zitem* it = nullptr;
    item_new(&it, TARROW);
    zarrowitem* a = item_as_arrow(it);
    a->type = 1;
    a->start = {0, 0};
    a->end = {10, 0};
    a->head_size = 1;
    a->flags = 1;
    zchainnode* seq = nullptr;
    chainnode_alloc(&seq);
    ASSERT_NE(seq, nullptr);
    zlineitem first{};
    first.seg.start = {0, 5};
    first.seg.end = {1, 5};
    first.seg.radius = -1.0f;
    itemseq_append_line(seq, &first);
    item_explode_to_sequence(doc_, nullptr, seq, it);
    item_explode_to_sequence(doc_, nullptr, seq, nullptr);
    std::vector<zitem*> got;
    for (zitem* p = seq->items; p != nullptr; p = p->link)
        got.push_back(p);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FLOAT_EQ(item_as_line(got[0])->seg.start.y, 5.0f);
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_EQ(got[i]->kind, TLINE);
    EXPECT_EQ(it->kind, TARROW);
    EXPECT_FLOAT_EQ(a->end.x, 10.0f);
    item_free(&it);
    itemlist_free(&seq->items);
    chainnode_list_free(&seq);
}

}  // namespace

namespace {

// A filled head with circular sides gets a blunt tip only for a positive
// size (3 c above 0.005): the two sides end 0.08 c / 4 either side of the
// tip and a tip line joins them. A head turned round by a negative size
// keeps its sides meeting at the tip; a blunt tip there would make them
// cross over each other.
TEST_F(ItemExplode, BluntTipOnlyForAPositiveHeadSize)
{
    const zcoord_tag tip{0, 0}, u{1, 0};
    struct Case {
        float c;
        size_t items;   // first side, [tip line,] second side, base line
    } cases[] = {{2.0f, 4u}, {-2.0f, 3u}};
    for (const Case& k : cases) {
        zitem* head = nullptr;
        arrowhead_lines(&tip, &u, k.c, 8, 20, true, 0.0f, &head);
        std::vector<zitem*> v;
        for (zitem* it = head; it != nullptr; it = it->link)
            v.push_back(it);
        ASSERT_EQ(v.size(), k.items) << k.c;
        const zgeomline_tag& first = item_as_line(v[0])->seg;
        const float s = k.c > 0 ? 0.08f * k.c / 4.0f : 0.0f;
        EXPECT_NEAR(first.end.x, 0.0f, 1e-5) << k.c;
        EXPECT_NEAR(first.end.y, -s, 1e-5) << k.c;
        for (zitem* it : v)
            EXPECT_EQ(it->pointage, 2) << k.c;
        itemlist_free(&head);
    }
}

}  // namespace

namespace {

// Advances in the built-in font (q 1, d 0.3, bar left 0.5, bar right 0.55,
// spacing 0 so g 0), size 2, worked from the text: in 3{o} the o stands at
// p = 1 + 0.67 - 0.4 d - 0.6 q = 0.95, 1.9 along; in {1/2} the numerator at
// ww = 0 - 0.09 (-0.18 along), the slash at ww + 0.64 + 0.01 - 0.2 d -
// 0.64 x 0.5 = 0.18 (0.36), the denominator at 0.18 + 0.08 - 0.38 d +
// 0.64 x 0.55 = 0.498 (0.996).
TEST_F(ItemExplode, SymbolAndFractionAdvancesInTheBuiltInFont)
{
    std::vector<piece> v = explode(text("3{o}", 10, 20, 2));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0].x, 10.0, 1e-4);
    EXPECT_NEAR(v[1].x - v[0].x, 1.9, 1e-4);
    v = explode(text("{1/2}", 10, 20, 2));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0].x, 10.0 - 0.18, 1e-4);
    EXPECT_NEAR(v[1].x, 10.0 + 0.36, 1e-4);
    EXPECT_NEAR(v[2].x, 10.0 + 0.996, 1e-4);
}

}  // namespace

namespace {

// Worked from the text. A clockwise angle dimension (M1 above M2 about the
// vertex at the origin, r 10, L1 = L2 = 3): its arcs run from M1 by -0.3 and
// into M2 from angle 0.3, the head at M1 lies along the first arc (towards
// M2). A radius dimension whose end lengths differ in sign: leader from
// M2 - L2 u to M1, last piece from M1 to M1 + L1 u. An elbowed radius with
// L2 > 0: the head at M2 turned outside the circle. An extension line that
// meets an earlier one ends where that one begins.
TEST_F(ItemExplode, ClockwiseAnglesSignsOfRadiiAndSharedExtensionLines)
{
    const float a = dimension_text_scale(2.0f, 0);
    std::vector<piece> v = explode(dim(TANGLE, {0, 10}, {10, 0}, {0, 20}, {20, 0}, 3, 3));
    std::vector<piece> lines;
    for (const piece& p : v)
        if (p.kind == TLINE) lines.push_back(p);
    ASSERT_EQ(lines.size(), 2u + 2u + 1u + 1u + 2u);   // ext, head, arc | arc, head, ext
    const piece& arc1 = lines[3];
    EXPECT_NEAR(arc1.x, 0, 1e-4);
    EXPECT_NEAR(arc1.y, 10, 1e-4);
    EXPECT_NEAR(arc1.x1, 10 * std::sin(0.3), 1e-3);
    EXPECT_NEAR(arc1.y1, 10 * std::cos(0.3), 1e-3);
    EXPECT_NEAR(arc1.size, 3, 1e-3);
    const piece& arc2 = lines[4];
    EXPECT_NEAR(arc2.x, 10 * std::cos(0.3), 1e-3);
    EXPECT_NEAR(arc2.y, 10 * std::sin(0.3), 1e-3);
    EXPECT_NEAR(arc2.x1, 10, 1e-4);
    EXPECT_NEAR(arc2.y1, 0, 1e-4);
    // Head at M1: direction pi/2 - (0.4 x 2 / 10 + pi/2) = -0.08, size -a.
    const double ux = std::cos(-0.08), uy = std::sin(-0.08);
    EXPECT_NEAR(lines[1].x, 1.1 * a * ux - 0.24 * a * uy, 1e-3);
    EXPECT_NEAR(lines[1].y, 10 + 1.1 * a * uy + 0.24 * a * ux, 1e-3);
    EXPECT_NEAR(lines[1].x1, 0, 1e-4);
    EXPECT_NEAR(lines[1].y1, 10, 1e-4);
    doc_explode_cache_free(doc_);

    v = explode(dim(TRADIUS, {0, 0}, {20, 0}, {0, 0}, {0, 0}, 5, -5));
    lines.clear();
    for (const piece& p : v)
        if (p.kind == TLINE) lines.push_back(p);
    ASSERT_EQ(lines.size(), 2u + 1u + 1u + 2u);
    EXPECT_NEAR(lines[2].x, 25, 1e-4);
    EXPECT_NEAR(lines[2].x1, 0, 1e-4);
    EXPECT_NEAR(lines[3].x, 0, 1e-4);
    EXPECT_NEAR(lines[3].x1, 5, 1e-4);

    v = explode(dim(TRADIUS, {40, 10}, {20, 0}, {30, 10}, {0, 0}, 5, 5));
    ASSERT_GE(v.size(), 4u);
    lines.clear();
    for (const piece& p : v)
        if (p.kind == TLINE) lines.push_back(p);
    ASSERT_EQ(lines.size(), 2u + 2u);
    EXPECT_NEAR(lines[0].x, 40, 1e-4);
    EXPECT_NEAR(lines[0].x1, 30, 1e-4);
    EXPECT_NEAR(lines[1].x1, 20, 1e-4);
    EXPECT_NEAR(lines[2].x, 20 + 1.1 * a, 1e-4);
    EXPECT_NEAR(lines[2].y, 0.24 * a, 1e-4);
    EXPECT_NEAR(lines[2].x1, 20, 1e-4);
    doc_explode_cache_free(doc_);

    // The first extension line runs from (0, a/4) to (0, -10); one from
    // (0, 15) towards (0, -20) starts at (0, 15 + a/4) and ends at (0, a/4).
    zitem* out = nullptr;
    const zcoord_tag p1{0, 0}, q1{0, -10}, p2{0, 15}, q2{0, -20};
    ext_line_add(doc_, 0, &p1, &q1, a, 3, &out);
    ext_line_add(doc_, 0, &p2, &q2, a, 3, &out);
    ASSERT_EQ(itemlist_count(out), 2);
    const zgeomline_tag& s = item_as_line(out->link)->seg;
    EXPECT_NEAR(s.start.y, 15 + a / 4, 1e-4);
    EXPECT_NEAR(s.end.y, a / 4, 1e-4);
    itemlist_free(&out);
    doc_explode_cache_free(doc_);

    // A ring record that runs the other way cuts the new line at its nearer
    // end: (0, -a/4) to (0, 10), then one from (0, 12) towards (0, 2) starts
    // at (0, 12 + a/4) and stops at (0, 10), where the first one ends.
    const zcoord_tag p3{0, 0}, q3{0, 10}, p4{0, 12}, q4{0, 2};
    ext_line_add(doc_, 0, &p3, &q3, a, 3, &out);
    ext_line_add(doc_, 0, &p4, &q4, a, 3, &out);
    ASSERT_EQ(itemlist_count(out), 2);
    const zgeomline_tag& r = item_as_line(out->link)->seg;
    EXPECT_NEAR(r.start.y, 12 + a / 4, 1e-4);
    EXPECT_NEAR(r.end.y, 10, 1e-4);
    itemlist_free(&out);

    // Kinds above 11 give nothing; an arrow of no length keeps no head.
    zitem* image = nullptr;
    item_new(&image, TIMAGE);
    EXPECT_TRUE(explode(image).empty());
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    item_as_arrow(arrow)->start = item_as_arrow(arrow)->end = {3, 3};
    item_as_arrow(arrow)->head_size = 2;
    v = explode(arrow);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].kind, TLINE);
}

}  // namespace

namespace {

// Two rows of a middle-centred text turned by 90 degrees: with h = 1.5 x 2
// and the measured height H, y0 = int(H / h + 0.3) x h - 0.5 H across the
// text; row k sits y0 - k h across (up is (-1, 0)) and -0.5 x its width
// along (direction (0, 1)).
TEST_F(ItemExplode, RowsOfACentredTurnedText)
{
    zitem* t = text("AB{nl}CDE", 0, 0, 2);
    item_as_text(t)->just = 4;
    item_as_text(t)->angle = static_cast<float>(M_PI / 2);
    plottext_measure(nullptr, item_as_text(t));
    const double H = item_as_text(t)->height;
    const double h = 3.0;
    const double y0 = static_cast<int>(H / h + 0.3) * h - 0.5 * H;
    const float size = 2.0f;
    float w1 = 0, w2 = 0;
    text_line_measure(nullptr, 0.0f, "AB", 0, 2, &size, &w1);
    text_line_measure(nullptr, 0.0f, "CDE", 0, 3, &size, &w2);
    std::vector<piece> v = explode(t);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].text, "AB");
    EXPECT_NEAR(v[0].x, -(y0 - h), 1e-3);
    EXPECT_NEAR(v[0].y, -0.5 * w1, 1e-3);
    EXPECT_EQ(v[1].text, "CDE");
    EXPECT_NEAR(v[1].x, -(y0 - 2 * h), 1e-3);
    EXPECT_NEAR(v[1].y, -0.5 * w2, 1e-3);
}

}  // namespace
