// Splitting a graphic group into sub-groups by outline.

#include "kernel/contour/group_split.h"

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/runtime/line_nav.h"

namespace {

// Rebuilds a group's item list as one head record holding a sub-group for each outline. The items
// are copied and built into loops, and a new list is assembled from the loops' items, with section
// records in front and TNULL end markers behind. The caller's list is replaced only at the end, so
// the early returns leave it untouched.
zitem* end_marker()
{
    zitem* e = nullptr;
    item_new(&e, TNULL);
    return e;
}

}  // namespace

void group_split_loops(zitem** list)
{
    zitem* group = *list;
    if (group == nullptr || group->kind != TSECTION) return;
    zitem* inner = group->link != nullptr && group->link->kind == TSECTION ? group->link : nullptr;
    zitem* first = inner != nullptr ? inner->link : group->link;
    // The items between the group records and the end markers.
    zitem* body = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = first; it != nullptr; it = it->link) {
        if (it->kind == TNULL) break;
        zitem* c = item_copy(it);
        c->link = nullptr;
        itemlist_append_tail(c, &body, &tail);
    }
    zloop* loops = nullptr;
    looplist_from_chain(zchainloopsargs{true, true, false, body, &loops});
    itemlist_free(&body);
    if (looplist_count(loops) < 2) {
        looplist_free(&loops);
        return;
    }
    // Each sub-group repeats the group record and the inner one if present, and needs one end
    // marker for each.
    const int markers = inner != nullptr ? 2 : 1;
    zitem* out = nullptr;
    zitem* out_tail = nullptr;
    zitem* head = item_copy(group);
    head->link = nullptr;
    // Only the head loses its class and stroke; the sub-groups are copied from the original group
    // and keep them.
    head->sclass = 0;
    item_as_section(head)->stroke = 0;
    item_as_section(head)->stroke_width = 0.0f;
    itemlist_append_tail(head, &out, &out_tail);
    int number = 0;
    zitem* last_marker_before = nullptr;   // the item before the markers of the open sub-group
    for (zloop* l = loops; l != nullptr; l = l->next) {
        if (itemtree_is_empty(l->tree) && l->items == nullptr) continue;
        if (l->tree != nullptr) itemtree_free_nodes(&l->tree);
        zitem* items = l->items;
        // Detached so that freeing the loop list does not free items now owned by the new list.
        l->items = nullptr;
        if (items == nullptr) continue;
        if (l->group == 0 && last_marker_before != nullptr) {
            // Continues the sub-group before: its markers move behind these items.
            itemlist_free(&last_marker_before->link);
            out_tail = last_marker_before;
        } else {
            zitem* sub = item_copy(group);
            sub->link = nullptr;
            // The number rises only for a new sub-group, so loops that continue one leave no gap
            // in the names.
            label_make(++number, 'P', item_as_section(sub)->name);
            itemlist_append_tail(sub, &out, &out_tail);
            if (inner != nullptr) {
                zitem* in = item_copy(inner);
                in->link = nullptr;
                itemlist_append_tail(in, &out, &out_tail);
            }
        }
        itemlist_join_tail(items, &out, &out_tail);
        last_marker_before = out_tail;
        for (int k = 0; k < markers; ++k) itemlist_append_tail(end_marker(), &out, &out_tail);
    }
    // Closes the head, which needs a single marker even with an inner record, as that went into
    // the sub-groups.
    itemlist_append_tail(end_marker(), &out, &out_tail);
    looplist_free(&loops);
    // Freed last, because group and inner point into this list and are copied in the loop above.
    itemlist_free(list);
    *list = out;
}
