// Rows of a listing of menu-variable uses: each row says which variable is
// used, where (three numbers), by which entry's variable, in which way, and
// the text that uses it. The caller owns the array and its count.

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
