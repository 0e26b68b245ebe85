// Tests of label places: the reference point of closed, open and gapped
// chains, and the label spot of roomy, narrow, tiny and empty sections.

#include "kernel/draw/label_spot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "kernel/core/item.h"
#include "kernel/geom/geom_test_fixture.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

using namespace geomtest;

namespace {

// A closed outline needs at least one point, because the closing line reads prev. The pointer
// stays good through the loop since the list's array outlives the call.
zitem* polyline_of(std::initializer_list<zcoord_tag> pts, bool closed)
{
    zitem* list = nullptr;
    const zcoord_tag* prev = nullptr;
    for (const zcoord_tag& p : pts) {
        if (prev != nullptr) itemlist_append(&list, line(prev->x, prev->y, p.x, p.y));
        prev = &p;
    }
    if (closed) itemlist_append(&list, line(prev->x, prev->y, pts.begin()->x, pts.begin()->y));
    return list;
}

// A section owning the items of the list, numbered from 100.
zitemtree* section_of(zitem* list)
{
    zitemtree* root = section_node_new("");
    int16_t n = 100;
    for (zitem* it = list; it != nullptr;) {
        // The successor is taken before the link is cut: each item goes into the tree alone, and
        // the walk would otherwise end after the first.
        zitem* next = it->link;
        it->link = nullptr;
        it->line = n++;
        itemtree_insert_item(nullptr, &it, root);
        it = next;
    }
    return root;
}

}  // namespace

TEST(ChainRefPoint, GapsClosedAndOpenChains)
{
    // Starting from (9, 9) shows that the zeros are written by the call and not left over.
    zcoord_tag p{9, 9};
    EXPECT_FALSE(chain_ref_point(nullptr, &p));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    zitem* square = polyline_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    EXPECT_FALSE(chain_ref_point(square, nullptr));
    ASSERT_TRUE(chain_ref_point(square, &p));
    EXPECT_NEAR(p.x, 5.0f, 1e-4);
    EXPECT_NEAR(p.y, 5.0f, 1e-4);
    // Two sides of 10 make a length of 20, so the halfway point at 10 falls exactly on the corner
    // (10, 0).
    zitem* open = polyline_of({{0, 0}, {10, 0}, {10, 10}}, false);
    ASSERT_TRUE(chain_ref_point(open, &p));
    EXPECT_NEAR(p.x, 10.0f, 1e-4);
    EXPECT_NEAR(p.y, 0.0f, 1e-4);
    // The jump from (4, 2) to (6, 6) makes the gap. The centre of the first line's box is (2, 1);
    // the box of both lines would give (4, 4).
    zitem* gap = nullptr;
    itemlist_append(&gap, line(0, 0, 4, 2));
    itemlist_append(&gap, line(6, 6, 8, 8));
    ASSERT_TRUE(chain_ref_point(gap, &p));
    EXPECT_NEAR(p.x, 2.0f, 1e-4);
    EXPECT_NEAR(p.y, 1.0f, 1e-4);
    for (zitem* l : {square, open, gap}) itemlist_free(&l);
}

TEST(LabelSpot, RoomyOutlineNarrowOutlineAndEmptySection)
{
    zitemtree* wide = section_of(polyline_of({{0, 0}, {40, 0}, {40, 20}, {0, 20}}, true));
    zcoord_tag p{};
    // With room in both directions the upright reading wins, hence angle 0. The bounds keep the
    // spot more than one label size from every side.
    const float angle = section_label_spot(wide, 2.0f, &p);
    EXPECT_NEAR(angle, 0.0f, 1e-4);
    EXPECT_GT(p.x, 2.0f);
    EXPECT_LT(p.x, 38.0f);
    EXPECT_GT(p.y, 2.0f);
    EXPECT_LT(p.y, 18.0f);
    itemtree_free(&wide);
    // A tall narrow slot: the label lies along it.
    zitemtree* tall = section_of(polyline_of({{0, 0}, {3, 0}, {3, 60}, {0, 60}}, true));
    const float along = section_label_spot(tall, 4.0f, &p);
    // The sine's absolute value accepts a quarter turn either way, as the sign depends on which
    // long side supplies the winning spot.
    EXPECT_NEAR(std::fabs(std::sin(along)), 1.0f, 1e-3);
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, 3.0f);
    itemtree_free(&tall);
    // Too small for the label anywhere: an interior point and angle 0.
    zitemtree* tiny = section_of(polyline_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true));
    // Sides of length 1 are below 0.7 * 10 = 7, so no item is scored and the fallback point is
    // used.
    EXPECT_EQ(section_label_spot(tiny, 10.0f, &p), 0.0f);
    EXPECT_NEAR(p.x, 0.5f, 1e-3);
    EXPECT_NEAR(p.y, 0.5f, 1e-3);
    itemtree_free(&tiny);
    zitemtree* empty = section_node_new("");
    // A section without items has no interior point to fall back on; only the angle is checked.
    EXPECT_EQ(section_label_spot(empty, 2.0f, &p), 0.0f);
    itemtree_free(&empty);
}
