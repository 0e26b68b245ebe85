// Nick groups spread along open and closed paths, kept off corners and
// joints, reduced when one item would hold too many, and written back onto
// the items of a section.

#include "kernel/tooling/nick_spacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/geom/segment.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

// A chain through the points (closed back to the first when asked).
zitem* polyline(std::vector<std::pair<float, float>> pts, bool close)
{
    if (close)
        pts.push_back(pts.front());
    zitem* head = nullptr;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        zcoord_tag p{pts[i].first, pts[i].second}, q{pts[i + 1].first, pts[i + 1].second};
        itemlist_append(&head, item_new_line_typed(&p, &q, 1, 2));
    }
    return head;
}

std::vector<float> positions(const znickpathdata& r)
{
    return std::vector<float>(r.positions.begin(), r.positions.begin() + r.count);
}

}  // namespace

TEST(NickSpacing, OpenLineGroupsBetweenOffsets)
{
    zitem* path = polyline({{0, 0}, {100, 0}}, false);
    auto rec = std::make_unique<znickpathdata>();
    EXPECT_EQ(nick_path_distribute(path, 10, 10, 0, 0, 1, 1, false, 0, 20, 0, rec.get()), 0);
    const std::vector<float> want{10, 30, 50, 70, 90};
    ASSERT_EQ(positions(*rec), want);
    EXPECT_EQ(rec->groups, 5);
    itemlist_free(&path);
}

TEST(NickSpacing, GroupsOfThreeAroundEachCentre)
{
    zitem* path = polyline({{0, 0}, {100, 0}}, false);
    auto rec = std::make_unique<znickpathdata>();
    nick_path_distribute(path, 20, 20, 0, 0, 3, 1, false, 4, 30, 0, rec.get());
    const std::vector<float> want{16, 20, 24, 46, 50, 54, 76, 80, 84};
    ASSERT_EQ(rec->count, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(rec->positions[i], want[i], 1e-4) << i;
    itemlist_free(&path);
}

TEST(NickSpacing, RectangleKeepsNicksOffCorners)
{
    zitem* path = polyline({{0, 0}, {100, 0}, {100, 60}, {0, 60}}, true);
    auto rec = std::make_unique<znickpathdata>();
    nick_path_distribute(path, 0, 0, 5, 0, 1, 1, false, 0, 15, 0, rec.get());
    ASSERT_GT(rec->count, 8);
    const float corners[] = {0, 100, 160, 260, 320};
    for (int i = 0; i < rec->count; ++i) {
        const float p = rec->positions[i];
        if (i > 0) {
            EXPECT_GT(p, rec->positions[i - 1]);
        }
        for (float c : corners)
            EXPECT_GT(std::fabs(p - c), 5 - 0.5f) << p;
    }
    // Each side gets its groups evenly from corner zone to corner zone.
    EXPECT_NEAR(rec->positions[0], 5, 1e-3);
    itemlist_free(&path);
}

TEST(NickSpacing, CircleRunsFreelyAndWraps)
{
    zitem* circle = nullptr;
    item_new(&circle, TLINE);
    seg_full_circle(&item_as_line(circle)->seg, 0, 0, 50);
    circle->type = 1;
    auto rec = std::make_unique<znickpathdata>();
    nick_path_distribute(circle, 0, 0, 5, 3, 1, 1, false, 0, 40, 0, rec.get());
    const float L = item_as_line(circle)->seg.length;
    EXPECT_EQ(rec->count, static_cast<int>(std::floor(L / 40 + 0.5f)));
    for (int i = 1; i < rec->count; ++i)
        EXPECT_NEAR(rec->positions[i] - rec->positions[i - 1], (L - 40) / (rec->count - 1), 1e-2);
    itemlist_free(&circle);
}

TEST(NickSpacing, TooManyNicksOnOneItemReduceTheGroups)
{
    zitem* path = polyline({{0, 0}, {300, 0}, {300, 10}}, false);
    auto rec = std::make_unique<znickpathdata>();
    EXPECT_EQ(nick_path_distribute(path, 1, 1, 0, 0, 1, 0.5f, false, 0, 1, 0, rec.get()), 1);
    EXPECT_EQ(rec->reduced, 1);
    int on_first = 0;
    for (int i = 0; i < rec->count; ++i)
        on_first += rec->positions[i] < 300.25f ? 1 : 0;
    EXPECT_LT(on_first, nick_item_limit);
    EXPECT_GT(on_first, 80);
    itemlist_free(&path);
}

TEST(NickSpacing, GroupMovesOffAJoint)
{
    zitem* path = polyline({{0, 0}, {10, 0}, {20, 0}}, false);
    struct { float q, want; } cases[] = {
        {10.4f, 11.0f},  // more of the nick after the joint: its start edge moves onto it
        {9.6f, 9.0f},    // more before: its end edge moves onto it
        {13.0f, 13.0f},  // clear of the joint: stays
    };
    for (auto c : cases) {
        float q = c.q;
        nick_group_clear_joint(path, false, 1, 2, 0, &q);
        EXPECT_NEAR(q, c.want, 1e-5) << c.q;
    }
    // Two nicks 3 apart, 2 wide: the first nick that holds the joint moves
    // the group until one of its edges sits on the joint.
    struct { float q, want; } pairs[] = {
        {11.0f, 10.5f},  // first nick [-1.5, 0.5] about the joint: its end edge onto it
        {10.5f, 10.5f},  // first nick already ends on the joint
        {10.2f, 10.2f},  // the joint falls between the two nicks
        {9.0f, 9.5f},    // second nick [-0.5, 1.5]: its start edge onto it
    };
    for (auto c : pairs) {
        float q = c.q;
        nick_group_clear_joint(path, false, 2, 2, 3, &q);
        EXPECT_NEAR(q, c.want, 1e-5) << c.q;
    }
    itemlist_free(&path);
}

TEST(NickSpacing, ZonesMergeAndStaySorted)
{
    zonelist z;
    zone_list_insert(50, 50, 2, &z);
    zone_list_insert(10, 12, 1, &z);
    zone_list_insert(51, 60, 0, &z);  // overlaps the first: merged
    ASSERT_EQ(z.count, 2);
    EXPECT_FLOAT_EQ(z.start[0], 9);
    EXPECT_FLOAT_EQ(z.end[0], 13);
    EXPECT_FLOAT_EQ(z.start[1], 48);
    EXPECT_FLOAT_EQ(z.end[1], 60);
    zone_list_insert(0, 100, 0, &z);
    EXPECT_EQ(z.count, 1);
}

// Worked through the rounds by hand: a wanted group count that takes a
// closer fit in round 2, an open path with one corner zone whose stretch
// bounds reach a clearance into it, and a closed path whose first zone is
// added again past its end so that the last stretch wraps.
TEST(NickSpacing, WorkedCasesAcrossBranches)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> pts;
        bool close;
        float a, b, c;
        int k;
        float w, t, G;
        int h;
        std::vector<float> want;
        int groups;
    } cases[] = {
        // m = 7, S = 60/3 = 20: round 1 lays 4 groups (5, 21.67, 38.33, 55);
        // round 2 S = 4 x 20 / 3 x 0.6 + 8 = 24, n = 3, centres 5, 30, 55.
        {"wanted groups", {{0, 0}, {60, 0}}, false, 5, 5, 0, 2, 1, 3, 10, 3,
         {3.5f, 6.5f, 28.5f, 31.5f, 53.5f, 56.5f}, 3},
        // Zone [35, 45]; stretches [0, 35] and [45, 80], n = 5, I = 8.75; the
        // nicks at 0 and 80 fall outside (0.995, 40 - 0.995) and (40.995, 79.005).
        {"open corner", {{0, 0}, {40, 0}, {40, 40}}, false, 0, 0, 5, 1, 2, 0, 10, 0,
         {8.75f, 17.5f, 26.25f, 35, 45, 53.75f, 62.5f, 71.25f}, 8},
        // Square started mid-side: zones at 5, 15, 25, 35 grown by 1, [4, 6]
        // again as [44, 46]; the last stretch 36..44 gives 36, 40 (not beyond
        // L = 40) and 44, which wraps to 4 and goes in front.
        {"closed wraps", {{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true, 0, 0, 1, 1, 1, 0, 5, 0,
         {4, 6, 10, 14, 16, 20, 24, 26, 30, 34, 36, 40}, 12},
    };
    for (const Case& c : cases) {
        zitem* path = polyline(c.pts, c.close);
        auto rec = std::make_unique<znickpathdata>();
        EXPECT_EQ(nick_path_distribute(path, c.a, c.b, c.c, 0, c.k, c.w, false, c.t, c.G, c.h, rec.get()), 0)
            << c.name;
        EXPECT_EQ(rec->groups, c.groups) << c.name;
        EXPECT_EQ(rec->reduced, 0) << c.name;
        ASSERT_EQ(rec->count, static_cast<int>(c.want.size())) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_NEAR(rec->positions[i], c.want[i], 1e-3) << c.name << " " << i;
        itemlist_free(&path);
    }
}

TEST(NickSpacing, EmptyPathKeepsTheInputsAndLaysNothing)
{
    auto rec = std::make_unique<znickpathdata>();
    rec->count = 7;
    rec->groups = 7;
    EXPECT_EQ(nick_path_distribute(nullptr, 3, 4, 5, 6, 2, 1.5f, true, 2.5f, 12, 4, rec.get()), 0);
    EXPECT_EQ(rec->count, 0);
    EXPECT_EQ(rec->groups, 0);
    EXPECT_EQ(rec->reduced, 0);
    EXPECT_FLOAT_EQ(rec->first_offset, 3);
    EXPECT_FLOAT_EQ(rec->end_offset, 4);
    EXPECT_FLOAT_EQ(rec->nick_width, 1.5f);
    EXPECT_FLOAT_EQ(rec->nick_spacing, 2.5f);
    EXPECT_FLOAT_EQ(rec->group_spacing, 12);
    EXPECT_EQ(rec->per_group, 2);
}

class NickApplyTest : public ToolingLayoutTest {};

TEST_F(NickApplyTest, NickAcrossAJointGoesOnBothItemsAndOldNicksGo)
{
    zitemtree* s = add_section(d_->root, "P", 5000);
    add_line(d_, s, 100, 0, 0, 10, 0);
    add_line(d_, s, 200, 10, 0, 20, 0);
    add_line(d_, s, 300, 20, 0, 30, 0);
    // The last item holds an old nick and a bridge.
    zitem* third = section_find_line(s, 300)->item;
    zbridgework old;
    std::memset(&old, 0, sizeof old);
    old.kind = 3;
    old.count = 1;
    old.width = 1;
    old.pos[0] = 5;
    old.value_count = 1;
    old.width2 = 1;
    old.values[0] = 2;
    bridge_pattern_intern(&old, third);

    auto rec = std::make_unique<znickpathdata>();
    rec->groups = 2;
    rec->count = 2;
    rec->positions[0] = 5;
    rec->positions[1] = 10.2f;
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    w.width2 = 1;
    w.flip = 1;
    nick_path_apply(d_, s, &w, rec.get());

    zbridgework a, b, c;
    bridge_pattern_of_item(section_find_line(s, 100)->item, &a);
    bridge_pattern_of_item(section_find_line(s, 200)->item, &b);
    bridge_pattern_of_item(third, &c);
    ASSERT_EQ(a.value_count, 2);
    EXPECT_FLOAT_EQ(a.values[0], 5);
    EXPECT_NEAR(a.values[1], 10.2f, 1e-5);
    EXPECT_EQ(a.flip, 1);
    ASSERT_EQ(b.value_count, 1);
    EXPECT_NEAR(b.values[0], 0.2f, 1e-5);
    EXPECT_EQ(c.value_count, 0);
    ASSERT_EQ(c.count, 1);
    EXPECT_FLOAT_EQ(c.pos[0], 5);
}
