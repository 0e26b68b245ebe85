// Encoded record lines of die-data files: groups of five printable
// characters each stand for one 30-bit word, found through a weight table
// chosen by the line number; a word stands for four printable characters or
// for eight characters of a number text. The decoder keeps its progress
// through the last line in record_decode.

#pragma once

#include <cstdint>

constexpr int RECORD_GROUP = 5;
constexpr int RECORD_WORD_BITS = 30;

// The decoder's progress through the last line: characters written and read
// (-1 before any line), the group being read and the first word's characters.
struct zrecorddecode {
    int32_t out;
    int32_t read;
    char group[RECORD_GROUP];
    char first[4];
};
extern zrecorddecode record_decode;
// Puts the progress back to its start (the exporter's state reset does).
void record_decode_reset();

// The decoded form of the line into dest, which holds cap bytes (NUL
// included; the decoded text needs at most 8 characters for each group of 5).
// Line 1 is copied unchanged. "UITBUF" (and an empty text) when dest is too
// short. Gives dest.
char* record_line_decode(char* dest, int cap, const char* source, int line_number);
// The encoded form of a plain line (the inverse, for our own tests and fuzz
// seeds): mode is the first character of the first word ('0' packs the text
// after its seventh character as eight number characters a group). dest
// holds cap bytes; "UITBUF" when short.
char* record_line_encode(char* dest, int cap, const char* plain, char mode, int line_number);

// The value as the form's characters, most significant first: form 0 eight
// number characters (base 13), form 1 four and form 2 five printable
// characters (base 95). No terminator.
void field_encode(uint32_t value, char* buffer, int form);
// The value of the form's characters.
uint64_t field_decode(const char* chars, int form);

// Keeps the characters 32..126, makes a tab a blank, turns other characters
// into their plain letters where there is one and drops the rest; in place.
void text_to_printable(char* text);
// Fills buffer with n characters from *cursor (blanks past the end of the
// text; the cursor stays at the end). No terminator. Gives the buffer.
char* text_take_field(const char** cursor, char* buffer, int n);
