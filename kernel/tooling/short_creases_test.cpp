// SHORTCRE: the LENgth form and the sorting of a section's creases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/tooling/short_creases.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class ShortCreaseTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        LayoutTest::SetUp();
        d_->kind = DOC_DESIGN;
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    static std::vector<zitem*> items(zitemtree* section)
    {
        std::vector<zitem*> out;
        section_entries_each(section, [&](zitemtree* n) {
            if (n->kind == TREE_LEAF)
                out.push_back(n->item);
            return true;
        });
        return out;
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(ShortCreaseTest, LengthFormTrimsCreasesAndSortsTheRest)
{
    add_line(d_, sec_, 100, 0, 0, 5, 0, 2);     // 5 long: 2 x 3 > 5, unchanged
    add_line(d_, sec_, 200, 0, 10, 10, 10, 2);  // 10 long: 3 to 7 remains
    add_line(d_, sec_, 300, 0, 20, 40, 20, 1);  // a cut
    add_line(d_, sec_, 400, 0, 30, 40, 30, 223);  // not a crease of the sorting: stays with the others
    zitemtree* sub = add_section(sec_, "SUB", 500);
    add_line(d_, sub, 100, 0, 0, 10, 0, 2);
    ASSERT_EQ(run("SHORTCRE LENgth 3 SECtion :D"), "      ");

    zitemtree* creases = section_find_child(d_, sec_, "CREASES");
    zitemtree* others = section_find_child(d_, sec_, "OTHERS");
    ASSERT_NE(creases, nullptr);
    ASSERT_NE(others, nullptr);
    EXPECT_EQ(section_find_line(sec_, 200), creases);
    EXPECT_EQ(section_find_line(sec_, 100), others);

    auto c = items(creases);
    ASSERT_EQ(c.size(), 2u);
    const zgeomline_tag& a = item_as_line(c[0])->seg;
    EXPECT_NEAR(a.start.x, 0, 1e-5f);
    EXPECT_NEAR(a.end.x, 5, 1e-5f);
    const zgeomline_tag& b = item_as_line(c[1])->seg;
    EXPECT_NEAR(b.start.x, 3, 1e-5f);
    EXPECT_NEAR(b.end.x, 7, 1e-5f);
    EXPECT_NEAR(b.length, 4, 1e-5f);

    auto o = items(others);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0]->type, 1);
    EXPECT_EQ(o[1]->type, 223);
    EXPECT_EQ(section_find_line(others, 500), sub) << "sub-sections go with the others";
}

TEST_F(ShortCreaseTest, TrimToZeroAndArcs)
{
    zitem* line = line_item(1, 0, 0, 5, 0, 2);
    crease_trim_ends(line, 2.5f);
    EXPECT_NEAR(item_as_line(line)->seg.length, 0, 1e-5f);
    EXPECT_NEAR(item_as_line(line)->seg.start.x, 2.5f, 1e-5f);
    EXPECT_NEAR(item_as_line(line)->seg.end.x, 2.5f, 1e-5f);
    item_free(&line);

    // A half circle of radius 10 loses 2 of arc length at each end.
    zitem* arc = line_item(2, 10, 0, -10, 0, 2);
    zgeomline_tag& s = item_as_line(arc)->seg;
    s.centre = {0, 0};
    s.radius = 10;
    s.sweep = 3.14159265f;
    s.length = 31.4159265f;
    crease_trim_ends(arc, 2.0f);
    EXPECT_NEAR(item_as_line(arc)->seg.length, 27.4159265f, 1e-3f);
    EXPECT_NEAR(item_as_line(arc)->seg.start.x, 10 * std::cos(0.2f), 1e-3f);
    item_free(&arc);
}

TEST_F(ShortCreaseTest, SplitWithoutSectionChangesNothing)
{
    zitemtree* t = nullptr;
    zitemtree* o = nullptr;
    EXPECT_FALSE(crease_section_split(nullptr, &t, &o, 2, "CREASES"));
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(o, nullptr);
}

}  // namespace
