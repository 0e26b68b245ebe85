// Geometry of detail views: the outline drawn around a detail's window and
// around its enlarged box, the enlarged box itself, the outline line types of
// the OPTional setting and the place of the label under the detail.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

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

struct zdoc_tag;
struct zfontdata;
struct zitemtree;
struct zplottext;

// The settings a detail is built from.
struct zdetailsettings {
    zcoord_tag w1, w2;   // window box, minima first
    zcoord_tag pos;      // detail position
    float scale;
    int shape;
    int option;          // outline line types (detail_line_types)
};

// Copies the items of the view's current section that lie inside the outline
// (the window outline already scaled by the transform, i.e. the detail
// outline) through a processed scan of the command's item filter mapped by the
// transform; lines, arcs and beziers are cut at the outline, other items kept
// when the middle of their box lies inside it. Sub-sections stay sub-sections
// (empty ones are dropped). Returns a section stream (a section item named
// "L" at line 300, its entries numbered from 100, a closing null item), or a
// stream of an empty "L" when nothing was copied; "UILSPA" (null) when the
// entries do not fit between lines 100 and 29900.
zitem* detail_copy_window(zdoc_tag* doc, const zitem* outline, const ztransform_tag& transform);

// Fills an emptied detail section: window outline "C" (100), the copy "L"
// (300), the annotations "A" (400: the kept section, or a new empty one), the
// label "T" (500, class 1000) when the label has text, and the detail outline
// "D" (800). The label record gives the text, size, angle, slant and font
// code; font (may be null) measures it. The kept section is taken over.
void detail_build(zdoc_tag* doc, const zdetailsettings& s, const zplottext* label, zfontdata* font,
                  zitemtree* detail, zitemtree* kept_a);

// DETAIL: a new detail (WINdow, POSition, SCAle and ITEMREF all needed, else
// "UIDMIS") at the ITEMREF position, or, with positional references, every
// detail section (class 905) among them rebuilt with the options given and
// the rest of its settings kept. "UICZER" for a SIZe below 0.005, "UIDVAL"
// for a SCAle that is not positive, "UITBUF" for a TEXt of 4,096 bytes or more.
void detail_cmd();
