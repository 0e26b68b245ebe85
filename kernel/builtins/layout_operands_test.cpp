// Layout-context operands on a layout document: the context document's
// choice, ink numbers against the ink count (0 refused), quantities made
// current with the run index returned, cost centres and their per-item
// records, and the print item of a run among the placed designs.

#include "kernel/builtins/layout_operands.h"

#include "kernel/builtins/layout_builtin_fixture.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/runtime/level.h"

namespace {

class LayoutOperands : public LayoutBuiltinTest {
protected:
    static void top(float x)
    {
        zstate->value_top = 0;
        valstack_push(x);
    }
    // The layout variables of a layout that loads: sheet, die and board
    // costs, one cost centre and the ink count.
    void loadable_vars(int inks)
    {
        for (const char* r : {"CCEN.", "CCEN.C1.", "LAYP.INK."})
            var_define(d_, r);
        var_set_real(d_, "LAYP.SHT.MAXW", 1000);
        var_set_real(d_, "LAYP.SHT.MAXH", 700);
        var_set_real(d_, "LAYP.DIE.CMM", 2);
        var_set_real(d_, "LAYP.DIE.CSQM", 3);
        var_set_real(d_, "LAYP.BRDC", 400);
        var_set_real(d_, "CCEN.NCEN", 1);
        var_set_real(d_, "CCEN.C1.TYPE", 1);
        var_set_string(d_, "CCEN.C1.NAME$", "Press");
        var_set_real(d_, "LAYP.INK.NINKS", static_cast<float>(inks));
        msgcode_clear();
    }
};

TEST_F(LayoutOperands, ContextDocumentIsTheLayoutThenThePrintItemDocumentThenTheCurrent)
{
    zdoc_tag* other = embed("A.KVD");
    zdoc_tag* third = embed("B.KVD");
    EXPECT_EQ(layout_context_doc_get(), d_);
    zstate->printitem_doc = other;
    EXPECT_EQ(layout_context_doc_get(), other);
    zstate->layout_context_doc = third;
    EXPECT_EQ(layout_context_doc_get(), third);
    current_doc_set(nullptr);
    zstate->layout_context_doc = nullptr;
    zstate->printitem_doc = nullptr;
    EXPECT_EQ(layout_context_doc_get(), nullptr);
    top(1);
    EXPECT_EQ(ink_index_check(), -1);
    EXPECT_EQ(quantity_operand(), -1);
    EXPECT_EQ(costcentre_of_context(), nullptr);
    current_doc_set(d_);
}

TEST_F(LayoutOperands, InkNumbersLieBetweenOneAndTheInkCount)
{
    layout_get(d_)->ink_count = 3;
    struct {
        float n;
        int want;
    } cases[] = {{0, -1}, {0.4f, -1}, {1.9f, 1}, {-2, -1}, {1, 1}, {2.6f, 2}, {3, 3}, {3.9f, 3}, {4, -1}, {1e20f, -1}};
    for (const auto& c : cases) {
        top(c.n);
        EXPECT_EQ(ink_index_check(), c.want) << c.n;
        EXPECT_EQ(zstate->value_top, 1);  // read, not popped
    }
    EXPECT_EQ(code(), "      ");
    zstate->value_top = 0;
    EXPECT_EQ(ink_index_check(), -1);  // nothing on the stack
}

TEST_F(LayoutOperands, TheLayoutRecordIsLoadedWhenMissingAndDroppedWhenItCannotBe)
{
    // Without the sheet and cost variables no record can be built: none is
    // left behind and no code stands.
    top(1);
    EXPECT_EQ(ink_index_check(), -1);
    EXPECT_EQ(d_->layout, nullptr);
    EXPECT_EQ(code(), "      ");

    loadable_vars(2);
    top(2);
    EXPECT_EQ(ink_index_check(), 2);
    ASSERT_NE(d_->layout, nullptr);
    EXPECT_EQ(d_->layout->ink_count, 2);
    top(3);
    EXPECT_EQ(ink_index_check(), -1);
    EXPECT_EQ(code(), "      ");

    // A layout without cost centres still reads its inks and quantities.
    zlayout_release(d_);
    var_set_real(d_, "CCEN.NCEN", 0);
    top(2);
    EXPECT_EQ(ink_index_check(), 2);
    ASSERT_NE(d_->layout, nullptr);
    EXPECT_EQ(d_->layout->centres, nullptr);
    top(1);
    EXPECT_EQ(quantity_operand(), 0);
    EXPECT_EQ(code(), "      ");
}

TEST_F(LayoutOperands, QuantitiesBecomeCurrentAndGiveTheRunIndex)
{
    zlayout* l = layout_get(d_);
    l->quantity_count = 3;
    l->current_index = 2;
    top(0);  // the current quantity
    EXPECT_EQ(quantity_operand(), 0);
    EXPECT_EQ(l->current_index, 2);
    top(3);
    EXPECT_EQ(quantity_operand(), 0);
    EXPECT_EQ(l->current_index, 3);
    EXPECT_EQ(l->computed_quantity, 3);  // the costs were worked out for it
    zstate->costcentre_index = 3;
    top(1);
    EXPECT_EQ(quantity_operand(), 2);
    EXPECT_EQ(l->current_index, 1);
    for (float q : {4.0f, -1.0f, 4.9f}) {
        top(q);
        EXPECT_EQ(quantity_operand(), -1) << q;
    }
    EXPECT_EQ(l->current_index, 1);
    // Quantity numbers are truncated: 3.9 is quantity 3, -0.6 the current one.
    top(3.9f);
    EXPECT_EQ(quantity_operand(), 2);
    EXPECT_EQ(l->current_index, 3);
    top(-0.6f);
    EXPECT_EQ(quantity_operand(), 2);
    EXPECT_EQ(l->current_index, 3);
    top(1);
    quantity_operand();
    EXPECT_EQ(zstate->value_top, 1);
    EXPECT_EQ(code(), "      ");
}

TEST_F(LayoutOperands, CostCentresAndTheirPerItemRecords)
{
    zlayout* l = layout_get(d_);
    zcostcentre* press = zcostcentre_new();
    press->type = 1;
    zcostcentre* glue = zcostcentre_new();
    glue->type = CENTRE_PER_ITEM;
    zcostcentre* item2 = zcostcentre_new();
    item2->sub_index = 2;
    glue->sub = item2;
    press->next = glue;
    l->centres = press;

    struct {
        float n;
        int printitem;
        zcostcentre* want;
    } cases[] = {{1, 0, press}, {1, 2, press}, {2, 0, glue}, {2, 1, glue}, {2, 2, item2},
                 {2, 3, nullptr}, {0, 0, nullptr}, {3, 0, nullptr}, {1.6f, 0, press}, {2.9f, 0, glue}};
    for (const auto& c : cases) {
        zstate->printitem_index = c.printitem;
        top(c.n);
        EXPECT_EQ(costcentre_of_context(), c.want) << c.n << " item " << c.printitem;
    }
}

TEST_F(LayoutOperands, PrintItemOfARunAmongThePlacedDesigns)
{
    embed("A.KVD", 100, 50, 2);  // print items 1 and 2 of types 1 and 2
    embed("B.KVD");              // no print items
    place("A.KVD", 100, 0, 0, 2);
    place("B.KVD", 200, 200, 0, 1);
    ASSERT_EQ(layout_tables_build(d_), 1);
    ASSERT_EQ(d_->layout->item_count, 3);
    // A's item 1 is not placed with its type; A's item 2 and B are.
    EXPECT_EQ(printitem_index_of(0), 0);  // no print-item document: unchanged
    zstate->printitem_doc = d_;
    EXPECT_EQ(printitem_index_of(0), 1);
    EXPECT_EQ(printitem_index_of(1), 2);
    EXPECT_EQ(printitem_index_of(2), 2);  // no third: unchanged
    EXPECT_EQ(printitem_index_of(-1), -1);
    zstate->layout_context_doc = d_;
    EXPECT_EQ(printitem_index_of(1), 1);
}

}  // namespace
