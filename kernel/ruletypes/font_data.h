// Loaded fonts: the process-wide list of fonts that texts are measured and
// drawn with. A stroke font is read from a font file (a workspace block file
// whose variables hold the size constants, advance widths, origins and
// kerning pairs, and whose sections ":C<code>" hold the outlines); a
// TrueType face gets its widths and outlines from the GDI stand-in. Outlines
// are read on first use and cached per font; a few metrics measured on the
// font's own outlines serve the layout of fractions and symbols.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/model/font_record.h"

struct zitem;

// The loaded font of that file name (and, for a TrueType style name, face
// name): found in the list or loaded and appended. Null when the font cannot
// be loaded; never leaves a message code.
zfontdata* font_data_load(const char* file_name, const char* face_name);
// A cleared font with the defaults of an unmeasured font.
zfontdata* font_data_new();
// Frees a list of fonts with their cached outlines.
void font_data_list_free(zfontdata* list);
// Frees the process-wide list of loaded fonts (documents freed, released or cleared).
void font_data_release_all();
// The head of the process-wide list (tests and the export of the font list).
zfontdata* font_data_list_head();
// Sets the code of every loaded font to 0.
void font_data_codes_clear();

// The outline of the character at the start of text (one byte, or two for a
// double-byte character) as an item stream beginning with its section item;
// null when the font has none. Single-byte outlines stay in the font's cache
// (the caller must not free them); a double-byte outline of a TrueType face
// is made for this call and belongs to the caller (*owned set true).
void glyph_outline_get(const char* text, zfontdata* font, zitem** out, bool* owned = nullptr);
void glyph_outline_of_char(unsigned char c, zfontdata* font, zitem** out);
// Reads the section ":C<code>" of a stroke font's file; null when missing.
void glyph_outline_read(int code, zfontdata* font, zitem** out);

// Advance of the first character when the second follows, at text size.
float char_pair_advance(zfontdata* font, const char* first, const char* second, float size);
// Width of the characters start..end-1 (0-based) at the given size with the
// extra character spacing (a fraction of the size).
float text_range_width(zfontdata* font, float spacing, const char* text, int start, int end, float size);

// Derived metrics, each measured at most once per font.
void font_slant_measure(zfontdata* font);
void font_metrics_measure(zfontdata* font);

// Measuring steps (exposed for tests).
void glyph_stroke_angle(const zitem* outline, float* angle);
bool glyph_width_at_height(const zitem* outline, float fraction, float box[4], float* left, float* right);
