// Tests of chain clean-up, splitting and simple outlines: backtracks with and
// without the head, marked runs with "CHECK", closed chains turned to a
// corner or a type, cuts at points, box chains, band outlines, dedupe.

#include "kernel/contour/chain_clean.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"

using namespace contour_test;

namespace {

constexpr float pi = 3.1415927f;

zcoord_tag start_of(const zitem* it)
{
    return item_start_point_val(it);
}

zcoord_tag end_of(const zitem* it)
{
    return item_end_point_val(it);
}

}  // namespace

TEST(ChainClean, BacktracksGoButTheHeadStays)
{
    // P, Q, back over Q, R.
    zitem* c = chain({line(0, 0, 1, 0), line(1, 0, 2, 0), line(2, 0, 1, 0), line(1, 0, 1, 1)});
    chain_remove_backtracks(c);
    ASSERT_EQ(itemlist_count(c), 2);
    EXPECT_EQ(end_of(c).x, 1.0f);
    EXPECT_EQ(end_of(c->link).y, 1.0f);
    itemlist_free(&c);
    // Three nested out-and-back pairs collapse completely; the head stays.
    zitem* n = chain({line(-1, 0, 0, 0), line(0, 0, 1, 0), line(1, 0, 2, 0), line(2, 0, 3, 0), line(3, 0, 2, 0),
                      line(2, 0, 1, 0), line(1, 0, 0, 0)});
    chain_remove_backtracks(n);
    EXPECT_EQ(itemlist_count(n), 1);
    itemlist_free(&n);
    // The head retraced by the second item stays with the plain form...
    zitem* h = chain({line(0, 0, 1, 0), line(1, 0, 0, 0), line(0, 0, 0, 1)});
    chain_remove_backtracks(h);
    EXPECT_EQ(itemlist_count(h), 3);
    // ...and goes with the marked form.
    chain_remove_backtracks_marked(&h);
    ASSERT_EQ(itemlist_count(h), 1);
    EXPECT_EQ(end_of(h).y, 1.0f);
    itemlist_free(&h);
}

TEST(ChainClean, CheckMarksLongRunsOnly)
{
    zdoc_tag* saved = current_doc_get();
    zdoc_tag* doc = doc_new();
    current_doc_set(doc);
    // Three nested pairs of first items 2 long (6 in all), then two pairs.
    zitem* c = chain({line(-1, 0, 0, 0), line(0, 0, 2, 0), line(2, 0, 4, 0), line(4, 0, 6, 0), line(6, 0, 4, 0),
                      line(4, 0, 2, 0), line(2, 0, 0, 0), line(0, 0, 0, 1), line(0, 1, 0, 3), line(0, 3, 0, 5),
                      line(0, 5, 0, 3), line(0, 3, 0, 1), line(0, 1, 1, 1)});
    chain_remove_backtracks_checked(&c, true, 3, 5.0f);
    EXPECT_EQ(itemlist_count(c), 3);
    ASSERT_EQ(itemlist_count(doc->marks), 1);
    const zgeomline_tag& m = item_as_line(doc->marks)->seg;
    EXPECT_EQ(m.start.x, 6.0f);
    EXPECT_EQ(m.start.y, 0.0f);
    EXPECT_EQ(doc->marks->type, 2);
    itemlist_free(&c);
    current_doc_set(saved);
    doc_free(doc);
}

TEST(ChainClean, ClosedChainsAtCornersAndTypes)
{
    // A square beginning in the middle of its bottom edge.
    zitem* sq = chain({line(5, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0),
                       line(0, 0, 5, 0)});
    chain_rotate_to_corner(&sq);
    EXPECT_EQ(start_of(sq).x, 0.0f);
    EXPECT_EQ(start_of(sq).y, 0.0f);
    EXPECT_EQ(itemlist_count(sq), 5);
    // Begins at an item of type 7.
    int i = 0;
    for (zitem* it = sq; it != nullptr; it = it->link) it->type = (i++ == 3) ? 7 : 1;
    zitem head{};
    head.link = sq;
    bool found = false;
    zitem* last = chain_rotate_to_type(7, &head, 0, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(head.link->type, 7);
    EXPECT_EQ(last->link, nullptr);
    zitem* none = chain_rotate_to_type(9, &head, 0, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(none, chain_last(head.link));
    sq = head.link;
    // Closing backtrack: first and last retrace each other across the start.
    zitem* c = chain({line(0, 0, 1, 0), line(1, 0, 1, 1), line(1, 1, 0, 0), line(1, 0, 0, 0)});
    bool dropped = false;
    chain_drop_closing_backtrack(&c, &dropped);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(itemlist_count(c), 2);
    itemlist_free(&c);
    itemlist_free(&sq);
}

TEST(ChainClean, SplitsAtPointsAndItemEnds)
{
    zitem* c = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    const zcoord_tag p{10, 0};
    zitem* second = chain_split_at_point(&p, &c);
    ASSERT_EQ(itemlist_count(c), 1);
    EXPECT_EQ(end_of(c).x, 10.0f);
    ASSERT_EQ(itemlist_count(second), 1);
    EXPECT_EQ(start_of(second).x, 10.0f);
    itemlist_free(&second);
    itemlist_free(&c);
    zitem* d = polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    const zcoord_tag mid{4, 0.003f};
    zitem* got = nullptr;
    chain_item_ending_at_point(d, &mid, &got);
    ASSERT_EQ(got, d);
    EXPECT_NEAR(end_of(got).x, 4.0f, 1e-4);
    EXPECT_EQ(itemlist_count(d), 3);
    const zcoord_tag corner{10, 0};
    chain_item_ending_at_point(d, &corner, &got);
    EXPECT_EQ(end_of(got).x, 10.0f);
    itemlist_free(&d);
}

TEST(ChainClean, BoxesBandsAndSmallTests)
{
    const zsize_tag box{0, 10, 0, 5};
    zitem* b = chain_from_box(&box, 3);
    const float want[4][4] = {{0, 0, 10, 0}, {10, 0, 10, 5}, {10, 5, 0, 5}, {0, 5, 0, 0}};
    int k = 0;
    for (zitem* it = b; it != nullptr; it = it->link, ++k) {
        ASSERT_LT(k, 4);
        EXPECT_EQ(start_of(it).x, want[k][0]);
        EXPECT_EQ(start_of(it).y, want[k][1]);
        EXPECT_EQ(end_of(it).x, want[k][2]);
        EXPECT_EQ(end_of(it).y, want[k][3]);
        EXPECT_EQ(it->type, 3);
    }
    EXPECT_EQ(k, 4);
    itemlist_free(&b);
    zitem* l = line(0, 0, 10, 0);
    zitem* band = lineitem_band(l, 1.0f);
    ASSERT_EQ(itemlist_count(band), 4);
    int lines = 0, halves = 0;
    for (zitem* it = band; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (s.radius < 0.0f) {
            ++lines;
            EXPECT_NEAR(s.length, 10.0f, 1e-4);
        } else {
            ++halves;
            EXPECT_NEAR(s.radius, 1.0f, 1e-4);
            EXPECT_NEAR(std::fabs(s.sweep), pi, 1e-4);
        }
        const zcoord_tag e = end_of(it);
        const zcoord_tag n = start_of(it->link != nullptr ? it->link : band);
        EXPECT_TRUE(point_same(&e, &n));
    }
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(halves, 2);
    EXPECT_NEAR(path_signed_area(band), 20.0 + pi, 1e-3);
    itemlist_free(&band);
    item_free(&l);
    zgeomline_tag s{};
    const zcoord_tag p{0, 0}, q{1000, 0};
    seg_set_line(&s, &p, &q);
    EXPECT_NEAR(seg_param_tolerance(&s), 1.3e-4f, 1e-9);
    const zsize_tag a{0, 1, 0, 1}, c{1.05f, 2, 0, 1};
    EXPECT_TRUE(extent_overlap_tol(&a, &c, 0.1f));
    EXPECT_FALSE(extent_overlap_tol(&a, &c, 0.01f));
}

TEST(ChainClean, LiesAlongAndDedupe)
{
    state_scope state;
    list_holder b(polyline({{0, 0}, {10, 0}, {10, 10}}, false));
    list_holder a(polyline({{2, 0.01f}, {6, 0.01f}}, false));
    list_holder off(polyline({{2, 1}, {6, 1}}, false));
    EXPECT_TRUE(chain_lies_along_chain(a.items, b.items));
    EXPECT_FALSE(chain_lies_along_chain(off.items, b.items));
    zitem* c = chain({line(0, 0, 10, 0), line(10, 0, 10, 5), line(0, 0, 10, 0, 2)});
    chain_dedupe(0.005f, &c);
    EXPECT_EQ(itemlist_count(c), 2);
    itemlist_free(&c);
    zitem* empty = nullptr;
    chain_dedupe(0.005f, &empty);
    EXPECT_EQ(empty, nullptr);
}
