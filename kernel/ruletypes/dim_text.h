// Dimension texts: the display text of a dimension (the user's text with the
// formatted value put in at "{V}", the marks of its kind and, for dual units,
// the value in the other unit on a second line), and the small number-format
// and size rules that dimension layout shares. The direction of the dimension
// line and the text's justification are geometry (kernel/geom/dim_geom.h).
#pragma once

#include <cstdint>

#include "kernel/geom/dim_geom.h"

struct zdimitem;
struct zcoord_tag;
struct zdoc_tag;

// Capacity of a display text (the dimension's own text field) and of the
// work buffer of a value text.
constexpr int DIM_DISPLAY_MAX = 132;
constexpr int DIM_VALUE_MAX = 4096;


// The display text into out (room for DIM_DISPLAY_MAX characters, no
// terminator). "UITBUF" when the value does not fit; the text is then built
// without it.
void dim_text_expand(const zdimitem* dim, char* out, int16_t* length);
// The value part alone into out (room for DIM_VALUE_MAX characters):
// "UITBUF" and an empty text for a format width of 129 or more.
void dim_value_text(const zdimitem* dim, char* out, int16_t* length);
// The primary value and the value in the second unit, inch values rounded
// to 1/rounding when the dimension asks for it.
void dim_values(const zdimitem* dim, double* primary, double* second);
// Adds the marks of the dimension's kind to the value text being built
// (capacity cap): "{R}" or "R" for radii, "{o}" for angles, " DIA" or the
// diameter sign for diameters.
void dim_value_affixes(const zdimitem* dim, char* buffer, int16_t* length, int cap);
// Clears the rounding, raises the primary format's decimals to at least 2
// (3 for inch values, those of a dimension in inches or of a document whose
// unit is above 10) and turns fraction letters into "F".
void dim_format_fix_decimals(const zdoc_tag* doc, zdimitem* dim);
// Append at the end, or shift right and insert at the front, of a buffer of
// capacity cap: "UITBUF" and the buffer unchanged when the text would not fit.
void text_append(const char* text, char* buffer, int16_t* length, int cap);
void text_prepend(const char* text, char* buffer, int16_t* length, int cap);

// The size from which arrowheads are made for a text size and head size code.
float dimension_text_scale(float text_size, int head_size);
// Number-format code: letter class x 4096 + width x 16 + decimals, any letter
// other than D F Q . ` f q counting as class 7.
uint16_t numfmt_code(int width, int decimals, char letter);
// The document's number-format letter and decimals for dimension texts:
// "D" with the metric decimals in a millimetre document (unit within 0.005
// of 1), else the inch letter (F, Q or S) with the inch decimals, from the
// dimension settings a host gave; without them "U" and 99 (unset), which
// dim_number_format fills in.
void dim_format_letter(const zdoc_tag* doc, char* letter, int* decimals);
// Fixes a dimension's number format: the letter "U" (unset) takes the
// document's default letter and decimals, else "D" for millimetre documents
// and "Q" for inch ones; decimals 99 (none) become 3, or "D" with 2 for
// millimetre documents and angles. The packed code goes to the dimension.
void dim_number_format(const zdoc_tag* doc, char* letter, int* decimals, zdimitem* dim);
// value := int(value x n + 0.5) / n in double precision; returns the numerator.
int value_round_to(int n, double* value);
