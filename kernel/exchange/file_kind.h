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

// The kind of a 3D-model file from its extension (30 to 64), or 0; a name
// ending in ".prt" or ".asm" and a version number (".prt.12") is 43.
int file_3d_model_kind(const char* name);
// The format name of an import kind ("DXF", "EPSF", ...), empty for kinds
// without one.
const char* import_format_name(int kind);
// The kind of a format name (upper-cased, at most 19 characters), or -1.
int import_format_code(const char* name);
// The prefix of the named variables of an import kind ("DXF.", "ELC.", ...),
// empty for kinds without one.
const char* import_var_prefix(int kind);
// How many attribute columns the import tuning compares for the kind.
int import_match_columns(int kind);
