// Gap measure of the lower board channels: the most frequent distance
// between two contours, the histogram's merging and its fixed capacity.

#include "kernel/draw/lower_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/model/item.h"

namespace {

zitem* chain_of(std::vector<std::vector<float>> segs)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    for (auto& v : segs) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {v[0], v[1]};
        s.end = {v[2], v[3]};
        s.radius = -1.0f;
        s.length = std::hypot(v[2] - v[0], v[3] - v[1]);
        *tail = it;
        tail = &it->link;
    }
    return head;
}

TEST(DistHistogram, MergesCloseValuesKeepsOrderAndCapacity)
{
    float values[DIST_HISTOGRAM_MAX];
    int16_t counts[DIST_HISTOGRAM_MAX];
    int n = 0;
    for (float d : {2.0f, 1.0f, 2.004f, 3.0f, 9.0f})
        dist_histogram_add(d, true, values, counts, &n);
    ASSERT_EQ(n, 3);   // 9 is beyond the far limit
    EXPECT_FLOAT_EQ(values[0], 1.0f);
    EXPECT_FLOAT_EQ(values[1], 2.0f);
    EXPECT_EQ(counts[1], 2);
    EXPECT_FLOAT_EQ(values[2], 3.0f);
    n = 0;
    for (int i = 0; i < DIST_HISTOGRAM_MAX; ++i)
        dist_histogram_add(static_cast<float>(i), false, values, counts, &n);
    dist_histogram_add(10.4f, false, values, counts, &n);
    ASSERT_EQ(n, DIST_HISTOGRAM_MAX);
    EXPECT_EQ(counts[10], 2);   // a full histogram counts a new value to its nearest slot
}

TEST(ChainGapWidth, MostFrequentDistanceAndUsability)
{
    // A block's side 1.5 above the board edge, its ends turning away.
    zitem* edge = chain_of({{0, 0, 100, 0}});
    zitem* block = chain_of({{10, 1.5f, 40, 1.5f}, {40, 1.5f, 40, 20}, {40, 20, 10, 20}, {10, 20, 10, 1.5f}});
    float w = 0.0f;
    EXPECT_FALSE(chain_gap_width(block, edge, false, &w));   // the far side is 20 away
    EXPECT_TRUE(chain_gap_width(block, edge, true, &w));
    EXPECT_NEAR(w, 1.5f, 0.005f);
    zitem* far_block = chain_of({{10, 9, 40, 9}});
    EXPECT_FALSE(chain_gap_width(far_block, edge, true, &w));
    itemlist_free(&edge);
    itemlist_free(&block);
    itemlist_free(&far_block);
}

}  // namespace
