// Test helper: closes every file code, also those a test left in use, so
// that no handle outlives the test that opened it.

#pragma once

#include "kernel/runtime/block_cache.h"
#include "kernel/core/zstate.h"

inline void filecodes_close_everything()
{
    msgcode_clear();
    filecode_close_all();
    for (int c = 1; c <= FILECODE_COUNT; ++c) {
        zfilecode& f = zstate->blockfiles.files[c];
        if (f.open_slot != 0) {
            f.use_count = 0;
            filecode_close_io(c);
        }
    }
}
