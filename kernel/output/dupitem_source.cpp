// The duplicate-item source: "DUPITEM.KVD" is restored into a scratch
// document of its own (with the commands a file may carry limited as for any
// file being opened), its items are walked in line order, and a copy of the
// first one that is not a construction line is handed out.

#include "kernel/output/dupitem_source.h"

#include <cstdio>
#include <memory>

#include "kernel/files/scratch_doc.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/core/zstate.h"

namespace {
constexpr const char* DUPITEM_FILE = "DUPITEM.KVD";
}

bool scratch_item_load(zitem** out)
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
