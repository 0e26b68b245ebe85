// The text chain that crosses the library's interface inside text items: a
// head block with the total length and the first 8 characters, further
// blocks of 10 characters each. The kernel uses the same definition.
#pragma once

#include <cstdint>

constexpr int textblk_head_chars = 8;
constexpr int textblk_more_chars = 10;
constexpr int textblk_max = 4096;  // longest text an item may carry

// A further block: the next 10 characters of the text.
struct ztextstrblk_more {
    ztextstrblk_more* next;
    char chars[textblk_more_chars];
};

// The head block: total length of the whole text and its first 8 characters.
struct ztextstrblk_tag {
    ztextstrblk_more* next;
    int16_t len;
    char chars[textblk_head_chars];
};
