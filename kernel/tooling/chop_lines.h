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
// Finishing of one piece's lines. Each line is one contour; its state field
// is the aligned mark (1: another line was moved onto it).
//
// Cuts back every line end that runs into the outline at a shallow angle to
// its nearest crossing with another line, when that crossing lies near the
// other line's end, then aligns the line's ends (grid_end_align); the boxes
// are recomputed.
void grid_ends_trim(const zchopctx* ctx, const zitem* outline, zcontour* lines);
// Moves a line whose end stops within the corner offset of another line's
// end region sideways, so that it meets that line a corner offset from its
// end, and trims it onto it; not when the move would change the distance of
// its other end to the outline. The line loses its slanted ends then.
void grid_end_align(const zchopctx* ctx, const zitem* outline, zcontour* lines, zcontour* line);
// A copy of the line without its slanted first end piece, or else its last
// (an item no longer than the slant length, not parallel to an axis).
zitem* chain_without_slants(const zitem* chain, float slant);
// Merges the cells of the grid that came out too small into a neighbour by
// taking the grid-line piece between them out of its line.
void grid_cells_merge(const zchopctx* ctx, const zitem* outline, zcontour** lines);
// Splits the last cell whose outline passes through both ends of the line
// along it; the sides along the line are construction lines (type 14).
// False when no cell holds both ends.
bool cells_split_by_line(const zitem* line, zwasteregion** cells);
// Splits every line of the list (as it was) at its last crossing with the
// line away from its own ends; the part after becomes a line directly after.
void lines_split_at_line(const zitem* line, zcontour* lines);
// Staggers the vertical lines of one piece (all vertical lines first, then
// the horizontal ones): at every crossing with a horizontal line the vertical
// line is offset by the stagger length, to alternate sides along the line
// and between neighbouring columns; end pieces running out at the sheet edge
// keep their slope. False, with nothing changed, when the horizontal lines
// lie at more than 199 levels.
bool grid_stagger(const zchopctx* ctx, zcontour* lines);
