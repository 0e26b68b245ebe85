// Short byte runs copied in line: the runs a put-back read and a replay of
// kept code copy are mostly under 32 bytes, where a call costs more than the
// copy.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes; the runs never overlap.
__attribute__((always_inline)) inline void run_copy(void* to, const void* from, size_t n)
{
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n > 32) {
        // Sixteen bytes at a time, the last sixteen overlapping: no call, so
        // that the routines that copy keep nothing across one.
        for (size_t i = 0; i + 16 < n; i += 16) {
            uint64_t a = 0, b = 0;
            std::memcpy(&a, s + i, 8);
            std::memcpy(&b, s + i + 8, 8);
            std::memcpy(d + i, &a, 8);
            std::memcpy(d + i + 8, &b, 8);
        }
        uint64_t a = 0, b = 0;
        std::memcpy(&a, s + n - 16, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d + n - 16, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 16) {
        uint64_t a = 0, b = 0, c = 0, e = 0;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + 8, 8);
        std::memcpy(&c, s + n - 16, 8);
        std::memcpy(&e, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + 8, &b, 8);
        std::memcpy(d + n - 16, &c, 8);
        std::memcpy(d + n - 8, &e, 8);
    } else if (n >= 8) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            d[i] = s[i];
    }
}
