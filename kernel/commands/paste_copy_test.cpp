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

TEST_F(EditCmdTest, CopydRefusesLongPathsAndTooManyOneUpsWithoutCopying)
{
    // 102 one-ups, each holding one line: the 102nd has no group left.
    std::string text = "COPYD";
    for (int n = 1; n <= ONEUP_GROUPS_MAX + 1; ++n) {
        std::string name = "O" + std::to_string(n);
        zitemtree* o = put_section(100 * n, name.c_str());
        put_line(100, 0, 0, 1, 0, o);
        text += " (:" + name + ",1)";
    }
    view_.cur_line = 29000;
    EXPECT_EQ(run((text + " ITEM 1").c_str()), "UILSPA");
    EXPECT_EQ(paste_line_node(doc_, 1), nullptr);
    // One fewer fits: 101 groups in the buffer.
    text = text.substr(0, text.rfind(" ("));
    ASSERT_EQ(run((text + " ITEM 1").c_str()), "");
    ASSERT_NE(paste_line_node(doc_, 1), nullptr);
    EXPECT_EQ(items_of(paste_line_node(doc_, 1)).size(), static_cast<size_t>(ONEUP_GROUPS_MAX));

    // The view inside sections nested deeper than a 255-character path.
    zitemtree* s = doc_->root;
    for (int depth = 0; depth < 24; ++depth)
        s = put_section(100, "ABCDEFGHIJ", s);
    itemref_init(doc_, s, &view_.cur);
    EXPECT_EQ(run("COPYD (:O1,1) ITEM 2"), "UITBUF");
    EXPECT_EQ(paste_line_node(doc_, 2), nullptr);
}
