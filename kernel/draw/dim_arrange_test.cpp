// Rounding units and rounded values of dimension values (expected values
// worked out with exact fractions), and the format fixed for chains.

#include "kernel/draw/dim_arrange.h"

#include <gtest/gtest.h>

#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/ruletypes/dim_text.h"

namespace {

// Checks the rounding unit, the rounded value and the chain format of one distance dimension
// against fixed tables. The fixture enters a test state, then makes a document and an item; d_
// points into item_, so freeing item_ also ends d_, and TearDown frees both objects before it
// leaves the state. Each case overwrites fields of that same dimension, so a new case must set
// every input it relies on.
class DimArrangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state_.enter(true);
        doc_ = doc_new();
        item_new(&item_, TDISTANCE);
        d_ = item_as_dim(item_);
        d_->dim_kind = TDISTANCE;
    }
    void TearDown() override
    {
        item_free(&item_);
        doc_free(doc_);
        state_.leave();
    }
    TestState state_;
    zdoc_tag* doc_ = nullptr;
    zitem* item_ = nullptr;
    zdimitem* d_ = nullptr;
};

TEST_F(DimArrangeTest, ValuesRoundedToTheirShownUnit)
{
    // The divisor is the number of rounding steps per shown unit: 2.53125 * 16 is 40.5, which goes
    // up to 41, and 41/16 is 2.5625. A divisor of 0 means the value is passed through unrounded.
    const struct {
        int16_t unit_type, rounding;
        char letter;
        int decimals;
        float value;
        int16_t divisor;
        float shown;
    } cases[] = {
        {1, 16, 'D', 3, 2.53125f, 16, 2.5625f},      // a tie goes up
        {1, 16, 'D', 3, 0.1875f, 16, 0.1875f},
        {1, 0, '`', 0, 1.03125f, 16, 1.0625f},       // sixteenths format without rounding
        {2, 16, 'D', 1, 10.26f, 10, 10.3f},          // millimetres ignore the inch rounding
        {2, 0, 'D', 2, 3.14159f, 100, 3.14f},
        {2, 0, 'D', 0, 7.5f, 1, 8.0f},
        {2, 0, 'D', 5, 1.234567f, 0, 1.234567f},     // more than 4 decimals: not rounded
    };
    for (const auto& c : cases) {
        d_->unit_type = c.unit_type;
        d_->rounding = c.rounding;
        d_->numfmt = numfmt_code(0, c.decimals, c.letter);
        d_->value = c.value;
        EXPECT_EQ(dim_value_unit_divisor(doc_, d_), c.divisor) << c.value;
        EXPECT_FLOAT_EQ(dim_value_rounded(doc_, d_), c.shown) << c.value;
    }
    // Twentieths: eighths are shown as tenths.
    zdispfmt->fraction_mode = 1;
    // Here 2.125 * 20 is 42.5, yet 2.1 (42/20) is expected, so the rule that a tie goes up does
    // not carry over to this mode.
    d_->unit_type = 1;
    d_->rounding = 0;
    d_->numfmt = numfmt_code(0, 0, '`');
    d_->value = 2.125f;
    EXPECT_EQ(dim_value_unit_divisor(doc_, d_), 20);
    EXPECT_FLOAT_EQ(dim_value_rounded(doc_, d_), 2.1f);
}

TEST_F(DimArrangeTest, FixedFormatsForChains)
{
    const struct {
        int16_t unit_type;
        char letter;
        int decimals;
        char fixed_letter;
        int fixed_decimals;
    } cases[] = {
        {0, 'Q', 1, 'F', 2},
        {0, 'D', 4, 'D', 4},
        {1, '`', 0, 'F', 3},
        {2, '.', 0, '.', 3},
    };
    for (const auto& c : cases) {
        d_->unit_type = c.unit_type;
        // Rounding starts at a non-zero value and the width at 5, so the checks below show that
        // the first is cleared and the second kept.
        d_->rounding = 8;
        d_->numfmt = numfmt_code(5, c.decimals, c.letter);
        dim_format_fix_decimals(doc_, d_);
        char letter = 0;
        int width = 0, decimals = 0;
        numfmt_unpack(d_->numfmt, &letter, &width, &decimals);
        EXPECT_EQ(letter, c.fixed_letter) << c.letter;
        EXPECT_EQ(decimals, c.fixed_decimals) << c.letter;
        EXPECT_EQ(width, 5);
        EXPECT_EQ(d_->rounding, 0);
    }
}

}  // namespace
