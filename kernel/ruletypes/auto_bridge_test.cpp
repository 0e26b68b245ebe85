// Tests of automatic bridges: counts and gap widths from the document's
// table, and which rules get them.

#include "kernel/ruletypes/auto_bridge.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/var_test_fixture.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Checks automatic bridging on single items against a document with the default table. SetUp lets
// the base fixture go first, because the table defaults are written into its document, and
// TearDown frees the rule types while that document still exists. The tests build a line, set its
// type, run item_bridges_auto and read the stored pattern back through pattern().
class AutoBridgeTest : public VarDocTest {
protected:
    void SetUp() override
    {
        VarDocTest::SetUp();
        rule_type_class_init();
        bridge_pattern_hash_init();
        doc_bridge_table_init(doc());
    }
    void TearDown() override
    {
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
    void define(const char* name, float value)
    {
        var_define(doc(), name);
        // Drops any message code var_define left, so that only the result of var_set_real decides.
        // A failed ASSERT here leaves define but not the calling test.
        msgcode_clear();
        ASSERT_EQ(var_set_real(doc(), name, value), 1) << name;
    }
    static zbridgework pattern(const zitem* it)
    {
        zbridgework w{};
        bridge_pattern_of_item(it, &w);
        return w;
    }
};

TEST_F(AutoBridgeTest, CountsAndWidthsByLength)
{
    struct rule_case {
        float length;
        bool arc;
        int count;
        float width;
    } cases[] = {
        {100, false, 2, 4.7625f}, {100, true, 1, 4.7625f}, {600, false, 4, 4.7625f},
        {10, false, 0, 0.0f},     {19.05f, false, 1, 4.7625f},
    };
    for (const rule_case& c : cases) {
        zitem* it = item_new_line_xy(0, 0, c.length, 0);
        if (c.arc) {
            zgeomline_tag& s = item_as_line(it)->seg;
            // Only length and radius count here: the radius of 50 selects the arc limits, so equal
            // start and end points do not matter.
            s = zgeomline_tag{c.length, 50.0f, {50, 0}, {50, 0}, {0, 0}, c.length / 50.0f};
        }
        it->type = 1;
        item_bridges_auto(doc(), it);
        zbridgework w = pattern(it);
        EXPECT_EQ(w.count, c.count) << c.length;
        // At length 10 the count is 0, and bridge_work_auto_fill then forces the width to 0
        // without looking it up.
        EXPECT_FLOAT_EQ(w.width, c.width) << c.length;
        if (c.count > 0) {
            EXPECT_EQ(w.kind, 1);
        }
        item_free(&it);
    }
    // With the tolerance added, 3.17 reaches limits up to about 3.175 and 19.045 those up to about
    // 19.05; 3.0 stays on the first width.
    const float widths[][2] = {{3.0f, 1.19f}, {3.17f, 1.5875f}, {12.695f, 3.175f}, {19.045f, 4.7625f}};
    for (const auto& w : widths)
        EXPECT_FLOAT_EQ(bridge_size_by_length(doc(), w[0]), w[1]) << w[0];
    EXPECT_EQ(bridge_count_by_length(nullptr, 100, false), 0);
}

TEST_F(AutoBridgeTest, OnlyCuttingRulesOfABridgingDocument)
{
    // The parent records are defined before the fields below them.
    for (const char* record : {"TYPES.", "TYPES.TP1."}) {
        var_define(doc(), record);
        msgcode_clear();
    }
    define("TYPES.TP1.TCODE", 41);
    define("TYPES.TP1.TEARTP", 5);
    define("TYPES.TP1.CUTLEN", 1);
    define("TYPES.TP1.COLOR", 1);
    define("TYPES.TP1.WIDTH", 1);
    define("TYPES.NTYPE", 1);
    struct type_case {
        int16_t type;
        bool on;
        bool bridged;
    } cases[] = {{1, true, true}, {12, true, false}, {41, true, false}, {300, true, false}, {1, false, false}};
    for (const type_case& c : cases) {
        doc()->bridge_table.on = c.on ? 1 : 0;
        zitem* it = item_new_line_xy(0, 0, 100, 0);
        it->type = c.type;
        // The line starts with a pattern of 7 bridges, so leaving it untouched fails either way: a
        // bridged rule must show 2, any other must have no pattern.
        zbridgework old{};
        old.kind = 1;
        old.count = 7;
        old.width = 1.0f;
        bridge_pattern_intern(&old, it);
        item_bridges_auto(doc(), it);
        EXPECT_EQ(item_as_line(it)->bridges != nullptr, c.bridged) << c.type;
        if (c.bridged) {
            EXPECT_EQ(pattern(it).count, 2);
        }
        item_free(&it);
    }
    // Confirms that code 41 really was entered as a tear tape, the kind that item_bridges_auto
    // excludes.
    const zruletype* tape = rule_type_find(doc(), 41);
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(tape->kind, RTK_TEAR_TAPE);
    // The last case left bridging switched off.
    doc()->bridge_table.on = 1;
    zitem* it = item_new_line_xy(0, 0, 100, 0);
    it->type = 1;
    item_bridges_auto(nullptr, it);
    EXPECT_EQ(item_as_line(it)->bridges, nullptr);
    item_free(&it);
}

}  // namespace
