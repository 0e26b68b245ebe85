// The command text of the interpreter state kept and put back: the one-deep
// save and replacement of the current command text, and the nesting keep of
// the statement being read (text, tokens, argument cursor, command number).

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/zstate.h"

// Keeps cmdtext and cmdlen in cmdtext_saved and makes cmdtext the given bytes.
// A length outside 0..4097 is refused with "UITBUF" and changes nothing.
void cmdtext_save_replace(const char* text, int16_t length);
// Puts back the text kept by cmdtext_save_replace (saves do not nest).
void cmdtext_restore();

// The statement being read: its command text, tokens, argument cursor and
// command number, kept by a routine that parses or reads other text in
// between and put back afterwards (these nest, unlike cmdtext_save_replace).
struct zstmt_reading {
    std::array<char, CMDTEXT_LEN + 1> cmdtext;
    int16_t cmdlen, tok_start, tok_end, tok_len, args_start, arg_cursor;
    int32_t command;
};
void stmt_reading_keep(zstmt_reading* k);
void stmt_reading_put_back(const zstmt_reading& k);
