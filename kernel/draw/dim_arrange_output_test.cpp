// Dimensions tidied for an output drawing: chain sums, overrides, size
// limits, duplicates, tries, stacks and texts moved off the design, with an
// unpruned check of the geometry index.

#include "kernel/draw/dim_arrange.h"

#include <random>

#include "kernel/core/run_mode.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/geom/segment.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/extent.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

class DimOutputTest : public DrawCmdTest {
protected:
    // A distance dimension from m1 to m2 with extension points e1, e2 put at
    // the line; its value is the distance, shown with the decimals.
    zdimitem* put_dim(int line, zcoord_tag m1, zcoord_tag m2, zcoord_tag e1, zcoord_tag e2, float size,
                      int decimals = 1)
    {
        zitem* it = nullptr;
        item_new(&it, TDISTANCE);
        it->line = static_cast<int16_t>(line);
        zdimitem* d = item_as_dim(it);
        d->dim_kind = TDISTANCE;
        d->p1 = m1;
        d->p2 = m2;
        d->p3 = e1;
        d->p4 = e2;
        d->place.size = size;
        d->place.pos = {(m1.x + m2.x) / 2.0f, (m1.y + m2.y) / 2.0f};
        d->numfmt = d->numfmt2 = numfmt_code(0, decimals, 'D');
        d->unit_type = 2;
        d->value = std::hypot(m2.x - m1.x, m2.y - m1.y);
        dim_layout(doc_, d, DIM_QUIET, false, false, nullptr, nullptr);
        EXPECT_TRUE(msgcode_ok());
        itemtree_insert_item(doc_, &it, doc_->root);
        return d;
    }
    // Horizontal dimension measured at height y between x0 and x1, its
    // extension lines coming up from y0.
    zdimitem* put_hdim(int line, float x0, float x1, float y, float y0, float size, int decimals = 1)
    {
        return put_dim(line, {x0, y}, {x1, y}, {x0, y0}, {x1, y0}, size, decimals);
    }
    std::vector<zdimitem*> dims()
    {
        std::vector<zdimitem*> out;
        for (zitem* it : items())
            if (it->kind == TDISTANCE)
                out.push_back(item_as_dim(it));
        return out;
    }
    static std::string shown(const zdimitem* d)
    {
        char text[200];
        int16_t n = 0;
        dim_text_expand(d, text, &n);
        return std::string(text, static_cast<size_t>(n));
    }
    zitemref root_ref()
    {
        zitemref ref;
        itemref_init(doc_, doc_->root, &ref);
        return ref;
    }
    static zdimoutopts opts(bool arrange, float min_size = 0.0f, float max_size = 0.0f)
    {
        zdimoutopts o{};
        o.min_size = min_size;
        o.max_size = max_size;
        o.arrange = arrange;
        return o;
    }
};

TEST_F(DimOutputTest, OverallDimensionShowsTheSumOfItsChain)
{
    // Shown 10.3, 20.3 and 30.3; the overall one measures 60.78 (60.8).
    put_hdim(100, 0.0f, 10.26f, 10, 0, 2.5f);
    put_hdim(110, 10.26f, 30.52f, 10, 0, 2.5f);
    put_hdim(120, 30.52f, 60.78f, 10, 0, 2.5f);
    zdimitem* overall = put_hdim(130, 0.0f, 60.78f, 20, 0, 2.5f);
    // A vertical chain whose overall one has 5 decimals takes no part.
    put_dim(140, {70, 0}, {70, 5.04f}, {80, 0}, {80, 5.04f}, 2.5f);
    put_dim(150, {70, 5.04f}, {70, 10.08f}, {80, 5.04f}, {80, 10.08f}, 2.5f);
    zdimitem* fine = put_dim(160, {90, 0}, {90, 10.08f}, {80, 0}, {80, 10.08f}, 2.5f, 5);
    EXPECT_EQ(shown(overall), "60.8");

    zitemref ref = root_ref();
    zdimchain* chains = dims_chains_build(&ref, nullptr, DIM_CHAINS_OVERALL, nullptr, nullptr);
    ASSERT_NE(chains, nullptr);
    EXPECT_EQ(chains->next, nullptr);
    EXPECT_NEAR(chains->value, 60.9f, 1e-4);
    EXPECT_PT(chains->point, overall->place.pos.x, overall->place.pos.y);
    dimchain_list_free(&chains);

    zitem* list = nullptr;
    section_item_list(doc_->root, &list);
    dims_chain_values_apply(doc_, nullptr, list);
    EXPECT_NEAR(overall->value, 60.9f, 1e-4);
    EXPECT_EQ(shown(overall), "60.9");
    EXPECT_NEAR(fine->value, 10.08f, 1e-4);

    // A box spanned by a horizontal dimension takes its width from it.
    zdispfmt->flag = 1;
    float w = 0.0f, h = 0.0f;
    zsize_tag box{0.0f, 60.78f, 0.0f, 5.04f};
    EXPECT_TRUE(box_size_from_dims(doc_, nullptr, &box, &w, &h));
    EXPECT_NEAR(w, 60.9f, 1e-4);
    EXPECT_NEAR(h, 5.0f, 1e-4);   // the first vertical one spans 0..5.04
    zdispfmt->flag = 0;
    EXPECT_FALSE(box_size_from_dims(doc_, nullptr, &box, &w, &h));
}

// A vertical chain of three shown 1.01 each (measures 1.006): an overall
// one over the last two whose low end is 0.004 off shows 2.02 though it
// measures 2.008; one 0.006 off keeps its own 2.01.
TEST_F(DimOutputTest, OverallOverPartOfAVerticalChainWithinTheTolerance)
{
    auto vdim = [&](int line, float y0, float y1, float x) {
        return put_dim(line, {x, y0}, {x, y1}, {x - 10, y0}, {x - 10, y1}, 2.5f, 2);
    };
    vdim(100, 0.0f, 1.006f, 20);
    vdim(110, 1.006f, 2.012f, 20);
    vdim(120, 2.012f, 3.018f, 20);
    zdimitem* near = vdim(130, 1.010f, 3.018f, 30);
    zdimitem* off = vdim(140, 1.012f, 3.018f, 40);
    EXPECT_EQ(shown(near), "2.01");
    zitem* list = nullptr;
    section_item_list(doc_->root, &list);
    dims_chain_values_apply(doc_, nullptr, list);
    EXPECT_NEAR(near->value, 2.02f, 1e-4);
    EXPECT_EQ(shown(near), "2.02");
    EXPECT_NEAR(off->value, 2.006f, 1e-4);
    EXPECT_EQ(shown(off), "2.01");
}

TEST_F(DimOutputTest, ChainsOrderedByShortestNextRecord)
{
    std::vector<zdimchain> recs(4);
    const float spans[4][2] = {{0, 10}, {0, 30}, {10, 30}, {10, 20}};
    std::vector<zdimchain*> in;
    for (size_t i = 0; i < recs.size(); ++i) {
        recs[i] = zdimchain{};
        recs[i].lo = spans[i][0];
        recs[i].hi = spans[i][1];
        in.push_back(&recs[i]);
    }
    const auto chains = dim_chain_order(in);
    ASSERT_EQ(chains.size(), 3u);
    // From 0: the 0..10 record (first met), then 10..20 (shorter than 10..30);
    // the records left start chains of their own, smallest low end first.
    ASSERT_EQ(chains[0].size(), 2u);
    EXPECT_EQ(chains[0][0], &recs[0]);
    EXPECT_EQ(chains[0][1], &recs[3]);
    ASSERT_EQ(chains[1].size(), 1u);
    EXPECT_EQ(chains[1][0], &recs[1]);
    ASSERT_EQ(chains[2].size(), 1u);
    EXPECT_EQ(chains[2][0], &recs[2]);
}

// A chain starts at the smallest low end with the shortest record there,
// whatever the order the records come in: an overall 0..30 met first does not
// start the chain that 0..10 and 10..20 make.
TEST_F(DimOutputTest, ChainStartsWithTheShortestRecordAtTheLowestEnd)
{
    std::vector<zdimchain> recs(3);
    const float spans[3][2] = {{0, 30}, {0, 10}, {10, 20}};
    std::vector<zdimchain*> in;
    for (size_t i = 0; i < recs.size(); ++i) {
        recs[i] = zdimchain{};
        recs[i].lo = spans[i][0];
        recs[i].hi = spans[i][1];
        in.push_back(&recs[i]);
    }
    const auto chains = dim_chain_order(in);
    ASSERT_EQ(chains.size(), 2u);
    ASSERT_EQ(chains[0].size(), 2u);
    EXPECT_EQ(chains[0][0], &recs[1]);
    EXPECT_EQ(chains[0][1], &recs[2]);
    ASSERT_EQ(chains[1].size(), 1u);
    EXPECT_EQ(chains[1][0], &recs[0]);
}

// The overall dimensions come first in line order. The chain 0..10.26 (10.3),
// 10.26..60.03 (49.8), 60.03..80.03 (20.0) gives the one over its first two
// 60.1 (it measures 60.03, shown 60.0) and the one over all three 80.1 (it
// measures 80.03, shown 80.0): the sum of the shown values, not 60.0 + 20.0.
TEST_F(DimOutputTest, OverallDimensionsBeforeTheirChainShowItsSum)
{
    zdimitem* part = put_hdim(100, 0.0f, 60.03f, 20, 0, 2.5f);
    put_hdim(110, 0.0f, 10.26f, 10, 0, 2.5f);
    put_hdim(120, 10.26f, 60.03f, 10, 0, 2.5f);
    put_hdim(130, 60.03f, 80.03f, 10, 0, 2.5f);
    zdimitem* all = put_hdim(140, 0.0f, 80.03f, 30, 0, 2.5f);
    zitem* list = nullptr;
    section_item_list(doc_->root, &list);
    dims_chain_values_apply(doc_, nullptr, list);
    EXPECT_NEAR(part->value, 60.1f, 1e-4);
    EXPECT_EQ(shown(part), "60.1");
    EXPECT_NEAR(all->value, 80.1f, 1e-4);
    EXPECT_EQ(shown(all), "80.1");
}

TEST_F(DimOutputTest, OverridesImposeFormatsAndUnits)
{
    const struct {
        int16_t dim_unit;
        float value;
        int16_t ov_unit;
        char letter;
        uint8_t lower;
        float value_after;
        char primary;
        int primary_dec;
        char secondary;
        int secondary_dec;
    } cases[] = {
        {2, 25.4f, 1, 'F', 0, 1.0f, 'F', 3, 'D', 1},     // millimetres shown as inches
        {1, 2.0f, 2, 'Q', 1, 50.8f, '.', 1, 'q', 3},     // inches shown as millimetres, lower case
        {2, 7.0f, 4, '`', 0, 7.0f, 'D', 1, '`', 3},      // both millimetres: value kept
        {1, 3.0f, 3, 'X', 1, 3.0f, '.', 3, '.', 1},      // any other letter is D, point form in lower case
    };
    for (const auto& c : cases) {
        zdimoverrides ov;
        dim_style_defaults_init(&ov);
        EXPECT_EQ(ov.unit_type, 1);
        ov.active = 1;
        ov.unit_type = c.ov_unit;
        ov.letter = c.letter;
        ov.lower = c.lower;
        ov.mm_decimals = 1;
        ov.inch_decimals = 3;
        ov.rounding = 16;
        zdimitem d{};
        d.unit_type = c.dim_unit;
        d.value = c.value;
        dim_format_override_apply(doc_, &ov, &d);
        char letter;
        int width, dec;
        EXPECT_NEAR(d.value, c.value_after, 1e-4) << c.letter;
        numfmt_unpack(d.numfmt, &letter, &width, &dec);
        EXPECT_EQ(letter, c.primary);
        EXPECT_EQ(dec, c.primary_dec);
        numfmt_unpack(d.numfmt2, &letter, &width, &dec);
        EXPECT_EQ(letter, c.secondary);
        EXPECT_EQ(dec, c.secondary_dec);
        EXPECT_EQ(d.unit_type, c.ov_unit);
        EXPECT_EQ(d.rounding, 16);
    }
}

TEST_F(DimOutputTest, TextSizesHeldBetweenLimits)
{
    zdimitem* d = put_hdim(100, 0, 50, 10, 0, 2.0f);
    zitemref ref = root_ref();
    zdimoutopts o = opts(false, 0.0f, 4.0f);
    dims_arrange_for_output(&ref, nullptr, &o, nullptr);
    EXPECT_FLOAT_EQ(d->place.size, 2.0f);
    o = opts(false, 2.5f, 4.0f);
    dims_arrange_for_output(&ref, nullptr, &o, nullptr);
    EXPECT_FLOAT_EQ(d->place.size, 2.5f);
    o = opts(false, 0.0f, 1.5f);
    dims_arrange_for_output(&ref, nullptr, &o, nullptr);
    EXPECT_FLOAT_EQ(d->place.size, 1.5f);
    // The tree's box follows the new text.
    zsize_tag box;
    item_extent(d, &box);
    EXPECT_FLOAT_EQ(doc_->root->extent.ymax, box.ymax);
}

TEST_F(DimOutputTest, DuplicatesHiddenAndDeletedOnlyWhenSomethingMoved)
{
    zitemref ref = root_ref();
    put_hdim(100, 0, 50, 10, 0, 2.5f);
    zdimitem* twin = put_hdim(110, 0, 50, 10, 0, 2.5f);
    zdimoutopts o = opts(false);
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 0);
    ASSERT_EQ(dims().size(), 2u);
    EXPECT_EQ(twin->type, 99);

    // A text on a line is moved: now the hidden twin goes.
    put_line(200, 0, 0, 50, 0);
    put_line(210, 0, 0, 0, 10);
    put_line(220, 50, 0, 50, 10);
    put_line(230, 25, 5, 25, 15);
    o = opts(true);
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 1);
    ASSERT_EQ(dims().size(), 1u);
    EXPECT_NE(dims()[0]->type, 99);
}

// Arrows are geometry too: exploded, their shaft through a dimension's text
// moves the text as a line there would.
TEST_F(DimOutputTest, AnArrowThroughATextMovesIt)
{
    zitemref ref = root_ref();
    put_hdim(100, 0, 50, 10, 0, 2.5f);
    zdimoutopts o = opts(true);
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 0);
    zitem* it = nullptr;
    item_new(&it, TARROW);
    it->line = 300;
    zarrowitem* a = item_as_arrow(it);
    a->start = {25, 5};
    a->end = {25, 15};
    a->head_size = 2;
    itemtree_insert_item(doc_, &it, doc_->root);
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 1);
}

TEST_F(DimOutputTest, TriesFollowTheFreeExtensionLines)
{
    zdimgeom none(nullptr);
    const struct {
        zcoord_tag e1, e2;
        bool movable;
        int back, fwd;
        zcoord_tag mdir;
    } cases[] = {
        {{0, -3.5f}, {10, -2}, true, 4, 13, {0, 1}},   // longer line 3.5, size 1
        {{0, -5}, {10, -2}, true, 7, 13, {0, 1}},      // int((5 - 0.8) / 0.6) = 7 exactly
        {{0, -2.6f}, {10, -2}, true, 3, 13, {0, 1}},   // int((2.6 - 0.8) / 0.6) = 3 exactly
        {{0, -1}, {10, -1}, true, 0, 13, {0, 1}},      // too short for a backward try
        {{0, -3}, {10, 3}, false, 6, 6, {0, 1}},       // both free, pointing opposite ways
        {{0, 0}, {10, 0}, false, 6, 6, {0, 1}},        // no extension lines: the line turned left
        {{0, -40000.0f * 100000.0f}, {10, -2}, true, 7, 13, {0, 1}},   // far more than 7: clamped
    };
    for (const auto& c : cases) {
        zitem* it = nullptr;
        item_new(&it, TDISTANCE);
        zdimitem* d = item_as_dim(it);
        d->dim_kind = TDISTANCE;
        d->p1 = {0, 0};
        d->p2 = {10, 0};
        d->p3 = c.e1;
        d->p4 = c.e2;
        d->place.size = 1.0f;
        d->numfmt = numfmt_code(0, 1, 'D');
        zdimarrange r;
        dim_arrange_record(doc_, d, nullptr, &r);
        dim_arrange_options(&none, &r);
        EXPECT_EQ(r.movable, c.movable) << c.e1.y;
        EXPECT_EQ(r.back, c.back) << c.e1.y;
        EXPECT_EQ(r.fwd, c.fwd) << c.e1.y;
        EXPECT_PT(r.mdir, c.mdir.x, c.mdir.y);
        item_free(&it);
    }
    // An extension line lying on a design line is not free: the other one
    // alone makes the record movable.
    zitem* line = nullptr;
    item_new(&line, TLINE);
    const zcoord_tag a{0, -10}, b{0, 10};
    seg_set_line(&item_as_line(line)->seg, &a, &b);
    zdimgeom geom(line);
    zitem* it = nullptr;
    item_new(&it, TDISTANCE);
    zdimitem* d = item_as_dim(it);
    d->dim_kind = TDISTANCE;
    d->p2 = {10, 0};
    d->p3 = {0, -3};
    d->p4 = {10, -2};
    d->place.size = 1.0f;
    zdimarrange r;
    dim_arrange_record(doc_, d, nullptr, &r);
    dim_arrange_options(&geom, &r);
    EXPECT_TRUE(r.movable);
    EXPECT_EQ(r.back, 3);   // still the longer line's length: int((3 - 0.8) / 0.6)
    d->p4 = {10, -4};
    dim_arrange_record(doc_, d, nullptr, &r);
    dim_arrange_options(&geom, &r);
    EXPECT_EQ(r.back, 5);
    item_free(&it);
}

// A text box reaching far beyond the design is still tested against the
// lines it meets: a line along y 0 from x 0 to 100 meets the box from x
// -4e9 to 50, y 0 to 1, and no line meets one from -4e9 to -1.
TEST_F(DimOutputTest, TextBoxesFarBeyondTheDesignMeetItsLines)
{
    zitem* line = nullptr;
    item_new(&line, TLINE);
    const zcoord_tag a{0, 0}, b{100, 0};
    seg_set_line(&item_as_line(line)->seg, &a, &b);
    zdimgeom geom(line);
    const float huge = 40000.0f * 100000.0f;
    const zsize_tag over{-huge, 50.0f, 0.0f, 1.0f};
    const zsize_tag right{50.0f, huge, -huge, huge};
    const zsize_tag off{-huge, -1.0f, 0.0f, 1.0f};
    EXPECT_TRUE(geom.collides(&over));
    EXPECT_TRUE(geom.collides(&right));
    EXPECT_FALSE(geom.collides(&off));
}

// A placed record is tested with its extension points as first met: after a
// move past them the item's extension points follow, the record's stay. A
// text box on the first-met extension line (20,4)-(20,5) of a record moved
// down from y 10 to y 4 collides; with the moved points (down to y 3.5) it
// would not.
TEST_F(DimOutputTest, PlacedRecordsKeepTheirExtensionPointsAsFirstMet)
{
    zdimgeom none(nullptr);
    zitem* it = nullptr;
    item_new(&it, TDISTANCE);
    zdimitem* d = item_as_dim(it);
    d->dim_kind = TDISTANCE;
    d->p1 = {0, 10};
    d->p2 = {20, 10};
    d->p3 = {0, 5};
    d->p4 = {20, 5};
    d->place.size = 1.0f;
    d->place.pos = {10, 10};
    d->numfmt = d->numfmt2 = numfmt_code(0, 1, 'D');
    d->unit_type = 2;
    d->value = 20.0f;
    zdimarrange p;
    dim_arrange_record(doc_, d, nullptr, &p);
    dim_arrange_options(&none, &p);
    EXPECT_PT(p.mdir, 0.0f, 1.0f);
    dim_arrange_move(doc_, &p, -6.0f);
    EXPECT_PT(d->p2, 20.0f, 4.0f);
    EXPECT_LT(d->p4.y, 4.0f);          // the item's extension point moved past
    EXPECT_PT(p.e2, 20.0f, 5.0f);      // the record's stays as first met
    zdimarrange r{};
    r.size = 0.4f;
    r.postype = 2;
    r.mdir = {0, 1};
    r.u = {1, 0};
    r.tbox0 = zsize_tag{19.8f, 20.2f, 4.3f, 4.7f};
    r.whole = r.tbox0;
    r.m1_0 = r.m1 = {19.8f, 4.3f};
    EXPECT_TRUE(dim_position_collides(&r, 0.0f, {&p}, nullptr));
    item_free(&it);
}

// Two parallel dimension lines on one line, compared along the tested one
// (from 0 to 40, ends 1 and 1 unless given): overlapping spans collide, spans
// that meet end to end do not while either first end length is positive, and
// a record moved more than 0.7 x size off the other's line is not compared.
// The text box lies far off, so only the comparison of the lines decides.
TEST_F(DimOutputTest, ParallelDimensionLinesCollideWhereTheirSpansOverlap)
{
    const struct {
        float r_l1, r_l2;
        float p_x1, p_x2, p_l1, p_l2;
        float v;
        bool collides;
    } cases[] = {
        {1, 1, 20, 60, 1, 1, 0.0f, true},      // 0..40 against 20..60
        {1, 1, 40, 80, 1, 1, 0.0f, false},     // end to end at 40
        {-3, -3, 40, 80, 1, 1, 0.0f, false},   // end to end: the other's first end length is positive
        {-3, -3, 40, 80, -3, -3, 0.0f, true},  // -3..43 against 37..83
        {1, 1, 60, 20, 1, 1, 0.0f, true},      // the other turned end for end: still 20..60
        {1, 1, 80, 43, 1, -5, 0.0f, true},     // turned: its lower end 43 has the end length -5, so 38..79
        {1, 1, 41, 80, 1, 1, 0.0f, false},     // 0..40 against 41..80
        {1, 1, 20, 60, 1, 1, 0.8f, false},     // moved up 0.8: more than 0.7 x size off the other's line
        {1, 1, 20, 60, 1, 1, 0.6f, true},
    };
    for (const auto& c : cases) {
        zdimarrange p{};
        p.size = 1.0f;
        p.u = {c.p_x2 > c.p_x1 ? 1.0f : -1.0f, 0.0f};
        p.mdir = {0, 1};
        p.m1 = {c.p_x1, 10};
        p.m2 = {c.p_x2, 10};
        p.e1 = {c.p_x1, 0};
        p.e2 = {c.p_x2, 0};
        p.l1 = c.p_l1;
        p.l2 = c.p_l2;
        p.length = std::fabs(c.p_x2 - c.p_x1);
        p.tbox = zsize_tag{200.0f, 202.0f, 300.0f, 301.0f};
        p.whole = zsize_tag{std::min(c.p_x1, c.p_x2), std::max(c.p_x1, c.p_x2), 0.0f, 11.0f};
        zdimarrange r{};
        r.size = 1.0f;
        r.u = {1, 0};
        r.mdir = {0, 1};
        r.m1_0 = r.m1 = {0, 10};
        r.m2_0 = r.m2 = {40, 10};
        r.length = 40.0f;
        r.l1 = c.r_l1;
        r.l2 = c.r_l2;
        r.tbox0 = r.tbox = zsize_tag{100.0f, 102.0f, 10.0f, 11.0f};
        r.whole = zsize_tag{0.0f, 102.0f, 0.0f, 11.0f};
        EXPECT_EQ(dim_position_collides(&r, c.v, {&p}, nullptr), c.collides)
            << c.p_x1 << ".." << c.p_x2 << " ends " << c.r_l1 << "/" << c.p_l1 << " at " << c.v;
    }
    // Against the design: a line collides where its segment meets the text
    // box, not where only its box does.
    zitem* line = nullptr;
    item_new(&line, TLINE);
    const zcoord_tag a{0, 0}, b{10, 10};
    seg_set_line(&item_as_line(line)->seg, &a, &b);
    zdimgeom geom(line);
    zdimarrange r{};
    r.size = 1.0f;
    r.mdir = {0, 1};
    r.u = {1, 0};
    r.tbox0 = zsize_tag{0.0f, 4.0f, 6.0f, 10.0f};
    EXPECT_FALSE(dim_position_collides(&r, 0.0f, {}, &geom));
    EXPECT_TRUE(dim_position_collides(&r, -3.0f, {}, &geom));   // the box at y 3..7 meets (3,3)..(4,4)
}

// A dimension whose extension lines lie on the design's lines cannot be
// stacked; its text is tried along its line's normal.
class DimMoveTest : public DimOutputTest {
protected:
    void SetUp() override
    {
        DimOutputTest::SetUp();
        put_line(200, 0, 0, 20, 0);
        put_line(210, 0, 0, 0, 10);
        put_line(220, 20, 0, 20, 10);
        d_ = put_hdim(100, 0, 20, 10, 0, 2.5f);
        plottext_extent(&d_->place, dim_text_justify(d_), true, &box_);
        pos_ = d_->place.pos;
        e1_ = d_->p3;
    }
    zdimitem* d_ = nullptr;
    zsize_tag box_{};
    zcoord_tag pos_{};
    zcoord_tag e1_{};
};

TEST_F(DimMoveTest, TextMovedToTheFirstFreeOffset)
{
    // A short line inside the text's lower part: clear 0.7 x size further up.
    const float x = (box_.xmin + box_.xmax) / 2.0f;
    put_line(300, x, box_.ymin + 0.1f, x, box_.ymin + 0.3f);
    zitemref ref = root_ref();
    zdimoutopts o = opts(true);
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 1);
    EXPECT_PT(d_->place.pos, pos_.x, pos_.y + 0.7f * 2.5f);
    EXPECT_PT(d_->p1, 0.0f, 10.0f + 0.7f * 2.5f);
    EXPECT_PT(d_->p2, 20.0f, 10.0f + 0.7f * 2.5f);
    // The extension lines still start where they started.
    EXPECT_PT(d_->p3, 0.0f, e1_.y);
}

TEST_F(DimMoveTest, TextCollidingEverywhereStays)
{
    const float x = (box_.xmin + box_.xmax) / 2.0f;
    put_line(300, x, -100, x, 100);
    zitemref ref = root_ref();
    zdimoutopts o = opts(true);
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 0);
    EXPECT_PT(d_->place.pos, pos_.x, pos_.y);
}

TEST_F(DimOutputTest, StackOfMovableDimensionsComesToItsGap)
{
    // A design below y = 0; two dimensions end to end on one line, their
    // texts about 3 x size above the design.
    put_line(200, 0, 0, 40, 0);
    put_line(210, 0, 0, 0, -20);
    put_line(220, 40, 0, 40, -20);
    zdimitem* a = put_hdim(100, 0, 20, 3.5f, 0, 1.0f);
    zdimitem* b = put_hdim(110, 20, 40, 3.5f, 0, 1.0f);
    const zcoord_tag e_before = a->p3;
    zitemref ref = root_ref();
    zdimoutopts o = opts(true);
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 2);
    float rear = 1e30f;
    for (const zdimitem* d : {a, b}) {
        zsize_tag box;
        plottext_extent(&d->place, dim_text_justify(d), true, &box);
        rear = std::min(rear, box.ymin);
        EXPECT_NEAR(d->p1.y, a->p1.y, 1e-4);
    }
    EXPECT_NEAR(rear, 0.8f, 1e-3);
    EXPECT_LT(a->p1.y, 3.5f);   // moved towards the design
    EXPECT_PT(a->p3, 0.0f, e_before.y);
}

TEST_F(DimOutputTest, ExtensionLinesCutToTheLimit)
{
    zdimitem* d = put_hdim(100, 0, 20, 30, 0, 2.0f);
    d->p3 = {0, 0};
    d->p4 = {20, 0};
    zitemref ref = root_ref();
    zdimoutopts o = opts(false);
    o.ext_limit = true;
    o.max_ext = 5.0f;
    dims_arrange_for_output(&ref, nullptr, &o, nullptr);
    EXPECT_PT(d->p3, 0.0f, 25.0f);
    EXPECT_PT(d->p4, 20.0f, 25.0f);
    o.max_ext = 0.1f;   // never below half the text size
    dims_arrange_for_output(&ref, nullptr, &o, nullptr);
    EXPECT_PT(d->p3, 0.0f, 29.0f);
}

// A hidden duplicate that stays (nothing moved) has its extension lines cut
// as well: 30 long, limit 5, so both twins end 25 above their lower ends.
TEST_F(DimOutputTest, HiddenDuplicateStaysWithItsExtensionLinesCut)
{
    zdimitem* d = put_hdim(100, 0, 20, 30, 0, 2.0f);
    zdimitem* twin = put_hdim(110, 0, 20, 30, 0, 2.0f);
    for (zdimitem* x : {d, twin}) {
        x->p3 = {0, 0};
        x->p4 = {20, 0};
    }
    zitemref ref = root_ref();
    zdimoutopts o = opts(false);
    o.ext_limit = true;
    o.max_ext = 5.0f;
    EXPECT_EQ(dims_arrange_for_output(&ref, nullptr, &o, nullptr), 0);
    ASSERT_EQ(dims().size(), 2u);
    EXPECT_EQ(twin->type, 99);
    for (zdimitem* x : {d, twin}) {
        EXPECT_PT(x->p3, 0.0f, 25.0f);
        EXPECT_PT(x->p4, 20.0f, 25.0f);
    }
}

// The index of the geometry against an unpruned test of every line, and
// moved texts against every line of the design.
TEST_F(DimOutputTest, ArrangedTextsAgreeWithAnUnprunedTest)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(0.0f, 200.0f), step(-8.0f, 8.0f);
    std::vector<std::pair<zcoord_tag, zcoord_tag>> segs;
    zitem* list = nullptr;
    for (int i = 0; i < 400; ++i) {
        zcoord_tag p{at(rng), at(rng)};
        zcoord_tag q{p.x + step(rng), p.y + step(rng)};
        segs.push_back({p, q});
        put_line(1000 + i, p.x, p.y, q.x, q.y);
        zitem* it = nullptr;
        item_new(&it, TLINE);
        seg_set_line(&item_as_line(it)->seg, &p, &q);
        itemlist_push(&list, it);
    }
    auto unpruned = [&](const zsize_tag& box) {
        for (const auto& s : segs)
            if (points_line_in_box(&s.first, &s.second, &box))
                return true;
        return false;
    };
    zdimgeom geom(list);
    std::uniform_real_distribution<float> size(0.1f, 12.0f);
    for (int i = 0; i < 2000; ++i) {
        zsize_tag box;
        box.xmin = at(rng);
        box.ymin = at(rng);
        box.xmax = box.xmin + size(rng);
        box.ymax = box.ymin + size(rng);
        ASSERT_EQ(geom.collides(&box), unpruned(box)) << i;
    }
    std::vector<zdimitem*> made;
    std::vector<zcoord_tag> before;
    for (int i = 0; i < 60; ++i) {
        float x = at(rng), y = at(rng);
        made.push_back(put_hdim(100 + i, x, x + 15.0f, y, y - 4.0f, 1.5f));
        before.push_back(made.back()->place.pos);
    }
    zitemref ref = root_ref();
    zdimoutopts o = opts(true);
    const int moved = dims_arrange_for_output(&ref, nullptr, &o, nullptr);
    EXPECT_GT(moved, 0);
    int checked = 0;
    for (size_t i = 0; i < made.size(); ++i) {
        const zcoord_tag& p = made[i]->place.pos;
        if (std::fabs(p.x - before[i].x) < 1e-4f && std::fabs(p.y - before[i].y) < 1e-4f)
            continue;
        zsize_tag box;
        plottext_extent(&made[i]->place, dim_text_justify(made[i]), true, &box);
        EXPECT_FALSE(unpruned(box)) << i;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(DimOutputTest, TextsNearlyAlongXSetUpright)
{
    const struct {
        float angle;
        float a;   // placement's x scale (-1 mirrors)
        float after;
    } cases[] = {
        {0.05f, 1.0f, 0.0f},                    // within 0.99 of +x: upright
        {0.2f, 1.0f, 0.2f},                     // too far turned: kept
        {0.05f, -1.0f, 0.0f},                   // mirrored: along -x counts
        {static_cast<float>(geom_pi) - 0.05f, 1.0f, static_cast<float>(geom_pi) - 0.05f},
    };
    for (const auto& c : cases) {
        zdimitem* d = put_hdim(100, 0, 20, 10, 0, 2.0f);
        d->place.angle = c.angle;
        const ztransform_tag t{0, 0, c.a, 0, 0, 1};
        zitemref ref = root_ref();
        dims_relayout_upright(doc_, &t, &ref, 100, 100);
        EXPECT_NEAR(d->place.angle, c.after, 1e-6) << c.angle << " " << c.a;
        section_delete_line(doc_->root, 100);
    }
}

TEST_F(DimOutputTest, ExtensionProbesPassHiddenSections)
{
    // A rule below the dimension, first in a section of the class the
    // probes pass over (99 when a host runs the kernel, else 999), then in
    // one of class 5.
    // The section stands right below the start section, then nested in another.
    const int hidden = kernel_run_mode() == 1 ? 99 : 999;
    for (int nested : {0, 1})
    for (int cls : {hidden, 5}) {
        zitemtree* outer = doc_->root;
        if (nested) {
            outer = section_node_new("Q");
            section_name_insert(outer, "Q", 5000, doc_->root);
        }
        zitemtree* node = section_node_new("R");
        section_name_insert(node, "R", nested ? 100 : 5000, outer);
        node->header->sclass = static_cast<int16_t>(cls);
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = 100;
        it->type = 1;
        const zcoord_tag a{-10, -4}, b{30, -4};
        seg_set_line(&item_as_line(it)->seg, &a, &b);
        itemtree_insert_item(doc_, &it, node);
        ASSERT_EQ(run("DIStance (0,0) (10,0) EXTend 5,5 CP"), "") << cls << " nested " << nested;
        zdimitem* d = dims().at(0);
        if (cls == hidden)
            EXPECT_GT(d->p3.y, 0.0f) << cls << " nested " << nested;   // nothing met
        else
            EXPECT_NEAR(d->p3.y, -4.0f + 1.25f, 1e-3);   // down to the rule, less the gap
        EXPECT_TRUE(section_delete_line(doc_->root, d->line));
        EXPECT_TRUE(section_delete_line(doc_->root, 5000));
    }
    // EXTLEN caps the probed line.
    put_line(6000, -10, -20, 30, -20);
    ASSERT_EQ(run("DIStance (0,0) (10,0) EXTend 5,5 EXTLEN 4 CP"), "");
    zdimitem* d = dims().at(0);
    EXPECT_NEAR(d->p1.y - d->p3.y, 4.0f, 1e-3);
}

} // namespace
