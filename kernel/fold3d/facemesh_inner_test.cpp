// Tests of the inner cut lines and slits of a face mesh: chains cut to the
// plain contours, the loops around them and the contours filling them, the
// bridge points of the loops, the outer vertex of a slit-joined hole and the
// long cut bands cut in two.

#include "kernel/fold3d/facemesh_inner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class FacemeshInnerTest : public Fold3dTest {
protected:
    void TearDown() override
    {
        contourlist_free(&contours_);
        contourlist_free(&chains_);
        contourlist_free(&extra_);
        looplist_free(&loops_);
        looplist_free(&holes_);
        itemlist_free(&items_);
        Fold3dTest::TearDown();
    }
    static zcontour* contour_of(zitem* items, int kind, zcontour** list)
    {
        zcontour* c = contour_new();
        c->items = items;
        c->kind = static_cast<int16_t>(kind);
        itemlist_extent(items, &c->box);
        contourlist_append(c, list);
        return c;
    }
    zloop* hole(zitem* items)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        looplist_append(l, &holes_);
        return l;
    }
    static bool has_point(const zitem* list, float x, float y)
    {
        for (const zitem* it = list; it; it = it->link) {
            const zcoord_tag s = item_start_point_val(it);
            const zcoord_tag e = item_end_point_val(it);
            if (std::hypot(s.x - x, s.y - y) < 1e-3 || std::hypot(e.x - x, e.y - y) < 1e-3)
                return true;
        }
        return false;
    }

    zcontour* contours_ = nullptr;
    zcontour* chains_ = nullptr;
    zcontour* extra_ = nullptr;
    zloop* loops_ = nullptr;
    zloop* holes_ = nullptr;
    zitem* items_ = nullptr;
};

TEST_F(FacemeshInnerTest, ChainsKeepTheirPartsInsidePlainContoursAndOutsideHoles)
{
    contour_of(rect(0, 0, 20, 10), 0, &contours_);
    contour_of(rect(0, 10, 20, 2, 2), 2, &contours_);
    hole(rect(8, 4, 4, 2));
    // Through the hole and out of the face; a second chain lies in the band.
    zitem* a = line_item(2, 5, 25, 5);
    contour_of(a, 0, &chains_);
    contour_of(line_item(2, 11, 18, 11), 0, &chains_);
    inner_lines_cut_contours(nullptr, contours_, holes_, &chains_);
    ASSERT_EQ(contourlist_count(chains_), 2);
    const zcontour* c = chains_;
    EXPECT_NEAR(item_start_point_val(c->items).x, 2, 1e-4);
    EXPECT_NEAR(item_end_point_val(c->items).x, 8, 1e-4);
    EXPECT_NEAR(item_start_point_val(c->next->items).x, 12, 1e-4);
    EXPECT_NEAR(item_end_point_val(c->next->items).x, 20, 1e-4);
}

TEST_F(FacemeshInnerTest, ALoopAroundAChainIsFilledByTwoContoursThroughItsVertices)
{
    zitem* chain = line_item(2, 2, 10, 2);
    itemlist_append(&chain, line_item(10, 2, 10, 8));
    contour_of(chain, 0, &chains_);
    zitem* closed = rect(20, 20, 4, 4);
    contour_of(closed, 0, &chains_);
    loops_ = inner_lines_loops(nullptr, 1, &chains_, &extra_);
    ASSERT_EQ(looplist_count(loops_), 1);  // the closed chain gets none
    ASSERT_EQ(contourlist_count(extra_), 2);
    const double loop_area = path_signed_area(loops_->items);
    EXPECT_GT(loop_area, 0.0);
    // Pointed at the chain's ends, w to each side at the corner (10, 2).
    EXPECT_NEAR(loop_area, inner_loop_half_width * 14, 1e-3);
    for (const zitem* it = loops_->items; it; it = it->link)
        EXPECT_EQ(it->type, 14);
    double sum = 0;
    for (const zcontour* c = extra_; c; c = c->next) {
        EXPECT_GT(path_signed_area(c->items), 0.0);
        EXPECT_EQ(c->kind, 0);
        sum += path_signed_area(c->items);
        EXPECT_TRUE(has_point(c->items, 2, 2));
        EXPECT_TRUE(has_point(c->items, 10, 2));
        EXPECT_TRUE(has_point(c->items, 10, 8));
    }
    EXPECT_NEAR(sum, loop_area, 1e-3);
}

TEST_F(FacemeshInnerTest, BridgePointsLieOnTheNearestHoleLeftOfALoop)
{
    zloop* inner = nullptr;
    loop_new(&inner);
    inner->items = rect(20, 4, 2, 2);
    looplist_append(inner, &loops_);
    zloop* right = hole(rect(25, 3, 4, 4));    // right of the loop
    zloop* far = hole(rect(-20, 3, 4, 4));     // beyond the ray's 30
    zloop* near = hole(rect(5, 3, 5, 6));      // crossed at x = 10
    zitem* points = inner_loops_bridge_points(loops_, holes_);
    ASSERT_EQ(itemlist_count(points), 1);
    EXPECT_NEAR(item_start_point_val(points).x, 10, 1e-4);
    EXPECT_NEAR(item_start_point_val(points).y, 4, 1e-4);
    EXPECT_EQ(itemlist_count(near->items), 5);
    EXPECT_TRUE(has_point(near->items, 10, 4));
    EXPECT_EQ(itemlist_count(right->items), 4);
    EXPECT_EQ(itemlist_count(far->items), 4);
    itemlist_free(&points);
}

TEST_F(FacemeshInnerTest, ASlitJoinedHoleGetsAnOuterVertexLeftOfIt)
{
    const float pts[][3] = {{0, 0, 1},  {20, 0, 1},  {20, 5, 99}, {15, 5, 1}, {15, 4, 1}, {12, 4, 1},
                            {12, 6, 1}, {15, 6, 1},  {15, 5, 99}, {20, 5, 1}, {20, 10, 1}, {0, 10, 1}};
    const int n = sizeof(pts) / sizeof(pts[0]);
    for (int i = 0; i < n; ++i) {
        const float* a = pts[i];
        const float* b = pts[(i + 1) % n];
        itemlist_append(&items_, line_item(a[0], a[1], b[0], b[1], static_cast<int>(a[2])));
    }
    zcontour* c = contour_of(items_, 0, &contours_);
    items_ = nullptr;
    contours_prepare_triangulation(contours_);
    EXPECT_EQ(itemlist_count(c->items), n + 1);
    EXPECT_TRUE(has_point(c->items, 0, 4));
    // A band's slits are left alone.
    c->kind = 2;
    contours_prepare_triangulation(contours_);
    EXPECT_EQ(itemlist_count(c->items), n + 1);
}

// A band (kind 5) whose long sides are drawn in halves is cut in two
// between the middles of its sides, and the cross line goes to the walls.
// Sides cut off the middle only count with a perforation item in the band;
// a band of four items, three halves or another kind stays whole.
TEST_F(FacemeshInnerTest, DoubledLineBandsAreCutBetweenTheirHalves)
{
    struct row {
        const char* what;
        float bottom_cut;   // where the bottom side is cut (the top at 100)
        int kind;
        int perforation;    // type of the first half of the top side
        bool whole_top;     // the top side one item
        bool third;         // the right side drawn in halves as well
        int pieces;
    };
    const row rows[] = {
        {"halves", 100, 5, 1, false, false, 2},
        {"off the middle", 60, 5, 1, false, false, 1},
        {"off the middle with a perforation", 60, 5, 105, false, false, 2},
        {"four items", 100, 5, 1, true, false, 1},
        {"three halves", 100, 5, 1, false, true, 1},
        {"not a band", 100, 2, 1, false, false, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        contourlist_free(&contours_);
        itemlist_free(&items_);
        zitem* band = nullptr;
        if (r.whole_top) {
            band = rect(0, 0, 200, 1);
        } else {
            itemlist_append(&band, line_item(0, 0, r.bottom_cut, 0));
            itemlist_append(&band, line_item(r.bottom_cut, 0, 200, 0));
            itemlist_append(&band, line_item(200, 0, 200, r.third ? 0.5f : 1));
            if (r.third)
                itemlist_append(&band, line_item(200, 0.5f, 200, 1));
            itemlist_append(&band, line_item(200, 1, 100, 1, r.perforation));
            itemlist_append(&band, line_item(100, 1, 0, 1));
            itemlist_append(&band, line_item(0, 1, 0, 0));
        }
        contour_of(band, r.kind, &contours_);
        cut_bands_split_long(contours_, &items_);
        ASSERT_EQ(contourlist_count(contours_), r.pieces);
        ASSERT_EQ(itemlist_count(items_), r.pieces - 1);
        if (r.pieces == 2) {
            EXPECT_NEAR(std::fabs(path_signed_area(contours_->items)) + std::fabs(path_signed_area(contours_->next->items)),
                        200, 1e-2);
            EXPECT_EQ(contours_->next->kind, 5);
            const zcoord_tag s = item_start_point_val(items_), e = item_end_point_val(items_);
            EXPECT_NEAR(std::fmin(s.x, e.x), std::fmin(r.bottom_cut, 100.0f), 1e-3);
            EXPECT_NEAR(std::fmax(s.x, e.x), std::fmax(r.bottom_cut, 100.0f), 1e-3);
            EXPECT_NEAR(std::fabs(s.y - e.y), 1, 1e-4);
        }
    }
}

}  // namespace
