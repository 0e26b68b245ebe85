// Error set of the export writers' output state: the five lowest distinct
// error codes (character codes of capital letters) recorded since the last
// reset, and the lowest code seen.
#pragma once

#include <cstdint>

constexpr int export_error_slots = 5;
constexpr int32_t export_error_none = 91;  // marks an empty slot

struct zexporterrors {
    int32_t codes[export_error_slots];  // ascending, 91 = empty
    int32_t lowest;
};

// The process-wide error set of the export writers.
extern zexporterrors export_errors;

// Fills all five slots and the lowest-code record with 91.
void export_error_reset();
// Adds the code to the set (kept ascending, no duplicates, the largest falls
// out when full) and lowers the lowest-code record; the text is not read.
void export_error_add(int32_t code, const char* text);
