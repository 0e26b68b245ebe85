// I-code buffer and record reader: the two cursors that walk byte streams
// laid into 1024-byte pages. The writer reserves room for emitted code in the
// thirteen in-memory pages 52..64 of the state or block by block in an output
// file; the reader walks a part of an I-code file as fixed-size records.

#pragma once

#include <cstdint>

#include "kernel/core/icode_lengths.h"
#include "kernel/core/icode_records.h"

void icode_buf_reset();
// Reserves n bytes (1..1024); "EXPLNG" when the in-memory pages are full.
void icode_buf_reserve(int n);

void icode_read_seek(int file, int32_t position, int size);
void icode_record_next();
void icode_read_skip(int n);
void icode_entry_read(int file, int32_t table_pos, int32_t index, bool direct, int32_t* out);
void icode_line_of_position(int file, int32_t table_pos, int32_t code_pos, int32_t* line_out);

// Fills the compilers' hook to this writer and reader and the block cache
// (icode_store_hooks of kernel/lang/icode_emit.h).
void icode_store_hooks_install();
