// Numeric builtins: rounding, modulo, powers, extremes, step tables, modifier
// chains and unit conversions on prepared stacks and compiled; variadic counts
// that the stack does not hold.

#include "kernel/builtins/numeric_builtins.h"

#include <cmath>
#include <limits>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/builtins/builtin_units.h"
#include "kernel/runtime/level.h"

namespace {

// Six blanks, as wide as codes such as UIDVAL, are what a call is expected to return when its
// handler set no message code.
const char* const OK = "      ";

// The values of `in` are pushed left to right, so the last one ends on top, where a handler finds
// its last argument or, for a variadic builtin, the count. That count includes x but not itself.
// `out` is the whole stack left behind, bottom first. `in` must not be empty, because check()
// prints in[0].
struct real_row {
    int number;
    std::vector<float> in;
    const char* code;
    std::vector<float> out;
};

class NumericBuiltinsTest : public BuiltinFamilyTest {
protected:
    void check(const real_row& r)
    {
        // A refused call can leave its operands stacked, so each row starts from an empty stack;
        // otherwise the size comparison would count leftovers.
        zstate->value_top = 0;
        for (float v : r.in)
            valstack_push(v);
        EXPECT_EQ(call(r.number), r.code) << r.number << " " << r.in[0];
        std::vector<float> got = real_stack();
        // A fatal check, since the loop below indexes `out` by the size of `got`.
        ASSERT_EQ(got.size(), r.out.size()) << r.number << " " << r.in[0];
        // The tolerance is 1e-5 absolute up to magnitude 1 and relative beyond it, as single
        // precision cannot hold 1e12 to 1e-5.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.out[i], 1e-5f * std::max(1.0f, std::fabs(r.out[i])))
                << r.number << " " << r.in[0];
    }
};

TEST_F(NumericBuiltinsTest, RoundingModuloAndPowers)
{
    // Many rows sit on a tolerance edge. ROUNDDown of 1000.5 subtracts 0.495, not 0.5, and still
    // gives 1000, while 8 - 1e-5 stays 8. In POWer, whole exponents up to 8 multiply and stop once
    // past 1e10, so 1e6 to the 8th leaves 1e12 beside its UIDVAL; exponent 11 goes through the
    // logarithm and leaves 0. With crossed MINMAX bounds 4 and 2, x = 5 gets the upper one.
    const real_row rows[] = {
        {127, {2.5f}, OK, {2.0f}},                  // INTeger
        {127, {-1.5f}, OK, {-2.0f}},
        {127, {3.0f - 5e-5f}, OK, {3.0f}},
        {127, {-0.2f}, OK, {-1.0f}},
        {212, {7.3f, 0.5f}, OK, {7.5f}},            // ROUnd
        {212, {7.3f, 0.0f}, OK, {7.3f}},
        {212, {-7.3f, 1.0f}, OK, {-7.0f}},
        {212, {3e9f, 1.0f}, "UIDVAL", {3e9f}},
        {213, {7.9f, 1.0f}, OK, {7.0f}},            // ROUNDDown
        {213, {8.0f - 1e-5f, 1.0f}, OK, {8.0f}},
        {213, {1000.5f, 1.0f}, OK, {1000.0f}},
        {214, {7.1f, 1.0f}, OK, {8.0f}},            // ROUNDUp
        {214, {7.0f, 1.0f}, OK, {7.0f}},
        {172, {-1.0f, 3.0f}, OK, {2.0f}},           // MOD
        {172, {7.0f, 3.0f}, OK, {1.0f}},
        {172, {6.0f, 3.0f}, OK, {0.0f}},
        {172, {7.0f, 0.0f}, "UIDIVZ", {7.0f}},
        {172, {7.0f, -3.0f}, "UIDIVZ", {7.0f}},
        {199, {2.0f, 3.0f}, OK, {8.0f}},            // POWer
        {199, {-2.0f, 3.0f}, OK, {-8.0f}},
        {199, {-2.0f, -2.0f}, OK, {0.25f}},
        {199, {5.0f, 0.0f}, OK, {1.0f}},
        {199, {4.0f, 0.5f}, OK, {2.0f}},
        {199, {-2.0f, 0.5f}, "UIDARG", {0.0f}},
        {199, {0.0f, -1.0f}, "UIDIVZ", {0.0f}},
        {199, {0.0f, -0.5f}, "UIDARG", {0.0f}},
        {199, {0.0f, 0.5f}, OK, {0.0f}},
        {199, {10.0f, 11.0f}, "UIDVAL", {0.0f}},
        {199, {10.0f, -11.0f}, OK, {0.0f}},
        {199, {1e6f, 8.0f}, "UIDVAL", {1e12f}},
        {167, {5.0f, 0.0f, 3.0f}, OK, {3.0f}},      // MINMAX
        {167, {-1.0f, 0.0f, 3.0f}, OK, {0.0f}},
        {167, {5.0f, 4.0f, 2.0f}, OK, {2.0f}},
        {222, {100.0f, 500.0f, 10.0f}, OK, {50.0f}},  // RUNSPEED
        {222, {10.0f, 500.0f, 10.0f}, OK, {10.0f}},
        {222, {100.0f, 500.0f, 0.0f}, OK, {100.0f}},
    };
    for (const real_row& r : rows)
        check(r);
}

TEST_F(NumericBuiltinsTest, VariadicBuiltins)
{
    // LINESTEP at 150 lies halfway between thresholds 100 and 200, so 10 + 0.5 * (20 - 10) = 15;
    // past the last threshold it jumps to 30. The long MODIFY chain runs 100, 90, 95, 190, 189,
    // 47.25 and is then raised to the minimum 50.
    const real_row rows[] = {
        {162, {1.0f, 5.0f, 3.0f, 3.0f}, OK, {5.0f}},         // MAXimum
        {165, {4.0f, -5.0f, 3.0f, 3.0f}, OK, {-5.0f}},       // MINimum
        {162, {7.0f, 2.0f, 1.0f}, OK, {7.0f, 2.0f}},         // a count of 1 leaves x1
        {155, {50, 10, 100, 20, 200, 30, 6}, OK, {10.0f}},  // LINESTEP
        {155, {150, 10, 100, 20, 200, 30, 6}, OK, {15.0f}},
        {155, {200, 10, 100, 20, 200, 30, 6}, OK, {20.0f}},
        {155, {201, 10, 100, 20, 200, 30, 6}, OK, {30.0f}},
        {155, {5, 10, 100, 20, 200, 30, 40, 50, 8}, OK, {10.0f}},
        {155, {250, 10, 100, 20, 200, 30, 300, 50, 8}, OK, {25.0f}},
        // MODIFY: +10 %, a disabled +5 and the cap 105.
        {173, {100, 1, 0, 10, 0, 2, 5, 1, 7, 105, 10}, OK, {105.0f}},
        {173, {100, 1, 1, 10, 1, 2, 5, 1, 4, 2, 1, 3, 1, 1, 5, 4, 1, 6, 50, 19}, OK, {50.0f}},
        {173, {100, 1, 5, 0, 1, 9, 3, 7}, OK, {100.0f}},     // divide by 0 and code 9 do nothing
        // A count above the values stacked pops nothing.
        {162, {1.0f, 5.0f, 3.0f}, "CICODE", {1.0f, 5.0f, 3.0f}},
        {155, {1.0f, 40.0f}, "CICODE", {1.0f, 40.0f}},
        {173, {1.0f, 1e30f}, "CICODE", {1.0f, 1e30f}},
    };
    for (const real_row& r : rows)
        check(r);

    // More than 100 modifiers are refused.
    std::vector<float> many{100.0f};
    // Each triple is an enabled "add 1", so the result reveals how many modifiers ran.
    for (int k = 0; k < 101; ++k)
        many.insert(many.end(), {1.0f, 2.0f, 1.0f});
    // The size is taken before the push, so the count is 304: x and 101 triples.
    many.push_back(static_cast<float>(many.size()));
    check({173, many, "UIDVAL", {100.0f}});
    // Drops the old count and one triple, leaving exactly the 100 modifiers allowed: 100 + 100 * 1
    // = 200.
    many.resize(many.size() - 4);
    many.push_back(static_cast<float>(many.size()));
    check({173, many, OK, {200.0f}});
}

TEST_F(NumericBuiltinsTest, UnitConversions)
{
    // The rounding step shrinks with the size: 25.4 mm goes to whole millimetres, 2.54 to halves
    // and 0.254 to tenths. Halves round up in magnitude, and the sign is put back afterwards.
    EXPECT_FLOAT_EQ(mm_rounded_from_inch(1.0f), 25.0f);
    EXPECT_FLOAT_EQ(mm_rounded_from_inch(0.1f), 2.5f);
    EXPECT_FLOAT_EQ(mm_rounded_from_inch(0.01f), 0.3f);
    EXPECT_FLOAT_EQ(mm_rounded_from_inch(-1.0f), -25.0f);
    EXPECT_FLOAT_EQ(inch_rounded_from_mm(25.4f), 1.0f);
    // 2 mm is 0.0787 inch, or 5.04 sixty-fourths; 4 mm is above an eighth of an inch and so rounds
    // to thirty-seconds.
    EXPECT_FLOAT_EQ(inch_rounded_from_mm(2.0f), 5.0f / 64.0f);
    EXPECT_FLOAT_EQ(inch_rounded_from_mm(3.0f), 0.125f);
    EXPECT_FLOAT_EQ(inch_rounded_from_mm(4.0f), 5.0f / 32.0f);
    EXPECT_FLOAT_EQ(inch_rounded_from_mm(-25.4f), -1.0f);

    // The document factor is millimetres per unit. It decides whether INCH or MM converts at all
    // and is the numerator of the LENUNIT ratio, so it must be set before the rows that follow.
    with_document(1.0f);  // metric
    check({117, {1.0f}, OK, {25.0f}});          // INCH
    check({117, {0.01f}, OK, {0.3f}});
    check({171, {2.0f}, OK, {2.0f}});           // MM unchanged
    check({149, {1000.0f, 3.0f}, OK, {1.0f}});  // LENUNIT to metres
    check({149, {254.0f, 4.0f}, OK, {10.0f}});
    check({149, {5.0f, 0.0f}, OK, {5.0f}});
    check({12, {1e6f, 3.0f}, OK, {1.0f}});      // AREAUNIT
    // A unit code outside 0 to 4 counts as feet, 304.8 mm.
    check({149, {304.8f, 7.0f}, OK, {1.0f}});   // feet

    with_document(25.4f);  // inch
    check({171, {2.0f}, OK, {5.0f / 64.0f}});   // MM
    check({171, {3.0f}, OK, {0.125f}});
    check({117, {1.0f}, OK, {1.0f}});           // INCH unchanged
    check({149, {1.0f, 2.0f}, OK, {2.54f}});    // inches to centimetres
    // The ratio is squared for areas: 25.4 * 25.4 = 645.16.
    check({12, {1.0f, 1.0f}, OK, {645.16f}});
}

TEST_F(NumericBuiltinsTest, CompiledCallsRunTheHandlers)
{
    // INCH, MM and the unit conversions below depend on this metric document; with an inch one,
    // INCH(1) would stay 1.
    with_document(1.0f);
    struct row {
        const char* text;
        const char* code;
        float out;
    };
    // The variadic calls are written without a count, although their handlers pop one, so these
    // rows also cover the count being supplied on the way from text to stack.
    const row rows[] = {
        {"INTEGER(2.5)", OK, 2.0f},
        {"ROUND(7.3,0.5)", OK, 7.5f},
        {"ROUNDDOWN(7.9,1)", OK, 7.0f},
        {"ROUNDUP(7.1,1)", OK, 8.0f},
        {"MOD(-1,3)", OK, 2.0f},
        {"MOD(7,0)", "UIDIVZ", 7.0f},
        {"POWER(2,3)", OK, 8.0f},
        {"MAXIMUM(1,5,3)", OK, 5.0f},
        {"MINIMUM(4,-5,3)", OK, -5.0f},
        {"MINMAX(5,0,3)", OK, 3.0f},
        {"LINESTEP(150,10,100,20,200,30)", OK, 15.0f},
        {"MODIFY(100,1,0,10,0,2,5,1,7,105)", OK, 105.0f},
        {"RUNSPEED(100,500,10)", OK, 50.0f},
        {"LENUNIT(1000,3)", OK, 1.0f},
        {"AREAUNIT(1000000,3)", OK, 1.0f},
        {"INCH(1)", OK, 25.0f},
        {"MM(2)", OK, 2.0f},
    };
    for (const row& r : rows) {
        EXPECT_EQ(run(r.text, T_N), r.code) << r.text;
        std::vector<float> got = real_stack();
        // Exactly one value must remain, even for MOD(7,0), which drops the divisor before
        // refusing it.
        ASSERT_EQ(got.size(), 1u) << r.text;
        EXPECT_NEAR(got[0], r.out, 1e-5f) << r.text;
    }
}

}  // namespace
