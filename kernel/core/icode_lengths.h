// Instruction lengths of the I-code, by first byte: a table made once from
// the encoding, so that the executor and the record reader know the length of
// an instruction with one load (and a second byte for the counted forms).

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Entries: a fixed length, or one of the two counted forms whose length
// follows from the second byte, or none (the byte begins no instruction).
constexpr int8_t ICODE_LEN_NONE = 0;
constexpr int8_t ICODE_LEN_COUNTED = -1;  // second byte + 2
constexpr int8_t ICODE_LEN_FLAGGED = -2;  // second byte (less 128 above 128) + 2

constexpr std::array<int8_t, 256> icode_length_table_make()
{
    std::array<int8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int8_t n = ICODE_LEN_NONE;
        if (b <= 129)
            n = 1;
        else if (b <= 134)
            n = 2;
        else if (b <= 149)
            n = 3;
        else if (b <= 160)
            n = 5;
        else if (b == 161)
            n = 7;
        else if (b <= 174)
            n = ICODE_LEN_COUNTED;
        else if (b <= 220)
            n = ICODE_LEN_FLAGGED;
        else if (b <= 225)
            n = 2;
        t[static_cast<size_t>(b)] = n;
    }
    return t;
}

constexpr std::array<int8_t, 256> ICODE_LENGTHS = icode_length_table_make();

// Length of the instruction at `at`; has_next says whether a byte follows on
// the page (a counted form without one begins no instruction). 0: none.
inline int icode_length_of(const uint8_t* at, bool has_next)
{
    int n = ICODE_LENGTHS[at[0]];
    if (n > 0)
        return n;
    if (n == ICODE_LEN_NONE || !has_next)
        return 0;
    int c = at[1];
    if (n == ICODE_LEN_FLAGGED && c > 128)
        c -= 128;
    return c + 2;
}

// Length of the record (workspace set) or instruction at a position of the
// interpreter state's pages; 0 marks a byte that begins none.
int icode_record_length(bool workspace, int page, int pos);
