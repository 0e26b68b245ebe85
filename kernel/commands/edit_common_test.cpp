// Item references of command lines as the editing commands read them: every
// reference names its own section and lines, whatever forms come before it.

#include "kernel/commands/edit_common.h"

#include "kernel/commands/edit_cmd_fixture.h"

namespace {

std::vector<int> lines_of(const std::vector<zitem*>& items)
{
    std::vector<int> out;
    for (const zitem* it : items)
        out.push_back(it->line);
    return out;
}

}  // namespace

TEST_F(EditCmdTest, ReferencesAfterAClosedRangeKeepTheirOwnSection)
{
    struct Case {
        const char* command;
        std::vector<int> a_left;
        std::vector<int> b_left;
    };
    const Case cases[] = {
        // A closed range leaves texts for both its ends.
        {"DL (A,1)..(A,2) (B,3)", {300}, {100, 200}},
        // Equal bounds and a written lower bound of 0 are closed ranges too.
        {"DL (B,2)..(B,2) (A,1)", {200, 300}, {100, 300}},
        {"DL (A,0)..(A,1) (B,2)..(B,3) (A,3)", {200}, {100}},
        // Open ranges and single lines leave texts for one end.
        {"DL (A,2).. ..(B,1) (A,1)", {}, {200, 300}},
        {"DL (B,1),(A,2) (B,3)", {100, 300}, {200}},
    };
    for (const Case& c : cases) {
        zitemtree* a = put_section(1000, "A");
        zitemtree* b = put_section(2000, "B");
        for (zitemtree* s : {a, b})
            for (int line : {100, 200, 300})
                put_line(line, 0, line, 1, line, s);
        view_.cur_line = 3000;
        ASSERT_EQ(run(c.command), "") << c.command;
        EXPECT_EQ(lines_of(items_of(a)), c.a_left) << c.command;
        EXPECT_EQ(lines_of(items_of(b)), c.b_left) << c.command;
        ASSERT_EQ(run("DS A"), "");
        ASSERT_EQ(run("DS B"), "");
    }
}
