// Records of the I-code writer and record reader that the interpreter state
// lays out: the code output buffer's cursor and the shared cursor over
// fixed-size records. The routines are in kernel/runtime/icode_buffer.h.

#pragma once

#include <cstdint>

constexpr int ICODE_MEM_FIRST_PAGE = 52;
constexpr int ICODE_MEM_LAST_PAGE = 64;

// Code output buffer. Positions are block positions (block * 1024 + offset);
// in-memory page 51+n stands for block n.
struct zicodewriter {
    uint8_t file;         // output file code; 0 writes into the in-memory pages
    int32_t block;        // block of the output file being filled
    int16_t start;        // offset (from 0) of the last reservation's first byte
    int16_t fill;         // bytes of the current page in use
    int16_t page;         // 52..64 in memory, else the cache slot of the block
    int32_t start_pos;    // position of the last reservation's first byte
    int32_t pos;          // position of the next free byte
};

// Record reader: one shared cursor over fixed-size records.
struct zicodereader {
    int16_t size;          // bytes per record
    int16_t words;         // size / 4
    uint8_t file;          // file code read
    int32_t block;         // block of the current record
    int16_t slot;          // cache slot of that block; 0 before the first fetch
    int16_t offset;        // offset (from 0) of the record in its block
    int32_t pos;           // position of the current record
    int16_t first_short;   // first 16-bit value (records of any size but 4)
    int32_t first_long;    // first 32-bit value
};
