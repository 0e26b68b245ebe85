// Error set of the export writers' output state: the five lowest distinct
// codes recorded since the last reset, ascending, and the lowest code.

#include "kernel/exchange/export_error.h"

zexporterrors export_errors = {{export_error_none, export_error_none, export_error_none,
                                export_error_none, export_error_none},
                               export_error_none};

void export_error_reset()
{
    for (int32_t& c : export_errors.codes)
        c = export_error_none;
    export_errors.lowest = export_error_none;
}

// The code is carried from the first slot on: a slot holding a larger code
// takes it and the larger one is carried on; the walk stops at a slot that
// already holds the carried code, so nothing is added twice.
void export_error_add(int32_t code, const char* /*text*/)
{
    int32_t carry = code;
    for (int32_t& slot : export_errors.codes) {
        if (slot == carry)
            break;
        if (slot > carry) {
            int32_t larger = slot;
            slot = carry;
            carry = larger;
        }
    }
    if (code < export_errors.lowest)
        export_errors.lowest = code;
}
