// Tests of cutting a section item between two points: the three modes, the
// line numbers moved up to make room for the copy, beziers, the last line of
// a section, and items already marked.

#include "kernel/contour/item_cut.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace contour_test;

namespace {

// Builds small sections, cuts one item in them and compares the items left over, given as line
// number, start x and end x. section_with numbers the items and inserts them into a new section,
// whose root goes into a tree_holder, and expect_entries reads the tree back in order. The calls
// pass no document, so undo notes stay out of these tests. Most figures use a line from 0 to 10
// cut at 3 and 5, which leaves 0 to 3 and 5 to 10.
struct entry {
    int16_t line;
    float x0, x1;
};

zitemtree* section_with(std::initializer_list<std::pair<int16_t, zitem*>> lines)
{
    zitemtree* root = section_node_new("S");
    for (const auto& l : lines) {
        zitem* it = l.second;
        // The line number must be set before the insertion, which is given no other position for
        // the item.
        it->line = l.first;
        itemtree_insert_item(nullptr, &it, root);
    }
    return root;
}

void expect_entries(zitemtree* s, std::initializer_list<entry> want)
{
    const auto got = tree_items(s);
    // The counts are checked first because the loop below indexes the result by the wanted
    // entries.
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (const entry& w : want) {
        EXPECT_EQ(got[i].line, w.line) << i;
        EXPECT_NEAR(got[i].x0, w.x0, 1e-4) << i;
        EXPECT_NEAR(got[i].x1, w.x1, 1e-4) << i;
        ++i;
    }
}

}  // namespace

TEST(ItemCut, ModesCutShortenAndMark)
{
    const zcoord_tag a{3, 0}, b{5, 0};
    tree_holder cut{section_with({{100, line(0, 0, 10, 0)}})};
    itemtree_cut_item_between(nullptr, nullptr, section_find_line(cut.tree, 100), 3, &a, &b);
    expect_entries(cut.tree, {{100, 0, 3}, {101, 5, 10}});
    EXPECT_TRUE(section_find_line(cut.tree, 101) != nullptr);
    // The root's box must still reach 10, since the part after B ends there.
    EXPECT_FLOAT_EQ(cut.tree->extent.xmax, 10.0f);
    tree_holder shorten{section_with({{100, line(0, 0, 10, 0)}})};
    itemtree_cut_item_between(nullptr, nullptr, section_find_line(shorten.tree, 100), 0, &a, &b);
    expect_entries(shorten.tree, {{100, 3, 5}});
    // Shortening to 3 to 5 has to reach the root's box too, not just the leaf.
    EXPECT_FLOAT_EQ(shorten.tree->extent.xmin, 3.0f);
    tree_holder mark{section_with({{100, line(0, 0, 10, 0, 7)}})};
    zitemtree* leaf = section_find_line(mark.tree, 100);
    // Marking leaves the tree's nodes in place, so the same leaf pointer can be used again for the
    // second attempt below.
    itemtree_cut_item_between(nullptr, nullptr, leaf, 1, &a, &b);
    EXPECT_EQ(leaf->item->type, doubles_mark_type);
    expect_entries(mark.tree, {{100, 0, 10}});
    // A marked item is never cut again.
    itemtree_cut_item_between(nullptr, nullptr, leaf, 3, &a, &b);
    expect_entries(mark.tree, {{100, 0, 10}});
}

TEST(ItemCut, FollowingLinesMoveUpToMakeRoom)
{
    const zcoord_tag a{3, 0}, b{5, 0};
    tree_holder s{section_with({{100, line(0, 0, 10, 0)},
                                {101, line(20, 1, 21, 1)},
                                {102, line(30, 1, 31, 1)},
                                {110, line(40, 1, 41, 1)}})};
    itemtree_cut_item_between(nullptr, nullptr, section_find_line(s.tree, 100), 3, &a, &b);
    expect_entries(s.tree, {{100, 0, 3}, {101, 5, 10}, {102, 20, 21}, {103, 30, 31}, {110, 40, 41}});
    // This search goes through the node ranges, so it fails if the item's number moved and the
    // ranges above it did not.
    ASSERT_NE(section_find_line(s.tree, 103), nullptr);
    EXPECT_EQ(section_find_line(s.tree, 110)->item->line, 110);
}

TEST(ItemCut, BezierKeepsItsPiecesOfTheCurve)
{
    const zcoord_tag p0{0, 0}, p1{3, 6}, p2{7, 6}, p3{10, 0};
    zitem* z = bezier(p0, p1, p2, p3);
    zpcurve form;
    item_to_pcurve(z, &form);
    zcoord_tag a, b, q;
    pcurve_point_at(&form, 0.3f, &a);
    pcurve_point_at(&form, 0.6f, &b);
    // The form was taken before the cut, so it still describes the whole curve when the pieces are
    // compared with it.
    tree_holder s{section_with({{100, z}})};
    itemtree_cut_item_between(nullptr, nullptr, section_find_line(s.tree, 100), 3, &a, &b);
    zitem* list = nullptr;
    section_item_list(s.tree, &list);
    ASSERT_EQ(itemlist_count(list), 2);
    const zbezier* first = item_as_bezier(list);
    const zbezier* second = item_as_bezier(list->link);
    EXPECT_FLOAT_EQ(first->start.x, 0.0f);
    EXPECT_NEAR(first->end.x, a.x, 1e-3);
    // The cut sets this start straight from the whole curve's point at B, so a tighter tolerance
    // applies than at the first piece's end.
    EXPECT_NEAR(second->start.x, b.x, 1e-6);
    EXPECT_FLOAT_EQ(second->end.x, 10.0f);
    // Halfway along the first piece lies the original curve's point at 0.15.
    zpcurve f1;
    item_to_pcurve(list, &f1);
    zcoord_tag m;
    pcurve_point_at(&f1, 0.5f, &m);
    pcurve_point_at(&form, 0.15f, &q);
    EXPECT_NEAR(m.x, q.x, 1e-3);
    EXPECT_NEAR(m.y, q.y, 1e-3);
}

TEST(ItemCut, NoFreeLineAfterTheLastLeavesTheItemUncut)
{
    state_scope state;
    const zcoord_tag a{3, 0}, b{5, 0};
    // The search for a free line would begin at 30001, past the last line, so the cut gives up and
    // the item keeps its full length.
    tree_holder s{section_with({{30000, line(0, 0, 10, 0)}})};
    itemtree_cut_item_between(nullptr, nullptr, section_find_line(s.tree, 30000), 3, &a, &b);
    EXPECT_TRUE(msgcode_is("UILSPA"));
    expect_entries(s.tree, {{30000, 0, 10}});
}
