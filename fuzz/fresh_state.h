// Interpreter state for the fuzz targets of the front end: every input starts
// from an interpreter state and a display-format record cleared to zero, kept
// across inputs so that a run costs no allocation; and the split of an input
// into a mode byte and a statement placed in the command text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kernel/core/zstate.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/builtins/builtins.h"
#include "kernel/menus/menu_state.h"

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
    icode_store_hooks_install();
    builtin_hooks_install();
    exec_menu_hooks_install();
}

// An input read as a mode byte followed by the text of a statement.
struct fuzz_statement {
    uint8_t mode;
    const char* text;
    size_t len;  // at most 4096
};

// Splits the input and places its text in the command text.
inline fuzz_statement fuzz_statement_place(const uint8_t* data, size_t size)
{
    fuzz_statement s{};
    s.mode = size > 0 ? data[0] : 0;
    s.text = size > 0 ? reinterpret_cast<const char*>(data + 1) : "";
    s.len = size > 0 ? size - 1 : 0;
    if (s.len > 4096)
        s.len = 4096;
    std::memcpy(zstate->cmdtext.data() + 1, s.text, s.len);
    zstate->cmdlen = static_cast<int16_t>(s.len);
    return s;
}
