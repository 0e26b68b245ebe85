// STRAPADD: the strap between two tack lines with the cutting line inside
// it, the doubled tack stretches removed, and the warnings and refusals
// without tack lines or without a path.

#include "kernel/tooling/strap_add.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/geom/extent.h"
#include "kernel/tooling/tooling_test_fixture.h"

namespace {

class StrapTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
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
    static void collect(const zitemtree* n, std::vector<const zitem*>* out)
    {
        if (n == nullptr || n->kind == TREE_PLACED)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item && n->item->kind == TLINE)
                out->push_back(n->item);
            return;
        }
        collect(n->left, out);
        collect(n->right, out);
    }
    // Total length of the document's lines of the type and pointage (-1: any).
    float length_of(int type, int pointage = -1)
    {
        std::vector<const zitem*> all;
        collect(d_->root, &all);
        float total = 0;
        for (const zitem* it : all)
            if (it->type == type && (pointage < 0 || it->pointage == pointage))
                total += item_as_line(it)->seg.length;
        return total;
    }
    zitemtree* sec_ = nullptr;
    void strap_between_tack_lines(const char* command)
    {
        add_line(d_, sec_, 100, 0, 0, 100, 0, strap_tack_type);
        add_line(d_, sec_, 200, 0, 20, 100, 20, strap_tack_type);
        add_line(d_, sec_, 300, 0, 10, 200, 10, 1);
        ASSERT_EQ(run(command), "      ");
        // The two paths (50 each) and the cut line inside (50) in the strap type.
        EXPECT_NEAR(length_of(strap_type, strap_path_pointage), 150.0f, 1e-2f);
        // The two closing lines across.
        EXPECT_NEAR(length_of(strap_tack_type, strap_end_pointage), 40.0f, 1e-2f);
        // What the paths doubled is gone from the tack lines.
        EXPECT_NEAR(length_of(strap_tack_type) - 40.0f, 100.0f, 1e-2f);
        EXPECT_NEAR(length_of(1), 200.0f, 1e-4f);
    }
};

// The cutting line runs 10 before the strap and 140 past it, so only its
// 50 inside the strap may come over; the strap is the same whichever way
// round its four points trace it.
TEST_F(StrapTest, StrapBetweenTwoTackLines)
{
    strap_between_tack_lines("STRAPADD 60 0 60 20 10 0 10 20");
}

TEST_F(StrapTest, StrapTracedClockwise)
{
    strap_between_tack_lines("STRAPADD 10 0 10 20 60 0 60 20");
}

// A cut drawn as a bezier (straight, 0 to 200 along y 10) comes into the
// strap like a cut line: its piece from 10 to 60 inside the strap, in the
// strap's type and pointage.
TEST_F(StrapTest, BezierCutInsideTheStrapComesOver)
{
    add_line(d_, sec_, 100, 0, 0, 100, 0, strap_tack_type);
    add_line(d_, sec_, 200, 0, 20, 100, 20, strap_tack_type);
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    b->line = 300;
    b->type = 1;
    zbezier& z = *item_as_bezier(b);
    z.start = {0, 10};
    z.control1 = {200.0f / 3, 10};
    z.control2 = {400.0f / 3, 10};
    z.end = {200, 10};
    itemtree_insert_item(d_, &b, sec_);
    zitem* strap = strap_build(d_, {60, 0}, {60, 20}, {10, 0}, {10, 20});
    ASSERT_NE(strap, nullptr) << code();
    int inside = 0;
    for (zitem* it = strap; it != nullptr; it = it->link) {
        zsize_tag e;
        item_extent(it, &e);
        if (e.ymin < 9.9f || e.ymax > 10.1f)
            continue;
        ++inside;
        EXPECT_EQ(it->type, strap_type);
        EXPECT_EQ(it->pointage, strap_path_pointage);
        EXPECT_NEAR(e.xmin, 10.0f, 1e-2f);
        EXPECT_NEAR(e.xmax, 60.0f, 1e-2f);
    }
    EXPECT_EQ(inside, 1);
    itemlist_free(&strap);
}

TEST_F(StrapTest, NoTackLinesOrNoPath)
{
    add_line(d_, sec_, 300, 0, 10, 100, 10, 1);
    EXPECT_EQ(strap_build(d_, {60, 0}, {60, 20}, {10, 0}, {10, 20}), nullptr);
    EXPECT_EQ(code(), "WILNON");
    msgcode_clear();
    add_line(d_, sec_, 100, 0, 0, 100, 0, strap_tack_type);
    EXPECT_EQ(run("STRAPADD 60 0 60 20 10 0 10 20"), "UINPTH");
    EXPECT_NEAR(length_of(strap_tack_type), 100.0f, 1e-4f);
}

}   // namespace
