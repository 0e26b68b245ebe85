// Tests of the standard bridge count that older workspace records use.

#include <gtest/gtest.h>

#include "kernel/ruletypes/auto_bridge.h"

namespace {

TEST(BridgeCountStandard, LinesAndArcs)
{
    struct Case {
        float length;
        bool arc;
        int count;
    };
    const Case cases[] = {
        {10, false, 0},  {19.996f, false, 1}, {50, false, 1},  {100, false, 2}, {300, false, 3},
        {519, false, 3}, {521, false, 4},     {2000, false, 10}, {59, true, 0},   {60, true, 1},
        {5000, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridge_count_standard(c.length, c.arc), c.count) << c.length << " " << c.arc;
}

}  // namespace
