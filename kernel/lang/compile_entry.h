// Compile entry points of the front end: a whole statement of the command
// text (`stmt_compile`), an expression handed in as bytes whose code is
// returned apart from the writer (`expr_compile_text`), a span of the command
// text as one typed expression, and the reset of the compile state.

#pragma once

#include <cstdint>

// Compiles the whole command text (positions 1 to cmdlen) as a statement of
// the kind (294 command, 323 text, 326 condition, 328 number, 330 integer)
// and appends the code to the I-code writer. whole is 1 unless the text was
// compiled as an expression; bracketed is set when a "[" outside quotes made
// it a substitution text (only when brackets are allowed). A condition that
// fails with "UIDINV" is compiled again as an integer. Code already emitted
// stays after a failure.
void stmt_compile(int32_t kind, bool brackets_allowed, bool* bracketed, bool* whole);

// Compiles the length bytes of text as a statement of the kind and copies the
// code, followed by opcode 1 and zero-filled to at least 80 bytes, into code
// (room bytes). The writer is left where it was; the command text becomes the
// text (the caller restores it). "UITUSE" for a text holding "[" outside
// quotes (nothing is compiled); "UITBUF" for a text longer than 4,096 bytes or
// code that does not fit into room. The message code of a failed compile
// stays set and the output holds what was compiled.
void expr_compile_text(const char* text, int length, uint8_t* code, int room, int* code_length, int32_t kind);

// Parses start..end of the command text as one expression, checks it against
// the type and emits it, each step only while the message code is blank. The
// nodes stay in use.
void expr_compile_range(int start, int end, int type);
// The same, then every node goes back to the free list whatever the outcome.
void expr_compile_range_release(int start, int end, int type);

// Puts the compile state back to its start: node lists, writer, slot forms,
// compile-time locals, loop variables, the analysis and recording modes.
void frontend_reset();

// Compile-time local variables: while on, declarations of a compiled routine
// are made in its slot tables when it is compiled, not when it runs. The
// statements that must declare at run time switch them off.
struct zcompile_state {
    bool locals_on;
};
extern zcompile_state compile_state;
inline void compile_locals_off() { compile_state.locals_on = false; }

// Statement kinds of the compiler.
constexpr int32_t STMT_COMMAND = 294;
constexpr int32_t STMT_TEXT_EXPR = 323;
constexpr int32_t STMT_CONDITION = 326;
constexpr int32_t STMT_REAL_EXPR = 328;
