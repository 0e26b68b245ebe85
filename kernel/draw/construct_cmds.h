// Construction commands: infinite construction lines and full construction
// circles (CONstruct, EXTEND, CONANGle, CONDIVide, CONTOUCH) inserted at the
// view's current line or left as snap marks, and cubic beziers (BEZier); the
// item-change readers of beziers and construction lines.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zconline;
struct zbezier;

// An object a construction passes through or touches: a point (kind 0), a
// straight line (1) or an arc or circle (2).
struct zthruobj {
    int32_t kind;
    zcoord_tag point;
    zgeomline_tag seg;
};

// The selector and the two objects of THRough (selector, the objects'
// values, then the code, a digit an object: 0 or 1 a line reference, 2 to 9
// a point); "UIDMIS" with fewer than two values; a three-digit code has its
// three objects read and then "UICCOD"; false with the code set.
bool construct_read_through(int* selector, zthruobj* objs);

// Handlers (the command number tells CONstruct and EXTEND apart).
void construct_cmd();
void conangle_cmd();
void condivide_cmd();
void contouch_cmd();
void bezier_cmd();

// Inserts the construction line at the command's position (ITEm, ITEMREF or
// the view's current line) and notes the new line.
void conline_insert(zconline* rec);

// The construction line through the tangent points of two circles (points are
// circles of radius 0) chosen by the selector; false for a straight line.
bool tangent_line_two_circles(int selector, const zthruobj* o1, const zthruobj* o2, zconline* out);
// The circle of radius r touching both objects chosen by the selector:
// 0 found, 1 none, 2 infinitely many.
int tangent_circle_radius(int selector, const zthruobj* o1, const zthruobj* o2, float r, zconline* out);

// The circle through t touching both objects; of the candidates, the one whose
// touching points lie nearest those of the circle of radius 2d (d the distance
// of the objects, signed like r) that the selector picks: 0 found, 1 none.
int tangent_circle_through_point(int selector, float r, const zcoord_tag& t, const zthruobj* o1,
                                 const zthruobj* o2, zconline* out);

// Each option that is given replaces its field; the first failing accessor
// ends the reading.
void bezier_change_from_options(zbezier* bez);
// TYPe, and CENter and RADius (DIAmeter) of a counter-clockwise construction
// circle ("UILCIR" for any other construction line).
void conline_change_from_options(zconline* con);
