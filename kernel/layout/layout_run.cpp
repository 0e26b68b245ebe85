// Run computation of a layout.

#include "kernel/layout/layout_run.h"

#include "kernel/layout/layout_record.h"

zlayquantity* layout_quantity_at(zlayout* l, int n)
{
    if (!l || n < 1) return nullptr;
    if (l->quantity_count > 1 && l->one_layout == 1) {
        zlayquantity* q = l->quantities;
        if (q && n <= LAYOUT_QUANTITIES_MAX) {
            q->run = l->runs[n - 1];
            q->run_fixed = l->run_fixed[n - 1];
        }
        return q;
    }
    zlayquantity* q = l->quantities;
    for (int i = 1; q && i < n; ++i) q = q->free_next;
    return q;
}
