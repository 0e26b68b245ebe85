// Tests of the ray-segment meeting used by TOLine.

#include "kernel/geom/construct.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geom/arc_fit.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"

namespace {

// Checks the geometry functions against results worked out by hand, from the meeting of a ray with
// lines and arcs to circles, arc apexes and boxes in frames. The fixture points the global state
// at a fresh record for the length of each ray test and then puts the old pointer back. The tests
// in the Construct group do without the fixture and run on whatever state is current. Ray tests
// read the outcome from the message code, since ray_hit_seg returns nothing.
class RayHitSeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_ = std::make_unique<zstate_rec>();
        saved_ = zstate;
        zstate = state_.get();
        msgcode_clear();
    }
    // Runs before the fixture is destroyed, so the global pointer has left the record by the time
    // state_ frees it.
    void TearDown() override { zstate = saved_; }

    static zgeomline_tag line(float x1, float y1, float x2, float y2)
    {
        zgeomline_tag s{};
        zcoord_tag p{x1, y1}, q{x2, y2};
        seg_set_line(&s, &p, &q);
        return s;
    }

    std::unique_ptr<zstate_rec> state_;
    zstate_rec* saved_ = nullptr;
};

TEST_F(RayHitSeg, MeetsALineAheadAndBehind)
{
    struct Case {
        float angle;
        zgeomline_tag seg;
        bool unbounded;
        float x, y;
        bool ok;
    };
    const float pi = 3.14159265f;
    // In the fourth case the meeting lies at parameter -10 along the ray, which mode 0 refuses and
    // the second try in mode 1 accepts.
    Case cases[] = {
        {0.0f, line(10, -5, 10, 5), false, 10, 0, true},            // straight ahead
        {pi / 4, line(10, -50, 10, 50), false, 10, 10, true},       // at 45 degrees
        {0.0f, line(10, 1, 10, 5), false, 10, 0, true},             // off the segment: its carrier
        {pi, line(10, -5, 10, 5), false, 10, 0, true},              // only behind: accepted from the carrier
        {pi / 2, line(10, -5, 10, 5), false, 0, 0, false},          // parallel: never meets
    };
    for (const Case& c : cases) {
        // A hit on the first try leaves the code untouched, so one left by an earlier case would
        // otherwise show here.
        msgcode_clear();
        zcoord_tag p{0, 0}, out{-99, -99};
        ray_hit_seg(&p, c.angle, &c.seg, c.unbounded, false, &out);
        if (c.ok) {
            EXPECT_TRUE(msgcode_ok());
            EXPECT_NEAR(out.x, c.x, 1e-3);
            EXPECT_NEAR(out.y, c.y, 1e-3);
        } else {
            EXPECT_TRUE(msgcode_is("UILCON"));
        }
    }
}

TEST_F(RayHitSeg, ArcPrefersTheMeetingAheadAndSkipsOneAtTheStart)
{
    zgeomline_tag circle{};
    seg_full_circle(&circle, 0, 0, 10);
    zcoord_tag p{-20, 0}, out{};
    // The circle is met at parameters 10 and 30, and the smaller gives x = -10.
    ray_hit_seg(&p, 0.0f, &circle, false, false, &out);
    EXPECT_NEAR(out.x, -10, 1e-3);

    // Starting on the circle: the far side is taken.
    zcoord_tag on{-10, 0};
    // The parameters are now 0 and 20; the first is within tolerance of the start, so the pick
    // moves on to the second.
    ray_hit_seg(&on, 0.0f, &circle, false, false, &out);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(out.x, 10, 1e-3);

    // Upper half arc from (10,0) counter-clockwise to (-10,0): a ray along y=-5
    // misses it and meets its circle.
    zgeomline_tag half{};
    zcoord_tag a{10, 0}, b{-10, 0};
    arc_from_chord(&half, &a, &b, 3.14159265f);
    zcoord_tag low{-20, -5};
    ray_hit_seg(&low, 0.0f, &half, false, false, &out);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(out.y, -5, 1e-3);
    EXPECT_NEAR(out.x, -std::sqrt(75.0f), 1e-3);
}

TEST_F(RayHitSeg, DegenerateSegmentGivesTheFootOfItsStart)
{
    zgeomline_tag dot{};
    zcoord_tag q{5, 3};
    seg_point(&dot, &q);
    zcoord_tag p{0, 0}, out{};
    // The zero length takes the early branch, which projects (5, 3) onto the ray's line without
    // running the intersection engine.
    ray_hit_seg(&p, 0.0f, &dot, false, true, &out);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(out.x, 5, 1e-3);
    EXPECT_NEAR(out.y, 0, 1e-3);
    ray_hit_seg(&p, 0.0f, &dot, false, false, &out);
    EXPECT_TRUE(msgcode_is("UILCON"));
}

}  // namespace

namespace {

TEST(Construct, CircleTouchingThreeLines)
{
    // The sides of a 3-4-5 triangle: the incircle has radius 1 at (1, 1).
    zgeomline_tag a{}, b{}, c{};
    zcoord_tag p{0, 0}, q{4, 0}, r{0, 3};
    seg_set_line(&a, &p, &q);
    seg_set_line(&b, &q, &r);
    seg_set_line(&c, &r, &p);
    zcoord_tag centre;
    float radius = 0;
    // The third side crosses the others at (0, 3) and (0, 0); the bisectors there, along (0.8,
    // -1.6) and (1, 1), meet at (1, 1).
    ASSERT_EQ(circle_touch_3lines(&a, &b, &c, 0, &centre, &radius), 1);
    EXPECT_NEAR(centre.x, 1.0f, 1e-4);
    EXPECT_NEAR(centre.y, 1.0f, 1e-4);
    EXPECT_NEAR(radius, 1.0f, 1e-4);
    // Two parallel lines and a third: the circle between the parallels.
    zgeomline_tag d{}, e{}, g{};
    zcoord_tag d0{0, 0}, d1{10, 0}, e0{10, 4}, e1{0, 4}, g0{2, -1}, g1{2, 5};
    seg_set_line(&d, &d0, &d1);
    seg_set_line(&e, &e0, &e1);
    seg_set_line(&g, &g0, &g1);
    // The crossing line g becomes line h of the construction, so the parallel pair d and e is
    // never intersected. Either side of g would pass the check on x.
    ASSERT_EQ(circle_touch_3lines(&d, &g, &e, 0, &centre, &radius), 1);
    EXPECT_NEAR(radius, 2.0f, 1e-4);
    EXPECT_NEAR(centre.y, 2.0f, 1e-4);
    EXPECT_NEAR(std::fabs(centre.x - 2.0f), 2.0f, 1e-4);
    zgeomline_tag tiny{};
    seg_set_line(&tiny, &d0, &d0);
    EXPECT_EQ(circle_touch_3lines(&tiny, &g, &e, 0, &centre, &radius), 0);
}

TEST(Construct, TangentApexAndCappedArcs)
{
    zgeomline_tag q{};
    zcoord_tag s{10, 0}, e{0, 10};
    arc_from_chord(&q, &s, &e, geom_half_pi);
    zcoord_tag apex;
    // The end directions (0, 1) and (-1, 0) sum to length 1.414 against a chord of 14.14, so the
    // apex is 10 along the first tangent.
    arc_tangent_apex(&q, &apex);
    EXPECT_NEAR(apex.x, 10.0f, 1e-4);
    EXPECT_NEAR(apex.y, 10.0f, 1e-4);

    struct capped_case {
        zcoord_tag p, q, r;
        bool arc;
        float radius;
    } cases[] = {
        {{0, 0}, {2, 0}, {1, 1}, true, 1.0f},       // half circle
        {{0, 0}, {2, 2}, {0, 2}, true, std::sqrt(2.0f)},
        {{0, 0}, {2, 0}, {1, 0.001f}, false, 0},    // collinear
        {{0, 0}, {0.05f, 0}, {0.02f, 0.02f}, false, 0},  // chord too short
        {{0, 0}, {2, 0}, {1, -5}, false, 0},        // more than three quarters
    };
    for (const capped_case& c : cases) {
        zgeomline_tag g{};
        itemseg_arc_3points_capped(&c.p, &c.q, &c.r, &g);
        EXPECT_EQ(g.radius > 0.0f, c.arc) << c.r.y;
        if (c.arc) {
            EXPECT_NEAR(g.radius, c.radius, 1e-4);
            EXPECT_NEAR(g.length, std::fabs(g.sweep) * g.radius, 1e-4);
        } else {
            // A refused arc falls back to the straight length from p to q, whatever r is.
            EXPECT_FLOAT_EQ(g.length, point_dist(c.p.x, c.p.y, c.q.x, c.q.y));
        }
    }
}

TEST(Construct, BoxesInFrames)
{
    xform_identity_init();
    zsize_tag frame{0, 100, 0, 50};
    zsize_tag design{0, 20, 0, 10};
    zcoord_tag off;
    // Alignment 5 gives both weights 0.5, so x is the mean of 5 and 75 and y the mean of 35 and 5.
    box_align_offset(&frame, &design, 0.0f, 5.0f, 1.0f, false, 5, &off);
    EXPECT_FLOAT_EQ(off.x, 40.0f);  // centred in 5..95
    EXPECT_FLOAT_EQ(off.y, 20.0f);  // centred in 5..45
    box_align_offset(&frame, &design, 0.0f, 5.0f, 1.0f, false, 1, &off);
    EXPECT_FLOAT_EQ(off.x, 5.0f);
    EXPECT_FLOAT_EQ(off.y, 35.0f);  // top
    box_align_offset(&frame, &design, 0.0f, 5.0f, 1.0f, false, 9, &off);
    EXPECT_FLOAT_EQ(off.x, 75.0f);
    EXPECT_FLOAT_EQ(off.y, 5.0f);
    // The shrunk frame is 90 by 40, so the height decides: min(90 / 20, 40 / 10) = 4.
    EXPECT_FLOAT_EQ(box_fit_scale(&frame, &design, 0.0f, 5.0f), 4.0f);
    // A quarter turn makes the design 10 by 20, giving min(90 / 10, 40 / 20) = 2.
    EXPECT_NEAR(box_fit_scale(&frame, &design, geom_half_pi, 5.0f), 2.0f, 1e-4);
}

}  // namespace
