// Tests of loop lists written into sections (grouped by kind or not, the line
// step, orientation, the refusal when the lines run out) and of the list
// reductions: joined groups, the largest loop, closed loops, split and join.

#include "kernel/contour/loop_classify.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/geom/path_area.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace contour_test;

namespace {

zitem* square(float x0, float y0, float x1, float y1, bool ccw = true)
{
    if (ccw) return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    return polyline({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, true);
}

zloop* add_loop(zitem* items, uint16_t kind, zloop** list, int16_t group = 0)
{
    zloop* l = nullptr;
    loop_new(&l);
    l->items = items;
    l->kind = kind;
    l->group = group;
    looplist_append(l, list);
    return l;
}

// "NAME@line" of the named sections directly below the section, in line order.
void entries(const zitemtree* node, bool top, std::vector<std::string>* out)
{
    if (node == nullptr) return;
    if (!top && node->header != nullptr) {
        std::string name(node->header->name, section_name_len);
        name.erase(name.find_last_not_of(' ') + 1);
        out->push_back(name + "@" + std::to_string(node->first));
        return;
    }
    entries(node->left, false, out);
    entries(node->right, false, out);
}

std::vector<std::string> entries_of(const zitemtree* section)
{
    std::vector<std::string> v;
    entries(section, true, &v);
    return v;
}

const zitemtree* child(const zitemtree* node, const char* name, bool top = true)
{
    if (node == nullptr) return nullptr;
    if (!top && node->header != nullptr)
        return std::strncmp(node->header->name, name, std::strlen(name)) == 0 ? node : nullptr;
    const zitemtree* l = child(node->left, name, false);
    return l != nullptr ? l : child(node->right, name, false);
}

// A target section whose last line is `last`.
zitemtree* target_with_last(int16_t last)
{
    zitemtree* t = section_node_new("T");
    zitem* it = line(0, 0, 1, 0);
    it->line = last;
    itemtree_insert_item(nullptr, &it, t);
    return t;
}

}  // namespace

TEST(ClassifyLoops, GroupedByKindInModeOne)
{
    zitemtree* t = target_with_last(1000);
    zloop* list = nullptr;
    add_loop(square(3, 3, 7, 7, false), LOOP_CW, &list);
    add_loop(polyline({{20, 0}, {25, 0}}, false), LOOP_OPEN, &list);
    add_loop(square(0, 0, 10, 10), LOOP_CCW, &list);
    classify_loops(t, 0, 1, 0, false, &list, 3);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(entries_of(t), (std::vector<std::string>{"INSIDE@1100", "NONLOOPS@1200", "OUTSIDE@1300"}));
    EXPECT_EQ(entries_of(child(t, "INSIDE")), (std::vector<std::string>{"H1@100"}));
    EXPECT_EQ(entries_of(child(t, "NONLOOPS")), (std::vector<std::string>{"N1@100"}));
    EXPECT_EQ(entries_of(child(t, "OUTSIDE")), (std::vector<std::string>{"F1@100"}));
    zitem* hole = nullptr;
    section_item_list(const_cast<zitemtree*>(child(child(t, "INSIDE"), "H1")), &hole);
    EXPECT_LT(path_signed_area(hole), 0.0);
    itemtree_free(&t);
}

TEST(ClassifyLoops, FlatInModeZeroWithStrokeAndClass)
{
    zitemtree* t = target_with_last(1000);
    zloop* list = nullptr;
    add_loop(square(3, 3, 7, 7, false), LOOP_CW, &list, 1003)->stroke = 11;
    add_loop(polyline({{20, 0}, {25, 0}}, false), LOOP_OPEN, &list);
    add_loop(square(0, 0, 10, 10), LOOP_CCW, &list);
    classify_loops(t, 1, 0, 0, false, &list, 3);
    EXPECT_EQ(entries_of(t), (std::vector<std::string>{"H1@1100", "N2@1200", "F3@1300"}));
    const zitemtree* h = child(t, "H1");
    EXPECT_EQ(h->header->sclass, 1003);
    EXPECT_EQ(h->header->stroke, 11);
    EXPECT_EQ(child(t, "N2")->header->sclass, 0);
    EXPECT_EQ(t->header->sclass, 1000);   // the target becomes a stroked group
    EXPECT_EQ(t->header->stroke, 10);
    itemtree_free(&t);
}

TEST(ClassifyLoops, LineStepForManyLoopsAndReversal)
{
    zitemtree* t = target_with_last(1000);
    zloop* list = nullptr;
    for (int i = 0; i < 250; ++i) add_loop(square(i * 20.0f, 0, i * 20.0f + 10, 10), LOOP_CCW, &list);
    classify_loops(t, 0, 0, 0, false, &list, 250);
    const auto e = entries_of(t);
    ASSERT_EQ(e.size(), 250u);
    EXPECT_EQ(e[0], "F1@1100");
    EXPECT_EQ(e[249], "F250@26000");
    itemtree_free(&t);
    // A clockwise chain whose kind says counter-clockwise is turned round.
    t = target_with_last(100);
    add_loop(square(0, 0, 10, 10, false), LOOP_CCW, &list);
    classify_loops(t, 0, 1, 0, false, &list, 1);
    zitem* items = nullptr;
    section_item_list(const_cast<zitemtree*>(child(child(t, "OUTSIDE"), "F1")), &items);
    EXPECT_GT(path_signed_area(items), 0.0);
    itemtree_free(&t);
}

TEST(ClassifyLoops, NoRoomLeftIsRefusedAndNothingWritten)
{
    state_scope state;
    zitemtree* t = target_with_last(29890);
    zloop* list = nullptr;
    add_loop(square(0, 0, 10, 10), LOOP_CCW, &list);
    classify_loops(t, 0, 0, 0, false, &list, 1);
    EXPECT_TRUE(msgcode_is("UILSPA"));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(entries_of(t).size(), 0u);
    EXPECT_EQ(t->right == nullptr ? t->left->last : t->right->last, 29890);
    itemtree_free(&t);
}

TEST(LoopLists, JoinGroupsAndKeepLargest)
{
    zloop* list = nullptr;
    for (int16_t g : {1000, 5, 7, 1000, 3}) add_loop(polyline({{0, 0}, {1, 0}}, false), LOOP_OPEN, &list, g);
    looplist_join_groups(list);
    ASSERT_EQ(looplist_count(list), 2);
    EXPECT_EQ(itemlist_count(list->items), 3);
    EXPECT_EQ(itemlist_count(list->next->items), 2);
    looplist_free(&list);
    zloop* a = add_loop(square(0, 0, 10, 10), LOOP_CCW, &list);
    add_loop(square(20, 0, 30, 10), LOOP_CCW, &list);
    add_loop(square(0, 20, 5, 25), LOOP_CCW, &list);
    looplist_keep_largest(&list);
    ASSERT_EQ(looplist_count(list), 1);
    EXPECT_EQ(list, a);
    looplist_free(&list);
}

TEST(LoopLists, ClosedLoopsAndSplitAndJoin)
{
    list_holder sq(square(0, 0, 10, 10));
    list_holder gap(chain({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 1)}));
    zitem* two = square(0, 0, 10, 10);
    itemlist_concat(square(20, 0, 30, 10), &two);
    list_holder twice(two);
    EXPECT_TRUE(chain_is_one_closed_loop(sq.items));
    EXPECT_FALSE(chain_is_one_closed_loop(gap.items));
    EXPECT_FALSE(chain_is_one_closed_loop(twice.items));
    zloop* list = nullptr;
    add_loop(itemlist_copy(twice.items), LOOP_CCW, &list);
    add_loop(itemlist_copy(gap.items), LOOP_CCW, &list);
    looplist_keep_closed(&list);
    EXPECT_EQ(looplist_count(list), 0);
    add_loop(itemlist_copy(twice.items), LOOP_CCW, &list);
    // Two open halves of a third square, the second listed end first.
    add_loop(polyline({{40, 10}, {40, 0}, {50, 0}}, false), LOOP_OPEN, &list);
    add_loop(polyline({{50, 0}, {50, 10}, {40, 10}}, false), LOOP_OPEN, &list);
    int16_t n = 0;
    looplist_split_and_join(&list, &n);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(looplist_count(list), 3);
    for (zloop* lp = list; lp != nullptr; lp = lp->next) EXPECT_TRUE(chain_is_one_closed_loop(lp->items));
    EXPECT_EQ(itemlist_count(list->next->next->items), 4);
    looplist_plain_lines(list);
    EXPECT_EQ(list->items->type, 14);
    EXPECT_EQ(list->items->pointage, 0);
    looplist_free(&list);
}

namespace {

// Whether two item trees have the same shape and, node by node, the same
// kind, box, flag, line range and item geometry.
void expect_same_tree(const zitemtree* a, const zitemtree* b, const zitemtree* parent_a, const zitemtree* parent_b)
{
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) return;
    EXPECT_EQ(a->kind, b->kind);
    EXPECT_EQ(a->first, b->first);
    EXPECT_EQ(a->last, b->last);
    EXPECT_EQ(a->noextent, b->noextent);
    EXPECT_EQ(a->extent.xmin, b->extent.xmin);
    EXPECT_EQ(a->extent.xmax, b->extent.xmax);
    EXPECT_EQ(a->extent.ymin, b->extent.ymin);
    EXPECT_EQ(a->extent.ymax, b->extent.ymax);
    EXPECT_EQ(a->parent, parent_a);
    EXPECT_EQ(b->parent, parent_b);
    ASSERT_EQ(a->item == nullptr, b->item == nullptr);
    if (a->item != nullptr) {
        EXPECT_EQ(a->item->line, b->item->line);
        const zcoord_tag sa = item_start_point_val(a->item), sb = item_start_point_val(b->item);
        EXPECT_EQ(sa.x, sb.x);
        EXPECT_EQ(sa.y, sb.y);
    }
    expect_same_tree(a->left, b->left, a, b);
    expect_same_tree(a->right, b->right, a, b);
}

}  // namespace

// The tree built at once is the one that inserting the items one by one
// gives, for leaf counts on both sides of powers of two and both steps.
TEST(LoopTree, FillMatchesInsertOneByOne)
{
    std::mt19937 rng(7);
    for (const int step : {1, 5})
        for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 33, 100, 257}) {
            SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(n) + " items");
            // Lines and arcs spread about so that the boxes differ node by node.
            zitem* chain = nullptr;
            std::uniform_real_distribution<float> at(-50.0f, 50.0f);
            for (int i = 0; i < n; ++i) {
                zitem* it = i % 3 == 2 ? arc(at(rng), at(rng), 1.0f + i % 5, 0.1f * i, 1.5f)
                                       : line(at(rng), at(rng), at(rng), at(rng));
                itemlist_concat(it, &chain);
            }
            zitem* copy = itemlist_copy(chain);
            zitemtree* fast = section_node_new("");
            ASSERT_TRUE(itemtree_fill_stepped(chain, n, step, fast));
            zitemtree* slow = section_node_new("");
            int line_no = step;
            for (zitem* it = copy; it != nullptr; it = it->link, line_no += step) {
                it->line = static_cast<int16_t>(line_no);
                zitem* leaf = it;
                itemtree_insert_item(nullptr, &leaf, slow);
            }
            // The chain keeps its links and its order.
            EXPECT_EQ(itemlist_count(chain), n);
            expect_same_tree(fast, slow, nullptr, nullptr);
            itemtree_free(&fast);
            itemtree_free(&slow);
        }
}

// Lines past 30000 and a section already holding items are left to the
// insert one by one: nothing is done.
TEST(LoopTree, FillRefusesWithoutTouching)
{
    list_holder sq(square(0, 0, 10, 10));
    zitemtree* t = section_node_new("");
    EXPECT_FALSE(itemtree_fill_stepped(sq.items, 4, 7501, t));
    EXPECT_TRUE(itemtree_is_empty(t));
    EXPECT_TRUE(itemtree_fill_stepped(sq.items, 4, 7500, t));
    zitem* more = square(0, 0, 1, 1);
    EXPECT_FALSE(itemtree_fill_stepped(more, 4, 1, t));
    itemlist_free(&more);
    itemtree_free_nodes(&t);
}

namespace {

// Every node's parent link and every section header's parent (the section
// whose content holds it) below the node.
bool links_right(const zitemtree* node, const zitemtree* section)
{
    for (const zitemtree* c : {node->left, node->right}) {
        if (c == nullptr) continue;
        if (c->parent != node) return false;
        if (c->header != nullptr) {
            if (c->header->parent != section || !links_right(c, c)) return false;
        } else if (!links_right(c, section)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Writing loops leaves every link of the target right: those of the trees it
// builds, of the trees the loops bring, and of what the target held before,
// even where that was wrong.
TEST(LoopTree, ClassifyLeavesTheLinksRight)
{
    zitemtree* target = section_node_new("");
    zloop* list = nullptr;
    add_loop(square(0, 0, 10, 10), LOOP_CCW, &list);
    classify_loops(target, 0, 0, 0, false, &list, 1);
    ASSERT_TRUE(links_right(target, target));
    // A wrong link in the section written before, a loop with its own tree
    // and one without.
    zitemtree* before = target->left;
    ASSERT_NE(before->header, nullptr);
    before->left->parent = nullptr;
    before->header->parent = nullptr;
    zloop* own = add_loop(square(20, 0, 30, 10), LOOP_CCW, &list);
    own->tree = loop_tree_build(own->items);
    add_loop(square(40, 0, 50, 10), LOOP_CW, &list);
    classify_loops(target, 0, 0, 0, false, &list, 2);
    EXPECT_TRUE(links_right(target, target));
    EXPECT_EQ(entries_of(target), (std::vector<std::string>{"F1@100", "F1@200", "H2@300"}));
    itemtree_free(&target);
}
