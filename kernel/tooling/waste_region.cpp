// Waste region and boundary piece records and their pools.

#include "kernel/tooling/waste_region.h"

#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

// Freed records wait here, linked through their own next field. The two functions that create
// records take from these lists first and go to the heap only when a list is empty.
zwasteregion* pool = nullptr;
zregionedge* edge_pool = nullptr;

}  // namespace

zwasteregion* wasteregion_new()
{
    zwasteregion* r = pool;
    // The head has to move on before the record is cleared below, because clearing it also wipes
    // its link to the rest of the pool.
    if (r)
        pool = r->next;
    else
        r = new zwasteregion;
    *r = zwasteregion{};
    return r;
}

void wasteregion_append(zwasteregion* region, zwasteregion** list)
{
    // Walking the links rather than the records makes an empty list need no special case. The
    // region's own next is left as it is, so the head of a whole list can be appended too.
    while (*list)
        list = &(*list)->next;
    *list = region;
}

bool wasteregion_unlink(zwasteregion* region, zwasteregion** list)
{
    for (; *list; list = &(*list)->next) {
        if (*list == region) {
            *list = region->next;
            region->next = nullptr;
            return true;
        }
    }
    return false;
}

void wasteregion_free(zwasteregion** region)
{
    zwasteregion* r = *region;
    if (!r)
        return;
    regionedge_list_free(&r->edges);
    itemlist_free(&r->outline);
    itemtree_free(&r->tree);
    r->next = pool;
    pool = r;
    *region = nullptr;
}

void wasteregion_list_free(zwasteregion** list)
{
    while (*list) {
        zwasteregion* r = *list;
        *list = r->next;
        // Freeing reuses next for the pool link, so the list head has to be moved past the record
        // first.
        wasteregion_free(&r);
    }
}

int wasteregion_list_count(const zwasteregion* list)
{
    int n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

zregionedge* regionedge_new()
{
    zregionedge* e = edge_pool;
    if (e)
        edge_pool = e->next;
    else
        e = new zregionedge;
    *e = zregionedge{};
    return e;
}

void regionedge_list_free(zregionedge** list)
{
    while (*list) {
        zregionedge* e = *list;
        *list = e->next;
        itemlist_free(&e->chain);
        e->next = edge_pool;
        edge_pool = e;
    }
}

zitem* wasteregion_outline_copy(const zwasteregion* region)
{
    if (!region)
        return nullptr;
    if (!region->edges)
        return itemlist_copy(region->outline);
    zitem* out = nullptr;
    for (const zregionedge* e = region->edges; e; e = e->next)
        itemlist_concat(itemlist_copy(e->chain), &out);
    return out;
}

void regionedge_box_update(zregionedge* edge)
{
    extent_init(&edge->box);
    if (edge->chain)
        itemlist_extent(edge->chain, &edge->box);
}

void wasteregion_edges_update(zwasteregion* region)
{
    // A region without pieces ends with the empty box, so one that has only an outline needs its
    // box taken from that.
    extent_init(&region->box);
    for (zregionedge* e = region->edges; e; e = e->next) {
        regionedge_box_update(e);
        e->owner = region;
        extent_union(&e->box, &region->box);
    }
}
