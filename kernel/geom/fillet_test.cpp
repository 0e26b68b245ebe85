// Tests of fillets between lines and arcs.

#include "kernel/geom/fillet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kernel/geom/geom_test_fixture.h"
#include "kernel/core/zstate.h"

using namespace geomtest;

namespace {

class FilletTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_ = std::make_unique<zstate_rec>();
        saved_ = zstate;
        zstate = state_.get();
        msgcode_clear();
        bridge_pattern_hash_init();
    }
    void TearDown() override { zstate = saved_; }

    static zgeomline_tag line_seg(float x1, float y1, float x2, float y2)
    {
        zgeomline_tag s{};
        zcoord_tag p{x1, y1}, q{x2, y2};
        seg_set_line(&s, &p, &q);
        return s;
    }
    static zgeomline_tag arc_seg(float cx, float cy, float r, double a0, double sweep)
    {
        zitem* it = arc(cx, cy, r, a0, sweep);
        zgeomline_tag s = seg(it);
        item_free(&it);
        return s;
    }
    // The fillet touches a segment: its centre lies r from the segment's carrier.
    static float carrier_dist(const zgeomline_tag& s, zcoord_tag c)
    {
        if (s.radius < 0.0f) {
            zcoord_tag u{(s.end.x - s.start.x) / s.length, (s.end.y - s.start.y) / s.length};
            zcoord_tag w{c.x - s.start.x, c.y - s.start.y};
            return std::fabs(vec_cross(&u, &w));
        }
        return point_dist(c.x, c.y, s.centre.x, s.centre.y);
    }

    std::unique_ptr<zstate_rec> state_;
    zstate_rec* saved_ = nullptr;
};

TEST_F(FilletTest, PerpendicularLines)
{
    zgeomline_tag a = line_seg(0, 0, 10, 0), b = line_seg(10, 0, 10, 10), f{};
    ASSERT_EQ(seg_fillet(&a, &b, 2.0f, &f), 1);
    EXPECT_NEAR(f.radius, 2.0f, 0);
    EXPECT_NEAR(f.centre.x, 8.0f, 1e-5);
    EXPECT_NEAR(f.centre.y, 2.0f, 1e-5);
    EXPECT_NEAR(f.sweep, geom_half_pi, 1e-4);
    EXPECT_NEAR(f.length, geom_pi, 1e-3);
    EXPECT_FLOAT_EQ(a.length, 8.0f);
    EXPECT_FLOAT_EQ(b.length, 8.0f);
    EXPECT_EQ(a.end.x, f.start.x);
    EXPECT_EQ(b.start.y, f.end.y);

    // Too large a radius: the case leaves UILCON, seg_fillet returns 0 with a blank code.
    zgeomline_tag c = line_seg(0, 0, 10, 0), d = line_seg(10, 0, 10, 10);
    fillet_line_line(12.0f, &c, &d, &f);
    EXPECT_TRUE(msgcode_is("UILCON"));
    msgcode_clear();
    EXPECT_EQ(seg_fillet(&c, &d, 12.0f, &f), 0);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(FilletTest, NoCornerOrTooShort)
{
    zgeomline_tag f{};
    zgeomline_tag a = line_seg(0, 0, 10, 0), b = line_seg(10, 0, 20, 0);
    f.radius = 123.0f;
    fillet_line_line(2.0f, &a, &b, &f);
    EXPECT_TRUE(msgcode_is("WILNBL"));
    EXPECT_EQ(f.radius, 123.0f);  // nothing written
    msgcode_clear();
    zgeomline_tag s = line_seg(0, 0, 0.09f, 0), t = line_seg(0.09f, 0, 0.09f, 10);
    fillet_line_line(0.01f, &s, &t, &f);
    EXPECT_TRUE(msgcode_is("UILCON"));
}

TEST_F(FilletTest, LineArcAndArcArcTouchBoth)
{
    // A line into a counter-clockwise arc that turns back to the left.
    zgeomline_tag a = line_seg(0, 0, 10, 0);
    zgeomline_tag b = arc_seg(5, 0, 5, 0, 1.5);  // from (10,0) upwards: a corner of 90 degrees
    zgeomline_tag f{};
    ASSERT_EQ(seg_fillet(&a, &b, 1.0f, &f), 1);
    EXPECT_NEAR(carrier_dist(a, f.centre), 1.0f, 1e-3);
    EXPECT_NEAR(std::fabs(carrier_dist(b, f.centre) - b.radius), 1.0f, 1e-3);
    EXPECT_NEAR(point_dist(a.end.x, a.end.y, f.start.x, f.start.y), 0.0f, 1e-4);
    EXPECT_NEAR(point_dist(b.start.x, b.start.y, f.end.x, f.end.y), 0.0f, 1e-3);
    EXPECT_NEAR(point_dist(b.centre.x, b.centre.y, b.start.x, b.start.y), b.radius, 1e-3);

    // The same corner taken arc first: the arc reversed, then the line out of it.
    zgeomline_tag c = arc_seg(5, 0, 5, 1.5, -1.5), d = line_seg(10, 0, 0, 0);
    ASSERT_EQ(seg_fillet(&c, &d, 1.0f, &f), 1);
    EXPECT_NEAR(carrier_dist(d, f.centre), 1.0f, 1e-3);
    EXPECT_NEAR(point_dist(c.end.x, c.end.y, f.start.x, f.start.y), 0.0f, 1e-3);
    EXPECT_NEAR(point_dist(d.start.x, d.start.y, f.end.x, f.end.y), 0.0f, 1e-4);

    // Two arcs meeting at a corner (two circles crossing at (0,0)).
    zgeomline_tag e = arc_seg(0, -5, 5, geom_pi_d, -geom_pi_d / 2);  // ends at (0,0) heading right
    zgeomline_tag g = arc_seg(5, 0, 5, geom_pi_d, -geom_pi_d / 2);   // starts at (0,0) heading up
    ASSERT_EQ(seg_fillet(&e, &g, 1.0f, &f), 1);
    EXPECT_NEAR(std::fabs(carrier_dist(e, f.centre) - 5.0f), 1.0f, 1e-3);
    EXPECT_NEAR(std::fabs(carrier_dist(g, f.centre) - 5.0f), 1.0f, 1e-3);
    EXPECT_NEAR(point_dist(e.end.x, e.end.y, f.start.x, f.start.y), 0.0f, 1e-3);
    EXPECT_NEAR(point_dist(g.start.x, g.start.y, f.end.x, f.end.y), 0.0f, 1e-3);
    EXPECT_NEAR(point_dist(f.centre.x, f.centre.y, f.start.x, f.start.y), 1.0f, 1e-3);
}

TEST_F(FilletTest, ModeOneTurnsAnArcFirstPair)
{
    zitem* a = arc(5, 0, 5, 1.5, -1.5);
    zitem* b = line(10, 0, 0, 0);
    list_holder ha(a), hb(b);
    bool keep_a = true, keep_b = false;
    zcoord_tag k{10, 0};
    zgeomline_tag f{};
    seg_fillet_mode(a, b, &keep_a, &keep_b, &k, 1.0f, 1, &f);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_FALSE(keep_a);
    // A stays turned (its start is now the corner side), B is back in its direction.
    EXPECT_NEAR(point_dist(seg(a).start.x, seg(a).start.y, f.start.x, f.start.y), 0.0f, 1e-3);
    EXPECT_EQ(seg(b).end.x, 0.0f);
    seg_fillet_mode(a, b, &keep_a, &keep_b, &k, 1.0f, 0, &f);  // line-line on an arc: the case decides
    msgcode_clear();
}

}  // namespace
