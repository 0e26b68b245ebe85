// Number formats and number parsing: the 16-bit number-format code, the one
// formatter through which every number the kernel shows is written (decimal,
// binary fractions such as 1+3/8, and sixteenths or twentieths after a
// backquote), and the parsers of numbers typed in a command.
#pragma once

#include <cstdint>

// Format classes of a number-format code (bits 12 to 15) and their letters.
enum numfmt_class : int {
    NUMFMT_D = 0,          // "D" and any letter not listed
    NUMFMT_F = 1,          // "F"
    NUMFMT_Q = 2,          // "Q"
    NUMFMT_DOT = 3,        // "."
    NUMFMT_BACKQUOTE = 4,  // the backquote (code 96)
    NUMFMT_F_LOWER = 5,    // "f"
    NUMFMT_Q_LOWER = 6,    // "q"
    NUMFMT_QUOTE = 7,      // "'"
};

// Capacity of an output buffer of the formatter (the command text's length).
constexpr int NUMFMT_BUFFER_MAX = 4096;

// code = class * 4096 + width * 16 + decimals (width 0..255, decimals 0..15).
void numfmt_unpack(uint16_t code, char* letter, int* width, int* decimals);
void numfmt_pack(char letter, int width, int decimals, uint16_t* code);

// Appends value formatted by letter, width and decimals to buffer, which holds
// start characters (buffer[0] is the first; pass cmdtext.data() + 1 for the
// command text); *length receives the new length. A text that would pass 4096
// characters sets "UITBUF", writes nothing and leaves *length at start.
void real_format(double value, char letter, int width, int decimals, char* buffer, int start, int16_t* length);
// The decimal form ("D", "." and every other letter).
void real_format_decimal(double value, char letter, int width, int decimals, char* buffer, int start,
                         int16_t* length);

// The value rounded to twentieths the way the twentieths format shows it
// (eighths become tenths).
double numfmt_round_twentieths(double value);

// Writes a non-negative integer left-aligned into a 7-character blank field
// (no terminator); at most its first 4 digits. A negative value is written as 0.
void int_format_left(int value, char* field);

// Parsers of spans of the command text of zstate (positions first..last,
// 1-based, inclusive). They set "UIDINV", "UIDVAL" or "UIDMIS" and, for the
// backquote and decimal-digit errors, the error column.
void cmdtext_parse_int(int first, int last, int32_t* result);
void cmdtext_parse_decimal(int first, int last, float* result);
void cmdtext_parse_number(int first, int last, float* result);
// The same for positions first..last of another text numbered from 1 (text[p]
// is position p); the command text is left as it is.
void text_parse_number(const char* text, int first, int last, float* result);
// The decimal parser of cmdtext_parse_decimal on positions first..last of
// another text numbered from 1.
void text_parse_decimal(const char* text, int first, int last, float* result);

// The current token (token start and next position of the token state) as an
// integer 0..32767: "UIDMIS" without a token, "UIDSUR" for text after it,
// "UIDVAL" from 32768 on (result not set).
void token_parse_int16(int16_t* result);

// True when text has fewer than 5 characters, all digits (the empty text too).
bool text_is_short_number(const char* text);

// std::strtof of text, with *end set as strtof sets it. A short plain decimal
// ("0.1", "-12.5": at most seven digits, no exponent) is read without the C
// library: its digits and its power of ten are both exact floats, so their
// one division rounds as strtof rounds. Anything else goes to strtof.
float text_to_float(const char* text, char** end);
