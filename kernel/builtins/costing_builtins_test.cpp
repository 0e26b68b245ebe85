// Tests of the layout and costing builtins on a layout record built in
// memory: ink and quantity numbers against their counts, cost centres that
// are missing, totals in metric and inch layouts, one-up areas and counts,
// and the builtins that never fail.

#include "kernel/builtins/costing_builtins.h"

#include <cstring>
#include <utility>
#include <string>

#include "kernel/builtins/builtin_call_fixture.h"
#include "kernel/builtins/builtins.h"
#include "kernel/builtins/layout_builtin_fixture.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/core/textchain.h"
#include "kernel/layout/layout_geometry.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/runtime/level.h"

namespace {

const std::string OK = "      ";

class CostingTest : public LayoutBuiltinTest {
protected:
    // A layout record of two quantities and three inks, loaded as far as the
    // builtins need it.
    zlayout* record()
    {
        zlayout* l = layout_get(d_);
        l->loaded = 1;
        l->quantity_count = 2;
        l->current_index = 1;
        l->ink_count = 3;
        for (int i = 0; i < 3; ++i) {
            std::snprintf(l->inks[i].name, LAYINK_NAME_LEN, "Ink%d", i + 1);
            l->inks[i].coverage = 10.0f * (i + 1);
            l->inks[i].cost = 2.0f;
        }
        return l;
    }
    static float result() { return zstate->value_top == 1 ? zstate->value_stack[1] : -12345.0f; }
    static std::string text_result()
    {
        int length = 0;
        const char* t = zstate->text_top == 1 ? textstack_get(1, &length) : "<none>";
        return std::string(t, static_cast<size_t>(zstate->text_top == 1 ? length : 6));
    }
};

// Ink numbers run from 1 to the ink count; the name builtin pops its number.
TEST_F(CostingTest, InkNumbersAgainstTheCount)
{
    record();
    struct Row {
        float n;
        const char* code;
        float value;
    } rows[] = {{0, "UIDVAL", 0}, {1, "      ", 10}, {3, "      ", 30}, {4, "UIDVAL", 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(builtin_call("INKCOVER", {r.n}), r.code) << r.n;
        EXPECT_FLOAT_EQ(result(), r.value) << r.n;
    }
    EXPECT_EQ(builtin_call("INKNAME", {2}), OK);
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(text_result(), "Ink2");
    EXPECT_EQ(builtin_call("INKNAME", {4}), "UIDVAL");
    EXPECT_EQ(text_result(), "");
}

// A quantity of 0 is the current one; one above the count is refused and
// the argument becomes 0.
TEST_F(CostingTest, QuantityNumbersAgainstTheCount)
{
    record();
    EXPECT_EQ(builtin_call("COSTTOT", {0}), OK);
    EXPECT_EQ(builtin_call("COSTTOT", {2}), OK);
    EXPECT_EQ(d_->layout->current_index, 2);
    EXPECT_EQ(builtin_call("COSTTOT", {3}), "UIDVAL");
    EXPECT_FLOAT_EQ(result(), 0);
    EXPECT_EQ(builtin_call("NUMSHEETS", {-1}), "UIDVAL");
    EXPECT_EQ(builtin_call("INKWT", {1, 3}), "UIDVAL");
    EXPECT_EQ(zstate->value_top, 1);
    EXPECT_EQ(builtin_call("INKWT", {5, 1}), "UIDVAL");
}

// The board area is given in square millimetres, or square inches in an
// inch layout.
TEST_F(CostingTest, BoardAreaInSquareMillimetresOrInches)
{
    record();
    float t[LAYOUT_TOTALS];
    layout_totals(d_, false, t);
    ASSERT_EQ(builtin_call("BOARDAREA", {1}), OK);
    EXPECT_FLOAT_EQ(result(), t[18] * 1e6f);
    d_->unit = 25.4f;
    ASSERT_EQ(builtin_call("BOARDAREA", {1}), OK);
    EXPECT_FLOAT_EQ(result(), static_cast<float>(t[18] * 1e6 / 645.16));
}

// Missing cost centres: the numeric builtins refuse with 0, CCNAME gives an
// empty text without a code, RUNWASTE refuses too.
TEST_F(CostingTest, MissingCostCentres)
{
    record();
    for (const char* name : {"COSTHOUR", "COSTSHEET", "CCTYPE", "RUNWASTE"}) {
        EXPECT_EQ(builtin_call(name, {1}), "UIDVAL") << name;
        EXPECT_FLOAT_EQ(result(), 0) << name;
    }
    EXPECT_EQ(builtin_call("MKRC", {1, 1}), "UIDVAL");
    EXPECT_EQ(builtin_call("RUNSPD", {1, 1}), "UIDVAL");
    EXPECT_EQ(builtin_call("CCNAME", {1}), OK);
    EXPECT_EQ(text_result(), "");
    EXPECT_EQ(zstate->value_top, 0);
}

// Builtins that never fail: an unknown stripping class, DESVAR outside a
// layout computation, PVAR without a costing document.
TEST_F(CostingTest, QuietZeros)
{
    record();
    EXPECT_EQ(builtin_call("SCNCOUNT", {}, "NO SUCH CLASS"), OK);
    EXPECT_FLOAT_EQ(result(), 0);
    EXPECT_EQ(builtin_call("DESVAR", {}, "WGHARA"), OK);
    EXPECT_FLOAT_EQ(result(), 0);
    EXPECT_EQ(builtin_call("PVAR", {}, "SPD"), OK);
    EXPECT_FLOAT_EQ(result(), 0);
    EXPECT_EQ(zstate->text_top, 0);
}

// NUMBERUP counts every one-up of :L1, or those of the k-th document after
// the layout; AREAM counts each design's area once per placement.
TEST_F(CostingTest, OneUpCountsAndAreas)
{
    embed("A.KVD", 100, 50);
    embed("B.KVD", 20, 10);
    place("A.KVD", 100, 0, 0);
    place("A.KVD", 200, 110, 0);
    place("A.KVD", 300, 220, 0);
    place("B.KVD", 400, 0, 100);
    EXPECT_EQ(builtin_call("NUMBERUP", {0}), OK);
    EXPECT_FLOAT_EQ(result(), 4);
    EXPECT_EQ(builtin_call("NUMBERUP", {1}), OK);
    EXPECT_FLOAT_EQ(result(), 3);
    EXPECT_EQ(builtin_call("NUMBERUP", {2}), OK);
    EXPECT_FLOAT_EQ(result(), 1);
    EXPECT_EQ(builtin_call("NUMBERUP", {5}), OK);
    EXPECT_FLOAT_EQ(result(), 0);
    EXPECT_EQ(builtin_call("AREAM", {0}), OK);
    EXPECT_NEAR(result(), 3 * 5000 + 200, 0.5);
}

// ITEMCOST and ITEMC1000 read the report line of the print item of the
// context's run (the first without a run); RUNLENGTH, RUNSPD and RUNTIME the
// report line of cost centre c, refused with 0 for a centre the layout lacks.
TEST_F(CostingTest, PrintItemAndCostCentreFigures)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 50);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 500);
    embed("A.KVD", 100, 50, 2);
    place("A.KVD", 100, 0, 0, 1);
    place("A.KVD", 200, 200, 0, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    zcostcentre* press = zcostcentre_new();
    press->type = 2;
    l->centres = press;
    for (auto [r, text] : {std::pair<int, const char*>{RATE_MKRT, "2"}, {RATE_MKRC, "30"}, {RATE_SPD, "500"}}) {
        textblk_set(&press->rates[r].text, text, static_cast<int>(std::strlen(text)));
        ratetext_scan(text, &press->rates[r]);
    }
    l->run = 100;
    l->board_cost = 100;
    l->items[0]->order = 200;
    l->items[0]->usable = 150;
    // The figures follow the costing of the selected quantity, which the
    // builtins run first.
    zlayreportline item{}, centre{};
    EXPECT_EQ(builtin_call("ITEMCOST", {0}), OK);
    ASSERT_EQ(layout_design_line(d_, 0, &item), 0);
    EXPECT_GT(item.cost, 0.0f);
    EXPECT_FLOAT_EQ(result(), item.cost);
    EXPECT_EQ(builtin_call("ITEMC1000", {1}), OK);
    EXPECT_FLOAT_EQ(result(), item.per_thousand);
    EXPECT_EQ(builtin_call("RUNLENGTH", {1, 0}), OK);
    EXPECT_FLOAT_EQ(result(), 100);  // a centre per sheet runs the sheets of the run
    ASSERT_EQ(layout_centre_line(d_, 0, 0, 1, &centre), 0);
    EXPECT_EQ(builtin_call("RUNSPD", {1, 0}), OK);
    EXPECT_FLOAT_EQ(result(), centre.speed);
    EXPECT_EQ(builtin_call("RUNTIME", {2, 0}), "UIDVAL");
    EXPECT_FLOAT_EQ(result(), 0);
}

// More than 101 distinct pairs of design and type are all measured.
TEST_F(CostingTest, AreaOfManyDesignTypePairs)
{
    embed("A.KVD", 100, 50);
    for (int k = 1; k <= 102; ++k)
        place("A.KVD", 100 * k, 0, 60.0f * k, k);
    EXPECT_EQ(builtin_call("AREAM", {1}), OK);
    EXPECT_NEAR(result(), 102 * 5000, 1);
}

// CUMEVAL gives the crease positions of the current design from the first
// and refuses a position outside the list.
TEST_F(CostingTest, CreasePositions)
{
    zdoc_tag* design = embed("C.KVD", 100, 50);
    add_line(design, section_find_child(design, design->root, "S"), 500, 30, 0, 30, 50, 2);
    current_doc_set(design);
    EXPECT_EQ(builtin_call("CUMEVAL", {4, 1}), OK);  // across x, from the first
    EXPECT_FLOAT_EQ(result(), 50);
    EXPECT_EQ(builtin_call("CUMEVAL", {2, 1}), OK);  // along x, SIDE 0: from the last
    EXPECT_FLOAT_EQ(result(), 70);
    EXPECT_EQ(builtin_call("CUMEVAL", {1, 1}), OK);
    EXPECT_FLOAT_EQ(result(), 30);
    EXPECT_EQ(builtin_call("CUMEVAL", {2, 3}), "UIDVAL");
    EXPECT_FLOAT_EQ(result(), 0);
    EXPECT_EQ(builtin_call("CUMEVAL", {2, -1}), "UIDVAL");
    EXPECT_EQ(builtin_call("NCUMES", {1}), OK);
    EXPECT_FLOAT_EQ(result(), 2);
    current_doc_set(d_);
}

}  // namespace
