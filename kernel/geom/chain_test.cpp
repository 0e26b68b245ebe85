// Tests of chain operations: reversal, re-linking closed chains, sorting,
// classification, end clipping and overhang removal.

#include "kernel/geom/chain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/geom_test_fixture.h"
#include "kernel/geom/item_measure.h"

using namespace geomtest;

namespace {

// Runs the chain operations on small hand-built lists and checks order, coordinates, counts and
// ownership of the result. The fixture calls bridge_pattern_hash_init before each of its tests;
// the tests of nested sections do without it. Those also work on raw list pointers and free them
// themselves, since a reversal may either take over its input or leave it with the caller. Their
// lines are 10 long and start at different x values, so an item can be recognised after it has
// been moved, reversed and renumbered.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override { bridge_pattern_hash_init(); }
};

// Sides in the order bottom, right, top, left, starting and ending at the origin; the tests below
// rely on that order. The caller owns the list.
zitem* square(float side)
{
    zitem* l = nullptr;
    itemlist_append(&l, line(0, 0, side, 0));
    itemlist_append(&l, line(side, 0, side, side));
    itemlist_append(&l, line(side, side, 0, side));
    itemlist_append(&l, line(0, side, 0, 0));
    return l;
}

TEST_F(ChainTest, ReverseTurnsBeziersToo)
{
    list_holder c(line(0, 0, 5, 0));
    c.add(bezier({5, 0}, {6, 1}, {7, 1}, {8, 0}));
    chain_reverse(&c.list);
    ASSERT_EQ(c.list->kind, TBEZIER);
    EXPECT_EQ(item_as_bezier(c.list)->start.x, 8.0f);
    // Turning a bezier swaps its control points as well as its ends: the new first control is the
    // former second, (7, 1).
    EXPECT_EQ(item_as_bezier(c.list)->control1.x, 7.0f);
    EXPECT_EQ(seg(c.list->link).start.x, 5.0f);
    EXPECT_EQ(seg(c.list->link).end.x, 0.0f);
}

TEST_F(ChainTest, RotateAndRestart)
{
    list_holder sq(square(10));
    zitem* third = sq.list->link->link;
    // The top side becomes the head. The returned item is the former last one, the left side from
    // (0, 10), which is now followed by the bottom side.
    zitem* old_last = chain_rotate_to_item(third, &sq.list);
    EXPECT_EQ(sq.list, third);
    EXPECT_EQ(seg(old_last).start.y, 10.0f);
    EXPECT_EQ(itemlist_count(sq.list), 4);
    EXPECT_EQ(seg(sq.list->link->link->link).end.y, 10.0f);  // the old second item ends the ring

    list_holder ring(square(10));
    // The point lies off the chain; its nearest point is (4, 0) on the bottom side. That side is
    // cut there, which makes five items while the total length stays 40.
    zcoord_tag p{4, -1};
    chain_restart_at_point(&p, &ring.list);
    ASSERT_EQ(itemlist_count(ring.list), 5);
    EXPECT_FLOAT_EQ(seg(ring.list).start.x, 4.0f);
    zitem* last = ring.list;
    while (last->link != nullptr)
        last = last->link;
    EXPECT_FLOAT_EQ(seg(last).end.x, 4.0f);
    EXPECT_FLOAT_EQ(itemlist_length(ring.list), 40.0f);
}

TEST_F(ChainTest, SortFindAndDrop)
{
    list_holder l(line(3, 0, 4, 0, 7));
    l.add(line(5, 0, 1, 0, 8));
    l.add(line(3, 1, 6, 1, 7));
    // The item from 5 to 1 is turned round to run from 1 to 5 and comes first; the other two both
    // start at x = 3.
    itemlist_sort_left_to_right(&l.list);
    EXPECT_EQ(seg(l.list).start.x, 1.0f);
    EXPECT_EQ(seg(l.list).end.x, 5.0f);
    EXPECT_EQ(seg(l.list->link).start.y, 0.0f);  // equal keys keep their order
    EXPECT_EQ(seg(l.list->link->link).start.y, 1.0f);

    zcoord_tag p{3, 0};
    zitem* pred = nullptr;
    // The predecessor is returned as well, which a caller needs to unlink an item of a singly
    // linked list.
    zitem* found = itemlist_find_start(&p, l.list, &pred);
    EXPECT_EQ(found, l.list->link);
    EXPECT_EQ(pred, l.list);
    zcoord_tag nowhere{9, 9};
    EXPECT_EQ(itemlist_find_start(&nowhere, l.list, &pred), nullptr);

    itemlist_drop_type(7, &l.list);
    ASSERT_EQ(itemlist_count(l.list), 1);
    EXPECT_EQ(l.list->type, 8);
}

TEST_F(ChainTest, CircularChains)
{
    list_holder sq(square(10));
    // Being closed is not enough: the square returns to its start too, but does not lie on one
    // circle.
    EXPECT_FALSE(chain_is_circular(sq.list));
    list_holder circle(nullptr);
    for (int i = 0; i < 4; ++i)
        circle.add(arc(0, 0, 5, i * geom_pi_d / 2, geom_pi_d / 2));
    EXPECT_TRUE(chain_is_circular(circle.list));
}

TEST_F(ChainTest, ClipEnds)
{
    list_holder l(line(-2, 0, 0.003f, 0));  // ends on x = 0: dropped
    l.add(line(0.003f, 0, 4, 3));
    l.add(line(4, 3, 9.998f, 3));
    l.add(line(9.998f, 3, 12, 3));  // starts on x = 10: dropped
    // The first and last items lie outside the range apart from 0.003 and 0.002 at their inner
    // ends. Once they are gone, the remaining ends at 0.003 and 9.998 are put exactly on 0 and 10.
    chain_clip_x_ends(&l.list, 0.0f, 10.0f);
    ASSERT_EQ(itemlist_count(l.list), 2);
    EXPECT_EQ(seg(l.list).start.x, 0.0f);
    EXPECT_EQ(seg(l.list).start.y, 0.0f);
    EXPECT_EQ(seg(l.list->link).end.x, 10.0f);
    EXPECT_EQ(seg(l.list->link).end.y, 3.0f);
}

TEST_F(ChainTest, OverhangIsCutBackToTheVertical)
{
    // Walking left along the bottom, then up to the right over it and back left:
    // the part hanging over the bottom stretch is cut back at x = 5.
    list_holder l(line(8, 0, 2, 0));
    l.add(line(2, 0, 5, 3));
    l.add(line(5, 3, 4, 4));
    // The bottom line is shortened to end at (5, 0) and the slanted item gives way to a vertical
    // from there to (5, 3). The count therefore stays 3, and the last item is left as it was.
    chain_drop_overhangs(&l.list, false, 0, 0);
    ASSERT_EQ(itemlist_count(l.list), 3);
    EXPECT_FLOAT_EQ(seg(l.list).end.x, 5.0f);
    EXPECT_FLOAT_EQ(seg(l.list->link).start.x, 5.0f);
    EXPECT_FLOAT_EQ(seg(l.list->link).start.y, 0.0f);
    EXPECT_FLOAT_EQ(seg(l.list->link).end.y, 3.0f);
    EXPECT_EQ(seg(l.list->link->link).end.x, 4.0f);
}

}  // namespace

namespace {

zitem* stream_item(zitemtype k)
{
    zitem* it = nullptr;
    item_new(&it, k);
    return it;
}

zitem* line_numbered(int line, float x)
{
    zitem* l = item_new_line_xy(x, 0, x + 10, 0);
    l->line = static_cast<int16_t>(line);
    return l;
}

zitem* section_named(const char* name, int line)
{
    zitem* s = item_new_section();
    // The name is copied without a terminating zero, so the test compares a fixed two characters
    // of it.
    std::memcpy(item_as_section(s)->name, name, std::strlen(name));
    s->line = static_cast<int16_t>(line);
    return s;
}

}  // namespace

TEST(ReverseNested, RenumbersEachSection)
{
    // S1: line 100, S2 (200: lines 100, 200), line 300.
    zitem* s = nullptr;
    itemlist_append(&s, section_named("S1", 0));
    itemlist_append(&s, line_numbered(100, 0));
    itemlist_append(&s, section_named("S2", 200));
    itemlist_append(&s, line_numbered(100, 20));
    itemlist_append(&s, line_numbered(200, 40));
    itemlist_append(&s, stream_item(TNULL));
    itemlist_append(&s, line_numbered(300, 60));
    itemlist_append(&s, stream_item(TNULL));
    // Taken before the reversal, which empties s; the second half of the test needs the same
    // stream again.
    zitem* copy_src = itemlist_copy(s);

    zitem* out = nullptr;
    itemlist_reverse_nested(&s, true, true, &out);
    EXPECT_EQ(s, nullptr);
    std::vector<const zitem*> v;
    for (const zitem* it = out; it != nullptr; it = it->link)
        v.push_back(it);
    // Nothing is added or lost, and the section starts and their TNULL ends still enclose their
    // own items, although the contents run backwards.
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0]->kind, TSECTION);
    EXPECT_EQ(std::string(item_as_section(v[0])->name, 2), "S1");
    // Former line 300 (x 60) is now 100 and runs end for end.
    EXPECT_EQ(v[1]->kind, TLINE);
    EXPECT_EQ(v[1]->line, 100);
    EXPECT_EQ(item_as_line(v[1])->seg.start.x, 70.0f);
    EXPECT_EQ(v[2]->kind, TSECTION);
    // The inner section is the middle one of three entries at its level, so it gets 200 again.
    EXPECT_EQ(v[2]->line, 200);
    EXPECT_EQ(v[3]->line, 100);                        // former 200 (x 40)
    EXPECT_EQ(item_as_line(v[3])->seg.end.x, 40.0f);
    EXPECT_EQ(v[4]->line, 200);                        // former 100 (x 20)
    EXPECT_EQ(item_as_line(v[4])->seg.end.x, 20.0f);
    EXPECT_EQ(v[5]->kind, TNULL);
    EXPECT_EQ(v[6]->line, 300);                        // former 100 (x 0)
    EXPECT_EQ(item_as_line(v[6])->seg.end.x, 0.0f);
    EXPECT_EQ(v[7]->kind, TNULL);
    itemlist_free(&out);

    // Without the renumber-top flag only the inner section is renumbered;
    // copying leaves the source as it was.
    itemlist_reverse_nested(&copy_src, false, false, &out);
    ASSERT_NE(copy_src, nullptr);
    EXPECT_EQ(copy_src->link->line, 100);
    EXPECT_EQ(out->link->line, 300);
    EXPECT_EQ(out->link->link->link->line, 100);
    itemlist_free(&out);
    itemlist_free(&copy_src);
}

TEST(ReverseNested, ReverseOfUnbalancedStreamsLosesNothing)
{
    zitem* open = nullptr;
    itemlist_append(&open, section_named("S", 0));
    itemlist_append(&open, line_numbered(1, 0));
    zitem* out = nullptr;
    // The section is never closed by a TNULL; its start and its line must both come out.
    itemlist_reverse_nested(&open, true, true, &out);
    EXPECT_EQ(itemlist_count(out), 2);
    itemlist_free(&out);

    zitem* closing = nullptr;
    itemlist_append(&closing, line_numbered(1, 0));
    itemlist_append(&closing, stream_item(TNULL));
    itemlist_append(&closing, line_numbered(2, 0));
    // Here a TNULL comes without a section start, and all three items must still come out.
    itemlist_reverse_nested(&closing, true, true, &out);
    EXPECT_EQ(itemlist_count(out), 3);
    itemlist_free(&out);
    itemlist_reverse_nested(&closing, true, true, &out);  // empty stream
    EXPECT_EQ(out, nullptr);
}
