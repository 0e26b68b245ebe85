// Stored command lines of a workspace file: the document's stored commands
// (part 17: a kind byte, a big-endian u16 length and the text per line) and
// its standard-design use lines (part 20: length and text), written as byte
// streams that run on across block boundaries, and read back line by line.
// Older save modes get some command texts rewritten for the older release.

#pragma once

#include <cstdint>

#include "kernel/model/upper_calls.h"
#include "kernel/files/block_access.h"


// Writing: begin notes where the part starts, end marks it in the part table.
void cmdpart_begin(zwsfile* ws);
void usepart_begin(zwsfile* ws);
// Writes one line (empty lines are not stored; longer lines are cut to 4095).
void cmdline_write(zwsfile* ws, int kind, const char* text);
void useline_write(zwsfile* ws, const char* text);
void cmdpart_end(zwsfile* ws);
void usepart_end(zwsfile* ws);
// The kind a line of the command history is stored with: a kind 2 met while no
// group is open is stored as 3, a kind 4 as 1; kinds 1 and 3 (also recoded
// ones) open a group, 2 and 3 close it.
int cmdline_kind_adjust(int kind, bool* group_open);
// Rewrites of save modes 1 to 4 and 1 to 6 (text holds CMDLINE_MAX + 1 bytes).
void cmdline_downgrade_size(char* text);
void cmdline_downgrade_horiz(char* text);

// Reading: seek gives 0 for an absent or empty part (no code), else 1 with the
// cursor at its first line. read gives 0 at the end of the part (or at a kind
// byte of 0), else the kind 1 to 4 (use lines: 1) with the text zero-terminated
// (text holds CMDLINE_MAX + 1 bytes; a longer stored line is cut). "UIFWSP"
// for a line that runs past the end of its part or a kind above 4.
int cmdpart_seek(zwsfile* ws);
int usepart_seek(zwsfile* ws);
int cmdline_read(zwsfile* ws, char* text);
int useline_read(zwsfile* ws, char* text);
