// Fuzz target of the ELCEDE reader: the input is written as an ELCEDE file
// and read into a design table whose items and style list are freed again.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/elcede.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/runtime/kernel_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 512 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    zstate->interrupt = 0;
    static const std::string path = "/tmp/kvd_fuzz_elcede_" + std::to_string(getpid()) + ".elc";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    static std::vector<zdxfdesign> designs(DXF_DESIGNS);
    for (zdxfdesign& d : designs)
        d = zdxfdesign{};
    int32_t count = 0;
    zitem* styles = nullptr;
    bool inch = false;
    elcede_read(path.c_str(), designs.data(), &count, &styles, &inch);
    for (int i = 0; i < DXF_DESIGNS; ++i)
        itemlist_free(&designs[static_cast<size_t>(i)].items);
    itemlist_free(&styles);
    std::remove(path.c_str());
    msgcode_clear();
    return 0;
}
