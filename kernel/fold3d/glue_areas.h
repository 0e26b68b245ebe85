// Glue areas made from the glue sections of a flat design: the flap outline
// closed from the section's drawn lines, a point inside it, the label of the
// section, and for a strip flap the triangle mesh across it. The fold-model
// build makes them before the faces exist and attaches them afterwards.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zgluearea;

// Longest name text a label section hands out (the buffer holds one more).
constexpr int FOLD_LABEL_NAME_MAX = 131;
// Reads a label section from the names and first items of its sub-sections
// at lines 100 "L<n>" (the label number), 200 "W<hex>" (optional: its value
// and the length of its straight width line), 300 "NAME<n>" (the name
// number and the text of its first item, given unless empty or of type 99),
// 400 "SIDE<n>" (given when its first item is a text not of type 99) and
// 500 "TEXTA" (its text's type and font), stopping at the first part missing
// or misnamed. Every output starts at 0, the name number at 1. Returns 1
// when the TEXTA part was reached.
uint8_t fold_label_read(zitemtree* section, char* name_text, int16_t* text_type, int16_t* text_font,
                        int32_t* name_number, int32_t* side_number, int32_t* name_given, int32_t* side_given,
                        float* line_word, int32_t* label_number, int32_t* w_value);
// The glue areas of every glue section of the design (sections of classes
// 0..2, 6..17, 22, 23 and 1000 are searched), their items mapped by xform;
// sections without a closed outline make none. Null when there is none.
zgluearea* glue_areas_from_sections(zdoc_tag* ws, int32_t ignored, zdoc_tag* doc, const ztransform_tag* xform);
// The closed counter-clockwise outline of a flap's items: the path around
// them from their rightmost line, else their chains (open ones as bands of
// half-width max(width / 2, 0.5)) wrapped and united. Null when none closes.
zitem* glue_outline_build(zdoc_tag* ws, float width, const zitem* items);
// A point inside the outline, found across its longest extent.
void glue_interior_point(const zitem* items, const zitem* outline, zcoord_tag* point);
// The strip mesh of a strip flap: four points across the flap at every
// vertex of its edge and six triangles between each pair.
void glue_area_strip_build(zdoc_tag* ws, zgluearea* area);
// The step at which the edge of a strip is resampled: a twelfth of its
// length, at least 3.
float glue_strip_step(float length);
// Whether the first item's direction at its end and the second's at its
// start make a dot product below 0.9.
bool items_corner_between(const zitem* a, const zitem* b);
