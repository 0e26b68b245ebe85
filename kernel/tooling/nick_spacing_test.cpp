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
