// Running a command: the interpreter step (fetch, stop request, dispatch,
// message report, journal), the one-line run used by kernel code, the
// run-command entry that a host's command text goes through, and the command
// journal.

#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "kernel/core/zstate.h"

// The command journal, kept in the menu state: the channel (none: journalling
// is off), the command numbers that are journalled, and the text of the
// command being journalled. The fetch fills the text before each command.
struct zjournal_state {
    iohandle channel;
    std::bitset<COMMAND_SET_BITS> set;
    std::array<char, 256> text;
    int16_t len;
};
// The menu state's journal; null until the menu subsystem has made its record.
extern zjournal_state* journal_state;

// The two halves of a step: the fetch and the dispatcher. They point at
// command_fetch and command_dispatch; a test may point them at its own.
extern void (*step_fetch)(uint8_t* replay);
extern void (*step_dispatch)();

// One interpreter step. With code_out (six characters) the message report
// returns the final code there instead of showing it.
void command_execute_current(char* code_out);

// Runs the first statement of the text at level 0; `depth` is the same
// afterwards, also when the command fails. The code is dropped.
void command_run_text(const char* text);

// Runs a host's command text: clears the message code and the option state,
// makes the text the source line and repeats the step until the nesting level
// is back at its value on entry. code_out (six characters) receives the code:
// blank for success and for warnings (codes beginning "W"). The caller sets the
// current document, view and fold model before and clears them after.
// A text longer than the source line is refused with "UITBUF".
void command_run_entry(const char* text, char* code_out);

// Writes the current command to the journal channel when its number is in the
// journal set; long commands are broken with "&".
void journal_write_command();
