// Curves into other forms for consumers that want beziers or polylines:
// arcs into one to four cubic beziers, and arcs and beziers into chains of
// straight lines with a piece count chosen by a step or a tolerance. Both
// replace items in place in an item list; the replaced item is freed.
#pragma once

#include "kernel/core/geom_types.h"

struct zitem;

// The inner control points of one cubic standing for the arc.
void arc_bezier_handles(const zgeomline_tag* arc, zcoord_tag* control1, zcoord_tag* control2);
// The control points of n cubic pieces of the arc (start, first control,
// second control and end of each, 4n entries of points) and n, 1 to 4.
int arc_to_bezier_points(const zgeomline_tag* arc, zcoord_tag* points);
// Every arc of the list (a line/arc item with a positive radius) replaced by
// its bezier pieces with its type code and pointage; other items unchanged.
void itemlist_arcs_to_beziers(zitem** head);

// Piece counts of a curve item: step mode (value a > 0) and tolerance mode
// (radius-factor flag, tolerance b).
int curve_pieces_by_step(float a, const zitem* item);
int curve_pieces_by_tol(bool radius_factor, float b, const zitem* item);
// Every arc and bezier of the list replaced by straight lines through its
// points at t = i/n: n by step a (a > 0), by tolerance b with the radius
// factor (a < 0) or without it (a = 0). A straight line of one piece stays.
void itemlist_arcs_to_lines_ex(zitem** head, float a, float b);
// itemlist_arcs_to_lines_ex with the tolerance 0.5.
void itemlist_arcs_to_lines(zitem** head, float a);
