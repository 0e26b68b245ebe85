// Interpreter state for the fuzz targets of the front end: every input starts
// from an interpreter state and a display-format record cleared to zero, kept
// across inputs so that a run costs no allocation.
#pragma once

#include <memory>

#include "kernel/lang/zstate.h"

// Points zstate and zdispfmt at the cleared records.
inline void fuzz_state_fresh()
{
    static std::unique_ptr<zstate_rec> state;
    static std::unique_ptr<zdispfmt_rec> fmt;
    if (!state) {
        state.reset(new zstate_rec{});
        fmt.reset(new zdispfmt_rec{});
    }
    *state = zstate_rec{};
    *fmt = zdispfmt_rec{};
    zstate = state.get();
    zdispfmt = fmt.get();
}
