// Fuzz target of the PostScript and Illustrator import: the input is a file
// read through caller-given reading functions; every item is pulled and freed
// and the reader closed.

#include <cstdint>
#include <cstring>

#include "fuzz/memory_text.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/epsf_import.h"
#include "kernel/runtime/kernel_startup.h"
#include "platform/tessoranio/tessoranio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    zstate->interrupt = 0;
    memory_text::input in{data, size, 0};
    iofnptrs fns{&in, memory_text::read, nullptr, nullptr};
    char code[7] = "      ";
    epsf_in_open("FUZZ.AI", &fns, code);
    for (zitem* it = epsf_in_next(); it != nullptr; it = epsf_in_next())
        epsf_item_free(&it);
    zitem* fonts = nullptr;
    zepsfcolour* colours = nullptr;
    epsf_in_close(&fonts, &colours, code);
    itemlist_free(&fonts);
    epsf_colours_free(&colours);
    msgcode_clear();
    return 0;
}
