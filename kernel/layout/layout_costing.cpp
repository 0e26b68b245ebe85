// Quantity planning and the cost estimate of a layout.

#include "kernel/layout/layout_costing.h"

#include <cstdio>

#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/zstate.h"

float section_rule_length(const zitemref* ref)
{
    zseldata filter{};
    filter_for_class_types(false, &filter);
    zscandata* scan = nullptr;
    scan_start(ref, nullptr, 0.005, &filter, 0, xform_identity, 1, &scan);
    double total = 0.0;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        if (item->kind == TLINE || item->kind == TBEZIER) total += item_length(item);
        item_free(&item);
    }
    if (scan) scan_end(&scan);
    criteria_release(&filter.criteria);
    return static_cast<float>(total);
}

int layout_item_oneups(zdoc_tag* doc, int item)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || item < 0) return 0;
    if (l->quantity_count > 1 && l->quantities) {
        zlayquantity* q = layout_quantity_at(l, l->shown_index);
        return q ? q->number_up : 0;
    }
    // Item slots follow the embedded designs: n print items take n slots.
    int first = 0;
    for (zdoc_tag* d = doc->next; d; d = d->next) {
        if (d->kind == 5) continue;
        int32_t n = 0;
        var_get_int(d, "TYPES.NITEMS", &n);
        msgcode_clear();
        int slots = n < 1 ? 1 : n;
        if (item < first + slots) {
            int cls = 0;
            if (n > 0) {
                char var[32];
                std::snprintf(var, sizeof var, "TYPES.I%d.ID", item - first + 1);
                cls = var_get_int_trunc(d, var);
                msgcode_clear();
                if (cls == 0) return 0;
            }
            return l1_count_design_refs(doc, d->name, cls);
        }
        first += slots;
    }
    return 0;
}
