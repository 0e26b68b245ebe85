// Contours and contour lists. One process-wide free list recycles the
// records; a recycled record keeps the attribute fields it had, so every
// user sets the fields it reads.

#include "kernel/contour/contour.h"

#include <cmath>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/record_pool.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"

namespace {

// Contours are kept in singly linked lists that own their records and item chains, and these
// functions build, filter, copy, merge and empty such lists. Records come out of one shared pool
// through contour_new and return through contour_release, which leaves the chain alone, so a chain
// has to be freed or handed on first. Removals walk the address of a link instead of a record, so
// the head needs no special case. Filters free what they drop through drop_at, while
// contourlist_join_chains passes the chains to its caller.
zrecordpool<zcontour> contour_pool;

// Unlinks the record at *slot, frees its chain and pushes it.
void drop_at(zcontour** slot)
{
    zcontour* c = *slot;
    *slot = c->next;
    itemlist_free(&c->items);
    contour_release(&c);
}

}  // namespace

zcontour* contour_new()
{
    zcontour* c = pool_take(contour_pool);
    c->items = nullptr;
    c->next = nullptr;
    return c;
}

void contour_box_update(zcontour* c)
{
    if (c->items)
        itemlist_extent(c->items, &c->box);
    else
        c->box = {extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
}

zcontour* contour_release(zcontour** contour)
{
    zcontour* c = *contour;
    pool_push(contour_pool, c);
    *contour = nullptr;
    // The record is already on the free list here, so the returned address may be handed out again
    // by the next contour_new.
    return c;
}

zcontour** contourlist_append(zcontour* contour, zcontour** list)
{
    if (contour == nullptr) return nullptr;
    // The record's own next is left as it is, so whatever hangs behind it comes along; clear next
    // first when moving a single record.
    zcontour** slot = list;
    while (*slot != nullptr) slot = &(*slot)->next;
    *slot = contour;
    return slot;
}

int contourlist_count(const zcontour* first)
{
    int n = 0;
    for (; first != nullptr; first = first->next) ++n;
    return n;
}

zcontour* contourlist_unlink(zcontour* contour, zcontour** list)
{
    if (*list == nullptr) return nullptr;
    for (zcontour** slot = list; *slot != nullptr; slot = &(*slot)->next) {
        if (*slot == contour) {
            // Read before next is cleared, because it is also the result. Null comes back for the
            // last record as well as for one that is not in the list.
            zcontour* next = contour->next;
            *slot = next;
            contour->next = nullptr;
            return next;
        }
    }
    return nullptr;
}

void contourlist_remove(zcontour* contour, zcontour** list)
{
    contourlist_unlink(contour, list);
}

void contourlist_free(zcontour** list)
{
    while (*list != nullptr) drop_at(list);
}

void contourlist_drop_empty(zcontour** list)
{
    zcontour** slot = list;
    while (*slot != nullptr) {
        // drop_at puts the successor into *slot, so slot must stay where it is after a drop or
        // that successor would escape the test.
        if ((*slot)->items == nullptr) drop_at(slot);
        else slot = &(*slot)->next;
    }
}

void contourlist_drop_short(float limit, zcontour** list)
{
    zcontour** slot = list;
    while (*slot != nullptr) {
        if (itemlist_length((*slot)->items) < limit) drop_at(slot);
        else slot = &(*slot)->next;
    }
}

void contourlist_keep_largest(zcontour** list)
{
    // Sizes are taken from the stored boxes, so these must be current; after a chain edit run
    // contour_box_update first.
    zcontour* best = *list;
    if (best == nullptr || best->next == nullptr) return;
    for (zcontour* c = best->next; c != nullptr; c = c->next)
        if (box_size(c->box) > box_size(best->box)) best = c;
    zcontour** slot = list;
    while (*slot != nullptr) {
        if (*slot == best) slot = &(*slot)->next;
        else drop_at(slot);
    }
}

zcontour* contourlist_copy(const zcontour* list)
{
    zcontour* out = nullptr;
    zcontour** tail = &out;
    for (const zcontour* c = list; c != nullptr; c = c->next) {
        zcontour* n = contour_new();
        *n = *c;
        // The assignment above also copied the source's next and items. Both are replaced at once,
        // or two records would own one chain. A ref_item pointer stays shared with the source.
        n->next = nullptr;
        n->items = itemlist_copy(c->items);
        *tail = n;
        tail = &n->next;
    }
    return out;
}

zitem* contourlist_copy_chains(const zcontour* first)
{
    zitem* chain = nullptr;
    for (const zcontour* c = first; c != nullptr; c = c->next) itemlist_concat(itemlist_copy(c->items), &chain);
    return chain;
}

zcontour* contourlist_take_type(int16_t type, zcontour** list)
{
    zcontour* out = nullptr;
    zcontour** link = list;
    while (*link) {
        zcontour* c = *link;
        if (c->type == type) {
            *link = c->next;
            // Without this the append would carry the rest of the source list into the new one.
            c->next = nullptr;
            contourlist_append(c, &out);
        } else {
            link = &c->next;
        }
    }
    return out;
}

zitem* contourlist_join_chains(zcontour** list)
{
    zitem* chain = nullptr;
    zitem** tail = &chain;   // the end of what is joined so far: each chain is walked once
    zcontour* c = *list;
    while (c != nullptr) {
        // Saved first, because releasing the record gives its next to the pool.
        zcontour* next = c->next;
        *tail = c->items;
        while (*tail != nullptr)
            tail = &(*tail)->link;
        c->items = nullptr;
        contour_release(&c);
        c = next;
    }
    *list = nullptr;
    chain_close_gaps(chain);
    return chain;
}

void contourlist_point_distance(const zcontour* first, float margin, const zcoord_tag* point,
                                float* distance)
{
    const zsize_tag square{point->x - margin, point->x + margin, point->y - margin, point->y + margin};
    for (const zcontour* c = first; c != nullptr; c = c->next) {
        if (!extent_overlap(&c->box, &square)) continue;
        for (const zitem* it = c->items; it != nullptr; it = it->link) {
            if (it->kind != TLINE) continue;
            const zgeomline_tag& s = item_as_line(it)->seg;
            zcoord_tag foot;
            float along = 0.0f, offset = 0.0f;
            seg_project_point(&s, point, &foot, &along, &offset);
            // The offset is a lower bound of the distance, so an item that cannot improve the
            // result is skipped early. With *distance 6, offset 3 and along -4 on a straight line,
            // the start is nearest and 5 is stored.
            if (!(std::fabs(offset) < *distance)) continue;
            float d = std::fabs(offset);
            if (along < 0.0f) d = point_dist(point->x, point->y, s.start.x, s.start.y);
            else if (along > s.length) d = point_dist(point->x, point->y, s.end.x, s.end.y);
            if (d < *distance) *distance = d;
        }
    }
}

int contour_pool_count()
{
    return pool_count(contour_pool);
}

zloop* contours_copy_joined(const zcontour* first)
{
    zloop* loops = nullptr;
    for (const zcontour* c = first; c; c = c->next) {
        zloop* l = nullptr;
        loop_new(&l);
        // A loop is appended even when its items are null, so loops and contours match by
        // position.
        l->items = itemlist_copy(c->items);
        if (l->items)
            chain_join_tangent(l->items, 0.01f, false);
        looplist_append(l, &loops);
    }
    return loops;
}
