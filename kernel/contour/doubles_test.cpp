// Tests of the double-line pass: identical lines, overlaps at one end and in
// the middle, the tolerance boundary, arcs against lines, crossings, the
// pair decisions themselves, marks, and the deletion of marked items.

#include "kernel/contour/doubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/item_cut.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace contour_test;

namespace {

constexpr float pi = 3.1415927f;

zgeomline_tag lseg(float x0, float y0, float x1, float y1)
{
    zgeomline_tag s{};
    const zcoord_tag p{x0, y0}, q{x1, y1};
    seg_set_line(&s, &p, &q);
    return s;
}

}  // namespace

TEST(Doubles, IdenticalLinesKeepTheLowerType)
{
    state_scope state;
    tree_holder t{tree_over(chain({line(0, 0, 10, 0, 7), line(0, 0, 10, 0, 5)}))};
    itemtree_remove_doubles(t.tree, t.tree, 0.005f);
    const auto v = tree_items(t.tree);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].type, 5);
    EXPECT_EQ(v[0].x0, 0.0f);
    EXPECT_EQ(v[0].x1, 10.0f);
    // Reversed doubles too.
    tree_holder r{tree_over(chain({line(0, 0, 10, 0, 3), line(10, 0, 0, 0, 4)}))};
    itemtree_remove_doubles(r.tree, r.tree, 0.005f);
    ASSERT_EQ(tree_items(r.tree).size(), 1u);
    EXPECT_EQ(tree_items(r.tree)[0].type, 3);
}

TEST(Doubles, OverlapAtOneEndIsShortened)
{
    state_scope state;
    tree_holder t{tree_over(chain({line(0, 0, 10, 0), line(5, 0, 15, 0)}))};
    itemtree_remove_doubles(t.tree, t.tree, 0.005f);
    const auto v = tree_items(t.tree);
    ASSERT_EQ(v.size(), 2u);
    float total = 0.0f;
    bool one_whole = false;
    for (const auto& s : v) {
        const float len = std::fabs(s.x1 - s.x0);
        total += len;
        one_whole = one_whole || std::fabs(len - 10.0f) < 1e-4f;
    }
    EXPECT_NEAR(total, 15.0f, 1e-3);
    EXPECT_TRUE(one_whole);
}

TEST(Doubles, TheLongLineLosesTheMiddleStretch)
{
    state_scope state;
    tree_holder t{tree_over(chain({line(0, 0, 10, 0, 9), line(3, 0, 6, 0, 1)}))};
    itemtree_remove_doubles(t.tree, t.tree, 0.005f);
    const auto v = tree_items(t.tree);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0].x0, 0.0f, 1e-4);
    EXPECT_NEAR(v[0].x1, 3.0f, 1e-4);
    EXPECT_NEAR(v[1].x0, 6.0f, 1e-4);
    EXPECT_NEAR(v[1].x1, 10.0f, 1e-4);
    EXPECT_EQ(v[1].type, 9);
    EXPECT_NEAR(v[2].x0, 3.0f, 1e-4);
    EXPECT_NEAR(v[2].x1, 6.0f, 1e-4);
}

TEST(Doubles, ToleranceBoundaryArcsAndCrossings)
{
    state_scope state;
    tree_holder near{tree_over(chain({line(0, 0, 10, 0, 1), line(0, 0.004f, 10, 0.004f, 2)}))};
    itemtree_remove_doubles(near.tree, near.tree, 0.005f);
    EXPECT_EQ(tree_items(near.tree).size(), 1u);
    tree_holder apart{tree_over(chain({line(0, 0, 10, 0, 1), line(0, 0.006f, 10, 0.006f, 2)}))};
    itemtree_remove_doubles(apart.tree, apart.tree, 0.005f);
    EXPECT_EQ(tree_items(apart.tree).size(), 2u);
    // An arc and a line along it are never double; neither are crossing lines.
    tree_holder mixed{tree_over(chain({arc(0, 0, 1000, -0.01f, 0.02f), line(1000, -10, 1000, 10),
                                       line(990, 0, 1010, 0)}))};
    itemtree_remove_doubles(mixed.tree, mixed.tree, 0.005f);
    EXPECT_EQ(tree_items(mixed.tree).size(), 3u);
    // Two arcs on one circle overlapping: one is shortened.
    tree_holder arcs{tree_over(chain({arc(0, 0, 5, 0, pi / 2), arc(0, 0, 5, pi / 4, pi / 2)}))};
    itemtree_remove_doubles(arcs.tree, arcs.tree, 0.005f);
    zitem* list = nullptr;
    section_item_list(arcs.tree, &list);
    float total = 0.0f;
    for (zitem* it = list; it != nullptr; it = it->link) total += item_length(it);
    EXPECT_NEAR(total, 5.0f * 3.0f * pi / 4.0f, 1e-3);
    // Two halves of one circle only share their ends, in either sense; a half
    // drawn twice (once reversed) is still double.
    for (float sense : {1.0f, -1.0f}) {
        tree_holder halves{tree_over(chain({arc(0, 0, 5, 0, sense * pi), arc(0, 0, 5, pi, sense * pi)}))};
        itemtree_remove_doubles(halves.tree, halves.tree, 0.005f);
        EXPECT_EQ(tree_items(halves.tree).size(), 2u) << sense;
    }
    tree_holder twice{tree_over(chain({arc(0, 0, 5, 0, pi), arc(0, 0, 5, pi, -pi)}))};
    itemtree_remove_doubles(twice.tree, twice.tree, 0.005f);
    EXPECT_EQ(tree_items(twice.tree).size(), 1u);
}

TEST(Doubles, PairDecisions)
{
    state_scope state;
    doubles_set_tolerance(0.005f);
    doubles_delete_on = 1;
    struct {
        zgeomline_tag x, y;
        int16_t code;
        float p1x, p2x;
    } cases[] = {
        {lseg(0, 0, 10, 0), lseg(0, 0, 10, 0), 1, 0, 10},     // wholly along
        {lseg(0, 0, 10, 0), lseg(3, 0, 6, 0), 1, 3, 6},       // short Y inside X
        {lseg(3, 0, 6, 0), lseg(0, 0, 10, 0), 3, 3, 6},       // X inside Y: the middle goes
        {lseg(5, 0, 15, 0), lseg(0, 0, 10, 0), 2, 0, 5},      // keep Y from its start to X's start
        {lseg(-5, 0, 5, 0), lseg(0, 0, 10, 0), 2, 5, 10},     // keep the part after X's end
        {lseg(12, 0, 20, 0), lseg(0, 0, 10, 0), 0, 0, 10},    // apart along the carrier
        {lseg(0, 1, 10, 1), lseg(0, 0, 10, 0), 0, 0, 10},     // parallel, too far
        {lseg(0, 0, 0.003f, 0), lseg(0, 0, 0.003f, 0), 1, 0, 0.003f},   // both tiny and the same
    };
    for (const auto& c : cases) {
        int16_t code = -1;
        zcoord_tag p1, p2;
        doubles_pair(&c.x, &c.y, &code, &p1, &p2);
        EXPECT_EQ(code, c.code) << c.x.start.x << ".." << c.x.end.x << " / " << c.y.start.x << ".." << c.y.end.x;
        if (code > 1) {
            EXPECT_NEAR(std::fmin(p1.x, p2.x), c.p1x, 1e-4);
            EXPECT_NEAR(std::fmax(p1.x, p2.x), c.p2x, 1e-4);
        }
    }
    doubles_crossed = 0;
    int16_t code = 0;
    zcoord_tag p1, p2;
    const zgeomline_tag a = lseg(0, -5, 0, 5), b = lseg(-5, 0, 5, 0);
    doubles_pair_or_cross(&a, &b, false, &code, &p1, &p2);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(doubles_crossed, 1);
    EXPECT_NEAR(p1.x, 0.0f, 1e-4);
    EXPECT_NEAR(p2.y, 0.0f, 1e-4);
    // A crossing at the end of one segment does not count.
    const zgeomline_tag c = lseg(0, 0, 0, 5);
    doubles_pair_or_cross(&c, &b, false, &code, &p1, &p2);
    EXPECT_EQ(code, 0);
}

TEST(Doubles, SmallTestsAndRanges)
{
    state_scope state;
    doubles_set_tolerance(0.01f);
    EXPECT_FLOAT_EQ(doubles_tolerance(), 0.01f);
    const zsize_tag a{0, 1, 0, 1}, b{1.014f, 2, 0, 1}, c{1.016f, 2, 0, 1};
    EXPECT_TRUE(extent_overlap_doubles(&a, &b));
    EXPECT_FALSE(extent_overlap_doubles(&a, &c));
    const int16_t lo[] = {100, 500}, hi[] = {200, 500};
    EXPECT_TRUE(value_in_ranges(150, lo, hi, 2));
    EXPECT_TRUE(value_in_ranges(500, lo, hi, 2));
    EXPECT_FALSE(value_in_ranges(300, lo, hi, 2));
    EXPECT_FALSE(value_in_ranges(150, lo, hi, 0));
    zlineoverlap rec{lseg(0, 0.008f, 10, 0.008f), lseg(0, 0, 10, 0), 0, 0};
    EXPECT_FALSE(lines_overlap(0.005f, &rec));
    EXPECT_TRUE(lines_overlap(0.01f, &rec));
    EXPECT_NEAR(rec.max_offset, 0.008f, 1e-5);
    EXPECT_NEAR(rec.projected, 10.0f, 1e-4);
    bool exact = true;
    float near = 0.0f;
    const zgeomline_tag x = lseg(0, 0.012f, 10, 0.012f), y = lseg(0, 0, 10, 0);
    EXPECT_TRUE(segs_overlap(&x, &y, &exact, &near));   // within t2 = 0.015
    EXPECT_FALSE(exact);
    EXPECT_NEAR(near, 0.012f, 1e-5);
    doubles_set_tolerance(0.005f);
}

// With a length criterion, an item shortened below it is no longer compared:
// the line of type 5 is cut once (by whichever neighbour comes first) and
// keeps what is left after that, not a second cut.
TEST(Doubles, FilterSeesTheItemAsCut)
{
    state_scope state;
    tree_holder t{tree_over(chain({line(0, 0, 10, 0, 5), line(5, 0, 15, 0, 3), line(-6, 0, 3, 0, 1)}))};
    zseldata f;
    filter_init(&f);
    zcriterion* len = criterion_node_alloc();
    len->key = CK_LENGTH;
    len->v.r.lo = 8;
    len->v.r.hi = 100;
    f.criteria = len;
    doubles_pass_run(nullptr, nullptr, t.tree, t.tree, &f, 0.005f, false);
    filter_reset(&f);
    const auto v = tree_items(t.tree);
    ASSERT_EQ(v.size(), 3u);
    for (const auto& s : v) {
        const float length = std::fabs(s.x1 - s.x0);
        if (s.type == 5) EXPECT_TRUE(std::fabs(length - 5.0f) < 1e-4f || std::fabs(length - 7.0f) < 1e-4f) << length;
        else EXPECT_NEAR(length, s.type == 3 ? 10.0f : 9.0f, 1e-4f);
    }
}

TEST(Doubles, CollectedMarksAndMarkedItemsDeletedInOneWalk)
{
    state_scope state;
    zdoublespass* r = new zdoublespass{};
    r->collect_marks = 1;
    zitem* a = line(0, 0, 10, 0);
    zitem* b = line(4, 0, 20, 0);
    const zcoord_tag p1{4, 0}, p2{10, 0};
    doubles_record_overlap(a, b, &p1, &p2, 3, r);
    ASSERT_NE(r->marks, nullptr);
    EXPECT_EQ(r->mark_count, 1);
    const zgeomline_tag& m = item_as_line(r->marks)->seg;
    EXPECT_NEAR(m.start.x, 4.0f, 1e-4);
    EXPECT_NEAR(m.end.x, 10.0f, 1e-4);
    // Mode 2 keeps what lies outside the stretch.
    doubles_record_overlap(a, b, &p1, &p2, 2, r);
    const zgeomline_tag& m2 = item_as_line(r->marks->link)->seg;
    EXPECT_NEAR(m2.start.x, 10.0f, 1e-4);
    EXPECT_NEAR(m2.end.x, 20.0f, 1e-4);
    itemlist_free(&r->marks);
    delete r;
    item_free(&a);
    item_free(&b);
    // Deleting marked items: several marked among unmarked, and a tree of one marked item.
    zitem* many = nullptr;
    for (int i = 0; i < 40; ++i) itemlist_concat(chain({line(i, 0, i + 1.0f, 0, i % 3 == 0 ? 32767 : 1)}), &many);
    tree_holder t{tree_over(many)};
    doubles_delete_marked(t.tree);
    const auto left = tree_items(t.tree);
    EXPECT_EQ(left.size(), 26u);
    for (const auto& s : left) EXPECT_EQ(s.type, 1);
    EXPECT_NEAR(t.tree->extent.xmin, 1.0f, 1e-5);
    zitem* one = line(0, 0, 1, 0, 32767);
    zitemtree* leaf = itemtree_node_for_item(nullptr, &one);
    doubles_delete_marked(leaf);
    EXPECT_EQ(leaf->item, nullptr);
    EXPECT_NE(leaf->kind, TREE_LEAF);
    itemtree_free(&leaf);
}

// A cut in a rubber section rebuilds the whole section under the walk: the
// walk starts again instead of stepping on freed nodes, and every doubled
// stretch is still removed once.
TEST(Doubles, RubberSectionRebuiltDuringThePass)
{
    state_scope state;
    zitemtree* root = section_node_new("");
    zitemtree* rubber = section_node_new("");
    section_name_insert(rubber, "RUBBER", 100, root);
    zitemtree* rt = section_node_new("");
    section_name_insert(rt, "RT1", 100, rubber);
    int16_t n = 100;
    for (zitem* it : {line(0, 0, 10, 0, 9), line(3, 0, 6, 0, 1), line(0, 5, 10, 5), line(0, 7, 10, 7),
                      line(20, 0, 30, 0, 9), line(23, 0, 26, 0, 1), line(0, 9, 10, 9)}) {
        it->line = n++;
        zitem* x = it;
        itemtree_insert_item(nullptr, &x, rt);
    }
    itemtree_remove_doubles(root, root, 0.005f);
    const auto v = tree_items(root);
    ASSERT_EQ(v.size(), 9u);
    float along_0_10 = 0.0f, along_20_30 = 0.0f;
    for (const auto& s : v) {
        if (s.y0 != 0.0f || s.y1 != 0.0f) continue;
        const float len = std::fabs(s.x1 - s.x0);
        (std::fmax(s.x0, s.x1) <= 10.0f ? along_0_10 : along_20_30) += len;
    }
    EXPECT_NEAR(along_0_10, 10.0f, 1e-4);
    EXPECT_NEAR(along_20_30, 10.0f, 1e-4);
    EXPECT_FALSE(itemtree_cut_rebuilt);
    itemtree_free(&root);
}
