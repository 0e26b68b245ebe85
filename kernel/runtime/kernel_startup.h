// Kernel start-up: the run mode, the allocation and defaults of the
// interpreter state and the display-format record, the start-up of the other
// subsystems' tables in their fixed order, the reset of the interpreter to
// level 0 and the display colours. Also the save and replacement of the
// current command text.

#pragma once

#include <array>

#include "kernel/core/zstate.h"

#include <cstdint>

// Runs the start-up once per process: kernel_startup then kernel_startup_late
// the first time, nothing afterwards. Called by the application object's
// constructor.
void kernel_start_once();

// First stage: run mode 1, the state records, the subsystems' tables.
void kernel_startup();
// Second stage: token tables, interpreter reset, default filter, colours.
void kernel_startup_late();
// 0 before the start-up, 1 (library mode) after it.
int32_t kernel_run_mode();
// Replaces the run mode. The kernel itself never calls it: tests use it to
// take the branches of a host that draws its views itself (mode 0).
void kernel_run_mode_set(int32_t mode);

// Allocates and fills zstate, zdispfmt and the seven-word record.
void state_alloc();
// Puts the interpreter back to level 0 with no options, trace or channels.
void interp_reset();
// Fills the 27-entry colour table and the 42 colour-role slots.
void colour_roles_init();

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
