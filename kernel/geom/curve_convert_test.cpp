// Tests of bezier-to-arc conversion and flat arcs.

#include "kernel/geom/curve_convert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

zitem* bezier(zcoord_tag a, zcoord_tag b, zcoord_tag c, zcoord_tag d, int16_t type = 9)
{
    zitem* it = nullptr;
    item_new(&it, TBEZIER);
    zbezier* z = item_as_bezier(it);
    z->type = type;
    z->start = a;
    z->control1 = b;
    z->control2 = c;
    z->end = d;
    return it;
}

TEST(BezierToArcs, StraightBeziersBecomeOneLine)
{
    zitem* list = bezier({0, 0}, {1, 0}, {2, 0}, {3, 0});
    itemlist_append(&list, bezier({0, 0}, {0, 0}, {5, 5}, {5, 5}, 12));
    itemlist_beziers_to_arcs(nullptr, &list);
    ASSERT_EQ(itemlist_count(list), 2);
    const zgeomline_tag& a = item_as_line(list)->seg;
    EXPECT_LT(a.radius, 0.0f);
    EXPECT_EQ(a.start.x, 0.0f);
    EXPECT_EQ(a.end.x, 3.0f);
    EXPECT_EQ(list->link->kind, TLINE);
    EXPECT_EQ(list->link->type, 12);
    itemlist_free(&list);
}

TEST(BezierToArcs, QuarterCircleGivesAFewSmoothArcs)
{
    const float k = 0.552285f * 10.0f;
    zitem* list = bezier({10, 0}, {10, k}, {k, 10}, {0, 10});
    itemlist_beziers_to_arcs(nullptr, &list);
    int n = itemlist_count(list);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 30);
    for (zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        EXPECT_NEAR(point_dist(s.centre.x, s.centre.y, 0, 0), 0.0f, 0.1f);
        EXPECT_NEAR(s.radius, 10.0f, 0.1f);
        if (it->link != nullptr)
            EXPECT_TRUE(point_same(&s.end, &item_as_line(it->link)->seg.start));
    }
    itemlist_free(&list);
}

TEST(FlatArcs, NearlyStraightArcsBecomeLines)
{
    struct { float r; float sweep; bool line; } cases[] = {
        {1.0f, 0.1f, true}, {1.0f, 0.3f, false}, {0.004f, 3.14159f, true}};
    for (auto c : cases) {
        zitem* it = item_new_line_xy(0, 0, 1, 0);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.radius = c.r;
        s.sweep = c.sweep;
        s.length = c.r * c.sweep;
        item_flat_arc_to_line(it);
        EXPECT_EQ(s.radius < 0.0f, c.line) << c.r << " " << c.sweep;
        item_free(&it);
    }
}

}  // namespace
