// NAMEADD run as command text: the outlines of a text in its rule type as a
// labelled line "NAME", mirrored left to right about the position with
// NEGate X, and refused without FONt or POSition.

#include "kernel/tooling/name_add.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/geom/extent.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class NameAddTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        d_->in_use = 1;
        msgcode_clear();
    }
    std::string run(const std::string& command)
    {
        char c[8] = "??????";
        doc_->ExeCommand(command.c_str(), c);
        return std::string(c, 6);
    }
    static void collect(zitemtree* n, int type, zsize_tag* box, int* count)
    {
        if (n == nullptr || n->kind == TREE_PLACED)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item != nullptr && n->item->type == type) {
                zsize_tag b;
                item_extent(n->item, &b);
                extent_union(&b, box);
                ++*count;
            }
            return;
        }
        collect(n->left, type, box, count);
        collect(n->right, type, box, count);
    }
    // The box and count of the outlines of the type in the document.
    std::pair<zsize_tag, int> outlines(int type)
    {
        zsize_tag box;
        extent_init(&box);
        int count = 0;
        collect(d_->root, type, &box, &count);
        return {box, count};
    }
};

TEST_F(NameAddTest, OutlinesAndTheirMirror)
{
    ASSERT_EQ(run("NAMEADD 'LF' FONT 'DejaVu Sans' POSITION 10 10 SIZE 5"), "      ");
    const auto plain = outlines(name_type_default);
    ASSERT_GT(plain.second, 0);
    EXPECT_GE(plain.first.xmin, 10.0f - 0.5f);
    ASSERT_EQ(run("NAMEADD 'LF' FONT 'DejaVu Sans' POSITION 10 10 SIZE 5 NEGATE X TYPE 108"), "      ");
    const auto mirrored = outlines(108);
    ASSERT_EQ(mirrored.second, plain.second);
    EXPECT_NEAR(mirrored.first.xmax, 20.0f - plain.first.xmin, 1e-3f);
    EXPECT_NEAR(mirrored.first.xmin, 20.0f - plain.first.xmax, 1e-3f);
    EXPECT_NEAR(mirrored.first.ymin, plain.first.ymin, 1e-3f);
}

TEST_F(NameAddTest, FontAndPositionAreNeeded)
{
    EXPECT_EQ(run("NAMEADD 'LF' POSITION 10 10"), "UIDMIS");
    EXPECT_EQ(run("NAMEADD 'LF' FONT 'DejaVu Sans'"), "UIDMIS");
    EXPECT_EQ(outlines(name_type_default).second, 0);
}

}   // namespace
