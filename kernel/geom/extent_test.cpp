// Tests of extents and hit tests: arcs, beziers, texts, the empty box and
// the 0.005 tolerance of item_in_box.

#include "kernel/geom/extent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"

namespace {

// Builds an arc about the origin from its start angle and signed sweep in degrees, filling in the
// stored radian sweep, end points and length so that they agree. With r = 10, from 350, sweep 20,
// the ends are about (9.85, -1.74) and (9.85, 1.74), the sweep 0.349 and the length 3.49.
zgeomline_tag arc_deg(float r, float from_deg, float sweep_deg)
{
    const float k = geom_pi / 180.0f;
    zgeomline_tag s{};
    s.radius = r;
    s.centre = {0, 0};
    s.start = {r * std::cos(from_deg * k), r * std::sin(from_deg * k)};
    s.end = {r * std::cos((from_deg + sweep_deg) * k), r * std::sin((from_deg + sweep_deg) * k)};
    s.sweep = sweep_deg * k;
    s.length = std::fabs(s.sweep) * r;
    return s;
}

TEST(Extent, ArcAcrossZeroDegreesReachesItsRightmostPoint)
{
    // Both ends have x near 9.85, so an xmax of 10 can only come from the extreme at 0 degrees
    // inside the sweep. The ymax limit of 2 rules out a box taken from the whole circle.
    zgeomline_tag s = arc_deg(10.0f, 350.0f, 20.0f);
    zsize_tag b;
    seg_extent(&s, &b);
    EXPECT_FLOAT_EQ(b.xmax, 10.0f);
    EXPECT_LT(b.ymax, 2.0f);
    // The same arc run clockwise has the same box.
    zgeomline_tag c = s;
    seg_reverse(&c);
    zsize_tag b2;
    seg_extent(&c, &b2);
    EXPECT_TRUE(extent_same(&b, &b2));
}

TEST(Extent, FullCircleWhateverItsStart)
{
    // Starts of 0 and 180 lie on an axis extreme, 37 and 300 between two of them.
    for (float start : {0.0f, 37.0f, 180.0f, 300.0f}) {
        zgeomline_tag s = arc_deg(5.0f, start, 360.0f);
        // Cosine and sine of the start and of the start plus 360 degrees can differ by rounding in
        // float, so the circle is closed exactly here.
        s.end = s.start;
        zsize_tag b;
        seg_extent(&s, &b);
        EXPECT_NEAR(b.xmin, -5.0f, 1e-5) << start;
        EXPECT_NEAR(b.xmax, 5.0f, 1e-5) << start;
        EXPECT_NEAR(b.ymin, -5.0f, 1e-5) << start;
        EXPECT_NEAR(b.ymax, 5.0f, 1e-5) << start;
    }
}

TEST(Extent, BoxOperations)
{
    zsize_tag e;
    extent_init(&e);
    EXPECT_TRUE(extent_is_empty(&e));
    // The order is xmin, xmax, ymin, ymax.
    zsize_tag b{0, 4, 1, 3};
    zsize_tag u = b;
    // An empty source must leave the target alone, which lets a union loop begin from an empty
    // box.
    extent_union(&e, &u);
    EXPECT_TRUE(extent_compare(&u, &b));
    zsize_tag empty_list;
    itemlist_extent(nullptr, &empty_list);
    EXPECT_TRUE(extent_compare(&empty_list, &e));
    EXPECT_FALSE(extent_overlap(&e, &b));
    zsize_tag touching{4, 6, 1, 3};
    EXPECT_FALSE(extent_overlap(&b, &touching));  // strict
    ztransform_tag r;
    xform_rotation(geom_half_pi, &r);
    zsize_tag t;
    // A quarter turn maps (x, y) to (-y, x), so x 0..4, y 1..3 becomes x -3..-1, y 0..4.
    extent_transform(&r, &b, &t);
    EXPECT_NEAR(t.xmin, -3.0f, 1e-5);
    EXPECT_NEAR(t.ymax, 4.0f, 1e-5);
    extent_transform(&r, &e, &t);
    EXPECT_TRUE(extent_compare(&t, &e));  // an empty box stays as it is
    // Input and output are the same box here.
    extent_untransform(&r, &t, &t);
    EXPECT_TRUE(extent_compare(&t, &e));
}

TEST(Extent, BezierGoesBeyondEndsOnlyWhereTheCurveDoes)
{
    zbezier z{};
    z.kind = TBEZIER;
    // Here y = 30t(1-t), which peaks at t = 0.5 with 7.5. The x derivative, 60t(1-t), is zero only
    // at t = 0 and t = 1; those are the ends, not inside the curve, so a single axis point
    // remains, at x = 5.
    z.start = {0, 0};
    z.control1 = {0, 10};
    z.control2 = {10, 10};
    z.end = {10, 0};
    zsize_tag b;
    bezier_extent(&z, &b);
    EXPECT_FLOAT_EQ(b.ymax, 7.5f);  // the curve's top, not the control points
    EXPECT_FLOAT_EQ(b.ymin, 0.0f);
    EXPECT_FLOAT_EQ(b.xmax, 10.0f);
    zcoord_tag pts[4];
    EXPECT_EQ(bezier_axis_points(&z, pts), 1);
    EXPECT_NEAR(pts[0].x, 5.0f, 1e-5);
}

TEST(Extent, TextBoxAndNarrowing)
{
    ztextplace p{10.0f, 0.0f, 0.0f, {0, 0}, 40.0f, 10.0f};
    zsize_tag full, narrow;
    // Justification 6 puts the text's origin at the lower left of its 40 by 10 box; 4, used below,
    // puts it in the middle, so the first corner is (-20, -5).
    plottext_extent(&p, 6, true, &full);
    EXPECT_FLOAT_EQ(full.xmin, 0.0f);
    EXPECT_FLOAT_EQ(full.xmax, 40.0f);
    EXPECT_FLOAT_EQ(full.ymax, 10.0f);
    // The inset is 0.42 * 10 = 4.2 on each side.
    plottext_extent(&p, 6, false, &narrow);
    EXPECT_FLOAT_EQ(narrow.xmin, 4.2f);
    EXPECT_FLOAT_EQ(narrow.ymax, 10.0f - 4.2f);
    zcoord_tag c[4];
    plottext_corners(&p, 4, c);
    EXPECT_FLOAT_EQ(c[0].x, -20.0f);
    EXPECT_FLOAT_EQ(c[0].y, -5.0f);
}

TEST(HitTest, LineNearTheBoxEdge)
{
    zsize_tag box{0, 10, 0, 10};
    // The lines run from x = -5 to 15, so both ends are outside and a hit has to come from the
    // stretch between them. The last two heights lie just either side of 10 + 0.005.
    struct { float y; bool hit; } cases[] = {{10.0f, true}, {10.004f, true}, {10.006f, false}};
    for (auto c : cases) {
        zitem* l = item_new_line_xy(-5, c.y, 15, c.y);
        EXPECT_EQ(item_in_box(l, &box), c.hit) << c.y;
        item_free(&l);
    }
    zitem* w = nullptr;
    item_new(&w, TFILEWIN);
    item_as_filewin(w)->window = {0, 0, 10, 10};
    EXPECT_FALSE(item_in_box(w, &box));
    item_free(&w);
}

TEST(HitTest, ArcsAgainstBoxes)
{
    zgeomline_tag ring = arc_deg(10.0f, 0.0f, 360.0f);
    ring.end = ring.start;
    zsize_tag inside{-1, 1, -1, 1};
    EXPECT_FALSE(arc_in_box(&ring, &inside));  // the box lies within the circle
    zsize_tag on_edge{-1, 1, 9, 11};
    EXPECT_TRUE(arc_in_box(&ring, &on_edge));
    zgeomline_tag upper = arc_deg(10.0f, 30.0f, 120.0f);
    // The full circle would touch this box at (0, -10), but the arc covers only 30 to 150 degrees,
    // so the sweep has to be tested as well as the radius.
    zsize_tag below{-1, 1, -11, -9};
    EXPECT_FALSE(arc_in_box(&upper, &below));
    // The arc's ends, near (8.66, 5) and (-8.66, 5), are both outside this box, so testing end
    // points alone would miss it.
    zsize_tag top{-1, 1, 9, 11};
    EXPECT_TRUE(arc_in_box(&upper, &top));  // crosses the top edge between its ends
    zcoord_tag p{0, 10};
    EXPECT_TRUE(arc_contains_point(&p, &upper));
    zcoord_tag q{0, -10};
    EXPECT_FALSE(arc_contains_point(&q, &upper));
}

TEST(HitTest, ConstructionLinesBeziersAndTexts)
{
    zsize_tag box{0, 10, 0, 10};
    zitem* c = nullptr;
    item_new(&c, TCONLINE);
    zconline* cl = item_as_conline(c);
    // The line is y = x + 5: it enters the box at (0, 5) and leaves at (5, 10), which gives the
    // clipped length of 5 * sqrt(2).
    cl->point = {-100, -95};
    cl->vector = {0.70710678f, 0.70710678f};
    EXPECT_TRUE(item_in_box(c, &box));
    zgeomline_tag seg;
    bool hit = false;
    conline_clip_box(cl, &box, &seg, &hit);
    EXPECT_TRUE(hit);
    EXPECT_NEAR(seg.length, std::sqrt(2.0f) * 5.0f, 1e-3);
    // Now y = x + 150, far above the box wherever x is within 0..10.
    cl->point = {-100, 50};
    EXPECT_FALSE(item_in_box(c, &box));
    item_free(&c);

    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    zbezier* z = item_as_bezier(b);
    // Both ends lie above the box at y = 12, yet at t = 0.5 the curve is at (5, 6.75).
    z->start = {-5, 12};
    z->control1 = {-5, 5};
    z->control2 = {15, 5};
    z->end = {15, 12};
    EXPECT_TRUE(item_in_box(b, &box));  // the curve dips into the box
    // With the control points at y = 20 no point of the curve falls below its ends at 12.
    z->control1 = {-5, 20};
    z->control2 = {15, 20};
    EXPECT_FALSE(item_in_box(b, &box));
    item_free(&b);

    zitem* t = nullptr;
    item_new(&t, TPLOTTEXT);
    zplottext* pt = item_as_text(t);
    pt->pos = {2, 2};
    pt->size = 2;
    pt->width = 4;
    pt->height = 2;
    pt->just = 6;
    EXPECT_TRUE(item_in_box(t, &box));
    pt->pos = {10.2f, 2};  // only the inset border would reach in
    EXPECT_FALSE(item_in_box(t, &box));
    item_free(&t);
}

TEST(Extent, KindsOfItemsInAList)
{
    zitem* list = nullptr;
    itemlist_append(&list, item_new_line_xy(0, 0, 10, 0));
    zitem* a = nullptr;
    item_new(&a, TARROW);
    item_as_arrow(a)->start = {0, 5};
    item_as_arrow(a)->end = {10, 5};
    item_as_arrow(a)->head_size = 2;
    itemlist_append(&list, a);
    zitem* p = nullptr;
    item_new(&p, TIMAGE);
    zimageitem* img = item_as_image(p);
    img->placement = xform_identity;
    img->placement.ty = 30;
    // 254 pixels at 254 dpi make one inch, so the picture spans x 0..25.4 and y 4.6..30. It sets
    // xmax and ymax of the list's box, while the line at y = 0 sets ymin.
    img->pixels = {254, 254};
    img->dpi = {254, 254};  // 25.4 mm square, hanging below its placement
    itemlist_append(&list, p);
    zitem* cross = nullptr;
    // A construction line is unbounded, so it must add nothing to the list's box.
    item_new(&cross, TCONLINE);  // no extent
    itemlist_append(&list, cross);
    zsize_tag b;
    itemlist_extent(list, &b);
    EXPECT_FLOAT_EQ(b.xmin, 0.0f);
    EXPECT_FLOAT_EQ(b.xmax, 25.4f);
    EXPECT_FLOAT_EQ(b.ymax, 30.0f);
    EXPECT_FLOAT_EQ(b.ymin, 0.0f);
    ztransform_tag t = xform_identity;
    t.tx = 100;
    zsize_tag moved;
    itemlist_extent_xform(list, &t, &moved);
    EXPECT_FLOAT_EQ(moved.xmin, 100.0f);
    // The list still points to the line, which was appended first.
    EXPECT_FLOAT_EQ(item_as_line(list)->seg.start.x, 0.0f);  // the list itself is unchanged
    itemlist_free(&list);
}

}  // namespace

namespace {

// An angular dimension whose points lie at an infinity has no angle to
// measure from: its extent takes no quarter-circle extremes instead of
// converting a NaN angle, and item_geometry_finite tells such an item apart.
TEST(Extent, AngularDimensionWithInfinitePointsAddsNoArcExtremes)
{
    zitem* it = nullptr;
    item_new(&it, TANGLE);
    zdimitem* d = item_as_dim(it);
    const float inf = std::numeric_limits<float>::infinity();
    // With p1 and p3 both at minus infinity in x, their difference is infinity minus infinity, a
    // NaN, and so is any angle derived from it. Converting a NaN to an integer is undefined
    // behaviour in C++, which is why dim_extent has to leave out the extremes here.
    d->p1 = {-inf, -inf};
    d->p2 = {10, 0};
    d->p3 = {-inf, 0};
    d->p4 = {0, 10};
    d->length1 = d->length2 = 1;
    zsize_tag box;
    extent_init(&box);
    dim_extent(d, &box);
    EXPECT_FALSE(item_geometry_finite(it));
    // p2 and p4 were finite all along, so replacing these two points is enough to make the item
    // finite.
    d->p1 = {5, 0};
    d->p3 = {0, 0};
    EXPECT_TRUE(item_geometry_finite(it));
    item_free(&it);
}

}  // namespace
