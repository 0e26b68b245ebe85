// Tests of the chain edits of the face preparation for meshing.

#include "kernel/foldgeom/mesh_outline_prep.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

class MeshOutlinePrepTest : public Fold3dTest {
protected:
    static zitem* polyline(std::initializer_list<zcoord_tag> pts)
    {
        zitem* out = nullptr;
        const zcoord_tag* prev = nullptr;
        for (const zcoord_tag& p : pts) {
            if (prev) itemlist_append(&out, line_item(prev->x, prev->y, p.x, p.y));
            prev = &p;
        }
        return out;
    }
    static zloop* loop_of(zitem* items, zloop** list)
    {
        zloop* l = nullptr;
        loop_new(&l);
        l->items = items;
        l->kind = LOOP_CCW;
        looplist_append(l, list);
        return l;
    }
};

TEST_F(MeshOutlinePrepTest, ChainEndsArePulledInToTheirInnerParts)
{
    // Lines of 10 and 5 with a 3 long line between: the first keeps its
    // part after 2, the last its part before 4, the middle is untouched. A
    // single 10 long line keeps the part from 2 to 8.
    zitem* three = nullptr;
    itemlist_append(&three, line_item(0, 0, 10, 0));
    itemlist_append(&three, line_item(10, 0, 10, 3));
    itemlist_append(&three, line_item(10, 3, 5, 3));
    chain_ends_shorten(three);
    EXPECT_FLOAT_EQ(item_start_point_val(three).x, 2.0f);
    EXPECT_NEAR(item_length(three), 8.0f, 1e-5);
    EXPECT_NEAR(item_length(three->link), 3.0f, 1e-5);
    EXPECT_FLOAT_EQ(item_end_point_val(three->link->link).x, 6.0f);
    EXPECT_NEAR(item_length(three->link->link), 4.0f, 1e-5);
    itemlist_free(&three);

    zitem* one = line_item(0, 0, 10, 0);
    chain_ends_shorten(one);
    EXPECT_FLOAT_EQ(item_start_point_val(one).x, 2.0f);
    EXPECT_FLOAT_EQ(item_end_point_val(one).x, 8.0f);
    itemlist_free(&one);
    chain_ends_shorten(nullptr);
}

// A U-shaped region crossed by a line through both arms: the chord goes
// across the wider arm, the outline is split at its ends; a line that stays
// outside gives nothing and changes nothing.
TEST_F(MeshOutlinePrepTest, LongestChordInsideTheRegion)
{
    zitem* u = polyline({{0, 0}, {100, 0}, {100, 50}, {55, 50}, {55, 20}, {40, 20}, {40, 50}, {0, 50}, {0, 0}});
    zitemtree* region = loop_work_tree(itemlist_copy(u));
    zitem* across = line_item(-10, 35, 110, 35);
    zitem* out = nullptr;
    zitem* back = chord_longest_inside(across, u, region, &out);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(itemlist_count(out), 1);
    EXPECT_EQ(out->type, 14);
    EXPECT_NEAR(item_start_point_val(out).x, 55.0f, 1e-4f);
    EXPECT_NEAR(item_end_point_val(out).x, 100.0f, 1e-4f);
    EXPECT_EQ(back->type, 14);
    EXPECT_NEAR(item_start_point_val(back).x, 100.0f, 1e-4f);
    EXPECT_NEAR(item_end_point_val(back).x, 55.0f, 1e-4f);
    EXPECT_EQ(itemlist_count(u), 10);
    int split_at_35 = 0;
    for (const zitem* it = u; it; it = it->link)
        split_at_35 += item_end_point_val(it).y == 35.0f;
    EXPECT_EQ(split_at_35, 2);
    itemlist_free(&back);
    itemlist_free(&out);

    zitem* above = line_item(-10, 60, 110, 60);
    EXPECT_EQ(chord_longest_inside(above, u, region, &out), nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(itemlist_count(u), 10);
    itemlist_free(&above);
    itemlist_free(&across);
    itemtree_free(&region);
    itemlist_free(&u);
}

// A square inside the big one becomes a hole, one beside it stays; a hole
// sharing three corners with the loop around it is cut there into open
// pieces, starting at the first shared corner.
TEST_F(MeshOutlinePrepTest, NestedLoopsMoveToTheHoles)
{
    zloop* loops = nullptr;
    zloop* holes = nullptr;
    zitem* pieces = nullptr;
    loop_of(polyline({{0, 0}, {30, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 30}, {0, 0}}), &loops);
    zloop* small = loop_of(polyline({{50, 50}, {60, 50}, {60, 60}, {50, 60}, {50, 50}}), &loops);
    loop_of(polyline({{200, 0}, {210, 0}, {210, 10}, {200, 10}, {200, 0}}), &loops);
    loop_of(polyline({{30, 30}, {0, 30}, {0, 0}, {30, 0}, {30, 30}}), &holes);
    nested_loops_separate(&loops, &holes, &pieces);
    EXPECT_EQ(looplist_count(loops), 2);
    ASSERT_EQ(looplist_count(holes), 1);
    EXPECT_EQ(holes, small);
    ASSERT_EQ(itemlist_count(pieces), 4);
    const zcoord_tag first = item_start_point_val(pieces);
    EXPECT_FLOAT_EQ(first.x, 0.0f);
    EXPECT_FLOAT_EQ(first.y, 30.0f);
    itemlist_free(&pieces);
    looplist_free(&holes);
    looplist_free(&loops);
}

}  // namespace
