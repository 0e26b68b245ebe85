// COPYD: the referenced items copied into a paste buffer.

#include "kernel/commands/paste_copy.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/runtime/area_boxes.h"

TEST_F(EditCmdTest, CopydTakesOnlyTheReferencesWritten)
{
    put_line(100, 0, 0, 1, 0);
    put_line(200, 1, 0, 2, 0);
    put_line(300, 2, 0, 3, 0);
    view_.cur_line = 400;
    // Leaves values behind the single reference of the next command.
    ASSERT_EQ(run("COPYD 2 3 ITEM 1"), "");
    ASSERT_EQ(run("COPYD 1 ITEM 2"), "");
    zitemtree* buffer = paste_line_node(doc_, 2);
    ASSERT_NE(buffer, nullptr);
    std::vector<int> copied;
    for (zitem* group : items_of(buffer))
        for (zitem* it : items_of(section_find_line(buffer, group->line)))
            copied.push_back(it->line);
    EXPECT_EQ(copied, std::vector<int>{100});
}
