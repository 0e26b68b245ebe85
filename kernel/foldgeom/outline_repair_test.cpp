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
using contour_test::chain;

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

TEST(FoldLinesMergeWithOutline, AShortCutGapBetweenTearJoinsBecomesAConnector)
{
    // The fold chain runs along the bottom of a face whose outline dips
    // into a notch from x = 4 to x = 4 + gap; the chain's piece over the
    // notch is the candidate.
    struct zcase {
        const char* what;
        float gap;
        int16_t piece_type;
        bool join_left, join_right;   // code-205 items at the piece's ends
        int16_t want;
    };
    const zcase cases[] = {
        {"short cut between tear joins", 0.6f, 1, true, true, 105},
        {"one end without a tear join", 0.6f, 1, true, false, 1},
        {"a tenth of the chain or longer", 1.0f, 1, true, true, 1},
        {"not a cut", 0.6f, 2, true, true, 2},
    };
    for (const zcase& c : cases) {
        const float b = 4 + c.gap;
        zitem* folds = chain({line(0, 0, 4, 0, 2), line(4, 0, b, 0, c.piece_type), line(b, 0, 10, 0, 2)});
        zitem* outline = polyline({{0, 0.01f}, {4, 0.01f}, {4, -1}, {b, -1}, {b, 0.01f}, {10, 0.01f}, {10, 5}, {0, 5}},
                                  true);
        zcontour* tears = nullptr;
        if (c.join_left)
            tears = contours_of({line(4, 0, 4, 3, 205)});
        if (c.join_right)
            contourlist_append(contours_of({line(b, 0, b, 3, 205)}), &tears);
        fold_lines_merge_with_outline(outline, &folds, tears);
        ASSERT_EQ(itemlist_count(folds), 3) << c.what;
        EXPECT_EQ(folds->link->type, c.want) << c.what;
        EXPECT_EQ(folds->type, 2) << c.what;
        itemlist_free(&folds);
        itemlist_free(&outline);
        contourlist_free(&tears);
    }
}

TEST(FoldLinesMergeWithOutline, AClosedChainStartsAtItsLongestFoldLine)
{
    zitem* folds = chain({line(0, 0, 10, 0, 1), line(10, 0, 10, 3, 2), line(10, 3, 0, 3, 2), line(0, 3, 0, 0, 1)});
    zitem* outline = polyline({{20, 20}, {21, 20}, {21, 21}}, false);
    fold_lines_merge_with_outline(outline, &folds, nullptr);
    ASSERT_EQ(itemlist_count(folds), 4);
    EXPECT_FLOAT_EQ(item_start_point_val(folds).x, 10);
    EXPECT_FLOAT_EQ(item_start_point_val(folds).y, 3);
    EXPECT_FLOAT_EQ(item_end_point_val(folds->link->link->link).y, 3);
    // An outline of one item leaves the chain as it is.
    zitem* one = line(20, 20, 21, 20);
    zitem* head = folds->link;
    fold_lines_merge_with_outline(one, &folds, nullptr);
    EXPECT_EQ(folds->link, head);
    itemlist_free(&one);
    itemlist_free(&folds);
    itemlist_free(&outline);
}

TEST(ChainRegroupOnContours, PiecesTakeTheEndsOfAStraightContourAlongThem)
{
    // An L of creases: the bottom leg (10 long) has a cut contour along it
    // whose ends lie 0.3 beyond and before the leg's ends.
    zitem* creases = chain({line(0, 0, 10, 0, 2), line(10, 0, 10, 5, 2)});
    zcontour* cuts = contours_of({line(-0.3f, 0.1f, 9.7f, 0.1f)});
    zcontour* out = chain_regroup_on_contours(nullptr, creases, cuts);
    ASSERT_EQ(contourlist_count(out), 2);   // split at the corner
    bool moved = false;
    for (const zcontour* c = out; c; c = c->next) {
        const zcoord_tag s = item_start_point_val(c->items);
        if (std::fabs(s.y - 0.1f) < 1e-4 || std::fabs(item_end_point_val(c->items).y - 0.1f) < 1e-4)
            moved = true;
    }
    EXPECT_TRUE(moved);
    // A bent contour does not count as running along a piece.
    zitem* again = chain({line(0, 0, 10, 0, 2)});
    zcontour* bent = contours_of({polyline({{0, 0.1f}, {5, 2}, {10, 0.1f}}, false)});
    zcontour* kept = chain_regroup_on_contours(nullptr, again, bent);
    ASSERT_EQ(contourlist_count(kept), 1);
    EXPECT_FLOAT_EQ(item_start_point_val(kept->items).y, 0);
    contourlist_free(&out);
    contourlist_free(&cuts);
    contourlist_free(&kept);
    contourlist_free(&bent);
}

}  // namespace

namespace {

TEST(ContourLargestByBox, TheLargestBoxIsTakenOutTheFirstOnATie)
{
    // A long straight run has no box area; a short diagonal beats it; of two
    // equal squares the first is taken.
    zcontour* list = contours_of({line(0, 0, 100, 0), line(0, 0, 3, 3), polyline({{10, 10}, {14, 10}, {14, 14}}, false),
                                  polyline({{20, 20}, {24, 20}, {24, 24}}, false)});
    zcontour* got = contour_largest_by_box(&list);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->next, nullptr);
    EXPECT_FLOAT_EQ(item_start_point_val(got->items).x, 10.0f);
    EXPECT_EQ(contourlist_count(list), 3);
    contourlist_free(&got);
    zcontour* none = nullptr;
    EXPECT_EQ(contour_largest_by_box(&none), nullptr);
    contourlist_free(&list);
}

}  // namespace
