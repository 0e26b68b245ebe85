// Tests of the design measures: the area inside a design's closed outlines
// with and without its holes, the sizes and waste of design_measure, and
// the rule lengths of LENTYPE and RULELEN.

#include "kernel/builtins/design_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/lang/builtin_names.h"
#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"

namespace {

class DesignMeasureTest : public BuiltinFamilyTest {
protected:
    void TearDown() override
    {
        BuiltinFamilyTest::TearDown();
        itemtree_nodes_release();
        section_pools_release();
    }
    void design(float unit)
    {
        with_document(unit);
        varstore_init(&doc_->vars);
        doc_->in_use = 1;
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
    }
    void rect(int first_line, float x, float y, float w, float h, int type = 1)
    {
        const zcoord_tag p[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        for (int i = 0; i < 4; ++i) {
            zitem* it = item_new_line_typed(&p[i], &p[(i + 1) % 4], static_cast<int16_t>(type), 2);
            it->line = static_cast<int16_t>(first_line + i);
            itemtree_insert_item(doc_, &it, doc_->root);
        }
    }
    static int number(const char* name) { return builtin_of(name); }
};

// An outline of 10 x 10 with a hole of 2 x 2 and a separate 3 x 3 outline;
// a filter that passes nothing measures nothing; no document measures 0.
TEST_F(DesignMeasureTest, AreaWithAndWithoutHoles)
{
    design(1.0f);
    rect(100, 0, 0, 10, 10);
    rect(200, 4, 4, 2, 2);
    rect(300, 20, 0, 3, 3);
    zseldata all;
    filter_init(&all);
    float area = -1, less = -1;
    design_area_measure(doc_, &all, 0, &area, &less);
    EXPECT_NEAR(area, 109, 0.01);
    EXPECT_NEAR(less, 105, 0.01);

    zseldata none;
    filter_init(&none);
    none.kinds.fill(0);
    design_area_measure(doc_, &none, 0, &area, &less);
    EXPECT_EQ(area, 0);
    EXPECT_EQ(less, 0);

    design_area_measure(nullptr, &all, 0, &area, &less);
    EXPECT_EQ(area, 0);
}

// Random star-shaped outlines, each with a few square holes near its
// centre: the areas with and without holes against the shoelace sums of
// the polygons, and measures 5 and 6 the same in square document units.
TEST_F(DesignMeasureTest, RandomHoledPolygonsAgainstShoelace)
{
    unsigned seed = 2024;
    auto rnd = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (int round = 0; round < 5; ++round) {
        design(round % 2 == 0 ? 1.0f : 25.4f);
        const int n = 5 + static_cast<int>(rnd() * 20);
        std::vector<zcoord_tag> outer;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n, r = 50 + 50 * rnd();
            outer.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
        }
        double expect_a = 0;
        for (int k = 0; k < n; ++k) {
            const zcoord_tag& p = outer[k];
            const zcoord_tag& q = outer[(k + 1) % n];
            expect_a += 0.5 * (static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y);
            zitem* it = item_new_line_typed(&p, &q, 1, 2);
            it->line = static_cast<int16_t>(100 + k);
            itemtree_insert_item(doc_, &it, doc_->root);
        }
        double holes = 0;
        const int h = 1 + static_cast<int>(rnd() * 3);
        for (int j = 0; j < h; ++j) {
            const float side = static_cast<float>(2 + 5 * rnd());
            rect(1000 + 10 * j, -30.0f + 20.0f * j, -5.0f, side, side);
            holes += static_cast<double>(side) * side;
        }
        float a = 0, b = 0;
        zseldata all;
        filter_init(&all);
        design_area_measure(doc_, &all, 0, &a, &b);
        EXPECT_NEAR(a, expect_a, 1e-4 * expect_a) << round;
        EXPECT_NEAR(b, expect_a - holes, 1e-4 * expect_a) << round;
        const double u2 = static_cast<double>(doc_->unit) * doc_->unit;
        EXPECT_NEAR(design_measure(doc_, MEASURE_AREA_A, nullptr), expect_a / u2, 1e-4 * expect_a / u2) << round;
        EXPECT_NEAR(design_measure(doc_, MEASURE_AREA_B, nullptr), (expect_a - holes) / u2, 1e-4 * expect_a / u2)
            << round;
        current_doc_set(nullptr);
        doc_free(doc_);
        doc_ = nullptr;
    }
}

// A 300 x 200 rectangle with a 100 x 50 hole: sizes by grain, areas, waste
// against the outline's box and the board weight from WGHARA.
TEST_F(DesignMeasureTest, SizesAreasWasteAndWeight)
{
    design(1.0f);
    rect(100, 0, 0, 300, 200);
    EXPECT_FLOAT_EQ(design_measure(doc_, MEASURE_LARGER, nullptr), 300);
    EXPECT_FLOAT_EQ(design_measure(doc_, MEASURE_WIDTH, nullptr), 300);
    EXPECT_FLOAT_EQ(design_measure(doc_, MEASURE_HEIGHT, nullptr), 200);
    EXPECT_NEAR(design_measure(doc_, MEASURE_WASTE_A, nullptr), 0, 1e-3);
    rect(200, 50, 50, 100, 50);
    var_set_real(doc_, "GRAIN", 1);
    EXPECT_FLOAT_EQ(design_measure(doc_, MEASURE_WITH_GRAIN, nullptr), 200);
    EXPECT_FLOAT_EQ(design_measure(doc_, MEASURE_ACROSS_GRAIN, nullptr), 300);
    float b = 0;
    EXPECT_NEAR(design_measure(doc_, MEASURE_AREA_A, &b), 60000, 0.5);
    EXPECT_NEAR(b, 55000, 0.5);
    EXPECT_NEAR(design_measure(doc_, MEASURE_WASTE_B, nullptr), (1 - 55000.0 / 60000) * 100, 1e-3);
    var_set_real(doc_, "WGHARA", 400);  // g/m^2
    EXPECT_NEAR(design_measure(doc_, MEASURE_WEIGHT_KG, nullptr), 0.022, 1e-6);
    EXPECT_NEAR(design_measure(doc_, MEASURE_WEIGHT_LB, nullptr), 0.022 / 0.45359237, 1e-6);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(design_measure(nullptr, MEASURE_WIDTH, nullptr), 0);
    // Measures 11 and 12: height and width of the largest hole (100 x 50,
    // larger than a 20 x 30 one).
    rect(300, 200, 120, 20, 30);
    EXPECT_NEAR(print_item_measure(doc_, MEASURE_APERTURE_HEIGHT), 50, 1e-3);
    EXPECT_NEAR(print_item_measure(doc_, MEASURE_APERTURE_WIDTH), 100, 1e-3);
}

// Without a costing run the sizes are those of the document's current
// print item ("TYPES.CITEM"): item 2 prints only on position 2, so the
// overlay at position 1 (a line out to x = 500) is left out; item 1 prints
// on it; an item beyond the count, or none, measures the whole design.
TEST_F(DesignMeasureTest, SizesOfTheCurrentPrintItem)
{
    design(1.0f);
    rect(5000, 0, 0, 300, 200);
    zitemtree* overlay = section_node_new("OV1");
    section_name_insert(overlay, "OV1", 100, doc_->root);
    overlay->header->sclass = 100;
    const zcoord_tag a{0, 0}, b{500, 0};
    zitem* it = item_new_line_typed(&a, &b, 1, 2);
    it->line = 100;
    itemtree_insert_item(doc_, &it, overlay);
    var_define(doc_, "TYPES.");
    var_set_real(doc_, "TYPES.NITEMS", 2);
    var_define(doc_, "TYPES.I1.");
    var_define(doc_, "TYPES.I2.");
    var_set_real(doc_, "TYPES.I1.ID", 1);
    var_set_string(doc_, "TYPES.I1.OV$", "1");
    var_set_real(doc_, "TYPES.I2.ID", 2);
    var_set_string(doc_, "TYPES.I2.OV$", "2");
    msgcode_clear();
    EXPECT_NEAR(print_item_measure(doc_, MEASURE_WIDTH), 500, 1e-3);
    const struct {
        float current;
        float width;
    } cases[] = {{2, 300}, {1, 500}, {3, 500}};
    for (const auto& c : cases) {
        var_set_real(doc_, "TYPES.CITEM", c.current);
        EXPECT_NEAR(print_item_measure(doc_, MEASURE_WIDTH), c.width, 1e-3) << c.current;
        EXPECT_NEAR(print_item_measure(doc_, MEASURE_LARGER), c.width, 1e-3) << c.current;
        EXPECT_NEAR(design_measure(doc_, MEASURE_WIDTH, nullptr), c.width, 1e-3) << c.current;
    }
    EXPECT_EQ(code(), "      ");
}

// Width and height follow the measuring transform: a view turned a quarter
// (and zoomed) swaps them, a measuring transform of the interpreter comes
// before the view's; areas do not change.
TEST_F(DesignMeasureTest, SizesUnderTheMeasuringTransform)
{
    design(1.0f);
    rect(100, 0, 0, 300, 200);
    zview_tag* v = with_view();
    ztransform_tag turned{};
    xform_rotation(1.5707964f, &turned);
    xform_scale_linear(3.0f, &turned);
    turned.tx = 40.0f;
    v->window_xform1 = turned;
    EXPECT_NEAR(design_measure(doc_, MEASURE_WIDTH, nullptr), 200, 1e-3);
    EXPECT_NEAR(design_measure(doc_, MEASURE_HEIGHT, nullptr), 300, 1e-3);
    EXPECT_NEAR(design_measure(doc_, MEASURE_AREA_A, nullptr), 60000, 0.5);
    ztransform_tag straight = xform_identity;
    zstate->measure_xform = &straight;
    EXPECT_NEAR(design_measure(doc_, MEASURE_WIDTH, nullptr), 300, 1e-3);
    zstate->measure_xform = nullptr;
    EXPECT_EQ(code(), "      ");
}

// In an inch document lengths are in inches and areas in square inches.
TEST_F(DesignMeasureTest, InchDocumentDividesByTheUnit)
{
    design(25.4f);
    rect(100, 0, 0, 254, 127);
    EXPECT_NEAR(design_measure(doc_, MEASURE_WIDTH, nullptr), 10, 1e-5);
    EXPECT_NEAR(design_measure(doc_, MEASURE_AREA_A, nullptr), 50, 1e-3);
}

// A layout measures its :L1 lines; without them selectors 1 to 4 give 0.
TEST_F(DesignMeasureTest, LayoutWithoutL1LinesMeasuresZero)
{
    design(1.0f);
    doc_->kind = DOC_LAYOUT;
    rect(100, 0, 0, 300, 200);
    for (int s = MEASURE_WIDTH; s <= MEASURE_ACROSS_GRAIN; ++s)
        EXPECT_EQ(design_measure(doc_, s, nullptr), 0) << s;
    zitemtree* l1 = section_node_new("L1");
    section_name_insert(l1, "L1", 1000, doc_->root);
    for (int s = MEASURE_WIDTH; s <= MEASURE_ACROSS_GRAIN; ++s)
        EXPECT_EQ(design_measure(doc_, s, nullptr), 0) << s;
    EXPECT_EQ(code(), "      ");
}

// LENTYPE sums the lines of one type; a type no line has gives 0. RULELEN
// takes a filter text; one that does not parse gives 0 without a code and
// leaves the values below it alone.
TEST_F(DesignMeasureTest, RuleLengthsByTypeAndFilter)
{
    design(1.0f);
    rect(100, 0, 0, 300, 200, 1);
    rect(200, 10, 10, 20, 10, 2);
    stacks({7, 1});
    EXPECT_EQ(call(number("LENTYPE")), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{7, 1000}));
    stacks({44});
    EXPECT_EQ(call(number("LENTYPE")), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{0}));

    stacks({5}, {"keep", "TYPE 1..2"});
    EXPECT_EQ(call(number("RULELEN")), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{5, 1060}));
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(top_text(), "keep");

    stacks({5}, {"keep", "TYPE ((("});
    EXPECT_EQ(call(number("RULELEN")), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{5, 0}));
    EXPECT_EQ(top_text(), "keep");

    EXPECT_EQ(run("RULELEN('TYPE 2')", T_N), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{60}));
}

// In a layout the design's rules are those of :L1, :STRIP and :DIE; a
// filter of one female-strip type (175..194, 203, 204) measures :FSTRIP,
// :STRIP and :MSTRIP instead.
TEST_F(DesignMeasureTest, LayoutRuleLengthsOfTheDesignOrTheFemaleStrip)
{
    design(1.0f);
    doc_->kind = DOC_LAYOUT;
    struct Part {
        const char* name;
        float length;
    } parts[] = {{"L1", 10}, {"STRIP", 20}, {"DIE", 40}, {"FSTRIP", 80}, {"MSTRIP", 160}};
    int line = 1000;
    for (const Part& part : parts) {
        zitemtree* node = section_node_new(part.name);
        section_name_insert(node, part.name, static_cast<int16_t>(line), doc_->root);
        line += 100;
        for (int16_t type : {1, 180}) {
            const zcoord_tag a{0, 0}, b{part.length, 0};
            zitem* it = item_new_line_typed(&a, &b, type, 2);
            it->line = type;
            itemtree_insert_item(doc_, &it, node);
        }
    }
    stacks({1});
    EXPECT_EQ(call(number("LENTYPE")), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{10 + 20 + 40}));
    stacks({180});
    EXPECT_EQ(call(number("LENTYPE")), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{80 + 20 + 160}));
    EXPECT_EQ(run("RULELEN('TYPE 180..181')", T_N), "      ");
    EXPECT_EQ(real_stack(), (std::vector<float>{10 + 20 + 40}));
}

// UPPBLEN(n) is the rule length of tool n + 6 (n truncated): the guillotine
// for 3, the missing female strip for 0.
TEST_F(DesignMeasureTest, BlankingToolRuleLengths)
{
    design(1.0f);
    zitemtree* guill = itemtree_node_new();
    section_name_insert(guill, "GUILL", 100, doc_->root);
    const zcoord_tag p[4] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    for (int i = 0; i < 4; ++i) {
        zitem* it = item_new_line_typed(&p[i], &p[(i + 1) % 4], 1, 2);
        it->line = static_cast<int16_t>(100 * (i + 1));
        itemtree_insert_item(doc_, &it, guill);
    }
    for (float n : {3.0f, 3.9f}) {
        stacks({n});
        EXPECT_EQ(call(number("UPPBLEN")), "      ") << n;
        EXPECT_EQ(real_stack(), (std::vector<float>{300})) << n;
    }
    for (float n : {0.0f, -40.0f, 1e30f}) {
        stacks({n});
        EXPECT_EQ(call(number("UPPBLEN")), "      ") << n;
        EXPECT_EQ(real_stack(), (std::vector<float>{0})) << n;
    }
}

}  // namespace
