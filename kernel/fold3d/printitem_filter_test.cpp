// The print item's overlay filter: no criteria without a rule type, else one
// line-number criterion whose ranges are the order values it prints on.

#include "kernel/fold3d/printitem_filter.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/filter.h"

namespace {

class PrintItemFilterTest : public EditCmdTest {};

TEST_F(PrintItemFilterTest, OneRangePerSectionOrderOfTheRuleType)
{
    put_section(100, "S");
    put_section(300, "P3");
    zseldata f;
    filter_init(&f);
    printitem_overlay_filter(doc_, 0, &f);
    EXPECT_EQ(f.criteria, nullptr);

    int16_t orders[PRINTITEM_ORDERS_MAX];
    int16_t count = 0;
    printitem_overlay_orders(doc_, 5, orders, &count);
    ASSERT_GT(count, 0);
    printitem_overlay_filter(doc_, 5, &f);
    ASSERT_NE(f.criteria, nullptr);
    EXPECT_EQ(f.criteria->key, 8);
    EXPECT_EQ(f.criteria->next, nullptr);
    int i = 0;
    for (const zcriterion* c = f.criteria; c; c = c->next_range, i++) {
        ASSERT_LT(i, count);
        EXPECT_EQ(c->v.i.lo, orders[i]);
        EXPECT_EQ(c->v.i.hi, orders[i]);
    }
    EXPECT_EQ(i, count);
    filter_reset(&f);
}

}  // namespace
