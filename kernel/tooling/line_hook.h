// Hooks on the end of a line: the short bent line with its fillet, the cross
// bar and the fork that the stripping grid puts at the ends of its lines, and
// the HOOK command that puts one on a picked line of the design.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;

// Hook types of `hook_build`.
constexpr int HOOK_BENT = 1;        // bent line joined by a fillet
constexpr int HOOK_BENT_BRIDGED = 2; // the same, the fillet re-lays its bridges (mode 4)
constexpr int HOOK_CROSS = 3;        // cross bar centred on the end
constexpr int HOOK_FORK = 4;         // end set back, fork and cross bar

// The hook items for the end of the segment S (a line or arc), as a new item
// list, or null for no hook (a length of 0, an unknown type). side multiplies
// the sense of the bend (1 and -1 give the two sides), radius is the fillet
// radius and the set-back of the fork, angle the bend in radians (types 1 and
// 2; the others stand at right angles). Types 1 and 2 trim S's end to the
// fillet; when the fillet cannot be made, S stays as it is and the list holds
// the straight hook line alone. Type 4 moves S's end back by the radius.
// Items shorter than the point tolerance are left out. Sets no message code.
zitem* hook_build(zgeomline_tag* seg, int side, int type, float radius, float length, float angle);

// The same for a bezier's end point and end tangent: the fillet is never
// made, and type 4 moves the end (with its last control point) back along
// the tangent.
zitem* hook_build_dir(zcoord_tag end, float tangent, zcoord_tag* moved_end, int side, int type, float radius,
                      float length, float angle);

// HOOK: the hook described by the record of VARiable on the end of the
// picked line; with GROUP the line and its hook become a section "S<line>"
// of class 1000 in its place, otherwise the hook lines follow the section's
// last line. "UWSCUR", "UIDMIS", "UIDINV", "UILNEX", "UILDAT", "UILSPA"
// leave the document unchanged.
void hook_cmd();
