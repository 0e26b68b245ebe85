// Import kinds: the kind of a 3D-model file from its extension, and the format
// names, variable prefixes and tuning columns of the import kinds. The kind of
// a file from its first block is kernel/files/file_kind.h's.

#pragma once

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
