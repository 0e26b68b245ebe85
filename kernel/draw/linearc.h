// The keyword statement (command 375): straight lines, arcs and circles, and a
// straight line joined tangentially to an arc, drawn from the view's current
// position (or a start) to an end given by points, coordinates or circles to
// touch, with the document's default rule type, pointage and bridges.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/model/itemref.h"

// One end of a line or arc statement. A fixed point counts as a circle of
// radius 0 and sense +1.
struct zarcend {
    zcoord_tag point;      // the end's point as far as known
    int32_t state;         // 0 nothing known, 1 only x, 2 only y, 3 the point
    uint8_t on_circle;     // the end touches a circle
    int16_t sense;         // +1 counter-clockwise, -1 clockwise
    float radius;          // circle radius (not negative)
    zcoord_tag centre;     // circle centre
    int16_t line;          // the circle item's line; 0 for a circle given by values
    zitemref section;      // the section of the circle item
};

// Handler of command 375; reports through the message code.
void linearc_statement();

// Makes the circle of an end on a circle end at the end's new point: a circle
// given by values becomes a full circle item through the point; a circle
// item's end (for the statement's start) or start (for its end) moves there.
void arcend_circle_trim(const zarcend* end, bool is_start);

// Common tangent from circle 1 to circle 2 (signed radius = sense x radius; a
// point has 0) keeping circles of positive sense on its left: the touching
// points. False and "UILCON" when there is none.
bool circles_common_tangent(const zcoord_tag* c1, double sr1, const zcoord_tag* c2, double sr2,
                            zcoord_tag* t1, zcoord_tag* t2);

// The arc through a point that touches two circles (signed radius = sense x
// radius; a point has 0), by the same search as THRough with circles: start
// and end at the touching points. 1 when the arc touches both circles within
// 0.005, else 0; leaves no message code.
int arc_touching_two_circles(const zcoord_tag* c1, double sr1, const zcoord_tag* c2, double sr2,
                             const zcoord_tag* through, zgeomline_tag* seg);
