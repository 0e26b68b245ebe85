// Lengthening open chains: lines and arcs at both ends, closed chains untouched.

#include "kernel/fold3d/chain_extend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/item.h"

namespace {

zitem* line(float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x0, y0};
    s.end = {x1, y1};
    s.radius = -1.0f;
    s.length = std::hypot(x1 - x0, y1 - y0);
    return it;
}

TEST(ChainExtendEnds, OpenChainsGrowAtBothEnds)
{
    // A line, then a quarter arc of radius 10 turning left.
    zitem* a = line(0, 0, 10, 0);
    zitem* arc = nullptr;
    item_new(&arc, TLINE);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {10, 10};
    s.radius = 10.0f;
    s.start = {10, 0};
    s.end = {20, 10};
    s.sweep = static_cast<float>(M_PI / 2);
    s.length = static_cast<float>(5 * M_PI);
    a->link = arc;
    chain_extend_ends(0.525f, a);
    EXPECT_NEAR(item_as_line(a)->seg.start.x, -0.525f, 1e-5);
    EXPECT_NEAR(item_as_line(a)->seg.length, 10.525f, 1e-5);
    EXPECT_NEAR(s.sweep, M_PI / 2 + 0.0525, 1e-5);
    EXPECT_NEAR(s.length, 5 * M_PI + 0.525, 1e-4);
    EXPECT_NEAR(std::hypot(s.end.x - 10, s.end.y - 10), 10, 1e-4);
    EXPECT_LT(s.end.x, 20.0f);   // on past the top of the circle
    itemlist_free(&a);

    zitem* closed = line(0, 0, 10, 0);
    closed->link = line(10, 0, 0, 10);
    closed->link->link = line(0, 10, 0, 0);
    chain_extend_ends(1.0f, closed);
    EXPECT_NEAR(item_as_line(closed)->seg.start.x, 0, 1e-6);
    EXPECT_NEAR(item_as_line(closed)->seg.length, 10, 1e-6);
    itemlist_free(&closed);
}

}  // namespace
