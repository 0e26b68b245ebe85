// Reverse lines: section names of split lines and their line numbers.

#include "kernel/tooling/reverse_lines.h"

#include <cstdio>
#include <cstring>

bool split_section_name(const char* prefix, int line, char* out, size_t size)
{
    int n;
    if (line % 100 == 0)
        n = std::snprintf(out, size, "%s%d", prefix, line / 100);
    else if (line < 300)
        n = std::snprintf(out, size, "%s0%d", prefix, line);
    else
        n = std::snprintf(out, size, "%s%d", prefix, line);
    return n >= 0 && static_cast<size_t>(n) < size;
}

int seg_line_number(const char* path, int line)
{
    const char* p = path != nullptr ? std::strstr(path, "CUTS:SEG") : nullptr;
    if (p == nullptr)
        return line;
    p += 8;
    const bool leading_zero = *p == '0';
    long value = 0;
    int digits = 0;
    while (digits < 9 && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    if (digits == 0)
        return line;
    if (leading_zero || value > 300)
        return static_cast<int>(value);
    return static_cast<int>(value * 100);
}
