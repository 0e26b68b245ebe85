// Walks of a section that go through the scan engine: the curves of a
// section as one list, and the number of designs a section places.

#include "kernel/model/item_tree.h"

#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/model/scan.h"

zitem* section_curve_list(zitemtree* section)
{
    zitemref ref;
    itemref_init_cur(section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        if (item->kind == TLINE || item->kind == TBEZIER) itemlist_append_tail(item, &head, &tail);
        else item_free(&item);
    }
    return head;
}

int section_count_placed(zdoc_tag* doc, zitemtree* section)
{
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, xform_identity, 1, &scan);
    int count = 0;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        if (item->kind == TSECTION && item_as_section(item)->include) {
            count++;
            scan_skip_section(scan);
        }
        item_free(&item);
    }
    return count;
}
