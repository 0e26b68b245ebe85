// Reading functions over the fuzz input, for the targets whose readers take
// a text through caller-given functions (which can seek).
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/tessoranio/tessoranio.h"

namespace memory_text {

struct input {
    const uint8_t* data;
    size_t size;
    size_t at;
};

inline int32_t read(void* user, char* buf, int32_t cap)
{
    input* d = static_cast<input*>(user);
    size_t n = d->size - d->at;
    if (n > static_cast<size_t>(cap))
        n = static_cast<size_t>(cap);
    if (n > 0)
        std::memcpy(buf, d->data + d->at, n);
    d->at += n;
    return static_cast<int32_t>(n);
}

inline int32_t seek(void* user, int64_t pos)
{
    input* d = static_cast<input*>(user);
    if (pos < 0 || static_cast<size_t>(pos) > d->size)
        return -1;
    d->at = static_cast<size_t>(pos);
    return 0;
}

inline int64_t tell(void* user) { return static_cast<int64_t>(static_cast<input*>(user)->at); }

}  // namespace memory_text
