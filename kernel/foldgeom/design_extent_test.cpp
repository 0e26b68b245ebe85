// Tests of the positional look-ups along the design and fold-order chains.

#include "kernel/foldgeom/design_extent.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold_records.h"

namespace {

TEST(DesignExtent, NthDesignAndFoldInOrder)
{
    zfolddesign d[3]{};
    d[0].next = &d[1];
    d[1].next = &d[2];
    EXPECT_EQ(folddesign_nth(&d[0], 0), &d[0]);
    EXPECT_EQ(folddesign_nth(&d[0], 1), &d[0]);
    EXPECT_EQ(folddesign_nth(&d[0], 3), &d[2]);
    EXPECT_EQ(folddesign_nth(&d[0], 7), &d[2]);
    zfold f[2]{};
    f[0].work_next = &f[1];
    EXPECT_EQ(fold_nth_in_order(&f[0], 0), nullptr);
    EXPECT_EQ(fold_nth_in_order(&f[0], 2), &f[1]);
    EXPECT_EQ(fold_nth_in_order(&f[0], 3), nullptr);
}

}  // namespace
