// Tests of the layout commands run as command text: copies of one-ups after
// the last group, the 300 one-up limit, deleting with renumbering, moving,
// and replacing a design with the new one aligned at a reference point.

#include "kernel/layout/layout_commands.h"

#include "kernel/geom/xform.h"
#include "kernel/layout/design_layer.h"
#include "kernel/layout/layout_test_fixture.h"
#include "kernel/model/extent.h"

namespace {

class LayoutCommands : public LayoutTest {
protected:
    std::string run(const char* command)
    {
        char code[8] = "??????";
        doc_->ExeCommand(command, code);
        return std::string(code, 6);
    }
    const ztransform_tag& placement_at(int line)
    {
        static ztransform_tag none{};
        zitemtree* n = section_find_line(l1_, line);
        EXPECT_NE(n, nullptr) << line;
        return n ? n->header->placement->xform : none;
    }
};

TEST_F(LayoutCommands, CopyTimesAfterTheLastGroup)
{
    embed("A.KVD", 40, 30);
    place("A.KVD", 100, 0, 0, 1);
    place("A.KVD", 200, 0, 40, 2);
    ASSERT_EQ(run("LCOPY 1..2 TIMES 3 BY 50 0"), "      ");
    EXPECT_EQ(l1_count_oneups(d_), 8);
    const float want_x[6] = {50, 50, 100, 100, 150, 150};
    const float want_y[6] = {0, 40, 0, 40, 0, 40};
    for (int k = 0; k < 6; ++k) {
        const ztransform_tag& t = placement_at(300 + 100 * k);
        EXPECT_FLOAT_EQ(t.tx, want_x[k]) << k;
        EXPECT_FLOAT_EQ(t.ty, want_y[k]) << k;
    }
    zitemtree* n = section_find_line(l1_, 400);
    EXPECT_EQ(std::string(n->header->name, 10), "N4        ");
    EXPECT_EQ(n->header->sclass, 2);
}

TEST_F(LayoutCommands, CopyPastThreeHundredIsRefused)
{
    embed("A.KVD", 5, 5);
    for (int i = 1; i <= 299; ++i) place("A.KVD", 100 * i, 6.0f * i, 0);
    EXPECT_EQ(run("LCOPY 1..2 BY 0 10"), "UILSPA");
    EXPECT_EQ(l1_count_oneups(d_), 299);
}

TEST_F(LayoutCommands, DeleteRenumbersAndMoveShifts)
{
    embed("A.KVD", 10, 10);
    for (int i = 1; i <= 5; ++i) place("A.KVD", 100 * i, 20.0f * i, 0);
    ASSERT_EQ(run("LDELETE 2..3"), "      ");
    EXPECT_EQ(l1_count_oneups(d_), 3);
    EXPECT_FLOAT_EQ(placement_at(300).tx, 100.0f);
    ASSERT_EQ(run("LMOVE 2..2 BY 5 7"), "      ");
    EXPECT_FLOAT_EQ(placement_at(200).tx, 85.0f);
    EXPECT_FLOAT_EQ(placement_at(200).ty, 7.0f);
    zsize_tag b = section_find_line(l1_, 200)->extent;
    EXPECT_NEAR(b.xmin, 85.0f, 1e-3);
    EXPECT_NEAR(b.ymin, 7.0f, 1e-3);
}

TEST_F(LayoutCommands, MissingL1LeavesTheLookupCode)
{
    itemtree_unlink(l1_);
    itemtree_free(&l1_);
    ASSERT_EQ(l1_section(d_), nullptr);
    EXPECT_EQ(run("LCOPY 1..2 BY 1 1"), "USNNOT");
}

TEST_F(LayoutCommands, AlignmentKeepsCentreOrCorner)
{
    zdoc_tag* a = embed("A.KVD", 100, 50);
    zdoc_tag* b = embed("B.KVD", 60, 20);
    zitemtree* n = place("A.KVD", 100, 200, 300);
    (void)a;
    struct Case {
        int point;
        float dx, dy;   // where the new box's corner (xmin, ymin) lands relative to the old one
    } cases[] = {{4, 20, 15}, {6, 0, 0}, {0, 0, 30}, {8, 40, 0}};
    for (const Case& c : cases) {
        ztransform_tag t;
        oneup_align_transform(n->header->placement, b, c.point, false, &t);
        ztransform_tag full;
        xform_compose(t, n->header->placement->xform, &full);
        zcoord_tag p;
        xform_apply_point(0, 0, &full, &p);
        EXPECT_NEAR(p.x, 200 + c.dx, 1e-3) << c.point;
        EXPECT_NEAR(p.y, 300 + c.dy, 1e-3) << c.point;
    }
}

}  // namespace
