// Contours of connected items: chains grow through joints with exactly one
// other line or bezier, turning items that meet end to end; the mode decides
// whether attributes must match; a stop chain ends growth; small gaps are
// closed.

#include "kernel/draw/item_contours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"

namespace {

using namespace contour_test;

// Each contour as its item count and its first start and last end.
struct shape {
    int items;
    zcoord_tag start, end;
};

std::vector<shape> shapes(zcontour* list)
{
    std::vector<shape> out;
    for (zcontour* c = list; c != nullptr; c = c->next) {
        shape s{0, {}, {}};
        for (zitem* it = c->items; it != nullptr; it = it->link)
            ++s.items;
        chain_end_points(c->items, &s.start, &s.end);
        out.push_back(s);
    }
    return out;
}

std::vector<shape> run(const zitem* stop, int mode, zitem* items)
{
    zcontour* list = contourlist_from_items(stop, mode, items);
    std::vector<shape> out = shapes(list);
    contourlist_free(&list);
    return out;
}

TEST(ContoursFromItems, ChainsFollowJointsByMode)
{
    state_scope state;
    // An L of two lines, the second given end first, and a third line of
    // another type that continues the L.
    auto l_shape = [] {
        return chain({line(0, 0, 10, 0), line(10, 10, 10, 0), line(10, 10, 0, 10, 5)});
    };
    {
        SCOPED_TRACE("connected: one chain, the middle line turned");
        std::vector<shape> s = run(nullptr, CONTOURS_CONNECTED, l_shape());
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].items, 3);
        EXPECT_NEAR(s[0].start.x, 0, 1e-4);
        EXPECT_NEAR(s[0].start.y, 0, 1e-4);
        EXPECT_NEAR(s[0].end.x, 0, 1e-4);
        EXPECT_NEAR(s[0].end.y, 10, 1e-4);
    }
    {
        SCOPED_TRACE("same attributes: the type-5 line is a contour of its own");
        std::vector<shape> s = run(nullptr, CONTOURS_SAME_ATTRS, l_shape());
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].items, 2);
        EXPECT_EQ(s[1].items, 1);
    }
    {
        SCOPED_TRACE("single: one contour per item");
        EXPECT_EQ(run(nullptr, CONTOURS_SINGLE, l_shape()).size(), 3u);
    }
}

TEST(ContoursFromItems, BranchesStopsAndLoops)
{
    state_scope state;
    {
        SCOPED_TRACE("a joint of three lines stops growth there");
        std::vector<shape> s =
            run(nullptr, CONTOURS_CONNECTED, chain({line(0, 0, 10, 0), line(10, 0, 20, 0), line(10, 0, 10, 5)}));
        EXPECT_EQ(s.size(), 3u);
    }
    {
        SCOPED_TRACE("a stop chain through the joint splits the chain");
        list_holder stop(chain({line(10, -5, 10, 5)}));
        std::vector<shape> s = run(stop.items, CONTOURS_CONNECTED, chain({line(0, 0, 10, 0), line(10, 0, 20, 0)}));
        EXPECT_EQ(s.size(), 2u);
    }
    {
        SCOPED_TRACE("a closed square is one chain that ends where it starts");
        std::vector<shape> s = run(nullptr, CONTOURS_CONNECTED, polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].items, 4);
        EXPECT_NEAR(s[0].start.x, s[0].end.x, 1e-4);
        EXPECT_NEAR(s[0].start.y, s[0].end.y, 1e-4);
    }
    {
        SCOPED_TRACE("a gap under 0.01 joins and is closed; a bezier joins too");
        std::vector<shape> s = run(nullptr, CONTOURS_CONNECTED,
                                   chain({line(0, 0, 10, 0), line(10.006f, 0, 20, 0),
                                          bezier({20, 0}, {25, 5}, {30, 5}, {35, 0})}));
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].items, 3);
        EXPECT_NEAR(s[0].end.x, 35, 1e-4);
    }
    {
        SCOPED_TRACE("a gap of 0.02 does not join");
        EXPECT_EQ(run(nullptr, CONTOURS_CONNECTED, chain({line(0, 0, 10, 0), line(10.02f, 0, 20, 0)})).size(), 2u);
    }
    EXPECT_EQ(contourlist_from_items(nullptr, CONTOURS_CONNECTED, nullptr), nullptr);
}

}  // namespace
