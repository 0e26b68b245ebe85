// Geometry of detail views: the outline drawn around a detail's window and
// around its enlarged box, the enlarged box itself, the outline line types of
// the OPTional setting and the place of the label under the detail.

#pragma once

#include <cstdint>

#include "kernel/geom/geom_types.h"

struct zitem;

// Outline line types of the window and of the detail by the OPTional setting:
// 1 gives 0 and 0, 2 gives 14 and 99, 3 gives 0 and 99, any other 14 and 14.
void detail_line_types(int option, int16_t* window_type, int16_t* detail_type);

// The outline of the box (x1, y1)-(x2, y2) as an item chain of the line type,
// counter-clockwise. With g a quarter of the box's width plus height: shape 1
// a circle of radius g about the centre, shape 2 the ellipse inscribed in the
// box (both four bezier quarters from the right-most point), shape 4 the box
// as four lines from the lower-left corner, any other shape the square of
// half-side g about the centre. The caller frees the chain.
zitem* detail_outline(float x1, float y1, float x2, float y2, int shape, int16_t type);

// The detail box: centred on the position, the window's width and height
// times the scale.
void detail_box(const zcoord_tag& w1, const zcoord_tag& w2, const zcoord_tag& pos, float scale, zcoord_tag* d1,
                zcoord_tag* d2);

// Where the label goes: under the detail box (for shapes 1 and 3 under the
// circle or square of half-side (w + h) * scale / 4), raised by a quarter of
// the label size, at the position's x.
zcoord_tag detail_label_position(const zcoord_tag& w1, const zcoord_tag& w2, const zcoord_tag& pos, float scale,
                                 int shape, float size);
