// SPLINEARC: a cubic bezier given by its points, drawn as lines and arcs in
// the view's current section.

#pragma once

// SPLINEARC x1 y1 x2 y2 x3 y3 (from the view's cursor) or x0 y0 .. x3 y3;
// GAP the tolerance (0.254 without it). "UIDMIS" for fewer than six values,
// "UIDSUR" for seven or more than eight.
void splinearc_cmd();
