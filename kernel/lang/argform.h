// Argument form compilers: the shapes in which positional arguments and
// keyword arguments are written (one value, pairs and lists of values, value
// lists with ranges, texts, variable names, soft-key words, number formats,
// paths of segments, reference-or-value operands). Each works on a region
// start..end of the command text (1-based, inclusive), splits it into values
// at the separator marks of the option parser, emits I-code and reports
// failure through the message code with the column of the offending place.

#pragma once

#include <cstdint>

#include "kernel/core/varname.h"

// ---- Values of a region
// The last position of the value that begins at start: the position before
// the next separator mark at or after start, or end.
int value_end(int start, int end);
// The first non-blank position at or after p (end + 1 when none).
int skip_blanks(int p, int end);
// Where the value after the one ending at value_last begins: past the
// separator after it, past blanks and one separating comma.
int value_after(int value_last, int end);
// Number of values holding a non-blank character.
int value_count(int start, int end);
// The region end without trailing blanks.
int region_trim(int start, int end);

// Compile as kind K: the span as one expression of operand type K.
void kind_compile(int start, int end, int kind);

// ---- Forms
void args_pair_compile(int start, int end, int kind);
void args_triple_compile(int start, int end, int kind);
void args_quad_compile(int start, int end, int kind);
void values_ints_text_compile(int start, int end);
// Coordinates; with expected above 0 the count must match ("UIDMIS" fewer,
// "UIDSUR" more). A value that fails is tried again joined with the next
// value, so that a coordinate may be written x,y.
void value_list_retry_compile(int start, int end, int expected, int* count);
void value_list_count_compile(int start, int end, int kind, int* count);
void range_list_compile(int start, int end, int kind);
void text_arg_compile(int start, int end, bool upper, int max_length);
void text_arg_mark_compile(int start, int end, bool upper);
void text_number_compile(int start, int end);
void rule_end_compile(int start, int end);
void pen_args_compile(int start, int end);
void softkey_word_compile(int start, int end);
void softkey_list_compile(int start, int end);
void axis_letters_compile(int start, int end);
void varref_arg_compile(int start, int end);
void varref_next_compile(int* position, int end, int* counter);
void varname_list_compile(int start, int end);
void get_list_compile(int start, int end);
void with_list_compile(int start, int end);
void assign_list_compile(int start, int end);
void numformat_compile(int start, int end);
// Emits a number-format code: the letter's base plus width x 16 plus the
// decimals; a width or decimals given as a span (start above 0) is compiled
// as a small integer and combined at run time.
void numformat_emit(int width_start, int width_end, int width, int dec_start, int dec_end, int decimals, char letter);
void varformat_compile(int start, int end);
void follow_path_compile(int start, int end);
void refvalue_pair_compile(int start, int end, int* code);
void construct_args_compile(int start, int end);
void distance_args_compile(int start, int end);
void through_args_compile(int start, int end);
void through4_args_compile(int start, int end);
void name5_or_text_compile(int start, int end);
void dictionary_args_compile(int start, int end);

// A variable reference as the statements emit it: opcode 159 by its keys, or
// for a computed (bracketed) name the name's text and opcode 59.
void varref_emit(int start, int end, bool bracketed, const zvarname* name);
