// Tests of ASIZE, DSIZE and TSIZE run as command lines: the variables, the
// DSIZE length in inch documents, the relative sizes of a document that sizes
// relative to the design, and the refreshes after an undo.

#include "kernel/model/sizes.h"

#include "kernel/model/command_doc_fixture.h"

namespace {

class SizesTest : public CommandDocTest {};

TEST_F(SizesTest, EachCommandSetsItsVariableWithoutUnitConversion)
{
    doc_->unit = 25.4f;
    EXPECT_EQ(run("ASIZE 3"), "      ");
    EXPECT_EQ(run("TSIZE 0.25"), "      ");
    EXPECT_EQ(run("DSIZE 5"), "      ");
    EXPECT_FLOAT_EQ(real("ASIZE"), 3.0f);
    EXPECT_FLOAT_EQ(real("TSIZE"), 0.25f);
    EXPECT_FLOAT_EQ(real("DSIZE"), 5.0f);
    // The fields are in millimetres.
    EXPECT_FLOAT_EQ(doc_->text_size, 6.35f);
    EXPECT_FLOAT_EQ(doc_->dsize_length, 127.0f);
    EXPECT_FLOAT_EQ(doc_->dsize_relative, 127.0f);
}

TEST_F(SizesTest, RelativeSizingKeepsExtensionSizesAgainstTheDesign)
{
    doc_->size_relative = 1;
    add_line(doc_->root, 100, 0, 0, 200, 0);
    add_line(doc_->root, 200, 200, 0, 200, 100);
    float scale = 0.0f;
    ASSERT_EQ(design_scale_for_size(doc_, 4.0f, &scale), 1);
    EXPECT_FLOAT_EQ(scale, 20.0f);

    EXPECT_EQ(run("DSIZE 4 EXTGAP 2 EXTLEN 3 SWIDth 0.5"), "      ");
    EXPECT_FLOAT_EQ(doc_->dsize_length, 4.0f);
    EXPECT_FLOAT_EQ(doc_->dsize_relative, 20.0f);
    EXPECT_FLOAT_EQ(doc_->ext_gap, 2.0f);
    EXPECT_FLOAT_EQ(doc_->ext_gap_rel, 10.0f);
    EXPECT_FLOAT_EQ(doc_->ext_len_rel, 15.0f);
    EXPECT_FLOAT_EQ(doc_->stroke_width_rel, 2.5f);

    // The design doubles: DSIZE without EXTGAP rescales the gap from its
    // relative value (10 / (1000 / 400)).
    add_line(doc_->root, 300, 200, 100, 400, 100);
    EXPECT_EQ(run("DSIZE 4"), "      ");
    EXPECT_FLOAT_EQ(doc_->ext_gap, 4.0f);
    EXPECT_FLOAT_EQ(doc_->ext_gap_rel, 10.0f);
    EXPECT_FLOAT_EQ(doc_->dsize_relative, 10.0f);
}

TEST_F(SizesTest, NoScaleForAnEmptyDesignOrNoDocument)
{
    float scale = 1.0f;
    EXPECT_EQ(design_scale_for_size(doc_, 4.0f, &scale), 0);
    EXPECT_EQ(scale, 0.0f);
    EXPECT_EQ(design_scale_for_size(nullptr, 4.0f, &scale), 0);
    doc_->size_relative = 1;
    EXPECT_EQ(run("DSIZE 4"), "      ");
    EXPECT_FLOAT_EQ(doc_->dsize_relative, 4.0f);
}

TEST_F(SizesTest, RefreshesFollowTheVariablesAndIgnoreMissingOnes)
{
    doc_->unit = 25.4f;
    dsize_refresh(doc_);
    tsize_refresh(doc_);
    EXPECT_EQ(doc_->dsize_length, 0.0f);
    EXPECT_FLOAT_EQ(doc_->text_size, 2.5f);
    var_set_real(doc_, "DSIZE", 2.0f);
    var_set_real(doc_, "TSIZE", 0.5f);
    dsize_refresh(doc_);
    tsize_refresh(doc_);
    EXPECT_FLOAT_EQ(doc_->dsize_length, 50.8f);
    EXPECT_FLOAT_EQ(doc_->text_size, 12.7f);
    EXPECT_EQ(code(), "      ");
}

}  // namespace
