// The regular lines of the stripping grid inside every piece of waste:
// vertical lines about one step x apart and horizontal ones about one step y
// apart, spread evenly, moved out of the keep-out intervals round corners,
// small arcs, long edges and die lines, lined up with the lines of earlier
// pieces and clipped to the piece with slanted ends.
#pragma once

#include <cstdint>

struct zchopctx;
struct zcontour;
struct zitem;
struct zwasteregion;

// Room of one keep-out list and of one position list.
constexpr int KEEPOUT_MAX = 100;
constexpr int GRID_POS_MAX = 199;

// One keep-out interval along an axis and the coordinate of the feature
// that made it.
struct zkeepout {
    float lo;
    float hi;
    float ref;
};

// The grid lines of all pieces, in the order made. "UILSPA" (the piece gets
// no regular lines, the others go on) when a piece needs more keep-outs or
// positions than the lists hold.
zcontour* pieces_grid_lines(const zchopctx* ctx, zwasteregion* pieces);
// Inserts one interval (bounds a and b of the axis, width c, direction
// component d, position e, feature f) and merges it with its neighbours.
// False when the list is full.
bool keepout_insert(float a, float b, float c, float d, float e, float f, bool exact, zkeepout* list, int* n);
// Appends p, or the near end of the keep-out interval holding it when that
// is within 0.49 spacing, or nothing. False when the list is full.
bool grid_pos_snap(float spacing, const zkeepout* list, int count, float p, float* positions, int* n);
// Drops positions that crowd each other between a and b; true when a gap
// wider than the spacing was seen.
bool grid_pos_thin_out(float a, float b, float s, float* positions, int* n);
// Shifts positions to close the gaps wider than the spacing, keeping out of
// the intervals.
void grid_pos_even_out(float a, float b, float s, const zkeepout* list, int count, float* positions, int n);
// Staggers the vertical lines of one piece (all vertical lines first, then
// the horizontal ones): at every crossing with a horizontal line the vertical
// line is offset by the stagger length, to alternate sides along the line
// and between neighbouring columns; end pieces running out at the sheet edge
// keep their slope.
void grid_stagger(const zchopctx* ctx, zcontour* lines);
