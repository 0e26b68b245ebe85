// Compile-time text pools for constant tables that the library must not have
// to patch when it loads: a table whose rows name texts by offset into one
// character array holds no pointers, so it lies in read-only pages that a
// start only reads instead of pages the loader writes.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Room a text takes in a pool: its characters and the closing '\0'; the empty
// text takes none (it is the pool's first character).
constexpr size_t text_pool_need(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0')
        ++n;
    return n == 0 ? 0 : n + 1;
}

// Room a pool needs for the texts that the given fields of every row name,
// with its leading empty text; a null text takes none.
template <typename Row, size_t N, typename... Field>
constexpr size_t text_pool_size(const Row (&rows)[N], Field... fields)
{
    size_t n = 1;
    for (const Row& row : rows)
        ((n += row.*fields != nullptr ? text_pool_need(row.*fields) : 0), ...);
    return n;
}

// Texts laid end to end, each closed by '\0'; offset 0 is the empty text.
// Filled during constant evaluation: a pool too small for its texts does not
// compile.
template <size_t N>
struct text_pool {
    static_assert(N >= 1 && N <= 65536, "offsets are 16 bits");
    std::array<char, N> chars{};
    size_t used = 1;

    // Copies text into the pool and returns its offset.
    constexpr uint16_t add(const char* text)
    {
        if (text[0] == '\0')
            return 0;
        const size_t at = used;
        for (size_t i = 0; text[i] != '\0'; ++i)
            chars[used++] = text[i];
        chars[used++] = '\0';
        return static_cast<uint16_t>(at);
    }
    constexpr const char* at(uint16_t offset) const { return chars.data() + offset; }
};
