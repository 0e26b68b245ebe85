// Fuzz target of the DXF reader: the input is a drawing read through
// caller-given reading functions (which can seek, for the block sweeps) into
// designs, attribute and font lists, which are freed.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/memory_text.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/runtime/kernel_startup.h"
#include "platform/tessoranio/tessoranio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    zstate->interrupt = 0;
    // Exploded blocks of exploded blocks grow fast: a small bound keeps runs short.
    dxf_item_limit = 200000;
    static std::vector<zdxfdesign> designs(DXF_DESIGNS);
    memory_text::input d{data, size, 0};
    iofnptrs fns{&d, memory_text::read, memory_text::seek, memory_text::tell};
    int32_t count = 0;
    zitem* layers = nullptr;
    zitem* attrs = nullptr;
    zitem* fonts = nullptr;
    char code[6];
    float unit = 1.0f;
    dxf_read("fuzz.dxf", &fns, "", designs.data(), &count, &layers, &attrs, &fonts, code, &unit);
    for (zdxfdesign& e : designs)
        itemlist_free(&e.items);
    itemlist_free(&attrs);
    itemlist_free(&fonts);
    msgcode_clear();
    return 0;
}
