// Contours grouped by direction: pieces that go straight on across a shared
// end join (turned as needed), corners and crossing items keep them apart,
// and over-long chains without corners are marked.

#include "kernel/foldgeom/outline_repair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/core/item.h"

namespace {

using contour_test::line;
using contour_test::polyline;

zcontour* contours_of(std::initializer_list<zitem*> chains)
{
    zcontour* list = nullptr;
    for (zitem* ch : chains) {
        zcontour* c = contour_new();
        c->items = ch;
        contour_box_update(c);
        contourlist_append(c, &list);
    }
    return list;
}

std::vector<int> sizes(const zcontour* list)
{
    std::vector<int> out;
    for (const zcontour* c = list; c; c = c->next) out.push_back(itemlist_count(c->items));
    return out;
}

TEST(ChainsJoinByDirection, StraightContinuationsJoinCornersAndCrossingsDoNot)
{
    struct Case {
        const char* what;
        zitem* a;
        zitem* b;
        bool crossed;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"end to start", line(0, 0, 5, 0), line(5, 0, 10, 0), false, {2}},
        {"end to end", line(0, 0, 5, 0), line(10, 0, 5, 0), false, {2}},
        {"start to start", line(5, 0, 0, 0), line(5, 0, 10, 0), false, {2}},
        {"slight bend", line(0, 0, 5, 0), line(5, 0, 10, 1), false, {2}},
        {"right-angle corner", line(0, 0, 5, 0), line(5, 0, 5, 5), false, {1, 1}},
        {"gap between ends", line(0, 0, 5, 0), line(5.01f, 0, 10, 0), false, {1, 1}},
        {"an item crosses between", line(0, 0, 5, 0), line(5, 0, 10, 0), true, {1, 1}},
    };
    for (const Case& k : cases) {
        zitem* cross = k.crossed ? line(5, -1, 5, 1) : nullptr;
        zcontour* list = chains_join_by_direction(cross, contours_of({k.a, k.b}));
        EXPECT_EQ(sizes(list), k.expected) << k.what;
        if (k.expected.size() == 1) {
            zcoord_tag s{}, e{};
            chain_end_points(list->items, &s, &e);
            EXPECT_NEAR(std::abs(e.x - s.x), 10.0f, 1e-4) << k.what;  // one run from end to end
        }
        contourlist_free(&list);
        itemlist_free(&cross);
    }
}

// An arc of a 36-gon of radius 10 from vertex `from` to vertex `to`.
zitem* polygon_arc(int from, int to)
{
    zitem* head = nullptr;
    const float step = 2.0f * 3.14159265f / 36.0f;
    for (int i = from; i < to; ++i)
        itemlist_append(&head, line(10 * std::cos(i * step), 10 * std::sin(i * step), 10 * std::cos((i + 1) * step),
                                    10 * std::sin((i + 1) * step)));
    return head;
}

TEST(ChainsJoinByDirection, AClosedGroupStopsGrowing)
{
    // The two halves of a 36-gon join and close; a line that runs on into
    // the joint at (10, 0) along the tangent there then stays apart.
    zcontour* list = contours_of({polygon_arc(0, 18), polygon_arc(18, 36), line(10, -5, 10, 0)});
    list = chains_join_by_direction(nullptr, list);
    EXPECT_EQ(sizes(list), (std::vector<int>{36, 1}));
    contourlist_free(&list);
}

// A run of n collinear steps of 0.1 along x, with a right-angle turn after
// `corner` steps when corner > 0.
zitem* steps(int n, int corner, float x0 = 0)
{
    zitem* head = nullptr;
    float x = x0, y = 0;
    for (int i = 0; i < n; ++i) {
        const bool up = corner > 0 && i >= corner;
        const float nx = up ? x : x + 0.1f, ny = up ? y + 0.1f : y;
        itemlist_append(&head, line(x, y, nx, ny));
        x = nx;
        y = ny;
    }
    return head;
}

TEST(ChainsJoinByDirection, ChainsOverAHundredItemsAreSplitAtCornersOrMarked)
{
    // two runs of 60 join into 120 items without a corner: marked
    zcontour* list = chains_join_by_direction(nullptr, contours_of({steps(60, 0), steps(60, 0, 6.0f)}));
    ASSERT_EQ(sizes(list), (std::vector<int>{2}));
    EXPECT_EQ(list->items->link->type, 3);
    contourlist_free(&list);

    list = chains_join_by_direction(nullptr, contours_of({steps(120, 60)}));
    EXPECT_EQ(sizes(list), (std::vector<int>{60, 60}));
    contourlist_free(&list);

    list = chains_join_by_direction(nullptr, contours_of({steps(101, 0)}));
    ASSERT_EQ(sizes(list), (std::vector<int>{2}));
    EXPECT_EQ(list->items->type, 1);
    EXPECT_EQ(list->items->link->type, 3);
    contourlist_free(&list);

    list = chains_join_by_direction(nullptr, contours_of({steps(100, 0)}));
    EXPECT_EQ(sizes(list), (std::vector<int>{100}));
    contourlist_free(&list);
}

}  // namespace
