// Tests of SPLINEARC: six values start at the view's cursor, eight give the
// start; the pieces are numbered from the current line; a wrong count of
// values is refused.

#include "kernel/commands/spline_arc.h"

#include <gtest/gtest.h>

#include "kernel/commands/copy_test_fixture.h"

namespace {

class SplineArcTest : public CopyCmdTest {};

TEST_F(SplineArcTest, SixValuesStartAtTheCursor)
{
    view_.cur_point = {5.0f, 5.0f};
    ASSERT_EQ(cmd("SPLINEARC 5 15 15 15 15 5"), "");
    std::vector<int> ln = lines(doc_->root);
    ASSERT_GE(ln.size(), 2u);
    EXPECT_EQ(ln[0], 100);
    EXPECT_EQ(ln[1], 200);
    const zgeomline_tag& first = seg_at(doc_->root, ln.front());
    const zgeomline_tag& last = seg_at(doc_->root, ln.back());
    EXPECT_NEAR(first.start.x, 5.0f, 1e-3);
    EXPECT_NEAR(first.start.y, 5.0f, 1e-3);
    EXPECT_NEAR(last.end.x, 15.0f, 1e-3);
    EXPECT_NEAR(last.end.y, 5.0f, 1e-3);
    EXPECT_EQ(section_find_line(doc_->root, 100)->item->type, doc_->line_type);
}

TEST_F(SplineArcTest, EightValuesGiveTheStartAndCountsAreChecked)
{
    ASSERT_EQ(cmd("SPLINEARC 0 0 0 10 10 10 10 0"), "");
    EXPECT_NEAR(seg_at(doc_->root, 100).start.x, 0.0f, 1e-3);
    // Wrong counts are refused (the command text's own check comes first).
    const char* wrong[] = {"SPLINEARC 1 2 3 4 5", "SPLINEARC 1 2 3 4 5 6 7", "SPLINEARC 1 2 3 4 5 6 7 8 9"};
    size_t before = lines(doc_->root).size();
    for (const char* c : wrong)
        EXPECT_NE(cmd(c), "") << c;
    EXPECT_EQ(lines(doc_->root).size(), before);
}

}  // namespace
