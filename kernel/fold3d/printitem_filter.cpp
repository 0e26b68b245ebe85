// The print item's overlay filter: the section orders the rule type prints
// on (from the layout's print items) become line-number criteria.

#include "kernel/fold3d/printitem_filter.h"

#include <cstdint>

#include "kernel/layout/print_items.h"
#include "kernel/model/filter.h"

namespace {

constexpr int32_t KEY_LINES = 8;

}  // namespace

void printitem_overlay_filter(zdoc_tag* doc, int rule_type, zseldata* filter)
{
    filter_reset(filter);
    if (rule_type < 1)
        return;
    int16_t orders[PRINTITEM_ORDERS_MAX];
    int16_t count = 0;
    printitem_overlay_orders(doc, rule_type, orders, &count);
    // One key-8 criterion, its further values as further ranges of it: the
    // criteria linked through `next` must all hold, so one criterion per
    // value would pass only a section lying on every order at once (none,
    // with two orders).
    zcriterion* first = nullptr;
    zcriterion* last = nullptr;
    for (int i = 0; i < count; i++) {
        zcriterion* c = criterion_node_alloc();
        c->key = KEY_LINES;
        c->next = nullptr;
        c->next_range = nullptr;
        c->v.i.lo = orders[i];
        c->v.i.hi = orders[i];
        if (!first)
            first = c;
        else
            last->next_range = c;
        last = c;
    }
    if (first) {
        zcriterion** slot = &filter->criteria;
        while (*slot)
            slot = &(*slot)->next;
        *slot = first;
    }
}
