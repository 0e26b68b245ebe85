// DXF line input: the line readers of the DXF reader, which the export
// layer-table reader uses too, and the trimming of fixed-column texts.

#pragma once

struct iostat;

constexpr int DXF_LINE_BUF = 512;   // text buffer of a line: at most 511 characters and NUL

// One line of the channel into text (DXF_LINE_BUF bytes); a line that goes on
// is joined and cut at 511 characters. Empty and all-blank lines are skipped.
// The number of characters, or -1 (and an empty text) at the end of the input.
int dxf_file_line_read(iostat* channel, char* text);
// The same without skipping: an empty line gives an empty text and 0.
int dxf_file_line_read_raw(iostat* channel, char* text);
// Removes trailing blanks in place; gives the same text.
char* dxf_trim_blanks(char* text);
