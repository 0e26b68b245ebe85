// Tests of one tool-4 connection built on its own: from the end of one score
// end to the start of the next, one chain of type-40 pointage-4 pieces that
// keeps to the side its relief angles give and goes no deeper than asked, and
// a curved notch between close ends.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/output/channel_stage_fixture.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc4.h"
#include "kernel/output/tool4_connect.h"

namespace {

constexpr float pi = 3.14159265f;

class Tool4ConnectTest : public ChannelStageTest {
protected:
    void SetUp() override
    {
        ChannelStageTest::SetUp();
        rec_.tool4_width = 3;
        rec_.crease_margin = 3;
        rec_.channel_width = 1;
        rec_.channel_gap = 6;
        rec_.type_of_3 = 2;
        rec_.type_of_4 = 1;
    }
    void TearDown() override
    {
        itemtree_free(&rec_.creases);
        itemtree_free(&rec_.cuts);
        itemlist_free(&rec_.tool4);
        ChannelStageTest::TearDown();
    }
    // Connects (0, 0) to (d, 0): the pieces made, in order.
    std::vector<zgeomline_tag> connect(float d, float a0, float a1, float h, bool clearance)
    {
        itemlist_free(&rec_.tool4);
        zscoreend p{}, q{};
        p.start = {-10, 0};
        p.end = {0, 0};
        q.start = {d, 0};
        q.end = {d + 10, 0};
        tool4_connect(doc_, &rec_, &p, &q, a0, a1, h, clearance);
        std::vector<zgeomline_tag> v;
        for (const zitem* it = rec_.tool4; it != nullptr; it = it->link) {
            EXPECT_EQ(it->kind, TLINE);
            EXPECT_EQ(it->type, 40);
            EXPECT_EQ(it->pointage, 4);
            v.push_back(item_as_line(it)->seg);
        }
        return v;
    }
    zchannelstage rec_{};
};

// One chain from (0, 0) to (d, 0) whose pieces meet end to start; none is
// shorter than 0.005.
void expect_chain(const std::vector<zgeomline_tag>& v, float d)
{
    ASSERT_FALSE(v.empty());
    EXPECT_NEAR(v.front().start.x, 0, 0.01);
    EXPECT_NEAR(v.front().start.y, 0, 0.01);
    EXPECT_NEAR(v.back().end.x, d, 0.01);
    EXPECT_NEAR(v.back().end.y, 0, 0.01);
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_GT(v[i].length, 0.005f) << "piece " << i;
        if (i == 0) continue;
        EXPECT_NEAR(v[i].start.x, v[i - 1].end.x, 0.01) << "gap before piece " << i;
        EXPECT_NEAR(v[i].start.y, v[i - 1].end.y, 0.01) << "gap before piece " << i;
    }
}

// The least and greatest ordinate the path reaches (arcs sampled).
void ordinates(const std::vector<zgeomline_tag>& v, float* lo, float* hi)
{
    *lo = 1e9f;
    *hi = -1e9f;
    for (const zgeomline_tag& s : v)
        for (int k = 0; k <= 32; ++k) {
            zcoord_tag p;
            seg_point_at(&s, s.length * k / 32, &p);
            *lo = std::min(*lo, p.y);
            *hi = std::max(*hi, p.y);
        }
}

// Ends far apart: the path runs out at the relief angles to the depth, along
// a straight middle and back, its corners filleted. It lies on the side the
// angles give, reaches the depth and no further, and leaves and meets the
// ends at their relief angles however far apart they are (the closing
// tangent join must not fold the fillets and the middle into one flat arc).
TEST_F(Tool4ConnectTest, FarEndsKeepToTheirSideAndTheirDepth)
{
    struct Case {
        float d, a0, a1, h;
    };
    // Relief angles below the line (negative) take the path to the right of
    // the direction of travel, that is below the line from P0 to P1; above
    // (positive) to the left.
    for (const Case& c : {Case{40, -pi / 4, -pi / 4, 10}, Case{40, -pi / 3, -pi / 6, 8}, Case{40, pi / 4, pi / 4, 10},
                          Case{40, -pi / 4, -pi / 4, 3}, Case{120, -pi / 4, -pi / 3, 5},
                          Case{120, -pi / 4, -pi / 4, 5}, Case{300, pi / 4, pi / 3, 3}, Case{20, -pi / 4, -pi / 4, 3}}) {
        SCOPED_TRACE(std::to_string(c.d) + " " + std::to_string(c.a0) + " " + std::to_string(c.a1) + " " +
                     std::to_string(c.h));
        const std::vector<zgeomline_tag> v = connect(c.d, c.a0, c.a1, c.h, false);
        expect_chain(v, c.d);
        float lo = 0, hi = 0;
        ordinates(v, &lo, &hi);
        const float deepest = c.h + 0.06f;
        if (c.a0 < 0) {
            EXPECT_LT(hi, 0.01);
            EXPECT_GT(lo, -deepest);
            EXPECT_LT(lo, -0.95f * c.h);
        } else {
            EXPECT_GT(lo, -0.01);
            EXPECT_LT(hi, deepest);
            EXPECT_GT(hi, 0.95f * c.h);
        }
        zcoord_tag first, last;
        seg_start_dir(&v.front(), &first);
        seg_end_dir(&v.back(), &last);
        EXPECT_NEAR(first.x, std::cos(c.a0), 0.02);
        EXPECT_NEAR(first.y, std::sin(c.a0), 0.02);
        EXPECT_NEAR(last.x, std::cos(c.a1), 0.02);
        EXPECT_NEAR(last.y, -std::sin(c.a1), 0.02);
    }
}

// Ends 6 apart, under 3.5 tool widths, with the cuts measured: a curved
// notch of a line, one arc and a line, dipping to the side of the angles.
TEST_F(Tool4ConnectTest, CloseEndsGetACurvedNotch)
{
    const std::vector<zgeomline_tag> v = connect(6, -pi / 4, -pi / 4, 2, true);
    expect_chain(v, 6);
    int arcs = 0;
    for (const zgeomline_tag& s : v) arcs += s.radius > 0;
    EXPECT_EQ(arcs, 1);
    EXPECT_LE(v.size(), 3u);
    float lo = 0, hi = 0;
    ordinates(v, &lo, &hi);
    EXPECT_LT(hi, 0.01);
    EXPECT_LT(lo, -0.1);
}

}  // namespace
