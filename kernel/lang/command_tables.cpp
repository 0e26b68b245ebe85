// Command and option-keyword tables and their lookups. The entries, their
// numbers and their order are part of compiled code and of stored files: an
// entry is never moved. Keyword 97 stands out of alphabetical order and is
// never reached by the search; plural forms stand before their singulars.

#include "kernel/lang/command_tables.h"

#include <array>
#include <cstddef>

constexpr int32_t command_letter_start[26] = {
    0, 17, 32, 67, 93, 113, 124, 134, 139, 147, 149, 152, 182,       // A..M
    227, 237, 251, 376, 277, 305, 342, 357, 363, 369, 373, 376, 374, // N..Z
};

constexpr int32_t keyword_letter_start[26] = {
    0, 8, 27, 58, 91, 104, 121, 129, 132, 141, 143, 144, 164,        // A..M
    169, 178, 191, 290, 208, 222, 250, 276, 279, 283, 290, 290, 290, // N..Z
};

namespace {

// Upper-cases a table character the way the search does: every byte at or
// above "a" loses 32. Compared as signed bytes.
constexpr signed char entry_upper(char c)
{
    signed char s = static_cast<signed char>(c);
    return s >= 'a' ? static_cast<signed char>(s - 32) : s;
}

// The tables' words upper-cased once, at compile time, for the scan.
template <typename Entry, std::size_t N>
struct upper_words {
    signed char w[N][10];
    constexpr explicit upper_words(const Entry (&table)[N]) : w()
    {
        for (std::size_t i = 0; i < N; ++i)
            for (std::size_t p = 0; p < 10; ++p)
                w[i][p] = entry_upper(table[i].word[p]);
    }
};

constexpr upper_words<zcmdentry, CMD_TABLE_SIZE> COMMAND_UPPER(command_table);
constexpr upper_words<zkeyword, KW_TABLE_SIZE> KEYWORD_UPPER(keyword_table);

// The shared search over a table whose end entry sorts above every letter and
// digit. word holds at least maxlen characters; n counts those before the
// first blank.
template <typename Entry, std::size_t N>
int table_search(const Entry* table, const upper_words<Entry, N>& upper, const int32_t* starts, int end_entry,
                 const char* word, int maxlen)
{
    int n = 0;
    while (n < maxlen && word[n] != ' ')
        ++n;
    char first = word[0];
    if (first < 'A' || first > 'Z')
        return end_entry;
    int cur = starts[first - 'A'];
    if (cur >= end_entry)
        return end_entry;
    for (int p = 1; p < n; ++p) {
        signed char w = static_cast<signed char>(word[p]);
        while (cur < end_entry && upper.w[cur][p] < w)
            ++cur;
    }
    for (;;) {
        const signed char* e = upper.w[cur];
        for (int p = 0; p < n; ++p)
            if (e[p] != static_cast<signed char>(word[p]))
                return end_entry;
        // A required letter after the typed part: the word is too short for
        // this entry; a later one (a singular after its plural) may still fit.
        char after = table[cur].word[n];
        if (after >= 'A' && after <= 'Z' && cur < end_entry) {
            ++cur;
            continue;
        }
        return cur;
    }
}

} // namespace

namespace {

// The characters of a table word before its first blank.
template <typename Entry>
constexpr std::size_t word_length(const Entry& e)
{
    std::size_t n = 0;
    while (n < 10 && e.word[n] != ' ' && e.word[n] != '\0')
        ++n;
    return n;
}

// Whether word a sorts before word b: byte by byte as unsigned characters, a
// word before the longer words it begins.
template <typename Entry>
constexpr bool word_before(const Entry& a, const Entry& b)
{
    const std::size_t na = word_length(a);
    const std::size_t nb = word_length(b);
    for (std::size_t i = 0; i < na && i < nb; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a.word[i]);
        const unsigned char cb = static_cast<unsigned char>(b.word[i]);
        if (ca != cb)
            return ca < cb;
    }
    return na < nb;
}

// The first Count numbers of a table in the order of their words, equal
// words in table order; sorted at compile time.
template <std::size_t Count, typename Entry, std::size_t N>
constexpr std::array<uint16_t, Count> word_order(const Entry (&table)[N])
{
    std::array<uint16_t, Count> at{};
    for (std::size_t i = 0; i < Count; ++i) {
        std::size_t j = i;
        while (j > 0 && word_before(table[i], table[at[j - 1]])) {
            at[j] = at[j - 1];
            --j;
        }
        at[j] = static_cast<uint16_t>(i);
    }
    return at;
}

} // namespace

constexpr std::array<uint16_t, CMD_COUNT> command_word_order = word_order<CMD_COUNT>(command_table);
constexpr std::array<uint16_t, KW_COUNT> keyword_word_order = word_order<KW_COUNT>(keyword_table);

int command_find(const char* word)
{
    return table_search(command_table, COMMAND_UPPER, command_letter_start, CMD_NONE, word, 10);
}

int keyword_find(const char* word)
{
    return table_search(keyword_table, KEYWORD_UPPER, keyword_letter_start, KW_NONE, word, 9);
}

// Keyword entries hold only ASCII letters and digits, so a byte of 128 or more
// never matches whatever its case: upper-casing the single-byte letters gives
// the same result as the code page's multibyte rules.
int keyword_find_cstr(const char* text)
{
    std::size_t len = 0;
    while (len < 10 && text[len] != '\0')
        ++len;
    if (len < 2 || len > 9)
        return KW_NONE;
    char word[10];
    for (std::size_t i = 0; i < 10; ++i) {
        char c = i < len ? text[i] : ' ';
        word[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return keyword_find(word);
}
