// Format words and expression-node access: the format word after the ":"
// operator (X:8:3, a number shown with width 8 and 3 decimals) is read here,
// and the expression-text builders of the builtins take a node's token, its
// source text and its arguments apart through expr_node_decompose.

#pragma once

#include "kernel/lang/expr_compiler.h"

// A format word read by numfmt_spec_parse. A span start of 0 means the value
// is a plain integer; otherwise the span (the inside of a bracket) is an
// expression to be compiled.
struct znumfmt_spec {
    int width_start;
    int width_end;
    int width;        // default 1
    int dec_start;
    int dec_end;
    int decimals;     // 99 while unset
    char letter;      // D, F, Q, f, q, "." or the backquote
};

// Reads the format word start..end of the command text (backwards from its
// last character). textwid: the word gives the width of a text (TEXTWID).
void numfmt_spec_parse(int start, int end, bool textwid, znumfmt_spec* spec);
// Reads one number of a format word: a "." at its end is removed and
// reported in *dot; an integer sets *value and *start to 0; a part that is no
// integer but begins with "[" is narrowed to the bracket's inside (the code
// is cleared); otherwise the parser's code stays.
void numfmt_int_part(int* start, int* end, int* value, bool* dot);

// Compiles a format word into the number-format code it gives (through the
// number-format emitter of the argument forms): a constant, with a bracketed
// width or count of decimals combined at run time; "UIDVAL" out of range.
void format_word_compile(int start, int end, bool textwid);

// Tokens that expr_node_decompose gives for typed operands.
enum : int {
    DECOMP_TEXT = 20000,     // text literal, system text
    DECOMP_STRING = 20001,   // the STRing builtin
    DECOMP_NUMBER = 20002,   // number or format word
    DECOMP_NUMVAR = 20003,   // numeric variable
    DECOMP_TEXTVAR = 20004,  // text variable
};
constexpr int DECOMP_TEXT_MAX = 4097;   // room of the text buffer, terminator included

// Takes a node apart: its I-code token (or one of the DECOMP_ codes, or
// kind - 323 for the other typed operands), its source text (zero-terminated,
// at most DECOMP_TEXT_MAX - 1 characters) and its arguments (at most
// args_room are stored). Returns the argument count. A ":" node is rewritten
// into a NUMTEXT call with four arguments.
int expr_node_decompose(expr_node* node, int* token, char* text, expr_node** args, int args_room);
