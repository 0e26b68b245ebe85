// Offsets of closed chains for the workspace upgrade: grown whatever the
// orientation, corners extended, retyped; open chains retyped only.

#include "kernel/contour/offset_retype.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"

using namespace contour_test;

TEST(ChainOffsetRetype, GrowsEitherOrientationWithSharpCorners)
{
    state_scope st;
    for (bool ccw : {true, false}) {
        list_holder sq(ccw ? polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)
                           : polyline({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true));
        zitem* out = nullptr;
        chain_offset_retype(sq.items, 1, 171, 0, 1.0f, 0, &out);
        list_holder h(out);
        ASSERT_EQ(itemlist_count(out), 4) << ccw;
        EXPECT_NEAR(std::fabs(path_signed_area(out)), 144, 1e-3) << ccw;
        for (zitem* it = out; it != nullptr; it = it->link)
            EXPECT_EQ(it->type, 171);
    }
    // An open chain is copied and retyped only.
    list_holder open(polyline({{0, 0}, {10, 0}, {10, 10}}, false));
    zitem* out = nullptr;
    chain_offset_retype(open.items, 1, 5, 0, 1.0f, 0, &out);
    list_holder h(out);
    ASSERT_EQ(itemlist_count(out), 2);
    EXPECT_EQ(item_as_line(out)->seg.start.y, 0.0f);
    EXPECT_EQ(out->type, 5);
}
