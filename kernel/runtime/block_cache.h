// Block files and the block cache: 1024-byte pages with big-endian accessors,
// the table of file codes that name every file the interpreter reads or
// writes, the sixteen open-file slots they share and the 51-page cache with
// least-recently-used replacement and write-back. The records are laid into
// the interpreter state (kernel/core/block_records.h); the routines reach them
// through `zstate`.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/block_pages.h"
#include "kernel/core/block_records.h"

// Request of the opening step of `filecode_ensure_open`.
struct zopenrequest {
    int code;        // file code
    int slot;        // open-file slot chosen for it
    int32_t state;   // open state on entry
    bool write;      // kind 2 or 3
};

// File codes. Failures go through the message code.
void filecode_open(const char* name, const char* comment, int32_t open_state, int32_t kind,
                   int* code_out);
int filecode_open_ops(const void* ops, const char* comment, int32_t open_state, int32_t kind);
void filecode_find(const char* name, int32_t kind, int* code_out);
int filecode_alloc(const char* name, const char* comment, int32_t open_state, int32_t kind);
// The open slot of the file code; null when the code is out of range or
// has no slot.
zopenfile* filecode_open_slot(int code);
void filecode_use(int code);
void filecode_release(int code);
void filecode_ensure_open(int code);
bool filecode_open_handle(const zopenrequest& request);
void filecode_close_io(int code);
void filecode_discard(int code);
void filecode_forget(int code);
void filecode_close_all();
void filecode_chain_new(zicodedir** head);
void filecode_chain_free(zicodedir** head);
void openslot_take(int* slot_out);
// Empties the block cache, the file codes and the open-file table (texts
// freed) and sets them up as at start-up.
void block_files_reset();
// Sets up the same tables in a state record whose fields are all zero (a
// new one): only the fields that do not start at zero are written, so that
// a start-up touches no more of the large record than it must.
void block_files_start();

// Block cache.
void block_cache_get(int code, int32_t block, int* slot_out);
void block_cache_write_slot(int slot);
void block_cache_flush(int code);
// Writes back the changed blocks of every file and empties every slot whose
// block is written; a block that cannot be written stays. A code already set
// stays, and is not replaced by one of the writes.
void block_cache_flush_all();

// Part table of an I-code file: the two values of the entry of the kind in
// the table at the block position; both 0 on failure.
void icode_table_lookup(int code, int32_t table_pos, int kind, int32_t* first, int32_t* second);
