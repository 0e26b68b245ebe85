// Console output and trace: every text the kernel shows is appended to the
// one console line of `zstate` and written out when it is ended or holds more
// than 80 bytes: through the I/O library when the current stream is a file,
// to standard output when it is the console device, else to the console
// device when the host has asked for it, or nowhere.
// The trace echo of commands and assignments and the small console input
// routines of the step and yes/no prompts live here too.

#pragma once

#include <cstdint>

#include "kernel/core/varname.h"

// Bytes with a meaning in the console line.
constexpr uint8_t CONSOLE_EOL = 3;        // end of line
constexpr uint8_t CONSOLE_BELL = 7;
constexpr uint8_t CONSOLE_LOG_START = 145;
constexpr uint8_t CONSOLE_SCREEN_ROW1 = 146;
constexpr uint8_t CONSOLE_FLUSH_NOW = 147;
constexpr uint8_t CONSOLE_CURSOR = 148;   // followed by row + 8 and column + 8

// Hook: the text screen's current row, its height and the clearing of its
// windows. Filled by kernel/menus (menu_hooks_install, from
// kernel_hooks_install); unset in a state made without the start-up, which
// means there is no screen.
struct zconsole_screen_hooks {
    void (*row_set)(int row);
    int (*row_get)();
    void (*windows_clear)();
    int (*height_get)();
};
extern zconsole_screen_hooks console_screen_hooks;

// ---- Output: each appends to the console line; none fails or sets a code.
void console_write_char(uint8_t byte);
void console_write_text(const char* text);
void console_write_bytes(const char* bytes, int len);
// The bytes of a text the design holds (an item's text, a name): every byte is
// a character, never one of the marker bytes above, so that a listing shows
// the characters 0x80 to 0x9F of the code page ("€", "“") as they are. Bytes
// below 32 and 127 are still dropped on standard output.
void console_write_design_text(const char* bytes, int len);
// A 260-byte field up to its first NUL, stepping by whole multibyte characters.
void console_write_text260(const char* field);
// The text, an end of line, and the line written out.
void console_write_line(const char* text);
void console_end_line();
// The number in the plain decimal format.
void console_write_number(float value, int width, int decimals);
// The number in the display format of the unit system: the inch format of
// zdispfmt when the unit factor is above 10, else the metric one.
void console_write_real_fmt(float value, int width, float unit_factor);
// " BIG" for values of 1e10 or more, else the display format with width 1.
void console_write_real(float value, float unit_factor);
void console_write_varname(const zvarname* name);
// The typed form of a text: printable runs in quotes, control bytes by name.
void console_write_text_value(const char* bytes, int len);
// One packed name part, padded with blanks to 8 characters when pad is set.
void console_write_varpart(int32_t key, bool pad);
// A 10-character blank-padded name without its blanks.
void console_write_name(const char* name10);
// ":" for a name beginning with a blank, else as console_write_name.
void console_write_name_root(const char* name10);
void console_write_cursor(int row, int column);
void console_flush_line();
void console_flush();
// The host's console: when on, a line goes to the console device (standard
// output) whenever no other stream is active, that is outside an OUTput
// redirection and, for the log, without a log file. Off by default (such a
// line goes nowhere). Turning it off writes out what the line holds first.
void console_device_set(bool on);
void console_home();
void console_screen_clear();

// ---- Channel selection (one level deep).
void console_select_log();
void console_select_saved();
void console_copy_to_log();
// Clears the six trace flags; closes and frees the log channel when open.
void trace_close();

// ---- Input. Keys come from the type-ahead buffer, else from the key-input
// hook, which in the library gives no key (0).
void console_read_char(uint8_t* key);
void console_read_line(int maximum, char* buffer, int* length);
void console_read_reply(int maximum, char* buffer, int* length);
// Reads a reply line; true when its first non-blank character is Y or y (no
// key, as in the library without a host, answers no).
bool console_ask_yes_no();
// Puts keys into the type-ahead buffer (for a host that feeds keys).
void console_type_ahead(const char* keys, int len);

// ---- Trace.
void trace_command_line();
void trace_prompt();
bool trace_var_selected(const zvarname* name);
// Echoes an assignment on the log when the variable is traced: at a nested
// level of a compiled or in-memory source the line prefix and the command
// word (kind 0 "SET ", 1 "DSET ", 2 "ISET ", n "ISET(" the level's current
// record n ") "), then the name, "=", "FILE " and the file name when the
// command names one, and the value.
void trace_assignment(const zvarname* name, int kind);
// True while an assignment may be echoed (the variable trace or the command
// trace is on): the in-place steps of the executor then leave variable sets
// to the general step, which echoes them.
bool trace_sets_on();
void trace_line_prefix();
