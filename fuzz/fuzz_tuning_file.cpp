// Fuzz target of the import tuning reader: the input is written as a tuning
// file and read for the DXF, PDF and DDES3 readings (the first byte chooses),
// into a record that is freed again.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "kernel/core/zstate.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/runtime/kernel_startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    static const std::string path = "/tmp/kvd_fuzz_tuning_" + std::to_string(getpid()) + ".tun";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    static const char* const formats[3] = {"DXF", "PDF", "DDES3"};
    static const int columns[3] = {3, 3, 4};
    const int k = data[0] % 3;
    zimporttune* tune = tuning_new();
    if (tune != nullptr) {
        tuning_file_read(path.c_str(), formats[k], columns[k], tune);
        tuning_free(&tune);
    }
    std::remove(path.c_str());
    msgcode_clear();
    return 0;
}
