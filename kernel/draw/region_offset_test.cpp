// Region outlines: a self-crossing loop cut into the loops it keeps, and
// offset runs joined where one is used up by the join.

#include "kernel/draw/region_offset.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "kernel/draw/draw_test_fixture.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

zitem* polyline(std::initializer_list<zcoord_tag> pts, bool closed)
{
    std::vector<zcoord_tag> p(pts);
    zitem* list = nullptr;
    const size_t n = closed ? p.size() : p.size() - 1;
    for (size_t i = 0; i < n; ++i)
        itemlist_append(&list, item_new_line_typed(&p[i], &p[(i + 1) % p.size()], 1, 2));
    return list;
}

}  // namespace

// A bow tie (0,0) (10,10) (10,0) (0,10) crosses itself at (5,5): the left
// triangle runs counter-clockwise (area 25), the right one clockwise. The
// loop nearest to the point is kept, and a clockwise one is too thin.
TEST_F(DrawTest, ASelfCrossingLoopKeepsTheLoopNearestThePoint)
{
    struct Case {
        zcoord_tag point;
        bool kept;
    } cases[] = {{{2, 5}, true}, {{9, 5}, false}};
    for (const Case& c : cases) {
        zitem* chain = polyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true);
        loop_split_self_crossings(&c.point, true, &chain);
        if (!c.kept) {
            EXPECT_EQ(chain, nullptr) << c.point.x;
            itemlist_free(&chain);
            continue;
        }
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(itemlist_count(chain), 3);
        EXPECT_NEAR(path_signed_area(chain), 25.0, 0.01);
        zsize_tag box;
        itemlist_extent(chain, &box);
        EXPECT_NEAR(box.xmin, 0, 0.01);
        EXPECT_NEAR(box.xmax, 5, 0.01);
        itemlist_free(&chain);
    }
}

// Run S (0,0)-(10,0) meets run N (0,-1)-(0,100) at S's start: the overlap
// 10 + 1 is below half of 10 + 101, so S keeps its part before the crossing,
// which is nothing; the join reports it and the empty run is released.
TEST_F(DrawTest, ARunUsedUpByTheJoinIsReleased)
{
    zoffsetrun* n = new zoffsetrun{polyline({{0, -1}, {0, 100}}, false), false, nullptr};
    zoffsetrun* runs = new zoffsetrun{polyline({{0, 0}, {10, 0}}, false), false, n};
    EXPECT_TRUE(offset_runs_join(runs, 0.005f, 0.0f));
    EXPECT_EQ(runs->items, nullptr);
    offsetruns_drop_empty(&runs);
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(runs, n);
    EXPECT_EQ(runs->next, nullptr);
    itemlist_free(&runs->items);
    delete runs;
}

// Next to a thin run S (0,0)-(10,0) the neighbour N, which runs from (10,2)
// round to (0,2), reaches the joining gap 2 towards it: its first item now
// starts at (10,0) and its last ends at (0,0), where they meet S, so no
// joining line is added to either run.
TEST_F(DrawTest, ANeighbourOfAThinRunReachesTheGapTowardsIt)
{
    zoffsetrun* n = new zoffsetrun{polyline({{10, 2}, {10, 20}, {0, 20}, {0, 2}}, false), false, nullptr};
    zoffsetrun* runs = new zoffsetrun{polyline({{0, 0}, {10, 0}}, false), true, n};
    EXPECT_FALSE(offset_runs_join(runs, 0.005f, 2.0f));
    EXPECT_EQ(itemlist_count(runs->items), 1);
    ASSERT_EQ(itemlist_count(n->items), 3);
    const zgeomline_tag& first = item_as_line(n->items)->seg;
    EXPECT_NEAR(first.start.x, 10, 0.01);
    EXPECT_NEAR(first.start.y, 0, 0.01);
    zitem* last = n->items;
    while (last->link != nullptr) last = last->link;
    EXPECT_NEAR(item_as_line(last)->seg.end.x, 0, 0.01);
    EXPECT_NEAR(item_as_line(last)->seg.end.y, 0, 0.01);
    for (zoffsetrun* r : {runs, n}) {
        itemlist_free(&r->items);
        delete r;
    }
}

// A(0,0) B(20,12) C(20,0) D(0,10) cross at X(9.0909, 5.4545). Without the
// nearest flag the longest loop is kept: X-B-C (length 36.92) rather than
// X-D-A (30.76); it runs clockwise (area -65.45, below 0.01 x its length),
// so nothing is left. Nearest to (2,5) is X-D-A (area 45.45).
TEST_F(DrawTest, WithoutTheNearestFlagTheLongestLoopIsKept)
{
    zitem* chain = polyline({{0, 0}, {20, 12}, {20, 0}, {0, 10}}, true);
    const zcoord_tag at{2, 5};
    loop_split_self_crossings(&at, false, &chain);
    EXPECT_EQ(chain, nullptr);
    chain = polyline({{0, 0}, {20, 12}, {20, 0}, {0, 10}}, true);
    loop_split_self_crossings(&at, true, &chain);
    ASSERT_NE(chain, nullptr);
    EXPECT_NEAR(path_signed_area(chain), 45.4545, 0.01);
    EXPECT_NEAR(item_as_line(chain)->seg.start.x, 9.0909f, 1e-3);
    EXPECT_NEAR(item_as_line(chain)->seg.end.y, 10.0f, 1e-3);
    itemlist_free(&chain);
}
