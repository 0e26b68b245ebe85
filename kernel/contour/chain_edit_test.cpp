// Tests of the item and chain edits: moving ends, re-basing segments and
// construction items, closing tiny gaps, halving chains, removing marks,
// items of a section at a point, temporary trees and clearing tree nodes.

#include "kernel/contour/chain_edit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_test_fixture.h"

using namespace contour_test;

namespace {

// Lines and arcs share the kind TLINE, so this serves both. The reference points into the item and
// is valid only until that item is freed or replaced, so the tests read it afresh after each edit.
const zgeomline_tag& seg_of(const zitem* it)
{
    return item_as_line(it)->seg;
}

}  // namespace

TEST(ChainEdit, MovingEnds)
{
    list_holder a(arc(0, 0, 5, 0, 2.0f));
    const float len = seg_of(a.items).length;
    // The new ends lie about 0.0036 apart, so they count as coinciding: the arc becomes straight,
    // shown by a negative radius, and keeps its length of 5 * 2 = 10.
    const zcoord_tag p{1, 1}, q{1.003f, 1.002f};
    item_set_ends(&p, &q, a.items);
    EXPECT_LT(seg_of(a.items).radius, 0.0f);
    EXPECT_FLOAT_EQ(seg_of(a.items).length, len);

    list_holder l(line(0, 0, 3, 0));
    // The end stays at (3, 0), so the new line is the hypotenuse of a 3-4-5 triangle.
    const zcoord_tag s{0, 4};
    item_set_start(&s, l.items);
    EXPECT_FLOAT_EQ(seg_of(l.items).length, 5.0f);

    // A quarter circle from (5, 0) to (0, 5). Starting at (0, -5) instead, the same sense of
    // travel covers 180 degrees.
    list_holder c(arc(0, 0, 5, 0, 1.5707964f));
    const zcoord_tag s2{0, -5};
    item_set_start(&s2, c.items);  // keeps its centre and sense: a half circle now
    EXPECT_NEAR(seg_of(c.items).sweep, 3.1415927f, 1e-4f);
    EXPECT_NEAR(seg_of(c.items).length, 5.0f * 3.1415927f, 1e-3f);

    list_holder b(bezier({0, 0}, {1, 1}, {2, 1}, {3, 0}));
    // The start moves by (1, 1), yet control1.x is still 1 afterwards: the control points do not
    // travel with the ends.
    item_set_ends(&p, &s, b.items);
    EXPECT_EQ(item_as_bezier(b.items)->start.x, 1.0f);
    EXPECT_EQ(item_as_bezier(b.items)->end.y, 4.0f);
    EXPECT_EQ(item_as_bezier(b.items)->control1.x, 1.0f);
}

TEST(ChainEdit, RestartingSegmentsAndConstructionItems)
{
    zitem* l = line(0, 0, 10, 0);
    const zcoord_tag s{4, 0};
    // The new length is 10 - 4 = 6, which measured from x = 4 leaves the end at 10.
    seg_restart_at(false, false, &s, 4.0f, &l);
    EXPECT_FLOAT_EQ(seg_of(l).length, 6.0f);
    EXPECT_FLOAT_EQ(seg_of(l).end.x, 10.0f);
    item_free(&l);

    zitem* circle = arc(0, 0, 2, 0, 6.2831855f);
    const zcoord_tag top{0, 2};
    // A whole circle ends where it starts, so the end must also be at (0, 2), with length 2 * pi *
    // 2.
    seg_restart_at(true, false, &top, 0.0f, &circle);
    EXPECT_NEAR(seg_of(circle).length, 4.0f * 3.1415927f, 1e-4f);
    EXPECT_EQ(seg_of(circle).end.y, 2.0f);
    item_free(&circle);

    zitem* quarter = arc(0, 0, 2, 0, 1.5707964f);
    // The quarter ends at (0, 2), so turning it makes that its start. Length 1 on radius 2 gives a
    // sweep of 0.5, negative because the direction was turned.
    seg_restart_at(false, true, &top, 1.0f, &quarter);  // turned, then 1 long from the top
    EXPECT_FLOAT_EQ(seg_of(quarter).length, 1.0f);
    EXPECT_NEAR(seg_of(quarter).sweep, -0.5f, 1e-6f);
    item_free(&quarter);

    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    item_as_conline(con)->mode = 1;
    item_as_conline(con)->point = {1, 1};
    item_as_conline(con)->vector = {2, 0};
    const zcoord_tag on{1, 4};
    // The new radius is the distance from the centre (1, 1) to (1, 4), which is 3; the 2 held in
    // the vector no longer counts.
    conline_rebase(true, &on, &con);
    ASSERT_EQ(con->kind, TLINE);
    EXPECT_FLOAT_EQ(seg_of(con).radius, 3.0f);
    EXPECT_LT(seg_of(con).sweep, 0.0f);
    EXPECT_EQ(seg_of(con).start.y, 4.0f);
    EXPECT_EQ(con->type, 1);
    EXPECT_EQ(con->pointage, 2);
    item_free(&con);

    item_new(&con, TCONLINE);
    item_as_conline(con)->mode = 0;
    item_as_conline(con)->vector = {1, 0};
    conline_rebase(true, &on, &con);
    ASSERT_EQ(con->kind, TCONLINE);
    EXPECT_EQ(item_as_conline(con)->point.y, 4.0f);
    EXPECT_EQ(item_as_conline(con)->vector.x, -1.0f);
    // The length of 100 does not depend on the vector, which has length 1 here.
    conline_to_item(&con);
    EXPECT_EQ(con->kind, TLINE);
    EXPECT_FLOAT_EQ(seg_of(con).length, 100.0f);
    item_free(&con);
}

TEST(ChainEdit, CloseGapsBelowOneHundredth)
{
    list_holder open(chain({line(-1, 0, 0, 0), line(0.01f, 0, 0.01f, 5)}));
    chain_close_gaps(open.items);
    EXPECT_EQ(seg_of(open.items).end.x, 0.0f);  // a gap of exactly 0.01 stays

    list_holder closed(chain({line(-1, 0, 0, 0), line(0.009f, 0, 0.009f, 5)}));
    chain_close_gaps(closed.items);
    EXPECT_EQ(seg_of(closed.items).end.x, 0.009f);
    EXPECT_FLOAT_EQ(seg_of(closed.items).length, 1.009f);

    // A gap of zero must leave the item as it was.
    list_holder joined(chain({line(-1, 0, 0, 0), line(0, 0, 0, 5)}));
    chain_close_gaps(joined.items);
    EXPECT_FLOAT_EQ(seg_of(joined.items).length, 1.0f);

    list_holder loop(chain({line(0, 0, 4, 0), line(4, 0, 0, 0.004f)}));
    chain_close_gaps(loop.items);
    EXPECT_EQ(seg_of(loop.items->link).end.y, 0.0f);  // the last item closes onto the first

    // The gap of 0.005 is under the limit, but moving an end of a full circle would spoil its
    // sweep, so the circle is left alone.
    list_holder circle(chain({arc(0, 0, 1, 0, 6.2831855f), line(1.005f, 0, 4, 0)}));
    // This has to be a copy: seg_of returns a reference, and through one the checks below would
    // compare the segment with itself.
    const zgeomline_tag before = seg_of(circle.items);
    chain_close_gaps(circle.items);
    EXPECT_EQ(seg_of(circle.items).end.x, before.end.x);
    EXPECT_EQ(seg_of(circle.items).sweep, before.sweep);
}

TEST(ChainEdit, SplitHalf)
{
    zitem* second = nullptr;
    zcoord_tag p{};
    list_holder one(line(0, 0, 10, 0));
    chain_split_half(one.items, &second, &p);
    // Each second half goes to its own holder before the next split overwrites the pointer.
    list_holder rest(second);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(seg_of(one.items).length, 5.0f);
    EXPECT_FLOAT_EQ(seg_of(second).length, 5.0f);
    EXPECT_EQ(one.items->link, nullptr);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(seg_of(second).start.x, 5.0f);

    // Half of the total of 10 falls exactly on the joint, so neither item is cut and each part
    // gets one.
    list_holder two(chain({line(0, 0, 5, 0), line(5, 0, 10, 0)}));
    chain_split_half(two.items, &second, &p);
    list_holder rest2(second);
    EXPECT_EQ(itemlist_count(two.items), 1);
    EXPECT_EQ(itemlist_count(second), 1);
    EXPECT_FLOAT_EQ(p.x, 5.0f);

    // The curve is symmetric about x = 5, so its half-length point must have that x whatever the
    // length is.
    list_holder bz(chain({bezier({0, 0}, {0, 10}, {10, 10}, {10, 0})}));
    // Measured before the split, because afterwards bz.items holds only the first part.
    const float total = itemlist_length(bz.items);
    chain_split_half(bz.items, &second, &p);
    list_holder rest3(second);
    EXPECT_NEAR(p.x, 5.0f, 1e-3f);
    EXPECT_NEAR(itemlist_length(bz.items), total / 2, 1e-2f);
}

TEST(ChainEdit, UnmarkTypesAndAttributes)
{
    // These codes surround the mark: 30099 drops to 99, 29999 is below it and stays, and 30000
    // itself counts as marked and becomes 0.
    list_holder c(chain({line(0, 0, 1, 0, 30099), line(1, 0, 2, 0, 29999), line(2, 0, 3, 0, 30000)}));
    chain_unmark_types(c.items);
    EXPECT_EQ(c.items->type, 99);
    EXPECT_EQ(c.items->link->type, 29999);
    EXPECT_EQ(c.items->link->link->type, 0);
    chain_set_attrs(c.items, 3, 14, 2);
    for (zitem* it = c.items; it != nullptr; it = it->link) {
        EXPECT_EQ(it->pointage, 3);
        EXPECT_EQ(it->type, 14);
        EXPECT_EQ(it->subtype, 2);
    }
    EXPECT_EQ(chain_last(c.items), c.items->link->link);
    EXPECT_EQ(chain_last(nullptr), nullptr);
}

// The section queries run scans, which need an interpreter state.
class ChainEditScan : public VarStateTest {};

TEST_F(ChainEditScan, SectionItemsAtAPoint)
{
    // Five of the six lines have an end at (5, 5), and all five are counted even when not listed.
    // Forward lists the two of type 1 and the 99 with pointage 32767; backward adds the type 10
    // line, which starts at the point.
    zitemtree* tree = tree_over(chain({line(5, 5, 9, 5, 10), line(1, 5, 5, 5, 1), line(5, 5, 5, 9, 99, 32767),
                                     line(5, 5, 5, 1, 99, 2), line(5, 5, 0, 0, 1), line(20, 20, 21, 21, 1)}));
    const zcoord_tag p{5, 5};
    zitem* list = nullptr;
    int16_t count = 0;
    section_items_at_point(tree, &p, true, nullptr, &list, &count);
    EXPECT_EQ(count, 5);
    int n = 0;
    bool has_code10 = false;
    for (zitem* it = list; it != nullptr; it = it->link) {
        ++n;
        has_code10 = has_code10 || it->type == 10;
    }
    EXPECT_EQ(n, 3);  // the code-10 rule starts here (forward counts only its end), the plain 99 never
    EXPECT_FALSE(has_code10);
    // The query adds to whatever list and count it is given, so both are reset; otherwise the
    // count would reach 10.
    list = nullptr;
    count = 0;
    section_items_at_point(tree, &p, false, nullptr, &list, &count);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(itemlist_count(list), 4);

    zitem* near = nullptr;
    float dist = 0.0f;
    zcoord_tag foot{};
    // The line from (1, 5) to (5, 5) passes 0.5 below this point, with its foot at (3, 5). The
    // diagonal to (0, 0) is about 1.77 away, outside the tolerance of 1.
    const zcoord_tag q{3, 5.5f};
    section_nearest_item(tree, &q, 1.0f, &near, &dist, &foot);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->type, 1);
    EXPECT_NEAR(dist, 0.5f, 1e-5f);
    EXPECT_NEAR(foot.x, 3.0f, 1e-5f);
    // near and dist still hold the earlier hit, so this also shows that a miss overwrites them.
    const zcoord_tag far{50, 50};
    section_nearest_item(tree, &far, 1.0f, &near, &dist, &foot);
    EXPECT_EQ(near, nullptr);
    EXPECT_EQ(dist, 1e10f);
    itemtree_free(&tree);
}

TEST(ChainEdit, TemporaryTreesAndClearedNodes)
{
    zitem* c = chain({line(0, 0, 1, 0), line(1, 0, 1, 1), line(1, 1, 0, 0)});
    c->line = 7;
    zitemtree* tree = nullptr;
    chain_to_temp_tree(c, &tree);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(c->line, 7);
    EXPECT_EQ(itemlist_count(c), 3);
    // The tree numbers its leaves from 100 in chain order, apart from the items' own numbers such
    // as the 7 above: 101 is the second item, and 103 would be a fourth.
    const zitemtree* leaf = section_find_line(tree, 101);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->item, c->link);
    EXPECT_EQ(section_find_line(tree, 103), nullptr);
    // The leaves point at the chain's own items, so they must let go of them before the tree is
    // freed; itemlist_free then releases the items.
    itemtree_node_clear_nodes(tree);  // the items live on in the chain
    EXPECT_TRUE(extent_is_empty(&tree->extent));
    itemtree_free(&tree);
    itemlist_free(&c);

    zitemtree* full = tree_over(chain({line(0, 0, 4, 0), line(4, 0, 4, 4)}));
    itemtree_node_clear(full);
    EXPECT_TRUE(itemtree_is_empty(full));
    itemtree_free(&full);
}

TEST(ChainEdit, DropItemsReachingTheBoxEdge)
{
    // The box runs from 0 to 10 both ways, so items reaching beyond 0.005 to 9.995 go: the first
    // line and the one ending at (10, 10). The arc stays within 1 of (5, 5) and survives.
    zitem* c = chain({line(0, 0, 10, 0), line(2, 2, 3, 3), line(5, 5, 10, 10), arc(5, 5, 1, 0, 1.0f)});
    // The chain is passed by address because its first item is among those freed, so the head has
    // to move.
    chain_drop_box_edge_items(&c);
    EXPECT_EQ(itemlist_count(c), 2);
    itemlist_free(&c);
}
