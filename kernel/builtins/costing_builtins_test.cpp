// Tests of the layout and costing builtins on a layout record built in
// memory: ink and quantity numbers against their counts, cost centres that
// are missing, totals in metric and inch layouts, one-up areas and counts,
// and the builtins that never fail.

#include "kernel/builtins/costing_builtins.h"

#include <cstdlib>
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
#include "kernel/model/var_access.h"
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
    EXPECT_EQ(builtin_call("COSTTOT", {2.9f}), OK);  // quantity numbers are truncated
    EXPECT_EQ(builtin_call("COSTTOT", {-0.5f}), OK);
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

// AREAM of three one-ups of a 100 x 50 design with a 20 x 20 hole (two of
// type 1, one of type 2): 3 x 5000 for mode 0, 3 x (5000 - 400) otherwise,
// the mode truncated.
TEST_F(CostingTest, AreaLessHolesOfOneUps)
{
    zdoc_tag* a = embed("H.KVD", 100, 50);
    zitemtree* s = section_find_child(a, a->root, "S");
    add_line(a, s, 500, 20, 10, 40, 10);
    add_line(a, s, 600, 40, 10, 40, 30);
    add_line(a, s, 700, 40, 30, 20, 30);
    add_line(a, s, 800, 20, 30, 20, 10);
    place("H.KVD", 100, 0, 0, 1);
    place("H.KVD", 200, 110, 0, 2);
    place("H.KVD", 300, 220, 0, 1);
    for (auto [m, want] : {std::pair<float, float>{0, 15000}, {0.9f, 15000}, {1, 13800}, {-2, 13800}}) {
        EXPECT_EQ(builtin_call("AREAM", {m}), OK) << m;
        EXPECT_NEAR(result(), want, 0.5) << m;
    }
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

// Every row of CUMEVAL's mode table, on a 100 by 50 design with a vertical
// crease at x 30 and a horizontal one at y 20. Position 1 is 20 (y from the
// first), 30 (y from the last), 30 (x from the first) or 70 (x from the
// last); modes are truncated, SIDE 0 counts as not negative, and an inch
// design gives the positions divided by its unit factor.
TEST_F(CostingTest, CreasePositionsOfEveryMode)
{
    zdoc_tag* design = embed("C.KVD", 100, 50);
    zitemtree* s = section_find_child(design, design->root, "S");
    add_line(design, s, 500, 30, 0, 30, 50, 2);
    add_line(design, s, 600, 0, 20, 100, 20, 2);
    current_doc_set(design);
    const float Y_FIRST = 20, Y_LAST = 30, X_FIRST = 30, X_LAST = 70;
    struct Row {
        float m, side, grain, want;
    } rows[] = {
        {0, 1, 0, X_LAST},   {0, -1, 0, X_FIRST}, {2, 0, 0, X_LAST},    {2.9f, -1, 0, X_FIRST},
        {-3, 1, 0, X_LAST},  {1, 1, 0, X_FIRST},  {1, -1, 0, X_LAST},   {1, 0, 0, X_FIRST},
        {3, 1, 0, Y_LAST},   {3, -1, 1, Y_LAST},  {4, 1, 0, Y_FIRST},   {4.99f, -1, 1, Y_FIRST},
        {5, 1, 1, Y_LAST},   {5, 0, 1, Y_LAST},   {5, -1, 1, Y_FIRST},  {5, 1, 0, X_LAST},
        {5, -1, 0, X_FIRST}, {6, 1, 1, Y_FIRST},  {6, -1, 1, Y_LAST},   {6, 0, 0, X_FIRST},
        {6, -1, 0, X_LAST},  {7, 1, 1, X_LAST},   {7, -1, 0, Y_LAST},   {8, 1, 1, X_FIRST},
        {8, 1, 0, Y_FIRST},  {9, -1, 1, X_FIRST}, {8.5f, 1, 0, Y_FIRST}, {1000, 1, 2, Y_FIRST},
    };
    for (const Row& r : rows) {
        var_set_real(design, "SIDE", r.side);
        var_set_real(design, "GRAIN", r.grain);
        EXPECT_EQ(builtin_call("CUMEVAL", {r.m, 1}), OK) << r.m << " " << r.side << " " << r.grain;
        EXPECT_FLOAT_EQ(result(), r.want) << r.m << " " << r.side << " " << r.grain;
    }
    design->unit = 25.4f;
    var_set_real(design, "SIDE", 1);
    EXPECT_EQ(builtin_call("CUMEVAL", {1, 2}), OK);  // x from the first: 0, 30, 100
    EXPECT_FLOAT_EQ(result(), 100 / 25.4f);
    EXPECT_EQ(builtin_call("CUMEVAL", {4, 3}), "UIDVAL");  // three positions only
    EXPECT_FLOAT_EQ(result(), 0);
    design->unit = 1;
    current_doc_set(d_);
}

// The totals builtins each read their own field: a 1000 by 500 sheet, a run
// of 100 sheets through one printing centre (make-ready 30, 12 an hour at 500
// sheets an hour, 0.5 a sheet) and a board price of 100 per 1000 square
// metres give 50 square metres of board, a board cost of 5 and a print cost
// of 30 + 0.2 * 12 + 100 * 0.5 = 82.4; WGHARA 300 g/m2 weighs 15 kg.
TEST_F(CostingTest, TotalsOfOnePrintingCentre)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 50);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 500);
    embed("A.KVD", 100, 50, 2);
    place("A.KVD", 100, 0, 0, 1);
    ASSERT_EQ(layout_tables_build(d_), 1);
    zlayout* l = d_->layout;
    l->loaded = 1;
    zcostcentre* press = zcostcentre_new();
    press->type = 2;
    std::snprintf(press->name, COSTCENTRE_NAME_LEN, "PRESS");
    l->centres = press;
    for (auto [r, text] : {std::pair<int, const char*>{RATE_MKRC, "30"}, {RATE_SPD, "500"}, {RATE_COSTH, "12"},
                           {RATE_COSTS, "0.5"}}) {
        textblk_set(&press->rates[r].text, text, static_cast<int>(std::strlen(text)));
        ratetext_scan(text, &press->rates[r]);
        press->rates[r].value = std::strtof(text, nullptr);
    }
    l->run = 100;
    l->board_cost = 100;
    var_set_real(d_, "WGHARA", 300);
    const float die = layout_die_cost(d_);
    struct Row {
        const char* name;
        float want;
    } rows[] = {
        {"COSTBOARD", 5},       {"COSTPRINT", 82.4f}, {"COSTDIEC", 0},          {"COSTDIE", die},
        {"COSTINK", 0},         {"COSTITEMS", 0},     {"COSTSHT", 87.4f + die}, {"COSTTOT", 87.4f + die},
        {"BOARDAREA", 50e6f},   {"BOARDWT", 0.015f},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(builtin_call(r.name, {0}), OK) << r.name;
        EXPECT_NEAR(result(), r.want, 1e-3 * (1 + r.want)) << r.name;
    }
    EXPECT_EQ(builtin_call("COSTHOUR", {1}), OK);
    EXPECT_FLOAT_EQ(result(), 12);
    EXPECT_EQ(builtin_call("COSTSHEET", {1}), OK);
    EXPECT_FLOAT_EQ(result(), 0.5f);
    EXPECT_EQ(builtin_call("CCTYPE", {1.9f}), OK);
    EXPECT_FLOAT_EQ(result(), 2);
    EXPECT_EQ(builtin_call("CCNAME", {1}), OK);
    EXPECT_EQ(text_result(), "PRESS");
    // In an inch layout WGHARA is pounds per 1000 square feet.
    d_->unit = 25.4f;
    EXPECT_EQ(builtin_call("BOARDWT", {0}), OK);
    EXPECT_NEAR(result(), 300 * 4.882427734375 * 50 / 1000, 1e-2);
    EXPECT_EQ(builtin_call("BOARDAREA", {0}), OK);
    EXPECT_NEAR(result(), 50e6 / 645.16, 1);
    d_->unit = 1;
}

// DESVAR reads the variable of the design of the print item being costed
// (A has items 1 and 2, B items 3 and 4); without a layout context, or for an
// item the layout lacks, it gives 0.
TEST_F(CostingTest, DesignVariableOfTheItemBeingCosted)
{
    zitemtree* sheet = add_section(d_->root, "SHEET", 50);
    add_line(d_, sheet, 100, 0, 0, 1000, 0);
    add_line(d_, sheet, 200, 1000, 0, 1000, 500);
    zdoc_tag* a = embed("A.KVD", 100, 50, 2);
    zdoc_tag* b = embed("B.KVD", 20, 10, 2);
    place("A.KVD", 100, 0, 0, 1);
    place("B.KVD", 200, 200, 0, 2);
    ASSERT_EQ(layout_tables_build(d_), 1);
    var_set_real(a, "FLUTE", 3);
    var_set_real(b, "FLUTE", 5);
    EXPECT_EQ(builtin_call("DESVAR", {}, "FLUTE"), OK);
    EXPECT_FLOAT_EQ(result(), 0);
    zstate->layout_context_doc = d_;
    for (auto [item, want] : {std::pair<int, float>{1, 3}, {2, 3}, {3, 5}, {4, 5}, {0, 0}, {5, 0}}) {
        zstate->printitem_index = item;
        EXPECT_EQ(builtin_call("DESVAR", {}, "FLUTE"), OK) << item;
        EXPECT_FLOAT_EQ(result(), want) << item;
        EXPECT_EQ(zstate->text_top, 0);
    }
}

}  // namespace
