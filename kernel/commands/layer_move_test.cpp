// Tests of MOVELAYER: the referenced items leave their section and come back
// as one "ML" line (one sub-section per reference), retyped with TYPe; no
// ITEMREF is refused; every refusal (no such OUTput design, a position that
// does not resolve or whose line stays taken, a position the cut would take
// away, a reference that does not resolve) cuts nothing.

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
    put_line(doc_->root, 500, 5, 5, 6, 5);
    const struct {
        const char* line;
        const char* code;
    } cases[] = {
        {"MOVELAYER (:A,1)", "UIDMIS"},
        {"MOVELAYER (:A,1) ITEMREF (:,5) OUTput \"NOSUCH.KVD\"", "UIDVAL"},
        {"MOVELAYER (:A,1) ITEMREF (:,5)", "UILEXT"},        // line 500 holds a line
        {"MOVELAYER (:,1) ITEMREF (:A,9)", "UIDVAL"},        // the cut takes A itself
        {"MOVELAYER (:A,1) ITEMREF (:NOSUCH,9)", "USNNOT"},  // no such section
        {"MOVELAYER (:A,1) (:NOSUCH,1) ITEMREF (:,7)", "USNNOT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cmd(c.line), c.code) << c.line;
        EXPECT_EQ(entries(a).size(), 3u) << c.line;
        EXPECT_EQ(section_find_line(doc_->root, 700), nullptr) << c.line;
    }
    EXPECT_EQ(lines(doc_->root), (std::vector<int>{100, 500}));
}

TEST_F(MoveLayerTest, NewLineMayTakeALineTheCutFrees)
{
    zitemtree* a = source();
    ASSERT_EQ(cmd("MOVELAYER (:A,1)..(:A,3) ITEMREF (:A,2)"), "");
    std::vector<Entry> got = entries(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, 200);
    EXPECT_EQ(got[0].name, "ML2");
    EXPECT_EQ(entries(got[0].node).size(), 3u);
}

TEST_F(MoveLayerTest, OutputDesignReceivesTheLine)
{
    zitemtree* a = source();
    zdoc_tag* part = new_doc("PART.KVD");
    doc_->next = part;
    part->head = doc_;
    put_line(part->root, 100, 0, 0, 9, 0);
    ASSERT_EQ(cmd("MOVELAYER (:A,2) ITEMREF (:,3) OUTput \"PART.KVD\""), "");
    EXPECT_EQ(lines(a), (std::vector<int>{100, 300}));
    zitemtree* ml = section_find_line(part->root, 300);
    ASSERT_NE(ml, nullptr);
    ASSERT_NE(ml->header, nullptr);
    EXPECT_EQ(entries(ml).size(), 1u);
    EXPECT_EQ(current_doc_get(), doc_);
    EXPECT_EQ(current_view_get(), &view_);
    doc_->next = nullptr;
    part->head = nullptr;
}

}  // namespace
