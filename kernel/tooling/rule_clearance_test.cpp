// Clearance of a crease's end: the contact step, the probe placed along a
// rule, and the slide checked against GEOS (the smallest offset, stepped
// finely, at which the probe no longer meets the cut's outline).

#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <random>
#include <vector>

#include "kernel/geom/item_measure.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/tooling/channel_outline.h"
#include "kernel/tooling/channel_profile.h"
#include "kernel/tooling/rule_clearance.h"

namespace {

constexpr float pi_f = 3.14159265f;

class RuleClearanceTest : public LayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->kind = DOC_DESIGN;
    }
    // A tree holding one straight cut of pointage 2 through (x0, 0) at the angle.
    zitemtree* cut_tree(float x0, float angle, float half_length = 15.0f)
    {
        zitemtree* t = add_section(d_->root, "CUTS", 29000);
        const float c = std::cos(angle), s = std::sin(angle);
        zitem* it = line_item(100, x0 - c * half_length, -s * half_length, x0 + c * half_length, s * half_length, 1);
        it->pointage = 2;
        itemtree_insert_item(d_, &it, t);
        return t;
    }
    // A channel outline 1 wide around a crease end: the cap (type 101) at x0,
    // the sides (type 100) to x = 20, closed there by a line of type 99.
    static zitem* channel_chain(float x0)
    {
        const float pts[4][2] = {{x0, -0.5f}, {20, -0.5f}, {20, 0.5f}, {x0, 0.5f}};
        const int types[4] = {100, 99, 100, 101};
        zitem* head = nullptr;
        zitem** tail = &head;
        for (int i = 0; i < 4; ++i) {
            zitem* it = line_item(100 * (i + 1), pts[i][0], pts[i][1], pts[(i + 1) % 4][0],
                                              pts[(i + 1) % 4][1], types[i]);
            it->pointage = 2;
            *tail = it;
            tail = &it->link;
        }
        return head;
    }
};

// The smallest offset from 0, stepped by 0.001 below the limit, at which the
// probe's lines placed there miss the cut's outline polygon.
float slide_brute_force(const zitem* probe, float x0, float angle, float hw, float half_length, float limit)
{
    GEOSContextHandle_t h = GEOS_init_r();
    const double c = std::cos(angle), s = std::sin(angle);
    const double nx = -s * hw, ny = c * hw;
    const double ax = x0 - c * half_length, ay = -s * half_length;
    const double bx = x0 + c * half_length, by = s * half_length;
    GEOSCoordSequence* ring = GEOSCoordSeq_create_r(h, 5, 2);
    const double xs[5] = {ax + nx, bx + nx, bx - nx, ax - nx, ax + nx};
    const double ys[5] = {ay + ny, by + ny, by - ny, ay - ny, ay + ny};
    for (unsigned k = 0; k < 5; ++k)
        GEOSCoordSeq_setXY_r(h, ring, k, xs[k], ys[k]);
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, ring), nullptr, 0);
    std::vector<std::pair<double, double>> pts;
    for (const zitem* it = probe; it != nullptr; it = it->link) {
        const zgeomline_tag& sg = item_as_line(it)->seg;
        if (pts.empty())
            pts.push_back({sg.start.x, sg.start.y});
        pts.push_back({sg.end.x, sg.end.y});
    }
    float found = -1.0f;
    for (int k = 0; k * 0.001f < limit; ++k) {
        const double d = k * 0.001;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(pts.size()), 2);
        for (unsigned i = 0; i < pts.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, i, pts[i].first + d, pts[i].second);
        GEOSGeometry* line = GEOSGeom_createLineString_r(h, seq);
        const char hit = GEOSIntersects_r(h, line, poly);
        GEOSGeom_destroy_r(h, line);
        if (hit == 0) {
            found = static_cast<float>(d);
            break;
        }
    }
    GEOSGeom_destroy_r(h, poly);
    GEOS_finish_r(h);
    return found;
}

TEST_F(RuleClearanceTest, SlideMatchesBruteForceForRandomCuts)
{
    std::mt19937 rng(106);
    std::uniform_real_distribution<float> angle(20.0f * pi_f / 180.0f, 160.0f * pi_f / 180.0f);
    std::uniform_real_distribution<float> shift(-0.2f, 0.2f);
    zitem* crease = line_item(1, 0, 0, 40, 0, 2);
    crease->pointage = 2;
    const float w = 0.7112f;
    zitem* probe = cntp_channel_profile(w);
    for (int k = 0; k < 20; ++k) {
        const float a = angle(rng), x0 = shift(rng);
        zitemtree* t = cut_tree(x0, a);
        const float d = rule_end_clearance(d_, t, crease, 1, true, 0.0f, 12.0f, probe);
        const float want = slide_brute_force(probe, x0, a, w / 2, 15.0f, 6.0f);
        ASSERT_GE(want, 0.0f);
        EXPECT_NEAR(d, want, 0.005f) << "angle " << a * 180 / pi_f << " shift " << x0;
        section_delete_line(d_->root, 29000);
    }
    itemlist_free(&probe);
    item_free(&crease);
}

TEST_F(RuleClearanceTest, SquareCutNeedsHalfItsWidthBeyondTheProbe)
{
    zitem* crease = line_item(1, 0, 0, 40, 0, 2);
    zitem* probe = cntp_channel_profile(0.7112f);
    zitemtree* t = cut_tree(0.0f, pi_f / 2);
    // The channel's back (w/2 behind the probe's origin) clears the cut's far side.
    EXPECT_NEAR(rule_end_clearance(d_, t, crease, 1, true, 0.0f, 12.0f, probe), 0.7112f, 1e-4f);
    // Without outlines the cut counts as a bare line.
    EXPECT_NEAR(rule_end_clearance(d_, t, crease, 1, false, 0.0f, 12.0f, probe), 0.3556f, 1e-4f);
    // No obstacles, or a cut beyond the limit (a crease 0.5 long): nothing to clear.
    EXPECT_EQ(rule_end_clearance(d_, nullptr, crease, 1, true, 0.0f, 12.0f, probe), 0.0f);
    zitem* tiny = line_item(2, 0, 0, 0.5f, 0, 2);
    EXPECT_NEAR(rule_end_clearance(d_, t, tiny, 1, true, 0.0f, 12.0f, probe), 0.0f, 1e-5f);
    item_free(&tiny);
    itemlist_free(&probe);
    item_free(&crease);
}

TEST_F(RuleClearanceTest, CombinedRuleUnderTheCreaseAllowsALongerCutback)
{
    // A cut at 8 degrees needs about 5.4 of a crease 10 long: beyond half its
    // length, within 0.6 of it + 4 when a combined cut-and-crease line lies under it.
    zitem* crease = line_item(1, 0, 0, 10, 0, 2);
    zitem* probe = cntp_channel_profile(0.7112f);
    zitemtree* t = cut_tree(0.0f, 8.0f * pi_f / 180.0f);
    const float plain = rule_end_clearance(d_, t, crease, 1, true, 0.0f, 12.0f, probe);
    EXPECT_LT(plain, 5.0f);
    zitemtree* s = add_section(d_->root, "S", 100);
    add_line(d_, s, 100, -1, 0, 11, 0, 4);
    const float combined = rule_end_clearance(d_, t, crease, 1, true, 0.0f, 12.0f, probe);
    EXPECT_GT(combined, 5.0f);
    EXPECT_NEAR(combined, slide_brute_force(probe, 0.0f, 8.0f * pi_f / 180.0f, 0.3556f, 15.0f, 10.0f), 0.005f);
    itemlist_free(&probe);
    item_free(&crease);
}

TEST_F(RuleClearanceTest, ChannelOutlineWidthFromOppositeSides)
{
    zitem* c = channel_chain(-1.0f);
    float main = -1, second = -1;
    EXPECT_TRUE(channel_outline_width(c, &main, &second));
    EXPECT_NEAR(main, 1.0f, 1e-5f);
    EXPECT_EQ(second, 0.0f);
    EXPECT_NEAR(chain_enclosed_area(c), 21.0f, 1e-3f);
    EXPECT_TRUE(chain_contains_point(c, 0, 0));
    EXPECT_FALSE(chain_contains_point(c, -2, 0));
    // Not a channel outline: a first line of another type, or an open chain.
    main = second = -1;
    c->type = 1;
    EXPECT_FALSE(channel_outline_width(c, &main, &second));
    EXPECT_EQ(main, -1);
    c->type = 100;
    item_as_line(c->link->link->link)->seg.end.y = -0.4f;
    EXPECT_FALSE(channel_outline_width(c, &main, &second));
    itemlist_free(&c);
}

TEST_F(RuleClearanceTest, EndClearanceFromTheChannelAroundTheEnd)
{
    zitem* crease = line_item(1, 0, 0, 40, 0, 2);
    struct Case {
        float cap;    // x of the channel's end
        float want;   // the crease end keeps 0.5 from it
    } cases[] = {{-0.1f, 0.4f}, {-1.0f, 0.0f}, {0.3f, 0.8f}};
    for (const Case& c : cases) {
        zitemtree* t = add_section(d_->root, "OBST", 29000);
        zitemtree* ch = add_section(t, "CH", 100);
        zitem* chain = channel_chain(c.cap);
        while (chain != nullptr) {
            zitem* it = chain;
            chain = it->link;
            it->link = nullptr;
            itemtree_insert_item(d_, &it, ch);
        }
        EXPECT_NEAR(rule_end_clearance(d_, t, crease, 0, false, 0.5f, 12.0f, nullptr), c.want, 0.002f) << c.cap;
        section_delete_line(d_->root, 29000);
    }
    // No channel around the end: the rule's length when the search reaches
    // beyond it, else 0.
    zitemtree* t = cut_tree(0.0f, pi_f / 2);
    EXPECT_EQ(rule_end_clearance(d_, t, crease, 0, false, 0.5f, 12.0f, nullptr), 0.0f);
    zitem* short_crease = line_item(2, 0, 0, 5, 0, 2);
    EXPECT_EQ(rule_end_clearance(d_, t, short_crease, 0, false, 0.5f, 12.0f, nullptr), 5.0f);
    item_free(&short_crease);
    item_free(&crease);
}

TEST_F(RuleClearanceTest, ContactAlongADirection)
{
    struct Case {
        float ox0, oy0, ox1, oy1;  // obstacle
        float px0, py0, px1, py1;  // probe
        float want;
    } cases[] = {
        {1, -1, 1, 1, 0, -1, 0, 1, -1.0f},      // probe 1 behind a parallel obstacle
        {1, -1, 1, 1, 3, -0.5f, 3, 0.5f, 2.0f},  // 2 ahead
        {0, -1, 2, 1, 1, 0, 1, 1, -1.0f},       // slanted obstacle: worst at height 1
        {0, 5, 1, 5, 0, -1, 0, 1, 2e10f},       // no common height
        {0, 0, 4, 0, 1, -1, 1, 0, -3.0f},       // obstacle along the direction counts with its far end
    };
    for (const Case& c : cases) {
        zitem* o = line_item(1, c.ox0, c.oy0, c.ox1, c.oy1);
        zitem* p = line_item(2, c.px0, c.py0, c.px1, c.py1);
        EXPECT_NEAR(contact_distance_along(o, p, zcoord_tag{1, 0}), c.want, 1e-4f) << c.want;
        // Turned by 90 degrees with its direction the answer stays.
        zitem* o2 = line_item(1, -c.oy0, c.ox0, -c.oy1, c.ox1);
        zitem* p2 = line_item(2, -c.py0, c.px0, -c.py1, c.px1);
        EXPECT_NEAR(contact_distance_along(o2, p2, zcoord_tag{0, 1}), c.want, 1e-4f) << c.want;
        item_free(&o);
        item_free(&p);
        item_free(&o2);
        item_free(&p2);
    }
}

TEST_F(RuleClearanceTest, HalfCircleProbeAndPlacement)
{
    zitem* hc = half_circle_probe(2.0f);
    const zgeomline_tag& s = item_as_line(hc)->seg;
    EXPECT_NEAR(s.start.y, 2, 1e-6f);
    EXPECT_NEAR(s.end.y, -2, 1e-6f);
    zcoord_tag mid{};
    item_mid_point(hc, &mid);
    EXPECT_NEAR(mid.x, -2, 1e-4f);
    EXPECT_NEAR(mid.y, 0, 1e-4f);
    // Placed 3 along a rule running up the y axis from (5, 5).
    zitem* rule = line_item(1, 5, 5, 5, 25);
    zitem* placed = probe_along_rule(hc, rule, 3.0f);
    float lo = 1e9f;
    for (const zitem* it = placed; it; it = it->link)
        lo = std::min({lo, item_as_line(it)->seg.start.y, item_as_line(it)->seg.end.y});
    EXPECT_NEAR(lo, 6.0f, 0.01f);  // the half circle's back at 8 - 2
    itemlist_free(&placed);
    item_free(&rule);
    item_free(&hc);
}

}  // namespace
