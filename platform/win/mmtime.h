// The multimedia millisecond clock: milliseconds since an arbitrary start,
// wrapping at 2^32. Callers use only differences of two readings.
#pragma once

#include <cstdint>

uint32_t timeGetTime();
