// Fuzz target of the DDES3 reader: the input is a die file read through
// caller-given functions, restored whole (the first byte's low bits pick the
// recode and wrap flags) and then listed as a layout; the documents made are
// freed.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "fuzz/memory_text.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/readers/ddes3_read.h"
#include "kernel/runtime/kernel_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 512 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    memory_text::input in{data + 1, size - 1, 0};
    iofnptrs fns{&in, memory_text::read, memory_text::seek, memory_text::tell};
    zdoc_tag* doc = doc_new();
    std::snprintf(doc->name, sizeof doc->name, "%s", "fuzz.d3");
    ddes3_restore(doc, &fns, nullptr, data[0] & 1, (data[0] & 2) != 0);
    msgcode_clear();
    in.at = 0;
    auto attrs = std::make_unique<zimpattrtable>();
    int32_t layout = 0;
    zddes3layoutlist* designs = nullptr;
    zddes3layoutlist* places = nullptr;
    ddes3_load(doc, &fns, &layout, attrs.get(), &designs, &places);
    msgcode_clear();
    doc_tree_and_chain_free(doc);
    doc_free(doc);
    return 0;
}
