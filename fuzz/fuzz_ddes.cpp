// Fuzz target of the DDES reader: the input is a die file read through
// caller-given functions; the design named by the first name line is
// restored (with order data), then the designs and the copies of the first
// layout are listed.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "fuzz/memory_text.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/readers/cff2_scan.h"
#include "kernel/readers/ddes_read.h"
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
    std::snprintf(doc->name, sizeof doc->name, "%s", "fuzz.des");
    doc->in_use = 1;
    auto attrs = std::make_unique<zddesattrs>();
    ddes_restore(doc, &fns, "", "A", true, attrs.get(), false, true);
    msgcode_clear();
    in.at = 0;
    ddes_designs_list(doc, "fuzz.des", &fns);
    msgcode_clear();
    in.at = 0;
    ddes_layout_list("fuzz.des", &fns);
    msgcode_clear();
    doc_tree_and_chain_free(doc);
    doc_free(doc);
    return 0;
}
