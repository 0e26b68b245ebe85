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
struct zmateparams;

// Reads a glue section (class 907): its L, W, NAME, SIDE and TEXTA entries
// at lines 100 to 500. False when one of them is missing or misnamed.
bool glue_section_parse(zdoc_tag* doc, zitemtree* section, zmateparams* out);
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
