// Messages and the message report: the text of a six-character message code
// from the message file (logical name "ERRORFILE"), and the report after each
// interpreter step that shows, traps, skips or hands back the code and unwinds
// the execution levels. Also the evaluation of expression texts that returns a
// message text in place of a code.

#pragma once

#include <cstdint>

#include "kernel/core/zstate.h"

// Capacity of a message-text buffer: texts are cut to it.

// The text of a code, unframed and unterminated, into text (MESSAGE_TEXT_MAX
// bytes). "PV" codes give "Process variable XXXX not present"; "ZMEXIT" gives
// the exit text; a code the file lacks, or no file, gives the code itself; an
// I/O error gives the I/O library's status code; "UFANEX" is followed by ": "
// and the name of the file that the I/O library last failed to find.
void message_lookup(const char* code, char* text, int16_t* length);

// message_lookup, then for "UIVUND" a blank and the undefined variable's name.
void message_text(const char* code, char* text, int16_t* length);

// When msgcode is "UIVUND", appends a blank and the undefined variable's name
// to the zero-terminated text, which must hold MESSAGE_TEXT_MAX bytes.
void message_append_undefined_name(char* text);

// Services of the execution levels and of the menu subsystem that the report
// calls. Each subsystem sets its entries when it starts; an entry that is not
// set means its subsystem holds nothing to act on (no level above 0 can be
// pushed, no structure trapped, no menu opened without it).
struct zreport_hooks {
    void (*level_unwind_all)(uint8_t all, uint8_t check_blocks, uint8_t menu_cleanup);
    void (*error_recover)(int16_t level, uint8_t replay);
    bool (*dimension_error_skippable)(const char* code6);
    void (*lpvar_workspace_switch)(int mode);
    void (*traceback_show)(const char* code6);
    void (*menu_pending_exit_clear)();
};
extern zreport_hooks report_hooks;

// The depth of the caller of a nested command loop (a library function
// running inside an expression), 0 when none runs: the report neither
// searches the traps of the levels at or below it nor unwinds them, so a
// failing routine ends only its own levels and leaves its code to the caller.
extern int16_t report_floor;

// Rings the bell and writes the code's message text as one console line,
// copied to the log.
void message_display(const char* code6);
// Writes the command text from its first to its last non-blank character and,
// when the column lies inside it, a line with "^" under the column.
void command_display(int16_t column);

// Records where the error now in msgcode was found when it was found while a
// level was left (a block left open, a label not found at the end of a
// command file): the current level's source, the line given, and the files
// that read it. The report of that code keeps this place instead of the
// place of the level it runs at, which is the caller's after the pop.
void error_place_pin(int line);

// The report after a step, called when msgcode or deferred_code is set. With
// code_out the final code is copied there and nothing is shown.
void message_report(int16_t column, char* code_out, uint8_t replay);

// Evaluates a real expression text. On success the message is empty and the
// value is returned; on error the message holds the code's text (zero-
// terminated, MESSAGE_TEXT_MAX bytes), msgcode is cleared and 0.0 returned.
float expr_eval_text(const char* expression, char* message);

// Evaluates a text expression: 0 with the text in result (zero-terminated,
// TEXT_AREA_LEN + 1 bytes), or 1 with the message as expr_eval_text gives it.
int32_t text_eval(const char* expression, char* result, char* message);

// Runs compiled expression bytes (1..1024) from the immediate-code pages and
// returns value 1 of the value stack; length 0 gives 0.0. The value top is 0
// afterwards and the code writer is where it was.
float icode_eval_bytes(const uint8_t* code, int16_t length);
