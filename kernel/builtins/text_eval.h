// Builtin support services on expression texts: a text compiled as an
// expression of the design language and evaluated, for the callers that
// accept a number or a formula in a text (range bounds of filters, menus and
// forms), and the count of a variable's uses in a command or expression text.
#pragma once

// 1 with the value when the text evaluates as a real expression, else 0;
// the message code is blank afterwards in both cases.
int text_value_try(const char* text, float* value);

// The number of references to the variable named by name that a parse of the
// text meets: mode 272 parses the text as a command (command word and
// options), mode 271 as an expression (a number, else a text, else a
// condition). Nothing runs and the I-code writer and the command text are
// left as they were. -1 when the name or the text does not parse; the
// message code is then cleared unless keep_error is set.
int var_use_count(bool keep_error, int mode, const char* name, const char* text);

// Replaces every use of the variable in the expression text (length bytes,
// room for capacity) by the replacement, from the last use to the first:
// 1 when done, 2 when the text does not parse or would pass its room or the
// command text (the code cleared unless keep_error is set; "UITBUF" then).
int expression_var_replace(bool keep_error, const char* name, char* text, int* length, int capacity,
                           const char* replacement);

// The value of positions from..to of text as a real expression; the command
// text and the error column stay as they were, and any failure is cleared
// and gives 0.
float expr_text_eval_keep(const char* text, int from, int to);

// Parses the zero-terminated command line (command word and options)
// without running it; the I-code writer keeps its position. 1 when it
// parses; else 0 with the failure's message text in buffer (size bytes,
// zero-terminated, cut to fit) and its length, and the code cleared.
int cmdline_check(const char* text, char* buffer, int size, int* length);
