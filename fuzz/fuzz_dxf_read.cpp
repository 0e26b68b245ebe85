// Fuzz target of the DXF reader: the input is a drawing read through
// caller-given reading functions (which can seek, for the block sweeps) into
// designs, attribute and font lists, which are freed.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/runtime/kernel_startup.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

struct drawing {
    const uint8_t* data;
    size_t size;
    size_t at;
};

int32_t drawing_read(void* user, char* buf, int32_t cap)
{
    drawing* d = static_cast<drawing*>(user);
    size_t n = d->size - d->at;
    if (n > static_cast<size_t>(cap))
        n = static_cast<size_t>(cap);
    if (n > 0)
        std::memcpy(buf, d->data + d->at, n);
    d->at += n;
    return static_cast<int32_t>(n);
}

int32_t drawing_seek(void* user, int64_t pos)
{
    drawing* d = static_cast<drawing*>(user);
    if (pos < 0 || static_cast<size_t>(pos) > d->size)
        return -1;
    d->at = static_cast<size_t>(pos);
    return 0;
}

int64_t drawing_tell(void* user)
{
    return static_cast<int64_t>(static_cast<drawing*>(user)->at);
}

} // namespace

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
    drawing d{data, size, 0};
    iofnptrs fns{&d, drawing_read, drawing_seek, drawing_tell};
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
