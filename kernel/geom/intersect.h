// Intersection engine: where two line/arc segments meet (closed-form kernels
// answering through the process-wide work area `zisectwork`, with filters for
// the segments' extents), and where two curve items meet (lines, arcs and
// beziers cut into monotone pieces, pruned by boxes and solved by short
// Newton iterations), as up to 8 points sorted along the first item.
// Tolerance 0.005 throughout unless a caller gives another. Not reentrant:
// every segment computation overwrites the work area.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/geom/pcurve.h"

struct zitem;

// The segment work area. Callers may load the segments, the unbounded flags
// and the tolerance, run `isect_compute` or `isect_compute_bounded` and read
// the answer directly. Positions are signed distances from a segment's start
// as `seg_project_point` measures them.
struct zisectwork_tag {
    int16_t count;          // 0, 1 or 2; -1 when the answer is not a finite set of points
    float tolerance;        // 0.005 unless the caller sets another
    zcoord_tag a1;          // intersection 1 as a point of A
    zcoord_tag b1;          // the same intersection as a point of B
    zcoord_tag a2;          // intersection 2 on A
    zcoord_tag b2;          // intersection 2 on B
    float ta1, tb1;         // positions of intersection 1 along A and along B
    float ta2, tb2;
    zgeomline_tag seg_a;
    uint8_t a_unbounded;    // A stands for its whole carrier (line or full circle)
    zgeomline_tag seg_b;
    uint8_t b_unbounded;
};

extern zisectwork_tag zisectwork;

// ---- Segment kernels (no extent test) ----

void isect_line_line();
void isect_line_arc();
void isect_arc_line();
void isect_arc_arc();
// Runs the kernel for the kinds of A and B (a negative radius is a line).
void isect_compute();
// The kernel, then the extent test of the bounded segments with the work
// area's tolerance; an end of A lying on B is taken when the carriers meet
// just beyond it. Returns the count; -1 when A or B is shorter than 0.005.
int isect_compute_bounded();
// Each position lies between -tolerance and its upper bound (length +
// tolerance), or its segment is unbounded.
bool isect_params_within(float ta, float tb, float upper_a, float upper_b);

// Intersections within both extents at tolerance 0.005; the points are those
// on A. Near misses at an end are snapped onto that end (within 0.0025).
// The positions of the answer stay in the work area.
void seg_intersect(const zgeomline_tag* a, const zgeomline_tag* b, int16_t* count, zcoord_tag* p1,
                   zcoord_tag* p2);
// The same with the caller's tolerance and without snapping.
void seg_intersect_tol(const zgeomline_tag* a, const zgeomline_tag* b, float tolerance,
                       int16_t* count, zcoord_tag* p1, zcoord_tag* p2);

// ---- Item engine ----

constexpr int isect_result_max = 8;

// One intersection of two items: the point and the curve parameters on A and B.
struct zisectresult {
    float x, y;
    float ta, tb;
};

// Local context of one item intersection.
struct zisectctx {
    const zitem* item_a;
    const zitem* item_b;
    int16_t* count;
    zisectresult* results;   // at least isect_result_max entries
    zpcurve form_a;
    zpcurve form_b;
    float win_a_lo, win_a_hi, win_b_lo, win_b_hi;   // acceptance window
    uint8_t clamp;           // results beyond an item's ends are put on that end
    uint8_t overlap;         // the items share a stretch: nothing more is solved
};

// A piece of a curve between two evaluated parameters, with the box of its ends.
struct zisectpiece {
    zpcurvepoint p0;
    zpcurvepoint p1;
    zsize_tag box;
};

// Intersections of two line/arc/bezier items at tolerance 0.005, sorted by
// tA, at most 8; other kinds give none.
void item_intersect(const zitem* a, const zitem* b, int16_t* count, zisectresult* results);
// The tolerance applies only when both items are lines or arcs.
void item_intersect_tol(const zitem* a, const zitem* b, float tolerance, int16_t* count,
                        zisectresult* results);
// Intersections of A's carrier (a line spanning B's box, an arc's full
// circle; a bezier as it is) with B; tA is relative to A itself, so values
// outside [0, 1] lie beyond A's ends.
void item_intersect_extended(const zitem* a, const zitem* b, int16_t* count, zisectresult* results);
// Inserts one result in tA order; drops it when 8 are held or when it
// coincides within 0.005 with a neighbour.
void isect_add_result(float ta, float tb, const zcoord_tag* point, zisectctx* ctx);
// Adds (ta, tb) at A's point when the two curves' points coincide there.
void isect_add_if_same(float ta, float tb, bool* added, zisectctx* ctx);

// ---- Monotone pieces and solvers ----

constexpr int isect_split_max = 16;

// Parameters in (0, 1) that cut the curve into pieces monotone in x and y
// (quarter-circle angles of an arc; extremes and inflections of a cubic).
void pcurve_split_params(const zpcurve* form, int* count, float* params);
// Sorts ascending and appends 1.0.
void params_sort_close(int* count, float* params);
// Appends the roots of a*t^2 + b*t + c in (1e-6, 0.999999); the array has
// room for isect_split_max entries.
void quadratic_roots_unit(double a, double b, double c, int* count, float* params);
void isect_pieces(const zisectpiece* a, const zisectpiece* b, zisectctx* ctx);
void isect_solve_crossing(float a0, float a1, float b0, float b1, bool window, zisectctx* ctx);
void isect_solve_tangent(float a0, float a1, float b0, float b1, zisectctx* ctx);
