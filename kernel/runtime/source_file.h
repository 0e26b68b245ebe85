// File search, source lines and version: the search list of the I/O library
// (the SEArch command's directories by kind), routine directories of
// libraries and compiled files, finding a routine's file, reading the
// statements of a text source line by line with "&" continuation lines (and
// the fetch's read of the next statement, command_read_next), and the version
// and release numbers of the kernel.

#pragma once

#include <cstdint>

#include "platform/tessoranio/tessoranio.h"

struct zicodedir;
struct zopenfile;

// Search-list nodes.
void searchlist_node_new(searchlistnode** out);
// Adds a node for directory text dir, name text, kind (0 T, 1 I, 2 W, 3 L) to
// *list, at its front when front is set. A library is opened and its routine
// directory built ("UFANEX" when it is not found; the list stays as it was).
void searchlist_add(const char* dir, const char* name, int32_t kind, searchlistnode** list, bool front);
// Frees every node; a library's file code gets one use less.
void searchlist_free(searchlistnode** list);
// The current search list as text from position start (0-based) of buffer
// (room bytes): "A,TI;B,W". Returns the length.
int searchlist_text(int start, char* buffer, int room);
// Splits a path into its directory (up to the last "/", ":", "\" or "]") and
// its file name (buffers of 260 bytes).
void searchpath_split(const char* path, char* dir, char* file);

// Compiled-file bytes through the block cache.
// The byte at a block-file position (block x 1024 + offset) of file code;
// -1 on failure, with the cache's message code set.
int icode_file_byte(int code, int32_t position);
// The big-endian 32-bit word at a position; 0 when a byte cannot be read.
int32_t icode_file_i32(int code, int32_t position);

// Routine directories.
// The four-word key of a name of up to 19 characters; "UFANAM" for a
// character outside blank, "_", ".", digits and letters.
void name_key_pack(const char* name, int32_t key[4]);
void library_index_build(int code);
void library_index_sort(zicodedir* chain);
void library_first_routine(int code, char* name260, int32_t* position);
void library_routine_find(const char* path, int code, int32_t* position);
// Finds the routine name (260 bytes, replaced by the routine's own name when
// a compiled file is found through the list) through the search list, from
// the current file code; the file code and position found.
void routine_open_search(int current, char* name260, int* code, int32_t* position);
// Opens the compiled file named by the FILe option and finds the routine.
void routine_open_file(const char* routine, int* code, int32_t* position);
// The title text of a compiled routine (260 bytes), its length.
void routine_title_read(int code, int32_t table_position, char* text, int* length);

// Source lines.
// Reads the next statement of the text unit into the command text (a new
// line when the current one is used up): "UIFEOF", "UITBUF", "INVCHR" or the
// library's code of a failed read.
void source_read_statement(int code);
// Reads and classifies the next statement. unit is a file code; 0 takes the
// next statement of the source line buffer of zstate. Empty statements of a
// file are skipped; codes of the line reader pass through.
void command_read_next(int unit);
// Copies the next statement of the line (line[1..length]) from after the scan
// position into the command text; the scan position stays on its terminator.
void statement_split(const char* line, int length);
// Stores a line read from the slot's stream in its line area, joining lines
// that end in "&".
void source_line_store(zopenfile* slot, const char* text, int length);
// True when the text source of file code `code` ended inside a statement
// continued with "&": its "UIFEOF" cut a statement short and is no plain end.
bool source_ended_in_continuation(int code);

// Version.
int build_date_version(char* out10);
int version_number();
int icode_release_format();
int release_of_format(int32_t format_number);
