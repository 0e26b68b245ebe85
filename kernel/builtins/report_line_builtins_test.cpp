// Tests of the report-table line builtins: hatch entries by number, rubber
// types with and without their variables, and the standard-variable texts.

#include "kernel/builtins/report_line_builtins.h"

#include <gtest/gtest.h>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/draw/hatch_read.h"
#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/draw/hatch_group_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"

namespace {

const std::string OK = "      ";

class ReportLineTest : public ItemBuiltinsTest {
protected:
    void SetUp() override
    {
        ItemBuiltinsTest::SetUp();
        varstore_init(&doc_->vars);
        doc_->in_use = 1;
    }
    void TearDown() override
    {
        hatch_list_free();
        ItemBuiltinsTest::TearDown();
    }
    zitemtree* sub(zitemtree* parent, const char* name, int line)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        return n;
    }
};

// HTLINE and HTNAME number the distinct hatch records from 1; 0 and one
// past the last are refused and push nothing.
TEST_F(ReportLineTest, HatchEntries)
{
    hatch_group_spec brick;
    brick.name = "Brick";
    hatch_group_spec tiles = brick;
    tiles.name = "Tiles";
    tiles.angle_deg = 60;
    hatch_group_build(doc_, section_, "H1", 100, brick);
    hatch_group_build(doc_, section_, "H2", 200, tiles);
    const int htline = builtin_of("HTLINE"), htname = builtin_of("HTNAME");
    stacks({2});
    EXPECT_EQ(call(htline), OK);
    EXPECT_EQ(top_text(), "#HTLINE 2");
    EXPECT_EQ(zstate->value_top, 0);
    stacks({2.7f});
    EXPECT_EQ(call(htname), OK);
    EXPECT_EQ(top_text(), "Tiles");
    for (float n : {0.0f, 3.0f, -1.0f}) {
        stacks({n});
        EXPECT_EQ(call(htline), "UIDVAL") << n;
        EXPECT_EQ(zstate->text_top, 0) << n;
        EXPECT_EQ(zstate->value_top, 0) << n;
    }
}

// RTLINE pushes its line code in every case and refuses a type without a
// colour; RTNAME needs the RUBBER section and the name variable.
TEST_F(ReportLineTest, RubberTypes)
{
    const int rtline = builtin_of("RTLINE"), rtname = builtin_of("RTNAME");
    stacks({1});
    EXPECT_EQ(call(rtname), "UIDVAL");
    EXPECT_EQ(zstate->text_top, 0);
    stacks({1});
    EXPECT_EQ(call(rtline), "UIDVAL");
    EXPECT_EQ(top_text(), "#RTLINE 0");

    zitemtree* rubber = sub(doc_->root, "RUBBER", 1100);
    sub(rubber, "RT4", 100);
    stacks({1});
    EXPECT_EQ(call(rtline), "UIDVAL");
    EXPECT_EQ(top_text(), "#RTLINE 4");
    msgcode_clear();
    ASSERT_EQ(var_define(doc_, "RUBT."), 1) << code();
    ASSERT_EQ(var_define(doc_, "RUBT.R4."), 1) << code();
    ASSERT_EQ(var_set_real(doc_, "RUBT.R4.COLOR", 3), 1) << code();
    ASSERT_EQ(var_set_string(doc_, "RUBT.R4.NAME$", "Soft"), 1) << code();
    stacks({1});
    EXPECT_EQ(call(rtline), OK);
    EXPECT_EQ(top_text(), "#RTLINE 4");
    stacks({1});
    EXPECT_EQ(call(rtname), OK);
    EXPECT_EQ(top_text(), "Soft");
}

// RADBUTEXT reads the standard-variable text, empty when it is missing,
// and leaves the command text as it was.
TEST_F(ReportLineTest, StandardVariableText)
{
    var_define(doc_, "STDV.");
    var_define(doc_, "STDV.M2.");
    var_define(doc_, "STDV.M2.RAD1.");
    var_set_string(doc_, "STDV.M2.RAD1.B3$", "Glued");
    const int radbutext = builtin_of("RADBUTEXT");
    stacks({2, 1, 3});
    EXPECT_EQ(call(radbutext), OK);
    EXPECT_EQ(top_text(), "Glued");
    EXPECT_EQ(zstate->value_top, 0);
    stacks({2, 1, 4});
    EXPECT_EQ(call(radbutext), OK);
    EXPECT_EQ(top_text(), "");
}

}  // namespace

#include "kernel/lang/builtin_names.h"
#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/menus/linetype_summary.h"
#include "kernel/runtime/level.h"

namespace {

// A design with cut lines of pointages 2 and 3, a crease and a user rule
// type named Zipper; the summary by name (mode 2).
class LineTypeBuiltins : public DrawCmdTest {
protected:
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        linetype_cache_free();
        put_line(100, 0, 0, 10, 0, 1);
        put_line(200, 0, 0, 20, 0, 1)->pointage = 3;
        put_line(300, 0, 0, 30, 0, 2);
        put_line(400, 0, 0, 40, 0, 45);
        var_define(doc_, "TYPES.");
        var_set_real(doc_, "TYPES.NTYPE", 5.0f);
        var_define(doc_, "TYPES.TP5.");
        var_set_real(doc_, "TYPES.TP5.TCODE", 45.0f);
        var_set_string(doc_, "TYPES.TP5.NAME$", "Zipper");
        var_set_real(doc_, "TYPES.TP5.GENTP", 2.0f);
        var_set_real(doc_, "TYPES.TP5.RULHT", 23.8f);
        var_set_real(doc_, "TYPES.TP5.RCOST", 2.0f);
        msgcode_clear();
    }
    void TearDown() override
    {
        linetype_cache_free();
        zstate->value_top = 0;
        zstate->text_top = 0;
        DrawCmdTest::TearDown();
    }
    static std::string call(const char* name, float n, float t)
    {
        return builtin_call(name, {n, t});
    }
    static std::string top_text()
    {
        int length = 0;
        const char* t = zstate->text_top >= 1 ? textstack_get(zstate->text_top, &length) : "<none>";
        return std::string(t, static_cast<size_t>(zstate->text_top >= 1 ? length : 6));
    }
    static float top_real() { return zstate->value_top == 1 ? zstate->value_stack[1] : -1.0f; }
};

// Line codes and names of standard and named entries; an entry below 1 or
// past the end is refused, LTLINE still pushing its line.
TEST_F(LineTypeBuiltins, LinesAndNames)
{
    EXPECT_EQ(call("LTLINE", 2, 2), "      ");
    EXPECT_EQ(top_text(), "#LTLINE 2 2 1 3");
    EXPECT_EQ(zstate->value_top, 0);
    EXPECT_EQ(call("LTNAME", 3, 2), "      ");
    EXPECT_EQ(top_text(), "Crease");
    EXPECT_EQ(call("LTNAME", 4, 2), "      ");
    EXPECT_EQ(top_text(), "Zipper");
    for (float n : {0.0f, -3.0f, 5.0f}) {
        EXPECT_EQ(call("LTLINE", n, 2), "UIDVAL") << n;
        EXPECT_EQ(zstate->text_top, 1) << n;
        EXPECT_EQ(call("LTNAME", n, 2), "UIDVAL") << n;
        EXPECT_EQ(zstate->text_top, 0) << n;
    }
    EXPECT_EQ(call("LTLINE", 0, 2), "UIDVAL");
    EXPECT_EQ(top_text(), "#LTLINE 2 0 0 0");
}

// Lengths of any entry; height and cost only of an entry with a document.
TEST_F(LineTypeBuiltins, HeightsLengthsAndCosts)
{
    EXPECT_EQ(call("LTLENGTH", 3, 2), "      ");
    EXPECT_FLOAT_EQ(top_real(), 30);
    EXPECT_EQ(call("LTHEIGHT", 4, 2), "      ");
    EXPECT_FLOAT_EQ(top_real(), 23.8f);
    EXPECT_EQ(call("LTCOST", 4, 2), "      ");
    EXPECT_FLOAT_EQ(top_real(), 80);
    EXPECT_EQ(call("LTHEIGHT", 1, 2), "UIDVAL");
    EXPECT_FLOAT_EQ(top_real(), 0);
    EXPECT_EQ(call("LTCOST", 1, 2), "UIDVAL");
    EXPECT_EQ(call("LTLENGTH", 0, 2), "UIDVAL");
    EXPECT_EQ(zstate->value_top, 1);
}

}  // namespace
