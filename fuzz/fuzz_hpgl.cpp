// Fuzz target of the HPGL plot reader: the input is a plot read through
// caller-given reading functions into elements and groups, which are freed.

#include <cstdint>
#include <cstring>

#include "fuzz/memory_text.h"
#include "kernel/exchange/hpgl_command.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    zstate->interrupt = 0;
    static zdoc_tag* doc = doc_new();
    memory_text::input p{data, size, 0};
    iofnptrs fns{&p, memory_text::read, nullptr, nullptr};
    zitem* items = nullptr;
    zhpglgroup* groups = nullptr;
    hpgl_read(doc, &fns, &items, &groups);
    itemlist_free(&items);
    hpgl_groups_free(&groups);
    msgcode_clear();
    return 0;
}
