// Editing commands on an ejection-rubber piece: the edit is repeated on the
// piece's mirrored copy by the rubber update, and no command leaves the
// piece's copies pending, whichever way it ends.

#include <cmath>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/section.h"
#include "kernel/tooling/rubber_edit.h"

namespace {

class RubberCmdTest : public EditCmdTest {
protected:
    void SetUp() override
    {
        EditCmdTest::SetUp();
        doc_->unit = 1.0f;
        zitemtree* rubber = put_section(5000, "RUBBER");
        type_ = put_section(100, "RT1", rubber);
        // An L of rubber edges and its mirror image in x, 100 to the right.
        const float sx[2] = {1, -1};
        for (int k = 0; k < 2; ++k) {
            piece_[k] = put_section(100 * (k + 1), k == 0 ? "R1N1" : "R2N1", type_);
            const float pts[][2] = {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 20}, {0, 20}};
            for (int i = 0; i < 6; ++i) {
                const float* a = pts[i];
                const float* b = pts[(i + 1) % 6];
                zitem* it = put_line(100 * (i + 1), sx[k] * a[0] + 100 * k, a[1], sx[k] * b[0] + 100 * k, b[1],
                                     piece_[k]);
                it->type = 220;
            }
        }
    }
    void TearDown() override
    {
        rubber_copies_clear();
        EditCmdTest::TearDown();
    }
    float width(int k) const { return piece_[k]->extent.xmax - piece_[k]->extent.xmin; }
    bool has_arc(int k)
    {
        for (zitem* it : items_of(piece_[k]))
            if (it->kind == TLINE && item_as_line(it)->seg.radius > 0.0f)
                return true;
        return false;
    }
    zitemtree* type_ = nullptr;
    zitemtree* piece_[2] = {};
};

TEST_F(RubberCmdTest, MovelassoOnOnePieceIsRepeatedOnItsMirroredCopy)
{
    ASSERT_EQ(run("MOVELASSO (:RUBBER:RT1:R1N1,2) ENDPT (:RUBBER:RT1:R1N1,1) STARTPT (:RUBBER:RT1:R1N1,3) BY 10 0"),
              "");
    EXPECT_FALSE(rubber_copies_pending());
    EXPECT_NEAR(width(0), 40.0f, 1e-3);
    EXPECT_NEAR(width(1), 40.0f, 1e-3);
    EXPECT_NEAR(piece_[1]->extent.xmax, 100.0f, 1e-3);   // the copy keeps its place: grown to the left
}

TEST_F(RubberCmdTest, MovelassoOverTwoPiecesMovesOnlyTheItems)
{
    ASSERT_EQ(run("MOVELASSO (:RUBBER:RT1:R1N1,2) (:RUBBER:RT1:R2N1,2) BY 10 0"), "");
    EXPECT_FALSE(rubber_copies_pending());
    // No piece: each line moved as it was, nothing rebuilt from the first.
    EXPECT_NEAR(width(0), 40.0f, 1e-3);
    EXPECT_NEAR(width(1), 30.0f, 1e-3);
}

TEST_F(RubberCmdTest, AdjustarcOnAPieceIsRepeatedAndAFailedOneLeavesNothingPending)
{
    ASSERT_EQ(run("adjustarc (:RUBBER:RT1:R1N1,3) THROUGH 20 12"), "");
    EXPECT_FALSE(rubber_copies_pending());
    EXPECT_TRUE(has_arc(0));
    EXPECT_TRUE(has_arc(1));

    // Without RADIUS or THROUGH the command stops after the piece was found.
    EXPECT_EQ(run("adjustarc (:RUBBER:RT1:R1N1,1)"), "UIDMIS");
    EXPECT_FALSE(rubber_copies_pending());
}

TEST_F(RubberCmdTest, StraightAndMergelineOnAPieceReachTheCopy)
{
    ASSERT_EQ(run("adjustarc (:RUBBER:RT1:R1N1,3) THROUGH 20 12"), "");
    ASSERT_TRUE(has_arc(1));
    ASSERT_EQ(run("straight (:RUBBER:RT1:R1N1,3)"), "");
    EXPECT_FALSE(has_arc(0));
    EXPECT_FALSE(has_arc(1));
    EXPECT_FALSE(rubber_copies_pending());

    ASSERT_EQ(run("mergeline (:RUBBER:RT1:R1N1,3) (:RUBBER:RT1:R1N1,4) FROM 30 10 TO 10 20 "
                  "ITEMREF (:RUBBER:RT1:R1N1,3)"),
              "");
    EXPECT_EQ(items_of(piece_[0]).size(), 5u);
    EXPECT_EQ(items_of(piece_[1]).size(), 5u);
    EXPECT_FALSE(rubber_copies_pending());
}

}  // namespace
