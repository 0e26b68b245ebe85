// I-code executor: runs compiled design-language code, from the in-memory
// pages of a statement compiled at once or from a stored routine read through
// the block cache, until a command operation (then `command` is set for the
// dispatcher) or the end of the code. Also compile-and-run of one statement,
// the label lookup of compiled routines and the expression entries of the API.

#pragma once

#include <cstdint>

#include "kernel/lang/compile_entry.h"
#include "kernel/core/varname.h"

struct zdoc_tag;
struct zview_tag;

// Execution context handed to the operation routines.
struct zexeccontext {
    uint8_t file;          // file code of the code; 0 for in-memory code
    int32_t* position;     // code position of the current instruction (in out)
    int16_t page;          // page holding the current instruction
    uint8_t stop;          // set: leave the loop after this operation
    int16_t length;        // length of the current instruction; a jump sets 0
    int16_t operand;       // page position (from 1) of the first operand byte
    int16_t mode;          // operation mode of the variable operations
    int16_t var_index;     // variable index of the variable operations
};


// Runs code. file 0 with page 52..64 runs in-memory code from that page; a
// file code with page 0 runs the stored routine whose part table is at the
// block position `routine`. position is the first instruction (0: the
// routine's start) and is advanced past each executed instruction.
void icode_execute(uint8_t file, int32_t routine, int32_t* position, int16_t page);

// Compiles `cmdtext` as a statement of the kind into the in-memory pages,
// appends the end operation and runs it; done is set when a command remains
// to be dispatched. The writer position is restored afterwards.
void command_compile_run(int32_t kind, uint8_t dispatch, uint8_t* done);
// Whether the compile of the current statement substitutes brackets, as
// command_compile_run decides it.
bool statement_brackets(uint8_t dispatch, int32_t command);
// The run half of command_compile_run, once the statement's code is in the
// pages past the writer state `kept` (the writer now past its end); kept
// code put back gives its decoded steps (fast), which run it when they can.
struct zicodewriter;
struct zfastcode;
void compiled_statement_run(const zicodewriter& kept, uint8_t* done, const zfastcode* fast);
// The same for kept code put back by a held run without its writer state
// (run.after): the writer still stands before the code (see
// stmt_cache_replay_fitting). The code's decoded steps run it when they can.
struct zfittingrun;
void fitting_statement_run(const zfittingrun& run, uint8_t* done);

// Code position of the label in the routine; 0 when it has none.
void label_position(int16_t label, uint8_t file, int32_t routine, int32_t* position);

// Pushes the value or text of a variable of the document named for variable
// access, reading its workspace file when no such document is open.
void external_variable_read(const zvarname* name);

// Copies a variable to a variable (the last two statement names: source, target).
void variable_copy();

// Expression entries of the API: 1 with the result, or 0 (the current
// document and view cleared, the text left in the source line). The text
// result buffer holds 4097 bytes.
int32_t expr_eval_real_doc(zdoc_tag* doc, zview_tag* view, const char* text, float* value);
int32_t expr_eval_text_doc(zdoc_tag* doc, zview_tag* view, const char* text, char* result);
// The message code with which the last of those entries that failed
// stopped (they clear it before they return), six characters into code6;
// blanks while none failed.
void expr_eval_failure_get(char* code6);

// After an error in a stored routine: sets `command` to the command the
// failing instruction belongs to.
void error_command_find(int32_t* position);

// Decodes the operation at a page position: the first byte, or for 221..225
// the two-byte token.
int icode_operation_at(int page, int pos);

// The builtins the executor runs: a builtin by number (0..317), and the
// system variables pushed by number as numbers or texts. Filled by
// kernel/builtins (builtin_hooks_install, from kernel_hooks_install).
struct zbuiltin_hooks {
    void (*dispatch)(int32_t number);
    void (*sysvar_number_push)(int n);
    void (*sysvar_text_push)(int n);
};
extern zbuiltin_hooks builtin_hooks;

struct zkeptlink;
struct act_record;

// The menu subsystem's part in running statements: a menu operation begun
// and ended around a menu statement, compiled expressions of menu texts
// evaluated, layout-variable constants pushed, the texts of structured
// commands (IF, ENDIF and the others) and the trace echo that the fetch
// shows, a menu entry unwound with its level, and the column chosen in the
// open menu (1 without one). Filled by kernel/menus (exec_menu_hooks_install,
// from menu_hooks_install).
struct zexec_menu_hooks {
    void (*op_begin)(zexeccontext* ctx);
    void (*op_end)(zexeccontext* ctx);
    float (*eval_real)(const uint8_t* code, int length);
    int (*eval_text)(const uint8_t* code, int length, char* text, int room);
    void (*lpvar_constant_push)(int index, bool text);
    void (*structured_text)(uint8_t* done);
    void (*if_text)(const zkeptlink* link);
    void (*endif_text)(uint8_t* done);
    void (*trace_echo)();
    void (*entry_unwound)(const act_record* entry);
    int (*chosen_col)();
};
extern zexec_menu_hooks exec_menu_hooks;
