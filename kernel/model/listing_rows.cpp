// Rows of a listing of menu-variable uses.

#include "kernel/model/listing_rows.h"

#include <cstdio>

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
