// The layout record of a manufacturing document and the overlay sections.

#include "kernel/layout/layout_record.h"

#include <cstdio>
#include <cstring>

#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"

namespace {
zlayout* layout_free_list = nullptr;

void layout_put(zlayout* l)
{
    delete[] l->clearances;
    l->clearances = nullptr;
    l->free_next = layout_free_list;
    layout_free_list = l;
}
}  // namespace

zlayout* layout_record_new(zdoc_tag* doc)
{
    zlayout* l = layout_free_list;
    if (l) layout_free_list = l->free_next;
    else l = new zlayout;
    *l = zlayout{};
    if (doc) {
        layout_record_free(doc);
        doc->layout = l;
    }
    return l;
}

void layout_record_free(zdoc_tag* doc)
{
    if (!doc || !doc->layout) return;
    layout_put(doc->layout);
    doc->layout = nullptr;
}

void layout_pending_release(zlayout** holder)
{
    if (!*holder) return;
    layout_put(*holder);
    *holder = nullptr;
}

void layout_records_release()
{
    while (layout_free_list) {
        zlayout* l = layout_free_list;
        layout_free_list = l->free_next;
        delete l;
    }
}

zitemtree* overlay_section_find(zdoc_tag* doc, int n)
{
    if (!doc) return nullptr;
    char path[32];
    if (n == 0) std::snprintf(path, sizeof path, ":S");
    else std::snprintf(path, sizeof path, ":O%d", n);
    zitemref ref;
    if (!doc_path_resolve(doc, path, &ref)) return nullptr;
    return ref.section;
}
