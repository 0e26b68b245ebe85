// Expression evaluation apart from the current statement: compile a text into
// a caller's code buffer, run such code on an in-memory page of its own, and
// evaluate an expression text, all without disturbing the statement that the
// interpreter is compiling or running (its code writer and page stay as they
// were, also after a failure).

#pragma once

#include <cstdint>

// Compiles length bytes of text as a condition (statement kind 326) into code
// (room bytes, at least 80) and gives the code's length. The command text is
// the caller's again afterwards. Codes of the compiler stay set; "UITBUF" when
// the code does not fit.
void selection_compile(const char* text, int length, uint8_t* code, int room, int* code_length);

// True for an empty code (length 0 or less), else when the code's value is
// above 0.
bool selection_true(const uint8_t* code, int length);

// Runs compiled code (1 to 1024 bytes) on the in-memory page after the
// writer's and gives the first value of the value stack; 0 for a length of 0.
// The writer's page, offset and position are restored and the value stack
// emptied whatever the outcome. "EXPLNG" when no page is left, "UITBUF" for
// more than 1024 bytes; codes of the executor stay set.
float code_eval_real(const uint8_t* code, int length);

// The same for a text result: the first text of the text stack is copied into
// text (room bytes, terminated, cut to room - 1) and its length returned; an
// empty text for a length of 0 or on a failure. The text stack is emptied.
int code_eval_text(const uint8_t* code, int length, char* text, int room);

// Evaluates length bytes of text as a real expression with the writer and the
// 1024 bytes of its current page kept aside and put back afterwards. A failure
// gives 0 and leaves no code (as expr_eval_text does); a text of more than
// 4096 bytes gives 0 and "UITBUF".
float eval_isolated(const char* text, int length);

// Compiles and runs positions from..to of text (text[p] is position p, as in
// the command text) as a value statement (kind 328, nothing dispatched); the
// span may lie inside the command text. On success *value is the first value.
// The command text holds the span afterwards. "UITBUF" for a span longer than
// 4096 bytes, "UIDMIS" for an empty one.
void text_range_eval(const char* text, int from, int to, float* value);

// Reads a real expression from length bytes of text at 1-based position start
// (the value reader of GOTo).
inline void value_text_read(const char* text, int start, int length, float* value)
{
    text_range_eval(text, start, start + length - 1, value);
}
