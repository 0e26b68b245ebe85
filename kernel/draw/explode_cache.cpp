// Explosion caches of a document: extension-line ring and dimension chains,
// with the free lists their records come from.

#include "kernel/draw/explode_cache.h"

#include "kernel/model/document.h"

namespace {

zextline* extline_free_list = nullptr;
zdimchain* dimchain_free_list = nullptr;

}  // namespace

zextline* extline_new()
{
    zextline* e = extline_free_list;
    if (e)
        extline_free_list = e->next;
    else
        e = new zextline;
    *e = zextline{};
    return e;
}

zdimchain* dimchain_new()
{
    zdimchain* c = dimchain_free_list;
    if (c)
        dimchain_free_list = c->next;
    else
        c = new zdimchain;
    *c = zdimchain{};
    return c;
}

void dimchain_list_free(zdimchain** list)
{
    while (*list) {
        zdimchain* c = *list;
        *list = c->next;
        c->next = dimchain_free_list;
        dimchain_free_list = c;
    }
}

void doc_explode_cache_free(zdoc_tag* doc)
{
    if (!doc) return;
    // The ring's last record leads back to the first; it holds at most 20.
    zextline* first = doc->ext_ring;
    zextline* e = first;
    for (int n = 0; e && n < EXTLINE_RING_MAX; ++n) {
        zextline* next = e->next;
        e->next = extline_free_list;
        extline_free_list = e;
        e = (next == first) ? nullptr : next;
    }
    doc->ext_ring = nullptr;
    dimchain_list_free(&doc->dim_chains);
}

int explode_cache_pool_size()
{
    int n = 0;
    for (zextline* e = extline_free_list; e; e = e->next) ++n;
    for (zdimchain* c = dimchain_free_list; c; c = c->next) ++n;
    return n;
}
