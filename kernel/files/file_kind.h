// File kinds: the `zwsfileformat` value that every file the kernel opens is
// given from its first 1024-byte block (workspaces, page-store workspaces,
// PostScript, DXF, DDES, HPGL, CFF2, ELCEDE, ASHL, PDF, DWG), with the text
// tests that tell the foreign text formats apart.

#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_filekind.h"

constexpr int FILE_KIND_BLOCK = 1024;

// The kind of a file from its first block (FILE_KIND_BLOCK bytes; a shorter
// file's block is zero-filled behind its end). The block may be rewritten in
// place: leading blanks shifted out, byte 1023 set to zero.
int file_sniff_magic(uint8_t* block);

// The text tests, each on a zero-terminated text.
bool dxf_text_sniff(const char* text);
bool cff2_text_sniff(const char* text);
bool elcede_text_sniff(const char* text);
bool hpgl_text_sniff(const char* text);
