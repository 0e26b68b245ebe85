// Conversion of expression texts between metric and inch: which constants
// are lengths, the two styles, conflicts, texts left alone, the constant
// table's bound, and CONVUNITS over whole command lines.

#include "kernel/builtins/unit_analysis.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/model/var_access.h"

namespace {

class UnitsRewriteTest : public BuiltinFamilyTest {
protected:
    struct zrewrite {
        int result;
        std::string out;
        std::string first;
        std::string second;
    };
    static zrewrite rewrite(const std::string& text, double p0, bool from_inch, int style)
    {
        char out[4096];
        char first[4096];
        char second[4096];
        int r = expr_units_rewrite(text.c_str(), p0, from_inch, style, out, sizeof out, first, second,
                                   sizeof first);
        return {r, out, first, second};
    }
};

// DA is a length and GRAIN a pure number among the document's standard
// variables.
TEST_F(UnitsRewriteTest, LengthConstantsFollowTheirNeighbours)
{
    with_document(1.0f);
    struct {
        const char* text;
        double p0;
        bool from_inch;
        int style;
        int result;
        const char* out;
    } cases[] = {
        {"2+DA", 1, true, UNITS_STYLE_CONVERT, 1, "50.8000+DA"},
        {"2*DA", 1, true, UNITS_STYLE_CONVERT, 0, "2*DA"},
        {"10", 1, false, UNITS_STYLE_TAG, 1, "10.00000*#M"},
        {"10", 2, false, UNITS_STYLE_TAG, 2, "10.00000*#M*#M"},
        {"25.4", 1, false, UNITS_STYLE_CONVERT, 1, "1.000000"},
        {"0+DA", 1, true, UNITS_STYLE_CONVERT, 0, "0+DA"},                   // 0 fits any length
        {"DA*3+4", 1, true, UNITS_STYLE_CONVERT, 1, "DA*3+101.6000"},
        {"COS(30)*DA+1", 1, true, UNITS_STYLE_CONVERT, 1, "COS(30)*DA+25.40000"},
        {"MAX(DA,2)", 1, false, UNITS_STYLE_TAG, 1, "MAX(DA,2.000000*#M)"},
        {"SQRT(DA*DA+4)", 1, true, UNITS_STYLE_CONVERT, 2, "SQRT(DA*DA+2580.640)"},  // an area
        {"SQRT(4)+DA", 1, true, UNITS_STYLE_CONVERT, 1, "50.8000+DA"},      // a constant part as a whole
        {"2/DA", -1, true, UNITS_STYLE_TAG, 0, "2/DA"},
        {"10*#M", 1, false, UNITS_STYLE_TAG, 0, "10*#M"},                    // already unit-free
        {"INTEGER(2*DA)+3", 1, true, UNITS_STYLE_CONVERT, 1, "INTEGER(2*DA)+76.2000"},
        {"GRAIN+5", 0, true, UNITS_STYLE_CONVERT, 0, "GRAIN+5"},
        // An area: the constant exponent makes DA's square an area, so 4 is
        // one too (4 x 25.4 x 25.4); a power above 1 runs the third pass, in
        // which the length variable counts as a disagreement.
        {"POWER(DA,2)+4", 2, true, UNITS_STYLE_CONVERT, 2, "POWER(DA,2)+2580.640"},
    };
    for (const auto& c : cases) {
        zrewrite r = rewrite(c.text, c.p0, c.from_inch, c.style);
        EXPECT_EQ(r.result, c.result) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(code(), "      ") << c.text;
    }
}

TEST_F(UnitsRewriteTest, DisagreeingPartsAreNamed)
{
    with_document(1.0f);
    zrewrite r = rewrite("LENGTH((:S,1))+ANGLE((0,0),(1,1))", 1, true, UNITS_STYLE_CONVERT);
    EXPECT_EQ(r.result, UNITS_CONFLICT);
    EXPECT_EQ(r.first, "LENGTH((:S,1))");
    EXPECT_EQ(r.second, "ANGLE((0,0),(1,1))");
    // Style 2 with a power other than 1 hands the source back.
    r = rewrite("10", 2, false, UNITS_STYLE_TAG);
    EXPECT_EQ(r.first, "10");
}

TEST_F(UnitsRewriteTest, TextsLeftAlone)
{
    with_document(1.0f);
    char out[64] = "kept";
    EXPECT_EQ(expr_units_convert("BUNITS(2)+3", 1, true, out, sizeof out), 0);
    EXPECT_STREQ(out, "kept");
    EXPECT_EQ(expr_units_convert("", 1, true, out, sizeof out), 0);
    zrewrite r = rewrite("2+(", 1, true, UNITS_STYLE_CONVERT);
    EXPECT_EQ(r.result, UNITS_NO_COMPILE);
    EXPECT_EQ(r.out, "2+(");
    EXPECT_EQ(code(), "      ");
    // A variable without a unit kind.
    var_set_real(doc_, "XX", 1.0f);
    EXPECT_EQ(rewrite("2+XX", 1, true, UNITS_STYLE_CONVERT).result, UNITS_VARKIND);
}

TEST_F(UnitsRewriteTest, CalcexprIsNeverRunAndFitsAnything)
{
    with_document(1.0f);
    stacks({7.0f}, {"kept"});
    zrewrite r = rewrite("NUMBER(CALCEXPR((:S,1.05)))+2", 1, true, UNITS_STYLE_CONVERT);
    EXPECT_EQ(r.out, "NUMBER(CALCEXPR((:S,1.05)))+50.8000");
    r = rewrite("3*NUMBER(CALCEXPR((:S,1.05)))", 1, true, UNITS_STYLE_CONVERT);
    EXPECT_EQ(r.out, "3*NUMBER(CALCEXPR((:S,1.05)))");
    EXPECT_EQ(real_stack(), std::vector<float>{7.0f});
    EXPECT_EQ(top_text(), "kept");
    EXPECT_EQ(code(), "      ");
}

TEST_F(UnitsRewriteTest, FourHundredConstantsFitTheFourHundredFirstIsRefused)
{
    with_document(1.0f);
    auto sum = [](int n) {
        std::string t = "DA";
        for (int i = 0; i < n; ++i)
            t += "+1";
        return t;
    };
    zrewrite r = rewrite(sum(400), 1, true, UNITS_STYLE_CONVERT);
    EXPECT_EQ(r.result, UNITS_REWRITTEN);
    EXPECT_EQ(code(), "      ");
    const std::string text = sum(401);
    r = rewrite(text, 1, true, UNITS_STYLE_CONVERT);
    EXPECT_EQ(r.result, UNITS_FULL);
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(code(), "UILSPA");
}

TEST(UnitsConstTable, ReplacesByStartAndKeepsOrder)
{
    zunitsconsts t{};
    units_const_record(10, 12, 1.0, 1.0, &t);
    units_const_record(1, 3, 2.0, 1.0, &t);
    units_const_record(10, 12, 3.0, 2.0, &t);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(t.entries[0].start, 1);
    EXPECT_EQ(t.entries[1].value, 3.0);
}

class ConvunitsTest : public BuiltinFamilyTest {
protected:
    std::string convert(const std::string& line, float mode)
    {
        stacks({0.0f, mode, 0.0f}, {line});
        std::string c = call(builtin_of("CONVUNITS"));
        EXPECT_EQ(zstate->value_top, 0);
        EXPECT_EQ(zstate->text_top, 1);
        return c;
    }
};

TEST_F(ConvunitsTest, RewritesTheOptionExpressionsOfALine)
{
    with_document(1.0f);
    EXPECT_EQ(convert("DSIZE 10+DA", 0.0f), "      ");
    EXPECT_EQ(top_text(), "DSIZE 10.00000*#M+DA");
    EXPECT_EQ(convert("DSIZE 2*DA", 1.0f), "      ");
    EXPECT_EQ(top_text(), "DSIZE 2*DA");
    var_set_real(doc_, "XX", 1.0f);
    EXPECT_EQ(convert("DSIZE 2+XX", 1.0f), "UIVUND");
    EXPECT_EQ(top_text(), "DSIZE 2+XX");
    EXPECT_EQ(convert("DSIZE LENGTH((:S,1))+ANGLE((0,0),(1,1))", 0.0f), "UIVTYP");
    // A constant exponent: the square root of an area is a length, the
    // square of a length is not.
    EXPECT_EQ(convert("DSIZE POWER(DA*DA,0.5)+3", 0.0f), "      ");
    EXPECT_EQ(top_text(), "DSIZE POWER(DA*DA,0.5)+3.000000*#M");
    EXPECT_EQ(convert("DSIZE POWER(DA,2)+3", 0.0f), "UIVTYP");
}

}  // namespace

// Style 2 writes a negative power with "/" and a fractional one with POWER
// (both a result of 2); style 0 from a metric text divides; a text that does
// not compile gives 5 and comes back as it was; a text naming the unit
// builtins is left alone.
TEST_F(UnitsRewriteTest, PowersOtherThanOne)
{
    with_document(1.0f);
    struct {
        const char* text;
        double p0;
        bool from_inch;
        int style;
        int result;
        const char* out;
    } cases[] = {
        {"50.8+DA", 1, false, UNITS_STYLE_CONVERT, 1, "2.000000+DA"},
        {"2", 2, true, UNITS_STYLE_CONVERT, 1, "1290.320"},
        {"4", -1, true, UNITS_STYLE_TAG, 2, "4.000000/#I"},
        {"9", 0.5, true, UNITS_STYLE_TAG, 2, "9.00000*POWER(#I,0.5000)"},
        {"5", 0, true, UNITS_STYLE_TAG, 0, "5"},
        {"DA+(2", 1, true, UNITS_STYLE_TAG, 5, "DA+(2"},
    };
    for (const auto& c : cases) {
        zrewrite r = rewrite(c.text, c.p0, c.from_inch, c.style);
        EXPECT_EQ(r.result, c.result) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
    }
    char out[64] = "x";
    EXPECT_EQ(expr_units_convert("2+BUnits(1,2)", 1, true, out, sizeof out), 0);
    EXPECT_EQ(expr_units_convert("", 1, true, out, sizeof out), 0);
    EXPECT_EQ(expr_units_convert("3+DA", 1, true, out, sizeof out), 1);
    EXPECT_STREQ(out, "76.2000+DA");
}

// The rules of the less common nodes: a rounding step, comparison operands
// and the operands of MINMAX share one power; a trigonometric operand is a
// pure number; a product under a comparison whose other side is a constant
// takes its constant factor as a pure number in the second pass.
TEST_F(UnitsRewriteTest, RoundingComparisonsAndProducts)
{
    with_document(1.0f);
    struct {
        const char* text;
        double p0;
        int result;
        const char* out;
    } cases[] = {
        {"ROUND(DA,2)", 1, 1, "ROUND(DA,50.8000)"},
        {"DA>2", 0, 1, "DA>50.8000"},
        {"MINMAX(DA,2,5)", 1, 1, "MINMAX(DA,50.8000,127.0000)"},
        {"-DA+2", 1, 1, "-DA+50.8000"},
        {"COS(DA)", 0, 2, "COS(DA)"},
        {"(DA*2)>5", 0, 1, "(DA*2)>127.0000"},
    };
    for (const auto& c : cases) {
        zrewrite r = rewrite(c.text, c.p0, true, UNITS_STYLE_CONVERT);
        EXPECT_EQ(r.result, c.result) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
    }
}

// Quotients, steps, comparisons and roots seen from the other side: the
// constant's power follows from the result and the other operand.
TEST_F(UnitsRewriteTest, OtherOperandsAndDirections)
{
    with_document(1.0f);
    struct {
        const char* text;
        double p0;
        bool from_inch;
        int style;
        int result;
        const char* out;
    } cases[] = {
        {"2/DA", 0, true, UNITS_STYLE_CONVERT, 1, "50.8000/DA"},
        {"DA*2", 2, true, UNITS_STYLE_CONVERT, 1, "DA*50.8000"},
        {"STEP(DA,2,3,4)", 1, true, UNITS_STYLE_CONVERT, 1, "STEP(DA,50.8000,3,101.6000)"},
        {"MIN(DA,2)", 1, false, UNITS_STYLE_TAG, 1, "MIN(DA,2.000000*#M)"},
        {"DA>=5", 0, false, UNITS_STYLE_CONVERT, 1, "DA>=0.196850"},
        {"-2+DA", 1, true, UNITS_STYLE_CONVERT, 1, "-50.8000+DA"},
        {"0.0000001+DA", 1, true, UNITS_STYLE_CONVERT, 1, "0.000003+DA"},
        {"0.00000000001+DA", 1, true, UNITS_STYLE_CONVERT, 0, "0.00000000001+DA"},
        {"ROUNDUP(DA,0.5)", 1, true, UNITS_STYLE_CONVERT, 1, "ROUNDUP(DA,12.70000)"},
        {"4", 0.5, true, UNITS_STYLE_CONVERT, 1, "20.15937"},
        {"5+DA", 1, false, UNITS_STYLE_TAG, 1, "5.00000*#M+DA"},
        {"4.5+DA", 1, false, UNITS_STYLE_TAG, 1, "4.500000*#M+DA"},
        {"POWER(DA*DA,0.5)-2", 1, true, UNITS_STYLE_CONVERT, 1, "POWER(DA*DA,0.5)-50.8000"},
        {"SQRT(DA)+2", 0.5, true, UNITS_STYLE_CONVERT, 1, "SQRT(DA)+10.07968"},
        {"CASE(DA,GRAIN>1,3)", 1, true, UNITS_STYLE_CONVERT, 1, "CASE(DA,GRAIN>1,76.2000)"},
        {"GRAIN+2", 1, true, UNITS_STYLE_CONVERT, 2, "GRAIN+50.8000"},  // converted, and the sum disagrees
        // A condition is left unknown: the second pass takes 2 beside a length as a pure number.
        {"CASE(DA,2*DA>1,3)", 1, true, UNITS_STYLE_CONVERT, 1, "CASE(DA,2*DA>25.40000,76.2000)"},
    };
    for (const auto& c : cases) {
        zrewrite r = rewrite(c.text, c.p0, c.from_inch, c.style);
        EXPECT_EQ(r.result, c.result) << c.text;
        EXPECT_EQ(r.out, c.out) << c.text;
    }
}
