// Adjust commands that reshape one referenced item in place (STRAIGHT,
// ADJUSTARC, ADJUSTBEZ) and ANGLEOFF, which draws from the current position
// to a point given by a side code, an angle or length and a distance.

#pragma once

#include "kernel/core/geom_types.h"

// Makes the segment the arc from its start to its end: through the point tp
// (through set), else of radius |r| with the centre on the chord's right
// (left when long_way is given exactly when r < 0) and the sweep r's sign
// asks for. "UILCON" and false for a radius below half the chord less 0.005
// or ends that coincide; the segment is then unchanged.
bool seg_arc_between_ends(zgeomline_tag* s, bool through, zcoord_tag tp, float r, bool long_way);

// ADJUST HORizontal line [section]: the line/arc or bezier becomes the
// horizontal (or, when it runs more along y, vertical) line through the mean
// of its ends, and the ends of other curves that lay on its old ends follow.
void adjust_cmd();
// ALIGNHOR / ALIGNVER POSition x y: the referenced lines, arcs, beziers and
// arrows take y (x) of the position at both ends (free references), at
// their start (STARTPT) or at their end (ENDPT). "UIDMIS" without POSition.
void alignhor_cmd();
void alignver_cmd();
// STRAIGHT line [section]: the line/arc or bezier becomes the straight line
// between its ends. "UILDAT" for any other kind.
void straight_cmd();
// ADJUSTARC line [section]: the item becomes the arc through THRough or of
// RADius (signed; LONG the longer way) between its ends; a full circle keeps
// its centre. "UIDMIS" without either, "UILCON" for a radius below half the
// chord, "UILDAT" for an item that is no line/arc or bezier.
void adjustarc_cmd();
// ADJUSTBEZ line [section]: the item becomes a bezier whose first (CONTROL1)
// or second (CONTROL2) control point is the point given.
void adjustbez_cmd();
// ANGLEOFF code angle distance [EXTend x y]: a straight line from the current
// position to the end point the code, angle (or negative length) and
// distance give; the current position moves there.
void angleoff_cmd();
// ANGLEOFFC code angle distance AT a RADius r [EXTend x y]: an arc leaving
// the current position in direction a, then a straight line to the offset
// line of the code, inserted together as a section "AO". "UIDMIS" without AT
// or RADius, "UILCON" when the line's end lies inside the arc's circle.
void angleoffc_cmd();
