// Reference expressions of picked points: anchor choice per axis, the three
// text forms, hidden section classes, ties, the design's own sections and the
// unit-free lengths.

#include "kernel/builtins/anchor_expr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"

namespace {

// Base of the anchor tests: each one starts from a layout document with a single section L1 under
// the root, fills it through put, and compares the text that build returns for a picked point.
class AnchorExprTest : public ItemBuiltinsTest {
protected:
    void SetUp() override
    {
        ItemBuiltinsTest::SetUp();
        // Any kind other than DOC_DESIGN, together with the null view filter in build, leaves the
        // scan's line ranges unlimited, so lines in L1 and its sub-sections can anchor.
        doc_->kind = DOC_LAYOUT;
        l1_ = itemtree_node_new();
        section_name_insert(l1_, "L1", 200, doc_->root);
    }
    // Line numbers are in hundredths: 105 appears as 1.05 in the anchor text. They must fit in 16
    // bits.
    void put(zitemtree* section, zitem* item, int line)
    {
        item->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &item, section);
    }
    // Angles are in radians and r must be positive, because a negative radius marks a straight
    // line. The length uses the absolute sweep, so an arc running backwards is weighed like its
    // forward twin.
    static zitem* arc(float cx, float cy, float r, float a0, float sweep)
    {
        zitem* it = make(TLINE);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.sweep = sweep;
        s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
        s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
        s.length = r * std::fabs(sweep);
        return it;
    }
    std::string build(float x, float y, int* result = nullptr)
    {
        char out[ANCHOR_TEXT_SIZE];
        // With a null box both outside gaps are 0, so a score is three times the distance on its
        // own axis, weight included, plus the distance on the other.
        int r = anchor_expression_build(nullptr, nullptr, zcoord_tag{x, y}, out, sizeof out);
        if (result)
            *result = r;
        return out;
    }
    zitemtree* l1_ = nullptr;
};

TEST_F(AnchorExprTest, PointOnAStartIsTheAnchorAlone)
{
    put(l1_, line(0, 0, 30, 0), 105);
    int result = -1;
    // The start scores 3 * 0.003 + 0.002 = 0.011 on X and 0.009 on Y and wins both. Both offsets
    // are below the tolerance of 0.005, so no VECADD is written.
    EXPECT_EQ(build(0.003f, -0.002f, &result), "START(:L1,1.05)");
    EXPECT_EQ(result, 1);
}

TEST_F(AnchorExprTest, AxesMayTakeDifferentAnchors)
{
    put(l1_, line(0, 10, 20, 10), 100);
    put(l1_, line(30, 0, 40, 0), 200);
    // On X the end (20,10) scores 3 * 0.2 + 10.1 = 10.7 against 29.5 for the start (30,0). On Y
    // that start scores 3 * 0.1 + 9.8 = 10.1 against 30.5, so each axis keeps its own anchor.
    EXPECT_EQ(build(20.2f, -0.1f), "(XORD(END(:L1,1.00))+0.20*#M,YORD(START(:L1,2.00))-0.10*#M)");
}

TEST_F(AnchorExprTest, OneAnchorWithAnOffsetIsAVectorSum)
{
    put(l1_, line(0, 0, 50, 0), 200);
    with_document(25.4f);
    // The offsets 12.7 and -6.35 divided by 25.4 give 0.5 and -0.25. The end first turns up in the
    // probe of half width 20. Its scores of 44.45 and 31.75 allow regions wider than that, so each
    // axis is walked again alone.
    EXPECT_EQ(build(62.7f, -6.35f), "VECADD(END(:L1,2.00),(0.5000*#I,-0.2500*#I))");
    with_document(1.0f);
    put(l1_, line(0, 100, 20, 100), 300);
    // The middle (10,100) scores 6.5 on X and 7.5 on Y, while the end (20,100) gets 27.5 and 14.5.
    EXPECT_EQ(build(11.5f, 102.0f), "VECADD(MIDPT(:L1,3.00),(1.50*#M,2.00*#M))");
}

TEST_F(AnchorExprTest, WithoutLinesThePointIsWrittenPlain)
{
    int result = -1;
    // Probes of half width 5, 20, 80, 320 and 1280 find nothing, nor does the final walk without a
    // box. Both anchor texts stay empty, which selects the plain form and result 0.
    EXPECT_EQ(build(12.5f, -3.0f, &result), "(12.50*#M,-3.00*#M)");
    EXPECT_EQ(result, 0);
}

TEST_F(AnchorExprTest, HiddenClassesNeverAnchorAndTiesKeepTheFirst)
{
    zitemtree* hidden = itemtree_node_new();
    section_name_insert(hidden, "H", 900, l1_);
    hidden->header->sclass = 500;
    put(hidden, line(0, 0, 30, 0), 100);
    put(l1_, line(0, 50, 30, 50), 400);
    put(l1_, line(0, 50, 30, 50), 500);
    EXPECT_EQ(build(0.0f, 50.0f), "START(:L1,4.00)");
}

TEST_F(AnchorExprTest, StraightMiddleBeatsArcMiddle)
{
    // The arc's middle (0,10) and the line's middle (0,-10) lie equally far.
    put(l1_, arc(0, 0, 10, 0.0f, 3.14159265f), 100);
    put(l1_, line(-20, -10, 20, -10), 200);
    // On X the arc's middle scores 3 * 2 + 10 = 16 because of its weight of 2, the line's middle
    // only 10. Only this prefix is compared: on Y an end of the arc wins with about 10.015, so the
    // text takes the two-anchor form.
    EXPECT_EQ(build(0.0f, 0.0f).rfind("(XORD(MIDPT(:L1,2.00))+0.00*#M,", 0), 0u) << build(0.0f, 0.0f);
}

TEST_F(AnchorExprTest, DesignTakesOnlyItsDesignSection)
{
    doc_->kind = DOC_DESIGN;
    put(l1_, line(0, 0, 30, 0), 100);      // not :S: passed over
    add(line(0, 40, 30, 40), 700);
    // The line in L1 starts exactly at the picked point and would score 0. Only the line range of
    // :S is scanned, so the start 40 away becomes the anchor.
    EXPECT_EQ(build(0.0f, 0.0f), "VECADD(START(:S,7.00),(0.00*#M,-40.00*#M))");
}

// The anchors of every candidate of the document, each scored by
// anchor_candidate_try in the order of a plain walk of the whole design: the
// first best on each axis. Expected texts of the randomized cases below.
struct zmodelbest {
    std::string x, y;
};

// Deliberately plain counterpart of anchor_walk: no probe boxes, no narrowing and no line ranges,
// so it fits layout documents, not designs limited to :S. Both must score and order candidates
// alike, so a change to the weights or the order in one has to be made in the other.
zmodelbest anchors_by_full_walk(zdoc_tag* doc, const zsize_tag* box, zcoord_tag picked)
{
    zanchorcand cand{};
    cand.has_box = box != nullptr;
    if (box)
        cand.box = *box;
    cand.picked = picked;
    // Equal to NO_SCORE, which is local to the implementation's source file. Any real candidate
    // has to score below it.
    float bx = 1e11f, by = 1e11f;
    // The buffers are shared between calls. The returned strings are copies, so a later call does
    // not alter an earlier result.
    static char tx[ANCHOR_TEXT_SIZE], ty[ANCHOR_TEXT_SIZE];
    tx[0] = ty[0] = '\0';
    zseldata f{};
    filter_init(&f);
    zitemref top{};
    itemref_init(doc, doc->root, &top);
    zscandata* scan = nullptr;
    scan_start(&top, nullptr, 0.005, &f, 0, xform_identity, 0, &scan);
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        bool hidden = false;
        // A hidden class on any enclosing section counts, but the root, which has no parent, is
        // exempt. Unlike section_hidden this does not follow the chain of placements, so the test
        // design must not place a document inside a hidden section.
        for (const zitemtree* n = scan->pos.section; n && n->header; n = n->header->parent)
            hidden |= n->header->parent && n->header->sclass >= 99 && n->header->sclass <= 999;
        if (it->kind == TLINE && !hidden) {
            const zgeomline_tag& g = item_as_line(it)->seg;
            const bool straight = g.radius < 0;
            zcoord_tag p[3] = {g.start, g.end, {}};
            if (straight)
                p[2] = {g.start.x + 0.5f * (g.end.x - g.start.x), g.start.y + 0.5f * (g.end.y - g.start.y)};
            else
                item_mid_point(it, &p[2]);
            double length = g.length;
            const zscanlevel* l = scan->level;
            // Items are read in their own coordinates, so points are mapped through the placement
            // before scoring. The length is scaled too, since the limit of 10 applies to the piece
            // as placed.
            if (l->placement_class != 0) {
                for (zcoord_tag& q : p)
                    xform_apply_point(q.x, q.y, &l->placement, &q);
                length *= l->placement_scale;
            }
            // A piece of length 4 gets (10 - 4) * 0.1 = 0.6, which adds 1.8 to the score because
            // the weight counts three times.
            const double shortness = length < 10 ? (10 - length) * 0.1 : 0.0;
            const double w[3] = {(straight ? 0 : 0.005) + shortness, (straight ? 0 : 0.005) + shortness,
                                 (straight ? 0 : 2.0) + shortness};
            const char* names[3] = {"START", "END", "MIDPT"};
            char path[ITEMREF_PATH_MAX];
            int len = 0;
            itemref_path(&scan->pos, path, &len, ITEMREF_PATH_MAX);
            path[len] = '\0';
            // Start, end, middle, and X before Y within each, is the order anchor_walk uses. With
            // strict comparison the order decides which name survives a tie.
            for (int k = 0; k < 3; ++k) {
                anchor_candidate_try(1, p[k], names[k], path, it->line, w[k], &bx, &cand, tx);
                anchor_candidate_try(2, p[k], names[k], path, it->line, w[k], &by, &cand, ty);
            }
        }
        if (it->kind == TNULL || it->kind == TSECTION)
            item_free(&it);
    }
    filter_reset(&f);
    return {tx, ty};
}

// Random lines and arcs, long and short, in a section, a sub-section, a
// hidden section and a design placed turned and shifted, with twins at equal
// places; points picked near and far, with and without the item's box. The
// anchors chosen must be those of a walk over every line of the design.
TEST_F(AnchorExprTest, AnchorsMatchAWalkOverEveryLine)
{
    // The fixed seed gives the same geometry in every run of one build, so a failing round can be
    // repeated.
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> coord(-200.0f, 200.0f);
    std::uniform_real_distribution<float> small(-12.0f, 12.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    zitemtree* sub = itemtree_node_new();
    section_name_insert(sub, "SUB", 29000, l1_);
    zitemtree* hidden = itemtree_node_new();
    section_name_insert(hidden, "H", 150, l1_);
    hidden->header->sclass = 120;
    zdoc_tag* placed = doc_open_named(doc_, "anchored.kvd");
    placed->placed = 2;
    placed->root = section_node_new("");
    auto fill = [&](zdoc_tag* d, zitemtree* section, int lo, int count) {
        for (int i = 0; i < count; ++i) {
            const float x = coord(rng), y = coord(rng);
            // About three in ten items are arcs, with radii from 1 to 31 and sweeps of up to 3
            // radians either way. Straight lines reach up to 12 or 96 along X, so lengths fall on
            // both sides of the limit of 10.
            zitem* it = unit(rng) < 0.3f ? arc(x, y, 1.0f + 30.0f * unit(rng), 6.28f * unit(rng),
                                                (unit(rng) - 0.5f) * 6.0f)
                                          : line(x, y, x + small(rng) * (unit(rng) < 0.5f ? 1 : 8), y + small(rng));
            it->line = static_cast<int16_t>(lo + i * 7);
            // A twin has the same points and scores as its original and differs only in its line
            // number, 3 higher. Steps of 7 keep that number free, so the text shows which of the
            // two won a tie.
            zitem* twin = unit(rng) < 0.1f ? item_copy(it) : nullptr;
            itemtree_insert_item(d, &it, section);
            if (twin) {
                twin->line = static_cast<int16_t>(lo + i * 7 + 3);
                itemtree_insert_item(d, &twin, section);
            }
        }
    };
    fill(doc_, l1_, 300, 400);
    fill(doc_, sub, 100, 200);
    fill(doc_, hidden, 100, 100);
    fill(placed, placed->root, 100, 300);
    zitem* sec = item_new_section();
    sec->line = 200;
    // Copies exactly ten characters, the name padded with blanks, without a terminating zero.
    std::memcpy(item_as_section(sec)->name, "PLACED    ", 10);
    zsectitem* si = item_as_section(sec);
    xform_rotation_d(0.5, &si->placement);
    si->placement.tx = 40.0f;
    si->placement.ty = -25.0f;
    section_place_doc(sec, l1_, placed);
    item_free(&sec);
    placed->use_count++;

    for (int round = 0; round < 300; ++round) {
        // Far away, just outside the design's lines, and among them.
        const float spread = round % 10 == 0 ? 2000.0f : round % 10 == 1 ? 450.0f : 220.0f;
        // Each coordinate lies within plus or minus spread. At 2000 some points are farther from
        // every line than the largest probe's 1280, which exercises the walk without a box.
        const zcoord_tag p{(unit(rng) - 0.5f) * 2 * spread, (unit(rng) - 0.5f) * 2 * spread};
        const float hw = 3.0f * unit(rng);
        const zsize_tag box{p.x - hw - 4.0f * unit(rng), p.x + hw, p.y - hw, p.y + hw + 4.0f * unit(rng)};
        const zsize_tag* b = round % 3 == 0 ? &box : nullptr;
        const zmodelbest want = anchors_by_full_walk(doc_, b, p);
        char out[ANCHOR_TEXT_SIZE];
        anchor_expression_build(nullptr, b, p, out, sizeof out);
        const std::string got = out;
        SCOPED_TRACE(got);
        // An empty expected text would be a prefix of any result and let the comparison below pass
        // without checking anything.
        ASSERT_FALSE(want.x.empty());
        if (want.x != want.y) {
            // Only the anchors are compared. The offset after XORD varies with the point, so the
            // YORD part is searched for instead of being expected at a fixed place.
            EXPECT_EQ(got.rfind("(XORD(" + want.x + ")", 0), 0u) << want.x;
            EXPECT_NE(got.find(",YORD(" + want.y + ")"), std::string::npos) << want.y;
        } else {
            // One anchor for both axes has two valid forms: the bare text when both offsets are
            // under 0.005, otherwise VECADD.
            EXPECT_TRUE(got.rfind(want.x, 0) == 0 || got.rfind("VECADD(" + want.x + ",", 0) == 0) << want.x;
        }
    }
}

TEST(LengthExprFormat, MetricAndInch)
{
    zdoc_tag* doc = doc_new();
    current_doc_set(doc);
    char out[64];
    doc->unit = 1.0f;
    length_expr_format(12.5, out, sizeof out);
    EXPECT_STREQ(out, "12.50*#M");
    length_expr_format_signed(-3.0, out, sizeof out);
    EXPECT_STREQ(out, "-3.00*#M");
    length_expr_format_signed(3.0, out, sizeof out);
    EXPECT_STREQ(out, "+3.00*#M");
    doc->unit = 25.4f;
    length_expr_format(12.7, out, sizeof out);
    EXPECT_STREQ(out, "0.5000*#I");
    // The current document is cleared before it is freed, so later tests do not find a dangling
    // pointer.
    current_doc_set(nullptr);
    doc_free(doc);
}

}  // namespace

// The middle of a line wins both axes against its ends.
TEST_F(AnchorExprTest, MiddleOfALineWinsBothAxes)
{
    put(l1_, line(0, 0, 10, 0), 100);
    // Length 10 is just long enough to carry no weight. The middle (5,0) scores 6 on X and 10 on
    // Y, the start 15 and 13.
    EXPECT_EQ(build(4.0f, 3.0f), "VECADD(MIDPT(:L1,1.00),(-1.00*#M,3.00*#M))");
}
// A piece shorter than 10 weighs its middle more than its start.
TEST_F(AnchorExprTest, ShortPieceTakesItsStart)
{
    put(l1_, line(0, 0, 4, 0), 200);
    // Start and middle of this straight piece both carry the weight 0.6, so distance decides: on X
    // 2.8 against 8.8, on Y 4.8 against 6.8.
    EXPECT_EQ(build(0.0f, 1.0f), "VECADD(START(:L1,2.00),(0.00*#M,1.00*#M))");
}
// Different anchors per axis with the offsets in inches.
TEST_F(AnchorExprTest, AxesFromDifferentLinesInInches)
{
    put(l1_, line(0, 10, 20, 10), 100);
    put(l1_, line(30, 0, 40, 0), 200);
    with_document(25.4f);
    // Each winner scores 12.5 on its axis. The offsets of 1 and -0.5 millimetres become 0.0394 and
    // -0.0197 inches.
    EXPECT_EQ(build(31.0f, 9.5f), "(XORD(START(:L1,2.00))+0.0394*#I,YORD(END(:L1,1.00))-0.0197*#I)");
}
// Class 1000 is outside the hidden classes 99..999, class 99 inside.
TEST_F(AnchorExprTest, HiddenClassBounds)
{
    zitemtree* k = itemtree_node_new();
    section_name_insert(k, "K", 900, l1_);
    k->header->sclass = 1000;
    put(k, line(0, 0, 30, 0), 100);
    zitemtree* h = itemtree_node_new();
    section_name_insert(h, "H", 950, l1_);
    h->header->sclass = 99;
    put(h, line(0, 0, 30, 0), 100);
    int result = -1;
    // The path names every section from below the root down to the one holding the line.
    EXPECT_EQ(build(0.0f, 0.0f, &result), "START(:L1:K,1.00)");
    EXPECT_EQ(result, 1);
}
