// JOINFILLs run as command text: two overlapping filled sections of one
// class become one whose outline is their union; another class and an
// unfilled section stay; SECtion names the section and FILe is refused.

#include "kernel/tooling/fill_join.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/tooling/tooling_test_fixture.h"

namespace {

// Each test builds its filled squares under one section D and runs JOINFILLS as command text, then
// inspects the tree that is left.
class FillJoinTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        // joinfills_cmd answers UWSCUR for a document that is not in use.
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        // The command writes a code of six characters, and six blanks mean success. The question
        // marks would show up in a comparison if nothing had been written.
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    zitemtree* filled(const char* name, int line, int cls, int stroke, float x, float y)
    {
        zitemtree* s = add_section(sec_, name, line, cls);
        s->header->stroke = static_cast<int16_t>(stroke);
        // The outline is a closed square of side 10 with its lower left corner at (x, y).
        outline_add(d_, s, 100, 100, 1, {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}});
        return s;
    }
    static void sum_lengths(const zitemtree* n, float* total, zsize_tag* box)
    {
        if (n == nullptr)
            return;
        // Only leaves carry items, so the recursion adds up there and passes through the inner
        // nodes.
        if (n->kind == TREE_LEAF) {
            if (n->item && n->item->kind == TLINE) {
                *total += item_as_line(n->item)->seg.length;
                box->xmin = std::min(box->xmin, n->extent.xmin);
                box->xmax = std::max(box->xmax, n->extent.xmax);
            }
            return;
        }
        sum_lengths(n->left, total, box);
        sum_lengths(n->right, total, box);
    }
    int sections() const
    {
        int n = 0;
        section_entries_each(sec_, [&](zitemtree* e) {
            n += e->header != nullptr ? 1 : 0;
            return true;
        });
        return n;
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(FillJoinTest, FilledSectionsOfOneClassAreUnited)
{
    // A covers 0 to 10 and B covers 5 to 15 on both axes. Each outline is 40 long, and the parts
    // inside the other square come to 20, so the union measures 80 - 20 = 60 and reaches x = 15.
    zitemtree* a = filled("A", 100, 5, 10, 0, 0);
    filled("B", 200, 5, 10, 5, 5);
    filled("C", 300, 6, 10, 5, 5);
    filled("E", 400, 5, 0, 5, 5);   // not filled
    ASSERT_EQ(run("JOINFILLS D"), "      ");
    // Of the four sections only B goes: C has another class and E has stroke 0.
    EXPECT_EQ(sections(), 3);
    EXPECT_EQ(section_find_line(sec_, 100), a);
    EXPECT_EQ(section_find_line(sec_, 200), nullptr);
    float total = 0;
    // The box starts inside out, so the first line met sets both x limits.
    zsize_tag box{1e9f, -1e9f, 1e9f, -1e9f};
    sum_lengths(a, &total, &box);
    EXPECT_NEAR(total, 60.0f, 1e-3f);   // the union's outline
    EXPECT_NEAR(box.xmin, 0.0f, 1e-4f);
    EXPECT_NEAR(box.xmax, 15.0f, 1e-4f);
}

TEST_F(FillJoinTest, TheSectionOptionNamesTheSectionAndAFileIsRefused)
{
    filled("A", 100, 5, 10, 0, 0);
    filled("B", 200, 5, 10, 5, 5);
    // A file is refused by the command itself, before anything is joined.
    EXPECT_EQ(run("JOINFILLS FILE 'OTHER.KVD'"), "UIKCON");
    EXPECT_EQ(run("JOINFILLS FILE 'OTHER.KVD' SECTION D"), "UIKCON");
    EXPECT_EQ(sections(), 2);
    ASSERT_EQ(run("JOINFILLS SECTION D"), "      ");
    EXPECT_EQ(sections(), 1);
}

}   // namespace
