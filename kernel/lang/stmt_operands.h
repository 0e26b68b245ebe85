// Statement operand compilers: value lists split at the separator marks,
// variable lists and variables with defaults, line-number lists after a
// section path, and range lists of references or values written with "..",
// in the order in which the runtime consumes the values. The small scanners
// of argument spans and words that the parser shares are here too.

#pragma once

#include <cstdint>

#include "kernel/core/varname.h"

// Range-list part table: at most 799 parts.
constexpr int REFLIST_PARTS_MAX = 799;

struct zreflist_part {
    int16_t start;
    int16_t end;
    int16_t section_start;
    int16_t section_end;
    int16_t section_length;
    int32_t before;   // how the part joins the one before it (1 nothing before)
    int32_t after;    // how it joins the one after it (1 a single value)
};

struct zreflist {
    int16_t start;
    int16_t end;
    int32_t kind;     // 332 references, else an operand type
    int16_t count;
    int16_t section_start;
    int16_t section_end;
    zreflist_part parts[REFLIST_PARTS_MAX + 1];   // numbered from 1
};

// Values of the span: kind 294 each as written, 321 variable names (DV:
// references, else upper-cased texts), 333 file names, other kinds as
// expressions; values with "=" or "?" (and all of MTRY) as upper-cased texts.
void value_list_compile(int start, int end, int kind);
// One NAME or NAME(value) at *position: the value (or the omitted-value
// opcode) is compiled; the name's span and parse are returned.
void var_default_compile(int end, int* position, int* name_start, int* name_end, bool* bracketed,
                         zvarname* name);
// The next one or two tokens of the line as variable references.
void var_pair_compile();
// Variable names of one kind, at most max_count ("UIKNAM" beyond); with a
// maximum of 6 exactly 4 or 6 names.
void var_list_compile(int start, int end, int max_count, int kind);
void lpvaritem_args_compile(int start, int end);
// X or Y and a blank at the start: axis base or base + 1 and the rest as a
// number; otherwise the span as a coordinate and axis -1.
void axis_value_compile(int start, int end, int axis_base, int* axis);
// A section path followed by line elements (numbers and ranges).
void lineref_list_compile(int start, int end);
// The same list as item references, one per line element, laid out like the
// references of a range list (two values each; the path as evaluated and as
// written for every end). Returns the span of the section path.
void lineref_refs_compile(int start, int end, int* path_first, int* path_last);

void range_marks(zreflist* list);
void reflist_split(zreflist* list);
void reflist_share_sections(zreflist* list);
void reflist_compile(zreflist* list);
bool range_after_check(zreflist* list, int index);
bool range_before_check(zreflist* list, int index);

// A line number given as a value: x 100, to the nearest integer, clamped to
// +-30000 (a value that is not a number gives 0).
int16_t line_hundredths_clamped(double value);

// Object references of ITEMREF and ENDPT recorded in analysis mode.
void objref_record(int keyword, int start, int end);
// ":O<number>" or "S:" at text[*position] (0-based, zero-terminated text);
// the position moves past it and number is set (0 for "S:").
bool objref_parse(const char* text, int* position, int* number);

// The next token of the line as an input device: KEYboard 0, CURsor 1,
// STYlus 2, DIGitiser 3. "UIKNAM" for another word, "UIDMIS" for none.
void input_device_read(int* device);

// The next argument after blanks and commas, up to the first blank, control
// character or comma outside parentheses.
void arg_span_next(int start, int end, int* arg_start, int* arg_end);
// The end of the argument at start; paren is the first "(" at depth 0, or
// -1 when a ")" is unmatched (0 when there is none).
int arg_span_end(int start, int end, int* paren);
void token_span_at(int position, int* start, int* end);
int span_word_count(int start, int end);
bool span_has_text(int start, int end);
bool span_strip_parens(int* start, int* end);

// Analysis records of the line-number lists and object references of a
// stored command line.
constexpr int ANALYSIS_LINES_MAX = 100;
constexpr int OBJTAB_MAX = 30;
struct zline_analysis {
    int32_t count;
    int16_t low[ANALYSIS_LINES_MAX];
    int16_t high[ANALYSIS_LINES_MAX];
    // Object references of reference lists: number, start, end, first and
    // last value index.
    int32_t objects;
    int16_t obj_number[OBJTAB_MAX];
    int16_t obj_start[OBJTAB_MAX];
    int16_t obj_end[OBJTAB_MAX];
    int16_t obj_first[OBJTAB_MAX];
    int16_t obj_last[OBJTAB_MAX];
    // Object reference of the last ITEMREF / ENDPT argument.
    int32_t ref_keyword;
    int32_t ref_number;
    int16_t ref_start;
    int16_t ref_end;
};
extern zline_analysis line_analysis;
void line_analysis_reset();
// Appends a line range (x 100) to the line record; "UILSPA" when it is full.
void line_analysis_add(int16_t low, int16_t high);
