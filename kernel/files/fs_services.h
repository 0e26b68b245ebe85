// File-system services used across the kernel: copying a file, finding a file
// beside a document (the search of the search directories is the model's,
// listing_rows.h), the current directory, the
// directory part of a path, a file's modification time as text, the
// temporary directory and unique temporary files, changing the directory,
// and a short process number. A thin layer over the I/O library and the
// UTF-8 file library.

#pragma once

#include <cstdint>

#include "kernel/model/listing_rows.h"

struct zdoc_tag;

constexpr int FS_PATH_MAX = 260;

// Copies the file, replacing an existing target: 0 on success, 2 on failure.
int16_t file_copy(const char* source, const char* target);
// Finds a file for a document: a name with a directory as given, then beside
// the document; then in the search directories of kind 0. 1 found, else 0
// with the last path tried.
int file_find_beside(const zdoc_tag* doc, const char* name, char* path);
// Finds a file a document uses: a name with a directory part as given; then
// the bare name in the document's directory, in the directory of the source
// document (may be null), in every search directory (libraries aside) and in
// the current directory. 1 with the path found (FS_PATH_MAX bytes), else 0.
int file_find_in_search_dirs(const zdoc_tag* doc, const char* name, const zdoc_tag* source, char* path);
// The current directory (length without the terminator).
void dir_current(char* out, int16_t* length);
// The leading part of the path up to and including its last "/", ":" or "\".
void path_dir_part(const char* path, char* out);
// The modification time as "%ld" seconds; the status of the file query (0 on success).
int file_mtime_text(const char* name, char* out);
// With mode above 0 as file_mtime_text; otherwise "ddddd:hh:mm:ss" (days with
// " %d" below 10000). Empty text and the status when the file cannot be queried.
int file_time_text(const char* name, int mode, char* out);
// The time form of file_time_text for a number of seconds (out holds 32 bytes).
void time_text_format(int64_t seconds, char* out);
// The value of TEMP, null when unset.
const char* temp_dir();
// Makes a new empty file with an unpredictable name beginning with stem in
// the temporary directory, readable only by the user; its path into path
// (FS_PATH_MAX bytes). False when no file could be made.
bool temp_file_create(const char* stem, char* path);
// Changes the directory to the first length characters of path: "UFAVOL"
// when refused (also for a path of FS_PATH_MAX characters or more), otherwise
// the code is cleared.
void dir_change(const char* path, int16_t length, char* code6);
// The process identifier modulo 100000.
void process_id(int32_t* out);
// The same arithmetic on a given identifier.
int32_t process_id_of(int64_t pid);
