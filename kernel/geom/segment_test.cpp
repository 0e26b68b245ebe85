// Tests of line and arc segments: repair, projection, directions and the
// item constructors.

#include "kernel/geom/segment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/core/item.h"

namespace {

// Builds an arc about the origin from its radius, start angle and signed sweep, with ends and
// length that agree. A positive sweep runs counter-clockwise, and a negative one gives a clockwise
// arc despite the name.
zgeomline_tag ccw_arc(float r, float a0, float sweep)
{
    zgeomline_tag s{};
    s.radius = r;
    s.centre = {0, 0};
    s.start = {r * std::cos(a0), r * std::sin(a0)};
    s.end = {r * std::cos(a0 + sweep), r * std::sin(a0 + sweep)};
    s.sweep = sweep;
    s.length = std::fabs(sweep) * r;
    return s;
}

TEST(Segment, RecomputeOfAnArcClosedOnItself)
{
    zgeomline_tag s = ccw_arc(10.0f, 0.0f, -1.0f);
    // The end now lies 0.003 from the start, so the stored sweep of -1 no longer fits. The same
    // record goes through both repairs: seg_recompute must close it to a full circle in the old
    // clockwise sense, seg_recompute_or_line must turn it into a short line, marked by a negative
    // radius.
    s.end = {s.start.x + 0.003f, s.start.y};
    zgeomline_tag t = s;
    seg_recompute(&s);
    EXPECT_EQ(s.sweep, -geom_2pi);
    EXPECT_EQ(s.end.x, s.start.x);
    EXPECT_FLOAT_EQ(s.length, geom_2pi * 10.0f);
    seg_recompute_or_line(&t);
    EXPECT_LT(t.radius, 0.0f);
    EXPECT_NEAR(t.length, 0.003f, 1e-6);
}

TEST(Segment, RecomputeKeepsSenseAfterEndsMoved)
{
    zgeomline_tag s = ccw_arc(5.0f, 0.0f, geom_half_pi);
    s.end = {0.0f, 5.2f};  // moved off the circle
    arc_recompute(&s);
    // The new end is 5.2 from the old centre while the start is 5 from it. The repair must find a
    // centre equally far from both ends and keep the positive sense; the exact radius is left
    // open.
    EXPECT_GT(s.sweep, 0.0f);
    EXPECT_NEAR(point_dist(s.centre.x, s.centre.y, s.start.x, s.start.y),
                point_dist(s.centre.x, s.centre.y, s.end.x, s.end.y), 1e-4);
    EXPECT_FLOAT_EQ(s.length, std::fabs(s.sweep) * s.radius);
}

TEST(Segment, SweepOfNearlyCoincidentEndsIsZero)
{
    zgeomline_tag s = ccw_arc(10.0f, 0.0f, 1.0f);
    // The gap is about 0.0032. Here the sweep must become 0, whereas seg_recompute makes a full
    // turn of an end this close.
    s.end = {s.start.x + 0.003f, s.start.y + 0.001f};
    arc_set_sweep(&s, 1.0f);
    EXPECT_EQ(s.sweep, 0.0f);
}

TEST(Segment, ProjectionBeforeArcStartIsSmallAndNegative)
{
    zgeomline_tag s = ccw_arc(10.0f, 0.0f, geom_half_pi);
    // The point lies 0.001 radians before the start. Along the radius of 10 that is about -0.01,
    // and the bounds rule out an answer wrapped round to nearly a full turn, about 62.8. The
    // offset is 12 - 10 = 2.
    zcoord_tag p{12.0f * std::cos(-0.001f), 12.0f * std::sin(-0.001f)};
    zcoord_tag foot;
    float along, off;
    seg_project_point(&s, &p, &foot, &along, &off);
    EXPECT_LT(along, 0.0f);
    EXPECT_GT(along, -0.1f);
    EXPECT_NEAR(off, 2.0f, 1e-4);
    seg_project_point_left(&s, &p, &foot, &along, &off);
    EXPECT_NEAR(off, -2.0f, 1e-4);  // outside a ccw arc lies to the right

    // A line of length 0.002 has no usable direction. The foot must be its start and the offset
    // the plain distance from (1, -2) to (1, 1), which is 3.
    zgeomline_tag tiny{};
    tiny.radius = -1.0f;
    tiny.start = {1, 1};
    tiny.end = {1.002f, 1};
    tiny.length = 0.002f;
    zcoord_tag q{1, -2};
    seg_project_point(&tiny, &q, &foot, &along, &off);
    EXPECT_EQ(foot.x, 1.0f);
    EXPECT_EQ(along, 0.0f);
    EXPECT_FLOAT_EQ(off, 3.0f);
}

TEST(Segment, ConstructionLineFormsAndPointsAlong)
{
    zconline c{};
    c.mode = 0;
    c.point = {1, 2};
    // The line form must come out 100 long although the vector measures 7.
    c.vector = {0, 7};  // not a unit vector
    zgeomline_tag s;
    seg_from_conline(&c, &s);
    EXPECT_EQ(s.length, 100.0f);
    c.mode = 2;
    // In mode 2 the length of the vector gives the radius: (3, 4) makes 5. The circle is a full
    // clockwise turn, and the way back must yield mode 2 again.
    c.vector = {3, 4};
    seg_from_conline(&c, &s);
    EXPECT_FLOAT_EQ(s.radius, 5.0f);
    EXPECT_EQ(s.sweep, -geom_2pi);
    zconline back{};
    seg_to_conline(&s, &back);
    EXPECT_EQ(back.mode, 2);

    zgeomline_tag a = ccw_arc(2.0f, 0.0f, geom_pi);
    zcoord_tag p;
    // The distance is measured along the curve: pi on a radius of 2 is a quarter turn, which leads
    // from (2, 0) to (0, 2).
    seg_point_at(&a, geom_half_pi * 2.0f, &p);
    EXPECT_NEAR(p.x, 0.0f, 1e-5);
    EXPECT_NEAR(p.y, 2.0f, 1e-5);
    // The start angle is the direction of travel. At (2, 0) a counter-clockwise arc heads straight
    // up.
    EXPECT_NEAR(seg_start_angle(&a), geom_half_pi, 1e-6);
}

TEST(Segment, BoxOverlapClasses)
{
    zsize_tag box{0, 1, 0, 1};
    zgeomline_tag far = ccw_arc(1.0f, 0.0f, 0.5f);
    // Only the centre moves and the ends stay near the origin, so the arc has to be judged by its
    // centre and radius.
    far.centre = {10, 10};
    EXPECT_FALSE(seg_box_overlap(&far, &box, 0.0f, true));
    zgeomline_tag line{};
    line.radius = -1.0f;
    line.start = {5, 5};
    line.end = {6, 6};
    // With the last argument true this line passes although it starts 4 beyond the box on both
    // axes. With false it is really tested, and a margin of 4.5 moves the limit from 1 to 5.5,
    // past the start at 5.
    EXPECT_TRUE(seg_box_overlap(&line, &box, 0.0f, true));
    EXPECT_FALSE(seg_box_overlap(&line, &box, 0.0f, false));
    EXPECT_TRUE(seg_box_overlap(&line, &box, 4.5f, false));
}

// The start and end queries read the ends of lines, arcs and beziers only.
// Every other kind keeps other fields where a bezier keeps its ends (a text
// its size and position, an arrow its head size), and some records are
// smaller than a bezier: they give (0, 0), while item_end_points gives the
// ends that arrows and dimensions have.
TEST(Segment, StartAndEndPointsOfItemsThatAreNoCurves)
{
    const zcoord_tag p{1, 2}, q{3, 4};
    zitem* line = item_new_line(&p, &q);
    zitem* bezier = nullptr;
    item_new(&bezier, TBEZIER);
    item_as_bezier(bezier)->start = {5, 6};
    item_as_bezier(bezier)->end = {7, 8};
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    item_as_text(text)->size = 2.5f;
    item_as_text(text)->pos = {9, 9};
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    item_as_arrow(arrow)->start = {1, 1};
    item_as_arrow(arrow)->end = {4, 5};
    item_as_arrow(arrow)->head_size = 3.0f;
    zitem* dim = nullptr;
    item_new(&dim, TDISTANCE);
    // The ends reported for a distance are p2 and p3, so these two are given values that differ in
    // y.
    item_as_dim(dim)->p2 = {2, 0};
    item_as_dim(dim)->p3 = {2, 7};
    zitem* conline = nullptr;
    item_new(&conline, TCONLINE);
    item_as_conline(conline)->point = {6, 6};
    item_as_conline(conline)->vector = {1, 0};

    struct Case {
        const char* what;
        const zitem* item;
        zcoord_tag start, end;     // item_start_point / item_end_point
        int ends;                  // item_end_points
        zcoord_tag end_start, end_end;
    };
    const Case cases[] = {
        {"line", line, {1, 2}, {3, 4}, 1, {1, 2}, {3, 4}},
        {"bezier", bezier, {5, 6}, {7, 8}, 1, {5, 6}, {7, 8}},
        {"text", text, {0, 0}, {0, 0}, 0, {0, 0}, {0, 0}},
        {"arrow", arrow, {0, 0}, {0, 0}, 1, {1, 1}, {4, 5}},
        {"distance", dim, {0, 0}, {0, 0}, 1, {2, 0}, {2, 7}},
        {"construction line", conline, {0, 0}, {0, 0}, 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const zcoord_tag s = item_start_point_val(c.item), e = item_end_point_val(c.item);
        EXPECT_EQ(s.x, c.start.x) << c.what;
        EXPECT_EQ(s.y, c.start.y) << c.what;
        EXPECT_EQ(e.x, c.end.x) << c.what;
        EXPECT_EQ(e.y, c.end.y) << c.what;
        // Both points start at zero, so the rows without ends hold whether the call clears its
        // outputs or leaves them alone.
        zcoord_tag a{0, 0}, b{0, 0};
        EXPECT_EQ(item_end_points(c.item, &a, &b), c.ends) << c.what;
        EXPECT_EQ(a.x, c.end_start.x) << c.what;
        EXPECT_EQ(a.y, c.end_start.y) << c.what;
        EXPECT_EQ(b.x, c.end_end.x) << c.what;
        EXPECT_EQ(b.y, c.end_end.y) << c.what;
    }
    // The loop variable is a copy of each pointer, so the named pointers keep their old values
    // after item_free and must not be used again.
    for (zitem* it : {line, bezier, text, arrow, dim, conline})
        item_free(&it);
}

TEST(ItemConstructors, TypedCollinearAndQuad)
{
    zcoord_tag p{0, 0}, q{10, 0};
    // The negative type must be stored as 0, while the pointage is kept as given.
    zitem* l = item_new_line_typed(&p, &q, -5, 3);
    EXPECT_EQ(l->type, 0);
    EXPECT_EQ(l->pointage, 3);
    item_free(&l);

    zcoord_tag e{0.003f, 0}, off1{5, 5}, off2{1, 1};
    zitem* c = item_new_collinear_line(&p, &e, &off1, &off2, 7, 2, 0);
    ASSERT_NE(c, nullptr);  // ends within 0.005: no test of the further points
    item_free(&c);
    // The line is now 10 long and (5, 5) lies 5 away from it, so no item is made and there is
    // nothing to free.
    EXPECT_EQ(item_new_collinear_line(&p, &q, &off1, &off2, 7, 2, 0), nullptr);
    // Both points are 0.004 off the line, on opposite sides, which still counts as collinear.
    zcoord_tag on1{3, 0.004f}, on2{7, -0.004f};
    c = item_new_collinear_line(&p, &q, &on1, &on2, 7, 2, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->subtype, 2);
    item_free(&c);

    // Clockwise corners come back counter-clockwise: the first line runs P1 to P4.
    zcoord_tag p1{0, 0}, p2{0, 10}, p3{10, 10}, p4{10, 0};
    zitem* quad = itemlist_new_quad(&p1, &p2, &p3, &p4);
    ASSERT_EQ(itemlist_count(quad), 4);
    EXPECT_GT(path_signed_area(quad), 0.0);
    // This reference points into the first item of the list and is valid until itemlist_free
    // below.
    const zgeomline_tag& first = item_as_line(quad)->seg;
    EXPECT_EQ(first.start.x, 0.0f);
    EXPECT_EQ(first.start.y, 0.0f);
    EXPECT_EQ(first.end.x, 10.0f);
    EXPECT_EQ(first.end.y, 0.0f);
    EXPECT_EQ(quad->type, 14);
    itemlist_free(&quad);
}

TEST(ItemConstructors, CirclesArcsAndEllipse)
{
    zitem* c = item_new_circle(3, 1, 1, 4);
    EXPECT_TRUE(item_is_circle(c));
    EXPECT_FLOAT_EQ(item_as_line(c)->seg.start.y, -1.0f);
    item_free(&c);

    // The ends are 2 apart and the radius is 1, so the arc is exactly a half circle with its
    // centre midway at (1, 0).
    zitem* a = item_new_arc_radius(0, 0, 2, 0, 1);
    const zgeomline_tag& s = item_as_line(a)->seg;
    EXPECT_NEAR(s.sweep, geom_pi, 1e-5);
    EXPECT_NEAR(s.centre.x, 1.0f, 1e-6);
    item_free(&a);
    // A negative radius asks for the clockwise sense.
    a = item_new_arc_radius(0, 0, 2, 0, -1.25f);
    EXPECT_LT(item_as_line(a)->seg.sweep, 0.0f);
    item_free(&a);

    zitem* el = itemlist_new_ellipse(5, 0, 0, 20, 10);
    EXPECT_EQ(itemlist_count(el), 4);
    // With a tolerance of 0 this passes only when the area is not negative, so the ellipse must
    // run counter-clockwise. The 20 and 10 are full axes: the area is near pi * 10 * 5, about
    // 157.1.
    EXPECT_NEAR(path_signed_area(el), std::fabs(path_signed_area(el)), 0.0);
    EXPECT_NEAR(std::fabs(path_signed_area(el)), geom_pi * 10 * 5, 0.5);
    itemlist_free(&el);
}

TEST(ArcFit, ArcThroughThreePoints)
{
    // The middle point lies above the chord, so the way from (0, 0) to (2, 0) over the top is
    // clockwise and the sweep is -pi.
    zcoord_tag s{0, 0}, m{1, 1}, e{2, 0};
    zgeomline_tag a;
    seg_arc_3points(&s, &m, &e, &a);
    EXPECT_NEAR(a.centre.x, 1.0f, 1e-6);
    EXPECT_NEAR(a.centre.y, 0.0f, 1e-6);
    EXPECT_NEAR(a.radius, 1.0f, 1e-6);
    EXPECT_NEAR(a.sweep, -geom_pi, 1e-5);
    // An end equal to the start gives a full positive turn, with start and middle point as a
    // diameter: sqrt(2) / 2 is the radius.
    seg_arc_3points(&s, &m, &s, &a);
    EXPECT_EQ(a.sweep, geom_2pi);
    EXPECT_NEAR(a.radius, std::sqrt(2.0f) / 2, 1e-5);

    float step;
    int n;
    // Equal scale factors keep an arc circular, so one step is enough. Factors 2 and 1 make it
    // elliptic and need several steps, which together must cover the whole sweep of 6.
    ellipse_arc_steps(10.0f, 6.0f, 2.0f, 2.0f, 0.05f, &step, &n);
    EXPECT_EQ(n, 1);
    ellipse_arc_steps(10.0f, 6.0f, 2.0f, 1.0f, 0.05f, &step, &n);
    EXPECT_GT(n, 1);
    EXPECT_NEAR(step * n, 6.0f, 1e-4);
}

}  // namespace
