// Sheet, waste and window builtins: the sheet of a layout without a quantity
// sheet, quantities the layout does not have, the waste figures of the
// totals, and the window edges in their three modes with the keyword test.

#include "kernel/builtins/sheet_window_builtins.h"

#include <cmath>
#include <string>

#include "kernel/builtins/builtin_call_fixture.h"
#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/builtins/layout_builtin_fixture.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/menus/menu_state.h"

namespace {

// Six blanks are the empty message code. The codes compared here are six characters wide, so a
// call that succeeds is recognised by this string and not by an empty one.
const std::string OK = "      ";

class SheetBuiltinsTest : public LayoutBuiltinTest {
protected:
    // A layout record of two quantities and a :SHEET of 700 x 500.
    zlayout* record()
    {
        // Two lines are enough for the section's extent: one along the bottom from (0, 0) to (700,
        // 0), one up the right from (700, 0) to (700, 500). current_quantity is not set here, so
        // the size builtins have to fall back to this section.
        zitemtree* sheet = add_section(d_->root, "SHEET", 50);
        add_line(d_, sheet, 100, 0, 0, 700, 0);
        add_line(d_, sheet, 200, 700, 0, 700, 500);
        zlayout* l = layout_get(d_);
        l->loaded = 1;
        l->quantity_count = 2;
        l->current_index = 1;
        return l;
    }
    // The marker -12345 comes back unless exactly one value is left on the stack, so a missing
    // push or a leftover operand fails the comparison as well as a wrong figure.
    static float result() { return zstate->value_top == 1 ? zstate->value_stack[1] : -12345.0f; }
};

TEST_F(SheetBuiltinsTest, SheetSizeFromTheSheetSection)
{
    record();
    ASSERT_EQ(builtin_call("SHTSIZEX", {0}), OK);
    EXPECT_FLOAT_EQ(result(), 700.0f);
    d_->unit = 25.4f;
    ASSERT_EQ(builtin_call("SHTSIZEY", {2}), OK);
    EXPECT_FLOAT_EQ(result(), 500.0f / 25.4f);
    for (float q : {3.0f, -1.0f}) {
        EXPECT_EQ(builtin_call("SHTSIZEY", {q}), "UIDVAL") << q;
        EXPECT_FLOAT_EQ(result(), 0.0f) << q;
    }
}

TEST_F(SheetBuiltinsTest, WasteFiguresOfTheTotals)
{
    record();
    float t[LAYOUT_TOTALS];
    // The expected figures come from the same totals call the builtin makes, so the rows below
    // check which index each name reads, not how the waste is worked out.
    layout_totals(d_, false, t);
    const struct {
        const char* name;
        int index;
    } rows[] = {{"WASTEMKRY", 20}, {"WASTESHT", 19}, {"WASTESO", 21}, {"WASTETOT", 22}};
    for (const auto& r : rows) {
        ASSERT_EQ(builtin_call(r.name, {1}), OK) << r.name;
        EXPECT_FLOAT_EQ(result(), t[r.index]) << r.name;
        EXPECT_EQ(builtin_call(r.name, {5}), "UIDVAL") << r.name;
        EXPECT_FLOAT_EQ(result(), 0.0f) << r.name;
    }
    // Without a layout record every quantity is refused.
    zlayout_release(d_);
    d_->kind = DOC_DESIGN;
    EXPECT_EQ(builtin_call("WASTETOT", {0}), "UIDVAL");
}

class WindowBuiltinsTest : public BuiltinFamilyTest {};

// Window (0, 508) .. (254, 762) in display units of an inch document drawn
// at twice its size, moved up by 127.
TEST_F(WindowBuiltinsTest, EdgesInTheThreeModes)
{
    with_document(25.4f);
    zview_tag& view = *with_view();
    // The box order is x from 0 to 508, then y from 254 to 762. Mode 0 therefore gives 508 / 25.4
    // = 20 for the right edge and 254 / 25.4 = 10 for the bottom.
    view.window_box = {0.0f, 508.0f, 254.0f, 762.0f};
    view.window_xform1 = {0.0f, 127.0f, 2.0f, 0.0f, 0.0f, 2.0f};
    menustate_create();
    menustate->lower_margin = 3.5f;
    menustate->right_margin = 4.5f;
    struct row {
        const char* name;
        float mode;
        bool drawn;
        const char* code;
        float value;
    } rows[] = {
        {"WLEFT", 0, false, "      ", 0.0f},
        {"WRIGHT", 0, false, "      ", 20.0f},
        {"WBOTTOM", 0, false, "      ", 10.0f},
        {"WTOP", 0, false, "      ", 30.0f},
        {"WLEFT", 1, false, "      ", 0.0f},
        {"WTOP", 1, false, "      ", 0.0f},
        {"WBOTTOM", 1, false, "      ", 3.5f},
        {"WRIGHT", 1.4f, false, "      ", 4.5f},
        {"WRIGHT", 2, true, "      ", 10.0f},   // 508 / 2 / 25.4
        {"WLEFT", 2, true, "      ", 0.0f},
        {"WTOP", 2, true, "      ", 12.5f},     // (762 - 127) / 2 / 25.4
        {"WTOP", 2, false, "UIPNOC", 0.0f},
    };
    for (const row& r : rows) {
        doc_->displayed = r.drawn;
        // The keyword is passed as a lower-case abbreviation. The text stack must be empty after
        // the refused row too, so the keyword is consumed whatever the outcome.
        EXPECT_EQ(builtin_call(r.name, {r.mode}, "scr"), r.code) << r.name << r.mode;
        if (std::string(r.code) == "      ") {
            ASSERT_EQ(zstate->value_top, 1) << r.name << r.mode;
            EXPECT_NEAR(zstate->value_stack[1], r.value, 1e-4f) << r.name << r.mode;
        }
        EXPECT_EQ(zstate->text_top, 0);
    }
    // Three ways to fail the keyword test, each with its own code: another word, a text that is
    // too long, and no keyword at all.
    EXPECT_EQ(builtin_call("WLEFT", {0}, "ZOOM"), "UICCOD");
    EXPECT_EQ(builtin_call("WLEFT", {0}, "SCROLLSCROLL"), "UITLNG");
    EXPECT_EQ(builtin_call("WLEFT", {0}), "CICODE");
    menustate->lower_margin = 0.0f;
    menustate->right_margin = 0.0f;
}

}  // namespace
