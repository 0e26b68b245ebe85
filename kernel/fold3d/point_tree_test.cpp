// Tests of the face mesh point tree: every point built or added is found
// again within 0.005 and only there, coincident points report first and
// last hit, and a full tree refuses further points.

#include "kernel/fold3d/point_tree.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(PointTree, FindsEveryPointBuiltOrAddedAndNothingElse)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-200.0f, 200.0f);
    std::vector<zcoord_tag> pts;
    for (int i = 0; i < 300; ++i)
        pts.push_back({u(rng), u(rng)});
    zpointtree t = pointtree_build(pts.data(), 150, 300);
    for (int i = 150; i < 300; ++i)
        EXPECT_EQ(pointtree_add(&t, pts[i]), i);
    EXPECT_EQ(t.count, 300);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(pointtree_find(&t, pts[i]), i);
        EXPECT_EQ(pointtree_find(&t, {pts[i].x + 0.004f, pts[i].y - 0.004f}), i);
        EXPECT_EQ(pointtree_find(&t, {pts[i].x + 0.0062f, pts[i].y}), -1);
    }
    // Full: nothing more is stored.
    EXPECT_EQ(pointtree_add(&t, {500, 500}), -1);
    EXPECT_EQ(t.count, 300);
    pointtree_free(&t);
}

TEST(PointTree, EmptyTreeAndCoincidentPoints)
{
    zpointtree t = pointtree_build(nullptr, 0, 8);
    EXPECT_EQ(pointtree_find(&t, {0, 0}), -1);
    int32_t second = 7;
    EXPECT_EQ(pointtree_find_two(&t, {0, 0}, &second), -1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(pointtree_find_or_add(&t, {1, 1}), 0);
    EXPECT_EQ(pointtree_find_or_add(&t, {1.003f, 1}), 0);
    // Three points within 0.005 of the query: first and last are reported.
    pointtree_add(&t, {1.004f, 1});
    pointtree_add(&t, {5, 5});
    pointtree_add(&t, {0.996f, 1});
    const int32_t first = pointtree_find_two(&t, {1, 1}, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(pointtree_find_two(&t, {5, 5}, &second), 2);
    EXPECT_EQ(second, -1);
    pointtree_free(&t);
}
