// How many freed item records of each kind a thread keeps for reuse.

#pragma once

#include <cstddef>

// Freed item records kept per kind and thread for the next allocation (0:
// every record goes back to the allocator; sanitizer builds start at 0).
extern size_t item_records_kept;
