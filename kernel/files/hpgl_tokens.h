// HPGL command tokens: the table of the 89 two-character mnemonics and the
// routine that takes the next command of a plot text with its parameter text.
// The file-kind detection scores a block of text by reading it command by
// command; the HPGL import interprets the commands.

#pragma once

constexpr int HPGL_MNEMONICS = 89;
constexpr int HPGL_PARAM_MAX = 255;   // parameter or label characters kept
constexpr int HPGL_ESC = 0;           // ESC "." sequence
constexpr int HPGL_LB = 41;           // label

// The mnemonic number of the two characters at text (compared ignoring
// case), or -1; -1 also when fewer than two characters are left.
int hpgl_mnemonic_lookup(const char* text);

// Takes the next command at *cursor (a zero-terminated text) and moves the
// cursor past it. Gives the mnemonic number (0 for an ESC "." sequence, -1
// for two characters that are no mnemonic) and leaves the parameter text
// (commas turned into blanks) or, for LB, the label text up to the label
// terminator in params (room for HPGL_PARAM_MAX + 1). At the end of the text
// it gives -2 with the cursor on the terminating zero.
int hpgl_next_command(const char** cursor, char* params, char terminator);
