// Formatting into fixed buffers where a cut text is the intended result (see
// the header). One routine, so the places that cut on purpose say so.

#include "kernel/core/text_format.h"

#include <cstdarg>
#include <cstdio>

bool text_format(char* dst, std::size_t n, const char* fmt, ...)
{
    if (n == 0)
        return false;
    va_list ap;
    va_start(ap, fmt);
    const int len = std::vsnprintf(dst, n, fmt, ap);
    va_end(ap);
    if (len < 0) {
        dst[0] = '\0';
        return false;
    }
    return static_cast<std::size_t>(len) < n;
}
