// Tests of picked intersections and of joining two picked items: the pick
// index along the first item, construction circles, trims and extensions to
// a common point, collinear joins and the failure code.

#include "kernel/contour/isect_pick.h"

#include <gtest/gtest.h>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"

using namespace contour_test;


// Checks picking and joining of item intersections on small figures whose results can be worked
// out by hand. A line through a circle of radius 2 centred at x = 5 crosses it at x = 3 and 7, and
// a line clear of it gives a count of 0 with the failure code set. The joining tests read back the
// new ends and lengths, first from separate copies, then from items replaced through their own
// pointers. The items made here are freed by the tests themselves.
TEST(IsectPick, PickIndexAlongTheFirstItem)
{
    state_scope state;
    zitem* a = line(0, 0, 10, 0);
    zitem* c = arc(5, 0, 2, 0, 6.2831853f);
    zcoord_tag p{};
    EXPECT_EQ(items_intersection_pick(a, c, 0, &p), 2);
    EXPECT_NEAR(p.x, 3.0f, 1e-3);
    items_intersection_pick(a, c, 1, &p);
    EXPECT_NEAR(p.x, 7.0f, 1e-3);
    items_intersection_pick(a, c, 6, &p);
    EXPECT_NEAR(p.x, 3.0f, 1e-3);
    items_intersection_pick(a, c, 9, &p);   // fewer than asked: the last
    EXPECT_NEAR(p.x, 7.0f, 1e-3);
    zitem* miss = line(0, 5, 10, 5);
    EXPECT_EQ(items_intersection_pick(miss, c, 0, &p), 0);
    EXPECT_TRUE(msgcode_is("UILCON"));
    msgcode_clear();
    item_free(&a);
    item_free(&c);
    item_free(&miss);
}

TEST(IsectPick, ConstructionLineIsLengthenedOverTheOtherItem)
{
    zgeomline_tag seg{};
    const zcoord_tag p{0, 0}, q{1, 0};
    seg_set_line(&seg, &p, &q);
    // Projected on the segment's line the box runs from x = -5 to 20, so the segment from 0 to 1
    // grows at both ends to a length of 25.
    const zsize_tag box{-5, 20, -1, 1};
    conline_extend_to_box(&box, &seg);
    EXPECT_NEAR(seg.start.x, -5.0f, 1e-4);
    EXPECT_NEAR(seg.end.x, 20.0f, 1e-4);
    EXPECT_NEAR(seg.length, 25.0f, 1e-4);
}

TEST(IsectPick, ExtendAndTrimToMeet)
{
    state_scope state;
    zitem* a = line(0, 0, 5, 0);
    // Neither line reaches (6, 0): A stops at x = 5 and B starts at y = 1. B then runs from y = 0
    // to 5, hence the length 5 below.
    zitem* b = line(6, 1, 6, 5);
    zitem* na = nullptr;
    zitem* nb = nullptr;
    items_extend_to_meet(a, b, &na, &nb);
    ASSERT_NE(na, nullptr);
    const zcoord_tag ae = item_end_point_val(na), bs = item_start_point_val(nb), as = item_start_point_val(na);
    EXPECT_NEAR(ae.x, 6.0f, 1e-3);
    EXPECT_NEAR(ae.y, 0.0f, 1e-3);
    EXPECT_NEAR(bs.x, 6.0f, 1e-3);
    EXPECT_NEAR(bs.y, 0.0f, 1e-3);
    EXPECT_NEAR(as.x, 0.0f, 1e-4);
    EXPECT_NEAR(item_length(nb), 5.0f, 1e-3);
    item_free(&na);
    item_free(&nb);
    // Overshooting lines are trimmed back to their crossing.
    zitem* c = line(0, 0, 8, 0);
    zitem* d = line(6, -2, 6, 5);
    items_join_picked(zpickpair{&c, &d});
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(item_end_point_val(c).x, 6.0f, 1e-3);
    EXPECT_NEAR(item_start_point_val(d).y, 0.0f, 1e-3);
    item_free(&a);
    item_free(&b);
    item_free(&c);
    item_free(&d);
}

TEST(IsectPick, CollinearLinesJoinAndParallelOnesFail)
{
    state_scope state;
    zitem* a = line(0, 0, 6, 0);
    // The two overlap from x = 4 to 6 on one carrier, so there is no single crossing. A takes over
    // the whole way to x = 10 and B shrinks to a point there.
    zitem* b = line(4, 0, 10, 0);
    items_join_picked(zpickpair{&a, &b});
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(item_end_point_val(a).x, 10.0f, 1e-4);
    EXPECT_NEAR(item_as_line(a)->seg.length, 10.0f, 1e-4);
    EXPECT_EQ(item_as_line(b)->seg.length, 0.0f);
    EXPECT_NEAR(item_start_point_val(b).x, 10.0f, 1e-4);
    zitem* c = line(0, 0, 6, 0);
    zitem* d = line(0, 3, 6, 3);
    items_join_picked(zpickpair{&c, &d});
    EXPECT_TRUE(msgcode_is("UILCON"));
    for (zitem** it : {&a, &b, &c, &d}) item_free(it);
}
