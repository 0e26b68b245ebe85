// Line-type summary of a small design: standard codes with their pointages,
// a user rule type by name or by its generic code, texts, lengths and costs,
// and indexes out of range.

#include "kernel/menus/linetype_summary.h"

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/model/var_access.h"

namespace {

class LinetypeSummary : public DrawCmdTest {
protected:
    void SetUp() override
    {
        DrawCmdTest::SetUp();
        linetype_cache_free();
        put_line(100, 0, 0, 10, 0, 1);          // cut, pointage 2
        put_line(200, 0, 0, 20, 0, 1)->pointage = 3;
        put_line(300, 0, 0, 30, 0, 2);          // crease
        put_line(400, 0, 0, 40, 0, 45);         // user type 45 ("TYPES.TP5.")
        put_line(500, 0, 0, 5, 0, 45);
        // User rule type 45, a crease by its generic type.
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
        DrawCmdTest::TearDown();
    }
    std::string text(int index, int mode)
    {
        std::string t;
        return linetype_text(index, mode, &t) ? t : "(none)";
    }
};

TEST_F(LinetypeSummary, ByNameWithPointages)
{
    EXPECT_EQ(text(1, 2), "Cut pointage 2");
    EXPECT_EQ(text(2, 2), "Cut pointage 3");
    EXPECT_EQ(text(3, 2), "Crease");
    EXPECT_EQ(text(4, 2), "Zipper");
    EXPECT_TRUE(msgcode_ok());
    for (int bad : {0, -1, 5}) {
        EXPECT_EQ(text(bad, 2), "(none)") << bad;
        EXPECT_TRUE(msgcode_is("UIDVAL")) << bad;
        msgcode_clear();
    }
    float v = 0.0f;
    ASSERT_TRUE(linetype_measure(1, 2, 2, &v));
    EXPECT_FLOAT_EQ(v, 20.0f);
    ASSERT_TRUE(linetype_measure(1, 4, 2, &v));
    EXPECT_FLOAT_EQ(v, 45.0f);
    ASSERT_TRUE(linetype_measure(2, 4, 2, &v));
    EXPECT_FLOAT_EQ(v, 90.0f);
    EXPECT_FALSE(linetype_measure(2, 1, 2, &v));  // a standard entry has no cost
    EXPECT_TRUE(msgcode_is("UIDVAL"));
    msgcode_clear();
}

TEST_F(LinetypeSummary, GenericCodeJoinsTheStandardEntry)
{
    EXPECT_EQ(text(1, 1), "Cut");
    EXPECT_EQ(text(2, 1), "Crease");
    EXPECT_EQ(text(3, 1), "(none)");
    msgcode_clear();
    float v = 0.0f;
    ASSERT_TRUE(linetype_measure(1, 1, 1, &v));
    EXPECT_FLOAT_EQ(v, 30.0f);
    zlinetypeentry e;
    ASSERT_TRUE(linetype_entry(4, 2, &e));
    EXPECT_FLOAT_EQ(e.rule_height, 23.8f);
    ASSERT_TRUE(linetype_measure(1, 2, 1, &v));
    EXPECT_FLOAT_EQ(v, 75.0f);
    doc_->unit = 25.4f;
    ASSERT_TRUE(linetype_measure(1, 2, 1, &v));
    EXPECT_NEAR(v, 75.0f / 25.4f, 1e-5f);
}

}  // namespace
