// Design measures: extents of the design taken from the item tree, divided by
// the document's unit factor so that callers compare them with values the
// user typed.

#include "kernel/builtins/design_measure.h"

#include <algorithm>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/zstate.h"

namespace {

float larger_side(const zsize_tag& box)
{
    if (extent_is_empty(&box))
        return 0.0f;
    return std::max(box.xmax - box.xmin, box.ymax - box.ymin);
}

}  // namespace

float design_larger_size(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return 0.0f;
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    if (doc->kind == DOC_LAYOUT) {
        const zmsgcode kept = zstate->msgcode;
        zitemref from{};
        itemref_init(doc, doc->root, &from);
        zitemref l1{};
        section_path_find(":L1", 3, &from, &l1);
        float size = msgcode_ok() && l1.section != nullptr ? larger_side(l1.section->extent) : 0.0f;
        zstate->msgcode = kept;
        return size / unit;
    }
    return larger_side(doc->root->extent) / unit;
}

void design_area_measure(zdoc_tag* doc, const zseldata* filter, int print_item, float* area,
                         float* area_less_holes)
{
    *area = 0.0f;
    *area_less_holes = 0.0f;
    if (doc == nullptr || doc->root == nullptr)
        return;
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, filter, nullptr, 1, xform_identity, nullptr, 0, &s);
    if (s == nullptr)
        return;
    if (print_item > 0) {
        int16_t orders[PRINTITEM_ORDERS_MAX];
        int16_t count = 0;
        printitem_overlay_orders(doc, print_item, orders, &count);
        count = static_cast<int16_t>(std::min<int>(count, SCAN_ORDER_MAX));
        for (int i = 0; i < count; ++i)
            s->order[i] = orders[i];
        s->order_count = count;
    }
    zitemtree* tree = nullptr;
    scan_collect_tree(0, &s, &tree, nullptr);
    if (tree == nullptr || !msgcode_ok()) {
        itemtree_free(&tree);
        return;
    }
    // The loops themselves are not kept: only their areas are wanted.
    zitem* rest = nullptr;
    int32_t open = 0;
    zloop* loops = nullptr;
    int16_t count = 0, stroke = 0;
    loops_build(5, 0.254f, &tree, &rest, area, area_less_holes, &open, &loops, &count, &stroke);
    looplist_free(&loops);
    itemlist_free(&rest);
    itemtree_free(&tree);
}
