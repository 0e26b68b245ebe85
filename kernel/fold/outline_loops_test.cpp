// Tests of the outline loops: open chains across an outline splitting it
// into two, chains that do not run across it left alone, and the ears of a
// loop crossing itself cut out while the loop keeps its area.

#include "kernel/fold/outline_loops.h"

#include <cmath>
#include <vector>

#include "kernel/contour/crossing_split.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold/fold_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class OutlineLoops : public FlatDesignTest {
protected:
    // A chain of straight lines through the points, in order.
    static zitem* polyline(const std::vector<zcoord_tag>& pts)
    {
        zitem* chain = nullptr;
        for (size_t i = 0; i + 1 < pts.size(); i++)
            itemlist_append(&chain, line_item(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y));
        return chain;
    }
    static zloop* square_loop()
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
        return l;
    }
};

TEST_F(OutlineLoops, ChainAcrossAnOutlineSplitsItInTwo)
{
    zloop* loop = square_loop();
    zitem* chain = polyline({{50, 0}, {40, 50}, {50, 100}});
    zloop* other = open_chain_join(loop, &chain);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(chain, nullptr);
    const float a = path_signed_area(loop->items);
    const float b = path_signed_area(other->items);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NEAR(a + b, 10000, 0.5f);
    EXPECT_NEAR(std::fabs(a - b), 1000, 0.5f);   // the chain bends 10 off the middle
    for (zloop* l : {loop, other}) {
        zcoord_tag s{}, e{};
        chain_end_points(l->items, &s, &e);
        EXPECT_LT(std::hypot(s.x - e.x, s.y - e.y), 0.005f);
    }
    loop_free(&other);
    loop_free(&loop);
}

TEST_F(OutlineLoops, ChainsNotRunningAcrossTheOutlineStayOpen)
{
    const std::vector<std::vector<zcoord_tag>> cases = {
        {{50, 0}, {50, 60}},               // one end inside
        {{0, 0}, {-20, 50}, {0, 100}},     // both ends on it, running outside
        {{20, 0}, {80, 0}},                // lying on the outline
    };
    for (const auto& pts : cases) {
        zloop* loop = square_loop();
        zitem* chain = polyline(pts);
        zitem* const before = chain;
        EXPECT_EQ(open_chain_join(loop, &chain), nullptr);
        EXPECT_EQ(chain, before);
        EXPECT_NEAR(path_signed_area(loop->items), 10000, 0.5f);
        itemlist_free(&chain);
        loop_free(&loop);
    }
}

TEST_F(OutlineLoops, JoinsRunOverTheListAndTakeTheChainsJoined)
{
    zloop* loops = square_loop();
    zloop* open = nullptr;
    zloop* across = nullptr;
    loop_new(&across);
    across->kind = 3;
    across->items = polyline({{0, 30}, {100, 30}});
    zloop* stray = nullptr;
    loop_new(&stray);
    stray->kind = 3;
    stray->items = polyline({{10, 60}, {20, 70}});
    looplist_append(across, &open);
    looplist_append(stray, &open);
    EXPECT_EQ(open_chains_join_all(&loops, &open), 1);
    int n = 0;
    for (zloop* l = loops; l; l = l->next)
        n++;
    EXPECT_EQ(n, 2);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->next, nullptr);
    EXPECT_EQ(open, stray);
    looplist_free(&open);
    looplist_free(&loops);
}

TEST_F(OutlineLoops, EarsAfterACrossingAreCutOut)
{
    // X ends at a crossing at (10, 0); the ear runs round back to it.
    zitem* x = line_item(0, 0, 10, 0);
    x->type = static_cast<int16_t>(1 + crossing_mark);
    zitem* chain = x;
    itemlist_concat(polyline({{10, 0}, {15, -5}, {15, 5}, {10, 0}}), &chain);
    zitem* z = line_item(10, 0, 20, 0);
    itemlist_append(&chain, z);
    chain_ears_remove(&chain);
    EXPECT_EQ(itemlist_count(chain), 2);
    EXPECT_EQ(chain, x);
    EXPECT_EQ(x->link, z);
    itemlist_free(&chain);
}

TEST_F(OutlineLoops, LoopCrossingItselfAtItsCornersLosesItsEars)
{
    // A square whose corners overshoot into small ears, starting on its
    // bottom side.
    zloop* loops = nullptr;
    loop_new(&loops);
    loops->items = polyline({{50, 0}, {110, 0}, {100, -10}, {100, 110}, {110, 100}, {-10, 100}, {0, 110},
                             {0, -10}, {-10, 0}, {50, 0}});
    EXPECT_NEAR(path_signed_area(loops->items), 9800, 0.5f);
    zloop* plain = nullptr;
    loop_new(&plain);
    plain->items = polyline({{200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}});
    loops->next = plain;
    EXPECT_FALSE(crossing_loops_clean(&loops));
    ASSERT_NE(loops, nullptr);
    ASSERT_EQ(loops->next, plain);
    EXPECT_NEAR(path_signed_area(loops->items), 10000, 0.5f);
    for (const zitem* it = loops->items; it; it = it->link)
        EXPECT_LT(it->type, crossing_mark);
    EXPECT_NEAR(path_signed_area(plain->items), 10000, 0.5f);
    looplist_free(&loops);
}

}  // namespace
