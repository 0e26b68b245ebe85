// Tests of the outline corners, gaps and offsets: the face-outline clean-up
// before meshing.

#include "kernel/foldgeom/outline_gaps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

class OutlineGapsTest : public Fold3dTest {
protected:
    // A clockwise copy of rect (a hole).
    static zitem* hole(float x, float y, float w, float h)
    {
        zitem* r = rect(x, y, w, h);
        chain_reverse(&r);
        return r;
    }
    // Items of the chain whose start is not the end of the item before.
    static int breaks(const zitem* chain)
    {
        int n = 0;
        for (const zitem* it = chain; it && it->link; it = it->link) {
            zcoord_tag e = item_end_point_val(it), s = item_start_point_val(it->link);
            n += !point_same(&e, &s);
        }
        return n;
    }
};

TEST_F(OutlineGapsTest, FaceOutlineLeavesBridgesAndClosesSmallGaps)
{
    // A 10 x 10 outline with a 0.02 gap at one corner and a bridge line of
    // code 99 running into it: one closed loop of the four sides is left.
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, 0, 10, 0));
    itemlist_append(&o, line_item(10, 0.02f, 10, 10));
    itemlist_append(&o, line_item(10, 10, 0, 10));
    itemlist_append(&o, line_item(0, 10, 0, 0));
    itemlist_append(&o, line_item(0, 0, 5, 5, 99));
    face_outline_loops(&o, false);
    EXPECT_EQ(itemlist_count(o), 4);
    EXPECT_NEAR(std::fabs(path_signed_area(o)), 100.0, 0.01);
    for (const zitem* it = o; it; it = it->link)
        EXPECT_NE(it->type, 99);
    itemlist_free(&o);
}

TEST_F(OutlineGapsTest, HolesAreDroppedOnlyWhenAsked)
{
    // A 10 x 10 outline around a 3 x 3 hole.
    for (bool holes : {false, true}) {
        zitem* o = rect(0, 0, 10, 10);
        itemlist_concat(hole(3, 3, 3, 3), &o);
        face_outline_loops(&o, holes);
        // Without the tidy the hole stays, bridged into the outline.
        EXPECT_EQ(breaks(o), 0) << holes;
        EXPECT_NEAR(path_signed_area(o), holes ? 100.0 : 91.0, 0.01) << holes;
        if (holes)
            EXPECT_EQ(itemlist_count(o), 4);
        itemlist_free(&o);
    }
}

TEST_F(OutlineGapsTest, AtMost101LoopsStayTheSmallestGoFirst)
{
    // 150 separate squares of sides 1.00 .. 2.49: the loops left are at most
    // 101 and every one of them is larger than every loop dropped.
    zitem* o = nullptr;
    for (int k = 0; k < 150; k++)
        itemlist_concat(rect(3.0f * k, 0, 1 + 0.01f * k, 1 + 0.01f * k), &o);
    face_outline_loops(&o, true);
    const int n = itemlist_count(o);
    EXPECT_EQ(n % 4, 0);
    EXPECT_LE(n / 4, 101);
    EXPECT_GT(n / 4, 50);
    float smallest = 1e10f;
    for (const zitem* it = o; it; it = it->link)
        smallest = std::fmin(smallest, item_length(it));
    // The survivors are the largest squares: k from 150 - n/4 up.
    EXPECT_NEAR(smallest, 1 + 0.01f * (150 - n / 4), 1e-3);
    itemlist_free(&o);
}

TEST_F(OutlineGapsTest, NoLoopGivesTheChainBack)
{
    // An open L: no loop can be built, the chain keeps its items.
    zitem* o = nullptr;
    itemlist_append(&o, line_item(0, 0, 10, 0));
    itemlist_append(&o, line_item(10, 0, 10, 10));
    face_outline_loops(&o, false);
    EXPECT_NEAR(itemlist_length(o), 20.0f, 1e-4);
    EXPECT_EQ(breaks(o), 0);
    itemlist_free(&o);
}

}  // namespace
