// Construction builtins: intersections of items and of segment operands,
// intersections of offset items, offsets and projections of points, points
// where a line reaches a length or a circle, the fit of a box into a frame,
// the location of a point against the working section's outline, and the
// reference texts of the construction line under a line or of the item
// point nearest to a point.

#pragma once

void builtin_intersect(int number);  // INTERsect, CINTERsect
void builtin_intoffset(int);         // INTOFFSET
void builtin_offset(int number);     // OFFset, OFFSET2
void builtin_midoffset(int);         // MIDOFFSET
void builtin_lenoff(int);            // LENOFF
void builtin_lenord(int number);     // LENXORD, LENYORD
void builtin_ourunpt(int);           // OURUNPT
void builtin_projection(int number); // PROJLEN, PROJRAD
void builtin_scale3pts(int);         // SCALE3PTS
void builtin_scatpt(int);            // SCATPT
void builtin_pfitpos(int);           // PFITPOS
void builtin_pfitscale(int);         // PFITSCALE
void builtin_inside(int);            // INSIDE
void builtin_linecon(int number);    // LINECon, LINEPcon
void builtin_nearplot(int);          // NEARPlot
