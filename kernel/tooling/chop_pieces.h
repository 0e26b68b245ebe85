// The pieces left by the chop loop, made ready for the regular grid: slivers
// merged back into a neighbour across a chop line, narrow necks chopped, and
// the pieces put in the order the grid is laid in.
#pragma once

struct zchopctx;
struct zcontour;
struct zwasteregion;

// State of a piece that is never merged again.
constexpr int PIECE_SETTLED = 9;

// True when a thin region overlapping the piece's box has its interior point
// inside the piece's outline.
bool piece_in_thin_region(const zchopctx* ctx, const zwasteregion* piece);
// Merges every piece lower or narrower than nine tenths of a step into the
// neighbour across one of its chop lines that grows the union box least;
// that chop line leaves the grid lines. Pieces on a long frame line or
// holding a thin region stay.
void pieces_rejoin(const zchopctx* ctx, zwasteregion** pieces, zcontour** lines);
// Chops the narrow necks of every piece that is not thin: a short corner
// candidate that splits it well, else a chop at the ends of the parts an
// opening of the outline (in by 10, out by 12.5) takes away. New chop lines
// are appended to the grid lines.
void pieces_neck_chops(const zchopctx* ctx, zwasteregion** pieces, zcontour** lines);
// Pieces with fewer frame lines first, among equals the wider first.
bool pieces_order(zwasteregion** pieces);
