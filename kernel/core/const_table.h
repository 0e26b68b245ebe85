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

// True when the len characters at name are a table word: the characters of a
// blank-padded word of at most ten before its first blank or '\0'.
constexpr bool table_word_is(const char* word, const char* name, size_t len)
{
    if (len > 10)
        return false;
    for (size_t i = 0; i < len; ++i)
        if (word[i] != name[i])
            return false;
    return len == 10 || word[len] == ' ' || word[len] == '\0';
}

// Calls f(i) for every row i of the first count rows whose word is one of the
// blank-separated words of text (once for each word that names it).
template <typename Row, typename F>
constexpr void table_rows_named(const Row* rows, int count, const char* text, F f)
{
    const char* p = text;
    while (*p != '\0') {
        while (*p == ' ')
            ++p;
        const char* q = p;
        while (*q != '\0' && *q != ' ')
            ++q;
        for (int i = 0; i < count && q > p; ++i)
            if (table_word_is(rows[i].word, p, static_cast<size_t>(q - p)))
                f(i);
        p = q;
    }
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
