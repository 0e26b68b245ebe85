// Stand-in for the UTF-8 file library UTF8FSShared: file operations with
// UTF-8 names (mapped to the Linux file system like the I/O library does:
// "/" or "\\", names matched without regard to case), directory listing, and
// conversion between UTF-8 and the process's code page.
#pragma once

#include <cstdint>
#include <cstdio>

FILE* fopen_utf8(const char* path, const char* mode);
FILE* freopen_utf8(const char* path, const char* mode, FILE* file);
// A write-only file descriptor of a new (or truncated) file, -1 on failure.
int creat_utf8(const char* path, int permission);
int remove_utf8(const char* path);
int rename_utf8(const char* old_path, const char* new_path);

struct stat32_utf8_rec {
    uint32_t mode;
    int32_t size;
    int32_t mtime;   // seconds since 1970
    int32_t ctime;
    int32_t atime;
};
// 0 on success.
int stat32_utf8(const char* path, stat32_utf8_rec* out);
// Non-zero on success; with fail_if_exists 0 an existing target is replaced.
int CopyFile_utf8(const char* source, const char* target, int fail_if_exists);

constexpr uint32_t file_attribute_directory = 0x10;
constexpr uint32_t file_attribute_normal = 0x80;

struct find_data_utf8 {
    uint32_t attributes;
    uint32_t size_high;
    uint32_t size_low;
    int64_t write_time;     // seconds since 1970
    char name[260];         // UTF-8, zero-terminated
};
using find_handle = void*;
constexpr find_handle invalid_find_handle = nullptr;

// Pattern "dir\\*" (or a pattern with * and ? in its last part): the first
// entry, or invalid_find_handle when none.
find_handle FindFirstFile_utf8(const char* pattern, find_data_utf8* data);
int FindNextFile_utf8(find_handle handle, find_data_utf8* data);
int FindClose(find_handle handle);

const char* getenv_utf8(const char* name);
// Conversions; the number of bytes written (without the terminator), or -1
// when the output does not fit. The output is always zero-terminated when cap > 0.
int UTF8ToLocalEncoding(const char* in, char* out, int cap);
int LocalEncodingToUTF8(const char* in, char* out, int cap);

// A name as the file system holds it: well-formed UTF-8 as it stands, any
// other bytes taken to be in the process code page and converted to UTF-8.
// Every call here that takes a name passes it through this first. Writes it
// terminated into out (cap bytes); its length, or -1 when it does not fit.
int utf8fs_name_utf8(const char* name, char* out, int cap);

// The Linux path of a UTF-8 name: separators turned to "/", each existing
// component matched without regard to case (buffer of 4096).
void utf8fs_map_path(const char* name, char* out, int cap);
