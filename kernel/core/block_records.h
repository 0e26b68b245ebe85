// Records of block files and the block cache that the interpreter state lays
// out: 1024-byte pages, file codes with their routine directories, open-file
// slots and cache slots. The routines that work on them are in
// kernel/runtime/block_cache.h.

#pragma once

#include <array>
#include <cstdint>

// One block of a block file and one page of the interpreter's page array.
// Integers inside are big-endian; positions in a page count from 1.
struct zicodepage {
    std::array<uint8_t, 1024> bytes;
};
static_assert(sizeof(zicodepage) == 1024, "a page is one 1024-byte block");

constexpr int ICODE_PAGE_SIZE = 1024;
constexpr int ICODE_PAGE_COUNT = 64;     // pages 1..64 of the state's page array
constexpr int BLOCK_CACHE_SLOTS = 51;    // pages 1..51 belong to the cache slots
constexpr int FILECODE_COUNT = 112;      // file codes 1..112
constexpr int OPENFILE_COUNT = 16;       // open-file slots 1..16
constexpr int FILECODE_NAME_LEN = 260;
constexpr int FILECODE_COMMENT_LEN = 132;
constexpr int OPENFILE_LINE_LEN = 4096;
constexpr int ICODEDIR_ENTRIES = 31;

// Kinds of a file code; 2 and 3 are the write kinds.
enum : int32_t {
    CFILEREAD = 0,
    CFILEWSREAD = 1,
    CFILEWRITE = 2,
    CFILEWSWRITE = 3,
};

// Open states of a file code.
enum : int32_t {
    FOPEN_UNUSED = 0,      // not given out since the start or the last reset: read as FOPEN_NONE
    FOPEN_TEXT = 1,        // open as a text channel
    FOPEN_BLOCK = 2,       // block file, name type 3
    FOPEN_BLOCK_WS = 3,    // block file, name type 4
    FOPEN_NONE = 4,        // not open: the next open tries a text channel first
};

// One record of a library's routine directory: up to 31 packed name keys
// (four 32-bit words each) with the routine's position.
struct zicodedir {
    std::array<std::array<int32_t, 4>, ICODEDIR_ENTRIES> keys;
    std::array<int32_t, ICODEDIR_ENTRIES> positions;
    int16_t count;
    zicodedir* next;
};

// A file code: one file that the interpreter reads or writes in blocks, or
// reads as a text channel.
struct zfilecode {
    std::array<char, FILECODE_NAME_LEN> name;        // zero-terminated; empty for an ops file
    std::array<char, FILECODE_COMMENT_LEN> comment;  // zero-terminated channel comment
    int32_t open_state;     // FOPEN_*
    int32_t kind;           // CFILE*
    uint8_t open_slot;      // 1..16 while open, else 0
    int32_t highest_block;  // highest block fetched into the cache so far
    int16_t use_count;      // one per cached block and per caller's open
    int16_t old_text;       // 1: text constants of the code are HP Roman-8
    zicodedir* chain;       // routine directory, owned by the file code
    const void* ops;        // operations table of a file without a name
};

struct zsourcetext;

// An open-file slot shared by all file codes.
struct zopenfile {
    uint8_t owner;           // file code holding the slot, 0 when free
    int32_t stamp;           // use counter at the owner's last use
    void* handle;            // text channel record or block-file handle
    uint8_t keep;            // block files: 0 makes closing delete the file
    int16_t line_reached;    // text channels: line reached
    int16_t line_delivered;  // text channels: line last delivered
    std::array<char, OPENFILE_LINE_LEN> line;
    int16_t line_length;
    zsourcetext* text;       // text channels of a file: its text held in memory
};

// A slot of the block cache; the page of slot k is page k.
struct zblockslot {
    uint8_t file;     // file code, 0 when empty
    int32_t block;    // block number
    uint8_t dirty;    // 1 when changed and not yet written
    int16_t next;     // towards older uses
    int16_t prev;     // towards newer uses
};

// The block-file group of the interpreter state, in the order the state lays
// it out: cache slots, file codes and open-file slots, each numbered from 1
// (entry 0 is unused), with the list ends and the use counter.
struct zblockfiles {
    std::array<zblockslot, BLOCK_CACHE_SLOTS + 1> slots;
    int16_t head;   // most recently used slot
    int16_t tail;   // least recently used slot, the next to be replaced
    std::array<zfilecode, FILECODE_COUNT + 1> files;
    std::array<zopenfile, OPENFILE_COUNT + 1> open;
    int32_t use_counter;
};
