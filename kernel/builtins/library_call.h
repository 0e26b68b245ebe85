// Library function calls: LIBRARY and TLIBRARY run a routine file of the
// design language as a nested execution level inside an expression and give
// back real slot 1 or text slot 1. The expression state that the routine's
// commands share with the caller (value stacks, statement names, options,
// command text, I-code writer) is kept on the call's own frame and put back
// on every path; the database-query builtins keep the same state.

#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/core/zstate.h"

// The expression state of the running statement. Only the used part of each
// stack is copied; the record itself lives on the caller's frame.
struct zexprstate {
    int16_t value_top;
    int16_t value_mark;
    std::array<float, VALUE_STACK_MAX + 1> values;
    int16_t text_top;
    int16_t text_mark;
    std::array<int16_t, VALUE_STACK_MAX + 2> bounds;
    int16_t text_used;                       // bytes of text_area below the free part
    std::array<char, TEXT_AREA_LEN> text;
    int16_t name_count;
    std::array<zvarname, STMT_NAMES_MAX + 1> names;
    std::array<zoptarg_rec, OPTARG_COUNT> optargs;
    std::bitset<KEYWORD_SET_BITS> optset;
    zstmttokens tokens;                      // command number, text length, token places
    std::array<char, CMDTEXT_LEN + 1> cmdtext;
    zicodewriter writer;
    int16_t depth;                           // read by the caller: the levels come and go by push and pop
    zdoc_tag* doc;                           // the current document and its open undo step
    uint8_t step_open;
};

// Copies the state into keep.
void expr_state_save(zexprstate* keep);
// Puts the kept state back (the stacks, names, options, command text and
// writer; the document's undo-step flag when it is still current).
void expr_state_restore(const zexprstate& keep);

// The builtins (number 152 LIBRARY, 263 TLIBRARY). The routine name lies
// below the text arguments, the reals below the two counts T (texts) and
// N (all arguments with the name). Without a current document "UWSCUR"; a
// name longer than 260 characters "UIFLNG"; counts that do not fit the
// stacks "CICODE". A failing routine gives 0 (an empty text) and its code.
void builtin_library(int number);
