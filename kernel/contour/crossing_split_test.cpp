// Tests of crossing splits: crossing lines, touching ends, arcs crossed
// twice, unmarked high types, a tree split against itself, collinear
// overlaps, the crossing-point limit, the typed and the fold splits.

#include "kernel/contour/crossing_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace contour_test;

namespace {

constexpr float pi = 3.1415927f;

}  // namespace

TEST(CrossingSplit, CrossingLinesGiveFourPiecesTheFirstOfEachMarked)
{
    tree_holder a{tree_over(chain({line(0, 0, 10, 10, 5)}))};
    tree_holder b{tree_over(chain({line(0, 10, 10, 0, 2800)}))};
    itemtree_split_crossings(a.tree, b.tree);
    const auto pa = tree_items(a.tree);
    const auto pb = tree_items(b.tree);
    ASSERT_EQ(pa.size(), 2u);
    ASSERT_EQ(pb.size(), 2u);
    EXPECT_NEAR(pa[0].x1, 5.0f, 1e-4);
    EXPECT_NEAR(pa[1].x0, 5.0f, 1e-4);
    EXPECT_EQ(pa[0].type, 30005);
    EXPECT_EQ(pa[1].type, 5);
    EXPECT_EQ(pb[0].type, 2800);   // too high a type to be marked
    EXPECT_EQ(pb[1].type, 2800);
    EXPECT_NEAR(pb[0].y1, 5.0f, 1e-4);
}

TEST(CrossingSplit, TouchingEndsAreNotCut)
{
    tree_holder a{tree_over(chain({line(0, 0, 10, 0)}))};
    tree_holder b{tree_over(chain({line(10, 0.003f, 10, 10), line(5, 0, 5, 10)}))};
    itemtree_split_crossings(a.tree, b.tree);
    EXPECT_EQ(tree_items(a.tree).size(), 2u);   // cut at x = 5 only
    EXPECT_EQ(tree_items(b.tree).size(), 2u);
}

TEST(CrossingSplit, ArcCrossedTwiceBecomesThreeArcs)
{
    tree_holder a{tree_over(chain({arc(0, 0, 5, 0, pi)}))};
    tree_holder b{tree_over(chain({line(-10, 3, 10, 3)}))};
    itemtree_split_crossings(a.tree, b.tree);
    zitem* list = nullptr;
    section_item_list(a.tree, &list);
    ASSERT_EQ(itemlist_count(list), 3);
    float total = 0.0f;
    for (zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_NEAR(s.radius, 5.0f, 1e-4);
        EXPECT_NEAR(s.centre.x, 0.0f, 1e-4);
        EXPECT_NEAR(s.centre.y, 0.0f, 1e-4);
        EXPECT_NEAR(point_dist(s.start.x, s.start.y, 0, 0), 5.0f, 1e-3);
        total += s.length;
        if (it->link != nullptr) {
            const zcoord_tag e = item_start_point_val(it->link);
            EXPECT_TRUE(point_same(&s.end, &e));
            EXPECT_NEAR(s.end.y, 3.0f, 1e-3);
        }
    }
    EXPECT_NEAR(total, 5.0f * pi, 1e-3);
    EXPECT_EQ(tree_items(b.tree).size(), 3u);
}

TEST(CrossingSplit, TreeAgainstItselfCutsEveryCrossingOnce)
{
    // A hash sign: two horizontal and two vertical lines, four crossings.
    tree_holder t{tree_over(chain({line(0, 3, 10, 3), line(0, 6, 10, 6), line(3, 0, 3, 10), line(6, 0, 6, 10)}))};
    itemtree_split_crossings(t.tree, t.tree);
    const auto p = tree_items(t.tree);
    EXPECT_EQ(p.size(), 12u);
    float total = 0.0f;
    for (const item_ends& q : p) {
        const float len = std::hypot(q.x1 - q.x0, q.y1 - q.y0);
        EXPECT_TRUE(std::fabs(len - 3.0f) < 1e-4f || std::fabs(len - 4.0f) < 1e-4f) << len;
        total += len;
    }
    EXPECT_NEAR(total, 40.0f, 1e-3);
    // Nothing is cut twice: splitting again changes nothing.
    itemtree_split_crossings(t.tree, t.tree);
    EXPECT_EQ(tree_items(t.tree).size(), 12u);
}

TEST(CrossingSplit, CountingSplitsAndCollinearOverlaps)
{
    tree_holder a{tree_over(chain({line(0, 0, 10, 0)}))};
    tree_holder b{tree_over(chain({line(5, 0, 15, 0)}))};
    itemtree_split_crossings_overlap(100, a.tree, b.tree);
    const auto pa = tree_items(a.tree);
    const auto pb = tree_items(b.tree);
    ASSERT_EQ(pa.size(), 2u);
    ASSERT_EQ(pb.size(), 2u);
    EXPECT_NEAR(pa[0].x1, 5.0f, 1e-4);
    EXPECT_NEAR(pb[0].x1, 10.0f, 1e-4);
    // The counting split stops at its limit.
    tree_holder h{tree_over(chain({line(0, 0, 10, 0)}))};
    tree_holder v{tree_over(chain({line(1, -1, 1, 1), line(2, -1, 2, 1), line(3, -1, 3, 1), line(4, -1, 4, 1)}))};
    EXPECT_EQ(itemtree_split_crossings_max(2, h.tree, v.tree), 2);
    EXPECT_EQ(tree_items(v.tree).size(), 6u);
}

TEST(CrossingSplit, CrossingPointsStayWithinTheLimit)
{
    // A line crossing many lines: one pair brings one point; the collection
    // stops after the count passes limit - 3.
    zitem* many = nullptr;
    for (int i = 0; i < 20; ++i) itemlist_concat(chain({line(i + 0.5f, -1, i + 0.5f, 1)}), &many);
    tree_holder a{tree_over(chain({line(0, 0, 25, 0)}))};
    tree_holder b{tree_over(many)};
    zcoord_tag pts[10];
    int count = 0;
    itemtree_crossing_points(10, geom_tol, a.tree, b.tree, &count, pts);
    EXPECT_EQ(count, 8);
    // Arcs crossing a bezier many times never write past the limit.
    tree_holder wave{tree_over(chain({bezier({0, 0}, {3, 20}, {6, -20}, {9, 0})}))};
    zitem* rows = nullptr;
    for (int i = 0; i < 6; ++i) itemlist_concat(chain({line(-1, -2.0f + i * 0.8f, 10, -2.0f + i * 0.8f)}), &rows);
    tree_holder r{tree_over(rows)};
    zcoord_tag few[5];
    count = 0;
    itemtree_crossing_points(5, geom_tol, wave.tree, r.tree, &count, few);
    EXPECT_LE(count, 5);
    EXPECT_GE(count, 3);
    EXPECT_EQ(tree_items(wave.tree).size(), 1u);
}

TEST(CrossingSplit, TypedAndFoldSplits)
{
    tree_holder a{tree_over(chain({line(0, 5, 10, 5, 1)}))};
    tree_holder b{tree_over(chain({line(5, 0, 5, 10, 1), line(7, 0, 7, 10, 3)}))};
    itemtree_split_crossings_typed(a.tree, b.tree, geom_tol, 2);
    EXPECT_EQ(tree_items(a.tree).size(), 1u);   // only the B items are split
    const auto pb = tree_items(b.tree);
    ASSERT_EQ(pb.size(), 3u);                  // the type-3 line is not taken
    zitem* list = nullptr;
    section_item_list(b.tree, &list);
    EXPECT_EQ(list->pointage, 2);
    EXPECT_EQ(list->type, 1);
    // Fold crossings: a cut line crossing a crease (type 2) is split, two cut lines are not.
    tree_holder c{tree_over(chain({line(0, 5, 10, 5, 1)}))};
    tree_holder d{tree_over(chain({line(3, 0, 3, 10, 2), line(6, 0, 6, 10, 1)}))};
    itemtree_split_fold_crossings(nullptr, c.tree, d.tree);
    EXPECT_EQ(tree_items(c.tree).size(), 2u);
    EXPECT_EQ(tree_items(d.tree).size(), 3u);
    const auto pc = tree_items(c.tree);
    EXPECT_EQ(pc[0].type, 1);                  // fold splits do not mark
}

// Long slanted lines over a field of small squares, some crossed, some passed
// within the tolerance of a corner, most passed far off: each line is cut at
// every point where a test of the line with each square's side alone finds a
// crossing, and nowhere else.
TEST(CrossingSplit, SlantedLinesOverManySmallSquaresAreCutAtEveryCrossing)
{
    zitem* squares = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            const float x = 3.0f + 8.0f * i + 0.3f * static_cast<float>(j % 3);
            const float y = 2.0f + 8.0f * j;
            for (zitem* side : {line(x, y, x + 1, y), line(x + 1, y, x + 1, y + 1), line(x + 1, y + 1, x, y + 1),
                                line(x, y + 1, x, y)})
                itemlist_append_tail(side, &squares, &tail);
        }
    std::vector<zitem*> slants;
    for (int k = 0; k < 9; ++k) {
        const float c = -40.0f + 11.3f * static_cast<float>(k);
        slants.push_back(line(0, c, 100, c + 83.0f));
    }
    // Passes the corner (4, 3) of the first square at 0.003.
    slants.push_back(line(0, 7.003f, 8, -0.997f));
    for (size_t k = 0; k < slants.size(); ++k) {
        std::vector<zcoord_tag> want;
        for (const zitem* q = squares; q != nullptr; q = q->link) {
            zisectresult res[isect_result_max];
            int16_t n = 0;
            item_intersect_tol(slants[k], q, geom_tol, &n, res);
            for (int i = 0; i < n; ++i) want.push_back(zcoord_tag{res[i].x, res[i].y});
        }
        tree_holder a{tree_over(slants[k])};
        tree_holder b{tree_over(itemlist_copy(squares))};
        itemtree_split_crossings(a.tree, b.tree);
        const auto pieces = tree_items(a.tree);
        auto near = [](const zcoord_tag& p, float x, float y) { return point_dist(p.x, p.y, x, y) < 0.01f; };
        for (const zcoord_tag& p : want) {
            bool cut = false;
            for (size_t i = 1; i < pieces.size(); ++i) cut = cut || near(p, pieces[i].x0, pieces[i].y0);
            EXPECT_TRUE(cut) << "line " << k << " not cut at " << p.x << "," << p.y;
        }
        for (size_t i = 1; i < pieces.size(); ++i) {
            bool found = false;
            for (const zcoord_tag& p : want) found = found || near(p, pieces[i].x0, pieces[i].y0);
            EXPECT_TRUE(found) << "line " << k << " cut at " << pieces[i].x0 << "," << pieces[i].y0;
        }
        if (k < 9) { EXPECT_GT(want.size(), 0u) << k; }
    }
    EXPECT_FALSE(slants.empty());
    itemlist_free(&squares);
}
