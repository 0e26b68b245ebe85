// Extension commands: EXTLINE lengthens or shortens one end of a line or arc
// item in place, by a length along the item or by a distance along the axis
// its end mostly runs along; EXTGEOM draws the piece of a tangent line or
// circle between two objects; MOVEEXT moves the outer ends of dimensions'
// extension lines.

#pragma once

// EXTLINE: positional line, one of FROm (the end at that point), STARTPT or
// ENDPT, and BYLENGTH or BYX. "UIDMIS", "UILDAT", "UIDINV" (FROm at neither
// end), "UILCON" (lengthening at STARTPT/ENDPT, or no point for BYX).
void extline_cmd();
// EXTGEOM THRough sel objects code [RADius r] [LEFt]: the tangent line (or,
// with RADius, the tangent circle) from where it meets the first object to
// where it meets the second, inserted as a new line; an arc continues the
// first object's direction of travel (between two points counter-clockwise),
// LEFt takes the other way round. THRough solution and three line references:
// the arc of the circle touching the three lines from the first to the third,
// the way round that touches the second. "UIDMIS" without THRough, "UILCON"
// without a construction or a meeting point, "UILUND" for infinitely many
// circles.
void extgeom_cmd();
// MOVEEXT EXTend x y STARTPT refs | ENDPT refs: the outer point of the first
// (second) extension line of each referenced distance or angle dimension
// moves to the foot of the point on that line. "UIDMIS" without EXTend or a
// side.
void moveext_cmd();
