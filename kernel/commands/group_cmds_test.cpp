// UNGROUP, REGROUP, UNGROUPALl and UNGROUPM on small group sections.

#include "kernel/commands/group_cmds.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/section_edit.h"

namespace {

class GroupCmdTest : public EditCmdTest {
protected:
    zitemtree* group(int line, const char* name, int cls, int stroke, zitemtree* parent = nullptr)
    {
        zitemtree* n = put_section(line, name, parent);
        n->header->sclass = static_cast<int16_t>(cls);
        n->header->stroke = static_cast<int16_t>(stroke);
        n->header->stroke_width = stroke ? 0.5f : 0.0f;
        return n;
    }
    int entries(zitemtree* section)
    {
        std::vector<zitemtree*> v;
        section_entries(section, true, &v);
        return static_cast<int>(v.size());
    }
};

TEST_F(GroupCmdTest, UngroupAllOpensEveryGroupAndDropsBridgeLines)
{
    zitemtree* g = group(100, "G", 1005, 2);
    zitemtree* s = group(100, "S", 1003, 1, g);
    put_line(100, 0, 0, 5, 0, s);
    put(line_item(200, 5, 0, 5, 5, 99), s);
    zitemtree* plain = group(200, "H", 1000, 0);
    zitemtree* nested = group(100, "N", 1007, 0, plain);
    ASSERT_EQ(run("UNGROUPAL"), "");
    EXPECT_EQ(g->header->sclass, 0);
    EXPECT_EQ(g->header->stroke, 0);
    EXPECT_EQ(g->header->stroke_width, 0.0f);
    EXPECT_EQ(s->header->sclass, 0);
    EXPECT_EQ(s->header->stroke, 0);
    EXPECT_EQ(entries(s), 1);   // the rule-type 99 line went
    EXPECT_EQ(plain->header->sclass, 0);
    EXPECT_EQ(nested->header->sclass, 0);
}

TEST_F(GroupCmdTest, UngroupMOpensOnlyTheOuterGroups)
{
    zitemtree* g = group(100, "G", 1005, 2);
    zitemtree* s = group(100, "S", 1003, 1, g);
    zitemtree* plain = group(200, "H", 1000, 0);
    zitemtree* nested = group(100, "N", 1007, 0, plain);
    zitemtree* clip = group(300, "CLIP", 992, 0);
    zitemtree* in_clip = group(100, "K", 1001, 0, clip);
    ASSERT_EQ(run("UNGROUPM"), "");
    EXPECT_EQ(g->header->sclass, 0);
    EXPECT_EQ(s->header->sclass, 1000);   // stripped to a plain group
    EXPECT_EQ(s->header->stroke, 0);
    EXPECT_EQ(plain->header->sclass, 0);
    EXPECT_EQ(nested->header->sclass, 1007);
    EXPECT_EQ(clip->header->sclass, 0);
    EXPECT_EQ(in_clip->header->sclass, 0);   // class 992 is always entered
}

TEST_F(GroupCmdTest, UngroupThenRegroupGivesThePlainGroupBack)
{
    zitemtree* g = group(100, "G", 1005, 3);
    put_line(100, 0, 0, 5, 0, g);
    view_.cur.section = g;
    ASSERT_EQ(run("UNGROUP"), "");
    EXPECT_EQ(g->header->sclass, 2005);
    ASSERT_EQ(run("REGROUP"), "");
    EXPECT_EQ(g->header->sclass, 1005);
    EXPECT_EQ(g->header->stroke, 3);
    zitemtree* old = group(200, "O", 950, 4);
    view_.cur.section = old;
    ASSERT_EQ(run("UNGROUP"), "");
    EXPECT_EQ(old->header->sclass, 2000);
    EXPECT_EQ(old->header->stroke, 0);
}

TEST_F(GroupCmdTest, WithoutAGroupNothingChanges)
{
    zitemtree* a = put_section(100, "A");
    a->header->sclass = 500;
    view_.cur.section = a;
    // A warning ("WILNON"), which the command line does not hand back.
    EXPECT_EQ(run("UNGROUP"), "");
    EXPECT_EQ(run("REGROUP"), "");
    EXPECT_EQ(a->header->sclass, 500);
}

TEST_F(GroupCmdTest, RegroupGroupSplitsTheSectionIntoGroups)
{
    zitemtree* sec = put_section(100, "W");
    put_line(100, 0, 0, 1, 0, sec);
    put_line(200, 1, 0, 2, 0, sec);
    zitemtree* a = group(300, "A", 1000, 0, sec);
    put_line(100, 0, 5, 1, 5, a);
    put_line(200, 1, 5, 2, 5, a);
    put_line(400, 3, 0, 4, 0, sec);
    put_section(500, "B", sec);
    ASSERT_EQ(run("REGROUP GROUP SECtion :W"), "");
    std::vector<zitemtree*> v;
    section_entries(sec, true, &v);
    ASSERT_EQ(v.size(), 3u);
    const char* names[] = {"G1", "G2", "G3"};
    const int counts[] = {2, 2, 2};
    for (size_t i = 0; i < v.size(); ++i) {
        ASSERT_TRUE(v[i]->header);
        EXPECT_EQ(std::string(v[i]->header->name, 2), names[i]);
        EXPECT_EQ(v[i]->header->sclass, 1000);
        EXPECT_EQ(entries(v[i]), counts[i]) << names[i];
    }
}

TEST_F(GroupCmdTest, RegroupGroupWithTooManyGroupsLeavesTheSection)
{
    zitemtree* sec = put_section(100, "W");
    for (int line = 1; line <= 10001; ++line) {
        zitemtree* g = put_section(line, "X", sec);
        g->header->sclass = 1000;
    }
    EXPECT_EQ(run("REGROUP GROUP SECtion :W"), "UILFUL");
    EXPECT_EQ(entries(sec), 10001);
}

}  // namespace
