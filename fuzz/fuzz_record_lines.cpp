// Fuzz target of the record-line decoder: the input's first byte picks the
// line number and the size of the caller's buffer, the rest is the line.

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/readers/record_lines.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    kernel_start_once();
    msgcode_clear();
    int line = 1 + data[0] % 16;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();
    // A buffer that is sometimes too short, never past its end.
    size_t cap = (data[0] & 0x80) != 0 ? text.size() / 2 + 1 : text.size() * 8 / 5 + 16;
    std::vector<char> dest(cap);
    record_line_decode(dest.data(), static_cast<int>(cap), text.c_str(), line);
    msgcode_clear();
    return 0;
}
