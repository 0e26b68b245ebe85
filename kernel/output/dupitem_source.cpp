// The duplicate-item source: "DUPITEM.KVD" is restored into a scratch
// document of its own (with the commands a file may carry limited as for any
// file being opened), its items are walked in line order, and a copy of the
// first one that is not a construction line is handed out.

#include "kernel/output/dupitem_source.h"

#include <cstdio>
#include <memory>

#include "kernel/files/open_file.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/zstate.h"

namespace {
constexpr const char* DUPITEM_FILE = "DUPITEM.KVD";
}

zdoc_tag* scratch_file_read(const char* name)
{
    zdoc_tag* cur = current_doc_get();
    zview_tag* view = current_view_get();
    zdoc_tag* scratch = doc_new();
    std::snprintf(scratch->name, sizeof scratch->name, "%s", name);
    auto scratch_view = std::make_unique<zview_tag>();
    view_init(scratch_view.get());
    current_doc_set(scratch);
    current_view_set(scratch_view.get());
    const uint8_t replay = zstate->replay_mode;
    zstate->replay_mode = 1;
    static char message[RESTORE_MESSAGE_LEN];
    int status = 0;
    zrestorereq req;
    req.message = message;
    req.status = &status;
    req.search = true;
    file_open_by_name(scratch, name, req);
    zstate->replay_mode = replay;
    current_doc_set(cur);
    current_view_set(view);
    const bool ok = msgcode_ok() && scratch->root != nullptr;
    msgcode_clear();
    view_reset(scratch_view.get());
    current_view_set(view);
    if (!ok) {
        doc_free(scratch);
        return nullptr;
    }
    return scratch;
}

bool dupitem_source_get(zitem** out)
{
    *out = nullptr;
    zdoc_tag* cur = current_doc_get();
    if (cur != nullptr && cur->scratch_mode == SCRATCH_MODE_MEMORY) {
        if (cur->scratch_item != nullptr) {
            *out = item_copy(cur->scratch_item);
            if (*out != nullptr)
                (*out)->link = nullptr;
        }
        return *out != nullptr;
    }
    zdoc_tag* scratch = scratch_file_read(DUPITEM_FILE);
    if (scratch == nullptr)
        return false;
    zitem* head = nullptr;
    section_item_list(scratch->root, &head);
    for (zitem* it = head; it != nullptr; it = it->link) {
        if (it->kind != TCONLINE && it->kind != TNULL && it->kind != TSECTION) {
            *out = item_copy(it);
            if (*out != nullptr)
                (*out)->link = nullptr;
            break;
        }
    }
    msgcode_clear();
    doc_free(scratch);
    return *out != nullptr;
}
