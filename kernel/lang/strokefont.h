// The built-in stroke font: the printable ASCII characters as chains of
// straight lines and cubic beziers in the font's own coordinates, with the
// horizontal extent of each character kept once computed.
#pragma once

#include <cstdint>

struct zitem;

// Character codes 0..128 index the stroke table: the strokes of code c are
// the bytes from strokefont_index[c] up to strokefont_index[c + 1].
constexpr int STROKEFONT_INDEX_SIZE = 129;
extern const int16_t strokefont_index[STROKEFONT_INDEX_SIZE];
extern const uint8_t strokefont_strokes[];
extern const int strokefont_stroke_bytes;

// The items of a character (accented Latin letters drawn as their plain
// letter) chained in stroke order into *items (null for none), and its least
// and greatest x. Codes outside 33..126 give no items and extents 0.
void strokefont_glyph(int code, zitem** items, float* xmin, float* xmax);

// Forgets the extents computed and the items decoded so far (the
// interpreter's reset).
void strokefont_reset();
