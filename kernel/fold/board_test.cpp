// Tests of the board build-up read from the "BRD." variables: the liner and
// medium lists and where they stop, the "3B" liner, and the flat values with
// their limits and the inch conversion of the weight per area.

#include "kernel/fold/board.h"

#include "kernel/fold/fold_test_fixture.h"

namespace {

using BoardTest = FlatDesignTest;

TEST_F(BoardTest, LayersStopAtAMissingCaliperOrAnEmptyBoardName)
{
    real("BRD.LIN1.CAL", 0.3f);
    text("BRD.LIN1.BRD$", "KRAFT");
    real("BRD.LIN1.COLOR", 7);
    real("BRD.LIN2.CAL", 0.2f);
    text("BRD.LIN2.BRD$", "");
    real("BRD.LIN2.COLOR", 9);
    real("BRD.LIN3.CAL", 0.4f);   // behind the liner that ended the list
    text("BRD.LIN3.BRD$", "TEST");
    real("BRD.MED1.CAL", 3.0f);
    text("BRD.MED1.BRD$", "FLUTING");
    real("BRD.MED1.FLUH", 2.5f);
    real("BRD.MED1.FLUP", 6.5f);
    real("BRD.MED3.CAL", 3.0f);   // no second medium: the third is not read
    text("BRD.MED3.BRD$", "FLUTING");
    real("BRD.LIN3B.CAL", 0.25f);
    real("BRD.LIN3B.COLOR", 12);

    zboard b;
    board_read_layers(doc_, &b);
    EXPECT_EQ(b.nliners, 1);
    EXPECT_FLOAT_EQ(b.liners[0].caliper, 0.3f);
    EXPECT_EQ(b.liners[0].colour, 7);
    EXPECT_FLOAT_EQ(b.liners[1].caliper, 0.2f);   // kept, though it ended the list
    EXPECT_EQ(b.liners[1].colour, 0);
    EXPECT_FLOAT_EQ(b.liners[2].caliper, 0.0f);
    EXPECT_EQ(b.nmediums, 1);
    EXPECT_FLOAT_EQ(b.flutes[0].height, 2.5f);
    EXPECT_FLOAT_EQ(b.flutes[0].pitch, 6.5f);
    EXPECT_EQ(b.has_lin3b, 1);
    EXPECT_FLOAT_EQ(b.mediums[BOARD_MEDIUMS - 1].caliper, 0.25f);
    EXPECT_EQ(b.mediums[BOARD_MEDIUMS - 1].colour, 12);
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "      ");
}

TEST_F(BoardTest, FlatValuesKeepTheirLimits)
{
    struct Case {
        const char* name;
        float value;
        float unit;
        float zboard::*field;
        float want;
    } cases[] = {
        {"BRD.OIMH", 0.05f, 1.0f, &zboard::outer_imh, 0.0f},
        {"BRD.OIMH", 0.2f, 1.0f, &zboard::outer_imh, 0.2f},
        {"BRD.IIMH", 0.09f, 1.0f, &zboard::inner_imh, 0.0f},
        {"WGHARA", 0.1f, 1.0f, &zboard::wghara, 0.1f},
        {"WGHARA", 0.1f, 25.4f, &zboard::wghara, 488.24277f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc_->unit = c.unit;
        real(c.name, c.value);
        zboard b;
        board_read_layers(doc_, &b);
        EXPECT_NEAR(b.*c.field, c.want, 1e-4f);
        var_delete(doc_, c.name);
    }
}

TEST_F(BoardTest, WidthOptionIsNeverNegative)
{
    for (float v : {-3.0f, 0.0f, 2.0f}) {
        real("BRD.WOPT", v);
        zboard b;
        board_read_layers(doc_, &b);
        EXPECT_EQ(b.wopt, v < 0 ? 0 : static_cast<int16_t>(v));
    }
}

TEST_F(BoardTest, NoVariablesNoDocumentGiveAnEmptyBoard)
{
    zboard b;
    board_read_layers(doc_, &b);
    EXPECT_EQ(b.nliners, 0);
    EXPECT_EQ(b.nmediums, 0);
    EXPECT_EQ(b.has_lin3b, 0);
    board_read_layers(nullptr, &b);
    EXPECT_EQ(b.nliners, 0);
}

}  // namespace
