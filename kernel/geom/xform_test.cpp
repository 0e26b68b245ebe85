// Tests of transforms: composition and inversion, mapping of every kind of
// item, bridge patterns under mirrors and length changes, and the arc-cutting map.

#include "kernel/geom/xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/bridge_pattern.h"

namespace {

// Applies known transforms to freshly built items and compares the outcome with values worked out
// by hand or with a second route through the kernel. The fixture fills two process-wide tables,
// the identity record and the bridge pattern hash, before a test body runs, and the helpers below
// build on them. Items belong to the test that creates them and are freed there. Two of the bridge
// tests then count the live patterns, so a pattern that is not given back shows up as a failure.
class XformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xform_identity_init();
        bridge_pattern_hash_init();
    }
};

// Starts from the identity record, so the linear part stays that of the identity and only the
// shift differs. The record must have been filled first, which the fixture does.
ztransform_tag translation(float x, float y)
{
    ztransform_tag t = xform_identity;
    t.tx = x;
    t.ty = y;
    return t;
}

zitem* line_item(float x1, float y1, float x2, float y2)
{
    return item_new_line_xy(x1, y1, x2, y2);
}

// Builds a work record and interns it for the item. The record is cleared first so that fields not
// set here, and positions when no list is given, are zero.
void give_bridges(zitem* item, int kind, int side, int count, float width, const float* pos)
{
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    w.kind = static_cast<int16_t>(kind);
    w.side = static_cast<int16_t>(side);
    w.count = static_cast<int16_t>(count);
    w.width = width;
    for (int i = 0; i < count && pos != nullptr; ++i)
        w.pos[i] = pos[i];
    // A fatal assertion leaves only this helper; the calling test carries on after it.
    ASSERT_NE(bridge_pattern_intern(&w, item), nullptr);
}

TEST_F(XformTest, ComposeAppliesFirstThenSecond)
{
    ztransform_tag rot, t, out;
    xform_rotation(geom_half_pi, &rot);
    ztransform_tag tr = translation(5, 0);
    zcoord_tag p;
    // The point (1, 0) turns to (0, 1) and is then shifted to (5, 1).
    xform_compose(rot, tr, &t);
    xform_apply_point(1, 0, &t, &p);
    EXPECT_NEAR(p.x, 5.0f, 1e-6);
    EXPECT_NEAR(p.y, 1.0f, 1e-6);
    // With the order exchanged the point is shifted to (6, 0) first and then turned to (0, 6), so
    // an implementation that swaps its arguments cannot pass both halves.
    xform_compose(tr, rot, &t);
    xform_apply_point(1, 0, &t, &p);
    EXPECT_NEAR(p.x, 0.0f, 1e-6);
    EXPECT_NEAR(p.y, 6.0f, 1e-6);
    (void)out;
}

TEST_F(XformTest, InverseAndSingularInverse)
{
    // The determinant is 2 * 3 - 1 * (-1) = 7, far from the singular limit, so composing with the
    // inverse has to give the identity within tolerance.
    ztransform_tag t{3, -2, 2, 1, -1, 3}, inv, id;
    xform_invert(t, &inv);
    xform_compose(t, inv, &id);
    EXPECT_TRUE(xform_is_identity_tol(&id));
    zcoord_tag p, q;
    xform_apply_point(4, 7, &t, &p);
    xform_unapply_point(p.x, p.y, &t, &q);
    EXPECT_NEAR(q.x, 4.0f, 1e-5);
    EXPECT_NEAR(q.y, 7.0f, 1e-5);
    ztransform_tag sing{1, 1, 1e-5f, 0, 0, 1e-4f};  // determinant 1e-9
    xform_invert(sing, &inv);
    EXPECT_TRUE(xform_equal(&inv, &xform_identity));
}

TEST_F(XformTest, EqualComparesAllCoefficients)
{
    // Leaving d out would make the identity equal to a mirror in y.
    ztransform_tag mirror_y;
    xform_mirror_code(2, &mirror_y);
    EXPECT_FALSE(xform_equal(&xform_identity, &mirror_y));
    // A shift of 0.004 counts as equal and one of 0.005 does not, which pins the translation limit
    // from both sides.
    ztransform_tag near = translation(0.004f, -0.004f);
    EXPECT_TRUE(xform_equal(&xform_identity, &near));
    near = translation(0.005f, 0);
    EXPECT_FALSE(xform_equal(&xform_identity, &near));
}

TEST_F(XformTest, TestsAndAngles)
{
    ztransform_tag m;
    xform_mirror_x(&m);
    EXPECT_TRUE(xform_is_mirror_x(&m));
    EXPECT_TRUE(xform_is_mirrored(&m));
    EXPECT_FALSE(xform_is_identity(&m));
    ztransform_tag s = xform_identity;
    // Stretching x alone by 2 gives determinant 2, and the mean scale is its square root, not 2.
    s.a = 2;
    EXPECT_TRUE(xform_is_nonuniform(&s));
    EXPECT_FLOAT_EQ(xform_scale(&s), std::sqrt(2.0f));
    ztransform_tag r;
    xform_rotation_d(geom_pi_d / 6, &r);
    bool mir;
    float deg;
    xform_rotation_angle(&r, &mir, &deg);
    EXPECT_FALSE(mir);
    EXPECT_NEAR(deg, 30.0f, 1e-4);
    // Direction 0 turned by 30 degrees has to come out as pi / 6; the value of 2e10 below must
    // pass through unmapped.
    float a = 0.0f;
    xform_map_angle(&r, &a);
    EXPECT_NEAR(a, geom_pi / 6, 1e-6);
    a = 2e10f;
    xform_map_angle(&r, &a);
    EXPECT_EQ(a, 2e10f);
    // The centre is the fixed point of the map: whatever the angle of 1 radian and the scale of 2
    // do to other points, (3, 4) must land on itself.
    zcoord_tag c{3, 4};
    xform_rotation_about(1.0f, 2.0f, &c, &r);
    zcoord_tag p;
    xform_apply_point(3, 4, &r, &p);
    EXPECT_NEAR(p.x, 3.0f, 1e-5);
    EXPECT_NEAR(p.y, 4.0f, 1e-5);
}

TEST_F(XformTest, MirroredArcKeepsLengthAndNegatesSweep)
{
    zgeomline_tag s;
    zcoord_tag a{10, 0}, b{0, 10};
    // A quarter circle of radius 10 with a positive sweep, about 15.71 long. The mirror turns its
    // sense round, and reversing the direction of travel turns it round once more, so the sweep
    // ends positive.
    arc_from_chord(&s, &a, &b, geom_half_pi);
    float len = s.length;
    ztransform_tag m;
    xform_mirror_x(&m);
    xform_apply_seg(&m, &s);
    EXPECT_LT(s.sweep, 0.0f);
    EXPECT_NEAR(s.length, len, 1e-4);
    seg_reverse(&s);
    EXPECT_GT(s.sweep, 0.0f);
}

TEST_F(XformTest, MirrorSwapsSideOfBridgesOnStraightLine)
{
    zitem* l = line_item(0, 0, 100, 0);
    give_bridges(l, 1, 12, 3, 4.0f, nullptr);
    ztransform_tag m;
    xform_mirror_x(&m);
    xform_apply_item(&m, l);
    zbridgework w;
    bridge_pattern_of_item(l, &w);
    EXPECT_EQ(w.side, 22);
    EXPECT_EQ(w.count, 3);
    item_free(&l);
    // The mirrored pattern replaced the first one, so the count reaches zero only if both were
    // released.
    EXPECT_EQ(bridge_pattern_live_count(), 0);
}

TEST_F(XformTest, RelayoutFollowsTheBridgeKind)
{
    // Explicit positions (mode 3) follow a stretch beyond 0.005 only.
    const float pos[3] = {20, 50, 80};
    // The line is 100 long, so a stretch of 1.00004 gives 100.004 and one of 1.00006 gives
    // 100.006, on either side of the 0.005 limit.
    struct { int kind; float stretch; bool relaid; } cases[] = {
        {3, 1.00004f, false},  // 0.004 longer
        {3, 1.00006f, true},   // 0.006 longer
        {1, 1.5f, false},      // even bridges never move when lengthened
        {1, 0.9f, true},       // but do when shortened
    };
    for (const auto& c : cases) {
        zitem* l = line_item(0, 0, 100, 0);
        give_bridges(l, c.kind, 0, 3, 4.0f, pos);
        // Patterns are compared by address: where no new layout is due, the item must still hold
        // the very same pattern, not an equal copy.
        zbridgepattern* before = item_as_line(l)->bridges;
        ztransform_tag s = xform_identity;
        s.a = c.stretch;
        lineitem_apply_xform(&s, l);
        zbridgework w;
        bridge_pattern_of_item(l, &w);
        // For the stretch of 1.00006 the middle bridge moves from 50 to 50.003. The tolerance of
        // 0.001 is small enough to tell that from a bridge that stayed where it was.
        if (c.kind == 3 && c.relaid)
            EXPECT_NEAR(w.pos[1], 50.0f * c.stretch, 1e-3);
        else if (c.kind == 3) {
            EXPECT_EQ(w.pos[1], 50.0f);
        }
        if (!c.relaid) {
            EXPECT_EQ(item_as_line(l)->bridges, before) << c.kind << " " << c.stretch;
        }
        item_free(&l);
    }
    EXPECT_EQ(bridge_pattern_live_count(), 0);
}

TEST_F(XformTest, ReversingExplicitBridgesMirrorsPositions)
{
    zitem* l = line_item(0, 0, 100, 0);
    const float pos[2] = {10, 30};
    give_bridges(l, 3, 0, 2, 4.0f, pos);
    lineitem_reverse(l);
    zbridgework w;
    bridge_pattern_of_item(l, &w);
    EXPECT_FLOAT_EQ(w.pos[0], 70.0f);
    EXPECT_FLOAT_EQ(w.pos[1], 90.0f);
    EXPECT_EQ(item_as_line(l)->seg.start.x, 100.0f);
    item_free(&l);
}

TEST_F(XformTest, MirroredTextTurnsJustificationAndSize)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->just = 6;
    t->size = 2.5f;
    t->angle = 0.3f;
    t->pos = {1, 2};
    ztransform_tag m;
    xform_mirror_x(&m);
    xform_apply_item(&m, it);
    // The mirror is expressed by the justification (6 becomes 8) and the negated angle, so the
    // size keeps its positive sign.
    EXPECT_EQ(t->just, 8);
    EXPECT_FLOAT_EQ(t->size, 2.5f);
    EXPECT_FLOAT_EQ(t->angle, -0.3f);
    EXPECT_FLOAT_EQ(t->pos.x, -1.0f);
    item_free(&it);
}

TEST_F(XformTest, ViewFixupKeepsTurnedTextsReadable)
{
    std::unique_ptr<zview_tag> view(new zview_tag{});
    view->fixup_texts = 1;
    // The current view is process-wide state. It is put back before the local view is destroyed,
    // so later tests do not see a dangling pointer.
    zview_tag* saved = current_view_get();
    current_view_set(view.get());
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->just = 6;
    t->size = 2.5f;
    ztransform_tag half;
    xform_rotation_d(geom_pi_d, &half);
    // With the flag set, the half turn is absorbed by the justification and the angle stays 0.
    xform_apply_item(&half, it);
    EXPECT_EQ(t->just, 2);       // bottom left turned upside down reads as top right
    EXPECT_EQ(t->angle, 0.0f);
    view->fixup_texts = 0;
    // The first pass left justification 2, so it is set back to 6 to give both passes the same
    // starting text.
    t->just = 6;
    xform_apply_item(&half, it);
    EXPECT_EQ(t->just, 6);       // without the view's request the text just turns
    EXPECT_NEAR(std::fabs(t->angle), geom_pi, 1e-5);

    // Turned by 120 degrees, justification 3 becomes 5 and the turn stays.
    view->fixup_texts = 1;
    t->just = 3;
    // The pass before left the angle near pi in size; without this reset the 120 degrees would be
    // added to it.
    t->angle = 0.0f;
    ztransform_tag third;
    xform_rotation_d(geom_pi_d * 2.0 / 3.0, &third);
    xform_apply_item(&third, it);
    EXPECT_EQ(t->just, 5);
    EXPECT_NEAR(t->angle, 2.0943951f, 1e-5);

    // A dimension turned by a half turn reads upright again.
    view->fixup_texts = 1;
    zitem* dim = nullptr;
    item_new(&dim, TDISTANCE);
    zdimitem* d = item_as_dim(dim);
    d->dim_kind = TDISTANCE;
    d->p1 = {0, 0};
    d->p2 = {100, 0};
    d->place.size = 2.5f;
    d->place.pos = {50, 0};
    xform_apply_item(&half, dim);
    EXPECT_EQ(d->place.angle, 0.0f);
    EXPECT_NEAR(d->p2.x, -100.0f, 1e-3);
    current_view_set(saved);
    item_free(&dim);
    item_free(&it);
}

TEST_F(XformTest, FileWindowPositionTurnsAroundTheRing)
{
    // The expected numbers fit a three by three grid counted row by row from the top left: a
    // quarter turn takes corner 0 to 6, a half turn takes it to 8, and the middle cell 4 stays
    // put. The orientation grows by one per quarter turn.
    struct { double deg; int from; int to; int orient; } cases[] = {
        {90, 0, 6, 1}, {180, 0, 8, 2}, {90, 4, 4, 1}, {270, 7, 3, 3},
    };
    for (const auto& c : cases) {
        zitem* it = nullptr;
        item_new(&it, TFILEWIN);
        zfilewinitem* w = item_as_filewin(it);
        w->position = c.from;
        w->orientation = 0;
        w->scale = 1.0f;
        w->window = {0, 0, 10, 5};
        ztransform_tag r;
        xform_rotation_d(c.deg * geom_pi_d / 180.0, &r);
        xform_apply_item(&r, it);
        EXPECT_EQ(w->position, c.to) << c.deg;
        EXPECT_EQ(w->orientation, c.orient) << c.deg;
        // A half turn exchanges the low and high edges on both axes, so the mapping has to put
        // them back in order.
        EXPECT_LE(w->window.x0, w->window.x1);
        EXPECT_LE(w->window.y0, w->window.y1);
        item_free(&it);
    }
}

TEST_F(XformTest, OtherKindsMap)
{
    ztransform_tag s = xform_identity;
    s.a = s.d = 2.0f;
    s.tx = 1.0f;

    zitem* con = nullptr;
    item_new(&con, TCONLINE);
    item_as_conline(con)->vector = {1, 0};
    ztransform_tag m;
    xform_mirror_x(&m);
    xform_apply_item(&s, con);
    EXPECT_FLOAT_EQ(item_as_conline(con)->vector.x, 1.0f);  // a line keeps a unit vector
    con->mode = 1;
    // A mirror exchanges modes 1 and 2 of a construction line, while the scale above leaves the
    // vector at unit length.
    xform_apply_item(&m, con);
    EXPECT_EQ(con->mode, 2);
    item_free(&con);

    zitem* mask = nullptr;
    item_new(&mask, TMASK);
    item_as_mask(mask)->direction = {0, 3};
    item_as_mask(mask)->length1 = 5;
    xform_apply_item(&s, mask);
    // The scale goes into the length (5 becomes 10) and not into the direction, which keeps its 3;
    // scaling both would count it twice.
    EXPECT_FLOAT_EQ(item_as_mask(mask)->direction.y, 3.0f);
    EXPECT_FLOAT_EQ(item_as_mask(mask)->length1, 10.0f);
    item_free(&mask);

    zitem* sect = item_new_section();
    item_as_section(sect)->stroke = 11;
    item_as_section(sect)->stroke_width = 0.5f;
    xform_apply_item(&s, sect);
    EXPECT_FLOAT_EQ(item_as_section(sect)->stroke_width, 1.0f);
    // With include set, the extent is mapped as well: xmax 1 becomes 2 * 1 + 1 = 3, and the
    // placement takes up the factor 2.
    item_as_section(sect)->include = 1;
    item_as_section(sect)->placement = xform_identity;
    item_as_section(sect)->extent = {0, 1, 0, 1};
    xform_apply_item(&s, sect);
    EXPECT_FLOAT_EQ(item_as_section(sect)->extent.xmax, 3.0f);
    EXPECT_FLOAT_EQ(item_as_section(sect)->placement.a, 2.0f);
    item_free(&sect);
}

TEST_F(XformTest, PlacementClassesAgreeWithTheGeneralMap)
{
    ztransform_tag cases[] = {
        translation(3, -2),
        {1, 2, -2, 0, 0, 2},    // axis scale with a mirror
        {1, 2, 0, -1, 1, 0},    // axis swap (rotation by 90)
        {0, 0, 0, 1, 1, 0},     // axis swap with a mirror
        {5, 5, 0.6f, -0.8f, 0.8f, 0.6f},
    };
    // Two equal arcs go through the general map and the fast one. The copy is made before either
    // is mapped, and the fast map runs in place with the same item as source and output.
    for (const auto& t : cases) {
        zcoord_tag a{10, 0}, b{0, 10};
        // The zero-length line is only a holder; its segment is overwritten by the arc on the next
        // line.
        zitem* arc = item_new_line_xy(0, 0, 0, 0);
        arc_from_chord(&item_as_line(arc)->seg, &a, &b, geom_half_pi);
        zitem* fast = item_copy(arc);
        xform_apply_item(&t, arc);
        int cls = xform_placement_class(&t);
        lineitem_apply_placement(fast, &t, cls, xform_scale(&t), false, fast);
        const zgeomline_tag& x = item_as_line(arc)->seg;
        const zgeomline_tag& y = item_as_line(fast)->seg;
        EXPECT_TRUE(point_same(&x.start, &y.start)) << cls;
        EXPECT_TRUE(point_same(&x.end, &y.end)) << cls;
        EXPECT_TRUE(point_same(&x.centre, &y.centre)) << cls;
        EXPECT_NEAR(x.sweep, y.sweep, 1e-5) << cls;
        EXPECT_NEAR(x.length, y.length, 1e-3) << cls;
        item_free(&arc);
        item_free(&fast);
    }
}

TEST_F(XformTest, SplitArcsCutsUnderUnequalScaleAndDropsTextsWhenCollapsing)
{
    ztransform_tag t = xform_identity;
    t.a = 2.0f;  // unequal scale
    zxformmap map;
    xformmap_init(&t, &map);
    EXPECT_EQ(map.mode, 1);
    zitem* list = nullptr;
    zitem* arc = item_new_circle(1, 0, 0, 20);
    itemlist_append(&list, arc);
    itemlist_append(&list, line_item(0, 0, 1, 1));
    itemlist_xform_split_arcs(&map, &list);
    int n = itemlist_count(list);
    // An uncut list would count two items, so more than three means the circle became at least
    // three pieces.
    EXPECT_GT(n, 3);
    // The pieces follow each other end to start.
    for (zitem* it = list; it->link != nullptr && it->link->link != nullptr; it = it->link)
        EXPECT_TRUE(point_same(&item_as_line(it)->seg.end, &item_as_line(it->link)->seg.start));
    itemlist_free(&list);

    ztransform_tag flat = xform_identity;
    // With d at 0 the whole plane falls onto the x axis.
    flat.d = 0.0f;  // collapses onto the x axis
    xformmap_init(&flat, &map);
    EXPECT_EQ(map.mode, 2);
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    zitem* dim = nullptr;
    item_new(&dim, TDISTANCE);
    itemlist_append(&list, text);
    itemlist_append(&list, dim);
    itemlist_append(&list, item_new_circle(1, 0, 0, 20));
    itemlist_xform_split_arcs(&map, &list);
    // The text and the dimension are dropped and the circle of diameter 20 flattens to one
    // straight segment 20 long. The fatal form stops the test before the head is read as a line.
    ASSERT_EQ(itemlist_count(list), 1);
    EXPECT_LT(item_as_line(list)->seg.radius, 0.0f);
    EXPECT_NEAR(item_as_line(list)->seg.length, 20.0f, 1e-3);
    itemlist_free(&list);
}

}  // namespace
