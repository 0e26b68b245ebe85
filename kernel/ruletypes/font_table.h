// The font table of a document: the entries `TYPES.F<n>.` (code, face name,
// font file or TrueType style name) held as record variables and cached as a
// list of `zfontentry` records, the lookups by code and by name that bind an
// entry to its loaded font, the default font and the font options of commands.
// A code that no entry has stands for the built-in font (no outline data).

#pragma once

#include <cstdint>

#include "kernel/ruletypes/ruletype_table.h"

struct zdoc_tag;
struct zfontdata;

constexpr int16_t FONT_CODE_FIRST = 41;     // code of a document's first font
constexpr int16_t FONT_CODE_MISSING = 20;   // handed out for a font without data
constexpr int16_t FONT_CODE_REBUILD = 32767;  // no entry has it: forces a rebuild

// The loaded font of the entry with that code, building the table first when
// the document has none; null when no entry has the code or the font cannot
// be loaded. Leaves no message code.
zfontdata* font_get_by_code(zdoc_tag* doc, int16_t code);
// Sets the export number of every loaded font to 0.
void font_numbers_clear();
// Finds the entry of a font, adding it when missing (true when added). The
// out entry is the table's entry, bound to its font; null for "NONE".
bool font_find_or_add(zdoc_tag* doc, const char* file_name, const char* face_name, zfontentry** out);
// Null for an empty face name; otherwise the font found or added, its code
// field set to the entry's code. Out code: that code, or 20 without data.
zfontdata* font_data_by_name(zdoc_tag* doc, const char* file_name, const char* face_name, int16_t* code);
// Reads the TYPES.F<n>. variables into a fresh list (not attached).
zfontentry* font_table_build(zdoc_tag* doc);
// Gives the table back and builds it again from the variables.
void font_table_reload(zdoc_tag* doc);
// Writes the entry's members into TYPES.F<n>. (n modulo 1000); stops at the
// first failure and leaves its message code.
void font_entry_write(zdoc_tag* doc, int n, const zfontentry* entry);
// The default font of the display format (face "Helvetica", file "HELVET.FT"
// at start-up); out code its entry's code, or 20 and null.
zfontdata* font_current_data(zdoc_tag* doc, int16_t* code);
// As above; a default font in style "TTF R" is looked up in "TTF I".
zfontdata* font_current_italic_data(zdoc_tag* doc, int16_t* code);
// The face name of a loaded font and its TrueType style name ("" for a
// stroke font); without font data "Tessoran" and "". Buffers of 52 and 8 bytes.
void font_names_get(const zfontdata* font, char* face_name, char* style_name);
// The font of the current command from its FONt, TYPe and FSTYLE options;
// code is the initial value and the result.
zfontdata* font_style_from_options(zdoc_tag* doc, int16_t* code);
