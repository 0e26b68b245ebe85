// Stripping region records and their pool.

#include "kernel/tooling/strip_region.h"

#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"

namespace {

// Freed records wait here, linked through next, and stripregion_new hands them out before it asks
// the heap. There is no lock.
zstripregion* pool = nullptr;

}  // namespace

zstripregion* stripregion_new()
{
    zstripregion* r = pool;
    if (r)
        pool = r->next;
    else
        r = new zstripregion;
    *r = zstripregion{};
    return r;
}

// The region's own next is kept, so a whole list can be appended at once.
void stripregion_append(zstripregion* region, zstripregion** list)
{
    while (*list)
        list = &(*list)->next;
    *list = region;
}

void stripregion_free(zstripregion** region)
{
    zstripregion* r = *region;
    if (!r)
        return;
    itemlist_free(&r->items);
    itemtree_free(&r->tree);
    r->next = pool;
    pool = r;
    *region = nullptr;
}

void stripregionlist_free(zstripregion** list)
{
    while (*list) {
        // The head moves on first, since stripregion_free reuses next as the pool link.
        zstripregion* r = *list;
        *list = r->next;
        stripregion_free(&r);
    }
}

int stripregionlist_count(const zstripregion* list)
{
    int n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}
