// Referenced workspaces, cursor and current point after a load. The cursor
// goes to the next multiple of the view's numbering step above the last line
// of the root; the current point, direction and size follow the item found
// at or before that line.

#include "kernel/files/load_refs.h"

#include <cmath>
#include <cstring>

#include "kernel/files/open_file.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/line_queries.h"
#include "kernel/ruletypes/ruletypes_merge.h"

namespace {

constexpr double POINT_TOL = 0.005;

void restore_plain(zdoc_tag* d, bool search)
{
    zrestorereq req;
    static char message[RESTORE_MESSAGE_LEN];
    int status = 0;
    req.mode = RESTORE_REFERENCED;
    req.search = search;
    req.message = message;
    req.status = &status;
    workspace_restore(d, req, nullptr);
}

}  // namespace

zdoc_tag* workspace_load_referenced(zdoc_tag* chain, const char* name, bool search)
{
    // A design that was in the chain before, without its root because an
    // earlier load failed, is still placed by the designs that named it:
    // failing again frees only a document made here, never one they hold.
    const bool known = doc_find_by_name(chain, name) != nullptr;
    zdoc_tag* d = doc_open_named(chain, name);
    if (d->root != nullptr)
        return d;
    restore_plain(d, search);
    if (!msgcode_ok()) {
        if (!known)
            doc_free(d);
        return nullptr;
    }
    // The designs it places follow it in the chain; one that was loaded
    // before (its root is there) is not read again, which would drop the
    // items that others place from it.
    for (zdoc_tag* next = d->next; next != nullptr; next = next->next) {
        if (next->root != nullptr)
            continue;
        msgcode_clear();
        restore_plain(next, false);
    }
    msgcode_clear();
    return d;
}

void workspace_refs_reset(zdoc_tag* doc, zview_tag* view)
{
    itemref_init(doc, doc->root, &doc->pos);
    itemref_init(doc, doc->root, &doc->pos2);
    doc->open = 1;
    doc->in_use = 1;
    if (view != nullptr)
        document_cursor_to_end(doc, view);
}

void document_cursor_to_end(zdoc_tag* doc, zview_tag* view)
{
    if (doc == nullptr || view == nullptr || doc->root == nullptr)
        return;
    itemref_init(doc, doc->root, &view->cur);
    view->state = 1;
    view->line_step = view->default_step;
    // A view without a numbering step counts in hundreds (no division by 0).
    int step = view->default_step > 0 ? view->default_step : 100;
    int last = line_last(doc->root);
    int next = last + step - last % step;
    if (next <= CURSOR_LINE_MAX) {
        view->cur_line = static_cast<int16_t>(next < doc->first_line ? doc->first_line : next);
        view->line_mode = 1;
        document_cp_update(view);
    } else {
        view->line_mode = 0;
        view->cur_line = 0;
    }
}

void doc_init_empty_named(zdoc_tag* doc, const char* name)
{
    std::memset(doc->name, 0, DOC_NAME_LEN);
    if (name != nullptr)
        std::strncpy(doc->name, name, DOC_NAME_LEN - 1);
    doc->use_count = 1;
    zitem* s = item_new_section();
    doc->root = itemtree_node_for_item(doc, &s);
    workspace_refs_reset(doc, current_view_get());
}

zitem* file_read_item_list(const char* name, int mode)
{
    zdoc_tag* scratch = doc_new();
    zrestorereq req;
    static char message[RESTORE_MESSAGE_LEN];
    int status = 0;
    req.mode = RESTORE_IMPORT;
    req.search = true;
    req.message = message;
    req.status = &status;
    file_open_by_name(scratch, name, req);
    if (!msgcode_ok() || scratch->root == nullptr) {
        msgcode_clear();
        doc_free(scratch);
        return nullptr;
    }
    zitem* list = nullptr;
    zitem* tail = nullptr;
    int counted = 0;
    zitemref ref{};
    itemref_init(scratch, scratch->root, &ref);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, POINT_TOL, nullptr, 0, xform_identity, 1, &scan);
    zitem* it = nullptr;
    bool coded = false;
    while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
        if (it == nullptr)
            continue;
        bool take = false, count = false;
        switch (it->kind) {
        case TLINE: take = count = true; break;
        case TCONLINE:
        case TMASK:
        case TFILEWIN: break;
        case TNULL:
        case TSECTION: take = mode == 2; break;
        case TBEZIER: take = count = mode >= 1; break;
        default: take = count = mode >= 1 && mode != 3; break;
        }
        if (take) {
            coded = coded || it->kind == TPLOTTEXT || item_is_dimension(it);
            itemlist_append_tail(it, &list, &tail);
            if (count)
                ++counted;
        } else {
            item_free(&it);
        }
    }
    msgcode_clear();
    // Texts and dimensions carry font and rule-type codes of the file: its
    // tables go into the current document and the items take its codes.
    zdoc_tag* current = current_doc_get();
    if (coded && counted > 0 && current != nullptr) {
        items_copy_with_ruletypes(scratch, current, 0, &list);
        msgcode_clear();
    }
    doc_free(scratch);
    if (counted == 0)
        itemlist_free(&list);
    return list;
}

zitem* file_read_item_list_plain(const char* name)
{
    return file_read_item_list(name, 0);
}
