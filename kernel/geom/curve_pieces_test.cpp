// Tests of arcs into beziers and of arcs and beziers into lines: piece
// counts by sweep, step and tolerance, the pieces' ends and points on the
// curve, and the items that stay as they are.

#include "kernel/geom/curve_pieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/model/item.h"

namespace {

// An arc about the origin from angle a0 with the sweep, type 7, pointage 3.
zitem* arc_item(float radius, float a0, float sweep)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = 7;
    it->pointage = 3;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.radius = radius;
    s.centre = {0.0f, 0.0f};
    s.start = {radius * std::cos(a0), radius * std::sin(a0)};
    s.end = {radius * std::cos(a0 + sweep), radius * std::sin(a0 + sweep)};
    s.sweep = sweep;
    s.length = std::fabs(radius * sweep);
    return it;
}

std::vector<zitem*> items_of(zitem* list)
{
    std::vector<zitem*> v;
    for (; list != nullptr; list = list->link)
        v.push_back(list);
    return v;
}

zcoord_tag bezier_mid(const zbezier* b)
{
    return {0.125f * b->start.x + 0.375f * b->control1.x + 0.375f * b->control2.x + 0.125f * b->end.x,
            0.125f * b->start.y + 0.375f * b->control1.y + 0.375f * b->control2.y + 0.125f * b->end.y};
}

TEST(CurvePieces, ArcsBecomeOneToFourBeziersOnTheCircle)
{
    struct Case {
        float sweep;
        int beziers;
    };
    const Case cases[] = {{1.3f, 1}, {1.4f, 2}, {-2.5f, 3}, {6.2831855f, 4}, {0.2f, 1}};
    for (const Case& c : cases) {
        zitem* list = arc_item(10.0f, 0.3f, c.sweep);
        zgeomline_tag arc = item_as_line(list)->seg;
        itemlist_arcs_to_beziers(&list);
        std::vector<zitem*> v = items_of(list);
        ASSERT_EQ(static_cast<int>(v.size()), c.beziers) << c.sweep;
        const zbezier* first = item_as_bezier(v.front());
        const zbezier* last = item_as_bezier(v.back());
        EXPECT_EQ(first->start.x, arc.start.x);
        EXPECT_EQ(last->end.x, arc.end.x);
        EXPECT_EQ(last->end.y, arc.end.y);
        for (size_t i = 0; i < v.size(); ++i) {
            const zbezier* b = item_as_bezier(v[i]);
            EXPECT_EQ(b->kind, TBEZIER);
            EXPECT_EQ(b->type, 7);
            EXPECT_EQ(b->pointage, 3);
            if (i > 0) {
                EXPECT_NEAR(b->start.x, item_as_bezier(v[i - 1])->end.x, 1e-4);
                EXPECT_NEAR(b->start.y, item_as_bezier(v[i - 1])->end.y, 1e-4);
            }
            zcoord_tag m = bezier_mid(b);
            EXPECT_NEAR(std::hypot(m.x, m.y), 10.0, 0.02) << c.sweep << " piece " << i;
        }
        itemlist_free(&list);
    }
}

TEST(CurvePieces, ArcsAndBeziersBecomeLines)
{
    // A half circle of radius 10: tolerance mode without the radius factor
    // gives trunc(pi * 1.0 * (sqrt(10) * 1.3 + 2)) + 1 = 20 lines; step 1
    // gives trunc(pi * (sqrt(10) + 0.3)) + 1 = 11.
    struct Case {
        float value;
        int lines;
    };
    const Case cases[] = {{0.0f, 20}, {1.0f, 11}};
    for (const Case& c : cases) {
        zitem* list = arc_item(10.0f, 0.0f, 3.1415927f);
        itemlist_arcs_to_lines(&list, c.value);
        std::vector<zitem*> v = items_of(list);
        ASSERT_EQ(static_cast<int>(v.size()), c.lines) << c.value;
        for (zitem* it : v) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            EXPECT_LT(s.radius, 0.0f);
            EXPECT_EQ(it->type, 7);
            EXPECT_EQ(it->pointage, 3);
            EXPECT_NEAR(std::hypot(s.end.x, s.end.y), 10.0, 1e-3);
        }
        EXPECT_NEAR(item_as_line(v.back())->seg.end.x, -10.0f, 1e-4);
        itemlist_free(&list);
    }

    // A straight line stays the same item; a straight bezier of chord 3
    // becomes 1 + trunc(0.5 * sqrt(4 * 1.5)) = 2 lines; a text stays.
    zcoord_tag p{0, 0}, q{5, 0};
    zitem* list = item_new_line_plain(&p, &q);
    zitem* line = list;
    zitem* bez = nullptr;
    item_new(&bez, TBEZIER);
    zbezier* b = item_as_bezier(bez);
    b->start = {0, 0};
    b->control1 = {1, 0};
    b->control2 = {2, 0};
    b->end = {3, 0};
    line->link = bez;
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    bez->link = text;
    itemlist_arcs_to_lines(&list, 0.0f);
    std::vector<zitem*> v = items_of(list);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], line);
    EXPECT_NEAR(item_as_line(v[1])->seg.end.x, 1.5f, 1e-4);
    EXPECT_EQ(item_as_line(v[2])->seg.end.x, 3.0f);
    EXPECT_EQ(v[3], text);
    itemlist_free(&list);
}

} // namespace
