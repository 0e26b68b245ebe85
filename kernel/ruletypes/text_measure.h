// Text measuring: the width and height of texts in a loaded font or in the
// built-in font (one unit of size per character), with the markup that the
// drawing understands ({NL} line ends, brace symbols and stacked fractions),
// and the measure of whole text items with their expansion. Texts keep their
// measure so that boxes, picking and layout never need to open a font.

#pragma once

#include <cstdint>

#include "kernel/model/upper_calls.h"

struct zdoc_tag;
struct zfontdata;
struct zplottext;

// Line pitch and height constants of a measured text, in units of its size.
constexpr float TEXT_LINE_PITCH = 1.5f;
constexpr float TEXT_HEIGHT_EXTRA = 0.2f;
constexpr float TEXT_ALLOWANCE_FONT = 0.53f;      // added to every line with a font
constexpr float TEXT_ALLOWANCE_BUILTIN = 0.41f;   // with the built-in font
constexpr float TEXT_SYMBOL_RAISE = 1.0466667f;   // first line holds a symbol
constexpr float TEXT_FRACTION_RAISE = 1.204f;     // first line ends in a fraction (dimensions)

// Symbol kinds that text_line_measure returns.
enum : int {
    TEXT_PLAIN = 0,
    TEXT_SYMBOL = 1,
    TEXT_FRACTION = 2,
};

// Width of a one-character brace group whose "{" stands at open and whose
// "}" ends before after_close: 0.33 for o or O, 0.5 for r or R, 1.2 for the
// diameter sign (byte 0xD8); *is_symbol false (and 0) for anything else.
float text_symbol_width(const char* text, int open, int after_close, bool* is_symbol);
// Width in character units of the fraction group between the braces at open
// and close ({3-1/2}, {1/4}); 0 and *is_fraction false when the group is no
// fraction. The positions of the separator ("-" or "+", -1 without one) and
// of the slash are handed out for the drawing.
float text_fraction_width(const char* text, int open, int close, bool* is_fraction, int* sep_pos, int* slash_pos);

// Width of the characters start..end-1 as one line at *size (font null: the
// built-in font); returns TEXT_PLAIN, or the kind of the last brace group
// measured (TEXT_SYMBOL or TEXT_FRACTION).
int text_line_measure(zfontdata* font, float spacing, const char* text, int start, int end, const float* size,
                      float* width);
// Widest line and total height of a text whose lines end at {NL}. With
// fractions on, a first line ending in a fraction raises the height more.
void text_measure_lines(zfontdata* font, float spacing, const char* text, int length, const float* size,
                        bool fractions, float* width, float* height);
// text_measure_lines with fractions off: the measure other code calls.
void text_measure(zfontdata* font, float spacing, const char* text, int length, const float* size, float* width,
                  float* height);

// Measures a text item in the font of its code (the built-in font when the
// document has no such font) into its width and height, with its expansion.
// Does nothing while a workspace block file is open.
void plottext_measure(zdoc_tag* doc, zplottext* text);
// The same in the given font; the first only when the font is not null, the
// second always (null meaning the built-in font).
void plottext_measure_opt_font(zfontdata* font, zplottext* text);
void plottext_measure_font(zfontdata* font, zplottext* text);
// Widens the measured width by the expansion factor, leaving the fixed
// allowance of 0.53 x size unscaled.
void plottext_apply_expand(zplottext* text);

// Moves a text to the built-in font (code 0) at a size that keeps its
// visual width, and measures it again. A code without a font entry only
// becomes 0.
void text_to_default_font(zdoc_tag* doc, zplottext* text);
