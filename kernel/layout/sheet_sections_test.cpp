// Tests of the sheet and tool sections of a layout: the sheet built from its
// variables, its size and trim margins, the sheet transform of the front and
// the back side, and the size of a laser-cut tool.

#include "kernel/layout/sheet_sections.h"

#include "kernel/layout/layout_scan.h"
#include "kernel/layout/layout_test_fixture.h"

namespace {

class SheetSections : public LayoutTest {};

// A sheet of 1000 x 700 with margins 10 left, 20 right, 30 top and 40
// bottom: its size, trim margins (left and right exchanged on the back
// side), the sheet transform of each side, and a laser die 1 mm smaller.
TEST_F(SheetSections, SheetMarginsTransformAndToolSize)
{
    add_section(d_->root, "SHEET", 50);
    var_set_real(d_, "LAY.SHT1.SIZEX", 1000);
    var_set_real(d_, "LAY.SHT1.SIZEY", 700);
    var_set_real(d_, "LAY.SHT1.LEFT", 10);
    var_set_real(d_, "LAY.SHT1.RIGHT", 20);
    var_set_real(d_, "LAY.SHT1.TOP", 30);
    var_set_real(d_, "LAY.SHT1.BOTTOM", 40);
    msgcode_clear();
    sheet_build(d_);
    float w, h;
    EXPECT_EQ(sheet_size_query(d_, &w, &h), 1);
    EXPECT_FLOAT_EQ(w, 1000); EXPECT_FLOAT_EQ(h, 700);
    // With several quantities the shown quantity layout's sheet counts.
    EXPECT_EQ(sheet_size_for_layout(d_, &w, &h), 1);
    EXPECT_FLOAT_EQ(w, 1000);
    zlayout* lay = layout_get(d_);
    lay->quantity_count = 2;
    lay->quantities = zlayquantity_new(d_, 2, 100, 800, 600);
    lay->shown_index = 1;
    EXPECT_EQ(sheet_size_for_layout(d_, &w, &h), 1);
    EXPECT_FLOAT_EQ(w, 800); EXPECT_FLOAT_EQ(h, 600);
    float l, r, b, t;
    EXPECT_EQ(sheet_trim_margins(d_, &l, &r, &b, &t), 1);
    EXPECT_FLOAT_EQ(l, 10); EXPECT_FLOAT_EQ(r, 20); EXPECT_FLOAT_EQ(b, 40); EXPECT_FLOAT_EQ(t, 30);
    ztransform_tag x;
    EXPECT_EQ(sheet_transform(d_, &x), 1);
    zcoord_tag p; xform_apply_point(0, 0, &x, &p); EXPECT_NEAR(p.x, 0, 1e-4);
    var_set_real(d_, "SIDE", 1);
    EXPECT_EQ(sheet_trim_margins(d_, &l, &r, &b, &t), 1);
    EXPECT_FLOAT_EQ(l, 20); EXPECT_FLOAT_EQ(r, 10);
    EXPECT_EQ(sheet_transform(d_, &x), 1);
    xform_apply_point(1000, 5, &x, &p); EXPECT_NEAR(p.x, 0, 1e-3);
    xform_apply_point(900, 5, &x, &p); EXPECT_NEAR(p.x, 100, 1e-3);
    var_set_real(d_, "SIDE", -1);
    EXPECT_EQ(sheet_transform(d_, &x), 1);
    xform_apply_point(100, 5, &x, &p); EXPECT_NEAR(p.x, 100, 1e-3);
    zdoc_tag* a = embed("A.KVD");
    EXPECT_EQ(sheet_trim_margins(a, &l, &r, &b, &t), -1);
    EXPECT_EQ(sheet_size_query(a, &w, &h), -1);
    // tool size with laser
    zitemtree* die = add_section(d_->root, "DIE", 60);
    add_line(d_, die, 100, 0, 0, 200, 0);
    add_line(d_, die, 200, 200, 0, 200, 80);
    var_define(d_, "DIE.");
    var_set_real(d_, "DIE.LASER", 1);
    var_set_real(d_, "DIE.EXPAND", 0.5f);
    msgcode_clear();
    EXPECT_NEAR(tool_section_size(1, 'X'), 199.0f, 1e-3);
    EXPECT_NEAR(tool_section_size(1, 'Y'), 79.0f, 1e-3);
    var_set_real(d_, "DIE.EXPAND", 100.0f);
    EXPECT_NEAR(tool_section_size(1, 'Y'), 80.0f, 1e-3);
    EXPECT_NEAR(tool_section_size(1, 'X'), 0.0f, 1e-3);
}
// The sheet transform of an embedded design without a sheet: placed by a
// one-up it takes the layout's side (-1, not mirrored), turned over by a
// mirroring first one-up (1, mirrored); placed by none it keeps its own
// side (1, mirrored).
TEST_F(SheetSections, PlacedDesignTakesTheLayoutsSideOnlyWhenPlaced)
{
    zdoc_tag* a = embed("A.KVD");
    var_set_real(a, "SIDE", 1);
    var_set_real(d_, "SIDE", -1);
    msgcode_clear();
    ztransform_tag t;
    EXPECT_EQ(sheet_transform(a, &t), 0);
    EXPECT_FLOAT_EQ(t.a, -1.0f);   // no one-up places it: its own side 1
    place("A.KVD", 100, 300, 0);
    sheet_transform(a, &t);
    EXPECT_FLOAT_EQ(t.a, 1.0f);    // the layout's side -1
    zitemtree* n = section_find_line(l1_, 100);
    ASSERT_NE(n, nullptr);
    n->header->placement->xform.a = -1.0f;
    sheet_transform(a, &t);
    EXPECT_FLOAT_EQ(t.a, -1.0f);   // -1 turned over by the mirroring one-up
    EXPECT_TRUE(msgcode_ok());
}
}  // namespace
