// The in-memory rule-type and font tables of a document, their free lists,
// and the release of the loaded fonts.

#include "kernel/ruletypes/ruletype_table.h"

#include "kernel/model/document.h"
#include "kernel/model/item.h"
#include "kernel/ruletypes/font_data.h"

namespace {
zruletype* ruletype_free_list = nullptr;
zfontentry* font_free_list = nullptr;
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

void glyph_cache_free()
{
    font_data_release_all();
}
