// NICK run as command text: the mark across a cutting rule at the default
// offset, counted back from the end, at a picked point, and none on a crease.

#include "kernel/tooling/bridge_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class NickMarkTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        d_->in_use = 1;
        sec_ = add_section(d_->root, "D", 29000);
        add_line(d_, sec_, 100, 0, 0, 100, 0, 1);
        add_line(d_, sec_, 200, 0, 10, 100, 10, 2);
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    static void marks_below(const zitemtree* n, std::vector<const zitem*>* out)
    {
        if (n == nullptr || n->kind == TREE_PLACED)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item && n->item->type == 17)
                out->push_back(n->item);
            return;
        }
        marks_below(n->left, out);
        marks_below(n->right, out);
    }
    std::vector<const zitem*> marks()
    {
        std::vector<const zitem*> out;
        marks_below(d_->root, &out);
        return out;
    }
    zitemtree* sec_ = nullptr;
};

TEST_F(NickMarkTest, MarkAcrossTheRule)
{
    struct { const char* cmd; float x; } cases[] = {
        {"NICK (:D,1)", 3.175f},
        {"NICK (:D,1) OFFset -3.175", 96.825f},
        {"NICK (:D,1) POSition 40 0.04", 40.0f},
    };
    size_t seen = 0;
    for (auto c : cases) {
        ASSERT_EQ(run(c.cmd), "      ") << c.cmd;
        auto m = marks();
        ASSERT_EQ(m.size(), seen + 1) << c.cmd;
        ++seen;
        bool found = false;
        for (const zitem* it : m) {
            const zgeomline_tag& s = item_as_line(it)->seg;
            if (std::fabs(s.start.x - c.x) < 1e-3f && std::fabs(s.end.x - c.x) < 1e-3f) {
                found = true;
                EXPECT_NEAR(std::fabs(s.start.y - s.end.y), 1.5875f, 1e-4f);
                EXPECT_NEAR(s.start.y + s.end.y, 0.0f, 1e-4f);
                EXPECT_EQ(it->pointage, 2);
            }
        }
        EXPECT_TRUE(found) << c.cmd;
    }
    EXPECT_EQ(run("NICK (:D,1) POSition 40 1"), "      ");  // too far from the rule
    EXPECT_EQ(run("NICK (:D,2)"), "      ");                 // a crease gets none
    EXPECT_EQ(marks().size(), seen);
}

}  // namespace
