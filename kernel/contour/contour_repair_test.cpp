// Contour repairs: the nearest open ends joined (turning chains round, a
// bridge for a gap), nothing joined past the limit, small own gaps closed.

#include "kernel/contour/contour_repair.h"

#include <gtest/gtest.h>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"

namespace {

using contour_test::polyline;

zcontour* contour_of(zitem* chain)
{
    zcontour* c = contour_new();
    c->items = chain;
    return c;
}

TEST(ContoursJoinNearest, NearestEndsMeetAndTheResultCloses)
{
    // Two halves of a 10 x 10 square, the second drawn backwards, 0.2 apart
    // at one joint and 0.05 at the other.
    zcontour* list = nullptr;
    contourlist_append(contour_of(polyline({{0, 0}, {10, 0}, {10, 10}}, false)), &list);
    contourlist_append(contour_of(polyline({{0, 0.05f}, {0, 10}, {9.8f, 10}}, false)), &list);
    EXPECT_TRUE(contours_join_nearest(0.3f, &list));
    ASSERT_EQ(contourlist_count(list), 1);
    zitem* c = list->items;
    zcoord_tag s{}, e{};
    chain_end_points(c, &s, &e);
    EXPECT_NEAR(s.x, e.x, 1e-4);
    EXPECT_NEAR(s.y, e.y, 1e-4);
    EXPECT_NEAR(std::fabs(path_signed_area(c)), 100.0, 0.5);
    contourlist_free(&list);
}

TEST(ContoursJoinNearest, EndsFartherThanTheLimitStayApart)
{
    zcontour* list = nullptr;
    contourlist_append(contour_of(polyline({{0, 0}, {10, 0}}, false)), &list);
    contourlist_append(contour_of(polyline({{10.5f, 0}, {20, 0}}, false)), &list);
    EXPECT_FALSE(contours_join_nearest(0.3f, &list));
    EXPECT_EQ(contourlist_count(list), 2);
    contourlist_free(&list);
}

TEST(ChainCloseSmallGap, OnlyGapsBelowTheLimitAndTheLengthShareClose)
{
    const struct {
        float gap, limit, factor;
        bool closes;
    } cases[] = {{0.2f, 0.3f, 0.1f, true}, {0.2f, 0.1f, 0.1f, false}, {0.2f, 0.3f, 0.005f, false}};
    for (const auto& k : cases) {
        zitem* c = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, k.gap}}, false);
        int before = itemlist_count(c);
        EXPECT_FALSE(chain_close_small_gap(k.limit, k.factor, &c));
        EXPECT_EQ(itemlist_count(c), before + (k.closes ? 1 : 0));
        itemlist_free(&c);
    }
}

}  // namespace
