// DXF line input: the line readers of the DXF reader, which the export
// layer-table reader uses too, the group-pair reader every part of the DXF
// reader reads through, the searches that pass over pairs, and the small text
// helpers for names and fixed-column fields.

#pragma once

#include <cstdint>

struct iostat;

constexpr int DXF_LINE_BUF = 512;
constexpr unsigned int DXF_CP_UTF8 = 65001;   // the encoding of R2007 and later drawings   // text buffer of a line: at most 511 characters and NUL

// How the input of the running read ended: the pair 0/EOF seen, the end of
// the input reached, and the I/O library's code of a read that failed (the
// first one; empty while none failed). A failed read ends the input as its
// end does, so that every reader stops, and is told apart here.
struct zdxfinput {
    bool eof_mark;
    bool ended;
    char failure[7];
    // How the drawing's texts are written: 0 in the design's code page,
    // 65001 UTF-8 (R2007 and later), or the Windows code page of
    // $DWGCODEPAGE. Set by the HEADER section.
    unsigned int codepage;
};
extern zdxfinput dxf_input;
void dxf_input_reset();

// Rewrites a text value of the drawing (at most 511 characters) into the
// design's code page: decodes the drawing's encoding and the escapes
// \U+hhhh; a character that the design's code page has no byte for is
// written as the escape \U+hhhh, so nothing is lost.
void dxf_text_decode(char* text);
// Writes the design's byte of a code point, or its escape \U+hhhh, to out
// (at least 10 bytes); gives the number of bytes, without a terminator.
int dxf_code_point_put(unsigned int code, char* out);

// One line of the channel into text (DXF_LINE_BUF bytes); a line that goes on
// is joined and cut at 511 characters. Empty and all-blank lines are skipped.
// The number of characters, or -1 (and an empty text) at the end of the input.
int dxf_file_line_read(iostat* channel, char* text);
// The same without skipping: an empty line gives an empty text and 0.
int dxf_file_line_read_raw(iostat* channel, char* text);
// Removes trailing blanks in place; gives the same text.
char* dxf_trim_blanks(char* text);

// One group pair: the code, and its value as text, real or integer by the code.
struct zdxfpair {
    int32_t code;
    char text[DXF_LINE_BUF];
    float real;
    int32_t integer;
    uint8_t bad;          // a real value that is not a finite float
};

enum : int { DXF_VALUE_TEXT = 0, DXF_VALUE_REAL = 1, DXF_VALUE_INT = 2 };
// The kind of value a group code carries.
int dxf_code_kind(int code);

// Reads one group pair. A code line holding a period is taken as a stray
// value and the next line is read as the code. The result is the code, or -1
// at the end of the input and for the pair 0/"EOF", which ends a drawing.
// A real that does not scan is -1.0; one out of float range marks the pair
// bad. An integer that does not scan or leaves 32 bits is -1.
int dxf_pair_read(iostat* channel, zdxfpair* pair);

// Reads up to a pair 0/"SECTION" followed by a pair of code 2 and copies the
// section name (DXF_LINE_BUF); false at the end of the input.
bool dxf_next_section(iostat* channel, char* name);
// Reads up to a pair 0/"TABLE" (the table name of the pair after it goes to
// name) or 0/"ENDSEC" (name "ENDSEC"). "ERROR!" in code6 and false when the
// pair after TABLE has another code than 2 or the input ends.
bool dxf_next_table(iostat* channel, char* name, char* code6);
// Reads up to the next pair of code 0 and copies its value (the next entity's
// name). "ZZSTOP" on the interrupt flag, "ERROR!" at the end of the input
// (then false and an empty name).
bool dxf_skip_to_entity(iostat* channel, char* name, char* code6);
// Reads up to the pair 0/"BLOCK"; "ERROR!" and false at the end of the input.
bool dxf_skip_to_block(iostat* channel, char* code6);

// Appends blanks up to width and ends the text there; a longer text is left
// as it is.
void dxf_field_pad(char* text, int width);
// Copies a name leaving out every "#", "&", "*", "@", "\" and "^".
void dxf_name_clean(const char* source, char* destination);
// Appends the decimal digits of n (n at least 1).
void dxf_int_append(char* text, int n);
// True for an empty text or one of blanks only.
bool dxf_blank_text(const char* text);
// Copies at most cap - 1 bytes and ends the copy.
void dxf_text_copy(char* destination, const char* source, int cap);
