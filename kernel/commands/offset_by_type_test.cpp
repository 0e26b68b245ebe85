// Offset by line type on a 10 x 10 square: unmarked chains stay, marked
// edges move by their type's distance and the corners close up.

#include "kernel/commands/offset_by_type.h"

#include <gtest/gtest.h>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/item_measure.h"

namespace {

using contour_test::line;

// Counter-clockwise square; each edge gets its line type and pointage.
zitem* square(const int16_t (&types)[4], const int16_t (&marks)[4])
{
    const zcoord_tag c[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < 4; i++) {
        const zcoord_tag& a = c[i];
        const zcoord_tag& b = c[(i + 1) % 4];
        itemlist_append_tail(line(a.x, a.y, b.x, b.y, types[i], marks[i]), &head, &tail);
    }
    return head;
}

zsize_tag box(const zitem* chain)
{
    zsize_tag b{1e9f, -1e9f, 1e9f, -1e9f};
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        for (const zcoord_tag& p : {s, e}) {
            b.xmin = std::fmin(b.xmin, p.x);
            b.xmax = std::fmax(b.xmax, p.x);
            b.ymin = std::fmin(b.ymin, p.y);
            b.ymax = std::fmax(b.ymax, p.y);
        }
    }
    return b;
}

bool closed_without_gaps(const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link) {
        const zitem* next = it->link ? it->link : chain;
        zcoord_tag e = item_end_point_val(it), s = item_start_point_val(next);
        if (std::fabs(e.x - s.x) > 0.005f || std::fabs(e.y - s.y) > 0.005f)
            return false;
    }
    return true;
}

TEST(OffsetByType, AnUnmarkedChainComesBackUnchanged)
{
    zitem* c = square({1, 2, 1, 2}, {0, 0, 0, 0});
    zitem* before = c;
    chain_offset_by_type(3, 5, 1, 0, &c);
    EXPECT_EQ(c, before);
    EXPECT_EQ(itemlist_count(c), 4);
    EXPECT_NEAR(path_signed_area(c), 100.0, 1e-3);
    itemlist_free(&c);
}

// The moved edges and the box they give. Convex corners are closed by
// running the edges on to their crossing; an edge moved inward crosses its
// neighbours and both are cut there.
struct boxcase {
    const char* what;
    int16_t types[4];     // bottom, right, top, left
    int16_t marks[4];
    float base, cut, other;
    float xmin, xmax, ymin, ymax;
};

TEST(OffsetByType, MarkedEdgesMoveByTheirTypeAndTheCornersClose)
{
    const boxcase cases[] = {
        {"cut bottom out by 2", {1, 2, 2, 2}, {1, 0, 0, 0}, 0, 2, 0, 0, 10, -2, 10},
        {"cut bottom in by 2 (cut at the crossings)", {1, 2, 2, 2}, {1, 0, 0, 0}, 0, -2, 0, 0, 10, 2, 10},
        {"cut bottom 2, other right 1", {1, 2, 2, 2}, {1, 1, 0, 0}, 0, 2, 1, 0, 11, -2, 10},
        {"base 3: cut at 5, other at 1 from a chain 3 out", {1, 2, 14, 14}, {1, 1, 0, 0}, 3, 5, 1, 0, 8, -2, 10},
        {"every edge marked", {1, 1, 1, 1}, {1, 1, 1, 1}, 0, 1, 0, -1, 11, -1, 11},
    };
    for (const boxcase& k : cases) {
        SCOPED_TRACE(k.what);
        zitem* c = square(k.types, k.marks);
        chain_offset_by_type(k.base, k.cut, k.other, 0, &c);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(closed_without_gaps(c));
        zsize_tag b = box(c);
        EXPECT_NEAR(b.xmin, k.xmin, 0.01);
        EXPECT_NEAR(b.xmax, k.xmax, 0.01);
        EXPECT_NEAR(b.ymin, k.ymin, 0.01);
        EXPECT_NEAR(b.ymax, k.ymax, 0.01);
        EXPECT_NEAR(path_signed_area(c), (k.xmax - k.xmin) * (k.ymax - k.ymin), 0.05);
        itemlist_free(&c);
    }
}

TEST(OffsetByType, VarnishEdgesTakeTheVarnishDistance)
{
    zitem* c = square({85, 2, 2, 2}, {1, 0, 0, 0});
    chain_offset_by_type(0, 5, 5, -1.5f, &c);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(box(c).ymin, 1.5, 0.01);
    EXPECT_NEAR(path_signed_area(c), 85.0, 0.05);
    itemlist_free(&c);
}

}  // namespace
