// Number, vector and table builtins on prepared stacks and compiled: poles of
// the tangents, vector arithmetic, step functions with unit conversion and
// falling thresholds, tables with their limits, speed steps, strip points.

#include "kernel/builtins/number_table_builtins.h"

#include <cmath>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/builtins/builtin_units.h"
#include "kernel/runtime/level.h"

namespace {

const char* const OK = "      ";

using real_row = builtin_real_row;

class NumberTableBuiltinsTest : public BuiltinFamilyTest {
protected:
    void check(const real_row& r) { check_row(r, 1e-4f); }
};

// Poles and limits of TAN and COTAN leave the angle in place.
TEST_F(NumberTableBuiltinsTest, TangentsRefuseTheirPoles)
{
    const real_row rows[] = {
        {"TAN", {45.0f}, OK, {1.0f}},
        {"TAN", {-45.0f}, OK, {-1.0f}},
        {"TAN", {90.0f}, "UIDARG", {90.0f}},
        {"TAN", {-270.0f}, "UIDARG", {-270.0f}},
        {"TAN", {721.0f}, "UIDARG", {721.0f}},
        {"TAN", {180.0f}, OK, {0.0f}},
        {"COTAN", {45.0f}, OK, {1.0f}},
        {"COTAN", {90.0f}, OK, {0.0f}},
        {"COTAN", {180.0f}, "UIDARG", {180.0f}},
        {"COTAN", {-720.0f}, "UIDARG", {-720.0f}},
        {"COTAN", {720.5f}, "UIDARG", {720.5f}},
    };
    for (const real_row& r : rows)
        check(r);
}

TEST_F(NumberTableBuiltinsTest, VectorsAndUnitChoice)
{
    const real_row rows[] = {
        {"VECADD", {1, 2, 10, 20}, OK, {11, 22}},
        {"VECSUB", {1, 2, 10, 20}, OK, {-9, -18}},
        {"VECSCALE", {2, 1, 3}, OK, {2, 6}},
        {"VECBYANG", {2, 90}, OK, {0, 2}},
        {"VECROTATE", {90, 0, 1, 0}, OK, {0, 1}},
        {"VECROTATE", {90, 1, 1, 0}, OK, {0, -1}},   // x negated before the rotation
        {"VECROTATE", {0, 0.6f, 3, 4}, OK, {-3, 4}}, // the mirror flag is rounded
        {"UNITS", {10, 0.5f}, OK, {10}},             // no document: metric
    };
    for (const real_row& r : rows)
        check(r);
    with_document(25.4f);
    check({"BUNITS", {10, 0.5f}, OK, {0.5f}});
    with_document(1.0f);
    check({"UNITS", {10, 0.5f}, OK, {10}});
}

// The step family: strict and inclusive thresholds, falling thresholds, and
// the conversions of STEPI and STEPM by the document's units.
TEST_F(NumberTableBuiltinsTest, StepFunctions)
{
    const real_row rows[] = {
        {"STEPUP", {10, 1, 10, 2, 4}, OK, {1}},
        {"STEP", {10, 1, 10, 2, 4}, OK, {2}},
        {"STEP", {5, 1, 10, 2, 20, 3, 6}, OK, {1}},
        {"STEP", {15, 1, 10, 2, 20, 3, 6}, OK, {2}},
        {"STEP", {25, 1, 10, 2, 20, 3, 6}, OK, {3}},
        {"STEP", {25, 1, 20, 2, 10, 3, 6}, "UIRERR", {25}},
        {"STEP", {25, 7, 2}, OK, {7}},
        {"STEP", {25, 1}, "UIDVAL", {25}},
        {"STEP", {25, 1, 10, 2, 9}, "CICODE", {25, 1, 10, 2, 9}},  // count above the values
        {"STEP", {25, 1, -3}, "CICODE", {25, 1}},                  // counts below 1
        {"TABLE", {25, 1, 0}, "CICODE", {25, 1}},
        {"TABLE2", {25, 1, -6}, "CICODE", {25, 1}},
        {"SPEEDSTEP", {25, 1, -2}, "CICODE", {25, 1}},
    };
    for (const real_row& r : rows)
        check(r);
    with_document(1.0f);
    check({"STEPI", {20, 0, 1, 0.5f, 4}, OK, {0}});  // threshold 1 inch is 25 mm
    check({"STEPI", {26, 0, 1, 0.5f, 4}, OK, {mm_rounded_from_inch(0.5f)}});
    check({"STEPM", {20, 1, 25, 2, 4}, OK, {1}});   // not converted in a metric document
    with_document(25.4f);
    check({"STEPI", {0.5f, 1, 1, 2, 4}, OK, {1}});  // not converted in an inch document
    check({"STEPM", {0.5f, 0, 25.4f, 50.8f, 4}, OK, {0}});
    check({"STEPM", {1.5f, 0, 25.4f, 50.8f, 4}, OK, {2}});
}

TEST_F(NumberTableBuiltinsTest, OneDimensionalTable)
{
    const real_row rows[] = {
        {"TABLE", {5, 0, 0, 10, 0, 100, 6}, OK, {50}},
        {"TABLE", {15, 0, 0, 10, 0, 100, 6}, OK, {100}},
        {"TABLE", {-1, 0, 0, 10, 0, 100, 6}, OK, {0}},
        {"TABLE", {5, 1, 0, 10, 20, 0, 100, 200, 8}, OK, {100}},
        {"TABLE", {10, 1, 0, 10, 20, 0, 100, 200, 8}, OK, {200}},  // mode 1: first x above
        {"TABLE", {10, 2, 0, 10, 20, 0, 100, 200, 8}, OK, {100}},  // others: first x at or above
        {"TABLE", {5, 0, 0, 10, 0, 5}, "UIDVAL", {5}},             // an odd number of values
        {"TABLE", {5, 0, 2}, "UIDVAL", {5}},                       // no pairs
    };
    for (const real_row& r : rows)
        check(r);
    // More than 100 pairs are refused.
    std::vector<float> big{5, 0};
    for (int i = 0; i < 2 * 101; ++i)
        big.push_back(static_cast<float>(i));
    big.push_back(static_cast<float>(big.size()));
    check({"TABLE", big, "UIDVAL", {5}});
    big.erase(big.end() - 3, big.end());
    big.push_back(static_cast<float>(big.size()));
    check({"TABLE", big, OK, {105}});  // 100 pairs: x values 0..99, y values 100..199
}

TEST_F(NumberTableBuiltinsTest, TwoDimensionalTable)
{
    // x values 0, 10; y values 0, 100; z(x0,y0)=1, z(x0,y1)=2, z(x1,y0)=3, z(x1,y1)=4.
    auto table = [](float x, float y, std::vector<float> z) {
        std::vector<float> v{x, y, 0, 2, 2, 0, 10, 0, 100};
        v.insert(v.end(), z.begin(), z.end());
        v.push_back(static_cast<float>(v.size()));
        return v;
    };
    const real_row rows[] = {
        {"TABLE2", table(5, 50, {1, 2, 3, 4}), OK, {2.5f}},
        {"TABLE2", table(0, 0, {1, 2, 3, 4}), OK, {1}},
        {"TABLE2", table(10, 0, {1, 2, 3, 4}), OK, {3}},
        {"TABLE2", table(20, 200, {1, 2, 3, 4}), OK, {4}},   // past both ends
        {"TABLE2", table(-5, 100, {1, 2, 3, 4}), OK, {2}},
        {"TABLE2", table(10, 100, {1, 2, 3}), OK, {0}},      // a missing value counts as 0
        {"TABLE2", {1, 1, 0, 0, 2, 0, 10, 7}, "UIDVAL", {1}},  // no x values
        {"TABLE2", {1, 1, 0, 3, 3, 0, 10, 7}, "UIDVAL", {1}},  // fewer values than announced
    };
    // 101 x values are more than the table holds.
    std::vector<float> wide{1, 1, 0, 101, 1};
    for (int i = 0; i < 102; ++i)
        wide.push_back(static_cast<float>(i));
    wide.push_back(static_cast<float>(wide.size()));
    check({"TABLE2", wide, "UIDVAL", {1}});
    wide[3] = 100;
    wide.back() = static_cast<float>(wide.size() - 1);
    check({"TABLE2", wide, OK, {0}});
    for (const real_row& r : rows)
        check(r);
}

TEST_F(NumberTableBuiltinsTest, SpeedStepsAndTextSize)
{
    const real_row rows[] = {
        {"SPEEDSTEP", {100, 10, 50, 20, 4}, OK, {100.0f / 7.5f}},
        {"SPEEDSTEP", {40, 10, 50, 20, 4}, OK, {10}},      // the limit lies past the length
        {"SPEEDSTEP", {100, 0, 50, 0.005f, 4}, OK, {0}},   // no speed above 0.005
        {"SPEEDSTEP", {100, 0, 50, 20, 4}, OK, {40}},      // a standing step adds no time
        {"TEXTSIZE", {10, 20}, OK, {0}},
    };
    for (const real_row& r : rows)
        check(r);
}

TEST_F(NumberTableBuiltinsTest, CompiledCalls)
{
    with_document(1.0f);
    struct row {
        const char* text;
        const char* code;
        float out;
    };
    const row rows[] = {
        {"TAN(45)", OK, 1.0f},
        {"STEPUP(10,1,10,2)", OK, 1.0f},
        {"STEP(10,1,10,2)", OK, 2.0f},
        {"STEP(25,1,20,2,10,3)", "UIRERR", 25.0f},
        {"TABLE(5,0,0,10,0,100)", OK, 50.0f},
        {"SPEEDSTEP(100,10,50,20)", OK, 100.0f / 7.5f},
        {"XORD(VECROTATE(90,1,(1,0)))", OK, 0.0f},
        {"YORD(VECROTATE(90,1,(1,0)))", OK, -1.0f},
        {"XORD(VECADD((1,2),(10,20)))", OK, 11.0f},
        {"TABLE2(5,50,0,2,2,0,10,0,100,1,2,3,4)", OK, 2.5f},
    };
    for (const row& r : rows) {
        EXPECT_EQ(run(r.text, T_N), r.code) << r.text;
        std::vector<float> got = real_stack();
        ASSERT_GE(got.size(), 1u) << r.text;
        EXPECT_NEAR(got[0], r.out, 1e-3f) << r.text;
    }
}

// STRIPPT orders the point and the line ends connected to it along the
// direction and answers the second; ties keep their order.
class StripPointTest : public ItemBuiltinsTest {};

TEST_F(StripPointTest, NextConnectedPointAlongADirection)
{
    add(line(0, 0, 10, 0), 100);
    add(line(0, 0, -5, -20), 200);
    add(line(40, 40, 50, 40), 300);   // not connected
    with_view()->cur = doc_->pos;
    auto strippt = [&](float x, float y, const char* path, float angle) {
        stacks({x, y}, {path});
        valstack_push(angle);
        return call(builtin_of("STRIPPT"));
    };
    ASSERT_EQ(strippt(0, 0, ":s", 0), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{0, 0}));
    ASSERT_EQ(strippt(0, 0, ":S", 270), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{10, 0}));
    ASSERT_EQ(strippt(0, 0, ":S", 90), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{0, 0}));
    ASSERT_EQ(strippt(45, 45, ":S", 0), OK);    // nothing connected: the point itself
    EXPECT_EQ(real_stack(), (std::vector<float>{45, 45}));
    EXPECT_EQ(zstate->text_top, 0);
    with_document(25.4f);
    ASSERT_EQ(strippt(0, 0, ":S", 270), OK);
    EXPECT_EQ(real_stack(), (std::vector<float>{10 / 25.4f, 0}));
    EXPECT_NE(strippt(0, 0, ":NOSUCH:DEEPER", 0), OK);
}

}  // namespace
