// The in-memory rule-type and font tables of a document and the glyph cache.

#include "kernel/ruletypes/ruletype_table.h"

#include "kernel/model/document.h"
#include "kernel/model/item.h"

namespace {
zruletype* ruletype_free_list = nullptr;
zfontentry* font_free_list = nullptr;
zglyphblock* glyph_blocks = nullptr;
}  // namespace

zruletype* ruletype_entry_new()
{
    zruletype* r = ruletype_free_list;
    if (r) ruletype_free_list = r->next;
    else r = new zruletype;
    *r = zruletype{};
    return r;
}

zfontentry* font_entry_new()
{
    zfontentry* f = font_free_list;
    if (f) font_free_list = f->next;
    else f = new zfontentry;
    *f = zfontentry{};
    return f;
}

// The table goes in front of the free list whole, so its entries are handed
// out again first, in their table order.
zfontentry* font_list_free(zfontentry* list)
{
    if (!list) return nullptr;
    zfontentry* last = list;
    for (;;) {
        last->data = nullptr;
        if (!last->next) break;
        last = last->next;
    }
    last->next = font_free_list;
    font_free_list = list;
    return nullptr;
}

void ruletypes_table_free(zdoc_tag* doc)
{
    if (!doc) return;
    zruletype* r = doc->ruletypes;
    while (r) {
        zruletype* next = r->next;
        itemlist_free(&r->patterns);
        r->next = ruletype_free_list;
        ruletype_free_list = r;
        r = next;
    }
    doc->ruletypes = nullptr;
    doc->font_table = font_list_free(doc->font_table);
}

void ruletype_pools_release()
{
    while (ruletype_free_list) {
        zruletype* r = ruletype_free_list;
        ruletype_free_list = r->next;
        delete r;
    }
    while (font_free_list) {
        zfontentry* f = font_free_list;
        font_free_list = f->next;
        delete f;
    }
}

zitem** glyph_cache_slot(int n)
{
    if (n < 0) return nullptr;
    zglyphblock** at = &glyph_blocks;
    for (int block = n / GLYPH_BLOCK_LISTS; ; block--) {
        if (!*at) *at = new zglyphblock{};
        if (block == 0) return &(*at)->lists[n % GLYPH_BLOCK_LISTS];
        at = &(*at)->next;
    }
}

void glyph_cache_free()
{
    while (glyph_blocks) {
        zglyphblock* b = glyph_blocks;
        glyph_blocks = b->next;
        for (zitem*& list : b->lists) itemlist_free(&list);
        delete b;
    }
}
