// Place-holders: a box reserved in a panel for artwork filled in later. The
// PLACEHOLD command takes the box from four picked lines, or fits one into a
// panel artwork outline or the panel around a point, and writes it as a
// place-holder section (class 909) with its texts, colours and number.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// The room for the centre of an axis-parallel box of half sizes a and b
// inside the closed counter-clockwise chain: every edge moved inward by the
// box's reach across it and the moved edges joined at their crossings (arcs
// taken as short chords). Null when no room is left.
zitem* box_fit_region(const zitem* loop, float a, float b);

// The four lines, counter-clockwise and starting at the side running along
// the first line, when they form a rectangle with right angles; else null.
zitem* rect_from_items(const zitem* lines);

// PLACEHOLD. "UIDINV" for references that are not four lines of a
// rectangle, "UIKNON" when the panel cannot be inset or no box fits,
// "UITBUF" for a text option longer than 132 characters.
void placehold_cmd();
