// Tests of MOVELAYER: the referenced items leave their section and come back
// as one "ML" line (one sub-section per reference), retyped with TYPe; no
// ITEMREF is refused; an OUTput naming no design of the chain cuts nothing.

#include "kernel/commands/layer_move.h"

#include <gtest/gtest.h>

#include "kernel/commands/copy_test_fixture.h"

namespace {

using MoveLayerTest = CopyCmdTest;

TEST_F(MoveLayerTest, ReferencedItemsBecomeOneMlLine)
{
    zitemtree* a = source();
    view_.cur_line = 500;
    ASSERT_EQ(cmd("MOVELAYER (:A,1) (:A,2)..(:A,3) ITEMREF (:,5) TYPe 9"), "");
    zitemtree* ml = section_find_line(doc_->root, 500);
    ASSERT_NE(ml, nullptr);
    ASSERT_NE(ml->header, nullptr);
    EXPECT_EQ(std::string(ml->header->name, 3), "ML5");
    std::vector<Entry> got = entries(ml);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(entries(a).empty());
    std::vector<Entry> second = entries(got[1].node);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].item->type, 9);
    EXPECT_EQ(view_.cur.section, doc_->root);
}

TEST_F(MoveLayerTest, RefusalsCutNothing)
{
    zitemtree* a = source();
    EXPECT_EQ(cmd("MOVELAYER (:A,1)"), "UIDMIS");
    EXPECT_EQ(cmd("MOVELAYER (:A,1) ITEMREF (:,5) OUTput \"NOSUCH.KVD\""), "UIDVAL");
    EXPECT_EQ(entries(a).size(), 3u);
}

}  // namespace
