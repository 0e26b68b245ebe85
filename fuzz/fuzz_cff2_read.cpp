// Fuzz target of the CFF2 reader: the input is a die file read through
// caller-given functions; the first block is read into a design with its
// calls resolved, then the main block is read and laid out over the one-up
// blocks it calls.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "fuzz/memory_text.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/readers/cff2_read.h"
#include "kernel/runtime/kernel_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 512 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    memory_text::input in{data, size, 0};
    iofnptrs fns{&in, memory_text::read, memory_text::seek, memory_text::tell};
    zdoc_tag* doc = doc_new();
    std::snprintf(doc->name, sizeof doc->name, "%s", "fuzz.cf2");
    doc->in_use = 1;
    auto table = std::make_unique<zimpattrtable>();
    cff2_read_sub(doc, &fns, "", "", true, table.get(), true, true);
    msgcode_clear();
    in.at = 0;
    zoneuplist* list = cff2_scan_oneups(doc, "fuzz.cf2", &fns, 1);
    msgcode_clear();
    in.at = 0;
    zitem* items = nullptr;
    cff2_read_main(doc, &fns, "", true, table.get(), false, &items);
    msgcode_clear();
    const char* names[] = {"A", "B", "C", "D"};
    cff2_layout_build(doc, items, list->count < 4 ? list->count : 4, list, names);
    msgcode_clear();
    oneuplist_clear(list);
    doc_tree_and_chain_free(doc);
    doc_free(doc);
    return 0;
}
