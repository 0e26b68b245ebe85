// Measuring and tracing the drawing: AREa (outlines, closed loops, coloured
// graphics), FOLlow (a path along connected lines inserted as new lines) and
// LOOK (a ray's first hit and the reference of the item hit).
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;

void area_cmd();
void follow_cmd();
void look_cmd();
// MFOLLOW: one path from a start point through traced, straight, arc and
// referenced pieces (at most 50), inserted as a new section "F" + line.
void mfollow_cmd();

// The area of the outer outline of the chosen items of the command's section
// (with DN the signed area of all its lines); millimetres squared.
void area_outline(float* area);
// The filled areas plus stroke length times width of the graphics sections
// the item filter chooses (with COLOR only those of that colour).
void area_graphics(float* area);
// Copies of the line, arc and bezier items of the section; "WILNON" without any.
void section_line_copies(zitemtree* section, zitem** chain);
// Frees a followed loop that is too thin (area below 0.2 x gap x length) and
// sets "UINPTH".
void follow_loop_check(float gap, zitem** chain);
// Inserts the chain's items as new lines at the view's position, with a
// numbering step that fits them below 29,900.
void chain_insert_lines(zitem* chain);
// "UKLOOP" (1), "UKFEND" (2) or "UIKNON" for the failure kind of an offset.
void offset_fail_code(int kind);
// The crossings of a ray from start along direction with the item; returns
// their number (up to 8 points).
int ray_item_hits(const zcoord_tag* start, float direction, const zitem* item, zcoord_tag* points);
