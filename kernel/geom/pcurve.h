// Parametric form of a curve item: lines, arcs and cubic beziers walked with
// one parameter t running from 0 at the item's start to 1 at its end. The
// intersection engine, the clipping routines and the cutting of items at
// parameters evaluate and cut curves through this one form.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;

enum zpcurve_kind : int16_t {
    PCURVE_LINE = 0,
    PCURVE_ARC = 1,
    PCURVE_CUBIC = 2,
};

// Line: point (x0 + t*dx, y0 + t*dy); unit direction (0, 0) when length <= 1e-8.
struct zpcurve_line {
    float x0, y0;
    float dx, dy;
    float length;
    float spare;
    float ux, uy;
};

// Arc: centre + r*(cos(a0 + s*t), sin(a0 + s*t)).
struct zpcurve_arc {
    float cx, cy;
    float a0;     // polar angle of the start seen from the centre
    float r;
    float s;      // signed sweep
    float spare[3];
};

// Cubic: x(t) = ((ax*t + bx)*t + cx)*t + x0, likewise y.
struct zpcurve_cubic {
    float x0, y0;
    float ax, ay;
    float bx, by;
    float cx, cy;
};

// The form: a kind, then eight floats read by kind.
struct zpcurve {
    int16_t kind;
    union {
        zpcurve_line line;
        zpcurve_arc arc;
        zpcurve_cubic cubic;
    };
};

// One evaluated point: the point, the unit tangent and the speed |dB/dt|.
struct zpcurvepoint {
    float t;
    zcoord_tag point;
    zcoord_tag tangent;
    float speed;
};

// A bezier item becomes a cubic, a line/arc item with a positive radius an
// arc, any other item a line (a line/arc's segment, else from its end points).
void item_to_pcurve(const zitem* item, zpcurve* out);
void pcurve_point_at(const zpcurve* form, float t, zcoord_tag* out);
// Point, unit tangent and speed at t. A line gives its stored direction and
// speed = length; an arc's tangent follows its sweep; a cubic whose speed is
// not above 1e-7 gives the zero tangent.
void pcurve_eval(const zpcurve* form, float t, zpcurvepoint* out);
// Second derivative at t: zero for a line, (centre - point) * sweep^2 for an
// arc, 6a*t + 2b for a cubic.
void pcurve_second_deriv(const zpcurve* form, float t, zcoord_tag* out);
// Writes the piece of the curve between t0 and t1 (either may lie outside
// [0, 1]) into the item: a line/arc item gets the segment, a bezier item the
// four points of the exact sub-curve. An item of another kind is left alone.
void pcurve_piece_to_item(const zpcurve* form, float t0, float t1, zitem* item);
