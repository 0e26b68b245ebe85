// Extension commands: EXTLINE lengthens or shortens one end of a line or arc
// item in place, by a length along the item or by a distance along the axis
// its end mostly runs along.

#pragma once

// EXTLINE: positional line, one of FROm (the end at that point), STARTPT or
// ENDPT, and BYLENGTH or BYX. "UIDMIS", "UILDAT", "UIDINV" (FROm at neither
// end), "UILCON" (lengthening at STARTPT/ENDPT, or no point for BYX).
void extline_cmd();
