// Tests of COMPPLOT: the overlay holds copies of the referenced lines, arcs
// and beziers (texts left out), mapped by the transform, with the two
// offsets; SELection or a new run replaces what was there; bad offsets are
// refused before anything is collected.

#include "kernel/commands/comp_plot.h"

#include <gtest/gtest.h>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/core/item.h"

namespace {

class CompPlotTest : public CopyCmdTest {
protected:
    int overlay_count() const
    {
        int n = 0;
        for (const zitem* it = view_.plot_overlay; it != nullptr; it = it->link)
            ++n;
        return n;
    }
};

TEST_F(CompPlotTest, OverlayHoldsMappedCopiesAndOffsets)
{
    zitemtree* a = source();
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    text->line = 400;
    put(a, text);
    ASSERT_EQ(cmd("COMPPLOT (:A,1)..(:A,4) OFFset 5 -7 BY 10 0"), "");
    EXPECT_EQ(overlay_count(), 3);
    EXPECT_EQ(view_.plot_overlay_dx, 5);
    EXPECT_EQ(view_.plot_overlay_dy, -7);
    ASSERT_NE(view_.plot_overlay, nullptr);
    ASSERT_EQ(view_.plot_overlay->kind, TLINE);
    EXPECT_NEAR(item_as_line(view_.plot_overlay)->seg.start.x, 10.0f, 1e-4);
    EXPECT_EQ(entries(a).size(), 4u);   // the design keeps its items

    ASSERT_EQ(cmd("COMPPLOT (:A,2) OFFset 3 4"), "");
    EXPECT_EQ(overlay_count(), 1);
    EXPECT_EQ(view_.plot_overlay_dx, 3);
    EXPECT_EQ(view_.plot_overlay_dy, 4);

    ASSERT_EQ(cmd("COMPPLOT (:A,1)..(:A,3) SELection"), "");
    EXPECT_EQ(view_.plot_overlay, nullptr);
}

TEST_F(CompPlotTest, BadOffsetsAreRefused)
{
    source();
    const struct {
        const char* line;
        const char* code;
    } cases[] = {
        {"COMPPLOT (:A,1) OFFset 30001 0", "UIDVAL"},
        {"COMPPLOT (:A,1) OFFset 1.5 0", "UIDINT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cmd(c.line), c.code) << c.line;
        EXPECT_EQ(view_.plot_overlay, nullptr) << c.line;
    }
}

}  // namespace
