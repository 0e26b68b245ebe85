// The design outline for folding on a 100 x 50 box of cut lines with a
// crease and a slit: loops, items on them, the layout refusal and the
// classing of lines as face bounds.

#include "kernel/fold3d/design_outline.h"

#include <vector>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/contour/contour.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/document.h"
#include "kernel/runtime/option_objects.h"

namespace {

const ztransform_tag identity{0, 0, 1, 0, 0, 1};

class DesignOutlineTest : public EditCmdTest {
protected:
    void design()
    {
        put_line(100, 0, 0, 100, 0);
        put_line(200, 100, 0, 100, 50);
        put_line(300, 100, 50, 0, 50);
        put_line(400, 0, 50, 0, 0);
        put(line_item(500, 50, 0, 50, 50, 2));   // crease
        put_line(600, 20, 20, 30, 20);           // slit, not on the outline
    }
};

TEST_F(DesignOutlineTest, CutLinesCloseIntoTheOutline)
{
    design();
    zcontour* loops = nullptr;
    ASSERT_EQ(design_outline_build(doc_, doc_->root, identity, nullptr, nullptr, &loops), 1);
    ASSERT_NE(loops, nullptr);
    EXPECT_EQ(contourlist_count(loops), 1);
    EXPECT_EQ(item_on_loops(loops, at(100)), 1);
    EXPECT_EQ(item_on_loops(loops, at(500)), 0);
    EXPECT_EQ(item_on_loops(loops, at(600)), 0);

    const struct {
        int line;
        uint8_t bounds;
    } cases[] = {{100, 1}, {500, 1}, {600, 0}};
    for (const auto& k : cases) {
        int16_t type = -1;
        const zruletype* entry = nullptr;
        EXPECT_EQ(line_bounds_faces(doc_, loops, at(k.line), &type, &entry), k.bounds) << k.line;
    }
    contourlist_free(&loops);
}

TEST_F(DesignOutlineTest, LayoutsAndOpenCutsHaveNoOutline)
{
    put_line(100, 0, 0, 100, 0);
    put_line(200, 100, 0, 100, 50);
    zcontour* loops = nullptr;
    EXPECT_EQ(design_outline_build(doc_, doc_->root, identity, nullptr, nullptr, &loops), 0);
    EXPECT_EQ(loops, nullptr);
    design();
    doc_->kind = DOC_LAYOUT;
    EXPECT_EQ(design_outline_build(doc_, doc_->root, identity, nullptr, nullptr, &loops), 0);
    EXPECT_EQ(loops, nullptr);
}

TEST_F(DesignOutlineTest, AUserTypeWithoutEntryCountsAsType13)
{
    design();
    put(line_item(700, 60, 10, 60, 40, 45));
    EXPECT_EQ(ruletype_is_cut(doc_, 45), 0);
    EXPECT_EQ(ruletype_is_cut(doc_, 1), 1);
    int16_t type = 0;
    const zruletype* entry = nullptr;
    EXPECT_EQ(line_bounds_faces(doc_, nullptr, at(700), &type, &entry), 0);
    EXPECT_EQ(type, 13);
    EXPECT_EQ(entry, nullptr);
    zitem* text = put_text(800, 5, 5);
    EXPECT_EQ(line_bounds_faces(doc_, nullptr, text, &type, &entry), 0);
    EXPECT_EQ(type, 0);
}

// A selection tested against the outline: its cut lines must lie on the
// loops, and a text among them spoils it.
TEST_F(DesignOutlineTest, SelectionsAreTestedAgainstTheOutline)
{
    design();
    put_text(800, 5, 5);
    zitemref root{};
    itemref_init(doc_, doc_->root, &root);
    const struct {
        const char* what;
        std::vector<int16_t> lines;
        uint8_t on;
    } cases[] = {
        {"outline sides", {100, 300}, 1},
        {"a text with them", {100, 300, 800}, 0},
        {"a text alone", {800}, 0},
        {"the slit", {100, 600}, 0},
    };
    for (const auto& k : cases) {
        zrefset* set = nullptr;
        for (int16_t line : k.lines)
            itemref_set_toggle(1, &root, line, &set);
        zcontour* loops = nullptr;
        EXPECT_EQ(design_outline_build(doc_, doc_->root, identity, nullptr, set, &loops), k.on) << k.what;
        EXPECT_EQ(loops != nullptr, k.on == 1) << k.what;
        contourlist_free(&loops);
        itemref_set_free(&set);
    }
}

// Items against the outline: on it, inside, reaching out, outside, and in
// an inner cut-out (outside the design).
TEST_F(DesignOutlineTest, ItemsAreClassedAgainstTheOutline)
{
    design();
    // A round window of radius 5 at (75, 25): an inner cut-out.
    zitem* hole = line_item(700, 80, 25, 80, 25);
    seg_full_circle(&item_as_line(hole)->seg, 75, 25, 5);
    put(hole);
    zcontour* loops = nullptr;
    ASSERT_EQ(design_outline_build(doc_, doc_->root, identity, nullptr, nullptr, &loops), 1);
    zoutlineregions outline;
    outline_regions_prepare(doc_, loops, &outline);
    const struct {
        float x0, y0, x1, y1;
        int16_t cls;
    } cases[] = {
        {10, 0, 40, 0, OUTLINE_CLASS_ON},       {10, 10, 40, 10, OUTLINE_CLASS_INSIDE},
        {90, 10, 130, 10, OUTLINE_CLASS_PARTLY}, {110, 10, 140, 10, OUTLINE_CLASS_OUTSIDE},
        {74, 24, 76, 26, OUTLINE_CLASS_OUTSIDE}, {75, 20, 75, 10, OUTLINE_CLASS_INSIDE},
    };
    for (const auto& k : cases) {
        zitem* it = line_item(0, k.x0, k.y0, k.x1, k.y1, 2);
        EXPECT_EQ(item_outline_class(outline, it), k.cls) << k.x0 << " " << k.y0;
        item_free(&it);
    }
    contourlist_free(&loops);
}

}  // namespace
