// Tests of the ray-segment meeting used by TOLine.

#include "kernel/geom/construct.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geom/segment.h"
#include "kernel/runtime/zstate.h"

namespace {

class RayHitSeg : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_ = std::make_unique<zstate_rec>();
        saved_ = zstate;
        zstate = state_.get();
        msgcode_clear();
    }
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
    Case cases[] = {
        {0.0f, line(10, -5, 10, 5), false, 10, 0, true},            // straight ahead
        {pi / 4, line(10, -50, 10, 50), false, 10, 10, true},       // at 45 degrees
        {0.0f, line(10, 1, 10, 5), false, 10, 0, true},             // off the segment: its carrier
        {pi, line(10, -5, 10, 5), false, 10, 0, true},              // only behind: accepted from the carrier
        {pi / 2, line(10, -5, 10, 5), false, 0, 0, false},          // parallel: never meets
    };
    for (const Case& c : cases) {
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
    ray_hit_seg(&p, 0.0f, &circle, false, false, &out);
    EXPECT_NEAR(out.x, -10, 1e-3);

    // Starting on the circle: the far side is taken.
    zcoord_tag on{-10, 0};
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
    ray_hit_seg(&p, 0.0f, &dot, false, true, &out);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_NEAR(out.x, 5, 1e-3);
    EXPECT_NEAR(out.y, 0, 1e-3);
    ray_hit_seg(&p, 0.0f, &dot, false, false, &out);
    EXPECT_TRUE(msgcode_is("UILCON"));
}

}  // namespace
