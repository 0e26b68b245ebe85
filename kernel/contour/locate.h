// Point location against outlines: the work record of one location, shared by
// the winding walk (chain_geom.h) and the location drivers. Location codes:
// 0 on the outline, 1 inside, 2 outside, 3 no items.
#pragma once

#include <cstdint>

#include "kernel/geom/geom_types.h"
#include "kernel/geom/pcurve.h"

struct zitem;

constexpr int16_t LOCATE_ON = 0;
constexpr int16_t LOCATE_INSIDE = 1;
constexpr int16_t LOCATE_OUTSIDE = 2;
constexpr int16_t LOCATE_NO_ITEMS = 3;

constexpr int locate_piece_max = 6;

// One entry of the piece list of a bezier: a parameter, its point and the
// direction angle from the located point to it.
struct zlocatepiece {
    float t;
    zcoord_tag point;
    float angle;
};

// The work record of one location (local to the call).
struct zlocatectx {
    const zcoord_tag* point;   // the point located
    float* angle;              // accumulated turning angle (the caller's variable)
    float xmin, ymin, xmax, ymax;   // the square of half-width tolerance about the point
    float tolerance;
    zitem* head;               // the collected chain
    zitem* tail;
    uint8_t bridged;           // the collected items do not form one connected chain
    uint8_t on;                // the point was found on an item
    zpcurve curve;             // parametric form of the current bezier
    int16_t piece_count;
    zlocatepiece pieces[locate_piece_max];   // kept in increasing parameter order
};

// A context for the point with the tolerance box about it; the angle pointer
// is the caller's accumulator (set to 0 here).
void locate_ctx_init(zlocatectx* ctx, const zcoord_tag* point, float tolerance, float* angle);
