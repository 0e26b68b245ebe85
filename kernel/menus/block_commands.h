// Block commands: the step of the command fetch that runs the structured
// commands of a text source (IF, ELSe, ENDIf, TRY, RECover, ENDTry, the code
// blocks ACTion, ASSist, MINIt and PREACTION with their ends, DEFSUBrout and
// ENDSUBrout, MTITle and ENDMENu), the error recovery that the message report
// asks for (TRY blocks and form action blocks), the test whether a dimension
// error may be skipped, the form-level hooks of level unwinding and the
// command trace.

#pragma once

#include <cstdint>

struct act_record;
struct zexeccontext;

// Control-stack entry kinds beyond the opening commands' numbers.
constexpr int32_t ENTRY_FORM_DONE = 100;  // a finished form
constexpr int32_t ENTRY_FORM_DEF = 221;   // a form being defined
constexpr int32_t ENTRY_FORM_RUN = 239;   // a running form
constexpr int32_t ENTRY_FORM_READ = 278;  // a REAd form

// One structured statement of a text source (the fetch has read it and set
// `command`). *done is set when a command is left for the dispatcher.
void structured_command_text(uint8_t* done);
// The steps of IF and of ENDIf alone, for a caller that has made the checks
// of the dispatch above (the fetch's held run); *done is left as it is. The
// condition runs through argument_compile_run (fetch.h) with link.
struct zkeptlink;
void if_command_text(const zkeptlink* link);
void endif_command_text(uint8_t* done);

// The end-statement check: the innermost entry of the current level must be
// of the opener's kind (PREACTION counts as ACTion); otherwise the mismatch
// code of `command`. After a match the label count comes back from the entry,
// and text after the end statement gives "UIDSUR" at its column.
void structure_check(int32_t opener);

// The error recovery of one execution level, asked by the message report
// while a code is set: an open TRY or form action block that takes the code
// clears it (the code is kept in the saved code of zstate) and arranges where
// reading goes on.
void error_recover(int16_t level, uint8_t replay);

// True when the code is a dimension error ("UILNEX", "UIDZER", "UILARC",
// "UILSHT", "UINPLL") of a measuring command that may be skipped here; then
// "Dimension error skipped" goes on the trace when the command is traced.
bool dimension_error_skippable(const char* code6);

// Writes the echo of the current command on the trace channel when the
// command is traced, followed by the trace prompt when tracing step by step.
void command_trace_echo();
// Appends keyword k (when given and not the positional marker) with its
// values to text (len characters; one blank before all but the first).
void echo_keyword(int k, char* text, int* len);
// Appends every given keyword of group g (1: keywords ending in "s" and ALL,
// FILe, INClude, SECtion; 0: the others) except TO, in table order.
void echo_keyword_group(int g, char* text, int* len);

// True when the level runs compiled code (not a text source).
bool level_runs_code(int level);

// Form positions kept in the innermost control entry.
void form_resume_after();
void form_resume();
void form_end_read();
void form_unwind_pop();

// Hooks of level unwinding: a compiled structure closed by a jump, and all the
// entries of the current level closed after an error or stop; entries of
// forms pop one form level each.
void menu_entry_unwound(const act_record* entry);
void menu_blocks_close();
// A form action level ended (the menu resumes its form).
void form_action_end(bool cont);

// Executor operation 2: the start of a compiled form block.
void menu_op_begin(zexeccontext* ctx);
