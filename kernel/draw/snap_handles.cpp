// The handle list of a view: reference texts of listed items whose box
// handle points the snap engine offers as "HANDLE"/"HANDLE1" expressions.

#include "kernel/draw/snap_handles.h"

#include <cstdio>
#include <cstring>

#include "kernel/builtins/nav_builtins.h"
#include "kernel/draw/refset.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/runtime/reflist.h"
#include "kernel/core/zstate.h"

namespace {

bool kind_without_refs(int32_t kind)
{
    return kind >= 51 && kind <= 56;
}

void append(zview_tag* view, zviewhandle* entry)
{
    zviewhandle** link = &view->handles;
    while (*link)
        link = &(*link)->next;
    *link = entry;
}

}  // namespace

int view_handles_add(zview_tag* view, zrefholder* holder)
{
    if (!view || !holder)
        return 0;
    if (!holder->set || kind_without_refs(holder->kind)) {
        msgcode_set("UIDINV");
        return 0;
    }
    char text[REFTEXT_HANDLE_LIMIT + 2];
    const bool absolute = filter_path_absolute();
    filter_path_absolute_set(true);
    const int written = item_ref_text(holder, 1, text, REFTEXT_HANDLE_LIMIT);
    filter_path_absolute_set(absolute);
    if (written == REFTEXT_REFUSED) {
        msgcode_set("USNNOT");
        return 0;
    }
    if (written != REFTEXT_DONE) {
        // A cut text would name fewer items than were listed.
        msgcode_set("UITBUF");
        return 0;
    }
    append(view, new zviewhandle{holder->kind, std::string(text), nullptr});
    return 1;
}

int view_handles_add_text(zview_tag* view, int32_t kind, const char* refs)
{
    zdoc_tag* doc = current_doc_get();
    if (!view || !doc)
        return 0;
    zrefset* set = nullptr;
    const int parsed = reference_list_parse(doc, refs ? refs : "", &set, false);
    int listed = 0;
    if (parsed != 0) {
        msgcode_set("USNNOT");
    } else {
        zrefholder holder{kind, set};
        listed = view_handles_add(view, &holder);
        set = holder.set;
    }
    itemref_set_free(&set);
    return listed;
}

void view_handles_free(zviewhandle** list)
{
    zviewhandle* h = *list;
    while (h) {
        zviewhandle* next = h->next;
        delete h;
        h = next;
    }
    *list = nullptr;
}

bool view_handle_box(const zviewhandle* handle, zsize_tag* box)
{
    if (!handle || !zstate)
        return false;
    const zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    const bool ok = handle_refs_extent(handle->refs.data(), static_cast<int>(handle->refs.size()),
                                       handle->kind == REFKIND_LAYER, box) &&
                    !extent_is_empty(box);
    zstate->msgcode = kept;
    return ok;
}

bool view_handle_expression(const zviewhandle* handle, int n, char* text, int size)
{
    if (!handle || size <= 0)
        return false;
    const int len = std::snprintf(text, static_cast<size_t>(size),
                                  handle->kind == REFKIND_LAYER ? "HANDLE1(`%s`,%d)" : "HANDLE(`%s`,%d)",
                                  handle->refs.c_str(), n);
    if (len < 0 || len >= size) {
        text[0] = '\0';
        return false;
    }
    return true;
}
