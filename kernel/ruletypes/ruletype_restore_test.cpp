// Tests of the rule-type table around workspace files: a reopened workspace
// has its table built, and the land check of old files finds a bridged line
// whose end gap would leave a land just short of the definition's.

#include "kernel/ruletypes/ruletype_table.h"

#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/ruletypes/ruletype_vars.h"

namespace {

class RuleTypeFiles : public WsIoTest {
protected:
    void define_plain(zdoc_tag* d)
    {
        ASSERT_EQ(ruletype_define(d, "Cut 6/2", "", 1, "6 2 1 0 0", "0 0", "23.8 0 0 0", "", "", -1), 41);
        ASSERT_EQ(var_set_real(d, "TYPES.TP1.RULHT", 23.8f), 1);
    }
};

TEST_F(RuleTypeFiles, AReopenedWorkspaceHasItsTableBuilt)
{
    zdoc_tag* d = new_doc("TYPES.KVD");
    define_plain(d);
    insert(d, d->root, line(100, 41, 0, 0, 50, 0));
    zstate->zoptset.reset();
    workspace_save(d, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    zdoc_tag* back = new_doc("");
    zrestorereq req;
    static char text[RESTORE_MESSAGE_LEN];
    req.message = text;
    file_open_by_name(back, "TYPES.KVD", req);
    ASSERT_EQ(code(), "      ");
    ASSERT_NE(back->ruletypes, nullptr);
    EXPECT_EQ(back->ruletypes->code, 41);
    EXPECT_EQ(back->ruletypes->kind, RTK_PLAIN);
}

TEST_F(RuleTypeFiles, TheLandCheckNamesARuleWhoseEndLandFallsShort)
{
    zdoc_tag* d = doc_;
    define_plain(d);
    char name[RULETYPE_NAME_LEN + 1] = "x";
    insert(d, d->root, line(100, 41, 0, 0, 16, 0));   // end gaps leave the land exactly
    insert(d, d->root, line(200, 1, 0, 0, 15.996f, 0));
    EXPECT_FALSE(ruletypes_land_check(d, name));
    EXPECT_STREQ(name, "");
    zitemtree* sub = add_section(d, d->root, "SUB", 300);
    insert(d, sub, line(100, 41, 0, 5, 15.996f, 5));   // 0.002 short of the land
    EXPECT_TRUE(ruletypes_land_check(d, name));
    EXPECT_STREQ(name, "Cut 6/2");
    // A definition that keeps its land at the ends is not checked.
    ASSERT_EQ(var_set_real(d, "TYPES.TP1.LANEND", 1.0f), 1);
    ruletypes_reload(d);
    EXPECT_FALSE(ruletypes_land_check(d, name));
    EXPECT_TRUE(msgcode_ok());
}

// A line one cut and two lands long, 0.008 short: n = int(-0.003 / 8) + 1 = 1
// (the integer part, not the floor), so the end gap (7.992 - 8 + 2) / 2 =
// 0.996 falls short of the land 1 by less than 0.005.
TEST_F(RuleTypeFiles, TheLandCheckTakesTheIntegerPartOfANegativeCount)
{
    zdoc_tag* d = doc_;
    define_plain(d);
    char name[RULETYPE_NAME_LEN + 1] = "x";
    insert(d, d->root, line(100, 41, 0, 0, 7.992f, 0));
    EXPECT_TRUE(ruletypes_land_check(d, name));
    EXPECT_STREQ(name, "Cut 6/2");
}

TEST_F(RuleTypeFiles, RecolorReloadsTheTable)
{
    define_plain(doc_);
    ASSERT_EQ(doc_->ruletypes, nullptr);
    zstate->command = 282;
    command_dispatch();
    EXPECT_EQ(code(), "      ");
    ASSERT_NE(doc_->ruletypes, nullptr);
}

}  // namespace
