// Lines of one rule type from a named child section: a scan with copies
// collects them in the section's coordinates, beziers become arcs.

#include "kernel/model/section_lines.h"

#include "kernel/geom/curve_convert.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/geom/xform.h"

// Scans a named child section with copies switched on, keeps the curves of one rule type as a
// list, and turns beziers into arcs at the end. The caller owns the returned list.
zitem* section_lines_of_type(zdoc_tag* doc, const char* section_name, int16_t type)
{
    if (doc == nullptr || doc->root == nullptr || section_name == nullptr)
        return nullptr;
    zitemtree* section = section_find_child(doc, doc->root, section_name);
    if (section == nullptr)
        return nullptr;
    zitemref ref;
    itemref_init(doc, section, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, nullptr, 0, xform_identity, 1, &scan);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    // The scan is passed by address, so the pointer is tested again before every step.
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        // Each copy either joins the list or is freed here; clearing the pointer afterwards keeps
        // a listed item from being touched again.
        if (item_is_curve(it) && it->type == type)
            itemlist_append_tail(it, &head, &tail);
        else
            item_free(&it);
        it = nullptr;
    }
    if (head != nullptr)
        itemlist_beziers_to_arcs(doc, &head);
    return head;
}
