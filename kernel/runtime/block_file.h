// Block files over the I/O library: the four routines through which every
// block file (workspaces and compiled I-code) is opened, read and written in
// blocks of 1024 bytes, whether it is a local file, a URL (read only) or a
// stream that the caller supplies as three callbacks.

#pragma once

#include <cstdint>

constexpr int BLOCKFILE_BLOCK = 1024;
constexpr int BLOCKFILE_PATH_LEN = 260;

// A caller-supplied stream: three functions taking the 64-bit handle in two
// 32-bit halves (low, high). read and write give the byte count; seek goes
// to the byte offset (the last argument is 0).
struct zblockio {
    int32_t (*read)(int32_t handle_lo, int32_t handle_hi, void* buffer, int32_t count);
    int32_t (*write)(int32_t handle_lo, int32_t handle_hi, const void* buffer, int32_t count);
    int32_t (*seek)(int32_t handle_lo, int32_t handle_hi, int32_t offset, int32_t whence);
};

// One open block file, made by the open and freed by the close.
struct zblockfile {
    char path[BLOCKFILE_PATH_LEN];  // the name as opened; empty for a stream
    int64_t handle;                 // I/O library handle; -1 for a stream or a refused URL
    const zblockio* callbacks;      // the caller's stream, or null
    uint8_t url;                    // opened with urlopen
    void* buffer;                   // owned by the record; freed by the close
    int64_t at;                     // file offset after the last transfer, -1 when unknown
};

// Opens (or with create, creates) the file and gives the new record, or null
// with a code. "UIFACC" for a URL opened to be created (the record is still
// made, holding the handle -1).
void blockfile_open(const char* name, bool create, const char* default_ext, const zblockio* callbacks,
                    zblockfile** out, char* code6);
// Reads block n (from 1) into the 1024-byte buffer; "UIFEOF" for a short read.
void blockfile_read(zblockfile* file, int32_t block, uint8_t* buffer, char* code6);
void blockfile_write(zblockfile* file, int32_t block, const uint8_t* buffer, char* code6);
// Closes and frees the record and clears the pointer; keep 0 deletes the
// file (a stream is only rewound). A null record is ignored.
void blockfile_close(zblockfile** file, uint8_t keep);
