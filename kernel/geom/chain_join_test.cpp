// Tests of tangent joins (with their bridge patterns), closed joins and
// item offsets.

#include "kernel/geom/chain_join.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/geom/geom_test_fixture.h"

using namespace geomtest;

namespace {

// Each test starts with a fresh run of bridge_pattern_hash_init, since the cases store patterns
// with give_bridges and read them back with bridges_of.
class ChainJoinTest : public ::testing::Test {
protected:
    void SetUp() override { bridge_pattern_hash_init(); }
};

TEST_F(ChainJoinTest, CollinearLinesMergeByType)
{
    // The collinear lines are 10 and 15 long. Unbridged, types 0 and 1 both join them; with
    // bridges only the combining types 1 and 2 do. Type 5 leaves them alone, as both lines are far
    // longer than 0.5.
    struct join_case {
        int type;
        bool bridged;
        int count_after;
    } cases[] = {{1, false, 1}, {0, false, 1}, {1, true, 1}, {0, true, 2}, {5, true, 2}, {2, true, 1}};
    for (const join_case& c : cases) {
        list_holder l(line(0, 0, 10, 0));
        l.add(line(10, 0, 25, 0));
        if (c.bridged) {
            give_bridges(l.list, 1, 1.0f);
            give_bridges(l.list->link, 2, 1.0f);
        }
        chain_join_tangent_ex(l.list, 0.005f, c.type);
        ASSERT_EQ(itemlist_count(l.list), c.count_after) << c.type;
        if (c.count_after == 1) {
            EXPECT_FLOAT_EQ(seg(l.list).length, 25.0f);
            // A negative radius marks a straight segment, so the join must not leave behind a very
            // flat arc.
            EXPECT_LT(seg(l.list).radius, 0.0f);
            if (c.bridged) {
                // The counts add up, 1 + 2 = 3, while the common width of 1 stays as it was.
                zbridgework w = bridges_of(l.list);
                EXPECT_EQ(w.count, 3);
                EXPECT_FLOAT_EQ(w.width, 1.0f);
            }
        }
    }
}

TEST_F(ChainJoinTest, TurnsAttributesAndOffsetsStopAMerge)
{
    // Each pair breaks one condition and is otherwise joinable. The reversal touches and is almost
    // parallel but runs back; "off line" strays 0.05 at its far end, ten times the tolerance; the
    // gap of 0.01 is twice the tolerance.
    struct pair_case {
        const char* what;
        zitem* a;
        zitem* b;
    } cases[] = {
        {"reversal", line(0, 0, 10, 0), line(10, 0, 5, 0.001f)},
        {"corner", line(0, 0, 10, 0), line(10, 0, 10, 10)},
        {"type code", line(0, 0, 10, 0, 1), line(10, 0, 20, 0, 2)},
        {"off line", line(0, 0, 10, 0), line(10, 0, 20, 0.05f)},
        {"gap", line(0, 0, 10, 0), line(10.01f, 0, 20, 0)},
        {"bridge widths", line(0, 0, 10, 0), line(10, 0, 20, 0)},
    };
    for (pair_case& c : cases) {
        list_holder l(c.a);
        l.add(c.b);
        // The widths 1.0 and 1.5 cannot share one pattern. The lines would join without them, so
        // the patterns are added to this case alone.
        if (std::string(c.what) == "bridge widths") {
            give_bridges(c.a, 1, 1.0f);
            give_bridges(c.b, 1, 1.5f);
        }
        // The flag selects type 1, under which bridged items may join; with type 0 the last case
        // would stay apart merely for having bridges.
        chain_join_tangent(l.list, 0.005f, true);
        EXPECT_EQ(itemlist_count(l.list), 2) << c.what;
    }
    // Type 2 merges any type codes and takes the longer item's.
    list_holder l(line(0, 0, 10, 0, 1));
    // This line is 20 long against 10 for the first, so the joined item must take type code 2
    // although it keeps the first item's place.
    l.add(line(10, 0, 30, 0, 2));
    chain_join_tangent_ex(l.list, 0.005f, 2);
    ASSERT_EQ(itemlist_count(l.list), 1);
    EXPECT_EQ(l.list->type, 2);
}

TEST_F(ChainJoinTest, ArcsOfOneCircleMerge)
{
    // The arguments are centre, radius, start angle and sweep. The second arc starts at angle 1.0
    // where the first ends, so the sweeps add to 2.5 and the length is 5 * 2.5 = 12.5.
    list_holder l(arc(0, 0, 5, 0, 1.0));
    l.add(arc(0, 0, 5, 1.0, 1.5));
    l.add(line(0, 0, 1, 1));  // not touching: stays
    chain_join_tangent_ex(l.list, 0.005f, 1);
    ASSERT_EQ(itemlist_count(l.list), 2);
    EXPECT_NEAR(seg(l.list).sweep, 2.5f, 1e-4);
    EXPECT_NEAR(seg(l.list).radius, 5.0f, 1e-4);
    EXPECT_NEAR(seg(l.list).length, 12.5f, 1e-3);

    // Two half circles make the full circle.
    list_holder c(arc(0, 0, 5, 0, geom_pi_d));
    // The joined arc ends where it starts. The sweep must come from adding the two halves, because
    // the end points alone could equally mean a sweep of 0.
    c.add(arc(0, 0, 5, geom_pi_d, geom_pi_d));
    chain_join_tangent_ex(c.list, 0.005f, 1);
    ASSERT_EQ(itemlist_count(c.list), 1);
    EXPECT_FLOAT_EQ(seg(c.list).sweep, geom_2pi);
}

TEST_F(ChainJoinTest, ExplicitBridgesShiftByTheFirstLength)
{
    list_holder l(line(0, 0, 10, 0));
    l.add(line(10, 0, 20, 0));
    // Positions count from the start of their own item. After the join the first item's 3 stays,
    // while the second item's 4 and 7 move on by the first length of 10, to 14 and 17.
    float pa[] = {3.0f};
    float pb[] = {4.0f, 7.0f};
    give_bridges(l.list, 1, 1.0f, 3, pa);
    give_bridges(l.list->link, 2, 1.0f, 3, pb);
    chain_join_tangent_ex(l.list, 0.005f, 1);
    ASSERT_EQ(itemlist_count(l.list), 1);
    zbridgework w = bridges_of(l.list);
    EXPECT_EQ(w.kind, 3);
    ASSERT_EQ(w.count, 3);
    EXPECT_NEAR(w.pos[0], 3.0f, 1e-5);
    EXPECT_NEAR(w.pos[1], 14.0f, 1e-5);
    EXPECT_NEAR(w.pos[2], 17.0f, 1e-5);
}

TEST_F(ChainJoinTest, BridgeCountsStayWithinTheCap)
{
    list_holder l(line(0, 0, 1000, 0));
    l.add(line(1000, 0, 2000, 0));
    // The plain sum would be 400; the joined item must hold exactly bridge_max instead, and the
    // join itself must still take place.
    give_bridges(l.list, 200, 1.0f);
    give_bridges(l.list->link, 200, 1.0f);
    chain_join_tangent_ex(l.list, 0.005f, 1);
    ASSERT_EQ(itemlist_count(l.list), 1);
    EXPECT_EQ(bridges_of(l.list).count, bridge_max);
}

// A square of side 10 that starts and ends in the middle of its bottom side.
zitem* square_from_mid(float gap)
{
    zitem* l = nullptr;
    itemlist_append(&l, line(5, 0, 10, 0));
    itemlist_append(&l, line(10, 0, 10, 10));
    itemlist_append(&l, line(10, 10, 0, 10));
    itemlist_append(&l, line(0, 10, 0, 0));
    // The gap shortens only this last line, so the chain misses its own start by exactly that
    // distance: with 0.004 it ends at x = 4.996.
    itemlist_append(&l, line(0, 0, 5 - gap, 0));
    return l;
}

TEST_F(ChainJoinTest, ClosedJoinAcrossTheClosingPoint)
{
    // A gap of 0.004 is within the tolerance of 0.005, so the two halves of the bottom side become
    // one item from x = 0 to x = 10, and five items become four. That item must be the head of the
    // list.
    list_holder closed(square_from_mid(0.004f));
    zitem* first = chain_join_tangent_closed(&closed.list, 0.005f, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, closed.list);
    ASSERT_EQ(itemlist_count(closed.list), 4);
    EXPECT_EQ(seg(first).start.x, 0.0f);
    EXPECT_EQ(seg(first).end.x, 10.0f);

    // At 0.006 the chain counts as open: the result is null, and the five items remain because
    // every other joint is a corner.
    list_holder open(square_from_mid(0.006f));
    EXPECT_EQ(chain_join_tangent_closed(&open.list, 0.005f, 1), nullptr);
    EXPECT_EQ(itemlist_count(open.list), 5);

    zitem* none = nullptr;
    EXPECT_EQ(chain_join_tangent_closed(&none, 0.005f, 1), nullptr);
}

TEST_F(ChainJoinTest, BothWaysKeepsTheHead)
{
    list_holder l(line(0, 0, 10, 0));
    // The pointer is kept so that the test can show the same record still heads the list after the
    // joins, as callers that hold it rely on this.
    zitem* head = l.list;
    l.add(line(10, 0, 20, 0));
    l.add(line(20, 0, 20, 10));
    l.add(line(20, 10, 20, 30));
    // The corner at (20, 0) splits the chain into two straight runs, which join to lengths 10 + 10
    // = 20 and 10 + 20 = 30.
    chain_join_tangent_both(l.list, 0.005f);
    EXPECT_EQ(l.list, head);
    ASSERT_EQ(itemlist_count(l.list), 2);
    EXPECT_FLOAT_EQ(seg(l.list).length, 20.0f);
    EXPECT_FLOAT_EQ(seg(l.list->link).length, 30.0f);
}

TEST_F(ChainJoinTest, OffsetsOfLinesAndArcs)
{
    zitem* out = nullptr;
    zcoord_tag s, e;
    list_holder a(arc(0, 0, 5, 0, 1.0));
    // The arc runs counter-clockwise, so right of travel points away from the centre: the radius
    // grows to 5 + 2 = 7 and the start moves from (5, 0) to (7, 0).
    lineitem_offset(a.list, 2.0f, false, 0.01f, &out, &s, &e);
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(seg(out).radius, 7.0f);
    EXPECT_FLOAT_EQ(s.x, 7.0f);
    EXPECT_EQ(out->link, nullptr);
    item_free(&out);

    // The new radius would be 5 - 6 = -1, below the limit, so the arc collapses to a chord. Its
    // length is that of a unit circle's chord over an angle of 1, 2 * sin(0.5), about 0.959.
    lineitem_offset(a.list, -6.0f, true, 0.01f, &out, &s, &e);
    ASSERT_NE(out, nullptr);
    EXPECT_LT(seg(out).radius, 0.0f);
    EXPECT_EQ(out->relayout, 251);
    EXPECT_NEAR(seg(out).length, 2.0f * std::sin(0.5f), 1e-5);
    item_free(&out);
    // The same collapse without the keep flag gives no item at all.
    lineitem_offset(a.list, -6.0f, false, 0.01f, &out, &s, &e);
    EXPECT_EQ(out, nullptr);

    // A line moves to the right of travel.
    list_holder l(line(0, 0, 10, 0));
    lineitem_offset(l.list, 1.0f, false, 0.01f, &out, &s, &e);
    ASSERT_NE(out, nullptr);
    EXPECT_FLOAT_EQ(s.y, -1.0f);
    EXPECT_FLOAT_EQ(seg(out).end.y, -1.0f);
    item_free(&out);
    // An item of 0.004 is under the 0.005 minimum, and the keep flag does not save it.
    list_holder tiny(line(0, 0, 0.004f, 0));
    lineitem_offset(tiny.list, 1.0f, true, 0.01f, &out, &s, &e);
    EXPECT_EQ(out, nullptr);

    // A clockwise arc shrinks to the right.
    list_holder cw(arc(0, 0, 5, 1.0, -1.0));
    // With a negative sweep the centre lies to the right, so the radius falls to 5 - 1 = 4. The
    // list holds no bezier to convert, and the document is passed as null.
    list_holder copies(itemlist_offset_copy(nullptr, cw.list, 1.0f, false, 0.01f));
    ASSERT_EQ(itemlist_count(copies.list), 1);
    EXPECT_FLOAT_EQ(seg(copies.list).radius, 4.0f);

    // Growing ignores the direction of travel: this clockwise arc goes from 5 to 7, and with a
    // sweep of size 1 its length becomes 7 too.
    arc_grow_radius(cw.list, 2.0f);
    EXPECT_NEAR(seg(cw.list).radius, 7.0f, 1e-5);
    EXPECT_NEAR(seg(cw.list).length, 7.0f, 1e-4);
}

}  // namespace
