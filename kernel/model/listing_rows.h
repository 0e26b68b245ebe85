// Rows of a listing of menu-variable uses: each row says which variable is
// used, where (three numbers), by which entry's variable, in which way, and
// the text that uses it; and the list of files a design refers to, with
// whether each was found in the search directories. The caller owns the
// arrays and their counts.

#pragma once

#include <cstdint>

struct zlistingrow {
    char name[9];          // 8 characters and the terminator
    int32_t first;
    int32_t second;
    int32_t third;
    char second_name[9];   // 8 characters and the terminator
    uint8_t byte;
    char value[2004];      // up to 2,003 characters and the terminator
};

// Stores the row at rows[*count] and raises the count: 1; 0 when the list is
// full (count equal to capacity). Longer texts are cut to their fields.
int stdv_listing_row_add(const char* name, int first, int second, int third, const char* second_name,
                         uint8_t byte, const char* value, int capacity, int* count, zlistingrow* rows);

// The first existing path of the name in the search directories of that kind:
// 1 found; 0 with path holding the last path built (empty without such a directory).
int searchdirs_find_file(const char* name, int32_t kind, char* path);

// One file of a found-file list.
struct zfoundfile {
    char path[260];        // the path found, or the name itself when not found
    uint8_t found;
    int32_t mode;          // 2 when added with the search flag, else 0
};

// Adds a file to the list. A name that asks for a search (usesearch) is
// looked up in the search directories of kind 2 with the search flag, else
// of kind 0; not found there, the name itself is listed, marked not found.
// Any other name is listed as it stands, marked found when it exists. An
// empty path, a path already listed (in any letter case) or a full list adds
// nothing. Names are cut to the path field.
void found_file_list_add(const char* name, bool search, int* count, int capacity, zfoundfile* entries);
