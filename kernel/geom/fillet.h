// Fillets: the arc of a given radius between two consecutive line or arc
// segments that meet at a corner (end of A = start of B), with both segments
// trimmed to the fillet's tangent points. "UILCON" marks an impossible
// fillet, "WILNBL" two segments that continue each other (no corner).
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// Work record of the line-arc and arc-arc solvers.
struct zfilletwork {
    float r;
    zgeomline_tag* a;
    zgeomline_tag* b;
    zgeomline_tag* fillet;
};

// Dispatches on the kinds of A and B; 1 on success, 0 when no fillet could be
// made (the message code is then blank again). A and B are changed in place,
// also on failure.
int seg_fillet(zgeomline_tag* a, zgeomline_tag* b, float r, zgeomline_tag* fillet);
// The three cases; they leave "UILCON" or "WILNBL" set on failure.
void fillet_line_line(float r, zgeomline_tag* a, zgeomline_tag* b, zgeomline_tag* fillet);
void fillet_line_arc(float r, zgeomline_tag* a, zgeomline_tag* b, zgeomline_tag* fillet);
void fillet_arc_arc(float r, zgeomline_tag* a, zgeomline_tag* b, zgeomline_tag* fillet);
void fillet_solve_line_arc(zfilletwork* work);
void fillet_solve_arc_arc(zfilletwork* work);
// Fillet by an explicit case (0 line-line, 1 line-arc, other arc-arc) on two
// line/arc items meeting at the corner. In case 1 with A an arc both items are
// turned end for end for the work; afterwards an item whose keep flag was set
// stays turned and has the flag cleared, the other is turned back. Codes are
// left set for the caller.
void seg_fillet_mode(zitem* a, zitem* b, bool* keep_a, bool* keep_b, const zcoord_tag* corner,
                     float r, int fillet_case, zgeomline_tag* fillet);
