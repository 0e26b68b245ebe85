// Loops and loop lists, and the pools of the loop builder's work records.
// Every record kind has one process-wide free list; records are recycled,
// never freed, and releasing a record leaves its items alone unless the
// operation says it frees them.

#include "kernel/contour/loop.h"

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/path_state.h"
#include "kernel/contour/record_pool.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

namespace {

// Takes loop records and the builder's work records from shared pools, strings them into singly
// linked lists, and moves item chains between those records and bare lists. Most list operations
// work on the address of a link, either the head or some record's next, so the first record needs
// no special case. The operations differ mainly in who owns the items afterwards: the freeing ones
// destroy them, the releasing ones assume another holder already has them, and the taking ones
// hand the chain to the caller. Clear or move a record's contents before pushing it, since the
// push itself looks after the record only.
zrecordpool<zloop> loop_pool;
zrecordpool<zchainend> chainend_pool;
zrecordpool<zhalfchain> halfchain_pool;
zrecordpool<zloopcand> loopcand_pool;
zrecordpool<zchainpiece> chainpiece_pool;
zrecordpool<zpathcand> pathcand_pool;

constexpr float loop_length_min = 0.01f;   // loops not longer than this are dropped
constexpr int16_t pointage_probe = 32767;  // double items and closing probes

// Returns the address of the link that ends the list, which is the head itself when the list is
// empty, so callers can append by a plain store. Each call walks the whole list.
zloop** looplist_tail_slot(zloop** list)
{
    zloop** slot = list;
    while (*slot != nullptr) slot = &(*slot)->next;
    return slot;
}

}  // namespace

zloop* loop_new(zloop** out)
{
    *out = pool_take_zeroed(loop_pool);
    return *out;
}

// Because next is kept, a loop that still has followers brings them all along; clear next first to
// append just one.
zloop* looplist_append(zloop* loop, zloop** list)
{
    *looplist_tail_slot(list) = loop;
    return loop;
}

void looplist_append_list(zloop* more, zloop** list, int16_t* count)
{
    *looplist_tail_slot(list) = more;
    *count = static_cast<int16_t>(looplist_count(*list));
}

int looplist_count(const zloop* first)
{
    int n = 0;
    for (; first != nullptr; first = first->next) ++n;
    return n;
}

void looplist_unlink(zloop* loop, zloop** list)
{
    for (zloop** slot = list; *slot != nullptr; slot = &(*slot)->next) {
        if (*slot == loop) {
            *slot = loop->next;
            loop->next = nullptr;
            return;
        }
    }
}

// The record is pushed whether or not the unlink found it, so the loop must be a member of this
// list; otherwise another list would still point at a pooled record.
void looplist_remove(zloop* loop, zloop** list)
{
    looplist_unlink(loop, list);
    pool_push(loop_pool, loop);
}

void loop_free(zloop** loop)
{
    zloop* l = *loop;
    if (l == nullptr) return;
    // Tree and chain share the same item objects, so exactly one of them is freed; doing both
    // would free each item twice.
    if (l->tree != nullptr) itemtree_free(&l->tree);
    else itemlist_free(&l->items);
    l->items = nullptr;
    pool_push(loop_pool, l);
    *loop = nullptr;
}

void loop_release(zloop** loop)
{
    pool_push(loop_pool, *loop);
    *loop = nullptr;
}

zitem* loop_take_items(zloop* loop)
{
    if (loop->tree != nullptr) itemtree_free_nodes(&loop->tree);
    zitem* items = loop->items;
    loop->items = nullptr;
    return items;
}

void looplist_free(zloop** list)
{
    zloop* l = *list;
    while (l != nullptr) {
        // Read before the call because loop_free sets l to null.
        zloop* next = l->next;
        loop_free(&l);
        l = next;
    }
    *list = nullptr;
}

// For loops whose items now belong to someone else; chains still held only by these records would
// be lost.
void looplist_release(zloop** list)
{
    zloop* l = *list;
    while (l != nullptr) {
        zloop* next = l->next;
        loop_release(&l);
        l = next;
    }
    *list = nullptr;
}

void looplist_free_nodes(zloop** list)
{
    zloop* l = *list;
    while (l != nullptr) {
        zloop* next = l->next;
        itemtree_free_nodes(&l->tree);
        itemlist_free(&l->items);
        pool_push(loop_pool, l);
        l = next;
    }
    *list = nullptr;
}

zloop* itemchain_list_copy(const zloop* loops)
{
    zloop* copy = nullptr;
    zloop** tail = &copy;
    for (const zloop* l = loops; l != nullptr; l = l->next) {
        // Allocates and links in one step: the record is stored straight into the previous copy's
        // next (or the head), and its own zeroed next ends the list.
        loop_new(tail);
        (*tail)->items = itemlist_copy(l->items);
        (*tail)->kind = l->kind;
        tail = &(*tail)->next;
    }
    return copy;
}

void looplist_drop_short(zloop** list)
{
    zloop** slot = list;
    while (*slot != nullptr) {
        zloop* l = *slot;
        // After a removal the slot stays put, since it already points at the following loop; it
        // advances only past a loop that is kept.
        if (itemlist_length(l->items) <= loop_length_min) {
            *slot = l->next;
            loop_free(&l);
        } else {
            slot = &l->next;
        }
    }
}

zloop* looplist_largest(zloop* first)
{
    zloop* best = nullptr;
    float best_size = 0.0f;
    for (zloop* l = first; l != nullptr; l = l->next) {
        zsize_tag box;
        if (l->tree != nullptr) box = l->tree->extent;
        else itemlist_extent(l->items, &box);
        // The measure is a sum, not an area: a 10 by 1 box (11) beats a 5 by 5 box (10).
        const float size = box_size(box);
        if (size > best_size) {
            best = l;
            best_size = size;
        }
    }
    return best;
}

// The head comes in by value, so the caller's own pointer still names pooled records afterwards
// and must be reset or dropped.
zitem* looplist_take_items(zloop* first)
{
    zitem* chain = nullptr;
    zloop* l = first;
    while (l != nullptr) {
        zloop* next = l->next;
        itemtree_free_nodes(&l->tree);
        itemlist_concat(l->items, &chain);
        l->items = nullptr;
        pool_push(loop_pool, l);
        l = next;
    }
    return chain;
}

// Tree nodes are not looked at here, so a loop that has a tree would leave them behind.
// build_loops calls this in mode 6, before any trees are built.
void looplist_take_chains(zloop* first, zitem** out)
{
    zitem* chain = nullptr;
    zloop* l = first;
    while (l != nullptr) {
        zloop* next = l->next;
        itemlist_concat(l->items, &chain);
        l->items = nullptr;
        pool_push(loop_pool, l);
        l = next;
    }
    *out = chain;
}

zitem* looplist_copy_items(const zloop* first)
{
    zitem* chain = nullptr;
    for (const zloop* l = first; l != nullptr; l = l->next) itemlist_concat(itemlist_copy(l->items), &chain);
    return chain;
}

// The new loop's kind stays 0, and callers set it afterwards where they need one. The count is
// incremented rather than recounted, so it must already match the list.
void loop_from_chain(zitem* chain, int mode, zloop** list, int16_t* count)
{
    if (mode == 1) {
        zitem** slot = &chain;
        while (*slot != nullptr) {
            zitem* it = *slot;
            if (it->pointage == pointage_probe) {
                *slot = it->link;
                it->link = nullptr;
                item_free(&it);
            } else {
                slot = &it->link;
            }
        }
    }
    // A chain that was empty, or held nothing but probes in mode 1, adds no loop and leaves the
    // count alone.
    if (chain == nullptr) return;
    ++*count;
    zloop* loop = nullptr;
    loop_new(&loop);
    loop->items = chain;
    loop->group = mode == 1 ? 0 : LOOP_GROUP_START;
    looplist_append(loop, list);
}

// ---- Work records

zchainend* chainend_new()
{
    // The zeroes matter: attaching increments count and pushes onto halves, and component 0 means
    // not yet numbered.
    zchainend* e = pool_take_zeroed(chainend_pool);
    return e;
}

zhalfchain* halfchain_new()
{
    return pool_take_zeroed(halfchain_pool);
}

zchainpiece* chainpiece_new()
{
    return pool_take_zeroed(chainpiece_pool);
}

zloopcand* loopcand_new(zhalfchain* halves, zchainend* stop, zloopcand** list)
{
    // This record does not come zeroed, so each field except kind is written below; a field added
    // to the struct needs its own line here.
    zloopcand* c = pool_take(loopcand_pool);
    c->halves = halves;
    c->stop = stop;
    c->holes = nullptr;
    c->pieces = nullptr;
    c->items = nullptr;
    c->tree = nullptr;
    c->area = 0.0;
    c->next = nullptr;
    // Walks to the tail on each call. walk_graph avoids that cost by passing an empty local list
    // and keeping its own tail pointer.
    zloopcand** slot = list;
    while (*slot != nullptr) slot = &(*slot)->next;
    *slot = c;
    return c;
}

void halfchain_release(zhalfchain** half)
{
    pool_push(halfchain_pool, *half);
    *half = nullptr;
}

void halfchain_list_free(zhalfchain** list)
{
    zhalfchain* h = *list;
    while (h != nullptr) {
        zhalfchain* next = h->next;
        // Within a pair only one half holds the items and the other has null, so a list containing
        // both halves frees them once.
        itemlist_free(&h->items);
        pool_push(halfchain_pool, h);
        h = next;
    }
    *list = nullptr;
}

// Used when the items have moved elsewhere, as when release_graph drops the half-chains after
// their items went into a work tree.
void halfchain_list_release(zhalfchain** list)
{
    zhalfchain* h = *list;
    while (h != nullptr) {
        zhalfchain* next = h->next;
        pool_push(halfchain_pool, h);
        h = next;
    }
    *list = nullptr;
}

void chainend_release(zchainend** end)
{
    pool_push(chainend_pool, *end);
    *end = nullptr;
}

void chainend_list_release(zchainend** list)
{
    zchainend* e = *list;
    while (e != nullptr) {
        zchainend* next = e->next;
        pool_push(chainend_pool, e);
        e = next;
    }
    *list = nullptr;
}

// Holes, pieces, items and tree are not followed. Callers detach or free those first, as cand_free
// does with the tree and items.
void loopcand_list_free(zloopcand** list)
{
    zloopcand* c = *list;
    while (c != nullptr) {
        zloopcand* next = c->next;
        halfchain_list_free(&c->halves);
        pool_push(loopcand_pool, c);
        c = next;
    }
    *list = nullptr;
}

void chainpiece_release(zchainpiece** piece)
{
    pool_push(chainpiece_pool, *piece);
    *piece = nullptr;
}

zpathcand* pathcand_new()
{
    // Only next is set here; the caller must write the other fields before reading them.
    zpathcand* c = pool_take(pathcand_pool);
    c->next = nullptr;
    return c;
}

void pathcand_list_release(zpathcand** list)
{
    zpathcand* c = *list;
    while (c != nullptr) {
        zpathcand* next = c->next;
        pool_push(pathcand_pool, c);
        c = next;
    }
    *list = nullptr;
}

int loop_pool_count()
{
    return pool_count(loop_pool);
}

// Four lines forming a square, then a full circle, then two open lines give loops of 4, 1 and 2
// items. Gaps between neighbouring items are not checked, so only a return to the start or the end
// of the list cuts. The kinds stay 0.
void chain_split_loops(zitem* list, zloop** out)
{
    zitem* it = list;
    while (it != nullptr) {
        zitem* first = it;
        const zcoord_tag start = item_start_point_val(first);
        zitem* last = first;
        while (true) {
            const zcoord_tag e = item_end_point_val(last);
            // Testing before advancing lets a single closed item, such as a full circle, form a
            // loop by itself.
            if (point_same(&e, &start) || last->link == nullptr) break;
            last = last->link;
        }
        // The rest of the list must be saved before the link is cut on the next line.
        it = last->link;
        last->link = nullptr;
        zloop* lp = nullptr;
        loop_new(&lp);
        lp->items = first;
        looplist_append(lp, out);
    }
}
