// Reference sets and line ranges, recycled through two process-wide free lists.

#include "kernel/draw/refset.h"

namespace {

zrefset* set_free_list = nullptr;
zlinerange* range_free_list = nullptr;

}  // namespace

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

void itemref_set_free(zrefset** set)
{
    zrefset* s = *set;
    while (s) {
        zrefset* next = s->next;
        zlinerange* r = s->ranges;
        while (r) {
            zlinerange* rn = r->next;
            r->next = range_free_list;
            range_free_list = r;
            r = rn;
        }
        s->next = set_free_list;
        set_free_list = s;
        s = next;
    }
    *set = nullptr;
}
