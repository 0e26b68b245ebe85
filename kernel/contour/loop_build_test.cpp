// Tests of the loop builder: the modes on small drawings (outlines, holes,
// inner lines, doubled outlines, areas), gap bridging and stubs, the order
// by kind, the refusal at too many crossings, and nesting with and without
// bridged holes.

#include "kernel/contour/loop_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

using namespace contour_test;

namespace {

zitem* square(float x0, float y0, float x1, float y1, bool ccw = true)
{
    if (ccw) return polyline({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
    return polyline({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, true);
}

// The result of one run of the builder, freed at the end of the test.
struct built {
    zitem* rest = nullptr;
    float a = 0, b = 0;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0;
    int16_t stroke = 0;
    ~built()
    {
        looplist_free(&loops);
        itemlist_free(&rest);
    }
    std::vector<uint16_t> kinds() const
    {
        std::vector<uint16_t> v;
        for (const zloop* l = loops; l != nullptr; l = l->next) v.push_back(l->kind);
        return v;
    }
};

void build(int16_t mode, float tol, zitemtree** tree, built* r)
{
    loops_build(mode, tol, tree, &r->rest, &r->a, &r->b, &r->open, &r->loops, &r->count, &r->stroke);
}

// Shuffles the list's order and turns some items end for end.
zitem* scrambled(zitem* chain, unsigned seed)
{
    std::vector<zitem*> v;
    for (zitem* it = chain; it != nullptr;) {
        zitem* n = it->link;
        it->link = nullptr;
        v.push_back(it);
        it = n;
    }
    std::mt19937 g(seed);
    std::shuffle(v.begin(), v.end(), g);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitem* it : v) {
        if (g() % 2 == 0) {
            zlineitem* l = item_as_line(it);
            std::swap(l->seg.start, l->seg.end);
        }
        itemlist_append_tail(it, &head, &tail);
    }
    return head;
}

// The outline of a 10 x 5 rectangle with a line across its middle at x = 5.
zitem* rectangle_with_middle()
{
    return chain({line(0, 0, 5, 0), line(5, 0, 10, 0), line(10, 0, 10, 5), line(10, 5, 5, 5), line(5, 5, 0, 5),
                  line(0, 5, 0, 0), line(5, 0, 5, 5)});
}

// The named section directly below the node whose name begins with name.
const zitemtree* child(const zitemtree* node, const char* name, bool top = true)
{
    if (node == nullptr) return nullptr;
    if (!top && node->header != nullptr)
        return std::strncmp(node->header->name, name, std::strlen(name)) == 0 ? node : nullptr;
    const zitemtree* l = child(node->left, name, false);
    return l != nullptr ? l : child(node->right, name, false);
}

std::string names_of(const zitemtree* node, bool top = true)
{
    if (node == nullptr) return "";
    if (!top && node->header != nullptr) return std::string(node->header->name, section_name_len) + "|";
    return names_of(node->left, false) + names_of(node->right, false);
}

}  // namespace

TEST(LoopsBuild, RectangleInAnyOrderGivesOneCounterClockwiseLoop)
{
    state_scope state;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        zitemtree* tree = tree_over(scrambled(square(0, 0, 10, 5, seed % 2 == 0), seed));
        built r;
        build(7, 0.005f, &tree, &r);
        ASSERT_EQ(r.count, 1) << seed;
        ASSERT_EQ(r.kinds(), std::vector<uint16_t>{LOOP_CCW});
        EXPECT_EQ(itemlist_count(r.loops->items), 4);
        EXPECT_TRUE(closed_chain(r.loops->items));
        EXPECT_NEAR(path_signed_area(r.loops->items), 50.0, 1e-3);
        EXPECT_NE(tree, nullptr);
        EXPECT_TRUE(itemtree_is_empty(tree));   // emptied, the loops own copies
        itemtree_free(&tree);
    }
}

TEST(LoopsBuild, MiddleLineByMode)
{
    state_scope state;
    {   // mode 7: the outer boundary only
        zitemtree* tree = tree_over(rectangle_with_middle());
        built r;
        build(7, 0.005f, &tree, &r);
        ASSERT_EQ(r.kinds(), std::vector<uint16_t>{LOOP_CCW});
        EXPECT_EQ(itemlist_count(r.loops->items), 6);
        EXPECT_NEAR(path_signed_area(r.loops->items), 50.0, 1e-3);
        itemtree_free(&tree);
    }
    {   // mode 1: the middle line is spliced into the outline
        zitemtree* tree = tree_over(rectangle_with_middle());
        built r;
        build(1, 0.005f, &tree, &r);
        ASSERT_EQ(r.count, 1);
        EXPECT_NEAR(itemlist_length(r.loops->items), 35.0f, 1e-3);   // the outline and the middle line
        EXPECT_EQ(r.open, 0);
        itemtree_free(&tree);
    }
    {   // mode 2: met by the outline at both ends, each half is walked
        // there and back from its own junction
        zitemtree* tree = tree_over(rectangle_with_middle());
        built r;
        build(2, 0.005f, &tree, &r);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.loops->kind, LOOP_CCW);
        EXPECT_TRUE(closed_chain(r.loops->items));
        EXPECT_NEAR(itemlist_length(r.loops->items), 40.0f, 1e-3);
        EXPECT_NEAR(path_signed_area(r.loops->items), 50.0, 1e-3);
        int turns = 0;   // the walk turns back at the middle of the line twice
        for (const zitem* it = r.loops->items; it != nullptr; it = it->link) {
            const zcoord_tag e = item_end_point_val(it);
            turns += std::fabs(e.x - 5.0f) < 1e-4f && std::fabs(e.y - 2.5f) < 1e-4f;
        }
        EXPECT_EQ(turns, 2);
        itemtree_free(&tree);
    }
    {   // mode 8: also returned as an open loop
        zitemtree* tree = tree_over(rectangle_with_middle());
        built r;
        build(8, 0.005f, &tree, &r);
        ASSERT_EQ(r.count, 2);
        const zloop* open = r.loops->kind == LOOP_OPEN ? r.loops : r.loops->next;
        ASSERT_EQ(open->kind, LOOP_OPEN);
        EXPECT_EQ(itemlist_count(open->items), 1);
        EXPECT_NEAR(itemlist_length(open->items), 5.0f, 1e-4);
        // Both its ends lie on the outline, so the outline check counts it as
        // not inside: the check fails and the outline gets kind 2.
        EXPECT_EQ(r.open, 1);
        itemtree_free(&tree);
    }
}

TEST(LoopsBuild, DoubledRectangleGivesOneLoop)
{
    state_scope state;
    zitem* both = square(0, 0, 4, 3);
    itemlist_concat(scrambled(square(0, 0, 4, 3), 7), &both);
    zitemtree* tree = tree_over(both);
    built r;
    build(7, 0.005f, &tree, &r);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(itemlist_count(r.loops->items), 4);
    itemtree_free(&tree);
}

TEST(LoopsBuild, AreasOfSquareWithHole)
{
    state_scope state;
    zitem* items = square(0, 0, 10, 10);
    itemlist_concat(square(4, 4, 6, 6, false), &items);
    zitemtree* tree = tree_over(items);
    built r;
    build(5, 0.005f, &tree, &r);
    EXPECT_NEAR(r.a, 100.0f, 1e-3);
    EXPECT_NEAR(r.b, 96.0f, 1e-3);
    EXPECT_EQ(r.loops, nullptr);
    EXPECT_EQ(r.rest, nullptr);
    EXPECT_EQ(tree, nullptr);   // freed in modes 4 to 6

    zitem* again = square(0, 0, 10, 10);
    itemlist_concat(square(4, 4, 6, 6), &again);
    tree = tree_over(again);
    built r6;
    build(6, 0.005f, &tree, &r6);
    EXPECT_NEAR(r6.b, 96.0f, 1e-3);
    EXPECT_EQ(itemlist_count(r6.rest), 8);   // every outline's and hole's items
    EXPECT_EQ(r6.count, 0);
}

// Areas of many loops against a model: squares, squares with a hole and
// squares with an island in the hole, scattered over a grid (far from the
// origin too), alone or inside one frame round them all. The first area sums
// the outermost loops; every loop inside one of them, an island too, is
// taken off for the second.
TEST(LoopsBuild, AreasOfManyNestedLoopsFollowTheirNesting)
{
    state_scope state;
    struct layout {
        float origin;
        bool frame;
    };
    for (const layout& l : {layout{0.0f, false}, layout{0.0f, true}, layout{30000.0f, false}, layout{-5000.0f, true}})
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 g(seed);
            std::uniform_real_distribution<float> jitter(0.0f, 2.0f);
            zitem* items = nullptr;
            double outer = 0.0, inner = 0.0;
            const int side = 12;
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j) {
                    const unsigned shape = g() % 4;
                    if (shape == 0) continue;
                    const float x = l.origin + 12.0f * i + jitter(g), y = l.origin + 12.0f * j + jitter(g);
                    const float w = 6.0f + jitter(g), h = 6.0f + jitter(g);
                    // Each square's area from its corners as stored.
                    auto add = [&](float x0, float y0, float x1, float y1, double* sum) {
                        itemlist_concat(square(x0, y0, x1, y1, g() % 2 == 0), &items);
                        *sum += (static_cast<double>(x1) - x0) * (static_cast<double>(y1) - y0);
                    };
                    add(x, y, x + w, y + h, &outer);
                    if (shape >= 2) add(x + 1, y + 1, x + w - 1, y + h - 1, &inner);
                    if (shape == 3) add(x + 2, y + 2, x + 3, y + 3, &inner);
                }
            if (l.frame) {
                inner += outer;
                const float lo = l.origin - 5.0f, hi = l.origin + 12.0f * side + 5.0f;
                itemlist_concat(square(lo, lo, hi, hi), &items);
                outer = (static_cast<double>(hi) - lo) * (static_cast<double>(hi) - lo);
            }
            zitemtree* tree = tree_over(scrambled(items, seed));
            built r;
            build(5, 0.005f, &tree, &r);
            SCOPED_TRACE(testing::Message() << "origin " << l.origin << " frame " << l.frame << " seed " << seed);
            EXPECT_NEAR(r.a, outer, outer * 1e-5);
            EXPECT_NEAR(r.b, outer - inner, outer * 1e-5);
            EXPECT_EQ(r.open, 0);
        }
}

TEST(LoopsBuild, ModeZeroBridgesTheHoleAndSectionBuildJoinsIt)
{
    state_scope state;
    zitem* items = square(0, 0, 10, 10);
    itemlist_concat(square(4, 4, 6, 6), &items);
    {
        zitemtree* tree = tree_over(itemlist_copy(items));
        built r;
        build(0, 0.005f, &tree, &r);
        EXPECT_EQ(r.stroke, 10);
        ASSERT_EQ(looplist_count(r.loops), 3);   // outline part, bridged hole, rest of the outline
        EXPECT_GE(r.loops->group, 1000);
        EXPECT_LT(r.loops->next->group, 1000);
        EXPECT_LT(r.loops->next->next->group, 1000);
        int bridges = 0;
        for (const zitem* it = r.loops->next->items; it != nullptr; it = it->link) bridges += it->type == 99;
        EXPECT_EQ(bridges, 2);
        looplist_join_groups(r.loops);
        ASSERT_EQ(looplist_count(r.loops), 1);
        EXPECT_TRUE(closed_chain(r.loops->items));
        EXPECT_NEAR(path_signed_area(r.loops->items), 96.0, 1e-2);
        itemtree_free(&tree);
    }
    zitemtree* section = tree_over(items);
    section_build_loops(0.005f, section);
    int named = 0;
    zitem* list = nullptr;
    section_item_list(section, &list);
    for (zitem* it = list; it != nullptr; it = it->link) named += 0;
    // One named section holding the joined loop.
    std::vector<const zitemtree*> heads;
    std::function<void(const zitemtree*, bool)> walk = [&](const zitemtree* n, bool top) {
        if (n == nullptr) return;
        if (!top && n->header != nullptr) {
            heads.push_back(n);
            return;
        }
        walk(n->left, false);
        walk(n->right, false);
    };
    walk(section, true);
    EXPECT_EQ(heads.size(), 1u);
    (void)named;
    itemtree_free(&section);
}

TEST(LoopsBuild, HoleTouchingTheOutlineIsSplicedInModeTwo)
{
    // A triangle hole whose corner lies on the joint of the outline's two
    // bottom lines: mode 1 keeps it a hole of its own, mode 2 walks it as
    // part of the outline.
    state_scope state;
    auto drawing = [] {
        zitem* items = chain({line(0, 0, 5, 0), line(5, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10),
                              line(0, 10, 0, 0)});
        itemlist_concat(chain({line(5, 0, 7, 3), line(7, 3, 3, 3), line(3, 3, 5, 0)}), &items);
        return items;
    };
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(1, 0.005f, &tree, &r);
        ASSERT_EQ(r.count, 2);
        itemtree_free(&tree);
    }
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(2, 0.005f, &tree, &r);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(r.loops->kind, LOOP_CCW);
        EXPECT_EQ(itemlist_count(r.loops->items), 8);
        EXPECT_TRUE(closed_chain(r.loops->items));
        EXPECT_NEAR(path_signed_area(r.loops->items), 94.0, 1e-3);
        itemtree_free(&tree);
    }
}

TEST(LoopsBuild, ClassifyWritesIntoTheTreeOrTheViewsSection)
{
    state_scope state;
    zview_tag view{};
    view.line_step = 100;
    zview_tag* saved = current_view_get();
    current_view_set(&view);
    {   // mode 8 on an outline left open by a gap: the check fails, the
        // outer group is named OUTSIDEN, and the view's current line, in
        // this section, moves past its end
        zitemtree* tree = tree_over(
            chain({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0.3f)}));
        view.cur.section = tree;
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        loops_build_classify(zloopbuildargs{8, 0.2f, tree, &rest, &a, &b, &open});
        EXPECT_EQ(open, 1);
        EXPECT_NE(child(tree, "OUTSIDEN"), nullptr) << names_of(tree);
        EXPECT_EQ(view.cur_line, line_last(tree) + 100);
        itemtree_free(&tree);
    }
    {   // mode 10: the open chains go to the view's own section
        zitem* items = rectangle_with_middle();
        itemlist_concat(chain({line(20, 0, 25, 0), line(25, 0, 25, 4)}), &items);
        zitemtree* tree = tree_over(items);
        zitemtree* target = section_node_new("V");
        view.cur.section = target;
        view.cur_line = 0;
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        loops_build_classify(zloopbuildargs{10, 0.005f, tree, &rest, &a, &b, &open});
        EXPECT_FALSE(itemtree_is_empty(target));
        EXPECT_EQ(view.cur_line, line_last(target) + 100);
        itemtree_free(&target);
        itemtree_free(&tree);
    }
    current_view_set(saved);
}

TEST(LoopsBuild, CornerGapClosesOnlyWithinTheTolerance)
{
    state_scope state;
    auto drawing = [] {
        return chain({line(0, 0, 10, 0), line(10, 0, 10, 10), line(10, 10, 0, 10), line(0, 10, 0, 0.3f)});
    };
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(4, 0.5f, &tree, &r);
        ASSERT_EQ(itemlist_count(r.rest), 1);
        EXPECT_NEAR(item_length(r.rest), 0.3f, 1e-4);
    }
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(7, 0.5f, &tree, &r);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(itemlist_count(r.loops->items), 5);
        EXPECT_TRUE(closed_chain(r.loops->items));
        itemtree_free(&tree);
    }
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(7, 0.2f, &tree, &r);
        EXPECT_EQ(r.count, 0);
        itemtree_free(&tree);
    }
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(8, 0.2f, &tree, &r);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(itemlist_count(r.loops->items), 4);
        EXPECT_EQ(r.open, 1);   // the largest loop is not closed
        EXPECT_EQ(r.loops->kind, 1);
        itemtree_free(&tree);
    }
}

TEST(LoopsBuild, DanglingEndNearALineCutsItAtTheFoot)
{
    state_scope state;
    auto drawing = [] { return chain({line(0, 0, 10, 0), line(5, 0.3f, 5, 5)}); };
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(4, 0.5f, &tree, &r);
        ASSERT_EQ(itemlist_count(r.rest), 1);
        const zcoord_tag s = item_start_point_val(r.rest), e = item_end_point_val(r.rest);
        EXPECT_NEAR(s.x, 5.0f, 1e-4);
        EXPECT_NEAR(s.y, 0.3f, 1e-4);
        EXPECT_NEAR(e.x, 5.0f, 1e-4);
        EXPECT_NEAR(e.y, 0.0f, 1e-4);
    }
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(12, 0.5f, &tree, &r);
        // No bridge: two open pieces and the straight line uncut.
        EXPECT_EQ(r.count, 2);
        for (zloop* l = r.loops; l != nullptr; l = l->next) EXPECT_EQ(itemlist_count(l->items), 1);
        itemtree_free(&tree);
    }
    {
        zitemtree* tree = tree_over(drawing());
        built r;
        build(8, 0.5f, &tree, &r);
        // Bridged: the line is cut in two at the foot, three open pieces.
        EXPECT_EQ(r.count, 3);
        itemtree_free(&tree);
    }
}

TEST(LoopsBuild, StubAlongALineBecomesType99)
{
    state_scope state;
    zitem* items = chain({line(0, 0, 10, 0), line(3, 0.1f, 3.4f, 0.1f)});
    zitemtree* tree = tree_over(items);
    built r;
    build(8, 0.5f, &tree, &r);
    // The stub leaves the graph; only the long line is left.
    ASSERT_EQ(r.count, 1);
    EXPECT_NEAR(itemlist_length(r.loops->items), 10.0f, 1e-4);
    itemtree_free(&tree);

    bool along = false;
    zitem* x = line(0, 0, 10, 0);
    zitem* g = line(3, 0.1f, 3.4f, 0.1f);
    EXPECT_TRUE(chain_stub_along(0.5f, x, g, &along));
    EXPECT_TRUE(along);
    zitem* across = line(3, 0.1f, 3, 0.5f);
    EXPECT_TRUE(chain_stub_along(0.5f, x, across, &along));
    EXPECT_FALSE(along);
    EXPECT_FALSE(chain_stub_along(0.3f, x, g, &along));
    item_free(&x);
    item_free(&g);
    item_free(&across);
}

TEST(LoopsBuild, SortByKind)
{
    zloop* list = nullptr;
    for (uint16_t k : {1, 3, 2, 1}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->kind = k;
        l->order = k * 10 + looplist_count(list);
        looplist_append(l, &list);
    }
    looplist_sort_by_kind(&list);
    std::vector<int> got;
    for (zloop* l = list; l != nullptr; l = l->next) got.push_back(l->kind * 100 + l->order);
    EXPECT_EQ(got, (std::vector<int>{222, 331, 110, 113}));
    looplist_free(&list);
}

TEST(LoopsBuild, TooManyCrossingsRefusesAndKeepsTheTreeInModeThree)
{
    state_scope state;
    // 101 horizontal and 100 vertical lines cross 10100 times.
    auto grid = [] {
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (int i = 0; i < 101; ++i) itemlist_append_tail(line(-1, i * 0.5f, 51, i * 0.5f), &head, &tail);
        for (int i = 0; i < 100; ++i) itemlist_append_tail(line(i * 0.5f + 0.25f, -1, i * 0.5f + 0.25f, 51), &head, &tail);
        return head;
    };
    {
        zitemtree* tree = tree_over(grid());
        built r;
        build(3, 0.005f, &tree, &r);
        EXPECT_TRUE(msgcode_is("UILSPA"));
        EXPECT_EQ(r.loops, nullptr);
        ASSERT_NE(tree, nullptr);
        zitem* list = nullptr;
        section_item_list(tree, &list);
        int n = 0;
        for (zitem* it = list; it != nullptr; it = it->link) {
            ++n;
            EXPECT_LT(it->type, 30000);
            EXPECT_NEAR(item_length(it), 52.0f, 1e-3f);
        }
        EXPECT_EQ(n, 201);   // nothing cut: the crossings are counted first
        itemtree_free(&tree);
    }
    msgcode_clear();
    {
        zitemtree* tree = tree_over(grid());
        built r;
        build(5, 0.005f, &tree, &r);
        EXPECT_TRUE(msgcode_is("UILSPA"));
        EXPECT_EQ(tree, nullptr);
    }
    msgcode_clear();
    {   // A grid of 70 rows and 71 columns, each line ending on the border,
        // meets itself 4970 times (each pair counted both ways, 9940):
        // under the limit, so every meeting is cut (the split's own count,
        // which also counts cut pieces meeting again, would have stopped
        // it) and the border becomes the one outline, cut at every line.
        zitem* head = nullptr;
        zitem* tail = nullptr;
        for (int i = 0; i < 70; ++i) itemlist_append_tail(line(0, i * 0.5f, 35, i * 0.5f), &head, &tail);
        for (int i = 0; i < 71; ++i) itemlist_append_tail(line(i * 0.5f, 0, i * 0.5f, 34.5f), &head, &tail);
        zitemtree* tree = tree_over(head);
        built r;
        build(3, 0.005f, &tree, &r);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_EQ(r.count, 1);
        if (r.loops != nullptr) {
            EXPECT_NEAR(path_signed_area(r.loops->items), 35.0 * 34.5, 1e-2);
            EXPECT_EQ(itemlist_count(r.loops->items), 2 * 70 + 2 * 69);
        }
        itemtree_free(&tree);
    }
}

TEST(LoopsBuild, ModesTenAndElevenSeparateOpenAndConnected)
{
    state_scope state;
    zitem* items = square(0, 0, 4, 4);
    itemlist_concat(chain({line(10, 0, 12, 0), line(12, 0, 12, 3)}), &items);
    zitemtree* tree = tree_over(items);
    {
        built r;
        build(10, 0.005f, &tree, &r);
        EXPECT_EQ(r.kinds(), std::vector<uint16_t>{LOOP_OPEN});
        EXPECT_EQ(itemlist_count(r.loops->items), 2);
        EXPECT_FALSE(itemtree_is_empty(tree));   // mode 10 works on a copy
    }
    {
        built r;
        build(11, 0.005f, &tree, &r);
        EXPECT_EQ(r.count, 2);
    }
    itemtree_free(&tree);
}

TEST(LoopNest, OutlineAndHoleWithoutBridging)
{
    state_scope state;
    zloop* list = nullptr;
    for (zitem* c : {square(4, 4, 6, 6), square(0, 0, 10, 10, false), square(20, 0, 21, 1)}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c;
        l->tree = loop_tree_build(c);
        looplist_append(l, &list);
    }
    int16_t count = 3;
    looplist_nest(false, &list, &count);
    ASSERT_EQ(looplist_count(list), 3);
    // The outlines in the reverse order of their choice, then the hole.
    EXPECT_EQ(list->kind, LOOP_CCW);
    EXPECT_NEAR(path_signed_area(list->items), 100.0, 1e-3);
    EXPECT_EQ(list->next->kind, LOOP_CCW);
    EXPECT_NEAR(path_signed_area(list->next->items), 1.0, 1e-3);
    zloop* hole = list->next->next;
    EXPECT_EQ(hole->kind, LOOP_CW);
    EXPECT_NEAR(path_signed_area(hole->items), -4.0, 1e-3);
    EXPECT_EQ(hole->order, 1000 * 4);
    EXPECT_EQ(count, 4);
    looplist_free(&list);
}

TEST(LoopNest, IslandInAHoleIsAnOutline)
{
    state_scope state;
    zloop* list = nullptr;
    for (zitem* c : {square(0, 0, 10, 10), square(2, 2, 8, 8), square(4, 4, 6, 6)}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c;
        l->tree = loop_tree_build(c);
        looplist_append(l, &list);
    }
    int16_t count = 0;
    looplist_nest(false, &list, &count);
    std::vector<double> areas;
    for (zloop* l = list; l != nullptr; l = l->next) areas.push_back(path_signed_area(l->items));
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_NEAR(areas[0], 4.0, 1e-3);     // the island, chosen second, comes first
    EXPECT_NEAR(areas[1], 100.0, 1e-3);
    EXPECT_NEAR(areas[2], -36.0, 1e-3);
    looplist_free(&list);
}

TEST(LoopNest, BridgedHoleJoinsIntoOneClosedPath)
{
    state_scope state;
    zloop* list = nullptr;
    for (zitem* c : {square(0, 0, 10, 10), square(3, 3, 5, 5)}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c;
        l->tree = loop_tree_build(c);
        l->group = 1000;
        looplist_append(l, &list);
    }
    int16_t count = 0;
    looplist_nest_joined(&list, &count);
    ASSERT_EQ(looplist_count(list), 1);
    EXPECT_TRUE(closed_chain(list->items));
    EXPECT_NEAR(path_signed_area(list->items), 96.0, 1e-2);
    looplist_free(&list);
}

// The ray from the hole's rightmost point meets the outline where its first
// item, a long arc, starts: the bridge moves 0.1 along the arc rather than
// to the arc's middle, and the joined path keeps the area.
TEST(LoopNest, BridgeAtTheStartOfTheFirstItemMovesAlongItByATenth)
{
    state_scope state;
    zloop* list = nullptr;
    const float pi2 = 1.57079633f;
    zitem* outline = chain({arc(0, 0, 10, 0, pi2), line(0, 10, -10, 10), line(-10, 10, -10, -10),
                            line(-10, -10, 10, -10), line(10, -10, 10, 0)});
    zitem* hole = polyline({{5, 0}, {4, 1}, {3, 0}, {4, -1}}, true);
    for (zitem* c : {outline, hole}) {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = c;
        l->tree = loop_tree_build(c);
        l->group = 1000;
        looplist_append(l, &list);
    }
    const double area = path_signed_area(outline) - std::fabs(path_signed_area(hole));
    int16_t count = 0;
    looplist_nest(true, &list, &count);
    std::vector<std::pair<zcoord_tag, zcoord_tag>> bridges;
    for (zloop* l = list; l != nullptr; l = l->next)
        for (zitem* it = l->items; it != nullptr; it = it->link)
            if (it->type == 99) bridges.push_back({item_start_point_val(it), item_end_point_val(it)});
    ASSERT_EQ(bridges.size(), 2u);
    // The bridge's outline end lies on the circle, 0.1 along from (10, 0).
    const zcoord_tag q = bridges[0].first;
    EXPECT_NEAR(q.x, 10.0f * std::cos(0.01f), 1e-3);
    EXPECT_NEAR(q.y, 10.0f * std::sin(0.01f), 1e-3);
    looplist_join_groups(list);
    ASSERT_EQ(looplist_count(list), 1);
    EXPECT_TRUE(closed_chain(list->items));
    EXPECT_NEAR(path_signed_area(list->items), area, 1e-2);
    looplist_free(&list);
}

namespace {

// A drawing with a bit of everything the chain collection meets: an outline
// with a hole, a line across it, a dangling line short of the outline, a
// circle of two arcs, a loop with a bezier side, a bridge line of code 99,
// a line marked as cut, two lines on one line number and a text. Layout 0
// keeps all in one section; 1 puts them into two named sections below (of
// classes 1500 and 20); 2 gives the outer section class 1200.
zitemtree* mixed_drawing(int layout)
{
    zitem* a = square(0, 0, 20, 10);
    itemlist_concat(square(4, 2, 8, 6, false), &a);
    itemlist_concat(chain({line(12, 0, 12, 10), line(15, 5, 19.8f, 5)}), &a);
    itemlist_concat(chain({arc(40, 5, 3, 0, 3.14159265f), arc(40, 5, 3, 3.14159265f, 3.14159265f)}), &a);
    itemlist_concat(chain({line(50, 0, 56, 0), line(56, 0, 56, 6), bezier({56, 6}, {54, 8}, {52, 8}, {50, 6}),
                           line(50, 6, 50, 0)}),
                    &a);
    zitem* b = chain({line(60, 0, 66, 0, 99, 0), line(66, 0, 66, 4, static_cast<int16_t>(1 + 30000)),
                      line(66, 4, 60, 4), line(60, 4, 60, 0)});
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    itemlist_concat(text, &b);
    zitemtree* root = section_node_new("");
    auto put = [](zitem* list, zitemtree* into) {
        int16_t line = 100;
        for (zitem* it = list; it != nullptr;) {
            zitem* next = it->link;
            it->link = nullptr;
            it->line = line;
            if (next != nullptr && next->kind != TPLOTTEXT && line % 3 != 0) ++line;   // some twins
            line = static_cast<int16_t>(line + 1);
            itemtree_insert_item(nullptr, &it, into);
            it = next;
        }
    };
    if (layout == 1) {
        zitemtree* s1 = section_node_new("");
        section_name_insert(s1, "P1", 100, root);
        s1->header->sclass = 1500;
        zitemtree* s2 = section_node_new("");
        section_name_insert(s2, "P2", 200, root);
        s2->header->sclass = 20;
        put(a, s1);
        put(b, s2);
    } else {
        itemlist_concat(b, &a);
        put(a, root);
        if (layout == 2) root->header->sclass = 1200;
    }
    return root;
}

std::string item_text(const zitem* it)
{
    const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d/%d/%d/%d %.6g,%.6g-%.6g,%.6g %.6g;", it->kind, it->line, it->type,
                  it->pointage, s.x, s.y, e.x, e.y, it->kind == TLINE ? item_as_line(it)->seg.radius : 0.0f);
    return buf;
}

// Everything a run of the builder gives, as text.
std::string outcome(const built& r, const zitemtree* tree)
{
    std::string out = std::to_string(r.count) + " " + std::to_string(r.stroke) + " " + std::to_string(r.open) + " " +
                      std::to_string(r.a) + " " + std::to_string(r.b) + "\nrest:";
    for (const zitem* it = r.rest; it != nullptr; it = it->link) out += item_text(it);
    for (const zloop* l = r.loops; l != nullptr; l = l->next) {
        out += "\nloop " + std::to_string(l->kind) + " " + std::to_string(l->group) + " " + std::to_string(l->order) +
               " " + std::to_string(l->stroke) + " " + std::to_string(l->tree != nullptr) + ":";
        for (const zitem* it = l->items; it != nullptr; it = it->link) out += item_text(it);
    }
    out += "\ntree: ";
    out += tree == nullptr ? "none" : itemtree_is_empty(tree) ? "empty" : "kept";
    out += " ";
    out += std::string(zstate->msgcode.data(), 6);
    return out;
}

}  // namespace

// The builder takes the items of the section it consumes instead of copying
// them; every mode gives what the copies give, on one section, on named
// sections below it, with a group class on the section itself, and with a
// message code already set.
TEST(LoopsBuild, TakenItemsGiveWhatCopiesGive)
{
    state_scope state;
    for (int layout = 0; layout < 3; ++layout)
        for (int16_t mode = 0; mode <= 12; ++mode)
            for (bool code_set : {false, true}) {
                if (code_set && mode != 7) continue;
                std::string got[2];
                for (int take = 0; take < 2; ++take) {
                    loops_build_takeover_allow(take == 1);
                    msgcode_clear();
                    if (code_set) msgcode_set("UILSPA");
                    zitemtree* tree = mixed_drawing(layout);
                    built r;
                    build(mode, 0.5f, &tree, &r);
                    got[take] = outcome(r, tree);
                    itemtree_free(&tree);
                }
                loops_build_takeover_allow(true);
                EXPECT_EQ(got[1], got[0]) << "layout " << layout << " mode " << mode << " code " << code_set;
                if (!code_set && mode != 4 && mode != 5 && mode != 6) {
                    EXPECT_NE(got[0].find("loop"), std::string::npos) << "layout " << layout << " mode " << mode;
                }
            }
    msgcode_clear();
}

// The builder keeps its collection arrays from one build to the next: a small
// drawing built after a larger one gives what it gave before it.
TEST(LoopsBuild, BuildAfterALargerOneGivesTheSameLoops)
{
    state_scope state;
    std::string first, again;
    for (std::string* out : {&first, &again}) {
        zitemtree* tree = mixed_drawing(1);
        built r;
        build(0, 0.5f, &tree, &r);
        *out = outcome(r, tree);
        itemtree_free(&tree);
        if (out == &again) break;
        zitem* many = nullptr;
        for (int k = 0; k < 500; ++k)
            itemlist_concat(square(static_cast<float>(k % 25) * 6, static_cast<float>(k / 25) * 6,
                                   static_cast<float>(k % 25) * 6 + 4, static_cast<float>(k / 25) * 6 + 4),
                            &many);
        zitemtree* big = tree_over(many);
        built b;
        build(7, 0.005f, &big, &b);
        EXPECT_EQ(b.count, 500);
        itemtree_free(&big);
    }
    EXPECT_EQ(again, first);
}
