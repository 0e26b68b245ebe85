// Tests of MOVELAYER: the referenced items leave their section and come back
// as one "ML" line (one sub-section per reference), retyped with TYPe; no
// ITEMREF is refused; every refusal (no such OUTput design, a position that
// does not resolve or whose line stays taken, a position the cut would take
// away, a reference that does not resolve) cuts nothing. Moving into a design
// that no one-up of the layout shows lays the one-ups out anew.

#include "kernel/commands/layer_move.h"

#include <gtest/gtest.h>

#include "kernel/commands/copy_test_fixture.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/var_access.h"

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

// Two one-ups of BOX.KVD (100 x 50) left on top of each other at the origin;
// the move goes to PART.KVD, which no one-up places.
TEST_F(MoveLayerTest, OutputDesignNoOneupShowsLaysTheOneupsOut)
{
    source();
    doc_->kind = DOC_LAYOUT;
    for (const char* rec : {"LAY.", "LAY.SHT1."})
        var_define(doc_, rec);
    const struct {
        const char* name;
        float value;
    } sheet[] = {{"LAY.SHT1.SIZEX", 1000}, {"LAY.SHT1.SIZEY", 700}, {"LAY.SHT1.LEFT", 20},
                 {"LAY.SHT1.BOTTOM", 15}, {"LAY.SHT1.RIGHT", 10},  {"LAY.SHT1.TOP", 10}};
    for (const auto& v : sheet)
        var_set_real(doc_, v.name, v.value);
    zdoc_tag* box = new_doc("BOX.KVD");
    zdoc_tag* part = new_doc("PART.KVD");
    doc_->next = box;
    box->head = doc_;
    box->next = part;
    part->head = doc_;
    zitemtree* s = add_section(box, box->root, "S", 100);
    insert(box, s, line(100, 1, 0, 0, 100, 0));
    insert(box, s, line(200, 1, 100, 0, 100, 50));
    insert(box, s, line(300, 1, 100, 50, 0, 50));
    insert(box, s, line(400, 1, 0, 50, 0, 0));
    put_line(part->root, 100, 0, 0, 9, 0);
    zitemtree* l1 = add_section(doc_, doc_->root, "L1", 9000);
    const ztransform_tag origin{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    add_placed(doc_, l1, "N1", 100, "BOX.KVD", origin);
    add_placed(doc_, l1, "N2", 200, "BOX.KVD", origin);
    ASSERT_EQ(l1_count_oneups(doc_), 2);

    ASSERT_EQ(cmd("MOVELAYER (:A,2) ITEMREF (:,3) OUTput \"PART.KVD\""), "");
    EXPECT_NE(section_find_line(part->root, 300), nullptr);
    // The first at the sheet's left and bottom margins, the second to its
    // right with the default gap.
    const struct {
        int line;
        float tx, ty;
    } want[] = {{100, 20, 15}, {200, 130, 15}};
    for (const auto& w : want) {
        zitemtree* n = section_find_line(l1, w.line);
        ASSERT_NE(n, nullptr);
        ASSERT_NE(n->header->placement, nullptr);
        EXPECT_FLOAT_EQ(n->header->placement->xform.tx, w.tx) << w.line;
        EXPECT_FLOAT_EQ(n->header->placement->xform.ty, w.ty) << w.line;
        EXPECT_NEAR(n->extent.xmin, w.tx, 1e-3) << w.line;
    }
    box->next = nullptr;
    doc_->next = nullptr;
    box->head = part->head = nullptr;
}

}  // namespace
