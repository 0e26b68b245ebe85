// SIDE and GRAIN set the board side and grain variables; the accessors read
// them with their rounding and defaults.

#include "kernel/commands/side_grain.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/var_access.h"

TEST_F(EditCmdTest, GrainStoresTheValueAndTheAccessorRounds)
{
    EXPECT_EQ(grain_get(doc_), 1);   // missing counts as the first direction
    EXPECT_FALSE(grain_exists(doc_));
    ASSERT_EQ(run("GRAIN 2"), "");
    float v = 0;
    ASSERT_TRUE(var_get_real(doc_, "GRAIN", &v));
    EXPECT_FLOAT_EQ(v, 2.0f);
    EXPECT_TRUE(grain_exists(doc_));
    // Stored values are rounded by the accessor (the command's value is an integer).
    struct { float stored; int grain; } cases[] = {{1.4f, 1}, {1.6f, 2}, {0.2f, 2}, {1.0f, 1}};
    for (auto& c : cases) {
        var_set_real(doc_, "GRAIN", c.stored);
        EXPECT_EQ(grain_get(doc_), c.grain) << c.stored;
    }
}

TEST_F(EditCmdTest, GrainWithoutValueIsRefused)
{
    EXPECT_EQ(run("GRAIN"), "UIDMIS");
    EXPECT_FALSE(grain_exists(doc_));
}

TEST_F(EditCmdTest, GrainRotateTurnsTheDesignAndSetsTheGrain)
{
    EXPECT_EQ(run("GRAIN 2 ROT"), "");
    EXPECT_EQ(grain_get(doc_), 2);
}

TEST_F(EditCmdTest, SideSetsBothSides)
{
    EXPECT_EQ(side_get(doc_), 1);
    EXPECT_FALSE(side_exists(doc_));
    ASSERT_EQ(run("SIDE -1 2"), "");
    EXPECT_EQ(side_get(doc_), -1);
    EXPECT_EQ(dside_get(doc_), 1);
    EXPECT_TRUE(dside_exists(doc_));
    ASSERT_EQ(run("SIDE 1"), "");
    EXPECT_EQ(side_get(doc_), 1);
    float v = 0;
    ASSERT_TRUE(var_get_real(doc_, "DSIDE", &v));
    EXPECT_FLOAT_EQ(v, 2.0f);   // one value leaves DSIDE alone
}

TEST_F(EditCmdTest, GrainAndDsideSettersStoreIntegers)
{
    grain_set(doc_, 2);
    dside_set(doc_, -1);
    EXPECT_EQ(grain_get(doc_), 2);
    EXPECT_EQ(dside_get(doc_), -1);
}
