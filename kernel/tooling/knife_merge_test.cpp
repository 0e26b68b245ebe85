// The knife merge on hand-made records: breaks where coincident lines begin
// and end, bridges and nicks gathered per interval, thinned breaks, the
// items built and the lines retired, and records too large for the work area.

#include "kernel/tooling/knife_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/contour/doubles.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/tooling/bridge_edit.h"

namespace {

class KnifeMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_start_once();
        knife_run_start();
        msgcode_clear();
    }
    void TearDown() override
    {
        knife_records_free(&rec_);
        for (zitemtree* n : leaves_) {
            item_free(&n->item);
            itemtree_node_recycle(&n);
        }
        knife_run_end();
        msgcode_clear();
    }
    // A line of the record on the x axis from a to b; bridges: count and
    // width; nicks at the positions (from the line's start) with a width.
    zknifeseg* add(float a, float b, int bridges = 0, float bw = 0.0f, std::vector<float> nicks = {},
                   float nw = 0.0f)
    {
        if (rec_ == nullptr) {
            rec_ = knife_record_new();
            rec_->sides = knife_side_new();
            rec_->xform = xform_identity;
        }
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        it->line = static_cast<int16_t>(100 * (leaves_.size() + 1));
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {a, 0};
        s.end = {b, 0};
        s.radius = -1.0f;
        s.length = std::fabs(b - a);
        if (bridges > 0 || !nicks.empty()) {
            static zbridgework w;
            std::memset(static_cast<void*>(&w), 0, sizeof w);
            w.kind = 1;
            w.count = static_cast<int16_t>(bridges);
            w.width = bw;
            w.value_count = static_cast<int16_t>(nicks.size());
            w.width2 = nw;
            for (size_t k = 0; k < nicks.size(); ++k)
                w.values[k] = nicks[k];
            item_bridge_pattern_set(&w, it);
        }
        zitemtree* leaf = itemtree_node_new();
        leaf->kind = TREE_LEAF;
        leaf->item = it;
        leaves_.push_back(leaf);
        zknifeseg* g = knife_seg_new();
        g->side = rec_->sides;
        g->leaf = leaf;
        g->type = 1;
        g->seg = s;
        zknifeseg** at = &rec_->segs;
        while (*at != nullptr)
            at = &(*at)->next;
        *at = g;
        return g;
    }
    zknifework& gathered()
    {
        static zknifework w;
        knife_longest_take(rec_, &w);
        knife_breaks_collect(rec_, &w);
        knife_bridges_gather(rec_, &w);
        return w;
    }
    zkniferecord* rec_ = nullptr;
    std::vector<zitemtree*> leaves_;
};

TEST_F(KnifeMergeTest, OverlappingLinesGiveThreeItemsAndBothRetire)
{
    add(0, 100);
    add(50, 150);
    zknifework& w = gathered();
    ASSERT_EQ(w.breaks, 4);
    const float want[] = {0, 50, 100, 150};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(w.brk[i], want[i], 1e-4f);

    zkniferecord* extra = nullptr;
    knife_records_finish(nullptr, &rec_, &extra);
    ASSERT_NE(rec_, nullptr);
    std::vector<std::pair<float, float>> spans;
    for (const zitem* it = rec_->items; it != nullptr; it = it->link)
        spans.push_back({item_as_line(it)->seg.start.x, item_as_line(it)->seg.end.x});
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_NEAR(spans[0].first, 0, 1e-4f);
    EXPECT_NEAR(spans[1].first, 50, 1e-4f);
    EXPECT_NEAR(spans[2].first, 100, 1e-4f);
    EXPECT_NEAR(spans[2].second, 150, 1e-4f);
    // The lines are retired only once the run applies it.
    for (zitemtree* n : leaves_)
        EXPECT_EQ(n->item->type, 1);
    knife_retire_apply(nullptr, nullptr);
    for (zitemtree* n : leaves_)
        EXPECT_EQ(n->item->type, kept_line_none);
    EXPECT_EQ(extra, nullptr);
}

TEST_F(KnifeMergeTest, EqualLinesKeepTheLongestAsTheKnife)
{
    add(0, 100);
    add(100, 0);
    zkniferecord* extra = nullptr;
    knife_records_finish(nullptr, &rec_, &extra);
    EXPECT_EQ(rec_, nullptr);   // taken out: the first line stays as the knife
    knife_retire_apply(nullptr, nullptr);
    EXPECT_EQ(leaves_[0]->item->type, 1);
    EXPECT_EQ(leaves_[1]->item->type, kept_line_none);
}

TEST_F(KnifeMergeTest, BridgesOfOneIntervalTakeTheLargerCount)
{
    struct {
        float length;
        int want;
    } cases[] = {{100.0f, 3}, {3.0f, 2}};   // 0.8 x 3 / 1 caps the count at 2
    for (auto c : cases) {
        add(0, c.length, 3, 1.0f);
        add(0, c.length, 2, 1.0f);
        zknifework& w = gathered();
        ASSERT_EQ(w.breaks, 4) << c.length;   // equal breaks twice
        int total = 0;
        for (int i = 0; i < w.breaks - 1; ++i)
            total = std::max<int>(total, w.bridge_count[i]);
        EXPECT_EQ(total, c.want) << c.length;
        EXPECT_FLOAT_EQ(w.smallest, 1.0f);
        knife_records_free(&rec_);
    }
}

TEST_F(KnifeMergeTest, CloseNicksMergeAtTheirMidPoint)
{
    add(0, 100, 0, 0.0f, {40.0f, 41.2f, 60.0f}, 1.0f);
    add(0, 100);
    zknifework& w = gathered();
    int interval = -1;
    for (int i = 0; i < w.breaks - 1; ++i)
        if (w.brk[i + 1] - w.brk[i] > 1.0f)
            interval = i;
    ASSERT_GE(interval, 0);
    ASSERT_EQ(w.nick_count[interval], 2);
    EXPECT_NEAR(w.nicks[w.nick_first[interval]], 40.6f, 1e-4f);
    EXPECT_NEAR(w.nicks[w.nick_first[interval] + 1], 60.0f, 1e-4f);
    EXPECT_FLOAT_EQ(w.nick_width[interval], 1.0f);
}

TEST_F(KnifeMergeTest, BreaksCloserThanTheSmallestBridgeGo)
{
    add(0, 100, 1, 1.0f);
    add(0.3f, 60);
    add(60, 100);
    zknifework& w = gathered();
    knife_breaks_thin(&w);
    // 0.3 goes (closer than 1 to 0); the equal breaks at 60 and 100 fold.
    std::vector<float> got(w.brk.begin(), w.brk.begin() + w.breaks);
    const std::vector<float> want = {0, 60, 100};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-4f);
    // A break too close at the end moves the one before it there.
    knife_records_free(&rec_);
    add(0, 100, 1, 1.0f);
    add(0, 99.5f);
    zknifework& v = gathered();
    knife_breaks_thin(&v);
    ASSERT_EQ(v.breaks, 2);
    EXPECT_NEAR(v.brk[1], 100.0f, 1e-4f);
}

TEST_F(KnifeMergeTest, TooManyLinesRefuseTheRun)
{
    for (int k = 0; k < 251; ++k)
        add(0, 100);
    EXPECT_FALSE(knife_records_fit(rec_));
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "UILSPA");
    for (zitemtree* n : leaves_)
        EXPECT_EQ(n->item->type, 1);
    msgcode_clear();
    knife_records_free(&rec_);
    add(0, 100);
    EXPECT_TRUE(knife_records_fit(rec_));
}

// A knife run works with its own tolerances; once it ends, crossings are
// found with the kernel's again: a short line across another (an arrowhead's
// base across its shaft) still crosses it.
TEST(KnifeRun, EndingARunGivesBackTheDoubleLineTolerances)
{
    kernel_start_once();
    const float tolerance = doubles_tolerance(), near = doubles_near();
    knife_run_start();
    knife_tolerance_set(0.5f, 2.0f);
    EXPECT_EQ(doubles_near(), 2.0f);
    knife_run_end();
    EXPECT_EQ(doubles_tolerance(), tolerance);
    EXPECT_EQ(doubles_near(), near);

    zgeomline_tag shaft{}, base{};
    zcoord_tag a{0, 0}, b{10, 0}, c{8.9f, -0.3f}, d{8.9f, 0.3f};
    seg_set_line(&shaft, &a, &b);
    seg_set_line(&base, &c, &d);
    int16_t n = 0;
    zcoord_tag p1{}, p2{};
    seg_crossings_inside(&shaft, &base, false, &n, &p1, &p2);
    EXPECT_EQ(n, 1);
    EXPECT_NEAR(p1.x, 8.9f, 1e-5);
}

}   // namespace
