// Font files: stroke fonts are workspace files whose variables hold the size
// constants, advance widths, origins and kerning pairs and whose sections
// ":C<code>" hold the outlines. Opened by their bare name through the search
// directories; kernel/ruletypes reads them through its file hooks.

#pragma once

struct zdoc_tag;
struct zitem;

// True while a workspace file is being read (the reader has one cursor).
bool font_file_busy();
// Reads the font file's variables into the scratch document; leaves the file
// service's code when it cannot ("UIFACC", "UFANEX", "UIFWSP", ...). The
// state of the code writer is kept across a successful read.
void font_file_variables_read(zdoc_tag* scratch, const char* normalised);
// The section ":C<code>" of the font file, from its section item to its
// closing null item, into *out; null when it is missing or incomplete. The
// state of the code writer is kept; the codes met are left for the caller.
void font_file_section_read(zdoc_tag* scratch, const char* normalised, int code, zitem** out);
