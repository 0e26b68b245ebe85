// Rows of a listing of menu-variable uses and the found-file list of the
// files a design refers to, found by a search of the search directories.

#include "kernel/model/listing_rows.h"

#include <cstdio>
#include <strings.h>

#include "platform/tessoranio/tessoranio.h"

// Finds files in the search directories and fills two lists held in arrays of the caller. The
// search tries the directories of one kind in list order and stops at the first existing file. The
// found-file list uses it for names that ask for a search, while listing rows are only copied in.
// Both lists append at the count and raise it only after the entry is filled.
int searchdirs_find_file(const char* name, int32_t kind, char* path)
{
    path[0] = '\0';
    for (const searchlistnode* d = getsearchdirs(); d != nullptr; d = d->next) {
        if (d->kind != kind)
            continue;
        catdirfile(d, name, path);
        if (fileexists(path))
            return 1;
    }
    return 0;
}

int stdv_listing_row_add(const char* name, int first, int second, int third, const char* second_name,
                         uint8_t byte, const char* value, int capacity, int* count, zlistingrow* rows)
{
    if (*count < 0 || *count >= capacity)
        return 0;
    zlistingrow& row = rows[*count];
    std::snprintf(row.name, sizeof row.name, "%s", name != nullptr ? name : "");
    row.first = first;
    row.second = second;
    row.third = third;
    std::snprintf(row.second_name, sizeof row.second_name, "%s", second_name != nullptr ? second_name : "");
    row.byte = byte;
    std::snprintf(row.value, sizeof row.value, "%s", value != nullptr ? value : "");
    ++*count;
    return 1;
}

void found_file_list_add(const char* name, bool search, int* count, int capacity, zfoundfile* entries)
{
    if (name == nullptr || *count < 0)
        return;
    char path[sizeof entries[0].path] = {0};
    uint8_t found = 0;
    if (usesearch(name)) {
        if (searchdirs_find_file(name, search ? 2 : 0, path) == 1) {
            found = 1;
        } else {
            // A failed search may leave the last path it tried, which must not be listed, so the
            // name replaces it.
            std::snprintf(path, sizeof path, "%s", name);
        }
    } else {
        std::snprintf(path, sizeof path, "%s", name);
        found = fileexistsconst(path) ? 1 : 0;
    }
    if (path[0] == '\0' || *count >= capacity)
        return;
    // Compares the resolved paths, not the names given; the entry already there keeps its found
    // mark and mode.
    for (int i = 0; i < *count; ++i)
        if (strcasecmp(entries[i].path, path) == 0)
            return;
    zfoundfile& e = entries[*count];
    std::snprintf(e.path, sizeof e.path, "%s", path);
    e.found = found;
    e.mode = search ? 2 : 0;
    ++*count;
}
