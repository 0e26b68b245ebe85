// Reference-set records: the nodes (a section and its line ranges) and the
// ranges, each kind on its own free list, with copies and release.

#include "kernel/model/refset_records.h"

namespace {

// Hands out and takes back the nodes and line ranges of reference sets through two free lists, so
// a released record is reused by a later request. The builders and copies draw on itemref_node_new
// and itemref_range_new, and itemref_set_free returns a whole set. Both lists are shared by all
// callers and take no lock.
zrefset* set_free_list = nullptr;
zlinerange* range_free_list = nullptr;

}  // namespace

// A recycled record still holds its old fields and the free-list link in next, so it is cleared
// before it is handed out.
void itemref_node_new(zrefset** out)
{
    zrefset* s = set_free_list;
    if (s)
        set_free_list = s->next;
    else
        s = new zrefset;
    *s = zrefset{};
    *out = s;
}

void itemref_range_new(zlinerange** out)
{
    zlinerange* r = range_free_list;
    if (r)
        range_free_list = r->next;
    else
        r = new zlinerange;
    *r = zlinerange{};
    *out = r;
}

zrefset* itemref_node_new_line(const zitemref* ref, int16_t line)
{
    zrefset* node = nullptr;
    itemref_node_new(&node);
    itemref_copy(ref, &node->ref);
    itemref_range_new(&node->ranges);
    node->ranges->first = node->ranges->last = line;
    return node;
}

zlinerange* itemref_ranges_copy(const zlinerange* ranges)
{
    zlinerange* head = nullptr;
    // tail points at the link to fill next. New ranges come cleared, so the copy ends in null by
    // itself, and a null source gives null.
    zlinerange** tail = &head;
    for (const zlinerange* r = ranges; r; r = r->next) {
        itemref_range_new(tail);
        (*tail)->first = r->first;
        (*tail)->last = r->last;
        tail = &(*tail)->next;
    }
    return head;
}

zrefset* itemref_node_copy(const zrefset* node)
{
    zrefset* copy = nullptr;
    itemref_node_new(&copy);
    itemref_copy(&node->ref, &copy->ref);
    copy->ranges = itemref_ranges_copy(node->ranges);
    return copy;
}

zrefset* itemref_set_copy(const zrefset* set)
{
    zrefset* head = nullptr;
    zrefset** tail = &head;
    for (const zrefset* n = set; n; n = n->next) {
        *tail = itemref_node_copy(n);
        tail = &(*tail)->next;
    }
    return head;
}

void itemref_range_release(zlinerange** range)
{
    if (!*range) return;
    (*range)->next = range_free_list;
    range_free_list = *range;
    *range = nullptr;
}

// Returns the node alone. Its ranges must be released or taken over first, because the next use of
// the record clears the pointer to them.
void itemref_node_release(zrefset** node)
{
    if (!*node) return;
    (*node)->next = set_free_list;
    set_free_list = *node;
    *node = nullptr;
}

void itemref_set_free(zrefset** set)
{
    zrefset* s = *set;
    while (s) {
        // Read before the release, which reuses next for the free list and nulls the pointer.
        zrefset* next = s->next;
        zlinerange* r = s->ranges;
        while (r) {
            zlinerange* rn = r->next;
            itemref_range_release(&r);
            r = rn;
        }
        itemref_node_release(&s);
        s = next;
    }
    *set = nullptr;
}

void refset_append(zrefset** set, zrefset* node)
{
    if (!node) return;
    // Cuts off whatever followed the node, so exactly one node is added even if it came out of
    // another set.
    node->next = nullptr;
    zrefset** link = set;
    while (*link) link = &(*link)->next;
    *link = node;
}
