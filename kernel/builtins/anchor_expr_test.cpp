// Reference expressions of picked points: anchor choice per axis, the three
// text forms, hidden section classes, ties, the design's own sections and the
// unit-free lengths.

#include "kernel/builtins/anchor_expr.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/geom/segment.h"

namespace {

class AnchorExprTest : public ItemBuiltinsTest {
protected:
    void SetUp() override
    {
        ItemBuiltinsTest::SetUp();
        doc_->kind = DOC_LAYOUT;
        l1_ = itemtree_node_new();
        section_name_insert(l1_, "L1", 200, doc_->root);
    }
    void put(zitemtree* section, zitem* item, int line)
    {
        item->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &item, section);
    }
    static zitem* arc(float cx, float cy, float r, float a0, float sweep)
    {
        zitem* it = make(TLINE);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.centre = {cx, cy};
        s.radius = r;
        s.sweep = sweep;
        s.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
        s.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
        s.length = r * std::fabs(sweep);
        return it;
    }
    std::string build(float x, float y, int* result = nullptr)
    {
        char out[ANCHOR_TEXT_SIZE];
        int r = anchor_expression_build(nullptr, nullptr, zcoord_tag{x, y}, out, sizeof out);
        if (result)
            *result = r;
        return out;
    }
    zitemtree* l1_ = nullptr;
};

TEST_F(AnchorExprTest, PointOnAStartIsTheAnchorAlone)
{
    put(l1_, line(0, 0, 30, 0), 105);
    int result = -1;
    EXPECT_EQ(build(0.003f, -0.002f, &result), "START(:L1,1.05)");
    EXPECT_EQ(result, 1);
}

TEST_F(AnchorExprTest, AxesMayTakeDifferentAnchors)
{
    put(l1_, line(0, 10, 20, 10), 100);
    put(l1_, line(30, 0, 40, 0), 200);
    EXPECT_EQ(build(20.2f, -0.1f), "(XORD(END(:L1,1.00))+0.20*#M,YORD(START(:L1,2.00))-0.10*#M)");
}

TEST_F(AnchorExprTest, OneAnchorWithAnOffsetIsAVectorSum)
{
    put(l1_, line(0, 0, 50, 0), 200);
    with_document(25.4f);
    EXPECT_EQ(build(62.7f, -6.35f), "VECADD(END(:L1,2.00),(0.5000*#I,-0.2500*#I))");
    with_document(1.0f);
    put(l1_, line(0, 100, 20, 100), 300);
    EXPECT_EQ(build(11.5f, 102.0f), "VECADD(MIDPT(:L1,3.00),(1.50*#M,2.00*#M))");
}

TEST_F(AnchorExprTest, WithoutLinesThePointIsWrittenPlain)
{
    int result = -1;
    EXPECT_EQ(build(12.5f, -3.0f, &result), "(12.50*#M,-3.00*#M)");
    EXPECT_EQ(result, 0);
}

TEST_F(AnchorExprTest, HiddenClassesNeverAnchorAndTiesKeepTheFirst)
{
    zitemtree* hidden = itemtree_node_new();
    section_name_insert(hidden, "H", 900, l1_);
    hidden->header->sclass = 500;
    put(hidden, line(0, 0, 30, 0), 100);
    put(l1_, line(0, 50, 30, 50), 400);
    put(l1_, line(0, 50, 30, 50), 500);
    EXPECT_EQ(build(0.0f, 50.0f), "START(:L1,4.00)");
}

TEST_F(AnchorExprTest, StraightMiddleBeatsArcMiddle)
{
    // The arc's middle (0,10) and the line's middle (0,-10) lie equally far.
    put(l1_, arc(0, 0, 10, 0.0f, 3.14159265f), 100);
    put(l1_, line(-20, -10, 20, -10), 200);
    EXPECT_EQ(build(0.0f, 0.0f).rfind("(XORD(MIDPT(:L1,2.00))+0.00*#M,", 0), 0u) << build(0.0f, 0.0f);
}

TEST_F(AnchorExprTest, DesignTakesOnlyItsDesignSection)
{
    doc_->kind = DOC_DESIGN;
    put(l1_, line(0, 0, 30, 0), 100);      // not :S: passed over
    add(line(0, 40, 30, 40), 700);
    EXPECT_EQ(build(0.0f, 0.0f), "VECADD(START(:S,7.00),(0.00*#M,-40.00*#M))");
}

TEST(LengthExprFormat, MetricAndInch)
{
    zdoc_tag* doc = doc_new();
    current_doc_set(doc);
    char out[64];
    doc->unit = 1.0f;
    length_expr_format(12.5, out, sizeof out);
    EXPECT_STREQ(out, "12.50*#M");
    length_expr_format_signed(-3.0, out, sizeof out);
    EXPECT_STREQ(out, "-3.00*#M");
    length_expr_format_signed(3.0, out, sizeof out);
    EXPECT_STREQ(out, "+3.00*#M");
    doc->unit = 25.4f;
    length_expr_format(12.7, out, sizeof out);
    EXPECT_STREQ(out, "0.5000*#I");
    current_doc_set(nullptr);
    doc_free(doc);
}

}  // namespace
