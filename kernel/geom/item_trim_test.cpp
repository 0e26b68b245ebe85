// Tests of moving item ends, cutting items at points and moving first points.

#include "kernel/geom/item_trim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geom/geom_test_fixture.h"
#include "kernel/geom/pcurve.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/ruletypes/dim_stretch.h"

using namespace geomtest;

namespace {

class ItemTrimTest : public ::testing::Test {
protected:
    void SetUp() override { bridge_pattern_hash_init(); }
};

TEST_F(ItemTrimTest, MovingAnArcEndPastItsStart)
{
    // Counter-clockwise arcs of radius 5 from angle 0; the end moves to the
    // angle -0.005, just behind the start.
    struct move_case {
        double sweep;
        bool becomes_line;
        double new_sweep;
    } cases[] = {
        {1.0, true, 0.0},
        {2.0, false, geom_2pi_d - 0.005},
    };
    for (const move_case& c : cases) {
        list_holder a(arc(0, 0, 5, 0, c.sweep));
        zcoord_tag p{static_cast<float>(5 * std::cos(-0.005)), static_cast<float>(5 * std::sin(-0.005))};
        zgeomline_tag& s = item_as_line(a.list)->seg;
        seg_move_end(1, &p, &s);
        if (c.becomes_line) {
            EXPECT_LT(s.radius, 0.0f);
            EXPECT_NEAR(s.length, 0.025f, 1e-4);
        } else {
            EXPECT_NEAR(s.sweep, c.new_sweep, 1e-4);
            EXPECT_NEAR(s.length, 5 * c.new_sweep, 1e-3);
        }
    }
    // A clockwise arc whose start moves keeps its sense.
    list_holder cw(arc(0, 0, 5, geom_pi_d / 2, -geom_pi_d / 2));
    zcoord_tag p{0, -5};
    seg_move_end(2, &p, &item_as_line(cw.list)->seg);
    EXPECT_NEAR(seg(cw.list).sweep, -1.5 * geom_pi_d, 1e-4);
}

TEST_F(ItemTrimTest, TrimLinesAndBeziers)
{
    list_holder l(line(0, 0, 10, 0));
    float pos[] = {2.0f, 8.0f};
    give_bridges(l.list, 2, 1.0f, 3, pos);
    zcoord_tag mid{5, 0};
    item_trim_at_point(1, &mid, l.list);
    EXPECT_FLOAT_EQ(seg(l.list).length, 5.0f);
    EXPECT_EQ(seg(l.list).end.x, 5.0f);
    zbridgework w = bridges_of(l.list);
    EXPECT_EQ(w.count, 1);  // the bridge at 8 no longer lies on the line

    list_holder b(bezier({0, 0}, {3, 8}, {9, -6}, {12, 2}));
    zpcurve form;
    item_to_pcurve(b.list, &form);
    zcoord_tag p;
    pcurve_point_at(&form, 0.4f, &p);
    list_holder b2(item_copy(b.list));
    item_trim_at_point(1, &p, b.list);
    item_trim_at_point(4, &p, b2.list);
    const zbezier* front = item_as_bezier(b.list);
    const zbezier* back = item_as_bezier(b2.list);
    EXPECT_EQ(front->start.x, 0.0f);
    EXPECT_EQ(front->end.x, p.x);
    EXPECT_EQ(back->start.y, p.y);
    EXPECT_EQ(back->end.x, 12.0f);
    // The front piece runs on the old curve.
    zpcurve piece;
    item_to_pcurve(b.list, &piece);
    zcoord_tag on, ref;
    pcurve_point_at(&piece, 0.5f, &on);
    pcurve_point_at(&form, 0.2f, &ref);
    EXPECT_NEAR(on.x, ref.x, 2e-3);
    EXPECT_NEAR(on.y, ref.y, 2e-3);
}

TEST_F(ItemTrimTest, SplitKeepsBridgesOnBothHalves)
{
    list_holder l(line(0, 0, 10, 0));
    give_bridges(l.list, 2, 1.0f);
    l.add(line(10, 0, 10, 5));
    zcoord_tag p{4, 0};
    item_split_at(l.list, &p);
    ASSERT_EQ(itemlist_count(l.list), 3);
    EXPECT_FLOAT_EQ(seg(l.list).length, 4.0f);
    EXPECT_FLOAT_EQ(seg(l.list->link).length, 6.0f);
    EXPECT_EQ(seg(l.list->link->link).end.y, 5.0f);
    EXPECT_EQ(bridges_of(l.list->link).count, 2);
    EXPECT_EQ(bridges_of(l.list).count, 2);
}

TEST_F(ItemTrimTest, MoveStartFollowsBySimilarity)
{
    zcoord_tag p{0, 5};
    list_holder l(line(5, 0, 10, 0));
    item_move_start(nullptr, &p, l.list);
    EXPECT_EQ(seg(l.list).start.y, 5.0f);
    EXPECT_FLOAT_EQ(seg(l.list).length, std::sqrt(125.0f));

    // A half circle from (0,0) to (10,0) about (5,0); the start moves to (0,10):
    // the centre turns and scales about the end.
    list_holder a(arc(5, 0, 5, geom_pi_d, -geom_pi_d));
    zcoord_tag q{10, 10};
    item_move_start(nullptr, &q, a.list);
    const zgeomline_tag& s = seg(a.list);
    EXPECT_NEAR(s.centre.x, 10.0f, 1e-5);
    EXPECT_NEAR(s.centre.y, 5.0f, 1e-5);
    EXPECT_NEAR(s.radius, 5.0f, 1e-5);
    EXPECT_NEAR(point_dist(s.centre.x, s.centre.y, s.end.x, s.end.y), s.radius, 1e-5);
    EXPECT_EQ(s.start.x, q.x);

    list_holder b(bezier({0, 0}, {0, 2}, {8, 2}, {10, 0}));
    zcoord_tag r{20, 0};  // a half turn about the end
    item_move_start(nullptr, &r, b.list);
    const zbezier* z = item_as_bezier(b.list);
    EXPECT_NEAR(z->control1.x, 20.0f, 1e-5);
    EXPECT_NEAR(z->control1.y, -2.0f, 1e-5);
    EXPECT_NEAR(z->control2.x, 12.0f, 1e-5);

    // Ends within 1e-3 of each other: nothing changes.
    list_holder tiny(line(0, 0, 0.0005f, 0));
    item_move_start(nullptr, &r, tiny.list);
    EXPECT_EQ(seg(tiny.list).start.x, 0.0f);

    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    list_holder ah(arrow);
    zcoord_tag v{1, 2};
    arrow_move_end(&v, arrow);
    EXPECT_EQ(item_as_arrow(arrow)->end.y, 2.0f);
}

}  // namespace

TEST(DistanceDimensionEnds, StretchAndMoveStartFollowTheMeasuringLine)
{
    TestState state;
    state.enter(true);
    zitem* it = nullptr;
    item_new(&it, TDISTANCE);
    list_holder h(it);
    zdimitem* d = item_as_dim(it);
    d->dim_kind = TDISTANCE;
    d->p1 = {0, 0};
    d->p2 = {10, 0};
    d->p3 = {0, -5};
    d->p4 = {10, -5};
    d->place.size = 1.0f;
    d->place.pos = {5, 0};
    d->value = 10.0f;

    // The end moves by the part of v along the line; a text in the middle by half.
    zcoord_tag v{5, 3};
    distdim_stretch_end(nullptr, &v, it);
    EXPECT_NEAR(d->p2.x, 15.0f, 1e-5);
    EXPECT_NEAR(d->p2.y, 0.0f, 1e-5);
    EXPECT_NEAR(d->p4.x, 15.0f, 1e-5);
    EXPECT_NEAR(d->p4.y, -5.0f, 1e-5);
    EXPECT_NEAR(d->place.pos.x, 7.5f, 1e-5);
    EXPECT_NEAR(d->value, 15.0f, 1e-5);

    // The start moves to the foot of the point; a text in the middle by half.
    zcoord_tag p{-5, 2};
    item_move_start(nullptr, &p, it);
    EXPECT_NEAR(d->p1.x, -5.0f, 1e-5);
    EXPECT_NEAR(d->p1.y, 0.0f, 1e-5);
    EXPECT_NEAR(d->p3.x, -5.0f, 1e-5);
    EXPECT_NEAR(d->place.pos.x, 5.0f, 1e-5);
    EXPECT_NEAR(d->value, 20.0f, 1e-5);
    EXPECT_TRUE(msgcode_ok());
    state.leave();
}
