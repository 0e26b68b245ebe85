// Work areas shared by the tests of the region mode of the joined offset:
// a base set of sizes, the full set the run and assembly tests start from,
// and a holder that sets the work area for one test and clears it after.
#pragma once

#include <gtest/gtest.h>

#include "kernel/contour/contour_test_fixture.h"
#include "kernel/contour/region_work.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/zstate.h"

namespace contour_test {

// Tool radius, width, margin, gap and step; everything else zero.
inline zregionwork region_base_params()
{
    zregionwork p{};
    p.R = 4.0f;
    p.W = 3.0f;
    p.M = 0.5f;
    p.G = 1.0f;
    p.step = 0.5f;
    return p;
}

// The base sizes with the reach, smoothing and connector settings added.
inline zregionwork region_params()
{
    zregionwork p = region_base_params();
    p.P1 = 2.0f;
    p.P2 = 2.0f;
    p.K1 = 0.5f;
    p.K2 = 0.5f;
    p.K3 = 1.0f;
    p.F = 1.0f;
    p.Lf = 0.5f;
    p.min_reach = 1.0f;
    p.len_limit = 5.0f;
    p.angle_limit = 0.3f;
    p.Q2 = 0.5f;
    p.conn_type = 14;
    return p;
}

// A state with a work area set from p and the rules given; everything the
// work area holds is freed at the end.
struct region_scope {
    state_scope st;
    explicit region_scope(const zregionwork& p, zitem* rules = nullptr)
    {
        zitem* obstacles = nullptr;
        zitemtree* tree = nullptr;
        regionwork_set(p, &rules, &obstacles, &tree);
        EXPECT_TRUE(msgcode_ok());
    }
    ~region_scope() { regionwork_clear(); }
};

}  // namespace contour_test
