// Tests of splitting a graphic group into sub-groups by outline.

#include "kernel/contour/group_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/core/item.h"

using namespace contour_test;

namespace {

// Builds a group list from closed polylines, splits it and compares the result as a list of short
// words. One helper wraps the items in a section record and an end marker, the other turns a list
// into its section names, "end" for each marker and a counted word for each run of other items.
zitem* group_of(zitem* items)
{
    zitem* g = item_new_section();
    g->sclass = 1003;
    item_as_section(g)->stroke = 11;
    std::memcpy(item_as_section(g)->name, "G1        ", 10);
    itemlist_concat(items, &g);
    zitem* end = nullptr;
    item_new(&end, TNULL);
    itemlist_append(&g, end);
    return g;
}

std::vector<std::string> shape_of(const zitem* list)
{
    std::vector<std::string> v;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        // The name fills all ten characters without a terminator, so its length is given.
        if (it->kind == TSECTION) v.push_back(std::string(item_as_section(it)->name, 10));
        else if (it->kind == TNULL) v.push_back("end");
        else if (v.empty() || v.back().rfind("items", 0) != 0) v.push_back("items1");
        else v.back() = "items" + std::to_string(std::stoi(v.back().substr(5)) + 1);
    }
    return v;
}

}  // namespace

TEST(GroupSplit, TwoSquaresBecomeTwoSubGroups)
{
    state_scope state;
    zitem* items = polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
    itemlist_concat(polyline({{10, 0}, {14, 0}, {14, 4}, {10, 4}}, true), &items);
    zitem* list = group_of(items);
    group_split_loops(&list);
    // Of the three end markers, one closes each sub-group and the last closes the head.
    EXPECT_EQ(shape_of(list), (std::vector<std::string>{"G1        ", "P1        ", "items4", "end",
                                                          "P2        ", "items4", "end", "end"}));
    EXPECT_EQ(list->sclass, 0);
    EXPECT_EQ(item_as_section(list)->stroke, 0);
    EXPECT_EQ(list->link->sclass, 1003);
    itemlist_free(&list);
}

TEST(GroupSplit, OneOutlineWithAHoleStaysOneGroup)
{
    state_scope state;
    zitem* items = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    itemlist_concat(polyline({{3, 3}, {5, 3}, {5, 5}, {3, 5}}, true), &items);
    zitem* list = group_of(items);
    group_split_loops(&list);
    // The hole is bridged into its outline's sub-group.
    const std::vector<std::string> s = shape_of(list);
    ASSERT_GE(s.size(), 4u);
    // An untouched list would have its items in second place, so this name shows that the list was
    // rebuilt, with the hole's loop joined to P1 rather than opening P2.
    EXPECT_EQ(s[1], "P1        ");
    EXPECT_EQ(std::count(s.begin(), s.end(), "P2        "), 0);
    itemlist_free(&list);
}
